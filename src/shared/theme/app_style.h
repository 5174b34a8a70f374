#pragma once

#include <QColor>

// Sizes, colours and durations shared by every page and widget.
namespace AppStyle {

inline const QColor focusColor = QColor::fromRgba(0xFFFFFB07); // keyboard highlight
inline const QColor hoverLabelColor = QColor::fromRgba(0xFFFFC107); // amber label under the pointer
inline const QColor scrimColor = QColor(0, 0, 0, 222);             // behind every dialog: black at 87 %
inline const QColor surfaceColor = QColor(255, 255, 255, 31);      // translucent white at 12 %
inline const QColor focusedSurfaceColor = QColor(255, 255, 255, 64); // a focused button's ground
inline const QColor focusChipColor = QColor(255, 255, 255, 46);    // the round chip behind a focused icon
inline const QColor dimTextColor = QColor(255, 255, 255, 150);
inline const QColor hintTextColor = QColor(255, 255, 255, 110);
inline const QColor toastColor = QColor(20, 20, 24, 220);
inline const QColor dangerColor = QColor::fromRgba(0xFFE53935);
inline const QColor logoGroundColor = QColor(255, 255, 255, 150); // light translucent ground under channel logos
inline const QColor placeholderColor = QColor(210, 210, 214);
inline const QColor titleBarColor = QColor(0, 0, 0, 90);
inline const QColor drawerColor = QColor(18, 22, 30, 245);

inline constexpr int titleBarHeight = 50;
inline constexpr int focusDelayMs = 50;
inline constexpr int minWindowWidth = 1280;
inline constexpr int minWindowHeight = 720;
inline constexpr int largeWindowWidth = 1500;   // wider than this and ...
inline constexpr int largeWindowHeight = 800;   // ... taller than this is a large window
inline constexpr int focusBorderWidth = 2;
inline constexpr int focusAnimationMs = 100;
inline constexpr int dialogRadius = 16;
inline constexpr int dialogHeaderHeight = 56;
inline constexpr int logoBadgeSize = 64;
inline constexpr int toastDurationMs = 1000;
inline constexpr int toastWidth = 300;
inline constexpr int toastHeight = 44;
inline constexpr int spinnerSize = 80;
inline constexpr int spinnerTurnMs = 1200;
inline constexpr int clockRedrawMs = 10000;
inline constexpr int drawerWidth = 300;
inline constexpr int drawerSlideMs = 200;
inline constexpr int searchFieldHeight = 40;

} // namespace AppStyle

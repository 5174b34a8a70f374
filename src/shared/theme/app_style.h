#pragma once

#include <QColor>

// Sizes, colours and durations shared by every page and widget.
namespace AppStyle {

inline const QColor focusColor = QColor::fromRgba(0xFFFFFB07); // keyboard highlight
inline constexpr int titleBarHeight = 50;
inline constexpr int focusDelayMs = 50;
inline constexpr int minWindowWidth = 1280;
inline constexpr int minWindowHeight = 720;

} // namespace AppStyle

#pragma once

#include "shared/theme/app_style.h"

#include <functional>

class QWidget;

// Every page and dialog moves the keyboard focus a short pause after it redrew. By then another
// page may have opened over it: the focus must not go back to a covered page, or the keys (and
// Escape) would act on it. The helper runs the move only while `widget` is visible and its page
// is still the top of its navigator (a widget outside any page only needs to be visible).
//
//   focusLater(row);                                  // row->setFocus()
//   focusLater(list, [list, i] { list->setCurrentIndex(i); list->setFocus(); });
//
// `widget` may be deleted meanwhile (nothing then runs). Threading: UI thread only.
void focusLater(QWidget *widget, std::function<void()> move = {}, int delayMs = AppStyle::focusDelayMs);

// Whether `widget` is visible and its page (if any) is the top of its navigator.
bool isOnTopPage(const QWidget *widget);

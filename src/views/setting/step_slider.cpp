/*
 * Draws a horizontal slider through a style sheet and filters its keys: Up, Down and Tab are
 * refused, the rest goes to QSlider.
 */
#include "views/setting/step_slider.h"

#include "shared/widgets/key_actions.h"

#include <QKeyEvent>

StepSlider::StepSlider(QWidget *parent)
    : QSlider(Qt::Horizontal, parent)
{
    setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal { height: 4px; background: rgba(255,255,255,70); border-radius: 2px; }"
        "QSlider::sub-page:horizontal { background: #FFFB07; border-radius: 2px; }"
        "QSlider::handle:horizontal { background: white; width: 16px; margin: -6px 0; border-radius: 8px; }"
        "QSlider::handle:horizontal:focus { background: #FFFB07; }"));
}

void StepSlider::keyPressEvent(QKeyEvent *event)
{
    const KeyAction action = keyActionOf(event);
    if (action == KeyAction::Up || action == KeyAction::Down || action == KeyAction::Tab) {
        // An ignored key event travels on to the parent widget; QSlider itself would take Up and
        // Down as steps.
        event->ignore();
        return;
    }
    QSlider::keyPressEvent(event);
}

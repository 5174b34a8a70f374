#pragma once

#include <QSlider>

// A horizontal slider in the settings' look. Up, Down and Tab leave it (they move between the
// dialog's rows); Left and Right step it.
class StepSlider : public QSlider
{
public:
    explicit StepSlider(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class LockInputWidget;
class NormalBtn;
class QLabel;

// The content of the parental PIN prompt: the masked field, a red line after a wrong attempt,
// OK and Cancel. The right PIN closes the prompt's dialog and then runs the action; a wrong one
// empties the field and says so (no limit on attempts). Cancel closes without the action.
class PinCodeWidget : public QWidget
{
    Q_OBJECT
public:
    explicit PinCodeWidget(std::function<void()> action, QWidget *parent = nullptr);

    LockInputWidget *input() const { return m_input; }
    NormalBtn *okButton() const { return m_ok; }
    NormalBtn *cancelButton() const { return m_cancel; }
    QString errorText() const;
    // Compares the field with the expected PIN (exactly, no trimming).
    void check();

signals:
    // The right PIN was entered; emitted before the prompt closes.
    void accepted();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    std::function<void()> m_action;
    QString m_expected;
    LockInputWidget *m_input;
    QLabel *m_error;
    NormalBtn *m_ok;
    NormalBtn *m_cancel;
    bool m_focusedOnce = false;
    bool m_done = false;
};

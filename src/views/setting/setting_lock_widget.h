#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

class LockInputWidget;
class NormalBtn;

// The PIN-change dialog's content: current, new and confirmation fields, OK and Cancel. OK checks
// the fields in order (the first failure is marked red and told in a toast), mirrors the new PIN
// to the device service and stores it only when the service accepted it.
class SettingLockWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SettingLockWidget(QWidget *parent = nullptr);

    LockInputWidget *currentInput() const { return m_current; }
    LockInputWidget *newInput() const { return m_new; }
    LockInputWidget *confirmInput() const { return m_confirm; }
    NormalBtn *okButton() const { return m_ok; }
    NormalBtn *cancelButton() const { return m_cancel; }

    // The last validation message shown (empty before the first failure).
    QString lastMessage() const { return m_lastMessage; }
    // OK. Completes when the dialog has closed or a check failed.
    QCoro::Task<void> changeLockCode();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QList<QWidget *> focusRing() const;

    LockInputWidget *m_current;
    LockInputWidget *m_new;
    LockInputWidget *m_confirm;
    NormalBtn *m_ok;
    NormalBtn *m_cancel;
    QString m_lastMessage;
    bool m_busy = false;
    bool m_focusedOnce = false;
};

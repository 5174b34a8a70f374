#pragma once

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

class NormalBtn;
class NormalInputWidget;
class QLabel;
class QPlainTextEdit;

// The support contact form: name, e-mail, phone, subject (100 characters at most each) and the
// message (300 at most). Send checks name, e-mail and message in that order, then sends the
// trimmed texts; a failure keeps the dialog and its texts.
class SettingContactWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SettingContactWidget(QWidget *parent = nullptr);

    NormalInputWidget *nameInput() const { return m_name; }
    NormalInputWidget *emailInput() const { return m_email; }
    NormalInputWidget *phoneInput() const { return m_phone; }
    NormalInputWidget *subjectInput() const { return m_subject; }
    QPlainTextEdit *messageInput() const { return m_message; }
    bool isMessageValid() const { return m_messageValid; }
    NormalBtn *sendButton() const { return m_send; }
    NormalBtn *cancelButton() const { return m_cancel; }
    // The last message shown as a toast.
    QString lastMessage() const { return m_lastMessage; }

    QCoro::Task<void> send();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void setMessageValid(bool valid);
    void toast(const QString &message, int width);

    NormalInputWidget *m_name;
    NormalInputWidget *m_email;
    NormalInputWidget *m_phone;
    NormalInputWidget *m_subject;
    QPlainTextEdit *m_message;
    NormalBtn *m_send;
    NormalBtn *m_cancel;
    QString m_lastMessage;
    bool m_messageValid = true;
    bool m_busy = false;
    bool m_focusedOnce = false;
};

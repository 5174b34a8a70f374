#pragma once

#include <QWidget>

class NormalBtn;
class NormalInputWidget;

// The HTTP user agent of the active playlist. OK with an empty, unchanged or unusable text (a line
// break or another control character would end up in a request header) keeps the dialog open and
// the field red; otherwise the text is stored in the playlist's box, becomes USER_AGENT and the
// dialog closes.
class SettingUserAgentWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SettingUserAgentWidget(QWidget *parent = nullptr);

    NormalInputWidget *input() const { return m_input; }
    NormalBtn *okButton() const { return m_ok; }
    NormalBtn *cancelButton() const { return m_cancel; }
    void accept();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void revalidate(const QString &text);

    NormalInputWidget *m_input;
    NormalBtn *m_ok;
    NormalBtn *m_cancel;
    bool m_focusedOnce = false;
};

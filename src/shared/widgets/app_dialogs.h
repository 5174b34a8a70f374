#pragma once

#include "shared/widgets/page.h"

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

class QAbstractScrollArea;
class QBoxLayout;
class QLabel;
class NormalBtn;

// A dialog on the navigation stack: the 87 % black barrier over the page below and, centred, a
// box of the requested size (shrunk to fit the window). A click outside the box closes it when
// dismissible. Dialogs are laid out left-to-right whatever the interface language.
//
// Keyboard, the same in every dialog: when it opens one of its stops (buttons, fields, lists: the
// focusable widgets inside, in reading order) takes the focus: the initial focus when one is set,
// else the first. Enter activates the focused button; Escape closes. The stops are moved through
// by the one focus rule (handleFocusKey): Down and Tab to the next stop, Up and Shift+Tab to the
// previous one (Tab wraps, arrows stop at the ends); Left and Right to the neighbour on the same
// row (the buttons under a form), or, for a stop alone on its row, like Up and Down. A focused
// slider, text field or list gets its keys first and keeps the arrows it uses.
// Contents whose stops are not the dialog's reading order (a row of tiles standing for one stop)
// apply the same rule to their own ring from their key handler. Subclasses that handle keys
// themselves pass the rest on to DialogPage::keyPressEvent, and call DialogPage::pageActivated
// when they override it.
class DialogPage : public Page
{
    Q_OBJECT
public:
    DialogPage(const QSize &boxSize, bool framed, QWidget *parent = nullptr);

    bool isOverlay() const override { return true; }
    void setDismissible(bool dismissible) { m_dismissible = dismissible; }
    QRect boxRect() const;
    // The area the content goes into (the whole box for an unframed dialog).
    QWidget *body() const { return m_body; }

    // The stop that takes the focus when the dialog opens (default: the first stop).
    void setInitialFocus(QWidget *widget) { m_initialFocus = widget; }
    // The focusable widgets inside, in reading order (top to bottom, then left to right).
    QList<QWidget *> focusStops() const;
    // Moves the focus by step stops from the focused one; false when there is nowhere to go.
    bool moveFocusBy(int step, bool wrap);

    // The focus rule over `ring` (stops in reading order). `row`: a row of stops that need not
    // lie on one line (tiles standing for one stop of the ring); otherwise a stop's row is the
    // stops of the ring on its line. True when the key was a focus key (it is then consumed, held
    // keys included); a key that finds no stop to go to leaves the focus where it is.
    static bool handleFocusKey(QKeyEvent *event, const QList<QWidget *> &ring, const QList<QWidget *> &row = {});
    // Position in `ring` of the stop holding the keyboard focus (it or a child of it); -1 none.
    static int focusedIndex(const QList<QWidget *> &ring);

protected:
    void pageActivated() override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    virtual void layoutBox();

    QColor m_bgColor;
    bool m_framed;
    bool m_showRule = false;
    int m_ruleY = -1; // relative to the box

private:
    QSize m_boxSize;
    QPointer<QWidget> m_initialFocus;
    bool m_dismissible = true;
    QWidget *m_body;
    QWidget *m_badge = nullptr;
};

// The closing row under a dialog's content, centred: the action button and Cancel, which closes
// the dialog's page. Returns {action, cancel}.
std::pair<NormalBtn *, NormalBtn *> addActionAndCancel(QWidget *content, QBoxLayout *column, const QString &actionText,
                                                       const QString &cancelText, std::function<void()> onAction,
                                                       int buttonWidth = 150);

struct AlertDialogOptions {
    std::optional<QColor> bgColor;          // default: AppConstants::MODAL_COLOR
    QMargins contentPadding{20, 16, 20, 20};
    QWidget *headerOptionView = nullptr;    // spread to the right end of the header band
    bool showBorder = true;                 // the rule under the header band
    std::optional<QFont> titleStyle;        // default: titleMedium
    bool dismissible = true;
};

// The standard framed dialog: header band with the selectable title, a thin rule, the content
// below, the logo badge over the top edge.
class AlertDialog : public DialogPage
{
    Q_OBJECT
public:
    AlertDialog(QWidget *content, const QString &title, int height, int width, const AlertDialogOptions &options);
    QLabel *titleLabel() const { return m_title; }

protected:
    void layoutBox() override;

private:
    QWidget *m_header;
    QLabel *m_title;
    QWidget *m_content;
    QMargins m_padding;
};

// Title and message centred, "Yes" on the left and "No" on the right. "Yes" has the focus when it
// opens (setInitialFocus(noButton()) changes that); Left/Right move the focus between the buttons;
// Enter with no button focused goes to the page below (so pages can give it their own meaning, as
// the home screen's exit question does).
class YesNoDialog : public DialogPage
{
    Q_OBJECT
public:
    YesNoDialog(std::function<void()> onYes, const QString &message, const QString &title, int height,
                std::function<void()> onCancel);

    NormalBtn *yesButton() const { return m_yes; }
    NormalBtn *noButton() const { return m_no; }
    void answerYes();
    void answerNo();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void layoutBox() override;

private:
    std::function<void()> m_onYes;
    std::function<void()> m_onCancel;
    QLabel *m_title;
    QLabel *m_message;
    NormalBtn *m_yes;
    NormalBtn *m_no;
    bool m_answered = false;
};

// Each returns when the dialog has closed. The navigator of the main window is used.
QCoro::Task<void> showAlertDialog(QWidget *content, const QString &title, int height, int width,
                                  AlertDialogOptions options = {});
// "Yes" closes the dialog first and then runs onYes; "No" runs onCancel first, then closes.
QCoro::Task<void> showYesNoAlertDialog(std::function<void()> onYes, const QString &message, const QString &title,
                                       int height, std::function<void()> onCancel = {});
// A floating message for one second; bottomPadding < 0 puts it near the middle of the window.
void showToast(const QString &message, int bottomPadding = -1, int width = 300);
// A dialog holding only the spinner; the caller closes it with closePage() (or a click outside).
DialogPage *showProgressing();
// Lets lists inside the widget (or the widget itself) be scrolled by dragging with the mouse.
void setScrollBehavior(QWidget *root);

/*
 * Collects a support message and sends it through UtilRepository. The constructor lays out the
 * inputs and ties the send button to send(), a coroutine that checks the texts, waits for the
 * repository, then closes the page or leaves the form open for another try. m_busy keeps a second
 * send from starting while one is waiting. The widget may be destroyed during that wait, so the
 * code after it goes through a guarded pointer.
 */
#include "views/setting/setting_contact_widget.h"

#include "l10n/app_localizations.h"
#include "repositories/util/util_repository.h"
#include "shared/config/service_registry.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/app_style.h"
#include "shared/utils/setting_rules.h"
#include "shared/widgets/app_dialogs.h"
#include "shared/widgets/normal_btn.h"
#include "shared/widgets/normal_input_widget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <tuple>

SettingContactWidget::SettingContactWidget(QWidget *parent)
    : QWidget(parent)
{
    const auto &l10n = appLocalizations();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(6, 0, 6, 0);
    column->setSpacing(10);
    auto *grid = new QGridLayout();
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(8);
    const int max = SettingRules::contactFieldMax;
    m_name = new NormalInputWidget(l10n.text(u"name"), l10n.text(u"name"), 40, max, this);
    m_email = new NormalInputWidget(l10n.text(u"email"), l10n.text(u"email"), 40, max, this);
    m_phone = new NormalInputWidget(l10n.text(u"phone"), l10n.text(u"phone"), 40, max, this);
    m_subject = new NormalInputWidget(l10n.text(u"subject"), l10n.text(u"subject"), 40, max, this);
    grid->addWidget(m_name, 0, 0);
    grid->addWidget(m_email, 0, 1);
    grid->addWidget(m_phone, 1, 0);
    grid->addWidget(m_subject, 1, 1);
    column->addLayout(grid);

    auto *messageLabel = new QLabel(l10n.text(u"message"), this);
    messageLabel->setFont(AppFonts::textDarkTheme().titleSmall);
    messageLabel->setStyleSheet(QStringLiteral("color: white;"));
    column->addWidget(messageLabel);
    m_message = new QPlainTextEdit(this);
    m_message->setFixedHeight(90);
    m_message->setTabChangesFocus(true);
    m_message->setFont(AppFonts::textDarkTheme().bodyLarge);
    m_message->setPlaceholderText(l10n.text(u"message"));
    connect(m_message, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_message->toPlainText();
        if (text.size() > SettingRules::contactMessageMax) {
            // Typing or pasting past the limit keeps the first 300 characters.
            QSignalBlocker block(m_message);
            // setPlainText() would emit textChanged and enter this handler again, hence the
            // blocker. It also puts the cursor at the start, so the cursor is moved to the end for
            // typing to go on there.
            m_message->setPlainText(text.left(SettingRules::contactMessageMax));
            m_message->moveCursor(QTextCursor::End);
        }
    });
    column->addWidget(m_message);
    setMessageValid(true);
    column->addStretch(1);

    // The task returned by send() is dropped here; the coroutine keeps running on its own and
    // resumes from the event loop.
    std::tie(m_send, m_cancel) =
        addActionAndCancel(this, column, l10n.text(u"send").toUpper(), l10n.text(u"cancel").toUpper(), [this] { send(); });
}

void SettingContactWidget::setMessageValid(bool valid)
{
    m_messageValid = valid;
    m_message->setStyleSheet(
        QStringLiteral("QPlainTextEdit { color: white; background: rgba(255,255,255,24); border: 1px solid %1;"
                       " border-radius: 8px; padding: 4px 8px; }"
                       " QPlainTextEdit:focus { border: 2px solid %2; }")
            .arg(valid ? QStringLiteral("rgba(255,255,255,200)") : QStringLiteral("#E53935"),
                 valid ? AppStyle::focusColor.name() : QStringLiteral("#E53935")));
}

void SettingContactWidget::toast(const QString &message, int width)
{
    m_lastMessage = message;
    showToast(message, 30, width);
}

QCoro::Task<void> SettingContactWidget::send()
{
    // m_busy is set only after the checks pass, so a rejected form can be sent again at once,
    // while a second press during the wait returns here.
    if (m_busy)
        co_return;
    // A check names a single field, so a mark left from the previous attempt would stay red if it
    // were not cleared first.
    m_name->setValid(true);
    m_email->setValid(true);
    setMessageValid(true);
    // Trimming comes before the check, so a name of three spaces is checked as an empty text.
    const QString name = m_name->text().trimmed();
    const QString email = m_email->text().trimmed();
    const QString message = m_message->toPlainText().trimmed();
    const SettingRules::ContactCheck check = SettingRules::checkContactForm(name, email, message);
    if (!check.ok()) {
        switch (check.field) {
        case SettingRules::ContactField::Name:
            m_name->setValid(false);
            break;
        case SettingRules::ContactField::Email:
            m_email->setValid(false);
            break;
        case SettingRules::ContactField::Message:
            setMessageValid(false);
            break;
        case SettingRules::ContactField::None:
            break;
        }
        toast(appLocalizations().text(check.messageKey), 400);
        co_return;
    }
    m_busy = true;
    // The widget can be deleted while the coroutine is suspended; the QPointer then turns null,
    // whereas a plain this would dangle.
    QPointer<SettingContactWidget> self(this);
    QPointer<DialogPage> progress = showProgressing();
    QCoro::Task<bool> sending = locator<UtilRepository>().sendMessage(name, email, m_phone->text().trimmed(),
                                                                       m_subject->text().trimmed(), message);
    const bool ok = co_await sending;
    if (progress)
        progress->closePage();
    // With the form gone there is no member to write, so the result goes straight to the free
    // showToast() and m_lastMessage is left out.
    if (!self) {
        showToast(appLocalizations().text(ok ? u"success_send_message" : u"failed_send_message"), 30, 400);
        co_return;
    }
    // Released on both outcomes, so after a failure the same texts can be sent again.
    self->m_busy = false;
    if (ok) {
        self->toast(appLocalizations().text(u"success_send_message"), 400);
        if (Page *page = Page::of(self))
            page->closePage();
    } else {
        self->toast(appLocalizations().text(u"failed_send_message"), 400);
    }
}

void SettingContactWidget::keyPressEvent(QKeyEvent *event)
{
    // Left/Right belong to the text fields; between the buttons they move the focus.
    QList<QWidget *> ring{m_name->field(), m_email->field(), m_phone->field(), m_subject->field(), m_message,
                          m_send, m_cancel};
    ring += m_headerButtons;
    if (DialogPage::handleFocusKey(event, ring, {m_send, m_cancel}) || DialogPage::handleFocusKey(event, {}, m_headerButtons))
        return;
    QWidget::keyPressEvent(event);
}

void SettingContactWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Show events come again after each hide, and the flag keeps a later one from taking the focus
    // back to the name field.
    if (m_focusedOnce)
        return;
    m_focusedOnce = true;
    QPointer<SettingContactWidget> self(this);
    // A zero timer waits for the event loop, so the focus is set after the show event has been
    // handled.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->m_name->field()->setFocus(Qt::OtherFocusReason);
    });
}

/*
 * Checks three PIN fields and changes the lock code in two steps: PlaylistRepository::updatePin()
 * first, then local storage if that succeeded. The OK button and Enter in the last field both run
 * changeLockCode(), a coroutine that is suspended during the update. m_busy blocks a second run in
 * that time. The widget may be gone when the coroutine resumes, so the storing and the final toast
 * do not depend on it. Once the update has answered, the dialog closes on success and failure
 * alike.
 */
#include "views/setting/setting_lock_widget.h"

#include "l10n/app_localizations.h"
#include "repositories/playlist/playlist_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/lock_rules.h"
#include "repositories/util/util_repository.h"
#include "shared/config/service_registry.h"
#include "shared/theme/app_fonts.h"
#include "shared/widgets/app_dialogs.h"
#include "shared/widgets/normal_btn.h"
#include "shared/widgets/normal_input_widget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The faint ground the three fields sit on.
class FieldsPanel : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 20));
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

} // namespace

SettingLockWidget::SettingLockWidget(QWidget *parent)
    : QWidget(parent)
{
    const auto &l10n = appLocalizations();
    const auto &fonts = AppFonts::textDarkTheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    auto *panel = new FieldsPanel(this);
    auto *fields = new QVBoxLayout(panel);
    fields->setContentsMargins(40, 14, 40, 18);
    fields->setSpacing(4);
    // Adds one label and input pair to the panel, so the calls must follow the order in which the
    // fields are shown. The captures by reference hold because it runs only inside the
    // constructor.
    const auto addField = [&](const char16_t *key) {
        auto *label = new QLabel(l10n.text(key), panel);
        label->setFont(fonts.titleSmall);
        label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        fields->addWidget(label);
        auto *input = new LockInputWidget(panel);
        fields->addWidget(input);
        fields->addSpacing(8);
        return input;
    };
    m_current = addField(u"password");
    m_new = addField(u"net_pass");
    m_confirm = addField(u"confirm_password");
    column->addWidget(panel, 1);

    // Enter in a field goes on to the next one; in the last it is OK.
    m_current->setOnSubmit([this](const QString &) { m_new->field()->setFocus(Qt::OtherFocusReason); });
    m_new->setOnSubmit([this](const QString &) { m_confirm->field()->setFocus(Qt::OtherFocusReason); });
    m_confirm->setOnSubmit([this](const QString &) { changeLockCode(); });

    auto *row = new QHBoxLayout();
    m_ok = new NormalBtn(l10n.text(u"ok").toUpper(), this);
    m_cancel = new NormalBtn(l10n.text(u"cancel").toUpper(), this);
    for (NormalBtn *b : {m_ok, m_cancel}) {
        b->setFixedButtonWidth(150);
        b->setButtonHeight(44);
    }
    m_ok->setOnTap([this] { changeLockCode(); });
    m_cancel->setOnTap([this] {
        if (Page *page = Page::of(this))
            page->closePage();
    });
    row->addStretch(1);
    row->addWidget(m_ok);
    row->addStretch(1);
    row->addWidget(m_cancel);
    row->addStretch(1);
    column->addLayout(row);
}

QList<QWidget *> SettingLockWidget::focusRing() const
{
    // This is the focus order for keys and follows the layout from top to bottom, with OK before
    // Cancel.
    return {m_current->field(), m_new->field(), m_confirm->field(), m_ok, m_cancel};
}

QCoro::Task<void> SettingLockWidget::changeLockCode()
{
    if (m_busy)
        co_return;
    for (LockInputWidget *input : {m_current, m_new, m_confirm})
        input->setValid(true);
    const QString stored = locator<UtilRepository>().getLockCode();
    // Copied now because the value is needed after the wait, when the input may no longer exist.
    const QString newPin = m_new->text();
    const LockRules::PinChangeCheck check = LockRules::checkPinChange(m_current->text(), stored, newPin, m_confirm->text());
    if (!check.ok()) {
        // invalidFields is a bit set, so each field is tested on its own: with only the NewField
        // bit set, current and confirm stay valid and new is marked.
        m_current->setValid(!(check.invalidFields & LockRules::CurrentField));
        m_new->setValid(!(check.invalidFields & LockRules::NewField));
        m_confirm->setValid(!(check.invalidFields & LockRules::ConfirmField));
        m_lastMessage = appLocalizations().text(check.messageKey);
        showToast(m_lastMessage, 30, 400);
        co_return;
    }
    m_busy = true;
    QPointer<SettingLockWidget> self(this);
    QPointer<DialogPage> progress = showProgressing();
    QCoro::Task<bool> mirrored = locator<PlaylistRepository>().updatePin(newPin);
    const bool ok = co_await mirrored;
    if (progress)
        progress->closePage();
    QString message;
    if (ok) {
        // Written only after the update is accepted, so a failure leaves the old code in storage.
        // This runs even if the dialog was closed during the wait, so storage still follows the
        // accepted PIN.
        locator<StorageRepository>().saveCoreData(QString::fromLatin1(StorageKeys::lockCode), newPin);
        message = appLocalizations().text(u"parent_pass_changed");
    } else {
        message = appLocalizations().text(u"parent_account_password_changed");
    }
    // Only this part needs the widget; the fields are emptied and m_busy is released before the
    // page closes.
    if (self) {
        for (LockInputWidget *input : {self->m_current, self->m_new, self->m_confirm})
            input->clear();
        self->m_busy = false;
        if (Page *page = Page::of(self))
            page->closePage();
    }
    // The text is a local, so the result is told even when the widget is gone; m_lastMessage keeps
    // validation messages only.
    showToast(message, -1, 500);
}

void SettingLockWidget::keyPressEvent(QKeyEvent *event)
{
    if (DialogPage::handleFocusKey(event, focusRing(), {m_ok, m_cancel}))
        return;
    QWidget::keyPressEvent(event);
}

void SettingLockWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show sets the focus; a later one leaves it where it was.
    if (m_focusedOnce)
        return;
    m_focusedOnce = true;
    QPointer<SettingLockWidget> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->m_current->field()->setFocus(Qt::OtherFocusReason);
    });
}

/*
 * Edits the HTTP user agent in one input field and writes it back on acceptance. A text change
 * goes through revalidate(), which sets the field's validity mark, while Enter in the field and
 * the OK button both end in accept(), which checks again and then saves. AppConstants::USER_AGENT
 * supplies the starting text and the value to compare with, and takes the new text after it is
 * stored.
 */
#include "views/setting/setting_user_agent_widget.h"

#include "l10n/app_localizations.h"
#include "repositories/storage/storage_repository.h"
#include "shared/config/app_values.h"
#include "shared/config/service_registry.h"
#include "shared/utils/setting_rules.h"
#include "shared/widgets/normal_btn.h"
#include "shared/widgets/normal_input_widget.h"
#include "shared/widgets/page.h"
#include "shared/widgets/app_dialogs.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <tuple>

SettingUserAgentWidget::SettingUserAgentWidget(QWidget *parent)
    : QWidget(parent)
{
    const auto &l10n = appLocalizations();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 0);
    column->setSpacing(16);
    m_input = new NormalInputWidget(l10n.text(u"user_agent"), QStringLiteral("Name"), 40, 0, this);
    m_input->setText(AppConstants::USER_AGENT);
    m_input->setOnChange([this](const QString &text) { revalidate(text); });
    connect(m_input->field(), &QLineEdit::returnPressed, this, &SettingUserAgentWidget::accept);
    column->addWidget(m_input);
    column->addStretch(1);
    std::tie(m_ok, m_cancel) =
        addActionAndCancel(this, column, l10n.text(u"ok").toUpper(), l10n.text(u"cancel").toUpper(), [this] { accept(); });
    // setText() ran before the change handler was set, so the starting text gets its validity mark
    // here.
    revalidate(m_input->text());
}

void SettingUserAgentWidget::revalidate(const QString &text)
{
    // Only Empty and ControlCharacter mark the field invalid; accept() is stricter and goes on
    // with Ok alone.
    const auto check = SettingRules::checkUserAgent(text, AppConstants::USER_AGENT);
    m_input->setValid(check != SettingRules::UserAgentCheck::Empty
                      && check != SettingRules::UserAgentCheck::ControlCharacter);
}

void SettingUserAgentWidget::accept()
{
    const QString text = m_input->text();
    revalidate(text);
    if (SettingRules::checkUserAgent(text, AppConstants::USER_AGENT) != SettingRules::UserAgentCheck::Ok)
        return;
    locator<StorageRepository>().saveStringData(QString::fromLatin1(StorageKeys::userAgent), text);
    AppConstants::USER_AGENT = text;
    if (Page *page = Page::of(this))
        page->closePage();
}

void SettingUserAgentWidget::keyPressEvent(QKeyEvent *event)
{
    if (DialogPage::handleFocusKey(event, {m_input->field(), m_ok, m_cancel}, {m_ok, m_cancel}))
        return;
    QWidget::keyPressEvent(event);
}

void SettingUserAgentWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_focusedOnce)
        return;
    m_focusedOnce = true;
    QPointer<SettingUserAgentWidget> self(this);
    // The focus is set from the event loop, once the show has been handled, and only the first
    // time the widget appears.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->m_input->field()->setFocus(Qt::OtherFocusReason);
    });
}

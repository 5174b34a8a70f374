/*
 * Compares the typed text with a code read once at construction and runs the caller's action on a
 * match. Submitting the field and pressing OK both lead to check, which either completes the
 * prompt for good or resets the field for another try. On success the order matters: mark as done,
 * emit the signal, copy the action, close the page, run the copy.
 */
#include "views/setting/pin_code_widget.h"

#include "l10n/app_localizations.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_values.h"
#include "shared/config/service_registry.h"
#include "shared/theme/app_fonts.h"
#include "shared/widgets/normal_btn.h"
#include "shared/widgets/normal_input_widget.h"
#include "shared/widgets/page.h"
#include "shared/widgets/app_dialogs.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <tuple>

// The default code applies when no UtilRepository is registered. A code changed while the prompt
// is open is not picked up, since m_expected is not read again.
PinCodeWidget::PinCodeWidget(std::function<void()> action, QWidget *parent)
    : QWidget(parent)
    , m_action(std::move(action))
    , m_expected(ServiceRegistry::instance().isRegistered<UtilRepository>() ? locator<UtilRepository>().getLockCode()
                                                                            : AppSettings::defaultLockCode)
{
    const auto &l10n = appLocalizations();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(30, 10, 30, 0);
    column->setSpacing(10);
    m_input = new LockInputWidget(this);
    m_input->setOnSubmit([this](const QString &) { check(); });
    column->addWidget(m_input);
    m_error = new QLabel(this);
    m_error->setFont(AppFonts::textDarkTheme().bodyMedium);
    m_error->setStyleSheet(QStringLiteral("color: #E53935; background: transparent;"));
    m_error->setAlignment(Qt::AlignCenter);
    // The fixed height reserves the line while it is empty, so the layout does not jump when the
    // error appears.
    m_error->setFixedHeight(22);
    column->addWidget(m_error);
    column->addStretch(1);
    std::tie(m_ok, m_cancel) =
        addActionAndCancel(this, column, l10n.text(u"ok").toUpper(), l10n.text(u"cancel").toUpper(), [this] { check(); }, 130);
}

QString PinCodeWidget::errorText() const
{
    return m_error->text();
}

void PinCodeWidget::check()
{
    if (m_done)
        return;
    if (m_input->text() == m_expected) {
        // Set before the signal, so that a slot or a second submit that reaches check again
        // returns at once and the action cannot run twice.
        m_done = true;
        emit accepted();
        // The copy outlives this widget; m_action itself must not be touched once the page is
        // closing.
        auto action = m_action;
        if (Page *page = Page::of(this))
            page->closePage(); // deletes this later; nothing of it is used below
        if (action)
            action();
        return;
    }
    m_input->clear();
    m_error->setText(QStringLiteral("Please Introduce Correct PIN"));
    m_input->field()->setFocus(Qt::OtherFocusReason);
}

void PinCodeWidget::keyPressEvent(QKeyEvent *event)
{
    // The inner line edit is the focus target, not its wrapper, and it is left out of the button
    // row.
    if (DialogPage::handleFocusKey(event, {m_input->field(), m_ok, m_cancel}, {m_ok, m_cancel}))
        return;
    QWidget::keyPressEvent(event);
}

void PinCodeWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_focusedOnce)
        return;
    m_focusedOnce = true;
    // After the first frame, as the dialog's own focus handling runs first.
    QPointer<PinCodeWidget> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->m_input->field()->setFocus(Qt::OtherFocusReason);
    });
}

/*
 * Supplies the list, the buttons, the focus moves and the key handling for dialogs whose choice
 * itself lives in a subclass. Two states are kept apart: m_current is the row the keyboard is on,
 * while the chosen row is known only through isChosen. A choice runs from chooseRow to the
 * subclass's choose and back through refreshChecks, which asks isChosen for each row. The
 * constructor builds an empty list, because the subclass's overrides cannot be reached from here;
 * subclasses add their rows and then call finishRows.
 */
#include "views/setting/setting_choice_widget.h"

#include "shared/widgets/focus_later.h"

#include "l10n/app_localizations.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/app_style.h"
#include "shared/widgets/app_dialogs.h"
#include "shared/widgets/key_actions.h"
#include "shared/widgets/normal_btn.h"
#include "shared/widgets/page.h"
#include "shared/widgets/text_btn.h"
#include "views/setting/key_passing_scroll_area.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <tuple>

SettingChoiceWidget::SettingChoiceWidget(QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    m_scroll = new KeyPassingScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area stays out of the focus order, so the focus rests on a row or a button.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_listHost = new QWidget();
    m_listHost->setAttribute(Qt::WA_TranslucentBackground);
    m_listHost->setStyleSheet(QStringLiteral("background: transparent;"));
    m_list = new QVBoxLayout(m_listHost);
    m_list->setContentsMargins(4, 2, 10, 2);
    m_list->setSpacing(8);
    m_scroll->setWidget(m_listHost);
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);

    const auto &l10n = appLocalizations();
    std::tie(m_ok, m_cancel) =
        addActionAndCancel(this, column, l10n.text(u"ok").toUpper(), l10n.text(u"cancel").toUpper(), [this] { accept(); });
}

void SettingChoiceWidget::addHeading(const QString &text)
{
    auto *label = new QLabel(text, m_listHost);
    label->setFont(AppFonts::textDarkTheme().titleLarge);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    label->setContentsMargins(2, 6, 2, 0);
    m_list->addWidget(label);
}

int SettingChoiceWidget::addRow(const QString &label)
{
    auto *item = new CheckItem(label, m_listHost);
    item->setMinimumHeight(48);
    item->setFocusPolicy(Qt::ClickFocus);
    // The index is the position in m_rows, captured by value for the tap. Headings and extra
    // widgets go into the layout only, so they take no number and Up and Down pass over them.
    const int index = int(m_rows.size());
    item->setOnTap([this, index] { chooseRow(index); });
    m_rows.append(item);
    m_list->addWidget(item);
    return index;
}

void SettingChoiceWidget::addExtra(QWidget *widget)
{
    widget->setParent(m_listHost);
    m_list->addWidget(widget);
}

// The stretch packs the rows at the top, so anything added after this call would land below it.
// The start row is clamped: with three rows, 5 becomes 2. Without rows m_current is -1, which
// showEvent takes as the sign to focus OK.
void SettingChoiceWidget::finishRows(int currentRow)
{
    m_list->addStretch(1);
    m_current = m_rows.isEmpty() ? -1 : qBound(0, currentRow, int(m_rows.size()) - 1);
    refreshChecks();
}

void SettingChoiceWidget::refreshChecks()
{
    for (int i = 0; i < m_rows.size(); ++i) {
        m_rows[i]->setChecked(isChosen(i));
        m_rows[i]->setFocused(i == m_current);
    }
}

// Moves the keyboard position without changing the choice. The mark and the scrolling are
// immediate and only the real focus comes later, so m_current, not the focused widget, tells which
// row is current.
void SettingChoiceWidget::moveTo(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_current = row;
    refreshChecks();
    m_scroll->ensureWidgetVisible(m_rows[row], 10, 10);
    focusLater(m_rows[row]);
}

void SettingChoiceWidget::chooseRow(int row)
{
    // Also catches Enter in a list without rows, where m_current is -1.
    if (row < 0 || row >= m_rows.size())
        return;
    choose(row);
    refreshChecks();
}

void SettingChoiceWidget::accept()
{
    if (!save())
        return;
    if (Page *page = Page::of(this))
        page->closePage();
    // Still runs on this object, so it relies on closePage deleting the dialog later and not at
    // once.
    afterClose();
}

void SettingChoiceWidget::keyPressEvent(QKeyEvent *event)
{
    const KeyAction action = keyActionOf(event);
    // Space is tested on its own, as it may arrive here as KeyAction::Other; with a modifier it
    // does not count.
    const bool space = event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier;
    QWidget *focus = window()->focusWidget();
    const bool onButton = focus == m_ok || focus == m_cancel;
    if (action == KeyAction::Other && !space) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (action == KeyAction::Back) {
        QWidget::keyPressEvent(event); // the dialog closes
        return;
    }
    event->accept();
    // A held key is consumed without effect, so each press moves one row at most.
    if (event->isAutoRepeat())
        return;
    switch (action) {
    case KeyAction::Up:
        // Coming back from a button returns to the remembered row, not the one above it. On the
        // first row, qMax(0, 0 - 1) keeps the position at 0.
        if (onButton)
            moveTo(m_current);
        else
            moveTo(qMax(0, m_current - 1));
        return;
    case KeyAction::Down:
        if (!onButton)
            moveTo(qMin(int(m_rows.size()) - 1, m_current + 1));
        return;
    case KeyAction::Tab:
        // From a row Tab goes to OK, from OK to Cancel, and on Cancel it stays, so it does not
        // wrap round to the rows.
        if (focus == m_ok)
            m_cancel->setFocus(Qt::TabFocusReason);
        else if (focus != m_cancel)
            m_ok->setFocus(Qt::TabFocusReason);
        return;
    case KeyAction::Left:
        if (focus == m_cancel)
            m_ok->setFocus(Qt::TabFocusReason);
        return;
    case KeyAction::Right:
        if (focus == m_ok)
            m_cancel->setFocus(Qt::TabFocusReason);
        return;
    case KeyAction::Enter:
    // An unmodified Space lands here too and acts like Enter.
    default:
        // Buttons run themselves on Enter; here it is a row.
        if (!onButton)
            chooseRow(m_current);
        return;
    }
}

void SettingChoiceWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_focusedOnce)
        return;
    m_focusedOnce = true;
    QPointer<SettingChoiceWidget> self(this);
    // The zero delay lets the events of the first show finish, so focus set during them does not
    // override this. The call is dropped if the widget is destroyed first.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        if (self->m_current >= 0)
            self->m_rows[self->m_current]->setFocus(Qt::OtherFocusReason);
        else
            self->m_ok->setFocus(Qt::OtherFocusReason);
    });
}

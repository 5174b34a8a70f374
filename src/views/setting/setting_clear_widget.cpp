/*
 * Lists the watched records of one content kind and clears the ones the user marks. The
 * constructor takes a snapshot: m_ids keeps the ids in row order, while the model holds the rows
 * to draw. Marks live in m_marked, and toggle and toggleAll change that set and then call redraw
 * to bring the model and the button label into line. Nothing reaches the ContentBloc until accept,
 * so Cancel only closes the page.
 */
#include "views/setting/setting_clear_widget.h"

#include "blocs/content/content_bloc.h"
#include "l10n/app_localizations.h"
#include "shared/config/service_registry.h"
#include "shared/widgets/normal_btn.h"
#include "shared/widgets/page.h"
#include "views/setting/check_list_view.h"
#include "shared/widgets/app_dialogs.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A template because it serves the channel, movie and series lists alike; a record type needs only
// id, title and watched. Null records are skipped and the source order is kept.
template <typename List>
std::vector<CheckListModel::Row> watchedRows(const List &records)
{
    std::vector<CheckListModel::Row> rows;
    for (const auto &record : records) {
        if (record && record->watched)
            rows.push_back({record->id.toString(), record->title.toString(), false});
    }
    return rows;
}

} // namespace

SettingClearWidget::SettingClearWidget(ContentsType kind, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
{
    std::vector<CheckListModel::Row> rows;
    // With no ContentBloc registered the dialog still opens, with an empty list.
    if (ServiceRegistry::instance().isRegistered<ContentBloc>()) {
        const ContentState &state = locator<ContentBloc>().state();
        if (kind == ContentsType::channel)
            rows = watchedRows(state.channels);
        else if (kind == ContentsType::movie)
            rows = watchedRows(state.movies);
        else if (kind == ContentsType::series)
            rows = watchedRows(state.series);
    }
    // The ids must be copied before the rows are moved into the model below, as the vector's
    // content cannot be relied on after that.
    for (const auto &row : rows)
        m_ids.append(row.id);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    m_list = new CheckListView(this);
    m_list->checkModel()->setRows(std::move(rows));
    column->addWidget(m_list, 1);
    connect(m_list, &CheckListView::activatedRow, this, &SettingClearWidget::toggle);
    connect(m_list, &CheckListView::clickedRow, this, &SettingClearWidget::toggle);

    const auto &l10n = appLocalizations();
    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    m_ok = new NormalBtn(l10n.text(u"ok").toUpper(), this);
    m_all = new NormalBtn(QString(), this);
    m_cancel = new NormalBtn(l10n.text(u"cancel").toUpper(), this);
    m_ok->setFixedButtonWidth(150);
    m_all->setFixedButtonWidth(170);
    m_cancel->setFixedButtonWidth(150);
    m_ok->setOnTap([this] { accept(); });
    m_all->setOnTap([this] { toggleAll(); });
    m_cancel->setOnTap([this] {
        if (Page *page = Page::of(this))
            page->closePage();
    });
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_all);
    buttons->addWidget(m_cancel);
    column->addLayout(buttons);
    if (!m_ids.isEmpty())
        m_list->setCurrentIndex(m_list->checkModel()->index(0));
    redraw();
}

// Walks m_ids instead of returning the set, because a QSet has no fixed order; the result follows
// the rows on screen.
QStringList SettingClearWidget::marked() const
{
    QStringList out;
    for (const QString &id : m_ids) {
        if (m_marked.contains(id))
            out.append(id);
    }
    return out;
}

void SettingClearWidget::redraw()
{
    m_list->checkModel()->setCheckedWhere([this](const QString &id) { return m_marked.contains(id); });
    // Comparing sizes is enough as long as the ids are distinct, since only ids from m_ids enter
    // m_marked. With 3 of 5 marked the button offers to select all; with 5 of 5 it offers to
    // clear.
    const bool anyUnmarked = m_marked.size() < m_ids.size();
    m_all->setLabel(appLocalizations().text(anyUnmarked ? u"select_all" : u"clear_all").toUpper());
}

void SettingClearWidget::toggle(int row)
{
    if (row < 0 || row >= m_ids.size())
        return;
    const QString &id = m_ids.at(row);
    // remove reports whether the id was there, so one call both tests and unmarks; an id that was
    // not marked is inserted.
    if (!m_marked.remove(id))
        m_marked.insert(id);
    redraw();
}

void SettingClearWidget::toggleAll()
{
    // The same test as in redraw, so the action matches the label. A partly marked list is
    // completed first, and a second press clears it.
    if (m_marked.size() < m_ids.size())
        m_marked = QSet<QString>(m_ids.cbegin(), m_ids.cend());
    else
        m_marked.clear();
    redraw();
}

void SettingClearWidget::accept()
{
    const QStringList ids = marked();
    // With nothing marked the bloc is left alone. This also covers the case where none is
    // registered: the list is then empty, no id can be marked, and the locator is not asked for
    // it.
    if (!ids.isEmpty())
        locator<ContentBloc>().clearLocalContent(m_kind, ids);
    if (Page *page = Page::of(this))
        page->closePage();
}

void SettingClearWidget::keyPressEvent(QKeyEvent *event)
{
    // The list counts as one focus target here, and Left and Right apply to the three buttons
    // only.
    if (DialogPage::handleFocusKey(event, {m_list, m_ok, m_all, m_cancel}, {m_ok, m_all, m_cancel}))
        return;
    QWidget::keyPressEvent(event);
}

void SettingClearWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_focusedOnce)
        return;
    m_focusedOnce = true;
    QPointer<SettingClearWidget> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // With no rows there is nothing to mark, so the focus starts on OK, which then just closes
        // the page.
        if (self->m_ids.isEmpty())
            self->m_ok->setFocus(Qt::OtherFocusReason);
        else
            self->m_list->setFocus(Qt::OtherFocusReason);
    });
}

/*
 * Lets the user edit a set of hidden category ids through check rows, working on a copy until OK.
 * The constructor loads the categories and the stored ids; toggle and toggleAll then replace
 * m_hidden through LockRules and call redraw, which derives the check marks and the middle
 * button's label from it. Only save writes to storage, so Cancel has nothing to undo. A row number
 * indexes both m_categories and the list model, so the two must keep the same order.
 */
#include "views/setting/lock_category_list_widget.h"

#include "blocs/content/content_bloc.h"
#include "l10n/app_localizations.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/lock_rules.h"
#include "shared/config/service_registry.h"
#include "shared/widgets/normal_btn.h"
#include "shared/widgets/page.h"
#include "views/setting/check_list_view.h"
#include "shared/widgets/app_dialogs.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Without a registered ContentBloc, or for a kind not listed here, the result is empty and the
// dialog opens with no rows. The list is returned by value, so the rows do not follow later
// changes to the state's list.
CategoryModelList categoriesOf(ContentsType kind)
{
    if (!ServiceRegistry::instance().isRegistered<ContentBloc>())
        return {};
    const ContentState &state = locator<ContentBloc>().state();
    switch (kind) {
    case ContentsType::channel:
        return state.channelCategories;
    case ContentsType::movie:
        return state.movieCategories;
    case ContentsType::series:
        return state.seriesCategories;
    default:
        return {};
    }
}

} // namespace

LockCategoryListWidget::LockCategoryListWidget(ContentsType kind, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_categories(LockRules::offeredCategories(categoriesOf(kind)))
{
    const QString key = LockRules::lockedKeyOf(kind);
    // Ids are stored as one comma-separated text, and empty parts are dropped: "3,,7" loads as 3
    // and 7.
    if (!key.isEmpty())
        m_hidden = locator<StorageRepository>().getStringData(key).split(QLatin1Char(','), Qt::SkipEmptyParts);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    m_list = new CheckListView(this);
    std::vector<CheckListModel::Row> rows;
    rows.reserve(size_t(m_categories.size()));
    for (const auto &category : m_categories)
        rows.push_back({category->id, category->title, false});
    m_list->checkModel()->setRows(std::move(rows));
    column->addWidget(m_list, 1);
    connect(m_list, &CheckListView::activatedRow, this, &LockCategoryListWidget::toggle);
    connect(m_list, &CheckListView::clickedRow, this, &LockCategoryListWidget::toggle);

    const auto &l10n = appLocalizations();
    auto *row = new QHBoxLayout();
    row->setSpacing(12);
    m_ok = new NormalBtn(l10n.text(u"ok").toUpper(), this);
    // Created without a label because the text depends on the hidden set; redraw fills it in.
    m_all = new NormalBtn(QString(), this);
    m_cancel = new NormalBtn(l10n.text(u"cancel").toUpper(), this);
    m_ok->setFixedButtonWidth(150);
    m_all->setFixedButtonWidth(170);
    m_cancel->setFixedButtonWidth(150);
    m_ok->setOnTap([this] { save(); });
    m_all->setOnTap([this] { toggleAll(); });
    m_cancel->setOnTap([this] {
        if (Page *page = Page::of(this))
            page->closePage();
    });
    row->addStretch(1);
    row->addWidget(m_ok);
    row->addWidget(m_all);
    row->addWidget(m_cancel);
    column->addLayout(row);
    // The first row becomes current, so that keyboard use has a starting point.
    if (!m_categories.isEmpty())
        m_list->setCurrentIndex(m_list->checkModel()->index(0));
    // Has to come last: redraw uses both the filled model and m_all.
    redraw();
}

void LockCategoryListWidget::redraw()
{
    const QSet<QString> hidden(m_hidden.cbegin(), m_hidden.cend());
    // The predicate refers to a local set, so the model must finish with it before setCheckedWhere
    // returns. The set spares a search through the whole id list for each row.
    m_list->checkModel()->setCheckedWhere([&hidden](const QString &id) { return hidden.contains(id); });
    m_all->setLabel(appLocalizations()
                        .text(LockRules::anyUnhidden(m_categories, m_hidden) ? u"select_all" : u"clear_all")
                        .toUpper());
}

void LockCategoryListWidget::toggle(int row)
{
    if (row < 0 || row >= m_categories.size())
        return;
    m_hidden = LockRules::toggled(m_hidden, m_categories.at(row)->id);
    redraw();
}

void LockCategoryListWidget::toggleAll()
{
    // Uses the same test as the label in redraw, so the button does what it says: while any
    // category is still unhidden it hides all of them, otherwise it clears. Clearing empties the
    // whole set, including stored ids that have no row here.
    m_hidden = LockRules::anyUnhidden(m_categories, m_hidden) ? LockRules::withAllHidden(m_categories, m_hidden)
                                                              : QStringList();
    redraw();
}

void LockCategoryListWidget::save()
{
    const QString key = LockRules::lockedKeyOf(m_kind);
    // A kind without a storage key skips the write, but the dialog still closes. The joined form,
    // such as "3,7", is what the constructor splits again.
    if (!key.isEmpty())
        locator<StorageRepository>().saveStringData(key, m_hidden.join(QLatin1Char(',')));
    if (Page *page = Page::of(this))
        page->closePage();
}

void LockCategoryListWidget::keyPressEvent(QKeyEvent *event)
{
    if (DialogPage::handleFocusKey(event, {m_list, m_ok, m_all, m_cancel}, {m_ok, m_all, m_cancel}))
        return;
    QWidget::keyPressEvent(event);
}

void LockCategoryListWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show places the focus; showing the dialog again leaves it where the user had
    // it.
    if (m_focusedOnce)
        return;
    m_focusedOnce = true;
    QPointer<LockCategoryListWidget> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // An empty list leaves nothing to choose: OK takes the focus.
        if (self->m_categories.isEmpty())
            self->m_ok->setFocus(Qt::OtherFocusReason);
        else
            self->m_list->setFocus(Qt::OtherFocusReason);
    });
}

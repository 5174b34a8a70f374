/*
 * Puts a text field above a scrolling column of card rows for channels, movies and series, and
 * refills those rows when the typed text or the content state changes. Both triggers meet in
 * recompute(), which asks DetailRules for the matching rows, hands them to the card models,
 * repairs the highlight and ends in layoutRows(). The highlight lives in m_row and m_index, and
 * keys and mouse hover both move it through select(). Opening a card runs onClickItem() for the
 * PIN gate and then goToDetail(), which keeps m_active off while another page is shown. Both are
 * coroutines, so after a wait they check that the screen still exists before touching it.
 */
#include "views/search/search_screen.h"

#include "blocs/content/channel_list_rules.h"
#include "blocs/content/content_bloc.h"
#include "blocs/content/detail_rules.h"
#include "blocs/content/title_index.h"
#include "l10n/app_localizations.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/parental_gate.h"
#include "repositories/util/util_repository.h"
#include "shared/config/service_registry.h"
#include "shared/theme/app_style.h"
#include "shared/utils/pending_work.h"
#include "shared/widgets/background_widget.h"
#include "shared/widgets/asset_image.h"
#include "shared/widgets/focus_later.h"
#include "shared/widgets/key_actions.h"
#include "shared/widgets/loading_widget.h"
#include "shared/widgets/logo_widget.h"
#include "shared/widgets/normal_input_widget.h"
#include "views/contents/card_models.h"
#include "views/contents/card_view.h"
#include "views/contents/vod_routes.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// The square tile that names a row.
class KindTile : public QWidget
{
public:
    KindTile(const QString &label, const QString &asset, QWidget *parent)
        : QWidget(parent)
        , m_label(label)
        , m_asset(asset)
    {
    }

protected:
    // Sizes follow the tile's height. With a tile of 130 the inset square is 120 high: the icon is
    // about 42 and starts 30 below its top, and the label starts at about 74, just under the
    // icon's lower edge at 72.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(5, 5, -5, -5);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 36));
        p.drawRoundedRect(r, 12, 12);
        const int icon = int(r.height() * 0.35);
        const QPixmap pm = AssetImage::pixmap(m_asset, QSize(icon, icon), devicePixelRatioF());
        // The pixmap is measured in device pixels, so its size is divided by its ratio to centre
        // it in logical units: 84 pixels at ratio 2 take 42.
        const QSizeF s = QSizeF(pm.size()) / pm.devicePixelRatio();
        p.drawPixmap(QPointF(r.center().x() - s.width() / 2, r.top() + r.height() * 0.25), pm);
        QFont font = p.font();
        font.setPixelSize(std::max(14, int(r.height() * 0.1)));
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        const QRectF text(r.left() + 6, r.top() + r.height() * 0.62, r.width() - 12, r.height() * 0.3);
        p.drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_label);
    }

private:
    QString m_label;
    QString m_asset;
};

} // namespace

// buildUi() must come first, because recompute() uses the views, models and spinner it creates.
// The direct call fills the rows from the state already there; later fills arrive through the
// bloc's signal or setQuery().
SearchScreen::SearchScreen(bool favorites, const QString &initialQuery, QWidget *parent)
    : Page(parent)
    , m_favorites(favorites)
    , m_query(initialQuery)
{
    setFocusPolicy(Qt::StrongFocus);
    buildUi();
    connect(&locator<ContentBloc>(), &BlocBase::changed, this, &SearchScreen::recompute);
    recompute();
}

void SearchScreen::buildUi()
{
    const auto &l10n = appLocalizations();
    QWidget *pane = framePage(this, [](QWidget *ground) {
        QPainter p(ground);
        p.fillRect(ground->rect(), QColor(14, 18, 26));
    });
    auto *outer = new QVBoxLayout(pane);
    outer->setContentsMargins(24, 16, 24, 10);
    auto *header = new QHBoxLayout();
    header->addWidget(new HeaderView(l10n.text(m_favorites ? u"favorites" : u"search"), [this] { goBack(); }, this));
    header->addSpacing(30);
    SearchView::Options options;
    options.kind = ContentsType::none;
    options.initialText = m_query;
    options.onChange = [this](const QString &text) { setQuery(text); };
    m_field = new SearchView(options, this);
    m_field->setFixedWidth(500);
    // The filter lets the page see arrow, Enter and Back keys before the line edit uses them.
    m_field->field()->installEventFilter(this);
    header->addWidget(m_field);
    header->addStretch(1);
    outer->addLayout(header);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_results = new QWidget(m_scroll);
    m_results->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(m_results);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // The position in these arrays is the Row value, so labels, assets and models must keep the
    // order of the enum.
    const char16_t *labels[] = {u"live_tv", u"movies", u"series"};
    const char *assets[] = {"live_tv.svg", "movies.svg", "series.svg"};
    m_channelModel = new ChannelCardModel(this);
    m_movieModel = new ContentCardModel(this);
    m_seriesModel = new ContentCardModel(this);
    CardModel *models[] = {m_channelModel, m_movieModel, m_seriesModel};
    for (int r = 0; r < 3; ++r) {
        m_separators[r] = new QWidget(m_results);
        m_separators[r]->setFixedHeight(1);
        m_separators[r]->setStyleSheet(QStringLiteral("background:white;"));
        column->addWidget(m_separators[r]);
        m_rowWidgets[r] = new QWidget(m_results);
        auto *rowLayout = new QHBoxLayout(m_rowWidgets[r]);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(8);
        auto *tile = new KindTile(l10n.text(labels[r]), QString::fromLatin1(assets[r]), m_rowWidgets[r]);
        // layoutRows() finds the tile by this name to give it its square size.
        tile->setObjectName(QStringLiteral("kindTile"));
        rowLayout->addWidget(tile);
        m_views[r] = new CardView(CardView::Mode::Row, m_rowWidgets[r]);
        m_views[r]->setModel(models[r]);
        CardView::Style style;
        style.yellowCard = true;
        style.grow = false;
        style.spacing = 10;
        style.radius = 10;
        style.placeholder = QStringLiteral("default.png");
        m_views[r]->setStyle(style);
        // Tab skips the card views; they take the focus from a click or from select().
        m_views[r]->setFocusPolicy(Qt::ClickFocus);
        m_views[r]->installEventFilter(this);
        // Hover highlights without scrolling, so the page does not move under the pointer.
        connect(m_views[r], &CardView::hovered, this, [this, r](int i) { select(r, i, false); });
        // The returned task is not awaited here; the coroutine carries on by itself after the
        // handler returns.
        connect(m_views[r], &CardView::clicked, this, [this, r](int i) { onClickItem(r, i); });
        rowLayout->addWidget(m_views[r], 1);
        column->addWidget(m_rowWidgets[r]);
    }
    // The stretch takes the spare height, so the shown rows stay packed at the top when others are
    // hidden.
    column->addStretch(1);
    m_scroll->setWidget(m_results);
    // setWidget turns the widget's fill on, which with a translucent widget paints nothing at all
    // and hides the page's ground behind it: the page below would show through.
    m_results->setAutoFillBackground(false);
    outer->addWidget(m_scroll, 1);
    // The spinner is in no layout; layoutRows() centres it by hand.
    m_spinner = new LoadingWidget(AppStyle::spinnerSize, this);
    m_pageAnimation = new QVariantAnimation(this);
    m_pageAnimation->setEasingCurve(QEasingCurve::OutBounce);
    connect(m_pageAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { m_scroll->verticalScrollBar()->setValue(v.toInt()); });
}

int SearchScreen::count(Row row) const
{
    // None and other values out of range count as empty, so callers can compare an index with the
    // result without checking the row first.
    return row >= 0 && row < 3 && m_views[row]->model() ? m_views[row]->model()->rowCount() : 0;
}

bool SearchScreen::rowShown(Row row) const
{
    // isHidden() reads the row's own flag, so the answer holds even while loading hides the whole
    // scroll area. isVisible() would then be false for each row.
    return row >= 0 && row < 3 && !m_rowWidgets[row]->isHidden();
}

QString SearchScreen::cardTitle(Row row, int index) const
{
    return row >= 0 && row < 3 && m_views[row]->model() ? m_views[row]->model()->card(index).title : QString();
}

void SearchScreen::setQuery(const QString &query)
{
    m_query = query;
    recompute();
}

void SearchScreen::recompute()
{
    const ContentState &state = locator<ContentBloc>().state();
    const bool loading = state.status == ContentProcessStatus::LOADING;
    m_spinner->setVisible(loading);
    m_scroll->setVisible(!loading);
    // While the content is loading, the rows and the highlight stay as they were. The bloc's next
    // change runs this again and uses the query current by then.
    if (loading)
        return;
    DetailRules::SearchRows rows = DetailRules::searchRows(
        m_favorites, m_query, state.channels, sharedTitleIndex(state.channels), state.movies,
        sharedTitleIndex(state.movies), state.series, sharedTitleIndex(state.series));
    m_channelModel->setRows(state.channels, std::move(rows.channels));
    m_movieModel->setRows(state.movies, std::move(rows.movies), true);
    m_seriesModel->setRows(state.series, std::move(rows.series), false);
    for (int r = 0; r < 3; ++r) {
        // Favourites keep every row in place, even an empty one; a search hides a row without a
        // match together with its separator.
        const bool shown = m_favorites || count(Row(r)) > 0;
        m_rowWidgets[r]->setVisible(shown);
        m_separators[r]->setVisible(shown);
    }
    // The lists may have shrunk under the highlight. Index 7 in a row that now holds 5 cards
    // becomes 4, and an emptied row gives -1. The row itself is kept, so Right can enter it again
    // once cards return, since -1 + 1 is 0.
    if (m_row != None && m_index >= count(Row(m_row)))
        m_index = count(Row(m_row)) > 0 ? count(Row(m_row)) - 1 : -1;
    // The highlight is set again without scrolling, so a content change in the background does not
    // move the user's place.
    for (int r = 0; r < 3; ++r)
        m_views[r]->setSelected(r == m_row ? m_index : -1, false);
    layoutRows();
}

void SearchScreen::layoutRows()
{
    // A window 900 high gives rows of (900 - 150) / 3 = 250. Below 510 the floor of 120 holds, and
    // scrolling reaches what no longer fits.
    const int h = std::max(120, (height() - 150) / 3);
    // Channel logos sit inset on a light ground; posters fill their cards.
    const bool large = width() > AppStyle::largeWindowWidth && height() > AppStyle::largeWindowHeight;
    CardView::Style logos = m_views[Channels]->cardStyle();
    logos.imageInset = large ? QMarginsF(20, 30, 20, 60) : QMarginsF(15, 20, 15, 50);
    // This runs at the end of each refill as well as on resize, so the style is set only when the
    // inset really differs.
    if (logos.imageInset != m_views[Channels]->cardStyle().imageInset)
        m_views[Channels]->setStyle(logos);
    for (int r = 0; r < 3; ++r) {
        m_rowWidgets[r]->setFixedHeight(h);
        if (QWidget *tile = m_rowWidgets[r]->findChild<QWidget *>(QStringLiteral("kindTile")))
            tile->setFixedSize(h, h);
        // At h = 250 a card is 177 wide and 240 high: three quarters of the row height, cut to
        // whole pixels, less 10.
        m_views[r]->setCardSize(QSize(int(h * 0.75) - 10, h - 10));
    }
    m_spinner->setGeometry(QRect(QPoint(width() / 2 - 40, height() / 2 - 40), QSize(80, 80)));
}

void SearchScreen::resizeEvent(QResizeEvent *event)
{
    Page::resizeEvent(event);
    // Both sides must exceed their limits; a wide but low window keeps the narrower field.
    const bool large = width() > AppStyle::largeWindowWidth && height() > AppStyle::largeWindowHeight;
    m_field->setFixedWidth(large ? 600 : 500);
    layoutRows();
}

void SearchScreen::afterFirstLayout()
{
    m_field->field()->setFocus(Qt::OtherFocusReason);
}

void SearchScreen::pageActivated()
{
    // Focusing the page first gives the field a new focus-in event even when it already held the
    // focus, as focusing a focused widget does nothing. m_row is left alone, so arrow keys go on
    // from the card last highlighted.
    setFocus(Qt::OtherFocusReason);
    m_field->field()->setFocus(Qt::OtherFocusReason);
}

// Sets the highlight for all rows at once: the given row gets the index and the others get -1, so
// two rows never show one together. None with -1 clears it. Only the target row may scroll to its
// card.
void SearchScreen::select(int row, int index, bool scroll)
{
    m_row = row;
    m_index = index;
    for (int r = 0; r < 3; ++r)
        m_views[r]->setSelected(r == row ? index : -1, scroll && r == row);
    // None is -1 and must stop here, because the row indexes arrays below.
    if (row == None)
        return;
    // Each change of row by arrow key passes index 0, so the page follows then and rests while
    // later cards are stepped through. In a small window Series aims at 420; if the scroll bar
    // ends at 300, std::min makes it 300.
    if (scroll && index == 0) {
        const bool large = width() > AppStyle::largeWindowWidth && height() > AppStyle::largeWindowHeight;
        const int offsets[] = {0, large ? 240 : 210, large ? 480 : 420};
        // A running move is stopped and the new one starts from where the bar stands now, so quick
        // key presses do not make the page jump.
        m_pageAnimation->stop();
        m_pageAnimation->setStartValue(m_scroll->verticalScrollBar()->value());
        m_pageAnimation->setEndValue(std::min(offsets[row], m_scroll->verticalScrollBar()->maximum()));
        m_pageAnimation->setDuration(200);
        m_pageAnimation->start();
    }
    focusLater(m_views[row]);
}

QCoro::Task<void> SearchScreen::onClickItem(int row, int index)
{
    // Covers None and the -1 of an emptied row as well as an index that a shorter list no longer
    // has.
    if (row < 0 || row > 2 || index < 0 || index >= count(Row(row)))
        co_return;
    // The record is taken now: the lists may change while the PIN prompt is open.
    const ContentState &state = locator<ContentBloc>().state();
    QString categoryId, title;
    CategoryModelList categories;
    ChannelModelPtr channel;
    ContentModelPtr content;
    if (row == Channels) {
        channel = m_channelModel->record(index);
        categoryId = channel->categoryId.toString();
        title = channel->title.toString();
        categories = state.channelCategories;
    } else {
        content = (row == Movies ? m_movieModel : m_seriesModel)->record(index);
        categoryId = content->categoryId.toString();
        title = content->title.toString();
        categories = row == Movies ? state.movieCategories : state.seriesCategories;
    }
    const int at = ChannelListRules::indexOfCategory(categories, categoryId);
    if (at < 0)
        co_return; // no category of its kind: it does not open
    // The screen may be gone when the prompt is answered, so this guard is tested before a member
    // is used again.
    QPointer<SearchScreen> self(this);
    QCoro::Task<bool> asked = ParentalGate::pass({categories[at]->title, title, {}});
    const bool ok = co_await asked;
    if (!self || !ok)
        co_return;
    QCoro::Task<void> opened = goToDetail(row, channel, content);
    co_await opened;
}

QCoro::Task<void> SearchScreen::goToDetail(int row, ChannelModelPtr channel, ContentModelPtr content)
{
    // m_active works as a latch. Nothing is awaited between the test and the clearing, so of two
    // quick openings only the first goes on.
    if (!m_active)
        co_return;
    m_active = false;
    QPointer<SearchScreen> self(this);
    Page *page = nullptr;
    if (row == Channels) {
        auto &bloc = locator<ContentBloc>();
        const ContentState &state = bloc.state();
        // In favourites mode the channel is looked up among the favourites, not in its own
        // category, so its position fits the list the user came from.
        const QString shownCategory = m_favorites ? QStringLiteral("favorites") : channel->categoryId.toString();
        // positions as the live page lists them: stored order, hidden categories, sort
        auto &storage = locator<StorageRepository>();
        const ChannelListRules::ChannelIndex channelIndex(state.channels);
        ChannelListRules::Input input;
        input.categories = state.channelCategories;
        input.storedOrder = storage.getListData(QString::fromLatin1(StorageKeys::categoryOrderChannel));
        const QStringList hidden = storage.getLockedCategories(ContentsType::channel);
        input.hiddenCategoryIds = QSet<QString>(hidden.begin(), hidden.end());
        input.sortType = storage.getCoreData(QString::fromLatin1(StorageKeys::sortChannelType));
        if (input.sortType.isEmpty())
            input.sortType = QStringLiteral("default");
        input.recentIds = storage.getWatchedContents(ContentsType::channel);
        const ChannelListRules::Result shown = ChannelListRules::recompute(input, channelIndex);
        const int categoryPos = ChannelListRules::indexOfCategory(shown.categories, shownCategory);
        const ChannelModelList listed = ChannelListRules::channelsOf(shownCategory, state.searchTitle, input.recentIds,
                                                                     input.sortType, channelIndex);
        // The position counts within the list as shown, not as stored: a channel stored at 40 may
        // be at 3 here. indexOf() gives -1 when the channel is not listed.
        const int channelPos = int(listed.indexOf(channel));
        // liveChannels() takes no channel, so the choice travels through the bloc and is set
        // before that page is made. The flag true goes with the category position, false with the
        // channel position.
        bloc.selectChannel(true, categoryPos);
        bloc.selectChannel(false, channelPos);
        co_await waitMs(100);
        // The screen may have been closed during the wait. Returning before the page is created
        // leaves no page without an owner.
        if (!self)
            co_return;
        page = VodRoutes::liveChannels();
    } else if (row == Movies) {
        page = VodRoutes::contentDetail(ContentsType::movie, content);
    } else {
        page = VodRoutes::seriesDetail(ContentsType::series, content);
    }
    QCoro::Task<void> shown = VodRoutes::push(this, page);
    co_await shown;
    // Once push() has finished, the latch opens again and the rows are rebuilt from the state as
    // it is by then.
    if (self) {
        self->m_active = true;
        self->recompute();
    }
}

void SearchScreen::goBack()
{
    // Switched off first, so goToDetail() refuses to open a card from a screen that is closing.
    // The calls below then set both selections in the bloc to -1, undoing what goToDetail() chose.
    m_active = false;
    locator<ContentBloc>().selectChannel(true, -1);
    locator<ContentBloc>().selectChannel(false, -1);
    closePage();
}

bool SearchScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const KeyAction action = keyActionOf(key);
        // Every arrow is the page's, also in the field: from no row Left and Right reach the
        // first channel, and on a highlighted card they move along its row.
        if (action != KeyAction::Other && action != KeyAction::Tab) {
            // Returning true ends the key here. Otherwise the field or card view would act on it
            // too, and it could reach the page a second time through the parent chain. Letters and
            // Tab are passed on, so typing still works.
            keyPressEvent(key);
            return true;
        }
    }
    return Page::eventFilter(watched, event);
}

void SearchScreen::keyPressEvent(QKeyEvent *event)
{
    KeyAction action = keyActionOf(event);
    if (action == KeyAction::Other || action == KeyAction::Tab) {
        Page::keyPressEvent(event);
        return;
    }
    event->accept();
    // Held keys are accepted yet do nothing, so one press moves one card.
    if (event->isAutoRepeat())
        return;
    // After the swap the switch below can treat Right as the next card in either layout direction.
    action = swapLeftRightForLayout(action, layoutDirection());
    if (action == KeyAction::Back) {
        goBack();
        return;
    }
    if (!m_active)
        return;
    if (m_row == None) {
        if (action == KeyAction::Enter) {
            setFocus(Qt::OtherFocusReason); // the field only loses focus
            return;
        }
        // Only Down asks for scrolling, which brings the page to its top; the other arrows just
        // highlight the first channel.
        select(Channels, 0, action == KeyAction::Down);
        return;
    }
    // A row change lands on card 0, and Down on Series does nothing. Up relies on neighbouring
    // enum values: Series, 2, minus 1 is Movies.
    switch (action) {
    case KeyAction::Right:
        if (m_index + 1 < count(Row(m_row)))
            select(m_row, m_index + 1, true);
        break;
    case KeyAction::Left:
        if (m_index - 1 >= 0)
            select(m_row, m_index - 1, true);
        break;
    case KeyAction::Down:
        if (m_row == Channels)
            select(Movies, 0, true);
        else if (m_row == Movies)
            select(Series, 0, true);
        break;
    case KeyAction::Up:
        if (m_row == Channels) {
            // The highlight is dropped on the way back to the field, so the next Enter there does
            // not open a card.
            select(None, -1, false);
            m_field->field()->setFocus(Qt::OtherFocusReason);
        } else {
            select(m_row - 1, 0, true);
        }
        break;
    case KeyAction::Enter:
        if (m_index >= 0)
            onClickItem(m_row, m_index);
        break;
    default:
        break;
    }
}

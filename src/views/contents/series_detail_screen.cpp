/*
 * Shows one series with its details, a season picker and the episodes of the selected season, and
 * starts the player. The seasons, episodes and selected indexes live in the shared EpisodsBloc.
 * Its changed signal runs stateChanged(), which filters the episodes of the season and then calls
 * refresh() to write members and state into the widgets. Loading, resuming and picking a season
 * therefore change the bloc and let the signal update the page. The coroutines can outlive the
 * page, so they check a QPointer after each wait before touching members.
 */
#include "views/contents/series_detail_screen.h"

#include "blocs/content/content_bloc.h"
#include "blocs/content/detail_rules.h"
#include "blocs/episods/episods_bloc.h"
#include "l10n/app_localizations.h"
#include "repositories/content/content_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_values.h"
#include "shared/config/service_registry.h"
#include "shared/theme/app_style.h"
#include "shared/utils/pending_work.h"
#include "shared/widgets/background_widget.h"
#include "shared/widgets/app_dialogs.h"
#include "shared/widgets/key_actions.h"
#include "shared/widgets/loading_widget.h"
#include "shared/widgets/navigator.h"
#include "shared/widgets/network_image_loader.h"
#include "shared/widgets/normal_btn.h"
#include "shared/widgets/text_btn.h"
#include "views/contents/content_detail_screen.h"
#include "views/contents/vod_paint.h"
#include "views/contents/vod_routes.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// The transparent background lets the page's backdrop show through behind the text.
QLabel *textLabel(QWidget *parent, int pixelSize, bool bold = false, bool italic = false)
{
    auto *label = new QLabel(parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setItalic(italic);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color:white;background:transparent;"));
    return label;
}

// Paints one episode row: thumbnail with progress bar, title and overview, mirrored for
// right-to-left layouts. It reads the episode and the selected row straight from the model through
// a static_cast, so it may only be installed on a view whose model is an EpisodListModel; a proxy
// model in between would break it.
class EpisodDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return QSize(600, 120); }
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto *model = static_cast<const EpisodListModel *>(index.model());
        const EpisodModelPtr e = model->episod(index.row());
        if (!e)
            return;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(option.rect).adjusted(2, 5, -2, -5);
        const bool hover = option.state & QStyle::State_MouseOver;
        // The selected row comes from the model, as the view's own selection is switched off in
        // buildUi().
        const bool selected = index.row() == model->selected();
        p->setPen(Qt::NoPen);
        p->setBrush(hover ? QColor(255, 255, 255, 45) : QColor(255, 255, 255, 18));
        p->drawRoundedRect(r, 8, 8);
        const bool rtl = option.direction == Qt::RightToLeft;
        // A row of 120 leaves 110 after the 5 px insets, so the 16:9 thumbnail is about 196 wide.
        const qreal thumbW = r.height() * 16 / 9;
        QRectF thumb(rtl ? r.right() - thumbW : r.left(), r.top(), thumbW, r.height());
        const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
        VodPaint::posterOrPlaceholder(*p, thumb, e->icon.toString(), dpr, 8);
        if (e->progress > 0) {
            // The bar's width is the clamped fraction of the thumbnail, so 0.5 fills about 98 of
            // 196 px and a value above 1 cannot run past the edge. In right-to-left layouts it
            // grows from the right.
            QRectF bar(thumb.left(), thumb.bottom() - 4, thumb.width() * std::clamp(e->progress, 0.0, 1.0), 4);
            if (rtl)
                bar.moveRight(thumb.right());
            p->fillRect(bar, AppStyle::dangerColor);
        }
        // The text takes the width beside the thumbnail, with a 14 px gap towards it and 12 px at
        // the outer edge.
        const QRectF text = rtl ? r.adjusted(12, 8, -thumbW - 14, -8) : r.adjusted(thumbW + 14, 8, -12, -8);
        QFont font = option.font;
        font.setPixelSize(18);
        font.setBold(true);
        p->setFont(font);
        p->setPen(Qt::white);
        const Qt::Alignment align = rtl ? Qt::AlignRight : Qt::AlignLeft;
        QFontMetricsF fm(font);
        p->drawText(QRectF(text.left(), text.top(), text.width(), fm.height()), align | Qt::AlignVCenter,
                    fm.elidedText(e->title.toString(), Qt::ElideRight, text.width()));
        font.setPixelSize(15);
        font.setBold(false);
        p->setFont(font);
        p->setPen(AppStyle::dimTextColor);
        p->drawText(QRectF(text.left(), text.top() + fm.height() + 6, text.width(), text.height() - fm.height() - 6),
                    align | Qt::AlignTop | Qt::TextWordWrap, e->overview.toString());
        if (selected) {
            p->setPen(QPen(AppStyle::focusColor, 2));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(r, 8, 8);
        }
        p->restore();
    }
};

// The season picker: one button per season over the dark scrim.
class SeasonPicker : public DialogPage
{
public:
    // Needs at least one season, because the clamp of m_current would otherwise have an upper
    // bound of -1; selectSeason() checks this before opening the picker. A selected index of -1,
    // meaning no season yet, becomes 0.
    SeasonPicker(const SeasonModelList &seasons, int selected, std::function<void(int)> onPick)
        : DialogPage(QSize(350, DetailRules::seasonPickerHeight(int(seasons.size()))), false)
    {
        auto *scroll = new QScrollArea(body());
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
        auto *inner = new QWidget(scroll);
        inner->setAttribute(Qt::WA_TranslucentBackground);
        auto *column = new QVBoxLayout(inner);
        column->setSpacing(10);
        for (int i = 0; i < seasons.size(); ++i) {
            auto *button = new NormalBtn(seasons[i]->title, inner);
            // The picker is told to close before the choice is reported, so the season changes
            // after closing has begun.
            button->setOnTap([this, i, onPick] {
                closePage();
                onPick(i);
            });
            column->addWidget(button);
            m_buttons << button;
        }
        column->addStretch(1);
        scroll->setWidget(inner);
        inner->setAutoFillBackground(false); // as set by setWidget it would hide the dialog's ground
        auto *layout = new QVBoxLayout(body());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(scroll);
        m_current = std::clamp(selected, 0, int(m_buttons.size()) - 1);
    }

protected:
    // Puts the focus on the current season's button, so that Enter works at once and the arrows
    // start from there.
    void pageActivated() override
    {
        if (m_current >= 0 && m_current < m_buttons.size())
            m_buttons[m_current]->setFocus(Qt::OtherFocusReason);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        const KeyAction action = keyActionOf(event);
        if ((action == KeyAction::Down || action == KeyAction::Up || action == KeyAction::Tab) && !m_buttons.isEmpty()) {
            event->accept();
            if (event->isAutoRepeat())
                return;
            const int step = action == KeyAction::Up ? -1 : 1;
            // Adding the count before the modulo keeps the value from going negative: with three
            // buttons, Up from 0 gives (0 - 1 + 3) % 3 = 2, so the focus wraps at both ends.
            m_current = (m_current + step + int(m_buttons.size())) % int(m_buttons.size());
            m_buttons[m_current]->setFocus(Qt::OtherFocusReason);
            return;
        }
        DialogPage::keyPressEvent(event);
    }

private:
    QList<NormalBtn *> m_buttons;
    int m_current = 0;
};

} // namespace

// The list and the selected row change within one reset, so the delegate does not paint new
// episodes with an old selection. The reset also makes the view forget its current row.
void EpisodListModel::setEpisods(const EpisodModelList &episods, int selected)
{
    beginResetModel();
    m_episods = episods;
    m_selected = selected;
    endResetModel();
}

// The list is flat, so a valid parent, which would be a row, has no children.
int EpisodListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_episods.size());
}

// Gives only the title as text; the delegate takes its data from episod() instead. A null entry
// yields an empty value.
QVariant EpisodListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_episods.size() || !m_episods[index.row()])
        return {};
    if (role == Qt::DisplayRole)
        return m_episods[index.row()]->title.toString();
    return {};
}

// A null content is tolerated: the fields taken from it fall back to empty or false. The poster
// serves as backdrop until the details bring another. In m3u mode nothing is fetched, so m_loading
// starts false and the page shows what the bloc already holds.
SeriesDetailScreen::SeriesDetailScreen(ContentsType contentType, ContentModelPtr content, QWidget *parent)
    : Page(parent)
    , m_contentType(contentType)
    , m_content(std::move(content))
    , m_loading(!AppValues::m3uMode)
    , m_liked(m_content ? m_content->liked : false)
    , m_poster(m_content ? m_content->icon.toString() : QString())
    , m_backdrop(m_poster)
    , m_trailerId(m_content ? m_content->trailer.toString() : QString())
    , m_rating(DetailRules::starValue(m_content ? m_content->rating.toString() : QString()))
{
    setFocusPolicy(Qt::StrongFocus);
    buildUi();
    connect(&locator<EpisodsBloc>(), &BlocBase::changed, this, &SeriesDetailScreen::stateChanged);
    connect(&NetworkImageLoader::instance(), &NetworkImageLoader::loaded, this, [this](const QString &url) {
        // The loader is shared, so other pictures are filtered out. m_backdrop is read when the
        // signal arrives, so a URL set later by loadDetails() is matched too.
        if (url == m_backdrop)
            update();
    });
    // The bloc may already hold data and sends no signal for it, so the first fill is done by
    // hand. It must follow buildUi(), because refresh() writes to the widgets created there.
    stateChanged();
    if (!AppValues::m3uMode)
        loadDetails();
}

void SeriesDetailScreen::buildUi()
{
    const auto &l10n = appLocalizations();
    // The lambda reads m_backdrop at each paint, so a new URL needs only an update().
    QWidget *pane = framePage(this, [this](QWidget *ground) { VodPaint::backdrop(ground, m_backdrop); });
    auto *outer = new QVBoxLayout(pane);
    outer->setContentsMargins(30, 20, 30, 10);
    auto *top = new QHBoxLayout();
    top->addWidget(new BackBtn([this] { goBack(); }, this));
    top->addStretch(1);
    outer->addLayout(top);

    auto *row = new QHBoxLayout();
    row->setSpacing(30);
    auto *left = new QVBoxLayout();
    m_posterCard = new PosterWidget(this);
    m_posterCard->setPlaceholder(QStringLiteral("default.png"));
    m_posterCard->setFixedSize(240, 340);
    left->addWidget(m_posterCard);
    m_stars = new StarsWidget(this);
    m_stars->setValue(m_rating);
    left->addWidget(m_stars);
    m_episodCount = new NormalBtn(QString(), this);
    // This button serves as a plain label for the count: it has no tap handler and stays out of
    // the focus chain.
    m_episodCount->setFocusPolicy(Qt::NoFocus);
    left->addWidget(m_episodCount);
    left->addStretch(1);
    row->addLayout(left, 1);

    auto *right = new QVBoxLayout();
    right->setSpacing(8);
    m_title = textLabel(this, 32, true);
    m_title->setText(m_content ? m_content->title.toString() : QString());
    m_genreLine = textLabel(this, 16);
    m_dateLine = textLabel(this, 16);
    m_directorLine = textLabel(this, 16);
    m_plot = textLabel(this, 16, false, true);
    // Four whole lines from the top, the last one elided: the box never cuts a line through.
    m_plot->setWordWrap(false);
    m_plot->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The width must come from the layout alone. If the label asked for the width of its text, the
    // clamped text would influence the very width it is clamped to.
    m_plot->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_plot->setFixedHeight(QFontMetrics(m_plot->font()).lineSpacing() * kPlotLines + 2);
    // The plot can only be broken into lines once its width is known, so eventFilter() clamps it
    // again on each resize of the label.
    m_plot->installEventFilter(this);
    for (QLabel *l : {m_title, m_genreLine, m_dateLine, m_directorLine, m_plot})
        right->addWidget(l);
    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(14);
    m_play = new NormalBtn(QString(), this);
    m_play->setLeadingIcon(QStringLiteral("play.svg"));
    // The index is read at the tap, not when the button is built, so a resume pick or a skip in
    // the player counts. It can be negative, which onClickEpisod() handles.
    m_play->setOnTap([this] { onClickEpisod(locator<EpisodsBloc>().state().selectedEpisodIndex); });
    m_trailer = new NormalBtn(l10n.text(u"trailer"), this);
    m_trailer->setLeadingIcon(QStringLiteral("trailer_icon.png"));
    m_trailer->setOnTap([this] { openTrailer(); });
    m_season = new NormalBtn(QString(), this);
    m_season->setTrailingIcon(QStringLiteral("arrow_down.svg"));
    m_season->setOnTap([this] { selectSeason(); });
    m_like = new NormalBtn(QString(), this);
    m_like->setFixedButtonWidth(56);
    m_like->setOnTap([this] { toggleLike(); });
    for (NormalBtn *b : {m_play, m_trailer, m_season, m_like})
        buttons->addWidget(b);
    buttons->addStretch(1);
    right->addLayout(buttons);
    right->addStretch(1);
    row->addLayout(right, 3);
    outer->addLayout(row);

    auto *rule = new QWidget(this);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background:white;"));
    outer->addWidget(rule);

    m_list = new QListView(this);
    m_model = new EpisodListModel(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new EpisodDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setStyleSheet(QStringLiteral("QListView{background:transparent;}"));
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setMouseTracking(true);
    // Holds because EpisodDelegate returns the same size hint for each row; rows of varying height
    // would need this removed.
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Where one gesture sends both clicked and activated, the first call has already cleared
    // m_active, so the second returns without opening another player.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &i) { onClickEpisod(i.row()); });
    connect(m_list, &QListView::activated, this, [this](const QModelIndex &i) { onClickEpisod(i.row()); });
    outer->addWidget(m_list, 1);
    // The spinner is in no layout; resizeEvent() places it and refresh() raises it over the other
    // widgets.
    m_spinner = new LoadingWidget(AppStyle::spinnerSize, this);
}

// selectedSeasonIndex is a position in state.seasons, while the episodes are looked up by that
// season's seasonNumber; the two need not be equal. With no valid season the list is empty.
void SeriesDetailScreen::stateChanged()
{
    const EpisodsState &state = locator<EpisodsBloc>().state();
    const int season = state.selectedSeasonIndex;
    m_seasonEpisods = season >= 0 && season < state.seasons.size()
        ? DetailRules::episodesOfSeason(state.episods, state.seasons[season]->seasonNumber)
        : EpisodModelList();
    refresh();
}

// Reads m_seasonEpisods, so stateChanged() must renew that list before refresh() asks for the
// label.
QString SeriesDetailScreen::playLabel() const
{
    const EpisodsState &state = locator<EpisodsBloc>().state();
    const auto &l10n = appLocalizations();
    return DetailRules::playLabel(l10n.text(u"resume"), l10n.text(u"play"), state.seasons, m_seasonEpisods,
                                  state.selectedSeasonIndex, state.selectedEpisodIndex);
}

// Rewrites the widgets from members and bloc state, so it can be called after a change to either.
// It does not recompute m_seasonEpisods; a change of season has to come through stateChanged().
void SeriesDetailScreen::refresh()
{
    const auto &l10n = appLocalizations();
    const EpisodsState &state = locator<EpisodsBloc>().state();
    m_posterCard->setUrl(m_poster);
    m_episodCount->setLabel(l10n.text(u"episods") + QStringLiteral(" (") + QString::number(m_seasonEpisods.size())
                            + QStringLiteral(")"));
    m_genreLine->setText(l10n.text(u"genre") + QLatin1Char(' ') + m_genre);
    m_dateLine->setText(l10n.text(u"release_date") + QLatin1Char(' ') + m_releaseDate);
    m_directorLine->setText(l10n.text(u"director") + QLatin1Char(' ') + m_director);
    clampPlot();
    m_play->setLabel(playLabel());
    // Without a trailer id the button disappears; it can come back when the details supply one.
    m_trailer->setVisible(!m_trailerId.isEmpty());
    const int season = state.selectedSeasonIndex;
    m_season->setLabel(season >= 0 && season < state.seasons.size() ? state.seasons[season]->title
                                                                    : QStringLiteral("Season"));
    m_like->setLeadingIcon(m_liked ? QStringLiteral("heart.svg") : QStringLiteral("heart_outline.svg"));
    m_model->setEpisods(m_seasonEpisods, state.selectedEpisodIndex);
    m_spinner->setVisible(m_loading);
    if (m_loading)
        m_spinner->raise();
    update();
}

// Clamps from the full m_description each time, so a wider label gets back text that was cut
// before. Setting the text only when it differs avoids needless layout work during resizing.
void SeriesDetailScreen::clampPlot()
{
    const QString shown = VodPaint::clampLines(m_description, m_plot->font(), m_plot->contentsRect().width(), kPlotLines);
    if (shown != m_plot->text())
        m_plot->setText(shown);
}

bool SeriesDetailScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_plot && event->type() == QEvent::Resize)
        clampPlot();
    // The event is passed on, not consumed, so the label still handles its own resize.
    return Page::eventFilter(watched, event);
}

void SeriesDetailScreen::resizeEvent(QResizeEvent *event)
{
    Page::resizeEvent(event);
    // Both sides must exceed their limits; a wide but low window keeps the small poster.
    const bool large = width() > AppStyle::largeWindowWidth && height() > AppStyle::largeWindowHeight;
    m_posterCard->setFixedSize(large ? QSize(260, 370) : QSize(190, 270));
    // Centres an 80 by 80 box: in a window of 1280 by 720 its corner is at (600, 320).
    m_spinner->setGeometry(QRect(QPoint(width() / 2 - 40, height() / 2 - 40), QSize(80, 80)));
}

// Fetches the details, hands them to the bloc, selects the episode to resume and then fills the
// text fields. The page can be closed during the request or the short waits, so each co_await is
// followed by a check of self.
QCoro::Task<void> SeriesDetailScreen::loadDetails()
{
    QPointer<SeriesDetailScreen> self(this);
    const QString id = m_content ? m_content->id.toString() : QString();
    QCoro::Task<QJsonObject> task = locator<ContentRepository>().getDetails(ContentsType::series, id);
    const QJsonObject response = co_await task;
    if (!self)
        co_return;
    locator<EpisodsBloc>().loadEpisods(m_content, response);
    co_await waitMs(50);
    if (!self)
        co_return;
    // resume the newest episode of this series; any fault leaves season 0 and no episode
    {
        const EpisodsState &state = locator<EpisodsBloc>().state();
        // The pick is held by value, so it stays valid across the waits below, where the bloc's
        // state changes.
        const DetailRules::ResumePick pick = DetailRules::resumePick(
            locator<StorageRepository>().getListData(QStringLiteral("continue-watch-episods")), id, state.seasons,
            state.episods);
        // Both indexes must be found; a season without an episode leaves the selection untouched.
        if (pick.season >= 0 && pick.episode >= 0) {
            // The season goes first because the episode index counts within the selected season's
            // episodes.
            locator<EpisodsBloc>().selectEpisod(true, pick.season);
            co_await waitMs(50);
            if (!self)
                co_return;
            locator<EpisodsBloc>().selectEpisod(false, pick.episode);
            co_await waitMs(50);
            if (!self)
                co_return;
        }
    }
    const DetailRules::Details details = DetailRules::readDetails(response, m_contentType, m_trailerId, m_backdrop);
    // A reply without info leaves the members alone, so the backdrop and trailer taken from the
    // content stay in use.
    if (details.hasInfo) {
        m_description = details.description;
        m_trailerId = details.trailerId;
        m_backdrop = details.backdrop;
        m_releaseDate = details.releaseDate;
        m_genre = details.genre;
        m_director = details.director;
    }
    // Cleared on failure as well, so the spinner does not stay over the page; the seasons and
    // episodes were already shown through the bloc's signal.
    m_loading = false;
    refresh();
    if (details.failed && !isClosing())
        showToast(QStringLiteral("Failed to load the details"), 50);
}

// Starts the episode at this index of the selected season, for the play button as well as the
// rows. While a player is open m_active is false and further calls return at once.
QCoro::Task<void> SeriesDetailScreen::onClickEpisod(int index)
{
    if (!m_active)
        co_return;
    QPointer<SeriesDetailScreen> self(this);
    auto &bloc = locator<EpisodsBloc>();
    // With no season selected the first one is taken; the wait gives stateChanged() the chance to
    // fill m_seasonEpisods, which is indexed below.
    if (bloc.state().selectedSeasonIndex < 0) {
        bloc.selectEpisod(true, 0);
        co_await waitMs(50);
        if (!self)
            co_return;
    }
    // A negative index means that no episode is selected yet, so play starts with the first one
    // and marks it in the bloc.
    if (index < 0) {
        index = 0;
        bloc.selectEpisod(false, 0);
    }
    if (index >= m_seasonEpisods.size())
        co_return; // no episodes: nothing starts
    Page *page = VodRoutes::player(ContentsType::episod, m_content, m_seasonEpisods[index]);
    if (!page)
        co_return;
    // Cleared only once a page exists; doing it earlier would leave the rows and play button dead
    // after a null page.
    m_active = false;
    QCoro::Task<void> shown = VodRoutes::push(this, page);
    co_await shown;
    // The player has closed by now. The state is read again because the selection and the progress
    // may have changed meanwhile, which also renews the play label.
    if (self) {
        self->m_active = true;
        self->stateChanged();
    }
}

void SeriesDetailScreen::selectSeason()
{
    const EpisodsState &state = locator<EpisodsBloc>().state();
    if (state.seasons.isEmpty())
        return;
    // The callback captures nothing and talks only to the bloc, so it does not depend on this
    // page; the new season comes back through the changed signal.
    auto *picker = new SeasonPicker(state.seasons, state.selectedSeasonIndex,
                                    [](int i) { locator<EpisodsBloc>().selectEpisod(true, i); });
    VodRoutes::push(this, picker);
}

void SeriesDetailScreen::toggleLike()
{
    if (!m_content)
        return;
    // toggleFavorite() returns the new state, which decides both the heart icon and the message.
    m_liked = toggleFavorite(m_contentType, m_content->id.toString());
    refresh();
    showToast(m_liked ? QStringLiteral("Added to favorite") : QStringLiteral("Removed from favorite"), 50);
}

// Does nothing if the id gives no valid URL or if no UI delegate is set.
void SeriesDetailScreen::openTrailer()
{
    const QUrl url = DetailRules::trailerUrl(m_trailerId);
    if (!url.isValid())
        return;
    if (UiDelegate *ui = locator<UtilRepository>().ui())
        ui->openUrl(url);
}

// Shared by the back button and the Escape key. The bloc outlives the page, so a series page
// empties it on leaving; for another content type its contents are kept.
void SeriesDetailScreen::goBack()
{
    if (m_contentType == ContentsType::series)
        locator<EpisodsBloc>().clear();
    closePage();
}

// The page itself takes the focus, not a button, so Escape reaches keyPressEvent() straight away.
void SeriesDetailScreen::pageActivated()
{
    setFocus(Qt::OtherFocusReason);
}

void SeriesDetailScreen::keyPressEvent(QKeyEvent *event)
{
    // Escape only; the buttons and rows take the rest through the focus chain
    if (keyActionOf(event) == KeyAction::Back) {
        event->accept();
        // A held key is swallowed here, so its repeats neither run goBack() again nor reach the
        // base class.
        if (!event->isAutoRepeat())
            goBack();
        return;
    }
    Page::keyPressEvent(event);
}

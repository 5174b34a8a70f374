/*
 * Builds two keyboard-driven pages, one for a movie and one for a cast member's films, plus the
 * star and poster widgets both use. Each page creates its widgets once in buildUi(), keeps its
 * state in fields, and has refresh() copy those fields into the widgets, so a change to a field
 * shows after the next refresh(). Data arrives through coroutines that check after each wait
 * whether the page still exists. Opening another page clears m_active, which blocks keys and
 * further openings until that page is gone. Buttons and card rows take no focus, so the page's own
 * key handler drives them.
 */
#include "views/contents/content_detail_screen.h"

#include "blocs/content/content_bloc.h"
#include "blocs/content/detail_rules.h"
#include "blocs/content/grid_rules.h"
#include "l10n/app_localizations.h"
#include "repositories/content/content_repository.h"
#include "repositories/player/player_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_values.h"
#include "shared/config/service_registry.h"
#include "shared/theme/app_style.h"
#include "shared/widgets/background_widget.h"
#include "shared/widgets/app_dialogs.h"
#include "shared/widgets/key_actions.h"
#include "shared/widgets/loading_widget.h"
#include "shared/widgets/navigator.h"
#include "shared/widgets/network_image_loader.h"
#include "shared/widgets/normal_btn.h"
#include "shared/widgets/text_btn.h"
#include "views/contents/card_models.h"
#include "views/contents/card_view.h"
#include "views/contents/vod_paint.h"
#include "views/contents/vod_routes.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

namespace {

// Sizes are in pixels, not points, so the text keeps its proportion to the pixel-sized posters and
// rows around it. The colour is written with its alpha, which lets a half-transparent colour such
// as the dimmed one survive the trip through the style sheet.
QLabel *textLabel(QWidget *parent, int pixelSize, bool bold = false, const QColor &color = Qt::white)
{
    auto *label = new QLabel(parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(color.name(QColor::HexArgb)));
    return label;
}

// Does nothing when the id gives no valid URL or when no UI delegate is registered, so callers may
// pass an empty or odd id without checking it first.
void openTrailerUrl(const QString &id)
{
    const QUrl url = DetailRules::trailerUrl(id);
    if (!url.isValid())
        return;
    if (UiDelegate *ui = locator<UtilRepository>().ui())
        ui->openUrl(url);
}

} // namespace

// ---------------------------------------------------------------- StarsWidget, PosterWidget

StarsWidget::StarsWidget(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(26);
    // The stars take five squares of 22 px (height 26 less 4), which is 110 px, and the number
    // starts 10 px further on. A width of 190 therefore leaves 70 px for the text.
    setMinimumWidth(190);
}

void StarsWidget::setValue(double value)
{
    m_value = value;
    update();
}

QString StarsWidget::text() const
{
    return QString::number(m_value, 'f', 1);
}

void StarsWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The star size follows the height, and the layout is mirrored for right-to-left. At 190 by
    // 26, h is 22: left to right the stars cover 0 to 110 and the text starts at 120; right to
    // left the stars start at 80 and the text box ends at 70. The font is int(16.5), so 16 px.
    const qreal h = height() - 4;
    VodPaint::stars(p, QRectF(isRightToLeft() ? width() - h * 5 : 0, 2, h * 5, h), m_value);
    QFont font = p.font();
    font.setPixelSize(int(h * 0.75));
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    const QRectF textBox = isRightToLeft() ? QRectF(0, 0, width() - h * 5 - 10, height())
                                           : QRectF(h * 5 + 10, 0, width() - h * 5 - 10, height());
    p.drawText(textBox, Qt::AlignVCenter | (isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft), text());
}

PosterWidget::PosterWidget(QWidget *parent)
    : QWidget(parent)
{
    // The loader is shared, so its signal also reports pictures wanted by other widgets; the
    // comparison keeps those from repainting this one. Passing this as the context drops the
    // connection when the widget is destroyed.
    connect(&NetworkImageLoader::instance(), &NetworkImageLoader::loaded, this, [this](const QString &url) {
        if (url == m_url)
            update();
    });
}

// Nothing is fetched here. The address is looked up at the next paint, and the loaded signal
// triggers another paint once the picture for the current address has arrived.
void PosterWidget::setUrl(const QString &url)
{
    m_url = url;
    update();
}

void PosterWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    VodPaint::posterOrPlaceholder(p, QRectF(rect()).adjusted(1, 1, -1, -1), m_url, devicePixelRatioF(), 10,
                                  m_placeholder);
}

// ---------------------------------------------------------------- ContentDetailScreen

ContentDetailScreen::ContentDetailScreen(ContentsType contentType, ContentModelPtr content, QWidget *parent)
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
    // The initializers above read m_content after the argument was moved into it, and m_backdrop
    // copies m_poster. That works because the header declares m_content first and m_poster before
    // m_backdrop; moving those fields would make the initializers read unset values.
    setFocusPolicy(Qt::StrongFocus);
    buildUi();
    // Shows what the list record already holds, with the spinner if details are still to come, so
    // the page is not blank during the requests.
    refresh();
    // The backdrop is painted by the page's ground, not by a PosterWidget, so the page needs its
    // own repaint when that picture arrives. It compares against the current m_backdrop, which
    // loadDetails() may have replaced since.
    connect(&NetworkImageLoader::instance(), &NetworkImageLoader::loaded, this, [this](const QString &url) {
        if (url == m_backdrop)
            update();
    });
    // In m3u mode there is no request, and m_loading started as false, so the spinner stays hidden
    // and the page keeps showing the record's own data. The returned task is dropped on purpose: a
    // QCoro task starts at once and runs on without its handle.
    if (!AppValues::m3uMode)
        loadDetails();
}

void ContentDetailScreen::buildUi()
{
    // The lambda reads m_backdrop when it is called instead of capturing a copy, so a new address
    // needs no more than an update().
    QWidget *pane = framePage(this, [this](QWidget *ground) { VodPaint::backdrop(ground, m_backdrop); });
    auto *outer = new QVBoxLayout(pane);
    outer->setContentsMargins(30, 20, 30, 24);
    auto *top = new QHBoxLayout();
    auto *back = new BackBtn([this] { closePage(); }, this);
    top->addWidget(back);
    top->addStretch(1);
    outer->addLayout(top);
    outer->addStretch(1);

    auto *panel = new QHBoxLayout();
    panel->setSpacing(30);
    m_posterCard = new PosterWidget(this);
    m_posterCard->setFixedSize(260, 360);
    panel->addWidget(m_posterCard, 0, Qt::AlignTop);

    auto *info = new QVBoxLayout();
    info->setSpacing(8);
    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(14);
    const auto &l10n = appLocalizations();
    m_play = new NormalBtn(l10n.text(u"play"), this);
    m_play->setLeadingIcon(QStringLiteral("play.svg"));
    m_play->setFixedButtonWidth(170);
    m_play->setOnTap([this] { play(); });
    m_trailer = new NormalBtn(l10n.text(u"trailer"), this);
    m_trailer->setLeadingIcon(QStringLiteral("trailer_icon.png"));
    m_trailer->setFixedButtonWidth(170);
    m_trailer->setOnTap([this] { openTrailer(); });
    m_like = new NormalBtn(QString(), this);
    m_like->setFixedButtonWidth(56);
    m_like->setOnTap([this] { toggleLike(); });
    for (NormalBtn *b : {m_play, m_trailer, m_like})
        b->setFocusPolicy(Qt::NoFocus); // the page's key table drives them
    buttons->addWidget(m_play);
    buttons->addWidget(m_trailer);
    buttons->addWidget(m_like);
    buttons->addStretch(1);
    info->addLayout(buttons);

    m_title = textLabel(this, 32, true);
    m_date = textLabel(this, 16, false, AppStyle::dimTextColor);
    m_stars = new StarsWidget(this);
    m_genreLine = textLabel(this, 16);
    m_addedLine = textLabel(this, 16);
    m_plot = textLabel(this, 16);
    // refresh() hands this label text already cut to four lines for a computed width. Wrapping it
    // again here could add lines and push the cast row down.
    m_plot->setWordWrap(false);
    m_castHeading = textLabel(this, 18, true);
    m_castHeading->setText(l10n.text(u"cast"));
    info->addWidget(m_title);
    info->addWidget(m_date);
    info->addWidget(m_stars);
    info->addWidget(m_genreLine);
    info->addWidget(m_addedLine);
    info->addWidget(m_plot);
    info->addWidget(m_castHeading);
    m_castRow = new CardView(CardView::Mode::Row, this);
    m_castModel = new CastCardModel(m_castRow);
    m_castRow->setModel(m_castModel);
    CardView::Style style;
    style.cardSize = QSize(110, 150);
    style.placeholder = QStringLiteral("default_user.png");
    style.bandRatio = 0.3;
    m_castRow->setStyle(style);
    m_castRow->setFixedHeight(180);
    m_castRow->setFocusPolicy(Qt::NoFocus);
    // Hovering moves the selection without scrolling, so the cards stay still under the pointer. A
    // click opens the card by its own index and doesn't depend on the hover having selected it.
    connect(m_castRow, &CardView::hovered, this, [this](int i) { selectCast(i, false); });
    connect(m_castRow, &CardView::clicked, this, [this](int i) { openCast(i); });
    info->addWidget(m_castRow);
    panel->addLayout(info, 1);
    outer->addLayout(panel);

    // The spinner is in no layout because it has to float over the content. resizeEvent()
    // therefore positions it, and refresh() raises it above its siblings.
    m_spinner = new LoadingWidget(AppStyle::spinnerSize, this);
}

void ContentDetailScreen::resizeEvent(QResizeEvent *event)
{
    Page::resizeEvent(event);
    const bool large = width() > AppStyle::largeWindowWidth && height() > AppStyle::largeWindowHeight;
    // The poster has to get its size before refresh() runs below, because refresh() derives the
    // plot's line width from the poster's current width.
    m_posterCard->setFixedSize(large ? QSize(300, 420) : QSize(220, 310));
    m_castRow->setCardSize(large ? QSize(130, 180) : QSize(100, 140));
    m_castRow->setFixedHeight(large ? 205 : 160);
    m_spinner->setGeometry(QRect(QPoint(width() / 2 - 40, height() / 2 - 40), QSize(80, 80)));
    refresh();
}

QString ContentDetailScreen::dateAddedText() const
{
    return m_content ? DetailRules::dateAddedText(m_content->added.toString()) : QString();
}

// Copies the whole state into the widgets and may be called at any time after buildUi(). The
// constructor, a resize, the end of loading and the heart all use it, so a new field has to be
// wired up in this one place.
void ContentDetailScreen::refresh()
{
    const auto &l10n = appLocalizations();
    m_posterCard->setUrl(m_poster);
    m_title->setText(m_content ? m_content->title.toString() : QString());
    m_date->setText(m_releaseDate);
    m_date->setVisible(!m_releaseDate.isEmpty());
    m_stars->setValue(m_rating);
    m_genreLine->setText(l10n.text(u"genre") + QLatin1Char(' ') + m_genre);
    const bool hasAdded = m_content && !m_content->added.isEmpty();
    m_addedLine->setVisible(hasAdded);
    m_addedLine->setText(l10n.text(u"date_added") + QLatin1Char(' ') + dateAddedText());
    // The 120 px cover margins and spacing. A page 1000 px wide with a 220 px poster gives 660 px
    // of text; at 480 px the sum would be 140, so the floor of 200 applies.
    const int plotWidth = std::max(200, width() - m_posterCard->width() - 120);
    m_plot->setText(VodPaint::clampLines(m_description, m_plot->font(), plotWidth, 4));
    // Hiding the button also takes it out of the key walk, since markNextButton() skips hidden
    // buttons.
    m_trailer->setVisible(!m_trailerId.isEmpty());
    m_like->setLeadingIcon(m_liked ? QStringLiteral("heart.svg") : QStringLiteral("heart_outline.svg"));
    m_castHeading->setVisible(!m_cast.isEmpty());
    m_castRow->setVisible(!m_cast.isEmpty());
    m_castRow->setSelected(m_castSelection, false);
    m_spinner->setVisible(m_loading);
    if (m_loading)
        m_spinner->raise();
    update();
}

// Fetches the cast first and the details second, and lifts the spinner after both. Each co_await
// returns to the event loop, where the user may close the page, so self is tested after each one
// before any member is touched.
QCoro::Task<void> ContentDetailScreen::loadDetails()
{
    QPointer<ContentDetailScreen> self(this);
    // Both ids are copied out before the first wait, so the second request uses the values the
    // page started with.
    const QString tmdb = m_content ? m_content->tmdb.toString() : QString();
    const QString id = m_content ? m_content->id.toString() : QString();
    QCoro::Task<CastModelList> castTask = locator<ContentRepository>().getCasts(tmdb);
    CastModelList cast = co_await castTask;
    if (!self)
        co_return;
    m_cast = cast;
    m_castModel->setCast(m_cast);
    QCoro::Task<QJsonObject> detailsTask = locator<ContentRepository>().getDetails(ContentsType::movie, id);
    const QJsonObject response = co_await detailsTask;
    if (!self)
        co_return;
    // The current trailer id and backdrop go in with the response, and the results replace both
    // fields. Without info in the response the fields stay as the record set them. The star rating
    // is not touched here and keeps the record's value.
    const DetailRules::Details details = DetailRules::readDetails(response, ContentsType::movie, m_trailerId, m_backdrop);
    if (details.hasInfo) {
        m_description = details.description;
        m_trailerId = details.trailerId;
        m_backdrop = details.backdrop;
        m_releaseDate = details.releaseDate;
        m_genre = details.genre;
    }
    // Cleared whether or not the response held any info, so a failed request also ends the
    // spinner. It has to come before refresh(), which reads it.
    m_loading = false;
    refresh();
    // The failure is reported after the page has been redrawn, and not at all while it is closing,
    // when the toast would appear over whatever comes next.
    if (details.failed && !isClosing())
        showToast(QStringLiteral("Failed to load the details"), 50);
}

// The buttons and the cast row refuse focus, so the page must hold it for keyPressEvent() to
// receive the keys.
void ContentDetailScreen::pageActivated()
{
    setFocus(Qt::OtherFocusReason);
}

// The one way into the cast row for both pointer and keys. It sets the selection and m_inCastRow
// together, because Enter needs both to open a cast member.
void ContentDetailScreen::selectCast(int index, bool scroll)
{
    // Done before the range check, so even a rejected index clears the button mark. This keeps a
    // marked button and a selected card from competing for Enter.
    markButton(nullptr);
    if (index < 0 || index >= m_cast.size())
        return;
    m_castSelection = index;
    m_inCastRow = true;
    m_castRow->setSelected(index, scroll);
}

// Plays the movie and stays suspended until the player page is done. m_active is false for that
// time, so a second Enter or click can't push a second player.
QCoro::Task<void> ContentDetailScreen::play()
{
    if (!m_active)
        co_return;
    // The page is built before m_active is cleared. If there is none, the function returns with
    // the screen still usable instead of locked.
    Page *page = VodRoutes::player(ContentsType::movie, m_content, nullptr);
    if (!page)
        co_return;
    m_active = false;
    QPointer<ContentDetailScreen> self(this);
    QCoro::Task<void> shown = VodRoutes::push(this, page);
    co_await shown;
    // This page may have been destroyed while the other was showing, so the flag is restored
    // through the guarded pointer.
    if (self)
        self->m_active = true;
}

QCoro::Task<void> ContentDetailScreen::openCast(int index)
{
    // The range check also covers -1, the value for no selection, and protects the m_cast[index]
    // below.
    if (!m_active || index < 0 || index >= m_cast.size())
        co_return;
    m_active = false;
    QPointer<ContentDetailScreen> self(this);
    QCoro::Task<void> shown = VodRoutes::push(this, VodRoutes::castMovies(m_cast[index]));
    co_await shown;
    if (self)
        self->m_active = true;
}

bool toggleFavorite(ContentsType contentType, const QString &id)
{
    // The stored list decides: a provider listing one id twice gives records whose marks the
    // page cannot flip on its own.
    const bool wanted = !locator<PlayerRepository>().isLiked(contentType, id);
    locator<ContentBloc>().liked(contentType, id, wanted);
    // Reads the list again instead of returning wanted, so if the change was not stored, the heart
    // and the toast show the real state.
    return locator<PlayerRepository>().isLiked(contentType, id);
}

void ContentDetailScreen::toggleLike()
{
    if (!m_content)
        return;
    m_liked = toggleFavorite(m_contentType, m_content->id.toString());
    refresh();
    showToast(m_liked ? QStringLiteral("Added to favorite") : QStringLiteral("Removed from favorite"), 50);
}

void ContentDetailScreen::openTrailer()
{
    openTrailerUrl(m_trailerId);
}

NormalBtn *ContentDetailScreen::markedButton() const
{
    return m_marked;
}

// Passing nullptr just clears the mark. The old button is unmarked before the new one is marked,
// so passing the button that is already marked leaves it marked.
void ContentDetailScreen::markButton(NormalBtn *button)
{
    if (m_marked)
        m_marked->setMarked(false);
    m_marked = button;
    if (m_marked)
        m_marked->setMarked(true);
}

void ContentDetailScreen::markNextButton()
{
    QList<NormalBtn *> shown;
    // isHidden() reports whether the button itself was hidden, as refresh() does with Trailer.
    // isVisible() would also be false while the page is not on screen, and the walk would then
    // find no buttons.
    for (NormalBtn *b : {m_play, m_trailer, m_like})
        if (!b->isHidden())
            shown.append(b);
    if (shown.isEmpty())
        return;
    // indexOf() gives -1 when nothing is marked, so (-1 + 1) % 3 picks Play. Further calls give
    // Trailer, the heart and then Play again. A marked button that has since been hidden also
    // gives -1 and restarts at Play.
    const int at = int(shown.indexOf(m_marked));
    markButton(shown.at((at + 1) % shown.size()));
}

void ContentDetailScreen::keyPressEvent(QKeyEvent *event)
{
    KeyAction action = keyActionOf(event);
    if (action == KeyAction::Other) {
        Page::keyPressEvent(event);
        return;
    }
    // Accepted before the tests below, so held keys, and keys pressed while another page is open,
    // stop here instead of travelling on to the parent widget.
    event->accept();
    if (event->isAutoRepeat() || !m_active)
        return;
    // From here on Left means the previous card and Right the next one; in a right-to-left layout
    // the physical keys are exchanged first.
    action = swapLeftRightForLayout(action, layoutDirection());
    const int n = int(m_cast.size());
    const int sel = m_castSelection;
    switch (action) {
    case KeyAction::Back:
        // Cleared before closing so that another key press during the closing can't start a second
        // close or open a page.
        m_active = false;
        closePage();
        break;
    case KeyAction::Down:
        // With no selection, max(-1, 0) enters the row at its first card. Inside the row it
        // selects the same card again, which scrolls it back into place.
        if (n > 0)
            selectCast(std::max(sel, 0), true);
        break;
    case KeyAction::Up:
        // Leaving the row clears the flag, the stored index and the card's highlight together; a
        // leftover index would make the next Down re-enter at the old card. The first Up leaves
        // the row and the following ones walk the buttons.
        if (m_inCastRow) {
            m_inCastRow = false;
            m_castSelection = -1;
            m_castRow->setSelected(-1, false);
        } else {
            // Up walks the buttons so Trailer and the favourite are reachable without a mouse.
            markNextButton();
        }
        break;
    case KeyAction::Left:
        // The test for an empty cast matters: selectCast(0) would reject the index, but only after
        // wiping the button mark. At the first card next is -1, so Left stops there and does not
        // wrap.
        if (n > 0) {
            const int next = sel < 0 ? 0 : sel - 1;
            if (next >= 0)
                selectCast(next, false);
        }
        break;
    case KeyAction::Right: {
        // With no selection next is 0, and with an empty cast 0 < 0 fails, so no separate test is
        // needed. On the last of 8 cards next is 8 and nothing happens.
        const int next = sel < 0 ? 0 : sel + 1;
        if (next < n)
            selectCast(next, false);
        break;
    }
    case KeyAction::Tab:
        // Tab switches between the cast row and the buttons. On leaving, no button is marked, so
        // Enter then means Play.
        if (m_inCastRow) {
            m_inCastRow = false;
            m_castSelection = -1;
            m_castRow->setSelected(-1, false);
        } else if (n > 0) {
            selectCast(std::max(sel, 0), true);
        }
        break;
    case KeyAction::Enter:
        // Order of meaning: a selected cast card, then a marked button other than Play, and
        // otherwise Play, which is also the result when nothing is marked.
        if (m_inCastRow && sel >= 0)
            openCast(sel);
        else if (m_marked && m_marked != m_play)
            m_marked->activate();
        else
            play();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- CastMoviesScreen

CastMoviesScreen::CastMoviesScreen(CastModelPtr cast, QWidget *parent)
    : Page(parent)
    , m_cast(std::move(cast))
{
    setFocusPolicy(Qt::StrongFocus);
    buildUi();
    // At this point m_loading is true and nothing is selected, so this call hides the details and
    // the row and shows the spinner.
    refresh();
    loadMovies();
}

void CastMoviesScreen::buildUi()
{
    const auto &l10n = appLocalizations();
    QWidget *pane = framePage(this, [](QWidget *ground) { VodPaint::backdrop(ground, QString()); });
    auto *outer = new QVBoxLayout(pane);
    outer->setContentsMargins(30, 20, 30, 24);
    auto *top = new QHBoxLayout();
    top->addWidget(new BackBtn([this] { closePage(); }, this));
    top->addSpacing(16);
    QLabel *name = textLabel(this, 30, true);
    name->setText(m_cast ? m_cast->name : QString());
    top->addWidget(name, 1);
    outer->addLayout(top);
    outer->addSpacing(20);

    m_details = new QWidget(this);
    auto *detailRow = new QHBoxLayout(m_details);
    detailRow->setContentsMargins(0, 0, 0, 0);
    detailRow->setSpacing(30);
    m_poster = new PosterWidget(m_details);
    m_poster->setFixedSize(240, 340);
    detailRow->addWidget(m_poster, 0, Qt::AlignTop);
    auto *info = new QVBoxLayout();
    info->setSpacing(10);
    m_title = textLabel(m_details, 30, true);
    m_date = textLabel(m_details, 16, false, AppStyle::dimTextColor);
    m_stars = new StarsWidget(m_details);
    m_overview = textLabel(m_details, 16);
    info->addWidget(m_title);
    info->addWidget(m_date);
    info->addWidget(m_stars);
    info->addWidget(m_overview);
    auto *buttons = new QHBoxLayout();
    m_find = new NormalBtn(l10n.text(u"find_movie"), m_details);
    m_find->setFixedButtonWidth(200);
    m_find->setOnTap([this] { findMovie(); });
    m_trailer = new NormalBtn(l10n.text(u"trailer"), m_details);
    m_trailer->setLeadingIcon(QStringLiteral("trailer.png"));
    m_trailer->setFixedButtonWidth(170);
    m_trailer->setOnTap([this] { openTrailer(); });
    m_find->setFocusPolicy(Qt::NoFocus);
    m_trailer->setFocusPolicy(Qt::NoFocus);
    buttons->addWidget(m_find);
    buttons->addWidget(m_trailer);
    buttons->addStretch(1);
    info->addLayout(buttons);
    info->addStretch(1);
    detailRow->addLayout(info, 1);
    outer->addWidget(m_details, 1);

    m_row = new CardView(CardView::Mode::Row, this);
    m_rowModel = new CastMovieCardModel(m_row);
    m_row->setModel(m_rowModel);
    CardView::Style style;
    style.cardSize = QSize(130, 190);
    style.bandRatio = 0.25;
    m_row->setStyle(style);
    m_row->setFixedHeight(220);
    m_row->setFocusPolicy(Qt::NoFocus);
    connect(m_row, &CardView::hovered, this, [this](int i) { select(i, false); });
    // The selection comes first because findMovie() takes its title from the selected film, not
    // from an index.
    connect(m_row, &CardView::clicked, this, [this](int i) {
        select(i, false);
        findMovie();
    });
    outer->addWidget(m_row);
    m_spinner = new LoadingWidget(AppStyle::spinnerSize, this);
}

// Gives null for -1 and for an index beyond the list, so callers test the pointer instead of the
// range.
CastMovieModelPtr CastMoviesScreen::selectedMovie() const
{
    return m_selection >= 0 && m_selection < m_movies.size() ? m_movies[m_selection] : nullptr;
}

void CastMoviesScreen::refresh()
{
    const CastMovieModelPtr movie = selectedMovie();
    m_details->setVisible(!m_loading && movie);
    m_row->setVisible(!m_loading && !m_movies.isEmpty());
    // Without a film the labels keep their old text, which doesn't show because m_details was
    // hidden above.
    if (movie) {
        m_poster->setUrl(movie->icon);
        m_title->setText(movie->title);
        m_date->setText(movie->releaseDate);
        m_stars->setValue(DetailRules::starValue(movie->rating));
        // The text width is the page less 360 px for poster and margins: 1280 gives 920, while 600
        // would give 240 and is raised to 300.
        m_overview->setText(VodPaint::clampLines(movie->overview, m_overview->font(), std::max(300, width() - 360), 4));
        m_trailer->setVisible(!movie->key.isEmpty());
    }
    m_row->setSelected(m_selection, false);
    m_spinner->setGeometry(QRect(QPoint(width() / 2 - 40, height() / 2 - 40), QSize(80, 80)));
    m_spinner->setVisible(m_loading);
    update();
}

QCoro::Task<void> CastMoviesScreen::loadMovies()
{
    QPointer<CastMoviesScreen> self(this);
    QCoro::Task<CastMovieModelList> task = locator<ContentRepository>().getMoviesOfCast(m_cast ? m_cast->id : QString());
    CastMovieModelList movies = co_await task;
    if (!self)
        co_return;
    // The list and the row's model are filled before refresh(), which selects a card in that row.
    // The first film is preselected; an empty list leaves the selection at -1 and the details
    // hidden.
    m_movies = movies;
    m_rowModel->setMovies(m_movies);
    if (!m_movies.isEmpty())
        m_selection = 0;
    m_loading = false;
    refresh();
}

// refresh() shows the film's details and marks its card without scrolling; the call after it
// repeats the mark with the scrolling the caller asked for. An index out of range changes nothing.
void CastMoviesScreen::select(int index, bool scroll)
{
    if (index < 0 || index >= m_movies.size())
        return;
    m_selection = index;
    refresh();
    m_row->setSelected(index, scroll);
}

QCoro::Task<void> CastMoviesScreen::findMovie()
{
    const CastMovieModelPtr movie = selectedMovie();
    if (!m_active || !movie)
        co_return;
    // Blocks keys and further searches until the pushed page is gone. movie is a local copy of the
    // pointer, so the title stays valid whatever happens to the selection.
    m_active = false;
    QPointer<CastMoviesScreen> self(this);
    QCoro::Task<void> shown = VodRoutes::push(this, VodRoutes::search(false, movie->title));
    co_await shown;
    if (self)
        self->m_active = true;
}

void CastMoviesScreen::openTrailer()
{
    if (const CastMovieModelPtr movie = selectedMovie())
        openTrailerUrl(movie->key);
}

void CastMoviesScreen::keyPressEvent(QKeyEvent *event)
{
    KeyAction action = keyActionOf(event);
    if (action == KeyAction::Other) {
        Page::keyPressEvent(event);
        return;
    }
    event->accept();
    if (event->isAutoRepeat() || !m_active)
        return;
    action = swapLeftRightForLayout(action, layoutDirection());
    const int n = int(m_movies.size());
    const int sel = m_selection;
    switch (action) {
    case KeyAction::Back:
        m_active = false;
        closePage();
        break;
    // The page has a single row, so these three keys just bring the selected card back into view,
    // or pick the first one if none is selected. With no films select() rejects index 0.
    case KeyAction::Down:
    case KeyAction::Up:
    case KeyAction::Tab:
        select(std::max(sel, 0));
        break;
    case KeyAction::Left: {
        // Both directions stop at the ends instead of wrapping: from card 0 Left gives -1, and
        // from the last card Right gives n.
        const int next = sel < 0 ? 0 : sel - 1;
        if (next >= 0)
            select(next);
        break;
    }
    case KeyAction::Right: {
        const int next = sel < 0 ? 0 : sel + 1;
        if (next < n)
            select(next);
        break;
    }
    case KeyAction::Enter:
        findMovie();
        break;
    default:
        break;
    }
}

/*
 * Lays the player's controls over the video and joins them to the engine, the watchdog and the
 * host screen. Buttons, keys and mouse events end in small action methods that drive the engine or
 * call the host's callbacks; engine signals and watchdog ticks come back mainly through refresh(),
 * which calls updateInfo() for the texts and updateVisibility() for what is shown. Playing status
 * and the stopped flag live in the watchdog, while picture mode, preview and control visibility
 * are members here. The engine, the view and the host's callbacks may be absent, so they are
 * tested before use.
 */
#include "views/widgets/player_control_bar.h"

#include "blocs/content/content_bloc.h"
#include "blocs/episods/episods_bloc.h"
#include "l10n/app_localizations.h"
#include "platform/desktop/window_manager.h"
#include "platform/media/mpv_player.h"
#include "platform/media/video_view.h"
#include "repositories/player/player_repository.h"
#include "repositories/player/stream_probe.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_values.h"
#include "shared/config/service_registry.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/app_style.h"
#include "shared/widgets/app_dialogs.h"
#include "shared/widgets/loading_widget.h"
#include "shared/widgets/navigator.h"
#include "shared/widgets/network_image.h"
#include "shared/widgets/qr_code_view.h"
#include "shared/widgets/text_btn.h"
#include "views/widgets/player_side_panel.h"
#include "views/widgets/player_widgets.h"
#include "views/widgets/set_subtitle_widget.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

QString l10nText(const char *key)
{
    return appLocalizations().text(QString::fromLatin1(key));
}

PlayerRepository &playerRepository()
{
    if (ServiceRegistry::instance().isRegistered<PlayerRepository>())
        return locator<PlayerRepository>();
    static PlayerRepository fallback;
    return fallback;
}

// A band of translucent black behind the top and bottom bars.
class BarBand : public QWidget
{
public:
    explicit BarBand(bool fadeDown, QWidget *parent)
        : QWidget(parent)
        , m_fadeDown(fadeDown)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        // The gradient runs from top to bottom. The outer edge of the window gets alpha 215 and
        // the edge towards the picture 135, so the top bar is darkest at its top and the bottom
        // bar at its bottom.
        g.setColorAt(m_fadeDown ? 0.0 : 1.0, QColor(0, 0, 0, 215));
        g.setColorAt(m_fadeDown ? 1.0 : 0.0, QColor(0, 0, 0, 135));
        p.fillRect(rect(), g);
    }

private:
    bool m_fadeDown;
};

qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

QLabel *makeLabel(const QFont &font, QWidget *parent, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *label = new QLabel(parent);
    label->setFont(font);
    label->setAlignment(alignment);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

// Order matters here: buildUi() comes before the engine's signals are connected and before
// refresh(), since the handlers use the child widgets without a null check, and the watchdog
// exists before both because status() reads from it. The watchdog is started last, when everything
// it can report to is in place. The callbacks are moved out of the options.
PlayerControlBar::PlayerControlBar(PlayerControlBarOptions options, QWidget *parent)
    : QWidget(parent)
    , m_engine(options.player)
    , m_view(options.videoView)
    , m_contentType(options.contentType)
    , m_content(options.content)
    , m_preview(options.preview)
    , m_onBack(std::move(options.onBack))
    , m_onSkip(std::move(options.onSkip))
    , m_onShowList(std::move(options.onShowList))
    , m_onRetry(std::move(options.onRetry))
    , m_onPictureMode(std::move(options.onPictureMode))
{
    setLayoutDirection(Qt::LeftToRight);
    setMouseTracking(true);
    setFocusPolicy(m_preview ? Qt::NoFocus : Qt::StrongFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    installTrackDialogs();

    reportWatched();
    PlayerRepository &repo = playerRepository();
    // Raised to the slider's low end, and kept within its high end so that any stored number
    // stays a size the panel can show.
    m_subtitleSize = std::clamp(repo.getSubtitleSize(), PlayerRules::subtitleSizeMin, PlayerRules::subtitleSizeMax);
    m_pictureCorner = PlayerRules::pictureCorner(repo.getPicturePostion());
    if (m_engine)
        m_loop = m_engine->loop();

    m_hideTimer = new QTimer(this);
    m_hideTimer->setSingleShot(true);
    m_hideTimer->setInterval(hideAfterMs);
    connect(m_hideTimer, &QTimer::timeout, this, &PlayerControlBar::hideControls);

    std::unique_ptr<WatchdogClock> clock = options.clock ? std::move(options.clock) : makeSecondClock();
    m_watchdog = new PlayerWatchdog(m_engine.data(), std::move(clock), PlayerCounters::shared(), this);
    connect(m_watchdog, &PlayerWatchdog::statusChanged, this, [this](PlayerStatus status) {
        // Once playback runs, the remembered reason is out of date; a later error has to be
        // explained anew.
        if (status == PlayerStatus::playing)
            m_failure = PlayerRules::StreamFailure::none;
        updateVisibility();
    });
    connect(m_watchdog, &PlayerWatchdog::retryRequested, this, [this] {
        if (m_onRetry)
            m_onRetry();
    });
    connect(m_watchdog, &PlayerWatchdog::ticked, this, &PlayerControlBar::onTick);

    buildUi();
    if (PlayerEngine *engine = m_engine.data()) {
        connect(engine, &PlayerEngine::completedChanged, this, &PlayerControlBar::onCompleted);
        connect(engine, &PlayerEngine::positionChanged, this, [this] { updateTimes(); });
        connect(engine, &PlayerEngine::durationChanged, this, [this] { updateTimes(); });
        // The slider works with a share of the maximum and the engine with its own scale; this is
        // the inverse of the slider's change handler, which multiplies by maxVolume. At half of
        // maxVolume the slider stands at 0.5.
        connect(engine, &PlayerEngine::volumeChanged, this, [this](double volume) {
            m_volumeSlider->setValue(volume / PlayerRules::maxVolume);
        });
        connect(engine, &PlayerEngine::playingChanged, this, [this] { refresh(); });
        connect(engine, &PlayerEngine::openFailed, this, [this](const QString &url) { explainFailure(url); });
        connect(engine, &PlayerEngine::videoSizeChanged, this, [this](int w, int h) {
            m_resolution = PlayerRules::resolutionText(w, h);
            updateInfo();
        });
    }
    refresh();
    m_watchdog->start();
}

PlayerControlBar::~PlayerControlBar()
{
    // The watchdog is a child object and is deleted by the base class only after this class's
    // members are gone, so it is stopped while they still exist.
    m_watchdog->stop();
}

// Tells the matching service that this item is being watched. An episode is reported under its
// series id and its own id joined by a hyphen, so series 12 and episode 345 give 12-345. Channels,
// files and a missing service are passed over without notice.
void PlayerControlBar::reportWatched()
{
    if (m_contentType == ContentsType::episod && m_content.episod
        && ServiceRegistry::instance().isRegistered<EpisodsBloc>()) {
        locator<EpisodsBloc>().watched(m_content.episod->seriesId.toString() + u'-' + m_content.episod->id.toString());
    } else if (m_contentType == ContentsType::movie && m_content.movie
               && ServiceRegistry::instance().isRegistered<ContentBloc>()) {
        locator<ContentBloc>().watched(ContentsType::movie, m_content.movie->id.toString());
    }
}

// ---------------------------------------------------------------- building

void PlayerControlBar::buildUi()
{
    // The bars and their buttons are children of m_bars, which updateVisibility() shows and hides
    // as a whole. Spinner, no-signal picture, failure text, the button that leaves picture mode
    // and the side panel are children of this widget, so they can show while m_bars is hidden.
    const AppFonts &fonts = AppFonts::textDarkTheme();

    m_spinner = new LoadingWidget(AppStyle::spinnerSize, this);
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_noSignal = new NosignalWidget(this);
    m_noSignal->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_failureLabel = makeLabel(fonts.titleMedium, this, Qt::AlignCenter);
    m_failureLabel->setWordWrap(false);

    m_bars = new QWidget(this);
    m_bars->setMouseTracking(true);
    m_bars->setAttribute(Qt::WA_NoSystemBackground);

    // Top bar: back, title, clock.
    m_topBar = new BarBand(true, m_bars);
    auto *top = new QHBoxLayout(m_topBar);
    top->setContentsMargins(16, 8, 20, 8);
    m_back = new BackBtn([this] { back(); });
    m_titleLabel = makeLabel(fonts.titleLarge, m_topBar, Qt::AlignCenter);
    m_clock = new TimeCounter(false);
    // Equal sides keep the title in the middle of the picture.
    auto *topLeft = new QWidget(m_topBar);
    topLeft->setFixedWidth(160);
    auto *leftRow = new QHBoxLayout(topLeft);
    leftRow->setContentsMargins(0, 0, 0, 0);
    leftRow->addWidget(m_back);
    leftRow->addStretch(1);
    auto *topRight = new QWidget(m_topBar);
    topRight->setFixedWidth(160);
    auto *rightRow = new QHBoxLayout(topRight);
    rightRow->setContentsMargins(0, 0, 0, 0);
    rightRow->addStretch(1);
    rightRow->addWidget(m_clock);
    top->addWidget(topLeft);
    top->addWidget(m_titleLabel, 1);
    top->addWidget(topRight);

    // Middle bar: volume column at the bottom left, picture-in-picture at the bottom right.
    m_volumeColumn = new QWidget(m_bars);
    auto *volume = new QVBoxLayout(m_volumeColumn);
    volume->setContentsMargins(0, 0, 0, 0);
    volume->setSpacing(6);
    m_volumeUp = new PlayerButton(PlayerButton::Glyph::VolumeUp, 44, m_volumeColumn);
    m_volumeUp->setOnTap([this] { volumeUp(); });
    m_volumeSlider = new VolumeSlider(m_volumeColumn);
    m_volumeSlider->setOnChange([this](double share) {
        if (PlayerEngine *engine = m_engine.data())
            engine->setVolume(share * PlayerRules::maxVolume);
    });
    m_volumeDown = new PlayerButton(PlayerButton::Glyph::VolumeDown, 44, m_volumeColumn);
    m_volumeDown->setOnTap([this] { volumeDown(); });
    volume->addWidget(m_volumeUp, 0, Qt::AlignHCenter);
    volume->addWidget(m_volumeSlider, 1, Qt::AlignHCenter);
    volume->addWidget(m_volumeDown, 0, Qt::AlignHCenter);
    m_pipIn = new PlayerButton(QStringLiteral("pip_in.png"), 48, m_bars);
    m_pipIn->setOnTap([this] { setPictureMode(true); });

    // Bottom bar.
    m_bottomBar = new BarBand(false, m_bars);
    auto *bottom = new QVBoxLayout(m_bottomBar);
    bottom->setContentsMargins(24, 14, 24, 10);
    bottom->setSpacing(6);

    m_infoBlock = new QWidget(m_bottomBar);
    auto *info = new QVBoxLayout(m_infoBlock);
    info->setContentsMargins(0, 0, 0, 0);
    info->setSpacing(6);
    auto *channelRow = new QHBoxLayout;
    channelRow->setSpacing(12);
    m_channelIcon = new NetworkImage(m_infoBlock);
    m_channelIcon->setFixedSize(56, 56);
    m_channelIcon->setFit(NetworkImage::Fit::Contain);
    m_channelIcon->setPlaceholder(QStringLiteral("default.png"));
    m_channelName = makeLabel(fonts.titleLarge, m_infoBlock);
    m_channelName->setWordWrap(true);
    m_channelName->setMaximumHeight(QFontMetrics(fonts.titleLarge).lineSpacing() * 2 + 4);
    channelRow->addWidget(m_channelIcon);
    channelRow->addWidget(m_channelName, 1);
    info->addLayout(channelRow);
    m_programmeRow = new ProgrammeRow(m_infoBlock);
    info->addWidget(m_programmeRow);
    bottom->addWidget(m_infoBlock);

    m_seekBar = new PlayerSeekBar(playerRepository().setPlayerTheme(), m_bottomBar);
    m_seekBar->setOnSeek([this](double seconds) {
        if (PlayerEngine *engine = m_engine.data())
            engine->seek(seconds);
    });
    bottom->addWidget(m_seekBar);

    m_liveLine = new LiveTimeLine(m_bottomBar);
    bottom->addWidget(m_liveLine);
    m_timeRow = new QWidget(m_bottomBar);
    auto *times = new QHBoxLayout(m_timeRow);
    times->setContentsMargins(0, 0, 0, 0);
    m_positionLabel = makeLabel(fonts.bodyMedium, m_timeRow);
    m_durationLabel = makeLabel(fonts.bodyMedium, m_timeRow, Qt::AlignRight | Qt::AlignVCenter);
    times->addWidget(m_positionLabel);
    times->addStretch(1);
    times->addWidget(m_durationLabel);
    bottom->addWidget(m_timeRow);

    // The button row: left (tracks), centre (transport, twice as wide), right (loop, settings,
    // full screen).
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    auto *left = new QHBoxLayout;
    left->setSpacing(8);
    m_audio = new PlayerButton(PlayerButton::Glyph::Audio, 48, m_bottomBar);
    m_audio->setOnTap([this] { openAudioDialog(); });
    m_subtitles = new PlayerButton(PlayerButton::Glyph::Subtitles, 48, m_bottomBar);
    m_subtitles->setOnTap([this] { openSubtitleDialog(); });
    left->addWidget(m_audio);
    left->addWidget(m_subtitles);
    left->addStretch(1);
    auto *centre = new QHBoxLayout;
    centre->setSpacing(0);
    m_previous = new PlayerButton(PlayerButton::Glyph::Previous, 48, m_bottomBar);
    m_previous->setOnTap([this] { skip(false); });
    m_rewind = new PlayerButton(PlayerButton::Glyph::Rewind, 48, m_bottomBar);
    m_rewind->setOnTap([this] { seekBackward(); });
    m_playPause = new PlayerButton(PlayerButton::Glyph::Pause, 60, m_bottomBar);
    m_playPause->setOnTap([this] { togglePlay(); });
    m_forward = new PlayerButton(PlayerButton::Glyph::Forward, 48, m_bottomBar);
    m_forward->setOnTap([this] { seekForward(); });
    m_next = new PlayerButton(PlayerButton::Glyph::Next, 48, m_bottomBar);
    m_next->setOnTap([this] { skip(true); });
    centre->addStretch(1);
    for (PlayerButton *button : {m_previous, m_rewind, m_playPause, m_forward, m_next}) {
        centre->addWidget(button);
        centre->addStretch(1);
    }
    auto *right = new QHBoxLayout;
    right->setSpacing(8);
    right->addStretch(1);
    m_loopButton = new PlayerButton(QStringLiteral("loop.png"), 48, m_bottomBar);
    m_loopButton->setOnTap([this] { toggleLoop(); });
    m_settings = new PlayerButton(PlayerButton::Glyph::Settings, 48, m_bottomBar);
    m_settings->setOnTap([this] { openSidePanel(); });
    right->addWidget(m_loopButton);
    right->addWidget(m_settings);
    // The view makes the full-screen button itself; with no view there is none. It is held as a
    // QAbstractButton and is not in focusableButtons(), so Tab passes over it.
    if (VideoView *view = m_view.data()) {
        QAbstractButton *full = view->createFullScreenButton(m_bottomBar);
        full->setFixedSize(48, 48);
        m_fullScreen = full;
        right->addWidget(full);
    }
    buttons->addLayout(left, 1);
    buttons->addLayout(centre, 2);
    buttons->addLayout(right, 1);
    bottom->addLayout(buttons);

    m_listButton = new PlayerButton(PlayerButton::Glyph::ListDown, 40, m_bottomBar);
    m_listButton->setOnTap([this] {
        if (m_onShowList)
            m_onShowList();
    });
    bottom->addWidget(m_listButton, 0, Qt::AlignHCenter);

    m_pipOut = new PlayerButton(QStringLiteral("pip_out.png"), 40, this);
    m_pipOut->setOnTap([this] { setPictureMode(false); });

    m_panel = new PlayerSidePanel(
        PlayerSidePanel::Actions{
            [this](double rate) { chooseRate(rate); },
            [this](int corner) { choosePictureCorner(corner); },
            [this](double size) { chooseSubtitleSize(size); },
            [this](int aspect) { chooseAspect(aspect); },
            [this] { closeSidePanel(); },
        },
        this);
    m_panel->hide();
}

// Gives the keyboard order of the buttons, tracks first and list button last. Hidden ones drop
// out, so an index is only a position in the present list, and the list is fetched anew for each
// use. While m_bars is hidden, its buttons count as hidden too and the list is empty.
QList<PlayerButton *> PlayerControlBar::focusableButtons() const
{
    QList<PlayerButton *> list;
    for (PlayerButton *button : {m_audio, m_subtitles, m_previous, m_rewind, m_playPause, m_forward, m_next,
                                 m_loopButton, m_settings, m_volumeUp, m_volumeDown, m_pipIn, m_listButton}) {
        if (button && button->isVisibleTo(this))
            list.append(button);
    }
    return list;
}

// ---------------------------------------------------------------- layout and drawing

bool PlayerControlBar::isSmall() const
{
    // A bar less than half as wide as its window counts as small and shows no bars or side panel.
    // In a window 1280 wide, 639 is small and 640 is not; when the bar is itself the window the
    // answer is no.
    const QWidget *top = window();
    return top && top != this && width() < top->width() / 2;
}

void PlayerControlBar::layoutChildren()
{
    const int w = width();
    const int h = height();
    const int spin = AppStyle::spinnerSize;
    m_spinner->setGeometry((w - spin) / 2, (h - spin) / 2, spin, spin);
    // The picture takes two thirds of the width and half of the height, up to 420 x 260. At 900 x
    // 500 that is min(600, 420) x min(250, 260) = 420 x 250, centred and then lifted by 20.
    const QSize picture(std::min(w * 2 / 3, 420), std::min(h / 2, 260));
    m_noSignal->setGeometry((w - picture.width()) / 2, (h - picture.height()) / 2 - 20, picture.width(),
                            picture.height());
    m_failureLabel->setGeometry(20, m_noSignal->geometry().bottom() + 12, std::max(0, w - 40), 32);
    m_pipOut->move(10, 10);

    m_bars->setGeometry(rect());
    const int topHeight = 64;
    m_topBar->setGeometry(0, 0, w, topHeight);
    // The height comes from the size hint, so it follows which rows of the bottom bar are visible;
    // updateInfo() therefore lays out again after changing them. It is capped at what the top bar
    // leaves.
    const int bottomHeight = std::min(h - topHeight, m_bottomBar->sizeHint().height());
    m_bottomBar->setGeometry(0, h - bottomHeight, w, bottomHeight);
    const int middleBottom = h - bottomHeight - 12;
    // The column is kept between 120 and 260 high. With a height of 720 and a bottom bar of 200,
    // middleBottom is 508 and 508 - 64 - 24 = 420 is cut to 260; with a height of 400 it is 188,
    // the room is 100 and the column still gets 120.
    const int columnHeight = std::min(260, std::max(120, middleBottom - topHeight - 24));
    m_volumeColumn->setGeometry(24, middleBottom - columnHeight, 48, columnHeight);
    m_pipIn->move(w - 24 - m_pipIn->width(), middleBottom - m_pipIn->height());

    const int panelWidth = std::min(PlayerSidePanel::panelWidth, w);
    m_panel->setGeometry(w - panelWidth, 0, panelWidth, h);
}

void PlayerControlBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
    // The width decides isSmall(), so a resize can show or hide the bars.
    updateVisibility();
}

void PlayerControlBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    layoutChildren();
    updateVisibility();
    if (!m_preview) {
        QPointer<PlayerControlBar> guard(this);
        QTimer::singleShot(0, this, [this] {
            if (!m_preview && isVisible() && !m_panel->isVisibleTo(this))
                setFocus(Qt::OtherFocusReason);
        });
    }
}

void PlayerControlBar::paintEvent(QPaintEvent *)
{
    // Transparent: the video shows through; only the children draw.
}

// Derives what is shown from the status, picture mode, size and m_controlsVisible, so it has to
// run after a change of one of them. Picture mode leaves nothing but the video and, with the
// controls on, the button that leads out of it.
void PlayerControlBar::updateVisibility()
{
    const PlayerStatus current = status();
    const double duration = m_engine ? m_engine->duration() : 0.0;
    const bool overlays = !m_pictureMode;
    m_spinner->setVisible(overlays && current == PlayerStatus::buffering);
    // The no-signal picture needs an error with less than one second of known length; an item with
    // a known duration, say 5400 s, gets no such picture on an error.
    const bool noSignal = overlays && current == PlayerStatus::error && duration < 1.0;
    m_noSignal->setVisible(noSignal);
    const QString reason = noSignal ? failureText() : QString();
    m_failureLabel->setText(reason);
    m_failureLabel->setVisible(!reason.isEmpty());
    const bool bars = !m_pictureMode && !isSmall() && m_controlsVisible;
    m_bars->setVisible(bars);
    if (bars)
        m_bars->raise();
    m_pipOut->setVisible(m_pictureMode && m_controlsVisible);
    if (m_pipOut->isVisible())
        m_pipOut->raise();
    // The panel has no place in picture mode or in a small bar, so it is closed there; otherwise
    // it is raised last and lies above the bars.
    if (m_panel->isVisibleTo(this) && (m_pictureMode || isSmall()))
        closeSidePanel();
    if (m_panel->isVisibleTo(this))
        m_panel->raise();
}

// Empty unless the status is error. The reason found by explainFailure() comes before the one read
// from the engine's messages, which serves until the probe has answered. A failure without a text
// key gives an empty string, and updateVisibility() then hides the label.
QString PlayerControlBar::failureText() const
{
    if (status() != PlayerStatus::error || !m_engine)
        return {};
    const PlayerRules::StreamFailure failure = m_failure != PlayerRules::StreamFailure::none
        ? m_failure
        : PlayerRules::classifyStreamFailure(m_engine->failureMessages());
    const char *key = PlayerRules::streamFailureKey(failure);
    return key ? l10nText(key) : QString();
}

// Asks a separate probe why the stream failed and stores the answer for failureText(). The address
// is taken by value because the coroutine can go on after the signal's argument has ended.
// m_explaining stays set during the wait, and repeated failures in that time return at once.
QCoro::Task<void> PlayerControlBar::explainFailure(QString url)
{
    // One question at a time; retries of the same stream fail the same way.
    if (m_explaining || url.isEmpty() || !m_engine)
        co_return;
    m_explaining = true;
    QPointer<PlayerControlBar> self(this);
    // The stream's own headers too: without them a provider that checks them answers 403.
    PlayerRepository &repo = playerRepository();
    // The first model present decides, in the order channel, movie, episode; with none of them the
    // headers are empty.
    const QString headers = m_content.channel ? repo.channelHeaders(*m_content.channel)
        : m_content.movie                     ? repo.movieHeaders(*m_content.movie)
        : m_content.episod                    ? repo.episodHeaders(*m_content.episod)
                                              : QString();
    auto probe = StreamProbe::explain(url, AppConstants::USER_AGENT, m_engine->failureMessages(), headers);
    const PlayerRules::StreamFailure failure = co_await probe;
    if (!self)
        co_return;
    m_explaining = false;
    if (failure != PlayerRules::StreamFailure::none)
        m_failure = failure;
    updateVisibility();
}

void PlayerControlBar::updateInfo()
{
    // Title of the top bar.
    switch (m_contentType) {
    case ContentsType::movie:
        m_title = m_content.movie ? m_content.movie->title.toString() : QString();
        break;
    case ContentsType::episod:
        m_title = m_content.episod ? m_content.episod->title.toString() : QString();
        break;
    case ContentsType::file:
        m_title = QFileInfo(m_content.filePath).fileName();
        break;
    default:
        m_title.clear();
        break;
    }
    // At least 100 pixels are assumed, since before the first layout the label's width says
    // nothing about its final room.
    m_titleLabel->setText(QFontMetrics(m_titleLabel->font())
                              .elidedText(m_title, Qt::ElideRight, std::max(100, m_titleLabel->width())));

    const bool channelInfo = m_contentType == ContentsType::channel || m_contentType == ContentsType::program;
    m_infoBlock->setVisible(channelInfo);
    const qint64 now = nowSeconds();
    if (m_contentType == ContentsType::channel) {
        const ChannelModelPtr &channel = m_content.channel;
        if (channel) {
            m_currentChannelId = channel->id.toString();
            // The live channels screen fills the record's guide after the channel was chosen, so
            // the list is taken again at every redraw.
            m_programList = channel->programs;
        } else {
            m_currentChannelId.clear();
            m_programList.clear();
        }
        m_programmes = PlayerRules::liveProgrammes(m_programList, now);
    } else if (m_contentType == ContentsType::program) {
        if (ServiceRegistry::instance().isRegistered<ContentBloc>()) {
            const ContentState &state = locator<ContentBloc>().state();
            m_programmes = PlayerRules::catchUpProgrammes(state.programs.value_or(ProgramModelList{}),
                                                          state.selectedProgramIndex);
        } else {
            m_programmes = {};
        }
    } else {
        m_programmes = {};
    }
    if (channelInfo && m_content.channel) {
        m_channelIcon->setUrl(m_content.channel->icon.toString());
        m_channelName->setText(m_content.channel->title.toString());
    }
    m_programmeRow->setProgrammes(m_programmes.current, m_programmes.next, m_resolution, now);

    const bool live = isLive();
    m_seekBar->setVisible(!live);
    m_liveLine->setVisible(live);
    m_timeRow->setVisible(!live);
    if (live) {
        UtilRepository util;
        // Three cases: no current programme shows the live mark with the resolution, one that is
        // on air shows its elapsed share with its start and end times, and any other gets the full
        // line.
        if (!m_programmes.current)
            m_liveLine->setLiveOnly(m_resolution);
        else if (PlayerRules::isOnAir(*m_programmes.current, now))
            m_liveLine->setProgramme(PlayerRules::elapsedShare(*m_programmes.current, now),
                                     util.getProgramTime(m_programmes.current->start),
                                     util.getProgramTime(m_programmes.current->end));
        else
            m_liveLine->setFullLine();
    }
    m_listButton->setVisible(m_contentType != ContentsType::movie && bool(m_onShowList));
    // The glyph follows the watchdog's stopped flag and not the engine's own state, so
    // togglePlay() and onCompleted() change the flag before they refresh.
    m_playPause->setGlyph(isStopped() ? PlayerButton::Glyph::Play : PlayerButton::Glyph::Pause);
    m_loopButton->setAsset(m_loop ? QStringLiteral("exit-loop.png") : QStringLiteral("loop.png"));
    updateTimes();
    // Rows hidden or shown above change the size hint of the bottom bar, so positions are worked
    // out again.
    if (m_bars->isVisible())
        layoutChildren();
}

void PlayerControlBar::updateTimes()
{
    PlayerEngine *engine = m_engine.data();
    if (!engine || isLive())
        return;
    const double position = engine->position();
    const double duration = engine->duration();
    // While the user drags, the seek bar is left alone; the two labels go on following the engine.
    // Fractions of a second are cut off, so 59.9 is passed on as 59 seconds.
    if (!m_seekBar->isDragging())
        m_seekBar->setTimes(position, duration, engine->buffered());
    m_positionLabel->setText(UtilRepository::getTimeStrFromSeconds(qint64(position)));
    m_durationLabel->setText(UtilRepository::getTimeStrFromSeconds(qint64(duration)));
}

void PlayerControlBar::refresh()
{
    if (PlayerEngine *engine = m_engine.data())
        m_volumeSlider->setValue(engine->volume() / PlayerRules::maxVolume);
    updateInfo();
    updateVisibility();
}

// ---------------------------------------------------------------- state

PlayerStatus PlayerControlBar::status() const
{
    return m_watchdog->status();
}

bool PlayerControlBar::isStopped() const
{
    return m_watchdog->stopped();
}

bool PlayerControlBar::barsShown() const
{
    return m_bars->isVisibleTo(this);
}

bool PlayerControlBar::spinnerShown() const
{
    return m_spinner->isVisibleTo(this);
}

bool PlayerControlBar::noSignalShown() const
{
    return m_noSignal->isVisibleTo(this);
}

bool PlayerControlBar::sidePanelOpen() const
{
    return m_panel->isVisibleTo(this);
}

void PlayerControlBar::setContent(ContentsType contentType, const PlayerContent &content)
{
    m_contentType = contentType;
    m_content = content;
    refresh();
}

void PlayerControlBar::setPreview(bool preview)
{
    if (preview == m_preview)
        return;
    // m_preview changes first: closeSidePanel() takes the focus for the bar unless it is already a
    // preview.
    m_preview = preview;
    setFocusPolicy(preview ? Qt::NoFocus : Qt::StrongFocus);
    if (preview) {
        closeSidePanel();
        hideControls();
    } else if (isVisible()) {
        setFocus(Qt::OtherFocusReason);
    }
    updateVisibility();
}

// ---------------------------------------------------------------- engine events and ticks

void PlayerControlBar::onCompleted(bool completed)
{
    // Acts at the end of an item that is not live. The end counts as a stop, so the play glyph
    // appears, and a movie leaves the continue list. An episode without loop then clears the stop
    // and the counters and asks the host for the next one; with loop on no skip follows.
    if (!completed || isLive())
        return;
    if (m_contentType == ContentsType::movie && m_content.movie && ServiceRegistry::instance().isRegistered<ContentBloc>())
        locator<ContentBloc>().removeFromContinueMovies(m_content.movie->id.toString());
    m_watchdog->setStopped(true);
    refresh();
    if (m_contentType == ContentsType::episod && !m_loop) {
        // The next episode starts by itself.
        m_watchdog->setStopped(false);
        m_watchdog->counters().reset();
        if (m_onSkip)
            m_onSkip(true);
    }
}

void PlayerControlBar::onTick()
{
    if (PlayerEngine *engine = m_engine.data()) {
        m_resolution = PlayerRules::resolutionText(engine->videoWidth(), engine->videoHeight());
        // The refresh at each tick keeps the programme, the live line and the status pictures up
        // to date even when the engine sends no signal.
        refresh();
        // A movie also leaves the continue list close to its end, so closing it there has the same
        // effect on the list as playing it out.
        if (m_contentType == ContentsType::movie && m_content.movie
            && PlayerRules::removeNearEnd(engine->duration(), engine->position())
            && ServiceRegistry::instance().isRegistered<ContentBloc>())
            locator<ContentBloc>().removeFromContinueMovies(m_content.movie->id.toString());
    }
}

// ---------------------------------------------------------------- actions

void PlayerControlBar::togglePlay()
{
    if (PlayerEngine *engine = m_engine.data())
        engine->toggle();
    m_watchdog->setStopped(!m_watchdog->stopped());
    refresh();
}

void PlayerControlBar::seekForward()
{
    if (PlayerEngine *engine = m_engine.data())
        playerRepository().seekForward(*engine);
    updateTimes();
}

void PlayerControlBar::seekBackward()
{
    // seekPreview() is the call used for the step back, whatever its name suggests. updateTimes()
    // is called directly and not left to the position signal.
    if (PlayerEngine *engine = m_engine.data())
        playerRepository().seekPreview(*engine);
    updateTimes();
}

void PlayerControlBar::volumeUp()
{
    PlayerEngine *engine = m_engine.data();
    if (engine && PlayerRules::canRaiseVolume(engine->volume())) {
        playerRepository().volumUp(*engine);
        refresh();
    }
}

void PlayerControlBar::volumeDown()
{
    PlayerEngine *engine = m_engine.data();
    if (engine && PlayerRules::canLowerVolume(engine->volume())) {
        playerRepository().volumDown(*engine);
        refresh();
    }
}

void PlayerControlBar::toggleLoop()
{
    // The flag does more than set the engine's loop: it chooses the button's picture and keeps
    // onCompleted() from going on to the next episode.
    m_loop = !m_loop;
    if (PlayerEngine *engine = m_engine.data())
        engine->setLoop(m_loop);
    refresh();
}

// Prepares the watchdog before the host changes the item: not stopped, buffering and with its
// counters reset, so that the old item's counts are not carried into the new one.
void PlayerControlBar::skip(bool next)
{
    m_watchdog->setStopped(false);
    m_watchdog->setStatus(PlayerStatus::buffering);
    m_watchdog->counters().reset();
    if (m_onSkip)
        m_onSkip(next);
}

// Leaves in stages. Full screen is left first and ends the call; live content finishes at once, as
// does the case without a main navigator; otherwise a question is put, and its answer may come
// after the bar is gone, hence the guard.
void PlayerControlBar::back()
{
    if (VideoView *view = m_view.data(); view && view->isFullScreenMode()) {
        view->exitFullScreen();
        return;
    }
    if (isLive()) {
        finish();
        return;
    }
    if (!Navigator::main()) {
        finish();
        return;
    }
    QPointer<PlayerControlBar> guard(this);
    showYesNoAlertDialog(
        [guard] {
            if (guard)
                guard->finish();
        },
        l10nText("playback_description"), l10nText("stop_playback"), 250);
}

// Puts back what playback changed before the host takes over: the tall window shape, the rate and
// the shared counters. The callback comes last because the host may remove the bar in it.
void PlayerControlBar::finish()
{
    if (m_aspect == 1) {
        m_aspect = 0;
        applyWindowShape(0);
    }
    if (PlayerEngine *engine = m_engine.data())
        engine->setRate(1.0);
    m_rate = 1.0;
    m_watchdog->counters().reset();
    if (m_onBack)
        m_onBack();
}

void PlayerControlBar::showControls()
{
    if (m_controlsVisible)
        return;
    m_controlsVisible = true;
    // Hidden again 7 s later; moving the mouse meanwhile does not extend it.
    m_hideTimer->start();
    refresh();
    emit controlsVisibleChanged(true);
}

void PlayerControlBar::hideControls()
{
    m_hideTimer->stop();
    if (!m_controlsVisible)
        return;
    m_controlsVisible = false;
    // The marks are cleared while the bars are still visible; after updateVisibility() has hidden
    // them, focusableButtons() is empty and setButtonFocus() would reach no button.
    setButtonFocus(-1);
    updateVisibility();
    emit controlsVisibleChanged(false);
}

void PlayerControlBar::setPictureMode(bool on)
{
    if (on == m_pictureMode)
        return;
    // The mode is set first so that hideControls() already updates the visibility for the new
    // mode. The controls start hidden either way and come back with the next press or move.
    m_pictureMode = on;
    closeSidePanel();
    hideControls();
    if (QWidget *top = window(); top && top != this) {
        if (on)
            WindowManager::enterPictureWindow(top, m_pictureCorner);
        else
            WindowManager::leavePictureWindow(top);
    }
    updateVisibility();
    emit pictureModeChanged(on);
    if (m_onPictureMode)
        m_onPictureMode(on);
    if (!m_preview)
        setFocus(Qt::OtherFocusReason);
}

void PlayerControlBar::openSidePanel()
{
    if (m_pictureMode || isSmall())
        return;
    m_panel->setValues(m_rate, m_pictureCorner, m_subtitleSize, m_aspect);
    m_panel->show();
    m_panel->raise();
    m_panel->setFocus(Qt::OtherFocusReason);
}

void PlayerControlBar::closeSidePanel()
{
    if (!m_panel->isVisibleTo(this))
        return;
    m_panel->hide();
    if (!m_preview)
        setFocus(Qt::OtherFocusReason);
}

void PlayerControlBar::chooseRate(double rate)
{
    if (rate == m_rate)
        return;
    m_rate = rate;
    if (PlayerEngine *engine = m_engine.data())
        engine->setRate(rate);
}

void PlayerControlBar::choosePictureCorner(int corner)
{
    // Brought into range before the comparison, so a number that maps to the present corner causes
    // no write. The new corner applies when picture mode is next entered.
    corner = PlayerRules::pictureCorner(corner);
    if (corner == m_pictureCorner)
        return;
    m_pictureCorner = corner;
    if (ServiceRegistry::instance().isRegistered<StorageRepository>())
        locator<StorageRepository>().saveCoreData(QString::fromLatin1(StorageKeys::pipPosition),
                                                  QString::number(corner));
}

void PlayerControlBar::chooseSubtitleSize(double size)
{
    m_subtitleSize = PlayerRules::snapSubtitleSize(size);
    // The running video keeps its size; players read the new one when they next start.
    if (ServiceRegistry::instance().isRegistered<StorageRepository>())
        locator<StorageRepository>().saveCoreData(QString::fromLatin1(StorageKeys::subtitleSize),
                                                  PlayerRules::subtitleSizeText(m_subtitleSize));
}

void PlayerControlBar::chooseAspect(int aspect)
{
    if (aspect == m_aspect || (aspect != 0 && aspect != 1))
        return;
    m_aspect = aspect;
    applyWindowShape(aspect);
}

void PlayerControlBar::applyWindowShape(int aspect)
{
    QWidget *top = window();
    if (!top || top == this)
        return;
    const QSize size = aspect == 1 ? PlayerRules::tallWindowSize : PlayerRules::normalWindowSize;
    if (aspect == 1) {
        // The window's own minimum is saved once, as a valid size; an invalid QSize means nothing
        // is saved. A second call with aspect 1 thus cannot record the lowered minimum as the
        // original.
        if (!m_minimumBeforeShape.isValid())
            m_minimumBeforeShape = top->minimumSize();
        // Each side is lowered to the target where it is larger, since a window cannot be resized
        // below its minimum. For instance, a minimum of 800 x 600 with a target of 500 x 900
        // becomes 500 x 600.
        top->setMinimumSize(m_minimumBeforeShape.boundedTo(size));
    } else if (m_minimumBeforeShape.isValid()) {
        top->setMinimumSize(m_minimumBeforeShape);
        m_minimumBeforeShape = QSize();
    }
    WindowManager::resizeCentred(top, size);
}

void PlayerControlBar::openSubtitleDialog()
{
    PlayerEngine *engine = m_engine.data();
    if (!engine)
        return;
    // The dialog can outlast the bar or the engine, and either can go without the other, so each
    // has its own guarded pointer.
    QPointer<PlayerControlBar> guard(this);
    QPointer<PlayerEngine> target(engine);
    playerRepository().setSubtitle(this, *engine, [guard, target](const MediaTrack &track) {
        if (target)
            target->setSubtitleTrack(track.id);
        if (guard)
            guard->refresh();
    });
}

void PlayerControlBar::openAudioDialog()
{
    PlayerEngine *engine = m_engine.data();
    if (!engine)
        return;
    QPointer<PlayerEngine> target(engine);
    playerRepository().setAutioTrack(this, *engine, [target](const MediaTrack &track) {
        if (target)
            target->setAudioTrack(track.id);
    });
}

// ---------------------------------------------------------------- keys and pointer

void PlayerControlBar::setButtonFocus(int index)
{
    // Marks the button at index and unmarks the others; an index outside the list, such as -1,
    // clears them all and is stored as -1.
    const QList<PlayerButton *> buttons = focusableButtons();
    for (int i = 0; i < buttons.size(); ++i)
        buttons.at(i)->setFocused(i == index);
    m_buttonFocus = index >= 0 && index < buttons.size() ? index : -1;
}

void PlayerControlBar::moveButtonFocus(int delta)
{
    // Controls first: while they are hidden the button list is empty.
    showControls();
    const QList<PlayerButton *> buttons = focusableButtons();
    if (buttons.isEmpty())
        return;
    const int count = int(buttons.size());
    // With nothing marked, forward starts at 0 and backward at the last button. Otherwise the
    // index wraps; adding count keeps the sum from going negative. With 10 buttons, 9 and +1 give
    // 20 % 10 = 0, and 0 and -1 give 9 % 10 = 9.
    const int next = m_buttonFocus < 0 ? (delta > 0 ? 0 : count - 1) : (m_buttonFocus + delta + count) % count;
    setButtonFocus(next);
}

bool PlayerControlBar::focusNextPrevChild(bool)
{
    // Tab moves through the bar's own buttons (keyPressEvent).
    return false;
}

void PlayerControlBar::keyPressEvent(QKeyEvent *event)
{
    // An ignored key goes on to the parent, so the host of a preview still gets its keys.
    if (handleKey(event))
        event->accept();
    else
        event->ignore();
}

bool PlayerControlBar::handleKey(QKeyEvent *event)
{
    if (m_preview)
        return false;
    // Repeats count as handled but do nothing, so holding a key gives one step and the parent does
    // not see the rest.
    if (event->isAutoRepeat())
        return true;
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Back:
        // In picture mode the key is used up without effect; the mode is left through its own
        // button.
        if (!m_pictureMode)
            back();
        break;
    case Qt::Key_Space:
        togglePlay();
        break;
    case Qt::Key_Right:
        seekForward();
        break;
    case Qt::Key_Left:
        seekBackward();
        break;
    case Qt::Key_Up:
        volumeUp();
        break;
    case Qt::Key_Down:
        volumeDown();
        break;
    case Qt::Key_Tab:
        if (!m_pictureMode)
            moveButtonFocus(1);
        break;
    case Qt::Key_Backtab:
        if (!m_pictureMode)
            moveButtonFocus(-1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select: {
        const QList<PlayerButton *> buttons = focusableButtons();
        // The index is tested against the list as it is now, since buttons can have been hidden
        // after the mark was set. With no mark or hidden controls, the press brings the controls
        // up.
        if (m_controlsVisible && m_buttonFocus >= 0 && m_buttonFocus < buttons.size())
            buttons.at(m_buttonFocus)->activate();
        else
            showControls();
        break;
    }
    default:
        return false;
    }
    return true;
}

void PlayerControlBar::mousePressEvent(QMouseEvent *event)
{
    if (m_pictureMode) {
        showControls();
        if (event->button() == Qt::LeftButton) {
            // The whole area drags the small window.
            QWindow *handle = window()->windowHandle();
            // The window system moves the window if it can; if it refuses, mouseMoveEvent() does
            // it by hand with this offset. Pointer at 500,400 and frame corner at 420,350 give
            // 80,50, so a pointer at 510,405 moves the window to 430,355.
            if (!handle || !handle->startSystemMove()) {
                m_dragging = true;
                m_dragOffset = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
            }
        }
        event->accept();
        return;
    }
    if (m_preview) {
        // Taps belong to the host (the live screen opens full-window play on a click).
        event->ignore();
        return;
    }
    // A press outside the open panel only closes it and does not bring up the controls as well.
    if (m_panel->isVisibleTo(this) && !m_panel->geometry().contains(event->position().toPoint())) {
        closeSidePanel();
        event->accept();
        return;
    }
    showControls();
    event->accept();
}

void PlayerControlBar::mouseMoveEvent(QMouseEvent *event)
{
    // m_dragging is set only when the window system did not take over the move, so the two ways do
    // not act together.
    if (m_pictureMode && m_dragging && (event->buttons() & Qt::LeftButton)) {
        window()->move(event->globalPosition().toPoint() - m_dragOffset);
        event->accept();
        return;
    }
    showControls();
    QWidget::mouseMoveEvent(event);
}

void PlayerControlBar::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    if (m_preview)
        event->ignore();
    else
        event->accept();
}

void PlayerControlBar::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // The side panel keeps the controls while it is open.
    if (!m_panel->isVisibleTo(this))
        hideControls();
}

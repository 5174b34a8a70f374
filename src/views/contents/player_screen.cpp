#include "views/contents/player_screen.h"

#include "blocs/content/content_bloc.h"
#include "blocs/episods/episods_bloc.h"
#include "l10n/app_localizations.h"
#include "platform/media/video_view.h"
#include "repositories/player/player_repository.h"
#include "repositories/player/player_rules.h"
#include "shared/config/app_values.h"
#include "shared/config/service_registry.h"
#include "shared/widgets/app_dialogs.h"
#include "shared/widgets/background_widget.h"
#include "shared/widgets/navigator.h"
#include "views/contents/player_episod_list.h"
#include "views/contents/player_file_list.h"

#include <QFileInfo>
#include <QFuture>
#include <QKeyEvent>
#include <QLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <cmath>

namespace {

PlayerRepository &playerRepository()
{
    if (ServiceRegistry::instance().isRegistered<PlayerRepository>())
        return locator<PlayerRepository>();
    static PlayerRepository fallback;
    return fallback;
}

QString l10nText(const char *key)
{
    return appLocalizations().text(QString::fromLatin1(key));
}

} // namespace

PlayerScreen *PlayerScreen::forMovie(const ContentModelPtr &movie)
{
    return new PlayerScreen(ContentsType::movie, PlayerContent{nullptr, movie, nullptr, {}});
}

PlayerScreen *PlayerScreen::forEpisod(const EpisodModelPtr &episod)
{
    return new PlayerScreen(ContentsType::episod, PlayerContent{nullptr, nullptr, episod, {}});
}

PlayerScreen *PlayerScreen::forFile(const QString &path)
{
    return new PlayerScreen(ContentsType::file, PlayerContent{nullptr, nullptr, nullptr, path});
}

EpisodModelList PlayerScreen::seasonEpisods(const EpisodsState &state)
{
    EpisodModelList list;
    if (state.selectedSeasonIndex < 0 || state.selectedSeasonIndex >= state.seasons.size()
        || !state.seasons.at(state.selectedSeasonIndex))
        return list;
    const QString season = state.seasons.at(state.selectedSeasonIndex)->seasonNumber;
    for (const EpisodModelPtr &episod : state.episods) {
        if (episod && episod->season.toString() == season)
            list.append(episod);
    }
    return list;
}

PlayerScreen::PlayerScreen(ContentsType contentType, const PlayerContent &content, QWidget *parent)
    : Page(parent)
    , m_contentType(contentType)
    , m_content(content)
{
    setLayoutDirection(Qt::LeftToRight);
    // Laid out at the size it will be shown at: the video view then gets its OpenGL framebuffer
    // once, instead of once per size the layout passes through while the page is pushed.
    if (const Navigator *nav = Navigator::main())
        resize(nav->size());
    m_engine = new MpvPlayer(MpvPlayer::Buffer::own, this);

    m_stage = new QWidget;
    m_stage->setAutoFillBackground(true);
    QPalette palette = m_stage->palette();
    palette.setColor(QPalette::Window, Qt::black);
    m_stage->setPalette(palette);
    m_frame = new BackgroundWidget(m_stage, true, this);

    PlayerRepository &repo = playerRepository();
    SubtitleStyle style;
    style.visible = repo.getSubtitleEnabled();
    style.size = repo.getSubtitleSize();
    style.color = repo.getSubtitleColor(false);
    style.background = repo.getSubtitleColor(true);
    style.padding = QMargins(20, 20, 20, 20);
    m_view = new VideoView(m_stage);
    m_view->setSubtitleStyle(style);
    m_view->setEngine(m_engine.data());

    if (m_contentType == ContentsType::file) {
        listFolder(m_content.filePath);
    } else {
        m_resumeFraction = m_contentType == ContentsType::movie ? (m_content.movie ? m_content.movie->progress : 0.0)
                                                                 : (m_content.episod ? m_content.episod->progress : 0.0);
        connect(m_engine.data(), &PlayerEngine::positionChanged, this, &PlayerScreen::onPosition);
    }

    PlayerControlBarOptions options;
    options.player = m_engine.data();
    options.contentType = m_contentType;
    options.content = m_content;
    options.preview = false;
    options.videoView = m_view;
    QPointer<PlayerScreen> guard(this);
    options.onBack = [guard] {
        if (guard)
            guard->goBack();
    };
    options.onSkip = [guard](bool next) {
        if (guard)
            guard->onSkip(next);
    };
    if (m_contentType != ContentsType::movie) {
        options.onShowList = [guard] {
            if (guard)
                guard->showList();
        };
    }
    options.onRetry = [guard] {
        // Recordings are not reopened; the page only redraws.
        if (guard)
            guard->update();
    };
    options.onPictureMode = [guard](bool on) {
        if (!guard)
            return;
        guard->m_titleBarShown = !on;
        guard->m_frame->setTitleBarVisible(!on);
    };
    auto *bar = new PlayerControlBar(std::move(options));
    m_bar = bar;
    m_view->setControlsLayer(bar);

    open(true);
}

PlayerScreen::~PlayerScreen()
{
    // The view (with the bar) goes before the engine it draws.
    delete m_frame;
    m_frame = nullptr;
}

QCoro::Task<void> PlayerScreen::listFolder(QString path)
{
    QPointer<PlayerScreen> self(this);
    // A huge or slow folder must not hold the window: the listing runs on a worker thread.
    QFuture<QStringList> listing = QtConcurrent::run([path] { return PlayerRules::videoFilesBeside(path); });
    const QStringList files = co_await listing;
    if (!self)
        co_return;
    m_folderFiles = files;
    m_folderListed = true;
    emit folderListed();
    if (m_pendingSkip) {
        const auto [next, index] = *m_pendingSkip;
        m_pendingSkip.reset();
        onSkip(next, index);
    }
}

void PlayerScreen::open(bool selectSubtitles)
{
    MpvPlayer *engine = m_engine.data();
    if (!engine)
        return;
    PlayerRepository &repo = playerRepository();
    bool started = false;
    switch (m_contentType) {
    case ContentsType::file:
        m_address = m_content.filePath;
        started = engine->openLocalFile(m_address);
        break;
    case ContentsType::movie:
        m_address = m_content.movie ? repo.movieUrl(*m_content.movie) : QString();
        started = engine->open(m_address, AppConstants::USER_AGENT,
            m_content.movie ? repo.movieHeaders(*m_content.movie) : QString());
        break;
    case ContentsType::episod:
        m_address = m_content.episod ? repo.episodUrl(*m_content.episod) : QString();
        started = engine->open(m_address, AppConstants::USER_AGENT,
            m_content.episod ? repo.episodHeaders(*m_content.episod) : QString());
        break;
    default:
        break;
    }
    // Failures are the control bar's to show (its watchdog sees a stream that does not start).
    if (started && selectSubtitles)
        engine->setSubtitleTrack(QStringLiteral("auto"));
}

void PlayerScreen::updateBar()
{
    if (PlayerControlBar *bar = m_bar.data())
        bar->setContent(m_contentType, m_content);
    update();
}

// ---------------------------------------------------------------- resume

void PlayerScreen::onPosition(double seconds)
{
    // The offer is a share of the duration: without it the question would offer 00:00.
    const MpvPlayer *engine = m_engine.data();
    if (m_contentType == ContentsType::file || m_resumeAsked || std::floor(seconds) <= 1 || !engine
        || engine->duration() < 1.0)
        return;
    m_resumeAsked = true;
    if (m_resumeFraction > 0)
        askResume();
}

void PlayerScreen::askResume()
{
    MpvPlayer *engine = m_engine.data();
    if (!engine || !Navigator::main())
        return;
    const qint64 offer = PlayerRules::resumeOfferSeconds(engine->duration(), m_resumeFraction);
    const QString message = l10nText("resume_plyaback_from_ast_position") + u'\n'
        + PlayerRules::resumePositionText(offer);
    QPointer<MpvPlayer> target(engine);
    showYesNoAlertDialog(
        [target, offer] {
            if (target)
                target->seek(double(offer));
        },
        message, l10nText("resume"), 270);
}

void PlayerScreen::addToContinue()
{
    MpvPlayer *engine = m_engine.data();
    if (!engine || m_contentType == ContentsType::file)
        return;
    const PlayerRules::ResumeDecision decision = PlayerRules::resumeDecision(engine->position(), engine->duration());
    if (decision.action == PlayerRules::ResumeAction::none)
        return;
    const auto &registry = ServiceRegistry::instance();
    if (m_contentType == ContentsType::movie && m_content.movie && registry.isRegistered<ContentBloc>()) {
        const QString id = m_content.movie->id.toString();
        if (decision.action == PlayerRules::ResumeAction::save)
            locator<ContentBloc>().addToContinueMovies(id, decision.fraction);
        else
            locator<ContentBloc>().removeFromContinueMovies(id);
    } else if (m_contentType == ContentsType::episod && m_content.episod && registry.isRegistered<EpisodsBloc>()
               && decision.action == PlayerRules::ResumeAction::save) {
        // In the last 30 s an episode keeps its entry as it is.
        locator<EpisodsBloc>().addToContinueEpisods(
            m_content.episod->seriesId.toString() + u':' + m_content.episod->id.toString(), decision.fraction);
    }
}

// ---------------------------------------------------------------- skipping

void PlayerScreen::onSkip(bool next, int chosenIndex)
{
    const auto &registry = ServiceRegistry::instance();
    if (m_contentType == ContentsType::file) {
        if (!m_folderListed) {
            // The folder is still being listed: the skip waits for it.
            m_pendingSkip = std::make_pair(next, chosenIndex);
            return;
        }
        QString target;
        if (chosenIndex >= 0) {
            target = m_folderFiles.value(chosenIndex);
        } else if (m_folderFiles.size() >= 2) {
            const int at = PlayerRules::neighbourIndex(int(m_folderFiles.size()),
                                                       PlayerRules::indexOfPath(m_folderFiles, m_content.filePath), next);
            if (at >= 0)
                target = m_folderFiles.at(at);
        }
        if (target.isEmpty())
            return;
        m_content.filePath = target;
    } else if (m_contentType == ContentsType::movie) {
        if (!m_content.movie || !registry.isRegistered<ContentBloc>())
            return;
        addToContinue();
        const QString category = m_content.movie->categoryId.toString();
        const QString id = m_content.movie->id.toString();
        ContentModelList candidates;
        int current = -1;
        for (const ContentModelPtr &movie : locator<ContentBloc>().state().movies) {
            if (!movie || movie->categoryId.toString() != category)
                continue;
            if (current < 0 && movie->id.toString() == id)
                current = int(candidates.size());
            candidates.append(movie);
        }
        const int at = PlayerRules::neighbourIndex(int(candidates.size()), current, next);
        if (at < 0)
            return;
        m_content.movie = candidates.at(at);
        m_resumeFraction = m_content.movie->progress;
        m_resumeAsked = false;
        locator<ContentBloc>().watched(ContentsType::movie, m_content.movie->id.toString());
    } else if (m_contentType == ContentsType::episod) {
        if (!m_content.episod || !registry.isRegistered<EpisodsBloc>())
            return;
        addToContinue();
        const EpisodModelList candidates = seasonEpisods(locator<EpisodsBloc>().state());
        int at = -1;
        if (chosenIndex >= 0) {
            at = chosenIndex < candidates.size() ? chosenIndex : -1;
        } else {
            int current = -1;
            for (int i = 0; i < candidates.size(); ++i) {
                if (candidates.at(i)->id.toString() == m_content.episod->id.toString()) {
                    current = i;
                    break;
                }
            }
            at = PlayerRules::neighbourIndex(int(candidates.size()), current, next);
        }
        if (at < 0)
            return;
        m_content.episod = candidates.at(at);
        m_resumeFraction = m_content.episod->progress;
        m_resumeAsked = false;
        EpisodsBloc &episods = locator<EpisodsBloc>();
        episods.selectEpisod(false, at);
        episods.watched(m_content.episod->seriesId.toString() + u'-' + m_content.episod->id.toString());
    } else {
        return;
    }
    updateBar();
    emit contentChanged();
    open(false);
}

// ---------------------------------------------------------------- back and the strip

void PlayerScreen::goBack()
{
    if (m_closing)
        return;
    m_closing = true;
    addToContinue();
    if (MpvPlayer *engine = m_engine.data())
        engine->dispose();
    closePage();
}

void PlayerScreen::showList()
{
    if (m_strip)
        return;
    PlayerStrip *strip = nullptr;
    if (m_contentType == ContentsType::file)
        strip = new PlayerFileList(m_content.filePath, m_folderFiles, m_stage);
    else if (m_contentType == ContentsType::episod)
        strip = new PlayerEpisodList(m_stage);
    else
        return;
    m_strip = strip;
    if (m_contentType == ContentsType::file && !m_folderListed) {
        // Filled in as soon as the folder has been listed.
        QPointer<PlayerStrip> target(strip);
        connect(this, &PlayerScreen::folderListed, strip, [this, target] {
            if (!target)
                return;
            QList<PlayerStrip::Item> items;
            for (const QString &file : m_folderFiles)
                items.append({QFileInfo(file).fileName(), QString(), QStringLiteral("video.png")});
            target->setItems(items);
            target->setInitialIndex(PlayerRules::indexOfPath(m_folderFiles, m_content.filePath));
        });
    }
    connect(strip, &PlayerStrip::chosen, this, &PlayerScreen::closeList);
    layoutVideo();
    strip->show();
    strip->raise();
    strip->setFocus(Qt::OtherFocusReason);
}

void PlayerScreen::closeList(int choice)
{
    if (PlayerStrip *strip = m_strip.data()) {
        m_strip.clear();
        strip->hide();
        strip->deleteLater();
    }
    if (PlayerControlBar *bar = m_bar.data())
        bar->setFocus(Qt::OtherFocusReason);
    if (choice >= 0) {
        PlayerCounters::shared().reset();
        onSkip(true, choice);
    }
}

// ---------------------------------------------------------------- drawing and keys

void PlayerScreen::layoutVideo()
{
    m_frame->setGeometry(rect());
    // The stage's size comes from the frame's layout: settled now, the view is placed at its
    // final size at once (each size it passes through costs it a new framebuffer and a render).
    if (QLayout *layout = m_frame->layout())
        layout->activate();
    m_view->setGeometry(m_stage->rect());
    if (PlayerStrip *strip = m_strip.data()) {
        const int h = std::min(m_stage->height(), strip->sizeHint().height());
        strip->setGeometry(0, m_stage->height() - h, m_stage->width(), h);
    }
}

void PlayerScreen::resizeEvent(QResizeEvent *event)
{
    Page::resizeEvent(event);
    layoutVideo();
    // The stage gets its size from the frame's layout; place the view once it has it.
    QMetaObject::invokeMethod(this, [this] { layoutVideo(); }, Qt::QueuedConnection);
}

void PlayerScreen::pageActivated()
{
    if (PlayerStrip *strip = m_strip.data())
        strip->setFocus(Qt::OtherFocusReason);
    else if (PlayerControlBar *bar = m_bar.data())
        bar->setFocus(Qt::OtherFocusReason);
}

void PlayerScreen::keyPressEvent(QKeyEvent *event)
{
    // Keys that reach the page while the bar lost the focus are the bar's. They are handed to it
    // directly: sending the event would pass the keys the bar does not use back up through the
    // page, which would send them again, for as long as the bar cannot take the focus (a window
    // the system does not count as active).
    PlayerControlBar *bar = m_bar.data();
    if (bar && !m_strip && !bar->hasFocus()) {
        bar->setFocus(Qt::OtherFocusReason);
        if (bar->handleKey(event)) {
            event->accept();
            return;
        }
    }
    event->ignore();
}

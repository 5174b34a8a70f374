/*
 * Drives one video surface and its control bar, deciding on each change of inputs whether a stream
 * must be opened or merely played or paused. rebuild() is the central path: it stores the inputs,
 * picks the address, opens it if needed, then brings engine, bar, watchdog and picture into line.
 * The bar's callbacks leave as signals, except that a programme skip moves the content state's
 * selection and rebuilds right here. The engine may be lent and vanish before the player, so it is
 * held by a guarded pointer that is tested before use.
 */
#include "views/channels/channel_player.h"

#include "blocs/content/content_bloc.h"
#include "platform/media/mpv_player.h"
#include "platform/media/video_view.h"
#include "repositories/player/player_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_values.h"
#include "shared/config/service_registry.h"
#include "shared/widgets/app_dialogs.h"
#include "views/widgets/player_control_bar.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

// Callers get a valid reference either way: without a registered repository, one local instance is
// built on first use and kept.
PlayerRepository &playerRepository()
{
    if (ServiceRegistry::instance().isRegistered<PlayerRepository>())
        return locator<PlayerRepository>();
    static PlayerRepository fallback;
    return fallback;
}

// Null while no content bloc is registered, so callers test the pointer before they read the
// selection or the programmes.
const ContentState *contentState()
{
    return ServiceRegistry::instance().isRegistered<ContentBloc>() ? &locator<ContentBloc>().state() : nullptr;
}

} // namespace

ChannelPlayer::ChannelPlayer(MpvPlayer *player, ContentsType contentType, bool disposeOnBack, QWidget *parent)
    : QWidget(parent)
    , m_engine(player)
    , m_contentType(contentType)
    , m_isProgram(contentType == ContentsType::program)
    , m_disposeOnBack(disposeOnBack)
{
    // Fixed so that a right-to-left language does not mirror the player and the children that
    // inherit its direction.
    setLayoutDirection(Qt::LeftToRight);
    // Qt no longer erases the background first, so paintEvent() has to go on filling the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (!player) {
        m_engine = new MpvPlayer(MpvPlayer::Buffer::own, this);
        m_ownsEngine = true;
    }

    PlayerRepository &repo = playerRepository();
    SubtitleStyle style;
    style.visible = repo.getSubtitleEnabled();
    style.size = repo.getSubtitleSize();
    style.color = repo.getSubtitleColor(false);
    style.background = repo.getSubtitleColor(true);
    style.padding = QMargins(16, 0, 16, 24);

    m_view = new VideoView(this);
    m_view->setSubtitleStyle(style);
    m_view->setEngine(m_engine.data());

    PlayerControlBarOptions options;
    options.player = m_engine.data();
    options.contentType = contentType;
    options.preview = false;
    options.videoView = m_view;
    // The bar holds on to these callbacks, so each one tests a guarded pointer and does nothing
    // once the player is gone.
    QPointer<ChannelPlayer> guard(this);
    options.onBack = [guard] {
        if (guard)
            guard->back();
    };
    options.onSkip = [guard](bool next) {
        if (guard)
            guard->skip(next);
    };
    options.onRetry = [guard] {
        if (guard)
            emit guard->retryRequested();
    };
    options.onPictureMode = [guard](bool on) {
        if (guard)
            emit guard->pictureModeChanged(on);
    };
    auto *bar = new PlayerControlBar(std::move(options));
    m_bar = bar;
    m_view->setControlsLayer(bar);
}

ChannelPlayer::~ChannelPlayer()
{
    // The view goes first (with its children); an owned engine is a child and follows.
    delete m_view;
    m_view = nullptr;
}

// Live television needs the channel alone. Catch-up adds the programme at the state's selected
// index, or null when there is no state, no list or the index lies outside it: index 5 in a list
// of 5 still calls programUrl(), with a null programme.
QString ChannelPlayer::chooseAddress() const
{
    const ChannelModelPtr &channel = m_inputs.channel;
    if (!channel)
        return {};
    PlayerRepository &repo = playerRepository();
    if (!m_isProgram)
        return repo.channelUrl(*channel);
    const ProgramModel *program = nullptr;
    if (const ContentState *state = contentState(); state && state->programs) {
        const int index = state->selectedProgramIndex;
        if (index >= 0 && index < state->programs->size())
            program = state->programs->at(index).get();
    }
    return repo.programUrl(*channel, program);
}

void ChannelPlayer::rebuild(const Inputs &inputs)
{
    // Each stay in full window may be left once: going full window again arms back anew.
    if (m_inputs.preview && !inputs.preview)
        m_backReported = false;
    m_inputs = inputs;
    MpvPlayer *engine = m_engine.data();
    const bool wantPlay = inputs.active && inputs.autoPlay;
    m_address = chooseAddress();
    // Without an address the engine keeps what it has loaded; only the play or pause further down
    // reaches it.
    if (engine && !m_address.isEmpty()) {
        const QString current = engine->currentUrl();
        const bool sameMedia = !current.isEmpty() && current == m_address;
        // A stream that neither plays nor loads has stopped (ended, broke off, or was paused while
        // the page was covered: live television resumes live).
        const bool stopped = !engine->playing() && !engine->buffering();
        // A different address is opened even while inactive, and the pause below then holds it.
        // The same address is opened again only when it has stopped and should play.
        if (!sameMedia || (stopped && wantPlay)) {
            ++m_openCount;
            const QString headers = m_inputs.channel ? playerRepository().channelHeaders(*m_inputs.channel) : QString();
            if (engine->open(m_address, AppConstants::USER_AGENT, headers))
                engine->setSubtitleTrack(QStringLiteral("auto"));
        }
    }
    if (engine) {
        if (wantPlay)
            engine->play();
        else
            engine->pause();
    }
    if (PlayerControlBar *bar = m_bar.data()) {
        PlayerContent content;
        content.channel = inputs.channel;
        bar->setContent(m_contentType, content);
        bar->setPreview(inputs.preview);
        // A paused, covered or black player has nothing to watch over.
        bar->watchdog()->setStopped(!wantPlay);
    }
    // The shown player takes the picture of a shared engine back from another view.
    if (engine && isVisible())
        m_view->claimPicture();
    m_view->setVisible(inputs.autoPlay);
    update();
}

// The stored inputs are compared with themselves in rebuild(), so a reload never arms back()
// again.
void ChannelPlayer::reload()
{
    rebuild(m_inputs);
}

// The engine is disposed before the once-only check, so a repeated call still disposes it but
// sends no second signal.
void ChannelPlayer::back()
{
    if (m_disposeOnBack) {
        if (MpvPlayer *engine = m_engine.data())
            engine->dispose();
    }
    if (m_backReported)
        return;
    // Set before the signal goes out, since a connected slot may lead back into this method.
    m_backReported = true;
    emit backRequested();
}

void ChannelPlayer::skip(bool next)
{
    if (!m_isProgram) {
        emit skipRequested(next);
        return;
    }
    const ContentState *state = contentState();
    const ProgramModelList programs = state && state->programs ? *state->programs : ProgramModelList{};
    const int index = state ? state->selectedProgramIndex : -1;
    int target = -1;
    // With 5 programmes, next stops at index 4 and previous at index 0. Index -1, nothing
    // selected, lets next go to 0, but with an empty list -1 >= -1 holds and next returns.
    if (next) {
        if (index >= programs.size() - 1)
            return;
        target = index + 1;
    } else {
        if (index < 1)
            return;
        target = index - 1;
    }
    // Catches an index left over from a longer list: index 7 with 5 programmes gives target 6 for
    // previous and ends here.
    if (target < 0 || target >= programs.size())
        return;
    // A null entry is refused like one without an archive, and the selection stays where it was.
    if (!programs.at(target) || !programs.at(target)->hasArchive) {
        const QString message = QStringLiteral("Unavailable to play the program");
        if (ServiceRegistry::instance().isRegistered<UtilRepository>())
            locator<UtilRepository>().showToast(message);
        else
            showToast(message);
        return;
    }
    // The selection moves first because reload() derives the address from it. Getting this far
    // means programmes were found in the state, so the bloc is registered.
    locator<ContentBloc>().selectProgram(target);
    reload();
}

void ChannelPlayer::layoutChildren()
{
    // Only the view is sized; the bar was handed to it as its controls layer.
    m_view->setGeometry(rect());
}

void ChannelPlayer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void ChannelPlayer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    layoutChildren();
    // rebuild() claims the picture only for a visible player, so one that was rebuilt while hidden
    // has to claim it when it appears.
    m_view->claimPicture();
}

void ChannelPlayer::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a preview reports clicks; in full window the event just goes on to the base class.
    if (event->button() == Qt::LeftButton && m_inputs.preview)
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

void ChannelPlayer::paintEvent(QPaintEvent *)
{
    // The black box while not auto-playing, and behind the picture's letterbox.
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
}

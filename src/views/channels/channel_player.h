#pragma once

#include "models/channel_model.h"
#include "models/contents_type.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/media/mpv_player.h"
class PlayerControlBar;
class VideoView;

// The video surface for live television (kind channel) and for one catch-up programme (kind
// program), with the control bar over the picture.
//
// Engine: pass the instance to use (the contents shell lends its shared 64 MiB instance to the
// live channels screen; the player never deletes a lent one), or nullptr to let the player
// create its own 32 MiB instance, which it deletes with itself. disposeOnBack (the catch-up page)
// disposes the instance in use when the user leaves through the control bar.
//
// Hosting:
//   auto *player = new ChannelPlayer(shellEngine, ContentsType::channel, false, parent);
//   connect(player, &ChannelPlayer::backRequested, ...);      // leave full window / close page
//   connect(player, &ChannelPlayer::skipRequested, ...);      // zap (live); catch-up skips itself
//   connect(player, &ChannelPlayer::retryRequested, ...);     // redraw, then call rebuild() again;
//                                                             // at least: player, &ChannelPlayer::reload
//   connect(player, &ChannelPlayer::pictureModeChanged, ...); // hide your title bar while true
//   connect(player, &ChannelPlayer::clicked, ...);            // a click on the preview
//   player->rebuild({channel, active, preview, autoPlay});    // every time your inputs change
//
// rebuild() opens the stream only when the address differs or the engine has stopped, so
// rebuilding for focus moves or list scrolling never interrupts a playing channel. It plays while
// active and autoPlay are both set and pauses otherwise; without autoPlay it shows a black box.
// Full window: keep one player and give it the whole page with preview = false (it then takes
// the keyboard); or build a second player on the same engine: the shown one takes the picture.
// Catch-up reads the programme at the content state's selectedProgramIndex; previous/next skip
// within the content state's programmes (a programme without archive is refused with a toast).
//
// Threading: UI thread only.
class ChannelPlayer : public QWidget
{
    Q_OBJECT
public:
    struct Inputs {
        ChannelModelPtr channel;
        bool active = true;
        bool preview = false;
        bool autoPlay = true;
    };

    ChannelPlayer(MpvPlayer *player, ContentsType contentType, bool disposeOnBack, QWidget *parent = nullptr);
    ~ChannelPlayer() override;

    void rebuild(const Inputs &inputs);
    const Inputs &inputs() const { return m_inputs; }
    // rebuild() with the inputs as they are (after a retry or a programme skip).
    void reload();

    MpvPlayer *engine() const { return m_engine.data(); }
    bool ownsEngine() const { return m_ownsEngine; }
    VideoView *videoView() const { return m_view; }
    PlayerControlBar *controlBar() const { return m_bar.data(); }
    ContentsType contentType() const { return m_contentType; }
    // The address chosen by the last rebuild ("" when none could be built).
    QString address() const { return m_address; }
    // How many times a stream was opened (rebuilds that reused the playing stream do not count).
    int openCount() const { return m_openCount; }

    // What the control bar's previous/next do: zap for live television, programme skip for
    // catch-up.
    void skip(bool next);
    // What the control bar's back does: backRequested once per stay in full window (a rebuild
    // from preview to full window arms it again).
    void back();

signals:
    void backRequested();
    void skipRequested(bool next);
    void retryRequested();
    void pictureModeChanged(bool on);
    void clicked();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString chooseAddress() const;
    void layoutChildren();

    QPointer<MpvPlayer> m_engine;
    bool m_ownsEngine = false;
    ContentsType m_contentType;
    bool m_isProgram;
    bool m_disposeOnBack;
    bool m_backReported = false;
    Inputs m_inputs;
    QString m_address;
    int m_openCount = 0;
    VideoView *m_view = nullptr;
    QPointer<PlayerControlBar> m_bar;
};

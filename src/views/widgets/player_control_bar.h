#pragma once

#include "models/channel_model.h"
#include "models/content_model.h"
#include "models/contents_type.h"
#include "models/episod_model.h"
#include "repositories/player/player_engine.h"
#include "repositories/player/player_rules.h"
#include "repositories/player/player_watchdog.h"

#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class BackBtn;
class LiveTimeLine;
class LoadingWidget;
class NetworkImage;
class NosignalWidget;
class PlayerButton;
class PlayerSeekBar;
class PlayerSidePanel;
class ProgrammeRow;
class QLabel;
class QTimer;
class TimeCounter;
class VideoView;
class VolumeSlider;

// What a player plays; the field matching the kind is set.
struct PlayerContent {
    ChannelModelPtr channel;   // channel, program (the channel whose archive plays)
    ContentModelPtr movie;     // movie
    EpisodModelPtr episod;     // episod
    QString filePath;          // file
};

// Everything a host gives the control bar.
struct PlayerControlBarOptions {
    PlayerEngine *player = nullptr;          // the engine to control; not owned
    ContentsType contentType = ContentsType::channel;
    PlayerContent content;
    bool preview = false;                    // small embedded preview: no taps, no keyboard
    VideoView *videoView = nullptr;          // for the full-screen button; may be null
    std::function<void()> onBack;            // leave the player (after "Stop Playback?" for recordings)
    std::function<void(bool next)> onSkip;   // previous or next title / channel / programme
    std::function<void()> onShowList;        // open the host's strip; empty: no list button
    std::function<void()> onRetry;           // reopen (live) or redraw (recordings) after a stall
    std::function<void(bool on)> onPictureMode;
    std::unique_ptr<WatchdogClock> clock;    // the watchdog's ticks; default one per second
};

// The layer over every video: top bar (back, title, clock), middle bar (volume, picture-in-
// picture), bottom bar (programme information, seek bar, time line, buttons), the loading and
// no-signal overlays, the side panel and the picture-in-picture window. It runs the one-second
// watchdog (PlayerWatchdog with the process-wide PlayerCounters) and reports to its host through
// the actions of PlayerControlBarOptions.
//
// Hosting: put it over the video as VideoView::setControlsLayer (the view owns it then) or as a
// child covering the video. It takes the keyboard focus unless it is a preview; keys are
// Escape back, Space play/pause, Right/Left seek 10 s, Up/Down volume, Tab/Enter move through and
// press the buttons. After a skip the host passes the new title with setContent().
// The bar is laid out left-to-right in every language.
//
// Threading: UI thread. The engine may be disposed while the bar lives (it then does nothing).
class PlayerControlBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int hideAfterMs = 7000;

    explicit PlayerControlBar(PlayerControlBarOptions options, QWidget *parent = nullptr);
    ~PlayerControlBar() override;

    // --- host updates
    // The title now playing (after a skip or zap); redraws the information and the title.
    void setContent(ContentsType contentType, const PlayerContent &content);
    void setPreview(bool preview);
    bool isPreview() const { return m_preview; }

    // --- state
    PlayerStatus status() const;
    bool isStopped() const;
    bool controlsVisible() const { return m_controlsVisible; }
    // Whether the three bars are drawn now (never while small or in picture-in-picture mode).
    bool barsShown() const;
    // Whether the loading spinner or the no-signal picture is drawn now.
    bool spinnerShown() const;
    bool noSignalShown() const;
    PlayerSidePanel *sidePanel() const { return m_panel; }
    // Narrower than half the window: the bars are never shown, only the overlays.
    bool isSmall() const;
    bool pictureMode() const { return m_pictureMode; }
    int pictureCorner() const { return m_pictureCorner; }
    int aspectChoice() const { return m_aspect; }
    double rate() const { return m_rate; }
    double subtitleSize() const { return m_subtitleSize; }
    bool loop() const { return m_loop; }
    QString title() const { return m_title; }
    QString resolution() const { return m_resolution; }
    const PlayerRules::ProgrammeInfo &programmes() const { return m_programmes; }
    // The one-line reason under the no-signal picture, "" when none is known or shown.
    QString failureText() const;
    bool sidePanelOpen() const;
    PlayerWatchdog *watchdog() const { return m_watchdog; }
    PlayerEngine *engine() const { return m_engine.data(); }

    // --- what the buttons and keys do
    void back();
    void skip(bool next);
    void togglePlay();
    void seekForward();
    void seekBackward();
    void volumeUp();
    void volumeDown();
    void toggleLoop();
    void showControls();
    void hideControls();
    void setPictureMode(bool on);
    void openSidePanel();
    void closeSidePanel();
    void chooseRate(double rate);
    void choosePictureCorner(int corner);
    void chooseSubtitleSize(double size);
    void chooseAspect(int aspect);
    void openSubtitleDialog();
    void openAudioDialog();
    // Redraws everything from the engine and the content now.
    void refresh();
    // The bar's keys (see above) for a key that reached its host first; true when it was one of
    // them. Unlike sending the event, nothing is passed on to the parents.
    bool handleKey(QKeyEvent *event);

signals:
    void controlsVisibleChanged(bool visible);
    void pictureModeChanged(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void buildUi();
    void layoutChildren();
    void updateVisibility();
    void updateInfo();
    void updateTimes();
    void reportWatched();
    void onCompleted(bool completed);
    void onTick();
    void finish();
    // Resizes the window to the shape (0 = 16 : 9, 1 = 4 : 3), lowering its minimum size while
    // the narrower 4 : 3 window lasts.
    void applyWindowShape(int aspect);
    // Finds out why the stream at url failed (the server's answer) for the no-signal line.
    QCoro::Task<void> explainFailure(QString url);
    void moveButtonFocus(int delta);
    void setButtonFocus(int index);
    QList<PlayerButton *> focusableButtons() const;
    bool isLive() const { return m_contentType == ContentsType::channel; }
    bool isRecording() const { return m_contentType != ContentsType::channel; }

    QPointer<PlayerEngine> m_engine;
    QPointer<VideoView> m_view;
    ContentsType m_contentType;
    PlayerContent m_content;
    bool m_preview;
    std::function<void()> m_onBack;
    std::function<void(bool)> m_onSkip;
    std::function<void()> m_onShowList;
    std::function<void()> m_onRetry;
    std::function<void(bool)> m_onPictureMode;

    PlayerWatchdog *m_watchdog = nullptr;
    QTimer *m_hideTimer = nullptr;
    bool m_controlsVisible = false;
    bool m_pictureMode = false;
    int m_pictureCorner = 0;
    int m_aspect = 0;
    QSize m_minimumBeforeShape; // the window's minimum while 4 : 3 holds it lower; invalid otherwise
    double m_rate = 1.0;
    double m_subtitleSize = 40.0;
    bool m_loop = false;
    bool m_finished = false;
    bool m_askingBack = false;
    QString m_title;
    QString m_resolution;
    QString m_currentChannelId;
    ProgramModelList m_programList;
    PlayerRules::ProgrammeInfo m_programmes;
    PlayerRules::StreamFailure m_failure = PlayerRules::StreamFailure::none;
    bool m_explaining = false;
    int m_buttonFocus = -1;
    QPoint m_dragOffset;
    bool m_dragging = false;

    // overlays
    LoadingWidget *m_spinner = nullptr;
    NosignalWidget *m_noSignal = nullptr;
    QLabel *m_failureLabel = nullptr;
    PlayerButton *m_pipOut = nullptr;
    // bars
    QWidget *m_bars = nullptr;
    QWidget *m_topBar = nullptr;
    QWidget *m_bottomBar = nullptr;
    BackBtn *m_back = nullptr;
    QLabel *m_titleLabel = nullptr;
    TimeCounter *m_clock = nullptr;
    QWidget *m_volumeColumn = nullptr;
    PlayerButton *m_volumeUp = nullptr;
    VolumeSlider *m_volumeSlider = nullptr;
    PlayerButton *m_volumeDown = nullptr;
    PlayerButton *m_pipIn = nullptr;
    QWidget *m_infoBlock = nullptr;
    NetworkImage *m_channelIcon = nullptr;
    QLabel *m_channelName = nullptr;
    ProgrammeRow *m_programmeRow = nullptr;
    PlayerSeekBar *m_seekBar = nullptr;
    LiveTimeLine *m_liveLine = nullptr;
    QWidget *m_timeRow = nullptr;
    QLabel *m_positionLabel = nullptr;
    QLabel *m_durationLabel = nullptr;
    PlayerButton *m_audio = nullptr;
    PlayerButton *m_subtitles = nullptr;
    PlayerButton *m_previous = nullptr;
    PlayerButton *m_rewind = nullptr;
    PlayerButton *m_playPause = nullptr;
    PlayerButton *m_forward = nullptr;
    PlayerButton *m_next = nullptr;
    PlayerButton *m_loopButton = nullptr;
    PlayerButton *m_settings = nullptr;
    QWidget *m_fullScreen = nullptr;
    PlayerButton *m_listButton = nullptr;
    PlayerSidePanel *m_panel = nullptr;
};

#pragma once

#include <QColor>
#include <QMargins>
#include <QOpenGLWidget>
#include <QPointer>
#include <QString>

#include <atomic>

class MpvPlayer;
class QAbstractButton;
struct mpv_render_context;

// How the view draws subtitle text: centred at the bottom, each line on its own background box.
struct SubtitleStyle {
    bool visible = true;
    double size = 40.0;                              // text size at a 1920 x 1080 view
    QColor color = QColor::fromRgba(0xFFFFFFFF);
    QColor background = QColor::fromRgba(0xDE000000); // black at 87 %
    QMargins padding{20, 20, 20, 20};                // inset of the subtitle area
};

// The picture of one engine instance, drawn through libmpv's OpenGL render API and fitted inside
// the view with black bars; subtitles drawn by the view in the user's style; an optional controls
// layer kept on top, covering the whole view.
//
// Threading: UI thread only. Lifetime: the view and its engine may be destroyed in either order.
// An engine draws into one view at a time: binding it to a second view leaves the first black.
// When the engine is disposed the view turns black and stays usable (bind another engine).
//
// Needs an OpenGL context: a real window (X11, Wayland, Windows). Qt's offscreen platform has
// none; check canCreateOpenGLContext() first and show a message instead of the view when false.
class VideoView : public QOpenGLWidget
{
    Q_OBJECT
public:
    explicit VideoView(QWidget *parent = nullptr);
    ~VideoView() override;

    // Whether this process can create an OpenGL context; the reason in *error when not.
    static bool canCreateOpenGLContext(QString *error = nullptr);

    void setEngine(MpvPlayer *engine);
    MpvPlayer *engine() const { return m_engine.data(); }
    // Takes the engine's picture back after another view bound the same engine (two players on
    // one shared instance, such as a preview and a full-window surface).
    void claimPicture();
    // Whether the engine draws into this view now.
    bool hasPicture() const;

    void setSubtitleStyle(const SubtitleStyle &style);
    const SubtitleStyle &subtitleStyle() const { return m_style; }

    // Takes ownership of the layer, keeps it over the picture and sized to the view.
    void setControlsLayer(QWidget *layer);
    QWidget *controlsLayer() const { return m_controls.data(); }

    // The operating system's full-screen mode of the window holding this view.
    bool isFullScreenMode() const;
    void enterFullScreen();
    void exitFullScreen();
    void toggleFullScreen();
    // A white full-screen button bound to this view, for the control bar.
    QAbstractButton *createFullScreenButton(QWidget *parent);

    // Frames drawn since the view was created; for diagnostics and benchmarks.
    quint64 renderedFrames() const { return m_frames; }
    // Whether the engine's picture can be drawn (render context created).
    bool isRendering() const { return m_render != nullptr; }

signals:
    // A new video frame was drawn.
    void frameRendered();
    void fullScreenChanged(bool fullScreen);
    // The picture cannot be drawn: no OpenGL or the render API refused.
    void renderUnavailable(const QString &reason);

protected:
    void initializeGL() override;
    void paintGL() override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class MpvPlayer;
    // Frees the render context with the GL context current; called by the engine before it goes
    // (engineGoes: the engine is being disposed and keeps no video to switch off).
    void releaseRenderContext(bool engineGoes = false);
    void createRenderContext();
    void onRenderUpdate();
    void drawSubtitles();
    static void onUpdateCallback(void *ctx);

    QPointer<MpvPlayer> m_engine;
    QPointer<QWidget> m_controls;
    mpv_render_context *m_render = nullptr;
    std::atomic<bool> m_updateQueued{false};
    bool m_framePending = false;
    bool m_glReady = false;
    // Cut in the destructor: the base class frees the GL context after this class is gone.
    QMetaObject::Connection m_contextGoes;
    bool m_restoreMaximized = false;
    bool m_wasFullScreen = false;
    quint64 m_frames = 0;
    SubtitleStyle m_style;
    QString m_subText;
};

/*
 * Draws the bound engine's video through libmpv's OpenGL render API, paints subtitles over it and
 * switches the holding window in and out of full screen. A render context needs a ready GL context
 * and an engine with a handle, so initializeGL, setEngine and claimPicture each try to create one
 * and the last piece to arrive succeeds. New frames are announced on a libmpv thread, queued to
 * the UI thread as onRenderUpdate, and drawn when the repaint requested there reaches paintGL.
 * Without a render context the view paints black, and subtitles still appear.
 */
#include "platform/media/video_view.h"

#include "platform/media/mpv_player.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetricsF>
#include <QMetaObject>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QWindow>

#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <algorithm>
#include <cmath>

namespace {

// libmpv calls this for GL entry points while createRenderContext runs. It reads the thread's
// current context, so that method calls makeCurrent first; with none current each lookup gives
// null.
void *procAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(name)) : nullptr;
}

// Corner marks that point out (enter) or in (leave), drawn in white.
class FullScreenButton : public QAbstractButton
{
public:
    FullScreenButton(VideoView *view, QWidget *parent)
        : QAbstractButton(parent)
        , m_view(view)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(40, 40);
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (m_view)
                m_view->toggleFullScreen();
        });
        // Repaints on the view's signal and not on the click, because the mode can also change
        // through other callers of the view. qOverload picks the update() without arguments.
        connect(view, &VideoView::fullScreenChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(underMouse() ? QColor(255, 255, 255) : QColor(255, 255, 255, 230));
        pen.setWidthF(2.5);
        pen.setCapStyle(Qt::SquareCap);
        p.setPen(pen);
        const bool full = m_view && m_view->isFullScreenMode();
        // The 40 px button less 11 px on each side leaves an 18 px square, so each arm of a mark
        // is 6 px long.
        const QRectF r = QRectF(rect()).adjusted(11, 11, -11, -11);
        const double a = r.width() / 3.0;
        const QPointF corners[4] = {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
        // Steps from each corner towards the centre, in the same order as corners; the loop pairs
        // the two arrays by index.
        const QPointF dirs[4] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
        for (int i = 0; i < 4; ++i) {
            // Entering: marks along the edges from each corner; leaving: marks pointing inwards.
            const QPointF c = full ? corners[i] + dirs[i] * a : corners[i];
            // The signs turn the arms. Top left when entering: vertex (11, 11), arms to (17, 11)
            // and (11, 17). When leaving, the vertex moves in to (17, 17) and the arms reach back
            // to (11, 17) and (17, 11).
            const double sx = full ? -dirs[i].x() : dirs[i].x();
            const double sy = full ? -dirs[i].y() : dirs[i].y();
            QPainterPath path;
            path.moveTo(c + QPointF(sx * a, 0));
            path.lineTo(c);
            path.lineTo(c + QPointF(0, sy * a));
            p.drawPath(path);
        }
    }

private:
    // Weak, because the button belongs to the parent it was given and may outlive the view.
    QPointer<VideoView> m_view;
};

} // namespace

VideoView::VideoView(QWidget *parent)
    : QOpenGLWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(16, 9);
}

VideoView::~VideoView()
{
    disconnect(m_contextGoes);
    // Has to happen here, while the GL context still exists, and before unbindView, because it
    // still switches off the engine's video output.
    releaseRenderContext();
    if (MpvPlayer *engine = m_engine.data())
        engine->unbindView(this);
}

bool VideoView::canCreateOpenGLContext(QString *error)
{
    QOpenGLContext context;
    if (!context.create()) {
        if (error)
            *error = QStringLiteral("No OpenGL context can be created on this display.");
        return false;
    }
    QOffscreenSurface surface;
    // The surface takes the format the context really got, since makeCurrent needs the two to be
    // compatible.
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) {
        if (error)
            *error = QStringLiteral("An OpenGL context exists but cannot be made current.");
        return false;
    }
    context.doneCurrent();
    return true;
}

void VideoView::setEngine(MpvPlayer *engine)
{
    if (m_engine == engine)
        return;
    // Must come before m_engine changes: it switches off video on the engine m_engine points to,
    // which has to be the old one.
    releaseRenderContext();
    if (MpvPlayer *old = m_engine.data()) {
        old->unbindView(this);
        disconnect(old, nullptr, this, nullptr);
    }
    m_engine = engine;
    m_subText.clear();
    if (engine) {
        engine->bindView(this);
        // The signal reports only later changes, so the text already showing is fetched once.
        m_subText = engine->subtitleText();
        connect(engine, &PlayerEngine::subtitleTextChanged, this, [this](const QString &text) {
            // Stored even while subtitles are hidden, so that making them visible shows the
            // current text at once.
            m_subText = text;
            if (m_style.visible)
                update();
        });
        // Without a GL context yet, initializeGL creates the render context later.
        if (m_glReady)
            createRenderContext();
    }
    update();
}

void VideoView::claimPicture()
{
    MpvPlayer *engine = m_engine.data();
    if (!engine || engine->m_view == this)
        return;
    // createRenderContext returns early while m_render is set, so a leftover context has to go
    // first.
    releaseRenderContext();
    engine->bindView(this);
    if (m_glReady)
        createRenderContext();
    update();
}

bool VideoView::hasPicture() const
{
    const MpvPlayer *engine = m_engine.data();
    return engine && engine->m_view == this;
}

void VideoView::setSubtitleStyle(const SubtitleStyle &style)
{
    m_style = style;
    update();
}

void VideoView::setControlsLayer(QWidget *layer)
{
    // Setting the same layer again must stop here, or the lines below would delete the layer being
    // kept.
    if (m_controls == layer)
        return;
    // Deletion waits for the event loop, so a layer can be replaced from one of its own handlers.
    // Passing null just removes the current layer.
    if (QWidget *old = m_controls.data())
        old->deleteLater();
    m_controls = layer;
    if (layer) {
        // Changing the parent hides a widget, hence the show() afterwards; raise() puts it above
        // other children.
        layer->setParent(this);
        layer->setGeometry(rect());
        layer->show();
        layer->raise();
    }
}

void VideoView::resizeEvent(QResizeEvent *event)
{
    QOpenGLWidget::resizeEvent(event);
    if (QWidget *layer = m_controls.data())
        layer->setGeometry(rect());
}

void VideoView::changeEvent(QEvent *event)
{
    QOpenGLWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange || event->type() == QEvent::ParentChange) {
        const bool full = isFullScreenMode();
        // Window state events also come for minimising and maximising, and enterFullScreen and
        // exitFullScreen may have reported the change already. Comparing with the last reported
        // state gives one signal per change.
        if (full != m_wasFullScreen) {
            m_wasFullScreen = full;
            emit fullScreenChanged(full);
        }
    }
}

bool VideoView::isFullScreenMode() const
{
    return window()->isFullScreen();
}

void VideoView::enterFullScreen()
{
    QWidget *top = window();
    if (top->isFullScreen())
        return;
    // Read before showFullScreen, which clears the maximized state; exitFullScreen uses it to
    // choose how the window returns.
    m_restoreMaximized = top->isMaximized();
    top->showFullScreen();
    // If changeEvent already ran inside showFullScreen, the flag is set and the signal is not sent
    // twice.
    if (!m_wasFullScreen) {
        m_wasFullScreen = true;
        emit fullScreenChanged(true);
    }
}

void VideoView::exitFullScreen()
{
    QWidget *top = window();
    if (!top->isFullScreen())
        return;
    if (m_restoreMaximized)
        top->showMaximized();
    else
        top->showNormal();
    if (m_wasFullScreen) {
        m_wasFullScreen = false;
        emit fullScreenChanged(false);
    }
}

void VideoView::toggleFullScreen()
{
    if (isFullScreenMode())
        exitFullScreen();
    else
        enterFullScreen();
}

QAbstractButton *VideoView::createFullScreenButton(QWidget *parent)
{
    return new FullScreenButton(this, parent);
}

void VideoView::initializeGL()
{
    m_glReady = true;
    // Qt may throw the GL context away (reparenting to another window); the engine's render
    // context has to go with it.
    disconnect(m_contextGoes);
    // Direct, because the release must finish inside the signal, while the GL context still
    // exists. Clearing m_glReady then holds back setEngine and claimPicture until initializeGL
    // runs for the next context.
    m_contextGoes = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        releaseRenderContext();
        m_glReady = false;
    }, Qt::DirectConnection);
    if (m_engine)
        createRenderContext();
}

void VideoView::createRenderContext()
{
    MpvPlayer *engine = m_engine.data();
    if (m_render || !engine || !engine->handle() || !m_glReady)
        return;
    makeCurrent();
    mpv_opengl_init_params glInit{&procAddress, nullptr};
    char api[] = MPV_RENDER_API_TYPE_OPENGL;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, api},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context *render = nullptr;
    const int rc = mpv_render_context_create(&render, engine->handle(), params);
    doneCurrent();
    // m_render stays null on this path, so paintGL keeps filling the view with black.
    if (rc < 0 || !render) {
        engine->pictureReady(); // plays on without a picture
        emit renderUnavailable(QStringLiteral("The video renderer could not start: %1")
                                   .arg(QString::fromUtf8(mpv_error_string(rc))));
        return;
    }
    m_render = render;
    mpv_render_context_set_update_callback(m_render, &VideoView::onUpdateCallback, this);
    // Switched on last, when the context and its callback can take frames; releaseRenderContext
    // undoes these steps in reverse order.
    engine->setVideoOutputEnabled(true);
    engine->pictureReady();
}

void VideoView::releaseRenderContext(bool engineGoes)
{
    if (!m_render)
        return;
    mpv_render_context *render = m_render;
    // Stop frames first so freeing does not tear the output down under a playing engine. An
    // engine that goes anyway skips it: switching the output waits for the engine's video thread,
    // which may be waiting for this thread to draw its next frame.
    MpvPlayer *engine = m_engine.data();
    if (!engineGoes && engine && engine->handle())
        engine->setVideoOutputEnabled(false);
    // Returns once no update callback runs any more.
    mpv_render_context_set_update_callback(render, nullptr, nullptr);
    // An onRenderUpdate still waiting in the event queue finds null here and returns.
    m_render = nullptr;
    // libmpv deletes its GL objects during the free, so the view's context has to be current when
    // there is one.
    const bool current = context() && context()->isValid();
    if (current)
        makeCurrent();
    mpv_render_context_free(render);
    if (current)
        doneCurrent();
    // A frame announced by the freed context must not be counted as drawn by the next one.
    m_framePending = false;
    update();
}

void VideoView::onUpdateCallback(void *ctx)
{
    // Runs on a libmpv thread: only post.
    auto *self = static_cast<VideoView *>(ctx);
    // exchange returns the previous value, so only the first callback since the last
    // onRenderUpdate posts an event: ten callbacks in a burst queue one call.
    if (!self->m_updateQueued.exchange(true))
        QMetaObject::invokeMethod(self, &VideoView::onRenderUpdate, Qt::QueuedConnection);
}

void VideoView::onRenderUpdate()
{
    // Cleared before asking libmpv for its state: a callback arriving in between posts again,
    // whereas clearing afterwards could swallow it.
    m_updateQueued.store(false);
    if (!m_render)
        return;
    const uint64_t flags = mpv_render_context_update(m_render);
    if (flags & MPV_RENDER_UPDATE_FRAME) {
        m_framePending = true;
        update();
    }
}

void VideoView::paintGL()
{
    const qreal dpr = devicePixelRatioF();
    // libmpv needs the size in device pixels: a 1280 x 720 view at a ratio of 1.5 gives 1920 x
    // 1080.
    const int w = int(std::lround(width() * dpr));
    const int h = int(std::lround(height() * dpr));
    if (m_render) {
        mpv_opengl_fbo fbo{int(defaultFramebufferObject()), w, h, 0};
        // OpenGL's default framebuffer coordinates start at the bottom left, so the picture is
        // flipped to stand upright.
        int flipY = 1;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
            {MPV_RENDER_PARAM_FLIP_Y, &flipY},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        mpv_render_context_render(m_render, params);
        // Repaints also come from resizing or new subtitles; only one that follows a frame update
        // counts. The signal is queued so that its receivers run after painting has ended.
        if (m_framePending) {
            m_framePending = false;
            ++m_frames;
            QMetaObject::invokeMethod(this, &VideoView::frameRendered, Qt::QueuedConnection);
        }
    } else {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
    }
    if (m_style.visible && !m_subText.trimmed().isEmpty())
        drawSubtitles();
}

void VideoView::drawSubtitles()
{
    const QRectF area = QRectF(rect()).marginsRemoved(m_style.padding.toMarginsF());
    if (area.width() < 8 || area.height() < 8)
        return;
    // Sizes are chosen for a 1920 x 1080 picture; smaller views (the preview) scale them down.
    const double scale = std::min(1.0, std::sqrt(double(width()) * height() / (1920.0 * 1080.0)));
    QFont font = this->font();
    // Bounded before the conversion: the size comes from the store, where any number may stand.
    const double pixels = std::clamp(m_style.size * std::max(scale, 0.35), 6.0, 400.0);
    // A 960 x 540 view has a quarter of the reference area, so scale is 0.5 and size 40 gives 20
    // px. At 192 x 108 scale is 0.1, the floor of 0.35 applies and the result is 14 px. NaN passes
    // through clamp unchanged, which is why isfinite is tested here.
    font.setPixelSize(int(std::lround(std::isfinite(pixels) ? pixels : 6.0)));

    struct Line {
        QString text;
        double width;
    };
    QList<Line> lines;
    const QStringList paragraphs = m_subText.trimmed().split(u'\n');
    for (const QString &paragraph : paragraphs) {
        QTextLayout layout(paragraph, font);
        layout.beginLayout();
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            // The width decides how much text this line takes; the next createLine continues after
            // it and turns invalid when the paragraph is used up.
            line.setLineWidth(area.width());
            lines.append({paragraph.mid(line.textStart(), line.textLength()).trimmed(), line.naturalTextWidth()});
        }
        layout.endLayout();
    }
    const QFontMetricsF metrics(font);
    const double lineHeight = metrics.height();
    // The block stands on the bottom edge and grows upwards: three 30 px lines above a bottom of
    // 1060 start at 970.
    double y = area.bottom() - lineHeight * lines.size();
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font);
    for (const Line &line : lines) {
        // Measured on the trimmed text, so the box fits what is visible, and capped at the area's
        // width.
        const double lineWidth = std::min(area.width(), metrics.horizontalAdvance(line.text));
        const QRectF box(area.left() + (area.width() - lineWidth) / 2.0, y, lineWidth, lineHeight);
        p.fillRect(box, m_style.background);
        p.setPen(m_style.color);
        p.drawText(box, Qt::AlignCenter | Qt::TextDontClip, line.text);
        y += lineHeight;
    }
}

/*
 * Plays a generated movie through real engines into real OpenGL views and judges the result from
 * grabbed framebuffers: the share of lit pixels, the subtitle box colour and the differences
 * between two grabs. Frames arrive through the event loop, so each test polls with waitFor before
 * it grabs. The movie is made once for the suite, while every test gets its own 640 by 360 window,
 * and the pixel regions rely on that size. Other tests cover the order in which views and engines
 * come and go, and the controls layer with full screen.
 */
#include "media_fixture.h"

#include "platform/media/mpv_player.h"
#include "platform/media/video_view.h"
#include "test_support.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Pumps the event loop until the condition holds, since frames and engine state only move on while
// events are processed. The condition is checked before the deadline, so it is evaluated at least
// once. The result is false on timeout, which callers must assert themselves.
bool waitFor(const std::function<bool()> &condition, int timeoutMs = 30000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Share of pixels in a region brighter than a dark grey.
double litShare(const QImage &image, const QRect &region)
{
    // Samples every second pixel both ways, about a quarter of the region, which must lie inside
    // the image. For the 70 by 360 strip that is 35 x 180 = 6300 samples, so a limit of 0.01
    // tolerates at most 62 lit ones.
    int lit = 0;
    int total = 0;
    // QRect::bottom() and right() are the last row and column inside the rectangle, hence <= here.
    for (int y = region.top(); y <= region.bottom(); y += 2) {
        for (int x = region.left(); x <= region.right(); x += 2) {
            ++total;
            if (qGray(image.pixel(x, y)) > 40)
                ++lit;
        }
    }
    // An empty region gives 0 rather than a division by zero.
    return total ? double(lit) / total : 0.0;
}

class VideoViewTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        ASSERT_TRUE(mediafixture::makeMovie(s_dir->path()));
    }
    static void TearDownTestSuite()
    {
        // Engines may still be shutting down after their tests. Waiting here keeps the movie's
        // directory in place until they are done with it.
        MpvPlayer::waitForDisposals();
        delete s_dir;
    }

    void SetUp() override
    {
        QString reason;
        // Has to come before any view is made. GTEST_SKIP returns from SetUp and the test body
        // does not run, so m_view staying null does no harm.
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            GTEST_SKIP() << "OpenGL needs a real display; run under xvfb-run";
        ASSERT_TRUE(VideoView::canCreateOpenGLContext(&reason)) << reason.toStdString();
        m_window = std::make_unique<QWidget>();
        m_window->resize(640, 360);
        auto *layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_view = new VideoView(m_window.get());
        layout->addWidget(m_view);
        m_window->show();
        // The layout sizes the view only once events run. Without this wait a test could grab a
        // frame before the view has its 640 pixels.
        ASSERT_TRUE(waitFor([&] { return m_view->isVisible() && m_view->width() == 640; }));
    }

    QString movie() const { return s_dir->path() + QStringLiteral("/movie.mkv"); }

    static QTemporaryDir *s_dir;
    // Owns the view through Qt's parent relation. Engines are locals of the test bodies and so are
    // destroyed before this window.
    std::unique_ptr<QWidget> m_window;
    VideoView *m_view = nullptr;
};

QTemporaryDir *VideoViewTest::s_dir = nullptr;

TEST_F(VideoViewTest, DrawsThePictureFittedWithBlackBars)
{
    MpvPlayer engine(MpvPlayer::Buffer::own);
    m_view->setEngine(&engine);
    SubtitleStyle style;
    // Keeps subtitle text out of the brightness counts.
    style.visible = false;
    m_view->setSubtitleStyle(style);
    ASSERT_TRUE(engine.openLocalFile(movie()));
    ASSERT_TRUE(waitFor([&] { return m_view->renderedFrames() >= 3; })) << engine.lastError().toStdString();
    EXPECT_TRUE(m_view->isRendering());

    const QImage frame = m_view->grabFramebuffer();
    ASSERT_EQ(frame.width(), 640);
    // A 4:3 picture in a 16:9 view: 480 wide in the middle, 80 px black on each side.
    EXPECT_GT(litShare(frame, QRect(100, 20, 440, 320)), 0.5);
    // The strips are 70 px wide although the bars are 80, which leaves 10 px for blending at the
    // picture's edge. On the right the bar starts at x = 560 and the strip at 570.
    EXPECT_LT(litShare(frame, QRect(0, 0, 70, 360)), 0.01);
    EXPECT_LT(litShare(frame, QRect(570, 0, 70, 360)), 0.01);
}

// Freezes the movie on a frame that has a subtitle, then changes only the style between grabs, so
// every differing pixel comes from the subtitle drawing.
TEST_F(VideoViewTest, DrawsSubtitlesInTheUsersStyleOnlyWhenShown)
{
    MpvPlayer engine(MpvPlayer::Buffer::own);
    m_view->setEngine(&engine);
    SubtitleStyle style;
    style.visible = false;
    style.size = 60;
    style.color = Qt::white;
    style.background = QColor(255, 0, 255);
    m_view->setSubtitleStyle(style);
    ASSERT_TRUE(engine.openLocalFile(movie()));
    // Index 2 is used next, so at least three entries must have arrived.
    ASSERT_TRUE(waitFor([&] { return engine.subtitleTracks().size() > 2; }));
    engine.setSubtitleTrack(engine.subtitleTracks().at(2).id);
    // Pausing has to wait for a text to be current, otherwise the frozen frame might fall between
    // two subtitles and the grabs would show nothing.
    ASSERT_TRUE(waitFor([&] { return !engine.subtitleText().isEmpty(); }));
    engine.pause();
    ASSERT_TRUE(waitFor([&] { return !engine.playing(); }));
    ASSERT_TRUE(waitFor([&] { return m_view->renderedFrames() >= 1; }));
    // Lets a frame still on its way arrive now. If it came between the two grabs, the whole
    // picture would count as changed.
    testsupport::spin(200);

    // The same paused frame without and with subtitles: only the subtitle box differs.
    const QImage hidden = m_view->grabFramebuffer();
    style.visible = true;
    m_view->setSubtitleStyle(style);
    const QImage shown = m_view->grabFramebuffer();
    ASSERT_EQ(hidden.size(), shown.size());
    // Counts differing pixels, each comparison adding 0 or 1. Unlike litShare it visits every
    // pixel, because the checks below expect exactly 0.
    auto changed = [&](const QRect &region) {
        int count = 0;
        for (int y = region.top(); y <= region.bottom(); ++y)
            for (int x = region.left(); x <= region.right(); ++x)
                count += hidden.pixel(x, y) != shown.pixel(x, y);
        return count;
    };
    // Requires the box colour and a change from the hidden grab, so magenta already in the movie
    // does not count as subtitle box.
    auto boxColoured = [&](const QRect &region) {
        int count = 0;
        for (int y = region.top(); y <= region.bottom(); ++y)
            for (int x = region.left(); x <= region.right(); ++x)
                count += shown.pixel(x, y) == QColor(255, 0, 255).rgb() && hidden.pixel(x, y) != shown.pixel(x, y);
        return count;
    };
    EXPECT_GT(boxColoured(QRect(120, 220, 400, 120)), 1000); // centred, above the bottom padding
    EXPECT_EQ(changed(QRect(0, 0, 640, 200)), 0);
    // Covers rows 341 to 359. The box ends where the 20 px padding begins, at y = 340, and that
    // border row itself is left out of the check.
    EXPECT_EQ(changed(QRect(0, 341, 640, 19)), 0);             // 20 px padding at the bottom
    EXPECT_EQ(changed(QRect(0, 200, 60, 141)), 0);              // centred: the sides stay clear

    // A bigger size draws a bigger box.
    style.size = 90;
    m_view->setSubtitleStyle(style);
    const QImage bigger = m_view->grabFramebuffer();
    // Counts the box colour over the whole frame, since the bigger box may reach outside the
    // regions checked above.
    int before = 0, after = 0;
    for (int y = 0; y < 360; ++y)
        for (int x = 0; x < 640; ++x) {
            before += shown.pixel(x, y) == QColor(255, 0, 255).rgb();
            after += bigger.pixel(x, y) == QColor(255, 0, 255).rgb();
        }
    EXPECT_GT(after, before);
}

// An open into a view that is not shown yet waits for the view's picture and then plays into
// it; a view that is never shown does not hold the stream up.
TEST_F(VideoViewTest, AnOpenBeforeTheViewIsShownPlaysIntoIt)
{
    // Created without a parent, so it is not shown with the window. Adding it to the layout below
    // hands it to m_window.
    auto *later = new VideoView;
    MpvPlayer engine(MpvPlayer::Buffer::own);
    later->setEngine(&engine);
    ASSERT_TRUE(engine.openLocalFile(movie()));
    // The open succeeds but is held back: the engine reports buffering until the view can take a
    // picture.
    EXPECT_TRUE(engine.buffering());
    m_window->layout()->addWidget(later);
    later->show();
    ASSERT_TRUE(waitFor([&] { return engine.playing() && later->renderedFrames() >= 2; }))
        << engine.lastError().toStdString();
    EXPECT_TRUE(later->isRendering());
    // Looks at the middle third only. The view shares the window with m_view, so its size is not
    // fixed and black bars may lie around the picture.
    EXPECT_GT(litShare(later->grabFramebuffer(), QRect(later->width() / 3, later->height() / 3,
                                                       later->width() / 3, later->height() / 3)),
              0.5);

    // Declared before its engine, so the engine is destroyed first. It is never shown, and the
    // stream must start all the same with no frame drawn.
    VideoView hidden;
    MpvPlayer unseen(MpvPlayer::Buffer::own);
    hidden.setEngine(&unseen);
    ASSERT_TRUE(unseen.openLocalFile(movie()));
    EXPECT_TRUE(waitFor([&] { return unseen.playing(); })) << unseen.lastError().toStdString();
    EXPECT_EQ(hidden.renderedFrames(), 0u);
}

TEST_F(VideoViewTest, SurvivesEitherSideGoingFirst)
{
    // The engine goes first: the view turns black and stays usable.
    auto engine = std::make_unique<MpvPlayer>(MpvPlayer::Buffer::own);
    m_view->setEngine(engine.get());
    ASSERT_TRUE(engine->openLocalFile(movie()));
    ASSERT_TRUE(waitFor([&] { return m_view->renderedFrames() >= 2; }));
    engine.reset();
    EXPECT_FALSE(m_view->isRendering());
    EXPECT_LT(litShare(m_view->grabFramebuffer(), QRect(0, 0, 640, 360)), 0.01);

    // The view goes first: the engine keeps playing and draws again into a new view.
    MpvPlayer shared(MpvPlayer::Buffer::shared);
    m_view->setEngine(&shared);
    ASSERT_TRUE(shared.openLocalFile(movie()));
    // Looping keeps the movie running however long the waits below take.
    shared.setLoop(true);
    ASSERT_TRUE(waitFor([&] { return m_view->renderedFrames() >= 2 && shared.playing(); }));
    delete m_view;
    m_view = nullptr;
    const double position = shared.position();
    // The loop can wrap the position, so a jump back of more than a second also counts as
    // progress: from 5.0 either 5.4 or 0.1 passes.
    EXPECT_TRUE(waitFor([&] { return shared.position() > position + 0.3 || shared.position() + 1.0 < position; }));

    auto *second = new VideoView(m_window.get());
    m_window->layout()->addWidget(second);
    second->setEngine(&shared);
    EXPECT_TRUE(waitFor([&] { return second->renderedFrames() >= 2; }));
    EXPECT_GT(litShare(second->grabFramebuffer(), QRect(200, 100, 240, 160)), 0.5);

    // A second view takes the picture from the first one.
    auto *third = new VideoView(m_window.get());
    m_window->layout()->addWidget(third);
    third->setEngine(&shared);
    // Checked without waiting: the first view gives up the picture as soon as the engine is set on
    // another.
    EXPECT_FALSE(second->isRendering());
    EXPECT_TRUE(waitFor([&] { return third->renderedFrames() >= 2; }));
}

TEST_F(VideoViewTest, ControlsLayerAndFullScreen)
{
    auto *layer = new QWidget;
    m_view->setControlsLayer(layer);
    EXPECT_EQ(layer->parentWidget(), m_view);
    EXPECT_EQ(layer->geometry(), m_view->rect());
    EXPECT_TRUE(layer->isVisible());
    m_window->resize(800, 450);
    ASSERT_TRUE(waitFor([&] { return m_view->width() == 800; }));
    // The layer has to follow the view's size, not just take it once when it is set.
    EXPECT_EQ(layer->geometry(), m_view->rect());

    // Created without a parent, so the unique_ptr is its only owner.
    std::unique_ptr<QAbstractButton> button(m_view->createFullScreenButton(nullptr));
    QList<bool> changes;
    QObject::connect(m_view, &VideoView::fullScreenChanged, [&](bool full) { changes.append(full); });
    button->click();
    EXPECT_TRUE(m_window->isFullScreen());
    EXPECT_TRUE(m_view->isFullScreenMode());
    button->click();
    EXPECT_FALSE(m_window->isFullScreen());
    // Allows repeated signals while the window changes state. Only the first and the last value
    // are fixed.
    ASSERT_GE(changes.size(), 2);
    EXPECT_EQ(changes.first(), true);
    EXPECT_EQ(changes.last(), false);
}

} // namespace

// Renders the bitmap pictures of assets/images from the drawings in this folder:
//   render_assets <source dir> <images dir> <frames dir>
// SVG drawings become PNGs at twice their drawn size (crisp on 2x screens); the background and
// the loading animation frames are painted here. The frames are joined into loading.gif with
// ImageMagick (see README.md).
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSvgRenderer>
#include <QtMath>

// Three painters, called in turn by main, each draw into an in-memory QImage and save it as a PNG.
// They share no state, so none relies on another's output, but main has to create the
// QGuiApplication before any of them paints. The SVG pass follows whatever drawings the source
// folder holds, while the other two work purely from constants.
static void renderSvgs(const QString &sourceDir, const QString &imagesDir)
{
    const QStringList names = QDir(sourceDir).entryList({QStringLiteral("*.svg")});
    for (const QString &name : names) {
        QSvgRenderer renderer(sourceDir + QLatin1Char('/') + name);
        // render() without bounds fills the whole image, so doubling the size scales the drawing:
        // 64x64 becomes 128x128.
        const QSize size = renderer.defaultSize() * 2;
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        renderer.render(&p);
        p.end();
        // completeBaseName drops just the last suffix: a.b.svg becomes a.b.png.
        image.save(imagesDir + QLatin1Char('/') + QFileInfo(name).completeBaseName() + QStringLiteral(".png"));
    }
}

static void renderBackground(const QString &imagesDir)
{
    const QSize size(1920, 1080);
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient base(0, 0, size.width(), size.height());
    base.setColorAt(0.0, QColor(0x0B, 0x14, 0x24));
    base.setColorAt(0.55, QColor(0x0E, 0x1E, 0x33));
    base.setColorAt(1.0, QColor(0x08, 0x2A, 0x36));
    p.fillRect(image.rect(), base);
    // Soft light pools in the brand colours.
    const auto glow = [&](QPointF c, qreal r, QColor color) {
        QRadialGradient g(c, r);
        g.setColorAt(0, color);
        // The outer stop keeps the same hue at zero alpha, so the glow fades without shifting
        // towards black. Beyond the radius the gradient repeats this last stop and paints nothing.
        color.setAlpha(0);
        g.setColorAt(1, color);
        p.fillRect(image.rect(), g);
    };
    glow({1500, 180}, 900, QColor(0x25, 0x63, 0xEB, 70));
    glow({250, 950}, 800, QColor(0x2E, 0xC4, 0xC9, 55));
    glow({960, 560}, 700, QColor(0x10, 0x3A, 0x5C, 60));
    // Thin diagonal bands give depth without competing with the tiles.
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 6; ++i) {
        QPainterPath band;
        const qreal x = 200 + i * 330;
        band.moveTo(x, 0);
        band.lineTo(x + 120, 0);
        band.lineTo(x - 380, size.height());
        band.lineTo(x - 500, size.height());
        band.closeSubpath();
        // Opacity cycles through 5, 7 and 9 of 255.
        p.setBrush(QColor(255, 255, 255, 5 + (i % 3) * 2));
        p.drawPath(band);
    }
    p.end();
    image.save(imagesDir + QStringLiteral("/background.png"));
}

static void renderLoadingFrames(const QString &framesDir)
{
    QDir().mkpath(framesDir);
    constexpr int frames = 24;
    constexpr int side = 200;
    for (int f = 0; f < frames; ++f) {
        QImage image(side, side, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        constexpr int dots = 12;
        for (int i = 0; i < dots; ++i) {
            // Dot 0 sits at the top, and since y grows downwards the dots run clockwise.
            const qreal angle = 2 * M_PI * i / dots - M_PI / 2;
            const qreal head = qreal(f) / frames * dots;
            // Age is how far the head has moved past this dot, wrapped into 0 to 12. In frame 1
            // the head is at 0.5, so dot 0 has age 0.5 and dot 1 goes from -0.5 to 11.5, the end
            // of the tail.
            qreal age = head - i;
            while (age < 0)
                age += dots;
            const qreal t = 1.0 - age / dots;
            QColor color = QColor::fromRgbF(0.18 + 0.82 * t, 0.77 + 0.23 * t, 0.79 + 0.21 * t);
            p.setBrush(color);
            // The largest dot reaches 72 + 14 = 86 from the centre, inside the 100 available.
            const qreal r = 7 + 7 * t;
            p.drawEllipse(QPointF(side / 2 + 72 * qCos(angle), side / 2 + 72 * qSin(angle)), r, r);
        }
        p.end();
        // Zero padding makes frame_00 to frame_23 sort by name in playing order.
        image.save(framesDir + QStringLiteral("/frame_%1.png").arg(f, 2, 10, QLatin1Char('0')));
    }
}

int main(int argc, char **argv)
{
    // Qt removes its own options from argc and argv here, so the count below sees just the
    // folders.
    QGuiApplication app(argc, argv);
    if (argc < 4)
        return 2;
    renderSvgs(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    renderBackground(QString::fromLocal8Bit(argv[2]));
    renderLoadingFrames(QString::fromLocal8Bit(argv[3]));
    return 0;
}

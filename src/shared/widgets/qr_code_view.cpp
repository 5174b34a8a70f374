/*
 * Draws two painted widgets: a QR code and a clock. The QR side encodes its text once, in
 * setText(), into an image of one pixel per module, and paintEvent() only scales that image up.
 * The clock builds its strings afresh on each paint, and a timer running between showEvent() and
 * hideEvent() asks for the repaints. Its font, text and size helpers feed painting, layout and the
 * fit report alike, so a change in one shows up in the others.
 */
#include "shared/widgets/qr_code_view.h"

#include "l10n/date_format.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_values.h"
#include "shared/config/service_registry.h"
#include "shared/theme/app_fonts.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QPainter>
#include <QTimer>

#include <qrencode.h>

namespace {
// Blank modules on each side of the code: a 25-module code becomes a 33-pixel image.
constexpr int kQuietZone = 4;
}

QRCodeView::QRCodeView(int maxWidth, const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_maxWidth(maxWidth)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setMaximumSize(maxWidth, maxWidth);
    setText(text.isEmpty() ? AppValues::playlistsPageUrl : text);
}

// Only the constructor turns an empty text into the default link. An empty text passed here gives
// a null image, and paintEvent() then draws nothing.
void QRCodeView::setText(const QString &text)
{
    m_text = text;
    m_modules = encode(text);
    update();
}

QImage QRCodeView::encode(const QString &text)
{
    if (text.isEmpty())
        return QImage();
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets the library pick the smallest symbol that holds the text; level M sets the
    // error correction.
    QRcode *code = QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M);
    if (!code)
        return QImage();
    const int n = code->width;
    const int side = n + 2 * kQuietZone;
    QImage image(side, side, QImage::Format_Mono);
    image.setColor(0, qRgb(255, 255, 255));
    image.setColor(1, qRgb(0, 0, 0));
    image.fill(0);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // Only the lowest bit of a module byte says dark or light; the other bits carry layout
            // details.
            if (code->data[y * n + x] & 1)
                image.setPixel(x + kQuietZone, y + kQuietZone, 1);
        }
    }
    QRcode_free(code);
    return image;
}

void QRCodeView::paintEvent(QPaintEvent *)
{
    if (m_modules.isNull())
        return;
    QPainter p(this);
    const int side = qMin(qMin(width(), height()), m_maxWidth);
    // Whole device pixels per module keep the code sharp enough for any camera.
    const qreal dpr = devicePixelRatioF();
    // The division rounds down to whole device pixels. With side 200, ratio 1.5 and 33 modules,
    // 300 / 33 gives 9 pixels per module, so the code is drawn 198 logical units wide and centred.
    // The minimum of 1 also avoids an invisible code in a tiny widget.
    const int modulePx = qMax(1, int(side * dpr) / m_modules.width());
    const qreal drawn = modulePx * m_modules.width() / dpr;
    const QRectF target((width() - drawn) / 2, (height() - drawn) / 2, drawn, drawn);
    // Smoothing would blur the module edges while enlarging.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(target, m_modules);
}

TimeCounter::TimeCounter(bool large, QWidget *parent)
    : QWidget(parent)
    , m_large(large)
    , m_timerSubscription(new QTimer(this))
{
    m_timerSubscription->setInterval(10000);
    connect(m_timerSubscription, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
}

bool TimeCounter::isTicking() const
{
    return m_timerSubscription->isActive();
}

QFont TimeCounter::timeFont() const
{
    const auto &fonts = AppFonts::textDarkTheme();
    // Only the large form follows the scale: at 1.5 the time is sized 66 and the date 24.
    return m_large ? AppFonts::sized(fonts.headlineLarge, qRound(44 * m_scale)) : fonts.titleLarge;
}

QFont TimeCounter::dateFont() const
{
    const auto &fonts = AppFonts::textDarkTheme();
    return AppFonts::sized(fonts.titleMedium, qRound(16 * m_scale));
}

QString TimeCounter::timeText() const
{
    QString pattern = QStringLiteral("hh:mm a");
    // Without a registered repository the 12-hour default pattern is used, so the clock also works
    // before the services are set up.
    if (ServiceRegistry::instance().isRegistered<UtilRepository>())
        pattern = locator<UtilRepository>().getTimeFormat();
    return formatDate(QDateTime::currentDateTime(), pattern);
}

QString TimeCounter::dateText() const
{
    return m_large ? formatDate(QDateTime::currentDateTime(), u"EEEE, MMM d, yyyy") : QString();
}

void TimeCounter::setScale(qreal scale)
{
    m_scale = scale;
    setFixedHeight(sizeHint().height());
    updateGeometry();
    update();
}

QSize TimeCounter::sizeHint() const
{
    const QFontMetrics time(timeFont());
    const QString date = dateText();
    const QFontMetrics dateMetrics(AppFonts::forText(dateFont(), date));
    // The longest weekday and month names still fit: room for a few more letters.
    const int width = qMax(time.horizontalAdvance(timeText()), dateMetrics.horizontalAdvance(date)) + 4 * dateMetrics.averageCharWidth();
    // The extra 2 is the gap paintEvent() leaves between time and date; both places must agree or
    // the date is cut.
    return QSize(qMax(width, qRound(320 * m_scale)), time.height() + (m_large ? dateMetrics.height() + 2 : 0));
}

QList<ShownText> TimeCounter::shownTexts() const
{
    // The lines are the whole text and never elided, so the fit check can only report a line wider
    // than the widget.
    QList<ShownText> out{ShownText{timeText(), {timeText()}, timeFont(), qreal(width()), false}};
    if (m_large) {
        const QString date = dateText();
        out << ShownText{date, {date}, AppFonts::forText(dateFont(), date), qreal(width()), false};
    }
    return out;
}

void TimeCounter::showEvent(QShowEvent *event)
{
    // The interval is 10 seconds, so the displayed minute can trail the real one by about that
    // much.
    m_timerSubscription->start();
    QWidget::showEvent(event);
}

void TimeCounter::hideEvent(QHideEvent *event)
{
    m_timerSubscription->stop();
    QWidget::hideEvent(event);
}

void TimeCounter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::white);
    const QFont tf = timeFont();
    const QFontMetrics tm(tf);
    p.setFont(tf);
    p.drawText(QRect(0, 0, width(), tm.height()), Qt::AlignCenter, timeText());
    if (m_large) {
        const QString date = dateText();
        p.setFont(AppFonts::forText(dateFont(), date));
        p.setPen(QColor(255, 255, 255, 210));
        p.drawText(QRect(0, tm.height() + 2, width(), height() - tm.height() - 2), Qt::AlignHCenter | Qt::AlignTop, date);
    }
}

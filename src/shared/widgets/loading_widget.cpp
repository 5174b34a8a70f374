#include "shared/widgets/loading_widget.h"

#include "shared/theme/app_fonts.h"
#include "shared/theme/app_style.h"
#include "shared/widgets/asset_image.h"

#include <QFontMetrics>
#include <QPainter>
#include <QVariantAnimation>
#include <QtMath>

LoadingWidget::LoadingWidget(int size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_animation(new QVariantAnimation(this))
{
    // Mouse events pass through to whatever lies beneath, so a spinner laid over a page does not
    // block it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setMinimumSize(size, size);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(AppStyle::spinnerTurnMs);
    // A loop count of -1 repeats until stop() is called; showEvent and hideEvent do the starting
    // and stopping.
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_phase = v.toReal();
        update();
    });
}

void LoadingWidget::showEvent(QShowEvent *event)
{
    m_animation->start();
    QWidget::showEvent(event);
}

void LoadingWidget::hideEvent(QHideEvent *event)
{
    m_animation->stop();
    QWidget::hideEvent(event);
}

void LoadingWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    constexpr int dots = 12;
    const QPointF c = QRectF(rect()).center();
    // At size 80 the dots sit 30.4 px from the centre with a radius of at most 4.4 px, so they
    // reach 34.8 px and stay inside the 40 px half-width.
    const qreal radius = m_size * 0.38;
    const qreal dot = m_size * 0.055;
    // The brightest dot's index: phase 0.5 gives 6. The remainder matters at the end value 1.0,
    // where 12 wraps to 0.
    const int lead = int(m_phase * dots) % dots;
    for (int i = 0; i < dots; ++i) {
        // How many steps the dot trails the lead. Adding dots keeps the value from going negative:
        // lead 2 and dot 11 give (2 - 11 + 12) % 12 = 3.
        const int age = (lead - i + dots) % dots; // 0 = brightest
        // Subtracting a quarter turn puts dot 0 at the top; as y grows downwards, rising indexes
        // run clockwise.
        const qreal angle = 2 * M_PI * i / dots - M_PI / 2;
        QColor color(Qt::white);
        // Opacity falls from 1.0 at age 0 to about 0.22 at age 11, so the oldest dot stays faintly
        // visible.
        color.setAlphaF(1.0 - age / qreal(dots) * 0.85);
        p.setBrush(color);
        const qreal r = dot * (1.0 - age / qreal(dots) * 0.35);
        p.drawEllipse(QPointF(c.x() + radius * qCos(angle), c.y() + radius * qSin(angle)), r, r);
    }
}

LiveMarkWidget::LiveMarkWidget(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize LiveMarkWidget::sizeHint() const
{
    const QFontMetrics fm(AppFonts::textDarkTheme().bodySmall);
    return QSize(fm.horizontalAdvance(QStringLiteral("Live")) + 14, fm.height() + 4);
}

void LiveMarkWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppStyle::dangerColor);
    p.drawRoundedRect(QRectF(rect()), 4, 4);
    QFont font = AppFonts::textDarkTheme().bodySmall;
    font.setWeight(QFont::Medium);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Live"));
}

AssetPictureWidget::AssetPictureWidget(const QString &assetName, QWidget *parent)
    : QWidget(parent)
    , m_asset(assetName)
{
}

void AssetPictureWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QSize box = size();
    // An unset m_max is an invalid size with negative sides, which would shrink the box to
    // nothing, so it is applied only once set.
    if (m_max.isValid())
        box = box.boundedTo(m_max);
    const QSize natural = AssetImage::naturalSize(m_asset);
    // Limits enlargement to twice the natural size: a 100x50 picture in an 800x600 widget is
    // requested for a 200x100 box.
    if (natural.isValid())
        box = box.boundedTo(natural * 2);
    const QPixmap pm = AssetImage::pixmap(m_asset, box, devicePixelRatioF());
    // Pixmap sizes are in device pixels while the painter works in logical ones; 200 pixels at
    // ratio 2 take up 100 units when centring.
    const QSizeF s = QSizeF(pm.size()) / pm.devicePixelRatio();
    p.drawPixmap(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), pm);
}

NosignalWidget::NosignalWidget(QWidget *parent)
    : AssetPictureWidget(QStringLiteral("no_signal.png"), parent)
{
}

ContentDefaultImage::ContentDefaultImage(const QString &assetName, int padding, int inset, QWidget *parent)
    : QWidget(parent)
    , m_asset(assetName.isEmpty() ? QStringLiteral("logo.png") : assetName)
    , m_padding(padding)
    , m_inset(inset)
{
}

void ContentDefaultImage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(m_inset, m_inset, -m_inset, -m_inset);
    p.setPen(Qt::NoPen);
    p.setBrush(AppStyle::placeholderColor);
    p.drawRoundedRect(box, 8, 8);
    // The padding comes on top of the inset: a 100x100 widget with inset 0 and padding 12 leaves
    // 76x76 for the picture.
    const QSize inner = box.adjusted(m_padding, m_padding, -m_padding, -m_padding).size().toSize();
    const QPixmap pm = AssetImage::pixmap(m_asset, inner, devicePixelRatioF());
    const QSizeF s = QSizeF(pm.size()) / pm.devicePixelRatio();
    p.drawPixmap(QPointF(box.center().x() - s.width() / 2, box.center().y() - s.height() / 2), pm);
}

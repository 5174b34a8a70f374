/*
 * Builds the branding and header pieces: the logo, a page header that contains it, a copyable text
 * and a version line. The logo's box always comes from the built-in picture's proportions, so the
 * layout does not shift when a downloaded logo replaces it. Painting looks in the image loader's
 * cache first; on a miss it requests the download and draws the built-in logo, and the loader's
 * signal later triggers the repaint that shows the result. The other widgets are rows assembled
 * once in their constructors.
 */
#include "shared/widgets/logo_widget.h"

#include "shared/config/app_values.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/app_style.h"
#include "shared/widgets/app_dialogs.h"
#include "shared/widgets/asset_image.h"
#include "shared/widgets/network_image.h"
#include "shared/widgets/network_image_loader.h"
#include "shared/widgets/text_btn.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace {
const QString kLogo = QStringLiteral("logo.png");
}

LogoWidget::LogoWidget(int width, int height, bool builtInOnly, QWidget *parent)
    : QWidget(parent)
    , m_width(width)
    , m_height(height)
    , m_builtInOnly(builtInOnly)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Only a logo that may come from the network listens to the loader. The address is compared
    // when the signal arrives, so the value of logoUrl at that moment counts.
    if (!builtInOnly) {
        connect(&NetworkImageLoader::instance(), &NetworkImageLoader::loaded, this, [this](const QString &url) {
            if (url == AppValues::logoUrl)
                update();
        });
    }
    const QSize box = boxSize();
    // Only a dimension that was given is fixed; one passed as 0 is left to the layout, which gets
    // the proportional value from sizeHint().
    if (m_width > 0)
        setFixedWidth(box.width());
    if (m_height > 0)
        setFixedHeight(box.height());
}

void LogoWidget::setBoxSize(int width, int height)
{
    m_width = width;
    m_height = height;
    const QSize box = boxSize();
    if (m_width > 0)
        setFixedWidth(box.width());
    if (m_height > 0)
        setFixedHeight(box.height());
    // The size hint depends on the new box, so the surrounding layout has to be told to read it
    // again.
    updateGeometry();
    update();
}

QSize LogoWidget::boxSize() const
{
    const QSize natural = AssetImage::naturalSize(kLogo);
    if (m_width > 0 && m_height > 0)
        return QSize(m_width, m_height);
    // Without a usable natural size there are no proportions, and dividing by a zero side must be
    // avoided, so the box becomes a square of the larger value: (0, 40) gives 40x40.
    if (!natural.isValid() || natural.isEmpty())
        return QSize(qMax(m_width, m_height), qMax(m_width, m_height));
    // The free side follows the proportions in whole pixels: width 120 with a 300x100 picture
    // gives 120 * 100 / 300 = 40. Multiplying before dividing keeps the integer result from
    // collapsing to 0.
    if (m_width > 0)
        return QSize(m_width, m_width * natural.height() / natural.width());
    if (m_height > 0)
        return QSize(m_height * natural.width() / natural.height(), m_height);
    return natural;
}

QSize LogoWidget::sizeHint() const
{
    return boxSize();
}

void LogoWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!m_builtInOnly && !AppValues::logoUrl.isEmpty()) {
        auto &loader = NetworkImageLoader::instance();
        const QImage image = loader.cached(AppValues::logoUrl);
        // Fitting keeps the whole image visible: a 200x100 image in a 120x40 box is drawn at
        // 80x40, and in a right-to-left layout it starts at x = 40.
        if (!image.isNull()) {
            // Fitted to the height and kept at the leading edge, where the built-in logo starts too.
            const QSizeF fitted = QSizeF(image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            const qreal x = layoutDirection() == Qt::RightToLeft ? width() - fitted.width() : 0;
            p.drawImage(QRectF(QPointF(x, (height() - fitted.height()) / 2), fitted), image);
            return;
        }
        // Control then falls through to the built-in logo, which stays on screen until the loader
        // reports this address as loaded.
        loader.request(AppValues::logoUrl);
    }
    const QPixmap pm = AssetImage::pixmap(kLogo, size(), devicePixelRatioF());
    const QSizeF s = QSizeF(pm.size()) / pm.devicePixelRatio();
    const qreal x = layoutDirection() == Qt::RightToLeft ? width() - s.width() : 0;
    p.drawPixmap(QPointF(x, (height() - s.height()) / 2), pm);
}

HeaderView::HeaderView(const QString &title, std::function<void()> back, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 10, 20, 10);
    row->setSpacing(14);
    row->addWidget(new BackBtn(std::move(back), this));
    // Fixed at 40 px high with the width left free, so the row takes the width from the logo's
    // size hint.
    row->addWidget(new LogoWidget(0, 40, false, this));
    auto *rule = new QWidget(this);
    rule->setFixedSize(2, 28);
    rule->setStyleSheet(QStringLiteral("background: rgba(255,255,255,150);"));
    row->addWidget(rule);
    m_title = new QLabel(title, this);
    m_title->setFont(AppFonts::textDarkTheme().headlineMedium);
    m_title->setStyleSheet(QStringLiteral("color: white;"));
    // The stretch gives the title all the remaining width, which keeps the items before it packed
    // at the leading edge.
    row->addWidget(m_title, 1);
}

void HeaderView::setTitle(const QString &title)
{
    m_title->setText(title);
}

CopyTextWidget::CopyTextWidget(const QString &text, const QString &copiedMessage, int leadingWidth,
                               const QFont *textStyle, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_copied(copiedMessage)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (leadingWidth > 0)
        row->addSpacing(leadingWidth);
    m_label = new QLabel(text, this);
    // The font is copied here, so the caller's pointer need only be valid during construction.
    m_label->setFont(textStyle ? *textStyle : AppFonts::textDarkTheme().bodyLarge);
    m_label->setStyleSheet(QStringLiteral("color: white;"));
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_label);
    auto *button = new QToolButton(this);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoRaise(true);
    button->setFixedSize(28, 28);
    button->setIcon(QIcon(AssetImage::pixmap(QStringLiteral("copy.svg"), QSize(18, 18), devicePixelRatioF(),
                                             QColor(Qt::white))));
    button->setToolTip(QStringLiteral("Copy"));
    connect(button, &QToolButton::clicked, this, &CopyTextWidget::copy);
    row->addWidget(button);
    // The trailing stretch takes up spare width, so the button stays beside the text instead of
    // drifting to the far edge.
    row->addStretch(1);
}

void CopyTextWidget::setText(const QString &text)
{
    // copy() reads m_text and not the label, so both must change together or the clipboard would
    // get the old text.
    m_text = text;
    m_label->setText(text);
}

void CopyTextWidget::copy()
{
    QApplication::clipboard()->setText(m_text);
    // An empty message means copying silently, without a toast.
    if (!m_copied.isEmpty())
        showToast(m_copied);
}

AppVersionWidget::AppVersionWidget(const QString &label, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // The version is read once, at construction; a later change to the configured value does not
    // reach this label.
    auto *text = new QLabel(label + QStringLiteral(" : ") + AppValues::appVersion, this);
    text->setFont(AppFonts::textDarkTheme().bodyMedium);
    text->setStyleSheet(QStringLiteral("color: rgba(255,255,255,150);"));
    row->addWidget(text);
}

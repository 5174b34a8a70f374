/*
 * Frames a page with the theme picture behind it and a title bar above its content. Data flows one
 * way: chooseBackgroundUrl picks an address from the theme state at each paint, paintEvent takes
 * that image from the shared loader or requests it, and the built-in picture stands in until it is
 * there. Theme and loader signals only schedule a repaint, so the choice is made again in one
 * place. The title bar's buttons and drag handling act on whatever window() is at that moment, so
 * the bar holds no window pointer.
 */
#include "shared/widgets/background_widget.h"

#include "blocs/theme/theme_bloc.h"
#include "shared/config/app_values.h"
#include "shared/config/service_registry.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/app_style.h"
#include "shared/widgets/app_dialogs.h"
#include "shared/widgets/asset_image.h"
#include "shared/widgets/network_image.h"
#include "shared/widgets/network_image_loader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWindow>

namespace {

enum class WindowAction { Minimize, Maximize, Close };

class WindowButton : public QWidget
{
public:
    WindowButton(WindowAction action, QWidget *parent)
        : QWidget(parent)
        , m_action(action)
    {
        setFixedSize(46, AppStyle::titleBarHeight);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_hover)
            p.fillRect(rect(), m_action == WindowAction::Close ? QColor(0xE8, 0x11, 0x23) : QColor(255, 255, 255, 36));
        p.setPen(QPen(Qt::white, 1.3));
        p.setBrush(Qt::NoBrush);
        // Glyphs are laid out around the exact centre, so they follow the button's size: at 46 px
        // wide the centre is x = 23 and the minimise line runs from 17 to 29.
        const QPointF c = QRectF(rect()).center();
        switch (m_action) {
        case WindowAction::Minimize:
            p.drawLine(QPointF(c.x() - 6, c.y()), QPointF(c.x() + 6, c.y()));
            break;
        case WindowAction::Maximize:
            if (window()->isMaximized()) {
                // The restore glyph is a full 9 px square in front and, 3 px up and to the right,
                // only the visible edges of a second one. The polyline starts on the front
                // square's top edge and ends on its right edge.
                p.drawRect(QRectF(c.x() - 6, c.y() - 3, 9, 9));
                p.drawPolyline(QPolygonF({QPointF(c.x() - 3, c.y() - 3), QPointF(c.x() - 3, c.y() - 6),
                                          QPointF(c.x() + 6, c.y() - 6), QPointF(c.x() + 6, c.y() + 3),
                                          QPointF(c.x() + 3, c.y() + 3)}));
            } else {
                p.drawRect(QRectF(c.x() - 5.5, c.y() - 5.5, 11, 11));
            }
            break;
        case WindowAction::Close:
            p.drawLine(QPointF(c.x() - 5.5, c.y() - 5.5), QPointF(c.x() + 5.5, c.y() + 5.5));
            p.drawLine(QPointF(c.x() + 5.5, c.y() - 5.5), QPointF(c.x() - 5.5, c.y() + 5.5));
            break;
        }
    }
    void enterEvent(QEnterEvent *) override
    {
        m_hover = true;
        update();
    }
    void leaveEvent(QEvent *) override
    {
        m_hover = false;
        update();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Letting go outside the button cancels the click, so a press can still be taken back by
        // dragging away.
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
            return;
        QWidget *w = window();
        switch (m_action) {
        case WindowAction::Minimize:
            w->showMinimized();
            break;
        case WindowAction::Maximize:
            w->isMaximized() ? w->showNormal() : w->showMaximized();
            break;
        case WindowAction::Close:
            w->close();
            break;
        }
    }

private:
    WindowAction m_action;
    bool m_hover = false;
};

// The picture address the theme state chooses; empty for the built-in picture.
QString chooseBackgroundUrl()
{
    // Pages can be framed before the bloc is registered; the stored picture is used then, since
    // locator has nothing to give.
    if (!ServiceRegistry::instance().isRegistered<ThemeBloc>())
        return AppValues::themeImage;
    const ThemeState &state = locator<ThemeBloc>().state();
    // A list that is already filled does not count while the status is LOADING, so a reload goes
    // back to the stored picture until it ends.
    const bool loaded = !state.themes.isEmpty()
        && state.status != ThemeProcessStatus::INIT && state.status != ThemeProcessStatus::LOADING;
    if (!loaded)
        return AppValues::themeImage;
    for (const auto &theme : state.themes) {
        if (theme && theme->id == state.currentThemeId)
            return theme->image;
    }
    // Themes are loaded but none has the current id: the empty address selects the built-in
    // picture, not the stored one.
    return QString();
}

} // namespace

WindowButtons::WindowButtons(QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new WindowButton(WindowAction::Minimize, this));
    row->addWidget(new WindowButton(WindowAction::Maximize, this));
    row->addWidget(new WindowButton(WindowAction::Close, this));
}

TitleBar::TitleBar(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(AppStyle::titleBarHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 0, 0);
    row->setSpacing(10);
    auto *logo = new QLabel(this);
    logo->setPixmap(AssetImage::pixmap(QStringLiteral("app-logo.png"), QSize(26, 26), devicePixelRatioF()));
    // Mouse events pass through the logo and the name to the bar, otherwise dragging or
    // double-clicking on them would not reach its handlers.
    logo->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(logo);
    auto *name = new QLabel(QStringLiteral("Tarvik Player"), this);
    name->setFont(AppFonts::textDarkTheme().titleSmall);
    name->setStyleSheet(QStringLiteral("color: white;"));
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(name);
    row->addStretch(1);
    row->addWidget(new WindowButtons(this));
}

void TitleBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppStyle::titleBarColor);
}

void TitleBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The window manager moves the window when it can; otherwise we follow the pointer.
    if (QWindow *handle = window()->windowHandle(); handle && handle->startSystemMove())
        return;
    m_dragging = true;
    // Measured from the frame's corner because move() also places the frame. With the frame at
    // (100, 50) and the pointer at (340, 70) the offset is (240, 20); a pointer at (400, 90) then
    // puts the window at (160, 70).
    m_dragOffset = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
}

void TitleBar::mouseMoveEvent(QMouseEvent *event)
{
    // m_dragging stays false when the system took over the move, so the two ways of moving never
    // run together.
    if (m_dragging && !window()->isMaximized())
        window()->move(event->globalPosition().toPoint() - m_dragOffset);
}

void TitleBar::mouseReleaseEvent(QMouseEvent *)
{
    m_dragging = false;
}

void TitleBar::mouseDoubleClickEvent(QMouseEvent *)
{
    window()->isMaximized() ? window()->showNormal() : window()->showMaximized();
}

namespace {

// Hands its painting to a callback, so a page can draw its own ground without a subclass; an empty
// callback leaves the theme picture showing through.
class GroundPane : public QWidget
{
public:
    explicit GroundPane(std::function<void(QWidget *)> paintGround)
        : m_paintGround(std::move(paintGround))
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_paintGround)
            m_paintGround(this);
    }

private:
    std::function<void(QWidget *)> m_paintGround;
};

} // namespace

void framePage(QWidget *page, QWidget *content)
{
    auto *frame = new QVBoxLayout(page);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(new BackgroundWidget(content, true, page));
}

QWidget *framePage(QWidget *page, std::function<void(QWidget *content)> paintGround)
{
    // Created without a parent: setContent, reached through the other overload, reparents it into
    // the frame, which owns it from then on.
    auto *content = new GroundPane(std::move(paintGround));
    framePage(page, content);
    return content;
}

BackgroundWidget::BackgroundWidget(QWidget *content, bool titleBar, QWidget *parent)
    : QWidget(parent)
    , m_titleBar(new TitleBar(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_titleBar);
    m_titleBar->setVisible(titleBar);
    if (content)
        setContent(content);
    // The subscription is made only here, so the bloc has to be registered before the widget is
    // built for theme changes to repaint it.
    if (ServiceRegistry::instance().isRegistered<ThemeBloc>())
        connect(&locator<ThemeBloc>(), &BlocBase::changed, this, qOverload<>(&QWidget::update));
    // The loader is shared and reports every address, so other pictures are filtered out. The
    // address is worked out at signal time because the theme may have changed since the request.
    const auto refresh = [this](const QString &url) {
        if (url == backgroundUrl())
            update();
    };
    connect(&NetworkImageLoader::instance(), &NetworkImageLoader::loaded, this, refresh);
    connect(&NetworkImageLoader::instance(), &NetworkImageLoader::failed, this, refresh);
}

void BackgroundWidget::setContent(QWidget *content)
{
    // The cast relies on the constructor having installed a QVBoxLayout; the layout must not be
    // swapped for another kind.
    auto *column = static_cast<QVBoxLayout *>(layout());
    if (m_content) {
        column->removeWidget(m_content);
        // Deferred deletion lets the old content trigger its own replacement from one of its event
        // handlers.
        m_content->deleteLater();
    }
    m_content = content;
    if (content) {
        content->setParent(this);
        // The stretch gives the content all the height that the fixed-height title bar leaves.
        column->addWidget(content, 1);
        setScrollBehavior(content);
    }
}

void BackgroundWidget::setTitleBarVisible(bool visible)
{
    m_titleBar->setVisible(visible);
}

bool BackgroundWidget::isTitleBarVisible() const
{
    // isHidden reports the bar's own flag; isVisible would also be false whenever the page around
    // it is not on screen.
    return !m_titleBar->isHidden();
}

QString BackgroundWidget::backgroundUrl() const
{
    return chooseBackgroundUrl();
}

bool BackgroundWidget::showsBuiltInPicture() const
{
    const QString url = backgroundUrl();
    return url.isEmpty() || NetworkImageLoader::instance().cached(url).isNull();
}

void BackgroundWidget::showEvent(QShowEvent *event)
{
    // Applied again on each show, so that widgets added after setContent are present when it runs.
    if (m_content)
        setScrollBehavior(m_content);
    QWidget::showEvent(event);
}

void BackgroundWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRectF area(rect());
    const QString url = backgroundUrl();
    QImage image;
    QPixmap builtInPicture;
    if (!url.isEmpty()) {
        auto &loader = NetworkImageLoader::instance();
        image = loader.cached(url);
        // The result is not awaited: the loader's signal brings control back here through
        // update(), and the cache then has the image.
        if (image.isNull())
            loader.request(url);
    }
    if (image.isNull()) {
        const QString builtIn = QStringLiteral("background.png");
        // The box covers the widget and may overhang one side: a 1600x900 picture on a 1000x1000
        // widget gives 1777x1000.
        const QSize box = AssetImage::naturalSize(builtIn).scaled(size(), Qt::KeepAspectRatioByExpanding);
        builtInPicture = AssetImage::pixmap(builtIn, box, devicePixelRatioF());
    }
    p.fillRect(rect(), QColor(14, 18, 28));
    if (!image.isNull()) {
        const qreal ratio = devicePixelRatioF();
        const QString fittedFor = QStringLiteral("%1|%2x%3@%4").arg(image.cacheKey()).arg(width()).arg(height()).arg(ratio);
        if (fittedFor != m_fittedFor) {
            // Allocated in device pixels but painted in logical ones: a 1280x720 widget at ratio
            // 1.5 gets a 1920x1080 pixmap, while area stays 1280x720. The key above holds
            // everything the result depends on, so a new image, size or ratio rebuilds it.
            QPixmap fitted(size() * ratio);
            fitted.setDevicePixelRatio(ratio);
            fitted.fill(Qt::transparent);
            QPainter scaler(&fitted);
            paintImageFitted(scaler, image, area, true);
            // Painting must end before the pixmap is assigned, since the copy shares its data.
            scaler.end();
            m_fitted = fitted;
            m_fittedFor = fittedFor;
        }
        p.drawPixmap(0, 0, m_fitted);
    } else
        paintImageFitted(p, builtInPicture, area, true);
    // A light veil keeps white text readable on bright theme pictures.
    p.fillRect(rect(), QColor(0, 0, 0, 60));
}

/*
 * Turns requests from core code into toasts, dialogs, page changes and opened links. The main
 * navigator is looked up anew on each request that needs it, and without one the request is
 * dropped. The window given at construction serves just to measure its size.
 */
#include "views/app/app_ui_delegate.h"

#include "l10n/app_localizations.h"
#include "platform/desktop/url_launcher.h"
#include "shared/theme/app_style.h"
#include "shared/widgets/app_dialogs.h"
#include "shared/widgets/navigator.h"
#include "shared/widgets/page.h"
#include "views/page_factory.h"
#include "views/setting/pin_code_widget.h"
#include "views/widgets/no_connect_view.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <memory>

AppUiDelegate::AppUiDelegate(QWidget *window)
    : m_window(window)
{
}

// The leading :: picks the free function; without it this method would call itself without end.
void AppUiDelegate::showToast(const QString &message)
{
    ::showToast(message);
}

void AppUiDelegate::showYesNo(const QString &title, const QString &message, std::function<void()> onYes,
                              std::function<void()> onNo)
{
    // With no navigator neither callback runs, so callers must not count on getting an answer.
    if (!Navigator::main())
        return;
    showYesNoAlertDialog(std::move(onYes), message, title, 250, std::move(onNo));
}

void AppUiDelegate::showNoConnection(std::function<void()> retry)
{
    if (Navigator *nav = Navigator::main())
        nav->push(new NoConnectView(std::move(retry)));
}

void AppUiDelegate::replaceWithHome()
{
    Navigator *nav = Navigator::main();
    if (Page *home = PageFactory::create(PageRoute{PageKind::Home}); nav && home)
        nav->replaceAll(home);
}

void AppUiDelegate::replaceWithSplash()
{
    Navigator *nav = Navigator::main();
    if (Page *splash = PageFactory::create(PageRoute{PageKind::Splash}); nav && splash)
        nav->replaceAll(splash);
}

void AppUiDelegate::openUrl(const QUrl &url)
{
    // Whatever fails the web test goes on to openContactUrl; this method itself turns nothing
    // away.
    if (UrlLauncher::isAllowedWebUrl(url))
        UrlLauncher::openWebUrl(url);
    else
        UrlLauncher::openContactUrl(url);
}

// Both limits are exclusive: 1501 x 801 is large, 1500 x 900 is not.
bool AppUiDelegate::isLargeWindow(const QSize &size)
{
    return size.width() > AppStyle::largeWindowWidth && size.height() > AppStyle::largeWindowHeight;
}

// Goes by size, not by the window's full-screen state. The guarded pointer turns null once the
// window is destroyed, and the answer is then false.
bool AppUiDelegate::isFullScreen() const
{
    return m_window && isLargeWindow(m_window->size());
}

QSize AppUiDelegate::displaySize() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize();
}

QCoro::Task<bool> AppUiDelegate::showLockAlert()
{
    if (!Navigator::main())
        co_return false;
    // The flag outlives the prompt's widgets, which go away as the dialog closes; it is set
    // before the dialog closes, as closing resumes this coroutine at once.
    auto unlocked = std::make_shared<bool>(false);
    auto *content = new PinCodeWidget({});
    QObject::connect(content, &PinCodeWidget::accepted, content, [unlocked] { *unlocked = true; });
    const QString title = appLocalizations().text(u"parent_control").remove(QLatin1Char(':')).toUpper();
    QCoro::Task<void> shown = showAlertDialog(content, title, 350, 400);
    co_await shown;
    // Still false when the prompt closed without the PIN being accepted.
    co_return *unlocked;
}

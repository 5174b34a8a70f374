// Saves pictures of the real settings and playlists pages, filled with sample state, into a
// folder:  tarvik-screenshots OUT_DIR [WIDTHxHEIGHT [LANGUAGE]]   (run under xvfb-run)

#include "blocs/playlist/play_list_bloc.h"
#include "l10n/app_localizations.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_values.h"
#include "shared/config/register_services.h"
#include "shared/config/service_registry.h"
#include "shared/widgets/app_dialogs.h"
#include "shared/widgets/navigator.h"
#include "shared/widgets/normal_input_widget.h"
#include "shared/widgets/page.h"
#include "views/app/app_ui_delegate.h"
#include "views/playlist/edit_playlist_screen.h"
#include "views/playlist/playlist_screen.h"
#include "views/setting/setting_screen.h"
#include "views/setting/setting_subtitle_widget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace {

// Keeps events running for at least the given time; the last slice may overrun it a little.
void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Unlike a plain grab, waits for the page to be laid out and drawn. Nothing is printed, so a
// failed picture shows in the exit code alone.
bool save(QWidget *window, const QString &path)
{
    settle(600);
    return window->grab().save(path);
}

PlayListModelPtr sample(const QString &id, const QString &title, const QString &url, bool demo, bool isProtected)
{
    auto p = std::make_shared<PlayListModel>();
    p->id = id;
    p->title = title;
    p->url = url;
    p->demo = demo;
    p->pinProtected = isProtected;
    return p;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 1;
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QSize size(1280, 720);
    // An argument that does not split into two parts at "x" leaves the size at 1280 by 720.
    if (argc > 2) {
        const QStringList parts = QString::fromLatin1(argv[2]).split(QLatin1Char('x'));
        if (parts.size() == 2)
            size = QSize(parts[0].toInt(), parts[1].toInt());
    }
    QString suffix = QStringLiteral("-%1x%2.png").arg(size.width()).arg(size.height());
    if (argc > 3) {
        const QString code = QString::fromLatin1(argv[3]);
        // The language and direction are set before a widget is built, so the pages are made with
        // the right texts and mirrored for right-to-left languages.
        setAppLanguage(code);
        QApplication::setLayoutDirection(appLocalizations().textDirection());
        // Puts the language before the size: "ar" turns "settings-1280x720.png" into
        // "settings-ar-1280x720.png". Without a language argument the name has no such part.
        suffix.prepend(QLatin1Char('-') + code);
    }
    QTemporaryDir data;
    registerServices();
    // Must precede initCoreStorage(), so the sample state goes into the temporary folder and not
    // into a user's own data.
    AppValues::localDataPath = data.path();
    QCoro::waitFor(locator<StorageRepository>().initCoreStorage());
    // This value and the device key below appear again inside playlistsPageUrl, so a change to one
    // has to be made in both places.
    AppValues::macAddress = QStringLiteral("00:1A:2B:3C:4D:5E");
    AppValues::deviceKey = QStringLiteral("482915");
    AppValues::appVersion = QStringLiteral("1.0.0");
    AppSettings::webSiteUrl = QStringLiteral("https://tarvik.example/");
    AppValues::playlistsPageUrl =
        QStringLiteral("https://tarvik.example/playlists?mac_address=00:1A:2B:3C:4D:5E&device_key=482915");

    QWidget window;
    window.resize(size);
    auto *nav = new Navigator(&window);
    // The navigator is a plain child without a layout, so it needs the window's size set by hand.
    nav->resize(size);
    Navigator::setMain(nav);
    AppUiDelegate ui(&window);
    locator<UtilRepository>().setUiDelegate(&ui);
    window.show();

    PlayListBloc &playlists = locator<PlayListBloc>();
    // Position and id both matter below: the edit pages take entries 0 and 1 by index, while the
    // selection and the data storage use id "1". The four samples also cover the plain, protected
    // and demo looks of a tile.
    playlists.updatePlayLists({sample("1", "Living room", "http://tv.example.com:8080/get.php?username=anna&password=secret", false, false),
                               sample("2", "Sports package", "http://sport.example.net/list.m3u", false, false),
                               sample("3", "Kids", "http://kids.example.org/get.php?username=k&password=k", false, true),
                               sample("4", "Demo", "http://demo.example/demo.m3u", true, false)});
    playlists.selectPlayList(QStringLiteral("1"), true);
    bool ok = true;

    auto *menu = new SettingScreen();
    nav->replaceAll(menu);
    settle(300);
    menu->changeFocus(0);
    // With save() on the left of &&, an earlier failure does not keep later pictures from being
    // taken.
    ok = save(&window, out.filePath(QStringLiteral("settings") + suffix)) && ok;

    // The number is the menu entry that opens the subtitle settings, so it has to follow a change
    // in the menu's order. The page opens on the navigator, which is why pop() closes it.
    menu->onClick(14);
    ok = save(&window, out.filePath(QStringLiteral("settings-subtitles") + suffix)) && ok;
    nav->pop();
    settle(200);

    // The prompt also sits on the navigator's stack and is closed by the pop() below, without a
    // PIN being entered.
    locator<UtilRepository>().showLockAlert();
    ok = save(&window, out.filePath(QStringLiteral("pin-prompt") + suffix)) && ok;
    nav->pop();
    settle(200);

    auto *screen = new PlaylistScreen();
    nav->replaceAll(screen);
    settle(300);
    screen->focusTile(1);
    ok = save(&window, out.filePath(QStringLiteral("playlists") + suffix)) && ok;

    // Entry 1 is not the selected playlist, so this shows the form for one that is not connected.
    auto *general = new EditPlaylistScreen(playlists.state().playlists->at(1));
    nav->push(general);
    ok = save(&window, out.filePath(QStringLiteral("playlist-edit-m3u") + suffix)) && ok;
    nav->pop();
    // The connected playlist offers its guide address, here refused as not a web address.
    QCoro::waitFor(locator<StorageRepository>().initDataStroage(QStringLiteral("1")));
    // Entry 0 has the id that was selected above and whose data storage has just been opened,
    // which makes it the connected one.
    auto *connected = new EditPlaylistScreen(playlists.state().playlists->at(0));
    nav->push(connected);
    connected->guideInput()->setText(QStringLiteral("ftp://epg.example.com/guide.xml.gz"));
    // The refused address keeps the page open with its message, so there is still a page to
    // picture and to pop.
    connected->submit();
    ok = save(&window, out.filePath(QStringLiteral("playlist-edit-guide") + suffix)) && ok;
    nav->pop();
    // Made without a model, the page is an empty form for a new playlist. setType() then switches
    // it to the account fields.
    auto *xtream = new EditPlaylistScreen();
    nav->push(xtream);
    xtream->setType(EditPlaylistScreen::Type::Xtream);
    ok = save(&window, out.filePath(QStringLiteral("playlist-edit-xtream") + suffix)) && ok;

    // The delegate lives on main's stack, so the repository must not keep it beyond this point.
    locator<UtilRepository>().setUiDelegate(nullptr);
    // 2 means that at least one picture could not be saved; 1 is used above for a missing output
    // folder argument.
    return ok ? 0 : 2;
}

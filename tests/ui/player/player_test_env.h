/*
 * Builds the surroundings a player under test runs in: global connection values, newly registered
 * services over a temporary data folder, and a main window with a navigation stack. The
 * constructor goes from path to services to storage to widgets, as each step uses the one before
 * it. The destructor removes the widgets first, while the services are still registered.
 * AppValues, the registry and the main navigator are shared by the whole process, so two of these
 * environments must not overlap.
 */
#pragma once

#include "blocs/content/content_bloc.h"
#include "blocs/episods/episods_bloc.h"
#include "repositories/player/player_repository.h"
#include "repositories/player/player_watchdog.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/ui_delegate.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_values.h"
#include "shared/config/service_registry.h"
#include "shared/widgets/navigator.h"
#include "shared/widgets/page.h"
#include "test_support.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

// Toasts are recorded; the rest of the user-interface requests do nothing.
class RecordingUi : public UiDelegate
{
public:
    QStringList toasts;
    void showToast(const QString &message) override { toasts.append(message); }
    void showYesNo(const QString &, const QString &, std::function<void()>, std::function<void()>) override {}
    void showNoConnection(std::function<void()>) override {}
    void replaceWithHome() override {}
    void replaceWithSplash() override {}
    void openUrl(const QUrl &) override {}
    bool isFullScreen() const override { return false; }
    QSize displaySize() const override { return {1920, 1080}; }
};

// The services a player needs, on a fresh store with the playlist "p1" open, and a main window
// with its navigation stack holding one page for the player under test.
class PlayerTestEnv
{
public:
    PlayerTestEnv()
    {
        AppValues::localDataPath = m_dir.path();
        AppValues::m3uMode = false;
        AppValues::xtreamHost = QStringLiteral("http://127.0.0.1:9");
        AppValues::xtreamUsername = QStringLiteral("u");
        AppValues::xtreamPassword = QStringLiteral("p");
        auto &registry = ServiceRegistry::instance();
        registry.reset();
        registry.registerLazySingleton<StorageRepository>([] { return new StorageRepository; });
        registry.registerLazySingleton<UtilRepository>([] { return new UtilRepository; });
        registry.registerLazySingleton<PlayerRepository>([] { return new PlayerRepository; });
        registry.registerLazySingleton<ContentBloc>([] { return new ContentBloc; });
        registry.registerLazySingleton<EpisodsBloc>([] { return new EpisodsBloc; });
        // Both steps are awaited, core storage first, so the stores are ready before a test reads
        // or writes them.
        testsupport::await(locator<StorageRepository>().initCoreStorage());
        testsupport::await(locator<StorageRepository>().initDataStroage(QStringLiteral("p1")));
        locator<UtilRepository>().setUiDelegate(&ui);

        window = std::make_unique<QWidget>();
        window->resize(1280, 720);
        nav = new Navigator(window.get());
        nav->resize(window->size());
        Navigator::setMain(nav);
        page = new Page();
        nav->replaceAll(page);
    }
    ~PlayerTestEnv()
    {
        // The navigator is a child of the window and goes with it, so nav and page must not be
        // used after this.
        window.reset();
        Navigator::setMain(nullptr);
        // The delegate is a member of this object, so the service has to let go of it before ui is
        // destroyed. The check covers a test that has already emptied the registry.
        if (ServiceRegistry::instance().isRegistered<UtilRepository>())
            locator<UtilRepository>().setUiDelegate(nullptr);
        ServiceRegistry::instance().reset();
        PlayerCounters::shared().reset();
    }

    static StorageRepository &storage() { return locator<StorageRepository>(); }

    // Declared first and so destroyed last: the folder outlives the services that the destructor
    // body resets.
    QTemporaryDir m_dir;
    RecordingUi ui;
    std::unique_ptr<QWidget> window;
    Navigator *nav = nullptr;
    Page *page = nullptr;
};

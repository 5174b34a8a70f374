/*
 * Points the process-wide addresses, credentials and picture cache at a demo server, then builds a
 * Navigator inside a 1920x1080 window. Construction neither loads content nor shows the window: a
 * test calls load() first, then show(), and pushes its pages onto nav. The settings are globals,
 * so one environment at a time should be alive.
 */
#pragma once

// The movie, series and search pages against the stand-in services: an Xtream account, TMDB and
// pictures served by tests/support's DemoServer, the content state loaded through the real
// repository, and a main window with the navigation stack.

#include "../../unit/playlist/device_test_env.h"

#include "blocs/content/content_bloc.h"
#include "repositories/content/xtream_urls.h"
#include "shared/widgets/navigator.h"
#include "shared/widgets/network_image_loader.h"
#include "demo_server.h"

#include <QApplication>
#include <QCursor>
#include <QPalette>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

class VodDemoEnv
{
public:
    explicit VodDemoEnv(const QStringList &serverArgs = {"--movies", "300", "--series", "40", "--channels", "60"})
        : server(serverArgs)
    {
        env.openDataBox(QStringLiteral("p1"));
        AppValues::m3uMode = false;
        AppValues::xtreamHost = server.xtreamHost();
        AppValues::xtreamUsername = server.xtreamUser();
        AppValues::xtreamPassword = server.xtreamPassword();
        AppValues::xtreamApiUrl = XtreamUrls::apiUrl(server.xtreamHost(), server.xtreamUser(), server.xtreamPassword());
        AppSettings::tmdbApiUrl = server.tmdbApiUrl();
        AppSettings::tmdbImageUrl = server.tmdbImageUrl();
        AppValues::tmdbKey = DemoServer::tmdbKey();
        NetworkImageLoader::instance().setDiskCacheDir(cache.path());
        // The loader is a singleton, so pictures held in memory from an earlier test would
        // otherwise hide the new cache folder.
        NetworkImageLoader::instance().clearMemory();
        window = std::make_unique<QWidget>();
        window->resize(1920, 1080);
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, QColor(14, 18, 26));
        window->setPalette(palette);
        window->setAutoFillBackground(true);
        nav = new Navigator(window.get());
        nav->resize(window->size());
        Navigator::setMain(nav);
        QCursor::setPos(0, 0);
    }

    ~VodDemoEnv()
    {
        // The window takes the navigator and its pages with it while server and registry still
        // exist; only then is the main pointer cleared.
        window.reset();
        Navigator::setMain(nullptr);
    }

    // Returns false if 60 seconds pass first. Status alone is not enough: at least one movie must
    // have arrived too.
    bool load()
    {
        QCoro::Task<void> started = locator<ContentBloc>().loadContents();
        testsupport::await(std::move(started));
        return waitUntil([] {
            return locator<ContentBloc>().state().status == ContentProcessStatus::LOADED
                && !locator<ContentBloc>().state().movies.isEmpty();
        }, 60000);
    }

    bool show()
    {
        window->show();
        const bool exposed = QTest::qWaitForWindowExposed(window.get());
        QApplication::setActiveWindow(window.get());
        return exposed;
    }

    // Destroyed in reverse order, so env, declared first, outlives the server and the window.
    DeviceTestEnv env;
    DemoServer server;
    QTemporaryDir cache;
    std::unique_ptr<QWidget> window;
    Navigator *nav = nullptr;
};

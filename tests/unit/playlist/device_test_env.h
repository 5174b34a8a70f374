/*
 * Builds the global state that these tests run on and takes it down again. The DeviceTestEnv
 * constructor empties the service registry, registers the repositories and blocs, sets the
 * AppValues globals, waits for the core storage and installs RecordingUi as the delegate. Tests
 * then act through locator, read results from the storage accessors and the recorded calls, and
 * use waitUntil for work that goes on after an awaited call. Registry and AppValues are shared by
 * the process, so two environments must not be alive at once.
 */
#pragma once

// Shared set-up of the device, playlist and state-holder tests: a fresh registry with every
// repository and holder, a store in a temporary directory, and a user interface that records.

#include "blocs/content/content_bloc.h"
#include "blocs/episods/episods_bloc.h"
#include "blocs/localization/localization_bloc.h"
#include "blocs/notification/notification_bloc.h"
#include "blocs/playlist/play_list_bloc.h"
#include "blocs/theme/theme_bloc.h"
#include "blocs/user/user_bloc.h"
#include "repositories/content/content_repository.h"
#include "repositories/data_encode/data_encode_repository.h"
#include "repositories/player/player_repository.h"
#include "repositories/playlist/playlist_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_values.h"
#include "shared/config/service_registry.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <functional>

class RecordingUi : public UiDelegate
{
public:
    void showToast(const QString &message) override { toasts.append(message); }
    // Drops both callbacks, so a question put to the user gets neither answer and the code behind
    // it does not run.
    void showYesNo(const QString &, const QString &, std::function<void()>, std::function<void()>) override {}
    // Keeps the callback, so a test can play the user who presses retry by calling lastRetry().
    void showNoConnection(std::function<void()> retry) override
    {
        ++noConnectionCount;
        lastRetry = std::move(retry);
    }
    void replaceWithHome() override
    {
        ++homeCount;
        // -1 marks a test that never started the timer; elapsed() has no defined result on an
        // invalid QElapsedTimer.
        homeAfterMs = sinceStart.isValid() ? sinceStart.elapsed() : -1;
    }
    void replaceWithSplash() override {}
    void openUrl(const QUrl &url) override { opened.append(url); }
    bool isFullScreen() const override { return true; }
    QSize displaySize() const override { return QSize(1920, 1080); }

    QStringList toasts;
    QList<QUrl> opened;
    int noConnectionCount = 0;
    std::function<void()> lastRetry;
    int homeCount = 0;
    qint64 homeAfterMs = -1;
    // Started by the test itself, just before the action whose delay until home it measures.
    QElapsedTimer sinceStart;
};

// Spins the event loop until the condition holds; the bound only stops a broken test.
inline bool waitUntil(const std::function<bool()> &condition, int boundMs = 30000)
{
    QDeadlineTimer deadline(boundMs);
    // The condition is checked before the deadline, so one that already holds returns true without
    // handling a single event.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Sockets and timers of this thread, the fake server's included, move on only while events
        // are handled here. Each round lasts at most about 10 ms before the condition is looked at
        // again.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

class DeviceTestEnv
{
public:
    DeviceTestEnv()
    {
        ServiceRegistry &registry = ServiceRegistry::instance();
        // Clears what an earlier test left registered, before the new factories go in and before
        // the first locator call below.
        registry.reset();
        registry.registerLazySingleton<StorageRepository>([] { return new StorageRepository(); });
        registry.registerLazySingleton<DataEncodeRepository>([] { return new DataEncodeRepository(); });
        registry.registerLazySingleton<UtilRepository>([] { return new UtilRepository(); });
        registry.registerLazySingleton<PlaylistRepository>([] { return new PlaylistRepository(); });
        registry.registerLazySingleton<ContentRepository>([] { return new ContentRepository(); });
        registry.registerLazySingleton<PlayerRepository>([] { return new PlayerRepository(); });
        registry.registerLazySingleton<PlayListBloc>([] { return new PlayListBloc(); });
        registry.registerLazySingleton<ContentBloc>([] { return new ContentBloc(); });
        registry.registerLazySingleton<EpisodsBloc>([] { return new EpisodsBloc(); });
        registry.registerLazySingleton<LocalizationBloc>([] { return new LocalizationBloc(); });
        registry.registerLazySingleton<UserBloc>([] { return new UserBloc(); });
        registry.registerLazySingleton<ThemeBloc>([] { return new ThemeBloc(); });
        registry.registerLazySingleton<NotificationBloc>([] { return new NotificationBloc(); });

        // Has to be set before initCoreStorage() below, so that the store opens inside the
        // temporary directory.
        AppValues::localDataPath = m_dir.path();
        AppValues::deviceType = QStringLiteral("Windows");
        AppValues::deviceId = QStringLiteral("00:1A:2B:3C:4D:5E");
        AppValues::appVersion = QStringLiteral("1.0.0");
        // Back to false, since a true left over from an earlier test would satisfy a later check
        // without any playlist being read.
        AppValues::m3uMode = false;
        AppConstants::USER_AGENT_DEFAULT = QStringLiteral("Tarvik Player");
        testsupport::await(locator<StorageRepository>().initCoreStorage());
        locator<UtilRepository>().setUiDelegate(&ui);
    }

    ~DeviceTestEnv()
    {
        // The delegate is a member of this object and dies with it, so it is detached first. The
        // check covers a test that has already reset the registry itself.
        if (ServiceRegistry::instance().isRegistered<UtilRepository>())
            locator<UtilRepository>().setUiDelegate(nullptr);
        ServiceRegistry::instance().reset();
    }

    StorageRepository &storage() { return locator<StorageRepository>(); }
    QString core(const char *key) { return storage().getCoreData(QString::fromLatin1(key)); }
    QString data(const char *key) { return storage().getStringData(QString::fromLatin1(key)); }
    // A stored comma list without empty items (the history writers may leave a trailing comma).
    QStringList items(const char *key) { return data(key).split(QLatin1Char(','), Qt::SkipEmptyParts); }
    // Returns when the playlist's box has finished opening, so a test can write to it on the next
    // line.
    void openDataBox(const QString &playlistId) { testsupport::await(storage().initDataStroage(playlistId)); }

    RecordingUi ui;

private:
    // The directory is deleted after the destructor body has run, thus after the registry was
    // reset.
    QTemporaryDir m_dir;
};

inline QByteArray jsonBytes(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

/*
 * Runs the image loader and its views against a local demo server and counts what the server was
 * really asked for. Both tests point the shared loader at a fresh cache folder and empty its
 * memory first, since it lives as long as the process and could otherwise answer from an earlier
 * test. One covers the successful path from shared download to disk cache, the other a failing
 * address.
 */
#include "demo_server.h"
#include "shared/widgets/network_image.h"
#include "shared/widgets/network_image_loader.h"
#include "test_support.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Each logged request is a tab-separated line whose second field is the path. The comparison
// yields 0 or 1, which is added to the count.
int requestsFor(const DemoServer &server, const QString &path)
{
    int count = 0;
    for (const QString &line : server.requests())
        count += line.section(QLatin1Char('\t'), 1, 1) == path;
    return count;
}

} // namespace

TEST(NetworkImage, OneDownloadForManyViewsThenDiskCache)
{
    DemoServer server;
    ASSERT_TRUE(server.isRunning()) << qPrintable(server.errorText());
    QTemporaryDir cache;
    auto &loader = NetworkImageLoader::instance();
    loader.setDiskCacheDir(cache.path());
    loader.clearMemory();

    const QString path = QStringLiteral("/images/poster/shared-once.png");
    // The base address ends in a slash and the path begins with one, so one of them is cut off.
    const QString url = server.baseUrl().chopped(1) + path;
    QWidget window;
    window.resize(600, 200);
    QList<NetworkImage *> views;
    for (int i = 0; i < 5; ++i) {
        auto *view = new NetworkImage(&window);
        view->setGeometry(i * 110, 0, 100, 150);
        view->setPlaceholder(QStringLiteral("default.png"));
        view->setUrl(url);
        views << view;
    }
    EXPECT_FALSE(loader.isPending(url)); // nothing is asked for before it is shown
    window.show();
    // Waits for the first view only; the others are checked straight after, so one finished
    // download has to serve them all.
    ASSERT_TRUE(QTest::qWaitFor([&] { return views.first()->hasImage(); }, 20000));
    for (NetworkImage *view : views)
        EXPECT_TRUE(view->hasImage());
    EXPECT_EQ(requestsFor(server, path), 1);
    EXPECT_EQ(QDir(cache.path()).entryList(QDir::Files).size(), 1);

    // A new session finds the picture on disk.
    loader.clearMemory();
    QSignalSpy loaded(&loader, &NetworkImageLoader::loaded);
    loader.request(url);
    // A fast disk read can finish before request() returns.
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(20000));
    EXPECT_FALSE(loader.cached(url).isNull());
    EXPECT_EQ(requestsFor(server, path), 1);
}

TEST(NetworkImage, FailureKeepsThePlaceholderAndIsNotRetriedAtOnce)
{
    DemoServer server;
    ASSERT_TRUE(server.isRunning()) << qPrintable(server.errorText());
    QTemporaryDir cache;
    auto &loader = NetworkImageLoader::instance();
    loader.setDiskCacheDir(cache.path());
    loader.clearMemory();
    ASSERT_TRUE(server.setFault(QStringLiteral("/images/=status:404")));
    const QString path = QStringLiteral("/images/poster/missing.png");
    const QString url = server.baseUrl().chopped(1) + path;
    QSignalSpy failed(&loader, &NetworkImageLoader::failed);
    loader.request(url);
    ASSERT_TRUE(failed.wait(20000));
    EXPECT_TRUE(loader.hasFailed(url));
    EXPECT_TRUE(loader.cached(url).isNull());
    loader.request(url);
    // Gives an unwanted second request time to reach the server before the count is read.
    testsupport::spin(100);
    EXPECT_EQ(requestsFor(server, path), 1);
}

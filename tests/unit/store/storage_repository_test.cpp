/*
 * Runs the storage repository against real box files in a temporary directory. The fixture points
 * the shared AppValues::localDataPath there and opens the core box; a test then opens a data box
 * for a playlist id with initDataStroage, and the data readers and writers work on the box opened
 * last. List values and plain strings share one stored form, comma-joined text, so the tests write
 * through one accessor and read through another. Persistence is checked by closing the boxes and
 * building a second repository over the same files.
 */
#include "repositories/storage/storage_repository.h"
#include "shared/config/app_values.h"
#include "store/box.h"
#include "test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class StorageRepositoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must be set before initCoreStorage, which opens its box under this path. The value is
        // static and outlives a test, so each SetUp overwrites it with its own directory.
        AppValues::localDataPath = m_dir.filePath(QStringLiteral("localData"));
        m_repo = std::make_unique<StorageRepository>();
        testsupport::await(m_repo->initCoreStorage());
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a closed
        // core box.
        ASSERT_TRUE(m_repo->isCoreOpen()) << m_repo->lastOpenError().toStdString();
    }
    void TearDown() override
    {
        // Close every box this test opened, so the next test starts from files only.
        for (const QString &name : {QStringLiteral("hive-tarvik-box"), QStringLiteral("qev-p1"), QStringLiteral("qev-p2")}) {
            // Boxes are reached by name, not through m_repo. The list covers ids p1 and p2 only; a
            // test that uses another id has to close that box itself.
            if (auto r = Box::openSync(name, AppValues::localDataPath); r.box)
                r.box->close();
        }
    }

    // Declared before m_repo so that it is destroyed after it: the repository is gone before the
    // directory is deleted.
    QTemporaryDir m_dir;
    std::unique_ptr<StorageRepository> m_repo;
};

} // namespace

TEST_F(StorageRepositoryTest, DefaultsOfEveryReader)
{
    testsupport::await(m_repo->initDataStroage(QStringLiteral("p1")));
    ASSERT_TRUE(m_repo->isDataOpen());
    EXPECT_EQ(m_repo->getCoreData(StorageKeys::deviceKey), QString());
    EXPECT_EQ(m_repo->getCoreData(StorageKeys::contentUpdatePeriod, QStringLiteral("1")), QStringLiteral("1"));
    EXPECT_EQ(m_repo->getStringData(StorageKeys::userAgent), QString());
    // A missing key reads as a list holding one empty string, as splitting empty text gives. The
    // typed readers below must return a truly empty list instead.
    EXPECT_EQ(m_repo->getListData(StorageKeys::categoryOrderMovie), QStringList{QString()});
    for (ContentsType kind : {ContentsType::movie, ContentsType::episod, ContentsType::series, ContentsType::channel,
                              ContentsType::program, ContentsType::none}) {
        EXPECT_TRUE(m_repo->getWatchedContents(kind).isEmpty());
        EXPECT_TRUE(m_repo->getFavoriteContents(kind).isEmpty());
        EXPECT_TRUE(m_repo->getLockedCategories(kind).isEmpty());
    }
    // An empty stored value must act like a missing one: no favorites, while the raw list reader
    // still yields its single empty entry.
    m_repo->saveStringData(StorageKeys::favoriteMovies, QString());
    EXPECT_TRUE(m_repo->getFavoriteContents(ContentsType::movie).isEmpty());
    EXPECT_EQ(m_repo->getListData(StorageKeys::favoriteMovies), QStringList{QString()});
}

TEST_F(StorageRepositoryTest, KindsMapToTheirKeys)
{
    testsupport::await(m_repo->initDataStroage(QStringLiteral("p1")));
    m_repo->saveListData(StorageKeys::lockedMovies, {QStringLiteral("1"), QStringLiteral("2")});
    m_repo->saveListData(StorageKeys::lockedSeries, {QStringLiteral("3")});
    m_repo->saveListData(StorageKeys::lockedChannels, {QStringLiteral("4")});
    // Written as text and read back as a list, the reverse of the locked keys above. Only the
    // comma separates, so "9-1,9-2" gives "9-1" and "9-2".
    m_repo->saveStringData(StorageKeys::watchedEpisods, QStringLiteral("9-1,9-2"));
    m_repo->saveStringData(StorageKeys::favoriteChannels, QStringLiteral("7"));
    m_repo->saveStringData(StorageKeys::favoriteSeries, QStringLiteral("8"));
    EXPECT_EQ(m_repo->getStringData(StorageKeys::lockedMovies), QStringLiteral("1,2"));
    EXPECT_EQ(m_repo->getLockedCategories(ContentsType::movie), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(m_repo->getLockedCategories(ContentsType::series), QStringList{QStringLiteral("3")});
    EXPECT_EQ(m_repo->getLockedCategories(ContentsType::channel), QStringList{QStringLiteral("4")});
    // Episodes have no locked list of their own, so this stays empty although three other kinds
    // are filled.
    EXPECT_TRUE(m_repo->getLockedCategories(ContentsType::episod).isEmpty());
    EXPECT_EQ(m_repo->getWatchedContents(ContentsType::episod), (QStringList{QStringLiteral("9-1"), QStringLiteral("9-2")}));
    EXPECT_TRUE(m_repo->getWatchedContents(ContentsType::movie).isEmpty());
    EXPECT_EQ(m_repo->getFavoriteContents(ContentsType::channel), QStringList{QStringLiteral("7")});
    EXPECT_EQ(m_repo->getFavoriteContents(ContentsType::series), QStringList{QStringLiteral("8")});
}

TEST_F(StorageRepositoryTest, PlaylistsKeepSeparateBoxesAndValuesPersist)
{
    m_repo->saveCoreData(StorageKeys::timeFormat, QStringLiteral("24-hour"));
    EXPECT_EQ(m_repo->getCoreData(StorageKeys::timeFormat), QStringLiteral("24-hour"));
    testsupport::await(m_repo->initDataStroage(QStringLiteral("p1")));
    m_repo->saveStringData(StorageKeys::favoriteMovies, QStringLiteral("1,2"));
    testsupport::await(m_repo->initDataStroage(QStringLiteral("p2")));
    EXPECT_TRUE(m_repo->getFavoriteContents(ContentsType::movie).isEmpty());
    m_repo->saveStringData(StorageKeys::favoriteMovies, QStringLiteral("3"));
    // 3 << 20 is 3,145,728 bytes. The filler is ASCII, so the byte count equals the QString length
    // compared after reopening.
    const QByteArray big(3 << 20, 'j');
    m_repo->saveStringDataUtf8(StorageKeys::savedChannels, big);

    // Closing the boxes by hand makes the next repository load its values from the files. gtest
    // calls TearDown again at the end, for the boxes reopened below.
    TearDown();
    m_repo = std::make_unique<StorageRepository>();
    testsupport::await(m_repo->initCoreStorage());
    EXPECT_EQ(m_repo->getCoreData(StorageKeys::timeFormat), QStringLiteral("24-hour"));
    testsupport::await(m_repo->initDataStroage(QStringLiteral("p1")));
    EXPECT_EQ(m_repo->getFavoriteContents(ContentsType::movie), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    testsupport::await(m_repo->initDataStroage(QStringLiteral("p2")));
    EXPECT_EQ(m_repo->getFavoriteContents(ContentsType::movie), QStringList{QStringLiteral("3")});
    EXPECT_EQ(m_repo->getStringDataUtf8(StorageKeys::savedChannels), big);
    EXPECT_EQ(m_repo->getStringData(StorageKeys::savedChannels).size(), big.size());
    EXPECT_TRUE(QFileInfo::exists(QDir(AppValues::localDataPath).filePath(QStringLiteral("qev-p2.hive"))));
}

TEST_F(StorageRepositoryTest, ClearingCoreAndDataBoxes)
{
    m_repo->saveCoreData(StorageKeys::deviceKey, QStringLiteral("key"));
    testsupport::await(m_repo->initDataStroage(QStringLiteral("p1")));
    m_repo->saveStringData(StorageKeys::watchedMovies, QStringLiteral("5"));
    testsupport::await(m_repo->initDataStroage(QStringLiteral("p2")));
    m_repo->saveStringData(StorageKeys::watchedMovies, QStringLiteral("6"));

    testsupport::await(m_repo->clearCoreData());
    EXPECT_EQ(m_repo->getCoreData(StorageKeys::deviceKey), QString());
    // p2 is the open box here, so clearing p1 must leave its "6" readable.
    testsupport::await(m_repo->clearDataBoxOf(QStringLiteral("p1")));
    EXPECT_EQ(m_repo->getWatchedContents(ContentsType::movie), QStringList{QStringLiteral("6")});
    // Clearing the box in use must show through the readers at once, without another
    // initDataStroage.
    testsupport::await(m_repo->clearDataBoxOf(QStringLiteral("p2")));
    EXPECT_TRUE(m_repo->getWatchedContents(ContentsType::movie).isEmpty());
    testsupport::await(m_repo->initDataStroage(QStringLiteral("p1")));
    EXPECT_TRUE(m_repo->getWatchedContents(ContentsType::movie).isEmpty());
    EXPECT_EQ(QFileInfo(QDir(AppValues::localDataPath).filePath(QStringLiteral("qev-p1.hive"))).size(), 0);
}

TEST_F(StorageRepositoryTest, HostilePlaylistIdStaysInTheStoreDirectory)
{
    EXPECT_EQ(StorageRepository::setBoxName(QStringLiteral("42")), QStringLiteral("qev-42"));
    testsupport::await(m_repo->initDataStroage(QStringLiteral("../../outside")));
    ASSERT_TRUE(m_repo->isDataOpen());
    m_repo->saveStringData(StorageKeys::userAgent, QStringLiteral("ua"));
    // Lists the parent of the store directory, where a file that climbed out by the ".." steps
    // would appear beside localData.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("localData")});
    if (auto r = Box::openSync(StorageRepository::setBoxName(QStringLiteral("../../outside")), AppValues::localDataPath); r.box)
        r.box->close();
}

#include "platform/system/url_opener.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr int kTimeoutMs = 60000;

// A stand-in for xdg-open first on PATH that notes how many arguments it got and the first.
class UrlOpenerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        note = dir.filePath(QStringLiteral("opened"));
        QFile script(dir.filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" + note.toUtf8() + ".part\" && mv \"" + note.toUtf8()
                     + ".part\" \"" + note.toUtf8() + "\"\n");
        script.close();
        script.setPermissions(script.permissions() | QFile::ExeOwner);
        path = qgetenv("PATH");
        qputenv("PATH", dir.path().toUtf8() + ':' + path);
    }
    void TearDown() override { qputenv("PATH", path); }

    QString opened()
    {
        QFile file(note);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir dir;
    QString note;
    QByteArray path;
};

} // namespace

// The address reaches the system's opener whole, as one argument, with no shell between: quotes,
// spaces and separators stay inside it.
TEST_F(UrlOpenerTest, HandsTheAddressToTheOpenerAsOneArgument)
{
    const QUrl url(QStringLiteral("https://www.youtube.com/watch?v=a b;touch x&list='1'"));
    ASSERT_TRUE(UrlOpener::open(url));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(note); }, kTimeoutMs));
    EXPECT_EQ(opened(), QStringLiteral("1|") + url.toString(QUrl::FullyEncoded));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x"))));
}

TEST_F(UrlOpenerTest, AnInvalidAddressOpensNothing)
{
    EXPECT_FALSE(UrlOpener::open(QUrl(QStringLiteral("http://[bad"))));
    QTest::qWait(500);
    EXPECT_FALSE(QFile::exists(note));
}

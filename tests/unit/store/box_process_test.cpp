// Tests that need a second process: the box lock and crash safety under SIGKILL.
#include "store/box.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>

#include <csignal>

namespace {

// Must match the helper's operations.
QString keyOf(quint64 n)
{
    return QStringLiteral("k%1").arg(n % 37);
}

std::optional<QString> valueOf(quint64 n)
{
    if (n % 11 == 0)
        return std::nullopt;
    return QStringLiteral("v%1:").arg(n) + QString((n * 7919) % 3000, QLatin1Char('x'));
}

QString runHelper(const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.start(QStringLiteral(BOX_CRASH_WRITER), args);
    p.waitForFinished(60000);
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

} // namespace

TEST(BoxProcessTest, SecondProcessCannotOpenALockedBox)
{
    QTemporaryDir dir;
    Box::OpenResult r = Box::openSync(QStringLiteral("locked"), dir.path());
    ASSERT_TRUE(r.box);
    int code = 0;
    EXPECT_EQ(runHelper({QStringLiteral("open"), dir.path(), QStringLiteral("LOCKED")}, &code),
              QStringLiteral("The box \"locked\" is already open in another process."));
    EXPECT_EQ(code, 1);
    r.box->close();
    EXPECT_EQ(runHelper({QStringLiteral("open"), dir.path(), QStringLiteral("locked")}, &code), QStringLiteral("ok"));
    EXPECT_EQ(code, 0);
}

// A writer is killed at random moments, often in the middle of a frame or a compaction. Every
// reopen must succeed and hold every operation the writer had reported finished; only the one
// operation in flight may or may not have landed.
TEST(BoxProcessTest, SigkillNeverLosesFinishedWrites)
{
    QTemporaryDir dir;
    const QString name = QStringLiteral("crashbox");
    std::map<QString, QString> model;
    quint64 next = 1;
    const unsigned seed = std::random_device()();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);

    for (int round = 0; round < 30; ++round) {
        QProcess writer;
        writer.start(QStringLiteral(BOX_CRASH_WRITER),
                     {QStringLiteral("write"), dir.path(), name, QString::number(next)});
        ASSERT_TRUE(writer.waitForStarted());
        QByteArray output;
        // Let it get going (the first round long enough to compact several times), then kill it
        // somewhere in the next few milliseconds.
        const qsizetype wanted = round == 0 ? 500 : 1;
        while (output.count('\n') < wanted && writer.state() == QProcess::Running) {
            writer.waitForReadyRead(10000);
            output += writer.readAllStandardOutput();
        }
        QThread::usleep(rng() % 30000);
        ::kill(pid_t(writer.processId()), SIGKILL);
        writer.waitForFinished();
        output += writer.readAllStandardOutput();
        ASSERT_EQ(writer.exitStatus(), QProcess::CrashExit);

        quint64 last = next - 1;
        const QList<QByteArray> lines = output.split('\n');
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) // the text after the last newline may be torn
            last = lines[i].toULongLong();
        for (quint64 n = next; n <= last; ++n) {
            if (auto v = valueOf(n))
                model[keyOf(n)] = *v;
            else
                model.erase(keyOf(n));
        }
        const quint64 inFlight = last + 1;

        Box::OpenResult r = Box::openSync(name, dir.path());
        ASSERT_TRUE(r.box) << r.error.toStdString();
        std::map<QString, QString> actual;
        for (const auto &[key, entry] : r.box->entries())
            actual[key.toString()] = entry.value.toString();
        std::map<QString, QString> withInFlight = model;
        if (auto v = valueOf(inFlight))
            withInFlight[keyOf(inFlight)] = *v;
        else
            withInFlight.erase(keyOf(inFlight));
        ASSERT_TRUE(actual == model || actual == withInFlight) << "round " << round << ", finished up to " << last;
        model = actual;
        r.box->close();
        next = inFlight + 1;
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("crashbox.lock"))));
}

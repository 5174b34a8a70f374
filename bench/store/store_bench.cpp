// Times the box store against SQLite (WAL, synchronous=NORMAL) on the same work, in one run:
//   1. open and read everything of a store holding 100,000 small keys and one 50 MB value
//   2. 100,000 single puts (SQLite: one transaction per put)
//   3. one 50 MB put (also against a plain sequential write of the same bytes)
// Usage: store_bench [big-value-file]   (default: 50 MB of generated JSON-like text)
// Each figure is the median of five runs.
#include "store/box.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Small entries get numbers 0 to 99,999, which fit the six digits that smallKey pads to; a larger
// count would produce longer keys.
constexpr int kSmallKeys = 100000;
// An odd count gives median() a true middle element.
constexpr int kRuns = 5;
const QString kBigKey = QStringLiteral("saved-channels");

QString smallKey(int i)
{
    // Padding keeps every key the same length, so 42 becomes "key-000042" and text order equals
    // number order. The SQLite inserts therefore reach the primary key in ascending order.
    return QStringLiteral("key-%1").arg(i, 6, 10, QLatin1Char('0'));
}

QString smallValue(int i)
{
    return QStringLiteral("value %1 of a small entry").arg(i);
}

// Takes its argument by value, so sorting leaves the caller's run order alone. For five runs index
// 5 / 2 = 2 picks the third smallest. The vector must not be empty, and an even count would give
// the upper of the two middle values.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Wall-clock time of one synchronous call, including the destruction of whatever the callable
// creates locally. Setup that should not count has to stay outside the callable.
double timeMs(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e6;
}

// Accepts the three non-error results: OK from open and exec, ROW or DONE from a step. Anything
// else ends the process, so a failed insert cannot pass as a fast one.
void check(int rc, sqlite3 *db, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite %s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

sqlite3 *openSqlite(const QString &path)
{
    sqlite3 *db = nullptr;
    check(sqlite3_open(QFile::encodeName(path).constData(), &db), db, "open");
    check(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr), db, "pragma");
    // WITHOUT ROWID keeps each row inside the primary key's own tree, so a put updates one tree
    // rather than a table plus a separate key index.
    check(sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS kv (k TEXT PRIMARY KEY, v TEXT) WITHOUT ROWID;", nullptr, nullptr, nullptr), db,
          "create");
    return db;
}

// Runs a prepared two-parameter insert once. SQLITE_STATIC makes SQLite use the caller's bytes
// without copying them, so k and v must stay alive until the step is done. The reset readies the
// statement for the next call, which overwrites both bindings. Whether the row commits at once
// depends on the caller having issued BEGIN.
void sqlitePut(sqlite3 *db, sqlite3_stmt *stmt, const QByteArray &k, const char *v, qsizetype n)
{
    sqlite3_bind_text(stmt, 1, k.constData(), int(k.size()), SQLITE_STATIC);
    sqlite3_bind_text64(stmt, 2, v, sqlite3_uint64(n), SQLITE_STATIC, SQLITE_UTF8);
    check(sqlite3_step(stmt), db, "insert");
    sqlite3_reset(stmt);
}

// How many times faster the box is than the other side; with a target (minimum speed-up > 0)
// the line ends in "ok" or "MISSED".
void printRow(const char *what, double box, double other, const char *otherName, double minSpeedup = 0)
{
    // Above 1 means the box won: 200 ms against 1000 ms gives 5.00x, which just meets a target of
    // 5.
    const double speedup = other / box;
    std::printf("%-28s box %8.1f ms   %-8s %8.1f ms   box %5.2fx faster", what, box, otherName, other, speedup);
    if (minSpeedup > 0)
        std::printf("   (target >= %.0fx) %s", minSpeedup, speedup >= minSpeedup ? "ok" : "MISSED");
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QByteArray big;
    if (argc > 1) {
        QFile f(QString::fromLocal8Bit(argv[1]));
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", argv[1]);
            return 1;
        }
        big = f.readAll();
    } else {
        const QByteArray record = "{\"num\":1,\"name\":\"Channel name HD\",\"stream_type\":\"live\",\"stream_id\":12345,"
                                  "\"stream_icon\":\"http://example.com/logo.png\",\"category_id\":\"7\"},";
        big.reserve(50 << 20);
        // Adds whole records while they still fit in 50 << 20 = 52,428,800 bytes, so the reserved
        // buffer never has to grow. The text ends in a comma and is not a complete JSON document,
        // which is enough for a value that is only stored and read back.
        while (big.size() + record.size() <= (50 << 20))
            big.append(record);
    }
    // Converted once here, so decoding the UTF-8 is not part of the timed text put.
    const QString bigText = QString::fromUtf8(big);
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    std::printf("store benchmark: %d small keys, big value %.1f MB, median of %d runs\n\n", kSmallKeys,
                double(big.size()) / (1 << 20), kRuns);

    // Fixture: the same data in a box and in an SQLite database.
    std::vector<QByteArray> keysUtf8;
    // Keys and values are built up front to keep string formatting out of the timed loops.
    std::vector<QString> keys, values;
    for (int i = 0; i < kSmallKeys; ++i) {
        keys.push_back(smallKey(i));
        values.push_back(smallValue(i));
        keysUtf8.push_back(keys.back().toUtf8());
    }
    {
        // Both fixture stores are closed before the read runs, each of which opens them again.
        auto box = Box::openSync(QStringLiteral("readbox"), dir).box;
        QList<std::pair<BoxKey, BoxValue>> batch;
        for (int i = 0; i < kSmallKeys; ++i)
            batch.append({BoxKey::fromString(keys[i]), BoxValue::fromString(values[i])});
        batch.append({BoxKey::fromString(kBigKey), BoxValue::fromUtf8(big)});
        box->putMany(batch);
        box->close();
        sqlite3 *db = openSqlite(dir + QStringLiteral("/read.db"));
        // One transaction covers all 100,001 inserts; without it each would commit separately and
        // the untimed setup would take far longer.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO kv VALUES (?, ?)", -1, &stmt, nullptr);
        for (int i = 0; i < kSmallKeys; ++i) {
            const QByteArray v = values[i].toUtf8();
            sqlitePut(db, stmt, keysUtf8[i], v.constData(), v.size());
        }
        sqlitePut(db, stmt, kBigKey.toUtf8(), big.constData(), big.size());
        sqlite3_finalize(stmt);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }

    // 1. Open and read everything: every key and value ends up in memory as UTF-8 bytes.
    std::vector<double> boxRead, sqlRead;
    for (int run = 0; run < kRuns; ++run) {
        qint64 boxBytes = 0, sqlBytes = 0;
        boxRead.push_back(timeMs([&] {
            auto box = Box::openSync(QStringLiteral("readbox"), dir).box;
            // Converting each value to UTF-8 asks the box for the same final form as the SQLite
            // side. Keys are plain ASCII, so their length equals their byte count.
            for (const auto &[key, entry] : box->entries())
                boxBytes += key.str.size() + entry.value.toUtf8().size();
            box->close();
        }));
        sqlRead.push_back(timeMs([&] {
            sqlite3 *db = nullptr;
            sqlite3_open(QFile::encodeName(dir + QStringLiteral("/read.db")).constData(), &db);
            sqlite3_stmt *stmt = nullptr;
            sqlite3_prepare_v2(db, "SELECT k, v FROM kv", -1, &stmt, nullptr);
            std::vector<std::pair<QByteArray, QByteArray>> rows;
            rows.reserve(kSmallKeys + 1);
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                // The column pointer is valid only until the next step, so the bytes are copied
                // into a QByteArray that can outlive it.
                QByteArray k(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)), sqlite3_column_bytes(stmt, 0));
                QByteArray v(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1)), sqlite3_column_bytes(stmt, 1));
                // Sizes are added before the moves below, which give the arrays away.
                sqlBytes += k.size() + v.size();
                rows.emplace_back(std::move(k), std::move(v));
            }
            sqlite3_finalize(stmt);
            sqlite3_close(db);
        }));
        // Equal totals show that both sides delivered the same amount of data; otherwise the
        // timings would not be comparable.
        if (boxBytes != sqlBytes) {
            std::fprintf(stderr, "read mismatch: box %lld bytes, sqlite %lld bytes\n", boxBytes, sqlBytes);
            return 1;
        }
    }
    printRow("open + read everything", median(boxRead), median(sqlRead), "sqlite", 4);

    // 2. Single puts of the small entries into empty stores.
    std::vector<double> boxPuts, sqlPuts;
    for (int run = 0; run < kRuns; ++run) {
        // A new name for each run means every run starts from an empty store.
        const QString name = QStringLiteral("putbox%1").arg(run);
        auto box = Box::openSync(name, dir).box;
        boxPuts.push_back(timeMs([&] {
            for (int i = 0; i < kSmallKeys; ++i)
                box->put(keys[i], values[i]);
        }));
        box->close();
        sqlite3 *db = openSqlite(dir + QStringLiteral("/put%1.db").arg(run));
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO kv VALUES (?, ?)", -1, &stmt, nullptr);
        // SQLite's values are encoded before timing, while the box receives QStrings, so any
        // conversion its put does counts against it.
        std::vector<QByteArray> valuesUtf8;
        for (const QString &v : values)
            valuesUtf8.push_back(v.toUtf8());
        sqlPuts.push_back(timeMs([&] {
            for (int i = 0; i < kSmallKeys; ++i) // autocommit: one transaction per put
                sqlitePut(db, stmt, keysUtf8[i], valuesUtf8[i].constData(), valuesUtf8[i].size());
        }));
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
    const double boxPut = median(boxPuts), sqlPut = median(sqlPuts);
    printRow("100,000 single puts", boxPut, sqlPut, "sqlite", 5);
    // Times are in milliseconds, hence the factor 1000: 100,000 puts in 250 ms are 400,000 per
    // second.
    std::printf("%-28s box %8.0f /s   sqlite   %8.0f /s\n", "  puts per second", kSmallKeys / boxPut * 1000,
                kSmallKeys / sqlPut * 1000);

    // 3. One big put, against a plain sequential write of the same bytes and against SQLite.
    std::vector<double> boxBig, plainBig, sqlBig, boxBigUtf8;
    for (int run = 0; run < kRuns; ++run) {
        const QString name = QStringLiteral("bigbox%1").arg(run);
        auto box = Box::openSync(name, dir).box;
        boxBig.push_back(timeMs([&] { box->put(kBigKey, bigText); }));
        // Empties the box so the second put does not replace an existing value under the same key.
        box->clear();
        boxBigUtf8.push_back(timeMs([&] { box->put(BoxKey::fromString(kBigKey), BoxValue::fromUtf8(big)); }));
        box->close();
        const QByteArray plainPath = QFile::encodeName(dir + QStringLiteral("/plain%1.bin").arg(run));
        // The baseline has no fsync, so it ends once the kernel has accepted the bytes, not when
        // they are on disk. The loop is needed because write() may take fewer bytes than asked; p
        // and left then move on by the amount taken.
        plainBig.push_back(timeMs([&] {
            const int fd = ::open(plainPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            const char *p = big.constData();
            qsizetype left = big.size();
            while (left > 0) {
                const ssize_t n = ::write(fd, p, size_t(left));
                if (n <= 0)
                    break;
                p += n;
                left -= n;
            }
            ::close(fd);
        }));
        sqlite3 *db = openSqlite(dir + QStringLiteral("/big%1.db").arg(run));
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO kv VALUES (?, ?)", -1, &stmt, nullptr);
        // Held in a variable because the statement refers to these bytes without copying them.
        const QByteArray k = kBigKey.toUtf8();
        sqlBig.push_back(timeMs([&] { sqlitePut(db, stmt, k, big.constData(), big.size()); }));
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        QFile::remove(dir + QStringLiteral("/%1.hive").arg(name));
        QFile::remove(QString::fromLocal8Bit(plainPath));
    }
    // Here the box is the numerator, unlike in printRow, so lower is better: 60 ms against 40 ms
    // gives 1.50x and passes the 2x limit.
    const double bigRatio = median(boxBig) / median(plainBig);
    std::printf("%-28s box %8.1f ms   %-8s %8.1f ms   box takes %4.2fx the time   (target <= 2x) %s\n",
                "one big put (text)", median(boxBig), "write()", median(plainBig), bigRatio,
                bigRatio <= 2.0 ? "ok" : "MISSED");
    std::printf("%-28s box %8.1f ms   %-8s %8.1f ms   box takes %4.2fx the time\n", "one big put (UTF-8 bytes)",
                median(boxBigUtf8), "write()", median(plainBig), median(boxBigUtf8) / median(plainBig));
    // No minimum is passed, so this row is informative and prints no verdict.
    printRow("one big put (text)", median(boxBig), median(sqlBig), "sqlite");
    // A missed target shows only in the printed text; the exit status is still 0.
    return 0;
}

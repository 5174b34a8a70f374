/*
 * Checks the box store byte by byte: the frame encoding and checksum on their own, then boxes
 * opened in a scratch folder through the BoxTest fixture. Most box tests write through a box,
 * close it, sometimes damage or replace the file on disk with writeAll, then open it again and
 * compare both contents and file. Closing first matters, because opening a name that is still open
 * returns the same object and would read nothing back from disk. Expected bytes and offsets come
 * from frameOf and frameAround, so frames can be cut or forged at exact places.
 */
#include "store/box.h"
#include "store/box_crc.h"
#include "store/box_frame.h"
#include "test_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <zlib.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file that cannot be opened reads as empty, so a missing file only shows up where the expected
// bytes are not empty.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The assertion makes a void return type necessary, and on failure it leaves only this helper: the
// calling test runs on. The bytes reach the disk when f is destroyed at the end, so the caller can
// open the box right after.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The frame a put of this key and text is expected to append. Tests also use its size to work out
// where a frame starts in the file.
QByteArray frameOf(const QString &key, const QString &text)
{
    const BoxValue value = BoxValue::fromString(text);
    return BoxFrame::encode(BoxKey::fromString(key), &value);
}

// fromHex takes the bytes from the joined literal, so splitting it into several strings changes
// nothing and only sets the fields apart for the reader.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// A frame with a valid checksum around arbitrary inner bytes (key type onwards).
QByteArray frameAround(const QByteArray &inner)
{
    QByteArray f;
    // The length counts itself and the checksum as well as the inner bytes: 7 inner bytes give 4 +
    // 7 + 4 = 15, stored low byte first as 0f 00 00 00.
    const quint32 length = quint32(4 + inner.size() + 4);
    for (int i = 0; i < 4; ++i)
        f.append(char(length >> (8 * i)));
    f.append(inner);
    // Taken after the length was appended, so the checksum covers the length field too. zlib
    // computes it here, which keeps forged frames independent of the store's own checksum code.
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(f.constData()), uInt(f.size())));
    for (int i = 0; i < 4; ++i)
        f.append(char(crc >> (8 * i)));
    return f;
}

// Each test gets its own fixture object and so its own empty folder. Boxes held in a test's local
// variables are released before the folder is removed.
class BoxTest : public ::testing::Test
{
protected:
    // A failed open is recorded but still returns a null pointer, so a test that could meet one
    // should assert the box before using it.
    std::shared_ptr<Box> open(const QString &name = QStringLiteral("testbox"))
    {
        Box::OpenResult r = Box::openSync(name, m_dir.path());
        EXPECT_TRUE(r.box) << r.error.toStdString();
        return r.box;
    }
    // The name is used exactly as given, while the store writes its files in lower case, so
    // callers pass the lower-case name and the extension.
    QString file(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

} // namespace

TEST(BoxFrameTest, KnownBytes)
{
    // CRC-32 values computed by hand with the bitwise reflected algorithm.
    EXPECT_EQ(frameOf(QStringLiteral("ab"), QStringLiteral("hi")),
              hex("13000000" "01" "02" "6162" "04" "02000000" "6869" "4676acbe"));
    // Without a value the frame ends right after the key: 4 length bytes, 1 for the key type, 4
    // for the integer and 4 for the checksum make 13, the 0d at the front.
    EXPECT_EQ(BoxFrame::encode(BoxKey::fromInt(7), nullptr), hex("0d000000" "00" "07000000" "40cb918a"));
}

TEST(BoxCrcTest, MatchesZlibForEveryLengthAndAlignment)
{
    QByteArray data(4096 + 64, Qt::Uninitialized);
    // A fixed start value makes the data the same on every run, so a failing length and offset can
    // be reproduced. The top byte of each step is used because the low bits of such a generator
    // repeat after short periods.
    quint32 x = 12345;
    for (char &c : data) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    for (int length = 0; length <= 1100; ++length) {
        for (int offset = 0; offset < 4; ++offset) {
            // Lengths divisible by 3 continue from a non-zero checksum (length 0 aside), the
            // others start from 0, so both ways of calling update are compared. The product wraps
            // at 32 bits, which is well defined for unsigned values.
            const quint32 seed = length % 3 ? 0 : quint32(length) * 2654435761u;
            const auto *p = reinterpret_cast<const Bytef *>(data.constData() + offset);
            ASSERT_EQ(BoxCrc::update(seed, data.constData() + offset, length), quint32(crc32(seed, p, uInt(length))))
                << "length " << length << ", offset " << offset;
        }
    }
    // The published check value of CRC-32, so the result does not rest on zlib alone. The next
    // check feeds 4000 bytes as 1000 and then 3000, which must equal one pass: a frame may be
    // checksummed in pieces.
    EXPECT_EQ(BoxCrc::update(0, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(BoxCrc::update(BoxCrc::update(0, data.constData(), 1000), data.constData() + 1000, 3000),
              BoxCrc::update(0, data.constData(), 4000));
}

TEST_F(BoxTest, PutWritesTheKnownFrameAndNamesFilesInLowerCase)
{
    auto box = open(QStringLiteral("MixedCase"));
    ASSERT_TRUE(box);
    EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("mixedcase.lock"))));
    ASSERT_TRUE(box->put(QStringLiteral("ab"), QStringLiteral("hi")));
    EXPECT_EQ(readAll(file(QStringLiteral("mixedcase.hive"))), hex("13000000010261620402000000686946" "76acbe"));
    // While the box is open, its name in any letter case leads to the same object, so the single
    // close below ends it for both and removes the lock file. A put after that reports failure.
    EXPECT_EQ(open(QStringLiteral("mixedCASE")).get(), box.get());
    box->close();
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("mixedcase.lock"))));
    EXPECT_FALSE(box->put(QStringLiteral("x"), QStringLiteral("y")));
}

TEST_F(BoxTest, EveryTypeSurvivesAReopen)
{
    // Besides one value of each kind this holds the edge cases: an empty string inside a list, a
    // list within a list, bytes containing zero (hence the explicit size 4), a time before 1970, a
    // 100,000-character text and a key of 255 bytes. The keys are all different, so the box size
    // must equal the number of entries.
    const QList<std::pair<BoxKey, BoxValue>> entries = {
        {BoxKey::fromString(QStringLiteral("null")), BoxValue()},
        {BoxKey::fromString(QStringLiteral("int")), BoxValue::fromInt(-123456789012)},
        {BoxKey::fromString(QStringLiteral("double")), BoxValue::fromDouble(2.5)},
        {BoxKey::fromString(QStringLiteral("bool")), BoxValue::fromBool(true)},
        {BoxKey::fromString(QStringLiteral("text")), BoxValue::fromString(QStringLiteral("h\u00e9llo \U0001F600 \u4e16"))},
        {BoxKey::fromString(QStringLiteral("bytes")), BoxValue::fromBytes(QByteArray("\0\1\2\xff", 4))},
        {BoxKey::fromString(QStringLiteral("ints")), BoxValue::fromIntList({1, -2, 3})},
        {BoxKey::fromString(QStringLiteral("doubles")), BoxValue::fromDoubleList({0.5, -1e300})},
        {BoxKey::fromString(QStringLiteral("bools")), BoxValue::fromBoolList({true, false})},
        {BoxKey::fromString(QStringLiteral("strings")), BoxValue::fromStringList({QStringLiteral("a"), QString(), QStringLiteral("\u00fc")})},
        {BoxKey::fromString(QStringLiteral("list")),
         BoxValue::fromList({BoxValue::fromInt(1), BoxValue::fromList({BoxValue::fromString(QStringLiteral("deep"))})})},
        {BoxKey::fromString(QStringLiteral("map")),
         BoxValue::fromMap({{BoxValue::fromString(QStringLiteral("k")), BoxValue::fromDouble(1.25)}})},
        {BoxKey::fromString(QStringLiteral("refs")),
         BoxValue::fromRefList("other", {BoxKey::fromInt(3), BoxKey::fromString(QStringLiteral("x"))})},
        {BoxKey::fromString(QStringLiteral("date")), BoxValue::fromDateTime(1700000000123, false, false)},
        {BoxKey::fromString(QStringLiteral("big")), BoxValue::fromBigInt(QStringLiteral("123456789012345678901234567890"))},
        {BoxKey::fromString(QStringLiteral("dateutc")), BoxValue::fromDateTime(-5000, true, true)},
        {BoxKey::fromInt(42), BoxValue::fromString(QString(100000, QLatin1Char('z')))},
        {BoxKey::fromString(QString(255, QLatin1Char('K'))), BoxValue::fromString(QStringLiteral("longest key"))},
    };
    {
        auto box = open();
        ASSERT_TRUE(box->putMany(entries));
        box->close();
    }
    auto box = open();
    ASSERT_EQ(box->size(), entries.size());
    for (const auto &e : entries) {
        const auto got = box->get(e.first);
        ASSERT_TRUE(got.has_value()) << e.first.toString().toStdString();
        EXPECT_TRUE(*got == e.second) << e.first.toString().toStdString();
    }
    EXPECT_EQ(box->get(QStringLiteral("dateutc"))->toVariant().toDateTime(),
              QDateTime::fromMSecsSinceEpoch(-5000, Qt::UTC));
    // Keys iterate in order: integer keys first, then string keys by their bytes.
    EXPECT_TRUE(box->entries().begin()->first.isInt);
    // A string key's length is stored in one byte, as the known frame shows, so 255 is the longest
    // that fits and 256 must be refused rather than cut.
    EXPECT_FALSE(box->put(QString(256, QLatin1Char('K')), QStringLiteral("too long")));
}

TEST_F(BoxTest, BigTextsAreWrittenAsOneOrdinaryFrame)
{
    // Over a million UTF-16 units with multi-byte characters and a surrogate pair across the
    // writer's 64K pieces: the file must hold exactly the frame the encoder produces.
    QString text(3 << 19, QLatin1Char('a'));
    text[10] = QChar(0x00e9);
    text[70000] = QChar(0x4e16);
    // Units 65535 and 65536 are the last of the first 64K piece and the first of the second.
    // Converting each piece alone would turn the two halves into two replacement characters
    // instead of one emoji.
    text[65535] = QChar(0xD83D);
    text[65536] = QChar(0xDE00);
    text[text.size() - 1] = QChar(0xD800); // a lone surrogate at the very end
    const BoxValue value = BoxValue::fromString(text);
    const QByteArray expected = BoxFrame::encode(BoxKey::fromString(QStringLiteral("big")), &value);
    {
        auto box = open();
        box->put(QStringLiteral("small"), QStringLiteral("before"));
        // The size before the put is where the next frame starts, so everything from there on must
        // be the big frame and nothing else.
        const qint64 start = qint64(box->fileSize());
        ASSERT_TRUE(box->put(QStringLiteral("big"), text));
        EXPECT_EQ(readAll(file(QStringLiteral("testbox.hive"))).mid(start), expected);
        box->put(QStringLiteral("small"), QStringLiteral("after"));
        box->close();
    }
    auto box = open();
    // Strips the frame down to its text: 4 length bytes, 1 key type, 1 key length, 3 for "big", 1
    // value type and 4 text length make 14 in front, and the checksum takes 4 at the end.
    EXPECT_EQ(box->get(QStringLiteral("big"))->toUtf8(), expected.mid(14, expected.size() - 14 - 4));
    EXPECT_EQ(box->get(QStringLiteral("small"))->toString(), QStringLiteral("after"));
    box->close();
    // Torn inside the text: the frame and everything after it go, the entry before stays.
    const QString path = file(QStringLiteral("testbox.hive"));
    // Keeps the first frame and 1000 bytes of the big one. The later "after" frame is cut away as
    // well, which is why the small key falls back to "before" below.
    writeAll(path, readAll(path).left(frameOf(QStringLiteral("small"), QStringLiteral("before")).size() + 1000));
    testing::internal::CaptureStderr();
    box = open();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(box->get(QStringLiteral("small"))->toString(), QStringLiteral("before"));
    EXPECT_FALSE(box->contains(BoxKey::fromString(QStringLiteral("big"))));
}

TEST_F(BoxTest, HandWrittenValuesDecode)
{
    // An integer stored as the double 3.9 reads back truncated; a lone surrogate is written as
    // U+FFFD, so the byte count written ahead of the text stays right.
    writeAll(file(QStringLiteral("testbox.hive")),
             frameAround(hex("01" "01" "69" "01" "3333333333330f40")) + frameAround(hex("00" "05000000" "03" "00")));
    auto box = open();
    EXPECT_EQ(box->get(QStringLiteral("i"))->toInt(), 3);
    EXPECT_FALSE(box->get(BoxKey::fromInt(5))->toBool());
    const QString lone = QString(QChar(0xD800)) + QStringLiteral("a");
    ASSERT_TRUE(box->put(QStringLiteral("s"), lone));
    box->close();
    // The literal is split before the a, since a hex escape swallows every hex digit that follows
    // and \xbda would be a single, too large character.
    EXPECT_EQ(open()->get(QStringLiteral("s"))->toUtf8(), QByteArray("\xef\xbf\xbd" "a"));
}

TEST_F(BoxTest, MalformedFramesWithValidChecksumsStopTheOpen)
{
    struct Case {
        QByteArray inner;
        QString error;
    };
    // The checksums are right, so these are not torn frames to be trimmed away: the decoder itself
    // must refuse them, and the open fails with its message. The third case, for example,
    // announces 10 bytes of text and holds 2.
    const QList<Case> cases = {
        {hex("02" "00000000"), QStringLiteral("Unsupported key type. Frame might be corrupted.")},
        {hex("0101" "61" "0d"), QStringLiteral("Cannot read, unknown typeId: 13. Did you forget to register an adapter?")},
        {hex("0101" "61" "04" "0a000000" "6869"), QStringLiteral("Not enough bytes available.")},
        // A count far beyond the frame must fail without allocating for it.
        {hex("0101" "61" "09" "ffffffff"), QStringLiteral("Not enough bytes available.")},
        {hex("0101" "61" "0a" "ffffffff" "00"), QStringLiteral("Not enough bytes available.")},
    };
    for (const Case &c : cases) {
        writeAll(file(QStringLiteral("bad.hive")), frameAround(c.inner));
        Box::OpenResult r = Box::openSync(QStringLiteral("bad"), m_dir.path());
        EXPECT_FALSE(r.box);
        EXPECT_EQ(r.error, c.error) << c.inner.toHex().toStdString();
        // A failed open has to release its lock too. The next round opens the same name again.
        EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("bad.lock"))));
    }
    QString error;
    BoxValue::fromVariant(QVariant(QPoint(1, 2)), &error);
    EXPECT_EQ(error, QStringLiteral("Cannot write, unknown type: QPoint. Did you forget to register an adapter?"));
}

// Address space the process holds now, in bytes.
quint64 addressSpaceInUse()
{
    // The first field of statm is the total program size in pages: 50,000 pages of 4096 bytes
    // would give 204,800,000. If the file cannot be read the result is 0.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(0).toULongLong() * quint64(sysconf(_SC_PAGESIZE));
}

// Lists and maps nested as deep as a value may go, each claiming as many items as there are
// bytes left, in a 1 MB file with valid checksums. Opening it must stay within a small multiple
// of the file: the claims are refused, never reserved.
TEST_F(BoxTest, NestedCountsNeverClaimMemoryBeyondTheFile)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address space limit cannot hold the sanitizer's shadow memory";
#else
    const qsizetype fileSize = 1 << 20;
    for (const char type : {'\x0a', '\x0b'}) {
        QByteArray inner = hex("0101" "6e");
        const qsizetype headers = 66 * 5;
        // Each level adds 5 bytes, a type and a count. At level 0 the inner part has 3 bytes, so
        // the claim is 1048576 - 4 - 3 - 5 - 4 - 16 = 1048544 items, and 5 fewer on each further
        // level. It stays 16 below the bytes really left, so a plain comparison with the remaining
        // size does not refuse it. A map claims half as many, as each of its items is a key and a
        // value.
        for (int level = 0; level < 66; ++level) {
            // 4 length bytes, the key and the checksum lie outside what the count may claim.
            const quint32 left = quint32(fileSize - 4 - inner.size() - 5 - 4 - 16);
            inner.append(type);
            for (int i = 0; i < 4; ++i)
                inner.append(char((type == '\x0b' ? left / 2 : left) >> (8 * i)));
        }
        // Zeros fill the inner part up to 8 bytes short of the file size. The length and checksum
        // added by frameAround bring the frame to exactly 1 MB.
        inner.append(QByteArray(fileSize - 8 - inner.size(), '\0'));
        ASSERT_GT(inner.size(), headers);
        const QByteArray frame = frameAround(inner);
        ASSERT_EQ(frame.size(), fileSize);
        writeAll(file(QStringLiteral("deep.hive")), frame);

        // A child process of its own, started afresh: forking this threaded one could inherit a
        // held lock.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        const QString dir = m_dir.path();
        // The allowance on top of current use is 64 times 1 MB, or 67,108,864 bytes. Reserving
        // even one byte for each item claimed by the 66 nested lists would take about 69 million.
        // The threadsafe style runs the test again from the top in the child, so use is measured
        // in the process that gets the limit.
        const quint64 limit = addressSpaceInUse() + 64 * quint64(fileSize);
        const auto openBounded = [&] {
            struct rlimit bound = {};
            bound.rlim_cur = bound.rlim_max = limit;
            setrlimit(RLIMIT_AS, &bound);
            const Box::OpenResult r = Box::openSync(QStringLiteral("deep"), dir);
            // _Exit ends the child at once, without destructors or exit handlers running under the
            // tight limit. Code 0 needs the nesting error itself: any other error, or a successful
            // open, gives 3.
            std::_Exit(!r.box && r.error == QStringLiteral("Value nested too deeply.") ? 0 : 3);
        };
        EXPECT_EXIT(openBounded(), ::testing::ExitedWithCode(0), "") << "type " << int(type);
    }
#endif
}

TEST_F(BoxTest, TornLastFrameIsCutOffAtEveryByte)
{
    {
        auto box = open();
        box->put(QStringLiteral("a"), QStringLiteral("first"));
        box->put(QStringLiteral("b"), QStringLiteral("second"));
        box->put(QStringLiteral("c"), QStringLiteral("third, the one to tear"));
        box->close();
    }
    const QString path = file(QStringLiteral("testbox.hive"));
    const QByteArray full = readAll(path);
    const qsizetype lastStart = full.size() - frameOf(QStringLiteral("c"), QStringLiteral("third, the one to tear")).size();
    // Starts one byte into the last frame, because a cut exactly at lastStart leaves two whole
    // frames and nothing to recover. The frame has 38 bytes, so 37 cuts are tried. Each round
    // writes the file anew from full, as the open before it has shortened it.
    for (qsizetype cut = lastStart + 1; cut < full.size(); ++cut) {
        writeAll(path, full.left(cut));
        testing::internal::CaptureStderr();
        auto box = open();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Recovering corrupted box.\n");
        ASSERT_TRUE(box);
        EXPECT_EQ(box->get(QStringLiteral("a"))->toString(), QStringLiteral("first"));
        EXPECT_EQ(box->get(QStringLiteral("b"))->toString(), QStringLiteral("second"));
        EXPECT_FALSE(box->get(QStringLiteral("c")).has_value());
        // The repair must also shorten the file itself. Torn bytes left in place would sit in
        // front of the next frame written and make it unreadable.
        EXPECT_EQ(QFileInfo(path).size(), lastStart) << "cut at " << cut;
        box->close();
    }
}

TEST_F(BoxTest, FlippedChecksumEndsTheReadableData)
{
    QList<qsizetype> starts;
    {
        auto box = open();
        for (int i = 0; i < 5; ++i) {
            // The size before each put is the offset of that frame, so starts[i] is where the
            // frame of "k" and i begins.
            starts.append(qsizetype(box->fileSize()));
            box->put(QStringLiteral("k%1").arg(i), QStringLiteral("value %1").arg(i));
        }
        box->close();
    }
    const QString path = file(QStringLiteral("testbox.hive"));
    QByteArray bytes = readAll(path);
    bytes[starts[3] - 2] = char(bytes[starts[3] - 2] ^ 0x01); // inside the checksum of frame 2
    writeAll(path, bytes);
    testing::internal::CaptureStderr();
    auto box = open();
    testing::internal::GetCapturedStderr();
    // Only k0 and k1 remain. Frames 3 and 4 are undamaged, but reading ends at the first bad frame
    // and the file is cut there, at starts[2].
    EXPECT_EQ(box->size(), 2);
    EXPECT_TRUE(box->get(QStringLiteral("k1")).has_value());
    EXPECT_FALSE(box->get(QStringLiteral("k3")).has_value());
    EXPECT_EQ(QFileInfo(path).size(), starts[2]);
    // A length field claiming more than the file holds is a torn frame too.
    box->put(QStringLiteral("after"), QStringLiteral("repair"));
    box->close();
    // The length is stored low byte first, so f0ffffff claims 4,294,967,280 bytes where only 2
    // more follow.
    writeAll(path, readAll(path) + hex("f0ffffff0101"));
    testing::internal::CaptureStderr();
    box = open();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(box->get(QStringLiteral("after"))->toString(), QStringLiteral("repair"));
}

TEST_F(BoxTest, OverwritesAndRemovalsPersistAndCompactAfterSixtyOneOverwrites)
{
    const QString path = file(QStringLiteral("testbox.hive"));
    {
        auto box = open();
        box->put(QStringLiteral("gone"), QStringLiteral("soon"));
        ASSERT_TRUE(box->remove(BoxKey::fromString(QStringLiteral("gone"))));
        box->put(QStringLiteral("k"), QStringLiteral("old"));
        box->put(QStringLiteral("k"), QStringLiteral("new"));
        EXPECT_EQ(box->get(QStringLiteral("k"))->toString(), QStringLiteral("new"));
        // The removal counts once and the replacement of "old" once. The reopen below must arrive
        // at the same 2 from the frames in the file.
        EXPECT_EQ(box->supersededCount(), 2u);
        box->close();
    }
    auto box = open();
    EXPECT_EQ(box->size(), 1);
    EXPECT_EQ(box->get(QStringLiteral("k"))->toString(), QStringLiteral("new"));
    EXPECT_EQ(box->supersededCount(), 2u);
    ASSERT_TRUE(box->clear());
    EXPECT_EQ(QFileInfo(path).size(), 0);

    const qint64 frame = frameOf(QStringLiteral("k"), QStringLiteral("v00")).size();
    // The first put is new and the other 60 replace it, which is not yet enough to compact. The
    // number is padded to two digits so that every frame has the same 19 bytes: 61 of them make
    // 1159. This relies on clear having set the superseded count back to 0.
    for (int i = 0; i <= 60; ++i)
        box->put(QStringLiteral("k"), QStringLiteral("v%1").arg(i, 2, 10, QLatin1Char('0')));
    EXPECT_EQ(QFileInfo(path).size(), 61 * frame);
    // The 61st replacement. The compaction is finished when put returns, since the file is
    // measured right away and must be down to the single live frame of 19 bytes.
    box->put(QStringLiteral("k"), QStringLiteral("v61"));
    EXPECT_EQ(QFileInfo(path).size(), frame);
    EXPECT_EQ(box->supersededCount(), 0u);
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("testbox.hivec"))));
    // Offsets were recomputed: the next compaction copies the right bytes.
    box->put(QStringLiteral("other"), QStringLiteral("x"));
    ASSERT_TRUE(box->compact());
    box->close();
    box = open();
    EXPECT_EQ(box->get(QStringLiteral("k"))->toString(), QStringLiteral("v61"));
    EXPECT_EQ(box->get(QStringLiteral("other"))->toString(), QStringLiteral("x"));
}

TEST_F(BoxTest, LeftoverCompactionFiles)
{
    {
        auto box = open();
        box->put(QStringLiteral("k"), QStringLiteral("kept"));
        box->close();
    }
    // Saved so that the same frames can be planted later as a finished compaction file, and to
    // check that restoring it changes no byte.
    const QByteArray frames = readAll(file(QStringLiteral("testbox.hive")));
    // Next to an intact box file the compaction file is stale and goes away.
    writeAll(file(QStringLiteral("testbox.hivec")), QByteArray("partial"));
    auto box = open();
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("testbox.hivec"))));
    EXPECT_EQ(box->get(QStringLiteral("k"))->toString(), QStringLiteral("kept"));
    box->close();
    // Without a box file it is a finished compaction and becomes the box file.
    QFile::remove(file(QStringLiteral("testbox.hive")));
    writeAll(file(QStringLiteral("testbox.hivec")), frames);
    testing::internal::CaptureStderr();
    box = open();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Restoring compacted file.\n");
    EXPECT_EQ(box->get(QStringLiteral("k"))->toString(), QStringLiteral("kept"));
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("testbox.hivec"))));
    EXPECT_EQ(readAll(file(QStringLiteral("testbox.hive"))), frames);
}

TEST_F(BoxTest, FailedWriteLeavesIndexAndFileAsTheyWere)
{
    auto box = open();
    box->put(QStringLiteral("k"), QStringLiteral("before"));
    const quint64 size = box->fileSize();
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    // Writing past the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
    // it lets the write fail with an error the box can report.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = old;
    // Leaves room for 100 more bytes, so a write can land partly before it fails, and that part
    // must be gone afterwards. Only the soft limit is lowered, because a lowered hard limit could
    // not be raised again without privileges.
    limited.rlim_cur = size + 100;
    setrlimit(RLIMIT_FSIZE, &limited);
    // The batch holds a replacement too large for the limit and a small new key. Neither may take
    // effect, even though the small one would fit by itself.
    const BoxStatus status = box->putMany({{BoxKey::fromString(QStringLiteral("k")), BoxValue::fromString(QString(5000, QLatin1Char('a')))},
                                           {BoxKey::fromString(QStringLiteral("new")), BoxValue::fromBool(true)}});
    const BoxStatus bigStatus = box->put(QStringLiteral("k"), QString(2 << 20, QLatin1Char('b')));
    // The limit applies to every file this process writes, possibly its own test output, so it is
    // lifted before the first expectation can print anything.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(status.ok);
    EXPECT_FALSE(status.error.isEmpty());
    EXPECT_FALSE(bigStatus.ok);
    EXPECT_EQ(box->get(QStringLiteral("k"))->toString(), QStringLiteral("before"));
    EXPECT_FALSE(box->contains(BoxKey::fromString(QStringLiteral("new"))));
    EXPECT_EQ(QFileInfo(file(QStringLiteral("testbox.hive"))).size(), qint64(size));
    EXPECT_EQ(box->supersededCount(), 0u);
}

// Boxes hold provider passwords: the store's folder and files are for their owner only, also
// when an older version left them readable, and after a compaction replaced the box file.
TEST_F(BoxTest, StoreFolderAndFilesAreTheOwnersOnly)
{
    // The mask keeps just the permission bits. A path that cannot be examined gives 0, which
    // matches none of the expected modes, so a missing file fails the test.
    auto modeOf = [](const QString &path) {
        struct stat st;
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0u;
    };
    // Neither data nor localData exists yet: the open has to create both levels, and both are
    // checked for the owner-only mode.
    const QString store = m_dir.filePath(QStringLiteral("data/localData"));
    {
        auto box = Box::openSync(QStringLiteral("private"), store).box;
        ASSERT_TRUE(box);
        EXPECT_EQ(modeOf(store), 0700u);
        EXPECT_EQ(modeOf(m_dir.filePath(QStringLiteral("data"))), 0700u);
        EXPECT_EQ(modeOf(store + QStringLiteral("/private.hive")), 0600u);
        EXPECT_EQ(modeOf(store + QStringLiteral("/private.lock")), 0600u);
        box->put(QStringLiteral("k"), QStringLiteral("v"));
        ASSERT_TRUE(box->compact());
        // Checked again because compaction puts a new file in place of the old one, and the mode
        // does not carry over by itself.
        EXPECT_EQ(modeOf(store + QStringLiteral("/private.hive")), 0600u);
        box->close();
    }
    ::chmod(QFile::encodeName(store).constData(), 0755);
    ::chmod(QFile::encodeName(store + QStringLiteral("/private.hive")).constData(), 0644);
    auto box = Box::openSync(QStringLiteral("private"), store).box;
    ASSERT_TRUE(box);
    EXPECT_EQ(modeOf(store), 0700u);
    EXPECT_EQ(modeOf(store + QStringLiteral("/private.hive")), 0600u);
    EXPECT_EQ(box->get(QStringLiteral("k"))->toString(), QStringLiteral("v"));
    box->close();
}

TEST_F(BoxTest, HostileNamesStayInsideTheDirectory)
{
    // The store sits one level below the scratch folder, so a name that climbs out with ../ leaves
    // something beside it, which the listing after the loop would show.
    const QString inner = m_dir.filePath(QStringLiteral("store"));
    const QStringList ids = {
        QStringLiteral("../escape"), QStringLiteral(".."), QStringLiteral("."), QStringLiteral("a/b"),
        QStringLiteral("a\\b"), QStringLiteral("C:\\windows"), QStringLiteral("c:"), QStringLiteral("/abs"),
        QString::fromUtf8("nul\0x", 5), QStringLiteral("%2e%2e"), QStringLiteral("a b*?<>|\"'"),
        QStringLiteral("\u00fcml\u00e4ut"), QStringLiteral("x.hive"), QStringLiteral("~"),
    };
    // Collects the file stems to prove that no two ids share one. The pair ".." and "%2e%2e" is
    // the hard case: dots are escaped as %2e, so the percent sign must be escaped as well or both
    // would name the same file.
    QSet<QString> stems;
    for (const QString &id : ids) {
        const QString name = QStringLiteral("qev-") + id;
        const QString stem = Box::fileStem(name);
        for (QChar c : stem)
            EXPECT_TRUE((c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('%'))
                << stem.toStdString();
        stems.insert(stem);
        Box::OpenResult r = Box::openSync(name, inner);
        ASSERT_TRUE(r.box) << r.error.toStdString();
        r.box->put(QStringLiteral("id"), id);
        EXPECT_EQ(QFileInfo(r.box->filePath()).absolutePath(), QDir(inner).absolutePath());
        r.box->close();
    }
    EXPECT_EQ(stems.size(), ids.size());
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("store")});
    // Closing each box removed its lock file, so exactly one file per id is left.
    EXPECT_EQ(QDir(inner).entryList(QDir::Files).size(), ids.size());
    // Plain ids keep their file names.
    EXPECT_EQ(Box::fileStem(QStringLiteral("qev-Ab_12-z")), QStringLiteral("qev-ab_12-z"));
    EXPECT_EQ(Box::fileStem(QStringLiteral("a/../b")), QStringLiteral("a%2f%2e%2e%2fb"));
}

TEST_F(BoxTest, RacingAsynchronousOpensShareOneBox)
{
    // Both opens are started before either is awaited, so the second may arrive while the first is
    // still under way. They must still end in one object, for which a single close is enough.
    auto first = Box::open(QStringLiteral("shared"), m_dir.path());
    auto second = Box::open(QStringLiteral("SHARED"), m_dir.path());
    Box::OpenResult a = testsupport::await(std::move(first));
    Box::OpenResult b = testsupport::await(std::move(second));
    ASSERT_TRUE(a.box);
    EXPECT_EQ(a.box.get(), b.box.get());
    a.box->close();
}

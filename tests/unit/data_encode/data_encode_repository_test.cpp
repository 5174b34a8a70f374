/*
 * Checks how JSON text is scrambled and read back. A scrambled text is the first s characters of
 * the Base64 form, then f filler characters, then the rest of the Base64, then two markers: the
 * alphabet characters at index s and at index f. The markers tell the decoder where the filler
 * lies, so both sides must use the same alphabet. The tests cover fixed and random draws, texts
 * built by hand, and damaged texts that must decode to nothing. A repository built without an
 * argument follows AppSettings::scramblerAlphabet, a global that the tests change only through
 * ScopedAlphabet.
 */
#include "repositories/data_encode/data_encode_repository.h"

#include "shared/config/app_values.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include <gtest/gtest.h>

namespace {

// A payload shaped like the device service's, with non-ASCII text so UTF-8 is exercised.
QJsonObject samplePayload()
{
    return QJsonObject{{"device_id", "MDA6MUE6MkI6M0M6NEQ6NUU="},
                       {"device_type", "Windows"},
                       {"version", "1.0.0"},
                       {"name", QString::fromUtf8("Zoë — ТВ 電視")}};
}

// Without whitespace, this is the exact text given to customEncode, so the Base64 length worked
// out from it can be compared with the scrambled length.
QString compact(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Builds a scrambled text by hand, independently of customEncode, so a mistake made the same way
// in both directions cannot hide.
QString scrambleByHand(const QString &alphabet, const QByteArray &base64, int s, int f, QChar fillerChar)
{
    // For "e30=" with s 2, f 3 and filler "A" this gives "e3AAA0=" followed by the characters at
    // index 2 and 3. Both s and f must be valid alphabet indexes, because at() does not accept
    // others.
    return QString::fromLatin1(base64.left(s)) + QString(f, fillerChar) + QString::fromLatin1(base64.mid(s))
        + alphabet.at(s) + alphabet.at(f);
}

// Replaces the global alphabet for one scope. The destructor puts the old value back even when a
// failed ASSERT leaves the test early, so later tests do not inherit it.
class ScopedAlphabet
{
public:
    // The old value is saved in the initialiser list, which runs before the body overwrites the
    // global.
    explicit ScopedAlphabet(const QString &value) : m_saved(AppSettings::scramblerAlphabet)
    {
        AppSettings::scramblerAlphabet = value;
    }
    ~ScopedAlphabet() { AppSettings::scramblerAlphabet = m_saved; }

private:
    QString m_saved;
};

} // namespace

TEST(DataEncodeRepository, RoundTripsEverySplitPointAndFillerLength)
{
    const DataEncodeRepository repo;
    const QJsonObject payload = samplePayload();
    const QString text = compact(payload);
    const QByteArray base64 = text.toUtf8().toBase64();
    // The largest split point is 43, so a longer text is needed for a tail to remain. On a shorter
    // one customEncode lowers the split and the marker checks below would not hold.
    ASSERT_GT(base64.size(), 43);
    const QString alphabet = repo.alphabet();

    for (int s = DataEncodeRepository::minSplit; s <= DataEncodeRepository::maxSplit; ++s) {
        for (int f = 0; f < DataEncodeRepository::alphabetSize; ++f) {
            const QString scrambled = repo.customEncode(text, s, f);
            ASSERT_EQ(scrambled.size(), base64.size() + f + 2) << s << "/" << f;
            EXPECT_EQ(scrambled.left(s), QString::fromLatin1(base64.left(s)));
            // The tail begins after head and filler. With s 10 and f 4 it starts at 14 and runs
            // for the Base64 length less 10, which stops just before the two markers.
            EXPECT_EQ(scrambled.mid(s + f, base64.size() - s), QString::fromLatin1(base64.mid(s)));
            EXPECT_EQ(scrambled.at(scrambled.size() - 2), alphabet.at(s));
            EXPECT_EQ(scrambled.at(scrambled.size() - 1), alphabet.at(f));
            const auto decoded = repo.customDecode(scrambled);
            ASSERT_TRUE(decoded.has_value()) << s << "/" << f;
            EXPECT_EQ(decoded->toObject(), payload) << s << "/" << f;
        }
    }
}

TEST(DataEncodeRepository, RandomDrawsRoundTripAndStayInRange)
{
    const DataEncodeRepository repo;
    const QJsonObject payload = samplePayload();
    const QString text = compact(payload);
    // The payload never changes, so the Base64 length is fixed and the scrambled length depends on
    // the filler alone.
    const int n = int(text.toUtf8().toBase64().size());
    const QString alphabet = repo.alphabet();
    QSet<int> splits;
    for (int i = 0; i < 3000; ++i) {
        const QString scrambled = repo.customEncode(text);
        // The random draws are not returned, so they are read back from the markers. A character
        // outside the alphabet gives -1, which the lower bound rejects.
        const int s = int(alphabet.indexOf(scrambled.at(scrambled.size() - 2)));
        const int f = int(alphabet.indexOf(scrambled.at(scrambled.size() - 1)));
        ASSERT_GE(s, 2);
        ASSERT_LE(s, 43);
        ASSERT_EQ(scrambled.size(), n + f + 2);
        splits.insert(s);
        const auto decoded = repo.customDecode(scrambled);
        ASSERT_TRUE(decoded.has_value());
        ASSERT_EQ(decoded->toObject(), payload);
    }
    // 3000 draws over 42 values: every split point shows up unless the draw is broken.
    EXPECT_EQ(splits.size(), 42);
}

TEST(DataEncodeRepository, DecodesTextScrambledByHand)
{
    const DataEncodeRepository repo;
    const QString alphabet = repo.alphabet();
    // These 35 bytes become 48 Base64 characters, so even the split at 43 leaves a tail of five.
    const QByteArray json = R"({"status":true,"list":[1,"2",null]})";
    const QByteArray base64 = json.toBase64();
    for (int s : {2, 17, 43}) {
        // The filler lengths are both ends of the range, where 0 means no filler at all and 61 is
        // the last alphabet index, and the smallest real filler.
        for (int f : {0, 1, 61}) {
            const auto decoded = repo.customDecode(scrambleByHand(alphabet, base64, s, f, alphabet.at(5)));
            ASSERT_TRUE(decoded.has_value()) << s << "/" << f;
            EXPECT_EQ(*decoded, QJsonDocument::fromJson(json).object());
        }
    }
    // A bare scalar is a JSON value too.
    const auto scalar = repo.customDecode(scrambleByHand(alphabet, QByteArray("\"hello\"").toBase64(), 2, 3, 'A'));
    ASSERT_TRUE(scalar.has_value());
    EXPECT_EQ(scalar->toString(), QStringLiteral("hello"));
}

TEST(DataEncodeRepository, ShortTextsNeverCrashAndRoundTripWhenTheyCan)
{
    const DataEncodeRepository repo;
    // "{}" is four Base64 characters: every split point is lowered to keep a tail.
    for (int s = DataEncodeRepository::minSplit; s <= DataEncodeRepository::maxSplit; ++s) {
        for (int f : {0, 30, 61}) {
            // The marker has to name the lowered split, not the requested one: asked for 43 on
            // four characters, the decoder could not find the cut otherwise.
            const auto decoded = repo.customDecode(repo.customEncode(QStringLiteral("{}"), s, f));
            ASSERT_TRUE(decoded.has_value()) << s;
            EXPECT_TRUE(decoded->isObject());
            EXPECT_TRUE(decoded->toObject().isEmpty());
        }
    }
    // One digit is "Nw==" in Base64, again four characters, so a random split is lowered here as
    // well.
    const auto one = repo.customDecode(repo.customEncode(QStringLiteral("7")));
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->toInt(), 7);
    // Empty text has nothing to carry.
    EXPECT_FALSE(repo.customDecode(repo.customEncode(QString())).has_value());
    // Out-of-range draws are clamped rather than indexing past the alphabet.
    EXPECT_TRUE(repo.customDecode(repo.customEncode(compact(samplePayload()), 500, -4)).has_value());
}

TEST(DataEncodeRepository, MalformedTextsDecodeToNothing)
{
    const DataEncodeRepository repo;
    const QString a = repo.alphabet();
    const QByteArray good = QByteArray(R"({"device_key":"123456","mac_address":"00:1A:2B:3C:4D:5E"})").toBase64();
    auto hand = [&](const QByteArray &b64, int s, int f) { return scrambleByHand(a, b64, s, f, a.at(0)); };
    // The 57 bytes of JSON give 76 Base64 characters; with four fillers and two markers the text
    // is 82 long. Several cases below alter this one text, so it must decode first, or their
    // failures would prove nothing.
    const QString valid = hand(good, 10, 4);
    ASSERT_TRUE(repo.customDecode(valid).has_value());

    struct Case {
        const char *what;
        QString text;
    };
    // The replaced positions 20 and 30 lie in the tail, which starts at 14, since damage inside
    // the filler would not touch the Base64. With the filler marker raised to 61, the tail would
    // start at 71 of the 80 characters before the markers, leaving 10 + 9 = 19 Base64 characters,
    // not a multiple of four.
    const Case cases[] = {
        {"empty", QString()},
        {"one character", QString(a.at(3))},
        {"two markers only", QString(a.at(2)) + a.at(0)},
        {"split marker outside the alphabet", valid.left(valid.size() - 2) + "-" + a.at(4)},
        {"filler marker outside the alphabet", valid.left(valid.size() - 1) + "+"},
        {"non-ASCII marker", valid.left(valid.size() - 1) + QChar(0x00E9)},
        {"split point past the end", QStringLiteral("abc") + a.at(40) + a.at(0)},
        {"empty head", hand(good, 0, 4)},
        {"filler swallows the tail", valid.left(valid.size() - 1) + a.at(61)},
        {"bad Base64 character", hand(good, 10, 4).replace(30, 1, QStringLiteral("*"))},
        {"padding in the middle", hand("e30=e30=", 4, 0)},
        {"non-ASCII inside the Base64", hand(good, 10, 4).replace(20, 1, QChar(0x0416))},
        {"bad UTF-8", hand(QByteArray("\"\xff\xfe\xfd\"").toBase64(), 2, 0)},
        {"bad JSON", hand(QByteArray("{\"a\":").toBase64(), 2, 0)},
        {"two values smuggled past the wrapper", hand(QByteArray("1],[2").toBase64(), 2, 0)},
        {"whitespace only", hand(QByteArray("   ").toBase64(), 2, 0)},
    };
    for (const Case &c : cases)
        EXPECT_FALSE(repo.customDecode(c.text).has_value()) << c.what;
}

TEST(DataEncodeRepository, RandomStringDrawsFromTheAlphabet)
{
    const DataEncodeRepository repo;
    EXPECT_TRUE(repo.randomString(0).isEmpty());
    EXPECT_TRUE(repo.randomString(-5).isEmpty());
    const QString alphabet = repo.alphabet();
    const QString s = repo.randomString(5000);
    ASSERT_EQ(s.size(), 5000);
    QSet<QChar> seen;
    for (QChar c : s) {
        ASSERT_TRUE(alphabet.contains(c));
        seen.insert(c);
    }
    // Each character was found in the alphabet, so 62 different ones mean that all of it is in
    // use. At 5000 draws each is expected about 80 times.
    EXPECT_EQ(seen.size(), 62);
}

TEST(DataEncodeRepository, AlphabetComesFromTheConfigurationWhenValid)
{
    // Reversing keeps the same characters and changes only their order, so the result is still a
    // valid alphabet.
    const QString reversed = [] {
        QString r = DataEncodeRepository::defaultAlphabet();
        std::reverse(r.begin(), r.end());
        return r;
    }();
    const QString text = compact(samplePayload());
    {
        ScopedAlphabet configured(reversed);
        const DataEncodeRepository followsConfig;
        EXPECT_EQ(followsConfig.alphabet(), reversed);
        const QString scrambled = followsConfig.customEncode(text, 20, 7);
        EXPECT_EQ(scrambled.right(2), QString(reversed.at(20)) + reversed.at(7));
        // Both repositories here get their alphabet as an argument, which must win over the
        // configured one. In the default order the markers for 20 and 7 sit at 61 - 20 = 41 and 61
        // - 7 = 54, so the second repository cuts in the wrong places.
        EXPECT_TRUE(DataEncodeRepository(reversed).customDecode(scrambled).has_value());
        // With the other order the markers point elsewhere and the text no longer decodes.
        EXPECT_FALSE(DataEncodeRepository(DataEncodeRepository::defaultAlphabet()).customDecode(scrambled).has_value());
    }
    // The last two have the full 62 characters, so a length check alone would let them through.
    const QString invalid[] = {QStringLiteral("abc"), DataEncodeRepository::defaultAlphabet().left(61) + "5",
                               DataEncodeRepository::defaultAlphabet().left(61) + "_"};
    for (const QString &bad : invalid) {
        ScopedAlphabet configured(bad);
        EXPECT_EQ(DataEncodeRepository().alphabet(), DataEncodeRepository::defaultAlphabet()) << bad.toStdString();
    }
    EXPECT_TRUE(DataEncodeRepository::isValidAlphabet(DataEncodeRepository::defaultAlphabet()));
}

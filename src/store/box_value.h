#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtEndian>

#include <algorithm>
#include <compare>
#include <cstring>
#include <memory>
#include <utility>

// Type ids of the values a box frame can hold.
enum class BoxType : quint8 {
    Null = 0,
    Int = 1,
    Double = 2,
    Bool = 3,
    String = 4,
    ByteList = 5,
    IntList = 6,
    DoubleList = 7,
    BoolList = 8,
    StringList = 9,
    List = 10,
    Map = 11,
    RefList = 12,
    DateTime = 16,
    BigInt = 17,
    DateTimeTz = 18,
};

// A key of a box: an unsigned 32-bit integer or a UTF-8 text of at most 255 bytes.
// Integer keys order before string keys; string keys order by their bytes.
struct BoxKey {
    bool isInt = false;
    quint32 intKey = 0;
    QByteArray str;

    BoxKey() = default;
    static BoxKey fromInt(quint32 key);
    static BoxKey fromString(const QString &key);
    static BoxKey fromUtf8(const QByteArray &key);

    QString toString() const; // the text of a string key, the decimal number of an integer key

    friend bool operator==(const BoxKey &a, const BoxKey &b)
    {
        return a.isInt == b.isInt && (a.isInt ? a.intKey == b.intKey : a.str == b.str);
    }
    friend bool operator<(const BoxKey &a, const BoxKey &b)
    {
        if (a.isInt != b.isInt)
            return a.isInt;
        if (a.isInt)
            return a.intKey < b.intKey;
        // Inline byte order; the index compares keys a lot.
        const qsizetype n = std::min(a.str.size(), b.str.size());
        const char *x = a.str.constData();
        const char *y = b.str.constData();
        if (n >= 8) {
            const quint64 px = qFromBigEndian<quint64>(x);
            const quint64 py = qFromBigEndian<quint64>(y);
            if (px != py)
                return px < py;
        }
        const int c = n > 0 ? std::memcmp(x, y, size_t(n)) : 0;
        return c < 0 || (c == 0 && a.str.size() < b.str.size());
    }
};

struct BoxCollection;

// One typed value. Texts are kept in whichever form they arrived (UTF-16 from the program,
// UTF-8 from the file) and converted on demand, so big texts are never copied needlessly.
// Copies are cheap: every payload is implicitly shared.
class BoxValue
{
public:
    BoxValue() = default; // null

    static BoxValue fromInt(qint64 v);
    static BoxValue fromDouble(double v);
    static BoxValue fromBool(bool v);
    static BoxValue fromString(const QString &v);
    static BoxValue fromUtf8(const QByteArray &utf8); // a string value given as UTF-8
    static BoxValue fromBytes(const QByteArray &v);
    static BoxValue fromIntList(const QList<qint64> &v);
    static BoxValue fromDoubleList(const QList<double> &v);
    static BoxValue fromBoolList(const QList<bool> &v);
    static BoxValue fromStringList(const QStringList &v);
    static BoxValue fromList(const QList<BoxValue> &v);
    static BoxValue fromMap(const QList<std::pair<BoxValue, BoxValue>> &entries);
    static BoxValue fromRefList(const QByteArray &boxName, const QList<BoxKey> &keys);
    // Milliseconds since the epoch; withZone selects the kind that also stores the UTC flag.
    static BoxValue fromDateTime(qint64 msecs, bool withZone, bool utc);
    static BoxValue fromBigInt(const QString &decimalDigits);

    // Maps a QVariant to its box kind. Unsupported types fail with the store's write error text.
    static BoxValue fromVariant(const QVariant &v, QString *error);
    QVariant toVariant() const;

    BoxType type() const { return m_type; }
    bool isNull() const { return m_type == BoxType::Null; }

    qint64 toInt() const;       // Int, Double (truncated), DateTime kinds (msecs)
    double toDouble() const;
    bool toBool() const;        // Bool; DateTimeTz: the UTC flag
    QString toString() const;  // String, BigInt
    QByteArray toUtf8() const;  // String as UTF-8
    QByteArray bytes() const { return m_bytes; } // ByteList
    const BoxCollection &collection() const;
    QList<std::pair<BoxValue, BoxValue>> mapEntries() const;

    // Internal forms, used by the frame encoder to avoid conversions.
    bool holdsUtf16() const { return m_holdsText; }
    const QString &textRef() const { return m_text; }
    const QByteArray &bytesRef() const { return m_bytes; }

    friend bool operator==(const BoxValue &a, const BoxValue &b);

private:
    BoxType m_type = BoxType::Null;
    bool m_flag = false;       // Bool value; DateTimeTz UTC flag
    bool m_holdsText = false;  // String held as m_text rather than UTF-8 m_bytes
    union {
        qint64 i;
        double d;
    } m_num = {0};
    QString m_text;            // String (UTF-16 form), BigInt digits
    QByteArray m_bytes;        // String (UTF-8 form), ByteList
    std::shared_ptr<const BoxCollection> m_coll;
};

// Payload of the list and map kinds; shared between copies of a value.
struct BoxCollection {
    QList<qint64> ints;          // IntList
    QList<double> doubles;       // DoubleList
    QList<bool> bools;           // BoolList
    QStringList strings;         // StringList
    QList<BoxValue> items;       // List; Map as key, value, key, value ...
    QByteArray refBox;           // RefList: the other box's name
    QList<BoxKey> refKeys;       // RefList: keys in that box
};

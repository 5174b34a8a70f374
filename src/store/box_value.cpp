/*
 * Builds, reads, converts and compares typed values and the keys that name them. A value comes
 * from one of the factories, which set its type together with the payload fields that type uses;
 * the readers below leave it unchanged. Single numbers, flags and texts sit in the value itself,
 * while lists and maps sit in a collection shared by its copies. fromVariant and toVariant
 * translate whole trees by calling themselves for nested items. Readers pick the payload by type,
 * so asking an Int for its text gives an empty string.
 */
#include "store/box_value.h"

#include <QDateTime>
#include <QVariantList>
#include <QVariantMap>

#include <cstring>

BoxKey BoxKey::fromInt(quint32 key)
{
    BoxKey k;
    k.isInt = true;
    k.intKey = key;
    return k;
}

// Stored as UTF-8, so equality and order work on bytes, and a key given by the program matches the
// same key given as UTF-8.
BoxKey BoxKey::fromString(const QString &key)
{
    return fromUtf8(key.toUtf8());
}

BoxKey BoxKey::fromUtf8(const QByteArray &key)
{
    BoxKey k;
    k.str = key;
    return k;
}

QString BoxKey::toString() const
{
    return isInt ? QString::number(intKey) : QString::fromUtf8(str);
}

// One empty collection, made on first use and kept for the rest of the run, so that collection()
// can return a reference even for a value that has no payload.
static const BoxCollection &emptyCollection()
{
    static const BoxCollection empty;
    return empty;
}

BoxValue BoxValue::fromInt(qint64 v)
{
    BoxValue b;
    b.m_type = BoxType::Int;
    b.m_num.i = v;
    return b;
}

BoxValue BoxValue::fromDouble(double v)
{
    BoxValue b;
    b.m_type = BoxType::Double;
    b.m_num.d = v;
    return b;
}

BoxValue BoxValue::fromBool(bool v)
{
    BoxValue b;
    b.m_type = BoxType::Bool;
    b.m_flag = v;
    return b;
}

// Keeps the UTF-16 text as it is and sets m_holdsText, which tells the readers which of the two
// string fields is filled. fromUtf8 leaves that flag false and fills m_bytes instead.
BoxValue BoxValue::fromString(const QString &v)
{
    BoxValue b;
    b.m_type = BoxType::String;
    b.m_text = v;
    b.m_holdsText = true;
    return b;
}

BoxValue BoxValue::fromUtf8(const QByteArray &utf8)
{
    BoxValue b;
    b.m_type = BoxType::String;
    b.m_bytes = utf8;
    return b;
}

BoxValue BoxValue::fromBytes(const QByteArray &v)
{
    BoxValue b;
    b.m_type = BoxType::ByteList;
    b.m_bytes = v;
    return b;
}

// Fills the collection while it is still writable, then hands it over as a pointer to const, so
// copies of the value can share it without one changing another. The other list and map factories
// work the same way.
BoxValue BoxValue::fromIntList(const QList<qint64> &v)
{
    BoxValue b;
    b.m_type = BoxType::IntList;
    auto c = std::make_shared<BoxCollection>();
    c->ints = v;
    b.m_coll = std::move(c);
    return b;
}

BoxValue BoxValue::fromDoubleList(const QList<double> &v)
{
    BoxValue b;
    b.m_type = BoxType::DoubleList;
    auto c = std::make_shared<BoxCollection>();
    c->doubles = v;
    b.m_coll = std::move(c);
    return b;
}

BoxValue BoxValue::fromBoolList(const QList<bool> &v)
{
    BoxValue b;
    b.m_type = BoxType::BoolList;
    auto c = std::make_shared<BoxCollection>();
    c->bools = v;
    b.m_coll = std::move(c);
    return b;
}

BoxValue BoxValue::fromStringList(const QStringList &v)
{
    BoxValue b;
    b.m_type = BoxType::StringList;
    auto c = std::make_shared<BoxCollection>();
    c->strings = v;
    b.m_coll = std::move(c);
    return b;
}

BoxValue BoxValue::fromList(const QList<BoxValue> &v)
{
    BoxValue b;
    b.m_type = BoxType::List;
    auto c = std::make_shared<BoxCollection>();
    c->items = v;
    b.m_coll = std::move(c);
    return b;
}

// Flattens the pairs: {a: 1, b: 2} becomes the items a, 1, b, 2, with keys at even positions and
// their values right after. Order and duplicate keys are kept as given.
BoxValue BoxValue::fromMap(const QList<std::pair<BoxValue, BoxValue>> &entries)
{
    BoxValue b;
    b.m_type = BoxType::Map;
    auto c = std::make_shared<BoxCollection>();
    c->items.reserve(entries.size() * 2);
    for (const auto &e : entries) {
        c->items.append(e.first);
        c->items.append(e.second);
    }
    b.m_coll = std::move(c);
    return b;
}

BoxValue BoxValue::fromRefList(const QByteArray &boxName, const QList<BoxKey> &keys)
{
    BoxValue b;
    b.m_type = BoxType::RefList;
    auto c = std::make_shared<BoxCollection>();
    c->refBox = boxName;
    c->refKeys = keys;
    b.m_coll = std::move(c);
    return b;
}

BoxValue BoxValue::fromDateTime(qint64 msecs, bool withZone, bool utc)
{
    BoxValue b;
    b.m_type = withZone ? BoxType::DateTimeTz : BoxType::DateTime;
    b.m_num.i = msecs;
    // Without a zone the UTC flag is dropped, so toBool() gives false for a plain DateTime
    // whatever was passed in.
    b.m_flag = withZone && utc;
    return b;
}

// The digits are stored as given. m_holdsText stays false, so toString() has to recognise this
// kind by its type.
BoxValue BoxValue::fromBigInt(const QString &decimalDigits)
{
    BoxValue b;
    b.m_type = BoxType::BigInt;
    b.m_text = decimalDigits;
    return b;
}

// The error text must be empty on entry: after a nested item, any text in it is taken as that
// item's failure and the whole list or map is given up as null. With a null error pointer, an
// unsupported item becomes a null value and the conversion goes on.
BoxValue BoxValue::fromVariant(const QVariant &v, QString *error)
{
    switch (v.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return BoxValue();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
        return fromInt(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return fromDouble(v.toDouble());
    case QMetaType::Bool:
        return fromBool(v.toBool());
    case QMetaType::QString:
        return fromString(v.toString());
    case QMetaType::QByteArray:
        return fromBytes(v.toByteArray());
    case QMetaType::QStringList:
        return fromStringList(v.toStringList());
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // The instant is kept, but of the zone just whether it was UTC. A date with a fixed offset
        // or a named zone therefore reads back as the same moment in local time.
        return fromDateTime(dt.toMSecsSinceEpoch(), true, dt.timeSpec() == Qt::UTC);
    }
    case QMetaType::QVariantList: {
        QList<BoxValue> items;
        for (const QVariant &item : v.toList()) {
            BoxValue bv = fromVariant(item, error);
            if (error && !error->isEmpty())
                return BoxValue();
            items.append(bv);
        }
        return fromList(items);
    }
    case QMetaType::QVariantMap: {
        QList<std::pair<BoxValue, BoxValue>> entries;
        const QVariantMap map = v.toMap();
        // QVariantMap iterates in key order, so the entries come out sorted by key, with the keys
        // as String values.
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            BoxValue bv = fromVariant(it.value(), error);
            if (error && !error->isEmpty())
                return BoxValue();
            entries.append({fromString(it.key()), bv});
        }
        return fromMap(entries);
    }
    default:
        if (error)
            *error = QStringLiteral("Cannot write, unknown type: %1. Did you forget to register an adapter?")
                         .arg(QString::fromLatin1(v.typeName()));
        return BoxValue();
    }
}

// The list and map cases rely on the factory having set m_coll. Going back through fromVariant
// does not restore every kind: an IntList leaves as a QVariantList and would return as a List, and
// a BigInt leaves as text and would return as a String.
QVariant BoxValue::toVariant() const
{
    switch (m_type) {
    case BoxType::Null:
        return QVariant();
    case BoxType::Int:
        return QVariant(m_num.i);
    case BoxType::Double:
        return QVariant(m_num.d);
    case BoxType::Bool:
        return QVariant(m_flag);
    case BoxType::String:
    case BoxType::BigInt:
        return QVariant(toString());
    case BoxType::ByteList:
        return QVariant(m_bytes);
    case BoxType::IntList: {
        QVariantList out;
        for (qint64 i : m_coll->ints)
            out.append(i);
        return out;
    }
    case BoxType::DoubleList: {
        QVariantList out;
        for (double d : m_coll->doubles)
            out.append(d);
        return out;
    }
    case BoxType::BoolList: {
        QVariantList out;
        for (bool b : m_coll->bools)
            out.append(b);
        return out;
    }
    case BoxType::StringList:
        return m_coll->strings;
    case BoxType::List: {
        QVariantList out;
        for (const BoxValue &b : m_coll->items)
            out.append(b.toVariant());
        return out;
    }
    case BoxType::Map: {
        QVariantMap out;
        // Keys become text here, so an Int key 5 and a String key "5" fall together and the later
        // pair wins. mapEntries() keeps both.
        for (qsizetype i = 0; i + 1 < m_coll->items.size(); i += 2)
            out.insert(m_coll->items[i].toVariant().toString(), m_coll->items[i + 1].toVariant());
        return out;
    }
    case BoxType::RefList: {
        // Gives the keys as text, an integer key 7 as "7"; the name of the other box is not part
        // of the result.
        QVariantList out;
        for (const BoxKey &k : m_coll->refKeys)
            out.append(k.toString());
        return out;
    }
    case BoxType::DateTime:
        return QDateTime::fromMSecsSinceEpoch(m_num.i);
    case BoxType::DateTimeTz:
        return QDateTime::fromMSecsSinceEpoch(m_num.i, m_flag ? Qt::UTC : Qt::LocalTime);
    }
    return QVariant();
}

qint64 BoxValue::toInt() const
{
    if (m_type == BoxType::Double)
        return qint64(m_num.d);
    return m_type == BoxType::Int || m_type == BoxType::DateTime || m_type == BoxType::DateTimeTz ? m_num.i : 0;
}

double BoxValue::toDouble() const
{
    if (m_type == BoxType::Double)
        return m_num.d;
    return double(toInt());
}

bool BoxValue::toBool() const
{
    return m_flag;
}

QString BoxValue::toString() const
{
    if (m_type == BoxType::BigInt || m_holdsText)
        return m_text;
    if (m_type == BoxType::String)
        return QString::fromUtf8(m_bytes);
    return QString();
}

QByteArray BoxValue::toUtf8() const
{
    if (m_type != BoxType::String)
        return QByteArray();
    return m_holdsText ? m_text.toUtf8() : m_bytes;
}

// The reference is good as long as this value, or a copy sharing its payload, lives.
const BoxCollection &BoxValue::collection() const
{
    return m_coll ? *m_coll : emptyCollection();
}

QList<std::pair<BoxValue, BoxValue>> BoxValue::mapEntries() const
{
    QList<std::pair<BoxValue, BoxValue>> out;
    if (m_type != BoxType::Map)
        return out;
    const auto &items = m_coll->items;
    // The i + 1 test stops before a key without a value: of five items, pairs 0-1 and 2-3 are
    // returned and item 4 is left out.
    for (qsizetype i = 0; i + 1 < items.size(); i += 2)
        out.append({items[i], items[i + 1]});
    return out;
}

bool operator==(const BoxValue &a, const BoxValue &b)
{
    if (a.m_type != b.m_type)
        return false;
    switch (a.m_type) {
    case BoxType::Null:
        return true;
    case BoxType::Int:
    case BoxType::DateTime:
        return a.m_num.i == b.m_num.i;
    case BoxType::DateTimeTz:
        return a.m_num.i == b.m_num.i && a.m_flag == b.m_flag;
    // Comparing bits also tells 0.0 from -0.0, which the == of doubles would call equal.
    case BoxType::Double:
        return a.m_num.i == b.m_num.i; // bit patterns, so NaN equals itself
    case BoxType::Bool:
        return a.m_flag == b.m_flag;
    case BoxType::String:
        // Two UTF-16 texts compare directly. Otherwise both sides are compared as UTF-8, so the
        // same text is equal in whichever form it arrived.
        if (a.m_holdsText && b.m_holdsText)
            return a.m_text == b.m_text;
        return a.toUtf8() == b.toUtf8();
    case BoxType::BigInt:
        return a.m_text == b.m_text;
    case BoxType::ByteList:
        return a.m_bytes == b.m_bytes;
    // The kinds are equal here, so lists this kind does not use are empty on both sides and match;
    // one comparison of all fields serves every collection kind. Nested items come back to this
    // operator. A Map is compared as its flat list, so the same pairs in another order are not
    // equal.
    default: {
        const BoxCollection &x = a.collection();
        const BoxCollection &y = b.collection();
        // Bit patterns, as for single doubles; an empty list may have no storage at all, and
        // memcmp must not see a null pointer even for zero bytes.
        const bool doublesEqual = x.doubles.size() == y.doubles.size()
            && (x.doubles.isEmpty()
                || std::memcmp(x.doubles.constData(), y.doubles.constData(), size_t(x.doubles.size()) * sizeof(double))
                    == 0);
        return x.ints == y.ints && doublesEqual && x.bools == y.bools && x.strings == y.strings
            && x.items == y.items && x.refBox == y.refBox && x.refKeys == y.refKeys;
    }
    }
}

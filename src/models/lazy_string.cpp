#include "models/lazy_string.h"

#include <cstring>

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool readHex4(const char *p, const char *end, char16_t &out)
{
    if (end - p < 4)
        return false;
    int v = 0;
    for (int i = 0; i < 4; ++i) {
        const int h = hexValue(p[i]);
        if (h < 0)
            return false;
        v = v * 16 + h;
    }
    out = char16_t(v);
    return true;
}

} // namespace

QString decodeJsonStringBody(const char *data, qsizetype size)
{
    const char *p = data;
    const char *end = data + size;
    QByteArray plain;
    plain.reserve(size);
    QString result;
    // Escapes are rare: collect UTF-8 runs and flush them when a \u escape needs a QChar.
    auto flush = [&] {
        if (!plain.isEmpty()) {
            result += QString::fromUtf8(plain);
            plain.clear();
        }
    };
    while (p < end) {
        const char c = *p++;
        if (c != '\\') {
            plain += c;
            continue;
        }
        if (p >= end)
            break;
        const char e = *p++;
        switch (e) {
        case '"': plain += '"'; break;
        case '\\': plain += '\\'; break;
        case '/': plain += '/'; break;
        case 'b': plain += '\b'; break;
        case 'f': plain += '\f'; break;
        case 'n': plain += '\n'; break;
        case 'r': plain += '\r'; break;
        case 't': plain += '\t'; break;
        case 'u': {
            char16_t unit = 0;
            if (!readHex4(p, end, unit))
                break;
            p += 4;
            flush();
            if (QChar::isHighSurrogate(unit) && end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
                char16_t low = 0;
                if (readHex4(p + 2, end, low) && QChar::isLowSurrogate(low)) {
                    p += 6;
                    result += QChar(unit);
                    result += QChar(low);
                    break;
                }
            }
            if (QChar::isSurrogate(unit))
                result += QChar(QChar::ReplacementCharacter);
            else
                result += QChar(unit);
            break;
        }
        default:
            break;
        }
    }
    flush();
    return result;
}

static_assert(sizeof(QString) == 3 * sizeof(void *), "LazyString overlays a QString");

quintptr LazyString::tag() const
{
    quintptr first;
    std::memcpy(&first, static_cast<const void *>(this), sizeof first);
    return first == 0 ? quintptr(~0) : first; // a null data pointer is an owned (empty or static) text
}

void LazyString::reset()
{
    if (owned())
        m_str.~QString();
}

LazyString &LazyString::operator=(const LazyString &other)
{
    if (this != &other) {
        QString text = other.toString();
        reset();
        new (&m_str) QString(std::move(text));
    }
    return *this;
}

LazyString &LazyString::operator=(LazyString &&other) noexcept
{
    return *this = static_cast<const LazyString &>(other);
}

LazyString &LazyString::operator=(const QString &text)
{
    if (owned()) {
        m_str = text;
    } else {
        new (&m_str) QString(text);
    }
    return *this;
}

LazyString &LazyString::operator=(QString &&text)
{
    if (owned()) {
        m_str = std::move(text);
    } else {
        new (&m_str) QString(std::move(text));
    }
    return *this;
}

void LazyString::setUtf8View(const char *data, qsizetype size, bool jsonEscaped)
{
    reset();
    m_raw = Raw{jsonEscaped ? EscapedView : Utf8View, data, qint64(size)};
}

void LazyString::setNumber(qint64 number)
{
    reset();
    m_raw = Raw{Number, nullptr, number};
}

QString LazyString::toString() const
{
    switch (tag()) {
    case Utf8View:
        return QString::fromUtf8(m_raw.data, qsizetype(m_raw.size));
    case EscapedView:
        return decodeJsonStringBody(m_raw.data, qsizetype(m_raw.size));
    case Number:
        return QString::number(m_raw.size);
    default:
        return m_str;
    }
}

QByteArray LazyString::toUtf8() const
{
    if (tag() == Utf8View)
        return QByteArray(m_raw.data, qsizetype(m_raw.size));
    return toString().toUtf8();
}

bool LazyString::isEmpty() const
{
    switch (tag()) {
    case Utf8View:
    case EscapedView:
        return m_raw.size == 0;
    case Number:
        return false;
    default:
        return m_str.isEmpty();
    }
}

bool LazyString::contains(QStringView needle, Qt::CaseSensitivity cs) const
{
    if (owned())
        return m_str.contains(needle, cs);
    return toString().contains(needle, cs);
}

int LazyString::compare(const LazyString &other, Qt::CaseSensitivity cs) const
{
    return toString().compare(other.toString(), cs);
}

bool LazyString::operator==(const LazyString &other) const
{
    const quintptr a = tag();
    const quintptr b = other.tag();
    if (a == Utf8View && b == Utf8View)
        return m_raw.size == other.m_raw.size
            && std::memcmp(m_raw.data, other.m_raw.data, size_t(m_raw.size)) == 0;
    if (a == Number && b == Number)
        return m_raw.size == other.m_raw.size;
    return toString() == other.toString();
}

bool LazyString::operator==(const QString &other) const
{
    if (owned())
        return m_str == other;
    return toString() == other;
}

bool LazyString::operator==(QLatin1String other) const
{
    return toString() == other;
}

bool LazyString::operator==(const char *utf8) const
{
    const qsizetype n = qsizetype(std::strlen(utf8));
    if (tag() == Utf8View)
        return m_raw.size == n && std::memcmp(m_raw.data, utf8, size_t(n)) == 0;
    return toString() == QString::fromUtf8(utf8, n);
}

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

LazyString &LazyString::operator=(const LazyString &other)
{
    if (this != &other)
        m_value = other.ownedValue();
    return *this;
}

LazyString &LazyString::operator=(LazyString &&other) noexcept
{
    if (this != &other)
        m_value = other.ownedValue();
    return *this;
}

LazyString &LazyString::operator=(const QString &text)
{
    m_value = text;
    return *this;
}

LazyString &LazyString::operator=(QString &&text)
{
    m_value = std::move(text);
    return *this;
}

void LazyString::setUtf8View(const char *data, qsizetype size, bool jsonEscaped)
{
    m_value = View{data, qint32(size), jsonEscaped};
}

void LazyString::setNumber(qint64 number)
{
    m_value = number;
}

std::variant<QString, LazyString::View, qint64> LazyString::ownedValue() const
{
    if (std::holds_alternative<View>(m_value))
        return toString();
    return m_value;
}

QString LazyString::toString() const
{
    switch (m_value.index()) {
    case 0:
        return std::get<QString>(m_value);
    case 1: {
        const View &v = std::get<View>(m_value);
        if (v.escaped)
            return decodeJsonStringBody(v.data, v.size);
        return QString::fromUtf8(v.data, v.size);
    }
    default:
        return QString::number(std::get<qint64>(m_value));
    }
}

QByteArray LazyString::toUtf8() const
{
    if (const View *v = std::get_if<View>(&m_value); v && !v->escaped)
        return QByteArray(v->data, v->size);
    return toString().toUtf8();
}

bool LazyString::isEmpty() const
{
    switch (m_value.index()) {
    case 0:
        return std::get<QString>(m_value).isEmpty();
    case 1:
        return std::get<View>(m_value).size == 0;
    default:
        return false;
    }
}

bool LazyString::contains(QStringView needle, Qt::CaseSensitivity cs) const
{
    if (const QString *s = std::get_if<QString>(&m_value))
        return s->contains(needle, cs);
    return toString().contains(needle, cs);
}

int LazyString::compare(const LazyString &other, Qt::CaseSensitivity cs) const
{
    return toString().compare(other.toString(), cs);
}

bool LazyString::operator==(const LazyString &other) const
{
    const View *a = std::get_if<View>(&m_value);
    const View *b = std::get_if<View>(&other.m_value);
    if (a && b && !a->escaped && !b->escaped)
        return a->size == b->size && std::memcmp(a->data, b->data, size_t(a->size)) == 0;
    if (m_value.index() == 2 && other.m_value.index() == 2)
        return std::get<qint64>(m_value) == std::get<qint64>(other.m_value);
    return toString() == other.toString();
}

bool LazyString::operator==(const QString &other) const
{
    if (const QString *s = std::get_if<QString>(&m_value))
        return *s == other;
    return toString() == other;
}

bool LazyString::operator==(QLatin1String other) const
{
    return toString() == other;
}

bool LazyString::operator==(const char *utf8) const
{
    const qsizetype n = qsizetype(std::strlen(utf8));
    if (const View *v = std::get_if<View>(&m_value); v && !v->escaped)
        return v->size == n && std::memcmp(v->data, utf8, size_t(n)) == 0;
    return toString() == QString::fromUtf8(utf8, n);
}

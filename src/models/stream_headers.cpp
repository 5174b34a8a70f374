/*
 * Validates, merges and serialises request headers. set() checks the name as given, brings it to
 * its usual spelling and then replaces or appends, so a list built through it has one entry per
 * name. join() checks nothing itself and relies on that, while split() runs check() again on each
 * line.
 */
#include "models/stream_headers.h"

#include <QLatin1String>

namespace StreamHeaders {

namespace {

// tchar of HTTP: letters, digits and !#$%&'*+-.^_`|~
bool isTokenChar(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))
        return true;
    // The range test protects the narrowing cast: without it U+0121 would shrink to 0x21 and pass
    // as "!".
    return u < 0x80 && QLatin1String("!#$%&'*+-.^_`|~").contains(QLatin1Char(char(u)));
}

bool isControl(QChar c)
{
    const char16_t u = c.unicode();
    // Tab is refused as well, and so are DEL, 0x80 to 0x9f and the Unicode line and paragraph
    // separators.
    return u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || u == 0x2028 || u == 0x2029;
}

} // namespace

Fault check(QStringView name, QStringView value)
{
    if (name.isEmpty())
        return Fault::BadName;
    for (const QChar c : name) {
        if (!isTokenChar(c))
            return Fault::BadName;
    }
    for (const QChar c : value) {
        if (isControl(c))
            return Fault::ControlInValue;
    }
    return Fault::None;
}

QString canonicalName(QStringView name)
{
    for (const char *alias : {"user-agent", "http-user-agent"}) {
        if (name.compare(QLatin1String(alias), Qt::CaseInsensitive) == 0)
            return QStringLiteral("User-Agent");
    }
    for (const char *alias : {"referer", "referrer", "http-referer", "http-referrer"}) {
        if (name.compare(QLatin1String(alias), Qt::CaseInsensitive) == 0)
            return QStringLiteral("Referer");
    }
    return name.toString();
}

Fault set(HeaderList &headers, const QString &name, const QString &value)
{
    // Comes before check(), so an empty value reports None even for a malformed name and leaves an
    // earlier header in place.
    if (value.isEmpty())
        return Fault::None;
    const Fault fault = check(name, value);
    if (fault != Fault::None)
        return fault;
    // Aliases meet before the search: "referrer" set after "http-referer" overwrites the one
    // Referer entry.
    const QString canonical = canonicalName(name);
    for (Header &h : headers) {
        if (h.name.compare(canonical, Qt::CaseInsensitive) == 0) {
            h.value = value;
            return Fault::None;
        }
    }
    headers.append(Header{canonical, value});
    return Fault::None;
}

QString join(const HeaderList &headers)
{
    QString out;
    for (const Header &h : headers) {
        if (!out.isEmpty())
            out += QLatin1Char('\n');
        out += h.name + QLatin1String(": ") + h.value;
    }
    return out;
}

HeaderList split(QStringView joined)
{
    HeaderList out;
    for (const QStringView line : joined.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // Skips a line with no colon (-1) or with nothing before it (0).
        if (colon <= 0)
            continue;
        QStringView value = line.mid(colon + 1);
        // Takes off just the one space that join() adds; further spaces belong to the value.
        if (value.startsWith(QLatin1Char(' ')))
            value = value.mid(1);
        const QStringView name = line.left(colon);
        // Stored text is checked on the way in; anything else that arrives here is refused.
        if (check(name, value) == Fault::None)
            out.append(Header{name.toString(), value.toString()});
    }
    return out;
}

} // namespace StreamHeaders

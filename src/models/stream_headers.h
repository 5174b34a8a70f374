#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// Request headers one stream needs (a provider that checks User-Agent or Referer answers 403
// without them), kept on a record as "Name: value" lines joined by "\n". Only safe headers get
// in: a name is an HTTP token and a value holds no control character, so neither a line break
// nor anything else can smuggle a second header into the request, and the stored text splits
// back into exactly the headers that went in.
namespace StreamHeaders {

struct Header {
    QString name;
    QString value;
    bool operator==(const Header &other) const = default;
};
using HeaderList = QList<Header>;

enum class Fault { None, BadName, ControlInValue };

Fault check(QStringView name, QStringView value);

// The usual spelling of the two headers that lists name in many ways ("http-user-agent",
// "user-agent", "referrer", "http-referrer", ...); other names as given.
QString canonicalName(QStringView name);

// Sets a header, replacing an earlier one of the same name (names compare case-insensitively):
// later sources win. An empty value sets nothing. Returns the fault that kept it out, if any.
Fault set(HeaderList &headers, const QString &name, const QString &value);

QString join(const HeaderList &headers);
HeaderList split(QStringView joined);

} // namespace StreamHeaders

/*
 * Turns contact values into links and checks links before they are opened. Each builder strips
 * decoration, matches the rest against a strict pattern and returns an empty QUrl on a mismatch.
 * isOpenable() judges an address by its scheme and the part that scheme needs, whoever built it.
 */
#include "repositories/util/support_links.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace SupportLinks {

namespace {

// Reduces "+49 151-2345" to "491512345". Other characters, such as dots or brackets, are not
// dropped, so they fail the match and give an empty text.
QString digitsOnly(QString number)
{
    number.remove(QLatin1Char('+'));
    number.remove(QLatin1Char(' '));
    number.remove(QLatin1Char('-'));
    static const QRegularExpression digits(QStringLiteral("^[0-9]{3,20}$"));
    return digits.match(number).hasMatch() ? number : QString();
}

} // namespace

QUrl whatsapp(const QString &number)
{
    const QString digits = digitsOnly(number);
    if (digits.isEmpty())
        return QUrl();
    QUrl url(QStringLiteral("https://api.whatsapp.com/send"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("phone"), digits);
    url.setQuery(query);
    return url;
}

QUrl telegram(const QString &name)
{
    QString user = name.trimmed();
    user.remove(QLatin1Char('@'));
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_]{1,64}$"));
    if (!valid.match(user).hasMatch())
        return QUrl();
    return QUrl(QStringLiteral("https://t.me/") + user);
}

QUrl viber(const QString &number)
{
    const QString digits = digitsOnly(number);
    if (digits.isEmpty())
        return QUrl();
    return QUrl(QStringLiteral("viber://chat?number=") + digits);
}

QUrl email(const QString &address)
{
    const QString trimmed = address.trimmed();
    // A comma or semicolon could add a second recipient, and "?" or "&" could start mailto header
    // fields, so neither side may hold them.
    static const QRegularExpression valid(QStringLiteral("^[^@\\s,;?&<>\"]+@[^@\\s,;?&<>\"/]+$"));
    if (!valid.match(trimmed).hasMatch())
        return QUrl();
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(trimmed);
    return url;
}

bool isOpenable(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    // A mailto address has no host; its recipient sits in the path.
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    if (scheme == QLatin1String("viber"))
        return url.host() == QLatin1String("chat");
    return false;
}

} // namespace SupportLinks

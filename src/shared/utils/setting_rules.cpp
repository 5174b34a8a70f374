/*
 * Answers questions for the settings and playlist screens as plain functions on values, so callers
 * keep the focus, texts and stored settings themselves. For the settings menu, a caller picks the
 * column or row table by key direction and hands it to nextInLists(). The form checks return the
 * first reason for refusal. The tables are built on first call and returned by reference, so they
 * stay valid for the rest of the run.
 */
#include "shared/utils/setting_rules.h"

#include "repositories/util/util_repository.h"

#include <QUrl>

#include <algorithm>
#include <cmath>

namespace SettingRules {

// Tile 17 ends two columns. The order of the lists decides where Up leads from it: the second list
// comes first, so 17 goes to 14, not 15.
const std::vector<FocusList> &columnLists()
{
    static const std::vector<FocusList> lists = {
        {0, 1, 10, 13, 16},
        {2, 3, 4, 5, 11, 14, 17},
        {6, 7, 8, 9, 12, 15, 17},
    };
    return lists;
}

const std::vector<FocusList> &rowLists()
{
    static const std::vector<FocusList> lists = {
        {0, 2, 6}, {0, 3, 7}, {1, 4, 8}, {1, 5, 9}, {10, 11, 12}, {13, 14, 15}, {16, 17},
    };
    return lists;
}

// When current is at the end of one list, the search goes on to later lists that hold it. With
// rowLists(), Right from 0 gives 2, since {0, 2, 6} stands before {0, 3, 7}.
int nextInLists(const std::vector<FocusList> &lists, int current, bool forward)
{
    for (const FocusList &list : lists) {
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i] != current)
                continue;
            if (forward && i + 1 < list.size())
                return list[i + 1];
            if (!forward && i > 0)
                return list[i - 1];
        }
    }
    return -1;
}

int playlistGridMove(int index, GridKey key, int playlistCount)
{
    int next = index;
    switch (key) {
    case GridKey::Right:
        next = index + 1;
        break;
    case GridKey::Left:
        next = index - 1;
        break;
    case GridKey::Down:
        next = index + 3;
        break;
    case GridKey::Up:
        next = index - 3;
        break;
    }
    // The upper bound is inclusive because of the add tile. With 4 playlists, Down from 1 reaches
    // it at 4, while Down from 2 gives 5 and so -1. Right from 2 runs on to 3 in the next row.
    return next >= 0 && next <= playlistCount ? next : -1;
}

QString xtreamPlaylistUrl(const QString &server, const QString &username, const QString &password)
{
    // Percent-encoding leaves only ASCII, so fromLatin1() loses nothing: "a&b" becomes "a%26b".
    // The server text is joined unchanged.
    return server + QStringLiteral("/get.php?username=") + QString::fromLatin1(QUrl::toPercentEncoding(username))
        + QStringLiteral("&password=") + QString::fromLatin1(QUrl::toPercentEncoding(password));
}

UserAgentCheck checkUserAgent(const QString &text, const QString &current)
{
    if (text.isEmpty())
        return UserAgentCheck::Empty;
    // It becomes an HTTP header value: a line break would end the header.
    for (const QChar c : text) {
        // The two Unicode separators have categories of their own, so the control test alone would
        // let them through.
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return UserAgentCheck::ControlCharacter;
    }
    if (text == current)
        return UserAgentCheck::Unchanged;
    return UserAgentCheck::Ok;
}

ContactCheck checkContactForm(const QString &name, const QString &email, const QString &message)
{
    if (name.trimmed().isEmpty())
        return {ContactField::Name, QStringLiteral("name_is_required")};
    // Tested before the format, so that a blank address is reported as required rather than
    // invalid.
    if (email.trimmed().isEmpty())
        return {ContactField::Email, QStringLiteral("email_is_required")};
    if (!UtilRepository::isValidEmail(email.trimmed()))
        return {ContactField::Email, QStringLiteral("invalid_email")};
    if (message.trimmed().isEmpty())
        return {ContactField::Message, QStringLiteral("message_is_required")};
    return {};
}

int boundedWhole(double value, int low, int high)
{
    // NaN compares false with everything, so it gives low, as minus infinity does; plus infinity
    // gives high.
    if (!std::isfinite(value))
        return value > 0 ? high : low;
    // Needs low <= high. Halves round away from zero (2.5 becomes 3), and whole bounds keep the
    // rounded result inside the range.
    return int(std::lround(std::clamp(value, double(low), double(high))));
}

QString sizeText(double value)
{
    if (value == double(qint64(value)))
        return QString::number(qint64(value)) + QStringLiteral(".0");
    // QString::number() keeps six significant digits by default: 12.5 stays "12.5", 12.34567
    // becomes "12.3457".
    return QString::number(value);
}

const std::vector<Language> &languages()
{
    static const std::vector<Language> list = {
        {QStringLiteral("Arabic"), QStringLiteral("ar")},
        {QStringLiteral("Français"), QStringLiteral("fr")},
        {QStringLiteral("Brasil"), QStringLiteral("pt_BR")},
        {QStringLiteral("Español"), QStringLiteral("es")},
        {QStringLiteral("Thai"), QStringLiteral("th")},
        {QStringLiteral("Türkce"), QStringLiteral("tr")},
        {QStringLiteral("Ελληνικά"), QStringLiteral("el")},
        {QStringLiteral("Slovák"), QStringLiteral("sk")},
        {QStringLiteral("Danska"), QStringLiteral("da")},
        {QStringLiteral("English"), QStringLiteral("en")},
        {QStringLiteral("Italiano"), QStringLiteral("it")},
        {QStringLiteral("Српски"), QStringLiteral("sr")},
        {QStringLiteral("हिन्दी"), QStringLiteral("hi")},
        {QStringLiteral("Deutsch"), QStringLiteral("de")},
        {QStringLiteral("Polskie"), QStringLiteral("pl")},
        {QStringLiteral("Português"), QStringLiteral("pt")},
        {QStringLiteral("Shqiptare"), QStringLiteral("sq")},
        {QStringLiteral("български"), QStringLiteral("bg")},
        {QStringLiteral("Український"), QStringLiteral("uk")},
        {QStringLiteral("Nederlands"), QStringLiteral("nl")},
        {QStringLiteral("bahasa Indonesia"), QStringLiteral("id")},
        {QStringLiteral("Русский"), QStringLiteral("ru")},
        {QStringLiteral("Svenska"), QStringLiteral("sv")},
        {QStringLiteral("中文"), QStringLiteral("zh")},
    };
    return list;
}

// The row is an index into languages(), so reordering that list changes it. Whole codes are
// compared: "pt" does not match "pt_BR".
int languageRow(const QString &storedCode)
{
    const auto &list = languages();
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].code.compare(storedCode, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

} // namespace SettingRules

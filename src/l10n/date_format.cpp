/*
 * Writes date-times as text and reads them back, both driven by one small pattern language. A
 * pattern is first cut into letter runs and literals. Formatting appends the text for each token
 * in turn, while parsing moves a position through the input token by token, collects the values
 * and builds the date-time only at the end. The first mismatch ends parsing with an invalid
 * result.
 */
#include "l10n/date_format.h"

#include "l10n/app_localizations.h"

#include <vector>

namespace {

// Either a run of one pattern letter, as in "MM" (letter M, count 2), or literal text with a null
// letter, which the switches below meet as case 0.
struct Token
{
    QChar letter;   // null for literal text
    int count = 0;  // repetitions of the letter
    QString literal;
};

bool isPatternLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

std::vector<Token> tokenize(QStringView pattern)
{
    std::vector<Token> tokens;
    // Merges neighbouring literals into one token and drops empty ones: "d 'o''clock'" gives the
    // token d and the single literal " o'clock".
    auto appendLiteral = [&](const QString &text) {
        if (text.isEmpty())
            return;
        if (!tokens.empty() && tokens.back().letter.isNull())
            tokens.back().literal += text;
        else
            tokens.push_back({QChar(), 0, text});
    };
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('\'')) {
            // Tested before a quoted section is opened, since two quotes taken as an empty section
            // would leave no text at all.
            if (i + 1 < pattern.size() && pattern[i + 1] == QLatin1Char('\'')) {
                appendLiteral(QStringLiteral("'"));
                i += 2;
                continue;
            }
            QString quoted;
            qsizetype j = i + 1;
            while (j < pattern.size()) {
                if (pattern[j] == QLatin1Char('\'')) {
                    if (j + 1 < pattern.size() && pattern[j + 1] == QLatin1Char('\'')) {
                        quoted += QLatin1Char('\'');
                        j += 2;
                        continue;
                    }
                    break;
                }
                quoted += pattern[j++];
            }
            appendLiteral(quoted);
            // Steps past the closing quote. If there is none, j equals the pattern size, the rest
            // has become literal and the loop ends.
            i = j + 1;
            continue;
        }
        if (isPatternLetter(c)) {
            qsizetype j = i;
            while (j < pattern.size() && pattern[j] == c)
                ++j;
            tokens.push_back({c, int(j - i), {}});
            i = j;
            continue;
        }
        appendLiteral(QString(c));
        ++i;
    }
    return tokens;
}

QString padded(int value, int width)
{
    // Pads but never cuts: 7 at width 2 gives "07", 2024 at width 1 stays "2024".
    return QString::number(value).rightJustified(width, QLatin1Char('0'));
}

QLocale::FormatType nameFormat(int count)
{
    if (count >= 5)
        return QLocale::NarrowFormat;
    return count == 4 ? QLocale::LongFormat : QLocale::ShortFormat;
}

// Tells parseDate() which tokens it reads as digits, so that a number before them gets a fixed
// width. From three letters on, M and L are names.
bool isNumericToken(const Token &token)
{
    switch (token.letter.unicode()) {
    case 'y': case 'd': case 'H': case 'h': case 'm': case 's':
        return true;
    case 'M': case 'L':
        return token.count <= 2;
    default:
        return false;
    }
}

// Collects what parseDate() reads. The -1 defaults lie outside the real values and mark a field
// the pattern did not set.
struct Fields
{
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int hour12 = -1;  // set by "h"
    int pm = -1;      // set by "a": 0 AM, 1 PM
};

// Reads digits at pos: exactly `exact` of them when exact > 0, else 1 to `most`.
bool readNumber(QStringView text, qsizetype &pos, int exact, int most, int &value)
{
    const int limit = exact > 0 ? exact : most;
    qsizetype end = pos;
    while (end < text.size() && end - pos < limit && text[end] >= QLatin1Char('0') && text[end] <= QLatin1Char('9'))
        ++end;
    // On failure pos and value stay as they were. With exact 4, "202" fails; with exact 0 and most
    // 2, "5/" gives 5 and leaves pos at the slash.
    if (end == pos || (exact > 0 && end - pos != exact))
        return false;
    value = text.mid(pos, end - pos).toInt();
    pos = end;
    return true;
}

// Matches the longest of the names at pos, case-insensitively; returns its index or -1.
int readName(QStringView text, qsizetype &pos, const QStringList &names)
{
    int best = -1;
    qsizetype bestLength = 0;
    for (int i = 0; i < names.size(); ++i) {
        const QString &name = names[i];
        // Only a strictly longer name replaces the best one, so equal lengths keep the lower
        // index. With "1" and "12" both among the names, the text "12" is matched whole.
        if (name.isEmpty() || name.size() <= bestLength)
            continue;
        if (text.mid(pos).startsWith(name, Qt::CaseInsensitive)) {
            best = i;
            bestLength = name.size();
        }
    }
    if (best >= 0)
        pos += bestLength;
    return best;
}

// Index 0 is January, so the index from readName() plus one is the month number.
QStringList monthNames(const QLocale &locale, bool standalone, QLocale::FormatType format)
{
    QStringList names;
    for (int m = 1; m <= 12; ++m)
        names.append(standalone ? locale.standaloneMonthName(m, format) : locale.monthName(m, format));
    return names;
}

QStringList dayNames(const QLocale &locale, bool standalone, QLocale::FormatType format)
{
    QStringList names;
    for (int d = 1; d <= 7; ++d)
        names.append(standalone ? locale.standaloneDayName(d, format) : locale.dayName(d, format));
    return names;
}

} // namespace

QString formatDate(const QDateTime &dateTime, QStringView pattern)
{
    return formatDate(dateTime, pattern, appLocalizations().locale());
}

QString formatDate(const QDateTime &dateTime, QStringView pattern, const QLocale &locale)
{
    if (!dateTime.isValid())
        return {};
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    QString result;
    for (const Token &token : tokenize(pattern)) {
        const int n = token.count;
        switch (token.letter.unicode()) {
        case 0:
            result += token.literal;
            break;
        case 'y':
            // padded() cannot shorten, so the two-digit year needs the remainder: 2005 gives 5,
            // then "05".
            result += n == 2 ? padded(date.year() % 100, 2) : padded(date.year(), n);
            break;
        case 'M':
        case 'L':
            if (n <= 2)
                result += padded(date.month(), n);
            else if (token.letter == QLatin1Char('L'))
                result += locale.standaloneMonthName(date.month(), nameFormat(n));
            else
                result += locale.monthName(date.month(), nameFormat(n));
            break;
        case 'd':
            result += padded(date.day(), n);
            break;
        case 'E':
            result += locale.dayName(date.dayOfWeek(), nameFormat(n));
            break;
        case 'c':
            result += n <= 2 ? QString::number(date.dayOfWeek())
                             : locale.standaloneDayName(date.dayOfWeek(), nameFormat(n));
            break;
        case 'H':
            result += padded(time.hour(), n);
            break;
        case 'h':
            // Midnight and noon both leave remainder 0 and are written as 12; 13 becomes 1.
            result += padded(time.hour() % 12 == 0 ? 12 : time.hour() % 12, n);
            break;
        case 'm':
            result += padded(time.minute(), n);
            break;
        case 's':
            result += padded(time.second(), n);
            break;
        case 'a':
            result += time.hour() < 12 ? locale.amText() : locale.pmText();
            break;
        default:
            // Letters this program never uses are written as they stand.
            result += QString(n, token.letter);
            break;
        }
    }
    return result;
}

QString formatEpochSeconds(qint64 seconds, QStringView pattern)
{
    return formatDate(QDateTime::fromSecsSinceEpoch(seconds), pattern);
}

QDateTime parseDate(QStringView text, QStringView pattern)
{
    return parseDate(text, pattern, appLocalizations().locale());
}

QDateTime parseDate(QStringView text, QStringView pattern, const QLocale &locale)
{
    const std::vector<Token> tokens = tokenize(pattern);
    Fields f;
    qsizetype pos = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token &token = tokens[i];
        const int n = token.count;
        // Adjacent numbers ("yyyyMMdd") can only be split by their widths.
        const bool fixedWidth = i + 1 < tokens.size() && isNumericToken(tokens[i + 1]);
        // Zero lets readNumber() take any length up to its maximum. For "yyyyMMdd" and "20240305",
        // the year takes exactly 4 digits and the month 2; the day comes last, so it may have 1 or
        // 2.
        const int exact = fixedWidth ? n : 0;
        int index = -1;
        bool ok = true;
        switch (token.letter.unicode()) {
        case 0:
            ok = text.mid(pos).startsWith(token.literal);
            pos += token.literal.size();
            break;
        case 'y':
            ok = readNumber(text, pos, exact, n == 2 ? 2 : 9, f.year);
            if (ok && n == 2)
                f.year += 2000;
            break;
        case 'M':
        case 'L':
            if (n <= 2) {
                ok = readNumber(text, pos, exact, 2, f.month);
            } else {
                index = readName(text, pos, monthNames(locale, token.letter == QLatin1Char('L'), nameFormat(n)));
                if (index < 0) // accept the other name form as well
                    index = readName(text, pos, monthNames(locale, token.letter != QLatin1Char('L'), nameFormat(n)));
                ok = index >= 0;
                f.month = index + 1;
            }
            break;
        case 'd':
            ok = readNumber(text, pos, exact, 2, f.day);
            break;
        case 'E':
        case 'c':
            index = readName(text, pos, dayNames(locale, token.letter == QLatin1Char('c'), nameFormat(n)));
            // A failed readName() leaves pos alone, so the second try starts at the same place.
            if (index < 0)
                index = readName(text, pos, dayNames(locale, token.letter != QLatin1Char('c'), nameFormat(n)));
            ok = index >= 0; // the weekday follows from the date; it is only checked for presence
            break;
        case 'H':
            ok = readNumber(text, pos, exact, 2, f.hour);
            break;
        case 'h':
            // The range is checked here because the later % 12 would turn 0 or 13 into a valid
            // hour and hide the error.
            ok = readNumber(text, pos, exact, 2, f.hour12) && f.hour12 >= 1 && f.hour12 <= 12;
            break;
        case 'm':
            ok = readNumber(text, pos, exact, 2, f.minute);
            break;
        case 's':
            ok = readNumber(text, pos, exact, 2, f.second);
            break;
        case 'a':
            index = readName(text, pos, {locale.amText(), locale.pmText()});
            ok = index >= 0;
            f.pm = index;
            break;
        default:
            ok = text.mid(pos).startsWith(QString(n, token.letter));
            pos += n;
            break;
        }
        if (!ok)
            return {};
    }
    if (pos != text.size())
        return {};
    // Done after the loop because "a" may stand before or after "h". 12 AM gives 0, 12 PM gives 0
    // + 12 = 12 and 3 PM gives 15; without a marker the hour counts as AM. A value from "h"
    // replaces one from "H".
    if (f.hour12 >= 0)
        f.hour = f.hour12 % 12 + (f.pm == 1 ? 12 : 0);
    else if (f.pm == 1 && f.hour < 12)
        f.hour += 12;
    const QDate date(f.year, f.month, f.day);
    const QTime time(f.hour, f.minute, f.second);
    // readNumber() checks digits, not ranges, so month 13, 30 February or minute 60 are caught
    // here.
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::LocalTime);
}

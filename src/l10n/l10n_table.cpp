/*
 * Turns the bytes of a key=value file into a list of entries, noting a faulty line as an error and
 * going on with the next. Values are unescaped only after their line has been split.
 */
#include "l10n/l10n_table.h"

#include <QSet>

QString unescapeL10nValue(QStringView value)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // One scan from left to right uses up both characters of an escape, so two backslashes and
        // an n give a backslash and an n, not a line break.
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar next = value[i + 1];
            if (next == QLatin1Char('n')) {
                result += QLatin1Char('\n');
                ++i;
                continue;
            }
            if (next == QLatin1Char('\\')) {
                result += QLatin1Char('\\');
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}

L10nTable parseL10nTable(const QByteArray &utf8)
{
    L10nTable table;
    QSet<QString> seen;
    QString text = QString::fromUtf8(utf8);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // The lines are views into text, which must stay unchanged from here on.
    const auto lines = QStringView(text).split(QLatin1Char('\n'));
    int number = 0;
    for (QStringView line : lines) {
        ++number;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Only the first = splits: "a=b=c" has the value "b=c".
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        const QString key = equals < 0 ? QString() : line.left(equals).toString();
        if (key.isEmpty() || key.trimmed() != key) {
            table.errors.append(QStringLiteral("line %1: expected key=value").arg(number));
            continue;
        }
        // The first entry for a key wins; later ones are only reported.
        if (seen.contains(key)) {
            table.errors.append(QStringLiteral("line %1: duplicate key %2").arg(number).arg(key));
            continue;
        }
        seen.insert(key);
        table.entries.emplace_back(key, unescapeL10nValue(line.mid(equals + 1)));
    }
    return table;
}

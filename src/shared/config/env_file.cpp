/*
 * Parses KEY=value text into a map, line by line. For each line parse() drops comments, splits at
 * the first "=", settles the quoting and then expands variables from the keys already stored.
 * Order in the text therefore matters: a reference sees only earlier lines, and the first
 * assignment of a key wins. Lines that do not form an assignment are skipped without an error.
 */
#include "shared/config/env_file.h"

#include <QStringList>

namespace EnvFile {

namespace {

bool isNameChar(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_');
}

// Replaces $NAME and ${NAME} with the values of keys read so far (nothing for unknown keys).
QString expand(const QString &value, const QMap<QString, QString> &known)
{
    // Builds a new text in one pass, so a "$" inside a substituted value is not expanded again.
    // With HOST set to "a.b", "$HOST/api" gives "a.b/api".
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A "$" at the very end has no name after it and stays as text.
        if (c != QLatin1Char('$') || i + 1 >= value.size()) {
            out.append(c);
            continue;
        }
        if (value[i + 1] == QLatin1Char('{')) {
            const qsizetype close = value.indexOf(QLatin1Char('}'), i + 2);
            // Without a closing brace the "$" is kept, and the rest follows as ordinary
            // characters.
            if (close < 0) {
                out.append(c);
                continue;
            }
            out.append(known.value(value.mid(i + 2, close - i - 2)));
            i = close;
            continue;
        }
        qsizetype end = i + 1;
        while (end < value.size() && isNameChar(value[end]))
            ++end;
        // No name character follows, as in "$-5", so the "$" is literal.
        if (end == i + 1) {
            out.append(c);
            continue;
        }
        out.append(known.value(value.mid(i + 1, end - i - 1)));
        // Steps back one because the loop's own increment moves on to end.
        i = end - 1;
    }
    return out;
}

bool onlyCommentAfter(const QString &text, qsizetype pos)
{
    const QString rest = text.mid(pos + 1).trimmed();
    return rest.isEmpty() || rest.startsWith(QLatin1Char('#'));
}

// Index of the quote that closes the one at 0: the first unescaped one that only blanks or a
// comment follow (a comment may itself hold quotes); -1 when the value is not quoted.
qsizetype closingQuote(const QString &text, QChar quote)
{
    // In "a" b" # x" the quote at index 2 is passed over because text follows it, and the one at 5
    // closes the value, giving a" b as its content.
    for (qsizetype i = 1; i < text.size(); ++i) {
        // Skips the escaped character as well, so an escaped quote cannot close the value.
        if (text[i] == QLatin1Char('\\')) {
            ++i;
            continue;
        }
        if (text[i] == quote && onlyCommentAfter(text, i))
            return i;
    }
    return -1;
}

} // namespace

QMap<QString, QString> parse(const QString &text)
{
    QMap<QString, QString> result;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const qsizetype hash = line.indexOf(QLatin1Char('#'));
        if (hash >= 0 && (eq < 0 || hash < eq))
            continue; // a comment before any "=" leaves no assignment
        if (eq < 0)
            continue;

        QString key = line.left(eq).trimmed();
        // Drops a shell-style "export " prefix. The blank at index 6 is required, so a key such as
        // "exported" keeps its full name.
        if (key.startsWith(QLatin1String("export")) && key.size() > 6 && key[6].isSpace())
            key = key.mid(7).trimmed();
        // Skipping known keys keeps the first value, which later lines may already have expanded.
        if (key.isEmpty() || result.contains(key))
            continue;

        QString value = line.mid(eq + 1).trimmed();
        // The null character stands in for an empty value, where value[0] would be out of range.
        const QChar first = value.isEmpty() ? QChar() : value[0];
        qsizetype close = -1;
        if (first == QLatin1Char('\'') || first == QLatin1Char('"'))
            close = closingQuote(value, first);
        // An opening quote without a partner leaves close at -1, so the value is handled as
        // unquoted and keeps that quote.
        if (close > 0) {
            // A quoted value ends at its closing quote; a "#" inside it is part of the value.
            const QString inner = value.mid(1, close - 1);
            // Single quotes keep the content literal: only \' is unescaped and "$" is not
            // expanded.
            if (first == QLatin1Char('\'')) {
                value = QString(inner).replace(QLatin1String("\\'"), QLatin1String("'"));
            } else {
                QString unescaped;
                unescaped.reserve(inner.size());
                for (qsizetype i = 0; i < inner.size(); ++i) {
                    // Only \" and \n are translated; a backslash before another character stays in
                    // the value.
                    if (inner[i] == QLatin1Char('\\') && i + 1 < inner.size()) {
                        if (inner[i + 1] == QLatin1Char('"')) {
                            unescaped.append(QLatin1Char('"'));
                            ++i;
                            continue;
                        }
                        if (inner[i + 1] == QLatin1Char('n')) {
                            unescaped.append(QLatin1Char('\n'));
                            ++i;
                            continue;
                        }
                    }
                    unescaped.append(inner[i]);
                }
                // Expansion comes after unescaping, so a backslash does not protect a "$" here.
                value = expand(unescaped, result);
            }
        } else {
            // Cuts the comment before expanding, so a "#" that arrives through a variable's value
            // is kept.
            const qsizetype comment = value.indexOf(QLatin1Char('#'));
            if (comment >= 0)
                value = value.left(comment).trimmed();
            value = expand(value, result);
        }
        result.insert(key, value);
    }
    return result;
}

} // namespace EnvFile

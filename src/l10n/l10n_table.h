#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// Reader of one l10n/<code>.properties file: UTF-8, "#" comment lines and blank lines ignored,
// every other line "key=value" with the value verbatim to the end of the line (trailing blanks
// kept), "\n" a line break and "\\" a backslash.
struct L10nTable
{
    std::vector<std::pair<QString, QString>> entries; // in file order
    QStringList errors;                                // one text per malformed or duplicate line
};

L10nTable parseL10nTable(const QByteArray &utf8);

// Undoes the value escapes: "\n" → line break, "\\" → backslash; other backslashes stay.
QString unescapeL10nValue(QStringView value);

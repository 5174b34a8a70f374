/*
 * Feeds small property tables to parseL10nTable and checks both lists it returns, the key and
 * value pairs in file order and the errors. Good lines still yield entries when others fail, so a
 * caller has to look at errors as well as entries.
 */
#include "l10n/l10n_table.h"

#include <gtest/gtest.h>

TEST(L10nTable, ReadsValuesVerbatimWithEscapes)
{
    const QByteArray file = "# comment\n"
                            "\n"
                            "   \n"
                            "plain=Hello\n"
                            "trailing=Name: \r\n"
                            "escapes=one\\ntwo \\\\ three \\t\n"
                            "equals=a=b\n"
                            "empty=\n"
                            "utf8=Größe 字幕\n";
    const L10nTable table = parseL10nTable(file);
    EXPECT_TRUE(table.errors.isEmpty()) << table.errors.join(QLatin1Char('\n')).toStdString();
    const std::vector<std::pair<QString, QString>> expected = {
        {"plain", "Hello"},
        {"trailing", "Name: "},
        {"escapes", "one\ntwo \\ three \\t"},
        {"equals", "a=b"},
        {"empty", ""},
        {"utf8", QString::fromUtf8("Größe 字幕")},
    };
    EXPECT_EQ(table.entries, expected);
}

TEST(L10nTable, ReportsMalformedAndDuplicateLines)
{
    const L10nTable table = parseL10nTable("ok=1\nno separator\n=no key\nspaced =x\nok=2\n");
    ASSERT_EQ(table.entries.size(), 1u);
    EXPECT_EQ(table.entries[0].second, QStringLiteral("1"));
    ASSERT_EQ(table.errors.size(), 4);
    EXPECT_TRUE(table.errors[0].startsWith(QStringLiteral("line 2")));
    EXPECT_TRUE(table.errors[3].contains(QStringLiteral("duplicate")));
}

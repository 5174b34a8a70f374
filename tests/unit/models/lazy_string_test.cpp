#include "models/lazy_string.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <memory>

TEST(LazyString, ViewsBuildTextAndCopiesOwnIt)
{
    auto buffer = std::make_unique<QByteArray>("Caf\xC3\xA9 Ol\xC3\xA9|rest");
    LazyString view;
    view.setUtf8View(buffer->constData(), 10);
    EXPECT_EQ(view.toString(), QString::fromUtf8("Café Olé"));
    EXPECT_TRUE(view == QString::fromUtf8("Café Olé"));
    EXPECT_TRUE(view == "Caf\xC3\xA9 Ol\xC3\xA9");
    const LazyString copy = view;
    LazyString assigned;
    assigned = view;
    buffer.reset(); // the source is gone: copies must not point into it
    EXPECT_EQ(copy.toString(), QString::fromUtf8("Café Olé"));
    EXPECT_EQ(assigned.toString(), QString::fromUtf8("Café Olé"));
}

TEST(LazyString, DecodesJsonEscapesOnDemand)
{
    const QByteArray raw = R"(http:\/\/a.b\/x \"q\" \u00e9\ud83d\ude00\n)";
    LazyString s;
    s.setUtf8View(raw.constData(), raw.size(), true);
    EXPECT_EQ(s.toString(), QString::fromUtf8("http://a.b/x \"q\" é😀\n"));
    EXPECT_FALSE(s.isEmpty());
    const QByteArray broken = R"(a\u12\)";
    s.setUtf8View(broken.constData(), broken.size(), true);
    EXPECT_EQ(s.toString(), QStringLiteral("a12")); // invalid escapes dropped, nothing read past the end
}

TEST(LazyString, NumbersOwnedTextAndComparisons)
{
    LazyString n;
    n.setNumber(1234);
    EXPECT_EQ(n.toString(), QStringLiteral("1234"));
    EXPECT_TRUE(n == QStringLiteral("1234"));
    LazyString other;
    other.setNumber(1234);
    EXPECT_TRUE(n == other);
    LazyString owned = QStringLiteral("1234");
    EXPECT_TRUE(owned == n);
    owned = QStringLiteral("abc");
    EXPECT_TRUE(owned.contains(u"B", Qt::CaseInsensitive));
    EXPECT_LT(owned.compare(LazyString(QStringLiteral("abd"))), 0);
    LazyString empty;
    EXPECT_TRUE(empty.isEmpty());
    const QString converted = n;
    EXPECT_EQ(converted, QStringLiteral("1234"));
}

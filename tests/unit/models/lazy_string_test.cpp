/*
 * Checks a text type that can hold its content as a view of UTF-8 bytes, a number or a shared
 * QString and builds the QString when asked. The tests compare text, emptiness, comparisons and
 * conversions across these forms, and destroy the source to show that copies own what they need. A
 * view itself points into foreign bytes, so its buffer has to outlive it. The last test uses the
 * data pointer to check sharing and reference counts.
 */
#include "models/lazy_string.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

TEST(LazyString, ViewsBuildTextAndCopiesOwnIt)
{
    auto buffer = std::make_unique<QByteArray>("Caf\xC3\xA9 Ol\xC3\xA9|rest");
    LazyString view;
    // The length counts bytes, not characters: Café takes five, the space one and Olé four, ten in
    // all, so the view ends before |rest.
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

// Every way a field can hold its text, each checked for the text, copies that outlive the
// source, emptiness and comparisons: the packing differs per way (view, number, shared, raw,
// boxed), the behaviour must not.
TEST(LazyString, EveryRepresentationKeepsItsText)
{
    const QByteArray longBytes(20000, 'x'); // longer than a packed view
    const QString longText(200000, u'y');   // longer than a packed shared text
    QString shifted = QStringLiteral("--shifted");
    shifted.remove(0, 2); // may leave the data after the header's start
    struct Case {
        const char *name;
        std::function<LazyString()> make;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"null", [] { return LazyString(); }, QString()},
        {"empty owned", [] { return LazyString(QString::fromUtf8("")); }, QString::fromUtf8("")},
        {"literal", [] { return LazyString(QStringLiteral("Unknown")); }, QStringLiteral("Unknown")},
        {"owned", [] { return LazyString(QString::number(98765) + QStringLiteral("abc")); },
         QStringLiteral("98765abc")},
        {"shifted owned", [&] { return LazyString(shifted); }, QStringLiteral("shifted")},
        {"long owned", [&] { return LazyString(longText); }, longText},
        {"latin1", [] { return LazyString(QLatin1String("lat")); }, QStringLiteral("lat")},
        {"long view", [&] { LazyString s; s.setUtf8View(longBytes.constData(), longBytes.size()); return s; },
         QString::fromLatin1(longBytes)},
        {"negative number", [] { LazyString s; s.setNumber(-42); return s; }, QStringLiteral("-42")},
        {"huge number", [] { LazyString s; s.setNumber(std::numeric_limits<qint64>::max()); return s; },
         QString::number(std::numeric_limits<qint64>::max())},
        {"smallest number", [] { LazyString s; s.setNumber(std::numeric_limits<qint64>::min()); return s; },
         QString::number(std::numeric_limits<qint64>::min())},
        {"packed edge number", [] { LazyString s; s.setNumber((qint64(1) << 60) - 1); return s; },
         QString::number((qint64(1) << 60) - 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The optional lets the source be destroyed at a chosen point, before the copies are read.
        std::optional<LazyString> source(c.make());
        EXPECT_EQ(source->toString(), c.expected);
        // isEmpty alone would not tell a null text from an empty one, so nullness is compared
        // separately.
        EXPECT_EQ(source->toString().isNull(), c.expected.isNull());
        EXPECT_EQ(source->isEmpty(), c.expected.isEmpty());
        EXPECT_TRUE(*source == c.expected);
        EXPECT_FALSE(*source == QString(c.expected + u'!'));
        const LazyString copy = *source;
        // Starts out owning other text, so the assignment has to replace that before taking the
        // new form.
        LazyString assigned = QStringLiteral("before");
        assigned = *source;
        // The move comes last, because the source's text is not relied on afterwards.
        LazyString moved(std::move(*source));
        source.reset();
        for (const LazyString *s : std::initializer_list<const LazyString *>{&copy, &assigned, &moved}) {
            EXPECT_EQ(s->toString(), c.expected);
            EXPECT_TRUE(*s == copy);
        }
        EXPECT_EQ(copy.toUtf8(), c.expected.toUtf8());
        // The last character serves as the search text; an empty string has none.
        if (!c.expected.isEmpty()) {
            EXPECT_TRUE(copy.contains(QStringView(c.expected).right(1)));
        }
    }
}

TEST(LazyString, OwnedTextIsSharedNotCopiedAndReleased)
{
    // Joined at run time so that the text has its own heap buffer; a literal's static data would
    // be copied on the first write and spoil the pointer check below.
    QString text = QString::number(123456789) + QStringLiteral("-shared");
    const QChar *data = text.constData();
    {
        LazyString a = text;
        const LazyString b = a;
        EXPECT_EQ(b.toString().constData(), data); // the same buffer, not a copy
        a = QStringLiteral("other");
        EXPECT_EQ(b.toString(), text);
    }
    // Every reference the fields took is gone again: the text may change in place.
    text[0] = u'X';
    // Writing through operator[] detaches a QString whose buffer is shared, so an unchanged
    // address shows that a and b gave up their references. A leaked one would have forced a copy.
    EXPECT_EQ(text.constData(), data);
}

#include "l10n/app_localizations.h"
#include "l10n/date_format.h"
#include "shared/theme/app_fonts.h"

#include <QFontInfo>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QSet>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

const AppLocalizations &tableOf(const QString &code)
{
    const auto lookup = code == QLatin1String("pt_BR") ? lookupAppLocalizations(u"pt", u"BR")
                                                       : lookupAppLocalizations(code);
    EXPECT_TRUE(lookup) << code.toStdString();
    return *lookup.table;
}

// Every text a language shows: its table and the date and time texts of the clock and guides.
QStringList textsOf(const AppLocalizations &table)
{
    QStringList texts;
    for (const QString &key : table.keys())
        texts.append(table.text(key));
    const QLocale &locale = table.locale();
    for (int month = 1; month <= 12; ++month) {
        const QDateTime dateTime(QDate(2024, month, month + 10), QTime(month + 6, 30));
        texts.append(formatDate(dateTime, u"EEEE, MMM d, yyyy hh:mm a", locale));
        texts.append(formatDate(dateTime, u"MMMM", locale));
    }
    return texts;
}

// The styles the pages use, one font per distinct weight: fallback fonts differ by weight.
QList<QFont> programFonts()
{
    const AppFonts &fonts = AppFonts::textDarkTheme();
    QList<QFont> result;
    QSet<int> weights;
    for (const QFont &font : {fonts.headlineLarge, fonts.headlineMedium, fonts.headlineSmall, fonts.titleLarge,
                              fonts.titleMedium, fonts.titleSmall, fonts.bodyLarge, fonts.bodyMedium,
                              fonts.bodySmall, fonts.displayLarge, fonts.displayMedium}) {
        if (!weights.contains(font.weight())) {
            weights.insert(font.weight());
            result.append(font);
        }
    }
    return result;
}

// Qt notes when it shapes the blanks and digits around Devanagari with Roboto before falling
// back; the glyphs themselves are checked below, so that note is noise here.
QtMessageHandler g_previousHandler = nullptr;

void quietShapingNotes(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.trimmed().startsWith(QLatin1String("OpenType support missing")))
        return;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

struct Shaped
{
    QStringList families;   // fonts that drew the text, after Qt's fallback
    bool missingGlyph = false;
};

// Shapes the text as a label would draw it; glyph 0 is the box drawn for a missing character.
Shaped shape(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    while (layout.createLine().isValid()) {
    }
    layout.endLayout();
    Shaped shaped;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        shaped.families.append(run.rawFont().familyName());
        for (quint32 glyph : run.glyphIndexes()) {
            if (glyph == 0)
                shaped.missingGlyph = true;
        }
    }
    return shaped;
}

QString codePoints(const QString &text)
{
    QString result;
    for (char32_t c : text.toUcs4())
        result += QStringLiteral("U+%1 ").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
    return result;
}

} // namespace

// The check itself: a private-use character no installed font draws must count as missing.
TEST(FontCoverage, DetectsMissingGlyphs)
{
    const QFont font = AppFonts::textDarkTheme().bodyMedium;
    EXPECT_FALSE(shape(QStringLiteral("Abc"), font).missingGlyph);
    EXPECT_TRUE(shape(QStringLiteral("Abc ") + QString::fromUcs4(U"\U0010FFFD"), font).missingGlyph);
}

TEST(FontCoverage, RobotoIsInstalled)
{
    const QFont font = AppFonts::textDarkTheme().bodyMedium;
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Roboto"));
}

// Every text of every language, in every weight the pages use, draws without a box.
TEST(FontCoverage, EveryLanguageDrawsWithoutMissingGlyphs)
{
    g_previousHandler = qInstallMessageHandler(quietShapingNotes);
    const QList<QFont> fonts = programFonts();
    for (const QString &code : supportedLanguageCodes()) {
        const AppLocalizations &table = tableOf(code);
        for (const QString &text : textsOf(table)) {
            for (const QFont &font : fonts) {
                const Shaped shaped = shape(text, font);
                EXPECT_FALSE(shaped.missingGlyph)
                    << code.toStdString() << " weight " << font.weight() << ": \"" << text.toStdString()
                    << "\" via " << shaped.families.join(QStringLiteral(", ")).toStdString() << "\n"
                    << codePoints(text).toStdString();
            }
        }
    }
    qInstallMessageHandler(g_previousHandler);
    EXPECT_FALSE(fonts.isEmpty());
}

// Latin-script languages stay in Roboto: a fallback there would mix typefaces within a word.
TEST(FontCoverage, LatinScriptLanguagesUseRobotoOnly)
{
    const QFont font = AppFonts::textDarkTheme().bodyMedium;
    for (const char *code : {"en", "fr", "pt_BR", "es", "tr", "sk", "da", "it", "de", "pl", "pt", "sq", "nl", "id", "sv"}) {
        const AppLocalizations &table = tableOf(QString::fromLatin1(code));
        for (const QString &text : textsOf(table)) {
            for (const QString &family : shape(text, font).families)
                EXPECT_EQ(family, QStringLiteral("Roboto")) << code << ": \"" << text.toStdString() << "\"";
        }
    }
}

// Drawing one text per language offscreen puts ink on the image in every script.
TEST(FontCoverage, RendersOneTextPerLanguageOffscreen)
{
    const QFont font = AppFonts::textDarkTheme().titleLarge;
    for (const QString &code : supportedLanguageCodes()) {
        const AppLocalizations &table = tableOf(code);
        QImage image(600, 80, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        {
            QPainter painter(&image);
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.setLayoutDirection(table.textDirection());
            painter.drawText(image.rect(), Qt::AlignCenter, table.text(u"change_language"));
        }
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                inked += qGray(line[x]) > 128;
        }
        EXPECT_GT(inked, 100) << code.toStdString();
    }
}

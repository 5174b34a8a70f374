#include "shared/theme/app_fonts.h"

#include "l10n/app_localizations.h"

#include <QLocale>

namespace {

QFont makeStyle(int pixelSize, int cssWeight, qreal letterSpacing)
{
    QFont font(QStringLiteral("Roboto"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setWeight(static_cast<QFont::Weight>(cssWeight));
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

bool isJoiningScript(QLocale::Script script)
{
    switch (script) {
    case QLocale::ArabicScript:
    case QLocale::SyriacScript:
    case QLocale::MongolianScript:
    case QLocale::NkoScript:
    case QLocale::DevanagariScript: // the head stroke joins the letters of a word
    case QLocale::BengaliScript:
    case QLocale::GurmukhiScript:
        return true;
    default:
        return false;
    }
}

bool joinsForLanguage(const QString &code)
{
    return !code.isEmpty() && isJoiningScript(QLocale(code).script());
}

} // namespace

AppFonts::AppFonts()
    : headlineLarge(makeStyle(32, 700, 0.4))
    , headlineMedium(makeStyle(22, 500, 1.0))
    , headlineSmall(makeStyle(18, 500, 0.4))
    , titleLarge(makeStyle(20, 500, 0.8))
    , titleMedium(makeStyle(16, 500, 0.8))
    , titleSmall(makeStyle(14, 500, 0.8))
    , bodyLarge(makeStyle(16, 300, 0.8))
    , bodyMedium(makeStyle(14, 300, -0.4))
    , bodySmall(makeStyle(12, 300, -0.4))
    , displayLarge(makeStyle(16, 200, 0.8))
    , displayMedium(makeStyle(14, 200, -0.4))
{
}

void AppFonts::setJoinedLetters(bool joined)
{
    static const AppFonts spaced;
    QFont *mine[] = {&headlineLarge, &headlineMedium, &headlineSmall, &titleLarge, &titleMedium, &titleSmall,
                     &bodyLarge,     &bodyMedium,     &bodySmall,     &displayLarge, &displayMedium};
    const QFont *base[] = {&spaced.headlineLarge, &spaced.headlineMedium, &spaced.headlineSmall, &spaced.titleLarge,
                           &spaced.titleMedium,   &spaced.titleSmall,     &spaced.bodyLarge,     &spaced.bodyMedium,
                           &spaced.bodySmall,     &spaced.displayLarge,   &spaced.displayMedium};
    for (size_t i = 0; i < std::size(mine); ++i)
        mine[i]->setLetterSpacing(QFont::AbsoluteSpacing, joined ? 0.0 : base[i]->letterSpacing());
}

const AppFonts &AppFonts::textDarkTheme()
{
    static AppFonts fonts;
    static QString builtFor;
    const QString code = appLocalizations().languageCode();
    if (code != builtFor) {
        builtFor = code;
        fonts.setJoinedLetters(joinsForLanguage(code));
    }
    return fonts;
}

QFont AppFonts::sized(const QFont &style, int pixelSize)
{
    QFont font = style;
    font.setPixelSize(pixelSize);
    return font;
}

bool AppFonts::joinsLetters(const QString &text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if ((u >= 0x0600 && u <= 0x08FF) || (u >= 0xFB50 && u <= 0xFEFF) // Arabic and its forms
            || (u >= 0x0700 && u <= 0x074F)                             // Syriac
            || (u >= 0x07C0 && u <= 0x07FF)                             // N'Ko
            || (u >= 0x1800 && u <= 0x18AF)                             // Mongolian
            || (u >= 0x0900 && u <= 0x0A7F))                            // Devanagari, Bengali, Gurmukhi
            return true;
    }
    return false;
}

QFont AppFonts::forText(const QFont &style, const QString &text)
{
    if (style.letterSpacing() == 0.0 || !joinsLetters(text))
        return style;
    QFont font = style;
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.0);
    return font;
}

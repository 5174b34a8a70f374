#include "shared/theme/app_fonts.h"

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

const AppFonts &AppFonts::textDarkTheme()
{
    static const AppFonts fonts;
    return fonts;
}

QFont AppFonts::sized(const QFont &style, int pixelSize)
{
    QFont font = style;
    font.setPixelSize(pixelSize);
    return font;
}

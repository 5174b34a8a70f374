#pragma once

#include <QFont>
#include <QString>

// The process-wide text theme: Roboto in the styles every page refers to by name.
// Sizes are in logical pixels. Built once on first use; UI thread only.
// Scripts that join their letters (Arabic, Devanagari, ...) break apart with extra letter
// spacing: for such an interface language the theme has none (the object stays the same, so
// references to it stay valid), and forText() drops it for a text written in such a script.
class AppFonts
{
public:
    static const AppFonts &textDarkTheme();

    QFont headlineLarge;
    QFont headlineMedium;
    QFont headlineSmall;
    QFont titleLarge;
    QFont titleMedium;
    QFont titleSmall;
    QFont bodyLarge;
    QFont bodyMedium;
    QFont bodySmall;
    QFont displayLarge;
    QFont displayMedium;

    // One style at another size (callers that need "titleMedium at 20 px").
    static QFont sized(const QFont &style, int pixelSize);
    // The style for drawing this text: without letter spacing when the text joins its letters.
    static QFont forText(const QFont &style, const QString &text);
    static bool joinsLetters(const QString &text);

private:
    AppFonts();
    void setJoinedLetters(bool joined);
};

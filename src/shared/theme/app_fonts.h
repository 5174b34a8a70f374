#pragma once

#include <QFont>

// The process-wide text theme: Roboto in the styles every page refers to by name.
// Sizes are in logical pixels. Built once on first use; UI thread only.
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

private:
    AppFonts();
};

#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

// What a widget that paints its own text shows: the whole text, the lines drawn and the width
// they were given. A text that does not fit is elided; the whole text then shows on hover (and
// on keyboard focus where the widget takes it).
struct ShownText {
    QString text;
    QStringList lines;
    QFont font;
    qreal width = 0;
    bool fullTextOnHover = false;
};

// Implemented by the kit's painted widgets (tiles, buttons) so that the fit check can see them.
class TextFitReporter
{
public:
    virtual ~TextFitReporter() = default;
    virtual QList<ShownText> shownTexts() const = 0;
};

namespace TextFit {

// The text in at most maxLines lines of the width, the last line elided when the rest does not fit.
QStringList wrapLines(const QString &text, const QFont &font, qreal width, int maxLines);
// Whether the lines leave out part of the text.
bool isElided(const QStringList &lines, const QString &text);

// Every text in the visible widget tree under root that is cut without an ellipsis, or elided
// without a way to read it whole, or pushed outside its parent; one line per fault, naming the
// widget and the text. Labels, kit buttons and tiles (TextFitReporter) are checked.
QStringList clippedTexts(const QWidget *root);

} // namespace TextFit

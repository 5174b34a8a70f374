/*
 * Wraps and elides text for the painted widgets, and checks a widget tree for text the user cannot
 * read. clippedTexts() walks the tree and sends each visible widget to checkReporter() or
 * checkLabel(), then tests whether an ancestor cuts it off. The checks append one message per
 * problem to a shared list, so an empty result means none was found.
 */
#include "shared/widgets/text_fit.h"

#include <QAbstractScrollArea>
#include <QFontMetricsF>
#include <QLabel>
#include <QTextLayout>
#include <QWidget>

namespace TextFit {

// QTextLayout picks the breaks, at words where possible and inside a word otherwise. An empty text
// or no allowed lines gives an empty list.
QStringList wrapLines(const QString &text, const QFont &font, qreal width, int maxLines)
{
    QStringList lines;
    if (text.isEmpty() || maxLines <= 0)
        return lines;
    const QFontMetricsF fm(font);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The last allowed line takes all the remaining text, not just its own share, so the
        // ellipsis stands for everything left over. elidedText returns the rest unchanged when it
        // fits. With maxLines 1 this happens on the first pass.
        if (lines.size() == maxLines - 1) {
            const QString rest = text.mid(line.textStart()).trimmed();
            lines << fm.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

bool isElided(const QStringList &lines, const QString &text)
{
    // wrapLines() trims the spaces at its breaks, so spaces are ignored on both sides. "Living
    // room" wrapped as "Living" and "room" counts as whole, while an ellipsis makes the texts
    // differ.
    QString shown = lines.join(QString());
    QString whole = text;
    shown.remove(QLatin1Char(' '));
    whole.remove(QLatin1Char(' '));
    return shown != whole;
}

namespace {

QString describe(const QWidget *w, const QString &text)
{
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), text);
}

// Whether the widget's rectangle is cut by an ancestor (up to root); scrolled content is not.
bool cutByAncestor(const QWidget *w, const QWidget *root)
{
    // The rectangle is moved into each parent's coordinates in turn by adding the child's
    // position.
    QRect r = w->rect();
    const QWidget *child = w;
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        r.translate(child->pos());
        if (qobject_cast<const QAbstractScrollArea *>(p->parentWidget()))
            return false; // a viewport: its content scrolls
        // One pixel of slack for rounding in layouts.
        if (!p->rect().adjusted(-1, -1, 1, 1).contains(r))
            return true;
        // Stops only after root's own rectangle has been tested.
        if (p == root)
            break;
        child = p;
    }
    return false;
}

void checkLabel(const QLabel *label, QStringList &out)
{
    const QString text = label->text();
    // Rich text is skipped because the plain-text measuring below would count its markup; a label
    // showing a picture has no text to cut.
    if (text.isEmpty() || label->textFormat() == Qt::RichText || !label->pixmap().isNull())
        return;
    const QRect area = label->contentsRect();
    // A wrapping label can run out of height, the other kind out of width. Both tests allow one
    // pixel for rounding.
    if (label->wordWrap()) {
        const int needed = label->heightForWidth(label->width());
        if (needed > label->height() + 1)
            out << describe(label, text)
                    + QStringLiteral(": needs %1 px of height, has %2").arg(needed).arg(label->height());
        return;
    }
    const QFontMetricsF fm(label->font());
    // boundingRect, unlike horizontalAdvance, handles line breaks and gives the width of the
    // widest line.
    const qreal needed = fm.boundingRect(QRectF(), Qt::AlignLeft | Qt::TextExpandTabs, text).width();
    if (needed > area.width() + 1)
        out << describe(label, text) + QStringLiteral(": needs %1 px, has %2").arg(qCeil(needed)).arg(area.width());
}

void checkReporter(const QWidget *w, const TextFitReporter *reporter, QStringList &out)
{
    for (const ShownText &shown : reporter->shownTexts()) {
        if (shown.text.isEmpty())
            continue;
        const QFontMetricsF fm(shown.font);
        for (const QString &line : shown.lines) {
            const qreal needed = fm.horizontalAdvance(line);
            if (needed > shown.width + 1)
                out << describe(w, shown.text)
                        + QStringLiteral(": line \"%1\" needs %2 px, has %3").arg(line).arg(qCeil(needed)).arg(int(shown.width));
        }
        // Elision is acceptable only where the widget offers the whole text on hover.
        if (isElided(shown.lines, shown.text) && !shown.fullTextOnHover)
            out << describe(w, shown.text) + QStringLiteral(": elided and never shown whole");
    }
}

} // namespace

QStringList clippedTexts(const QWidget *root)
{
    QStringList out;
    if (!root)
        return out;
    // findChildren does not return root itself, so it is put in first.
    QList<const QWidget *> widgets{root};
    for (QWidget *w : root->findChildren<QWidget *>())
        widgets << w;
    for (const QWidget *w : widgets) {
        // isVisible() is also false when an ancestor is hidden, so pages not on show are not
        // checked.
        if (!w->isVisible() || w->width() <= 0 || w->height() <= 0)
            continue;
        QString text;
        // TextFitReporter is not a QObject, hence dynamic_cast. It comes before the label test, so
        // a reporter is judged by its own report.
        if (const auto *reporter = dynamic_cast<const TextFitReporter *>(w)) {
            checkReporter(w, reporter, out);
            const QList<ShownText> shown = reporter->shownTexts();
            text = shown.isEmpty() ? QString() : shown.first().text;
        } else if (const auto *label = qobject_cast<const QLabel *>(w)) {
            checkLabel(label, out);
            text = label->text();
        }
        // Widgets with no known text keep an empty string and skip this test. Root is left out
        // because its own parents are outside the check.
        if (!text.isEmpty() && w != root && cutByAncestor(w, root))
            out << describe(w, text) + QStringLiteral(": lies partly outside its parent");
    }
    return out;
}

} // namespace TextFit

/*
 * Gives standard Qt dialogs a dark look in two halves: a palette for what the Qt style paints
 * itself, and a style sheet for widgets it restyles by type. The palette takes its highlight from
 * AppStyle, while the sheet repeats the window, base, alternate, button and highlight colours as
 * hex text. A colour changed in one half has to be changed in the other too, or a dialog shows
 * both shades. Neither function keeps state.
 */
#include "shared/theme/app_palette.h"

#include "shared/theme/app_style.h"

#include <QString>

QPalette appDarkPalette()
{
    const QColor window(0x16, 0x1D, 0x2B);
    const QColor base(0x0F, 0x15, 0x21);
    const QColor alternate(0x1A, 0x22, 0x32);
    const QColor button(0x23, 0x2C, 0x3D);
    const QColor text(Qt::white);
    // White at 120 of 255, about 47 %: the ground shows through, so one value dims text on window,
    // base and button alike.
    const QColor dim(255, 255, 255, 120);
    QPalette p;
    // setColor() with a group leaves the other groups alone, so a group missing here would keep
    // Qt's default colours.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, disabled ? dim : text);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, alternate);
        p.setColor(group, QPalette::Text, disabled ? dim : text);
        p.setColor(group, QPalette::PlaceholderText, dim);
        p.setColor(group, QPalette::Button, button);
        p.setColor(group, QPalette::ButtonText, disabled ? dim : text);
        p.setColor(group, QPalette::BrightText, AppStyle::focusColor);
        // A selection in a disabled widget falls back to the button ground with dim text;
        // elsewhere it is black on bright yellow, where white would be hard to read.
        p.setColor(group, QPalette::Highlight, disabled ? button : AppStyle::focusColor);
        p.setColor(group, QPalette::HighlightedText, disabled ? dim : QColor(Qt::black));
        p.setColor(group, QPalette::ToolTipBase, QColor(0x1B, 0x24, 0x33));
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::Link, AppStyle::focusColor);
        p.setColor(group, QPalette::Light, QColor(0x3A, 0x45, 0x5A));
        p.setColor(group, QPalette::Midlight, QColor(0x2C, 0x36, 0x49));
        p.setColor(group, QPalette::Mid, QColor(0x20, 0x28, 0x38));
        p.setColor(group, QPalette::Dark, QColor(0x0A, 0x0E, 0x16));
        p.setColor(group, QPalette::Shadow, Qt::black);
    }
    return p;
}

// Type selectors also match subclasses, so the QDialog and QAbstractItemView rules reach a file
// dialog and its list and tree views.
QString appDarkDialogStyleSheet()
{
    // Overrides the window's flat-button look, which would make the dialog's buttons invisible.
    return QStringLiteral(
        "QDialog { background: #161D2B; }"
        "QPushButton { color: white; background: #232C3D; border: 1px solid rgba(255,255,255,60);"
        " border-radius: 8px; padding: 6px 16px; min-width: 72px; }"
        "QPushButton:hover { background: #2C3649; }"
        "QPushButton:focus, QPushButton:default:focus { border: 2px solid #FFFB07; }"
        "QToolButton { background: transparent; border: none; padding: 3px; border-radius: 6px; }"
        "QToolButton:hover, QToolButton:focus { background: rgba(255,255,255,40); }"
        "QLineEdit, QComboBox { color: white; background: #0F1521; border: 1px solid rgba(255,255,255,60);"
        " border-radius: 6px; padding: 4px 8px; selection-background-color: #FFFB07; selection-color: black; }"
        "QLineEdit:focus, QComboBox:focus { border: 2px solid #FFFB07; }"
        "QComboBox QAbstractItemView { color: white; background: #0F1521; selection-background-color: #FFFB07;"
        " selection-color: black; }"
        "QAbstractItemView { color: white; background: #0F1521; alternate-background-color: #1A2232;"
        " selection-background-color: #FFFB07; selection-color: black; border: 1px solid rgba(255,255,255,40); }"
        "QHeaderView::section { color: white; background: #1A2232; border: none; padding: 4px 8px; }"
        "QLabel { color: white; background: transparent; }");
}

#pragma once

#include <QObject>

// Texts from the service (playlist names, theme names, notifications, device fields) reach
// labels everywhere. A label left to guess its format would render one holding markup as rich
// text and load the pictures it names. No label of the program needs markup, so every label is
// set to plain text as it is polished, before it is first shown or laid out.
//
// Every Navigator installs it, so each page and dialog gets it without doing anything.
// Threading: UI thread only.
class PlainTextLabels : public QObject
{
    Q_OBJECT
public:
    // Installs the one application-wide filter (idempotent).
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};

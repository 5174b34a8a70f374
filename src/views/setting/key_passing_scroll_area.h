#pragma once

#include <QKeyEvent>
#include <QScrollArea>

// A scroll area that leaves every key to the page or dialog around it: the owner moves the
// current row and scrolls it into view itself (a plain scroll area would eat the arrow keys).
class KeyPassingScrollArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

protected:
    void keyPressEvent(QKeyEvent *event) override { event->ignore(); }
};

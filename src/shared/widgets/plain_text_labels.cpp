/*
 * Installs one application-wide event filter that switches a QLabel to plain text when Qt polishes
 * it, so markup in its text shows literally.
 */
#include "shared/widgets/plain_text_labels.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>

void PlainTextLabels::install()
{
    static PlainTextLabels *filter = [] {
        auto *f = new PlainTextLabels(qApp);
        qApp->installEventFilter(f);
        return f;
    }();
    Q_UNUSED(filter);
}

bool PlainTextLabels::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Polish) {
        if (auto *label = qobject_cast<QLabel *>(watched); label && label->textFormat() != Qt::PlainText)
            label->setTextFormat(Qt::PlainText);
    }
    // The event is never consumed, so polishing goes on.
    return false;
}

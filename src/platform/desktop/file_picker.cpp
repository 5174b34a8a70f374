#include "platform/desktop/file_picker.h"

#include <QFileDialog>
#include <QStandardPaths>
#include <QStringList>

namespace FilePicker {

QString videoFilter()
{
    static const QStringList extensions = {QStringLiteral("mp4"), QStringLiteral("avi"), QStringLiteral("mov"),
                                           QStringLiteral("wmv"), QStringLiteral("flv"), QStringLiteral("m4a"),
                                           QStringLiteral("3gp"), QStringLiteral("mpeg"), QStringLiteral("mpg"),
                                           QStringLiteral("mjpeg"), QStringLiteral("ogg"), QStringLiteral("h263"),
                                           QStringLiteral("h264")};
    QStringList patterns;
    for (const QString &ext : extensions)
        patterns << QStringLiteral("*.") + ext << QStringLiteral("*.") + ext.toUpper();
    return QStringLiteral("Video (%1)").arg(patterns.join(QLatin1Char(' ')));
}

QString pickVideoFile(QWidget *parent)
{
    const QString start = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    return QFileDialog::getOpenFileName(parent, QString(), start, videoFilter());
}

} // namespace FilePicker

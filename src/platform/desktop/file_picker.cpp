#include "platform/desktop/file_picker.h"

#include "shared/theme/app_fonts.h"
#include "shared/theme/app_palette.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QStringList>

#include <memory>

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

QFileDialog *createVideoDialog(QWidget *parent)
{
    QString start = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    // A missing folder would end up as a file name in the dialog's name field.
    if (start.isEmpty() || !QDir(start).exists())
        start = QDir::homePath();
    auto *dialog = new QFileDialog(parent, QString(), start, videoFilter());
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
#ifndef Q_OS_WIN
    // Windows has a picker of its own that follows the desktop's theme; elsewhere Qt's dialog is
    // drawn in the program's colours so that it does not glare over the dark window.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setPalette(appDarkPalette());
    dialog->setStyleSheet(appDarkDialogStyleSheet());
    dialog->setFont(AppFonts::textDarkTheme().bodyLarge);
    dialog->resize(900, 560);
#endif
    return dialog;
}

QString pickVideoFile(QWidget *parent)
{
    std::unique_ptr<QFileDialog> dialog(createVideoDialog(parent));
    if (dialog->exec() != QDialog::Accepted)
        return QString();
    const QStringList files = dialog->selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

} // namespace FilePicker

#pragma once

#include <QString>

class QFileDialog;
class QWidget;

// The system's file dialog for one video file; an empty text when the user cancels.
namespace FilePicker {

QString pickVideoFile(QWidget *parent);
// The dialog pickVideoFile shows: the desktop's own picker on Windows, elsewhere Qt's dialog in
// the program's dark colours. The caller owns it.
QFileDialog *createVideoDialog(QWidget *parent);
// The dialog's name filter for the video types the player opens.
QString videoFilter();

} // namespace FilePicker

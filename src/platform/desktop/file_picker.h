#pragma once

#include <QString>

class QWidget;

// The system's file dialog for one video file; an empty text when the user cancels.
namespace FilePicker {

QString pickVideoFile(QWidget *parent);
// The dialog's name filter for the video types the player opens.
QString videoFilter();

} // namespace FilePicker

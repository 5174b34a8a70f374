#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

// Starting a downloaded application installer, where the system runs them.
// Threading: UI thread; the checks and the installer are awaited, never blocked on.
namespace Installer {

// False where no installer of ours can run (the update is then offered in the browser).
bool runsInstallers();
// The system's code-signing check: true only for a file with a valid signature.
QCoro::Task<bool> signatureIsValid(QString path);
// Starts the installer without arguments and waits for it; true when it exits with 0.
QCoro::Task<bool> run(QString path);

} // namespace Installer

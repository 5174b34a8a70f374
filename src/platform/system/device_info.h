#pragma once

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// What the system tells about this computer, for the device identifier.
// Threading: UI thread; commands are awaited, never blocked on.
namespace DeviceInfo {

// The standard output of the system's network configuration listing ("ipconfig /all" on
// Windows), when the command ran and exited with 0. Systems without that listing: nothing.
QCoro::Task<std::optional<QString>> networkListing();

// The system's machine identifier as the system stores it (Windows: the machine GUID with its
// braces; Linux: /etc/machine-id). Empty when there is none.
QString machineId();

} // namespace DeviceInfo

#pragma once

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// Finds the identifier the device service knows this computer by: the hardware address of the
// first wired adapter in the Windows network listing, else the machine identifier.
// Threading: UI thread; the listing command is awaited, never blocked on.
namespace DeviceIdentity {

// The address from an "ipconfig /all" listing: the first line starting with
// "Ethernet adapter Ethernet", then the next line starting with "Physical Address" or
// "MAC Address"; its value after the first ":" with "-" turned into ":". Nothing when the
// listing has no such adapter or the adapter's walk ends without an address line.
std::optional<QString> macFromIpconfigListing(const QString &listing);

// Runs "ipconfig /all" and walks its output. Only on Windows; elsewhere, and whenever the
// command fails or exits with another code, nothing.
QCoro::Task<std::optional<QString>> macFromIpconfig();

// The operating system's machine identifier without braces (Windows: the machine GUID; Linux:
// /etc/machine-id). Empty when the system has none.
QString machineId();

} // namespace DeviceIdentity

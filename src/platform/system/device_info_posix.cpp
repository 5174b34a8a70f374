#include "platform/system/device_info.h"

#include <QFile>

namespace DeviceInfo {

// "ipconfig" is a Windows command; the identifier falls back to the machine id here.
QCoro::Task<std::optional<QString>> networkListing()
{
    co_return std::nullopt;
}

QString machineId()
{
    // systemd's file, or D-Bus's copy on systems without systemd.
    for (const char *path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString id = QString::fromLatin1(file.readAll()).trimmed();
        if (!id.isEmpty())
            return id;
    }
    return QString();
}

} // namespace DeviceInfo

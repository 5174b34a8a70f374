#include "platform/system/installer.h"

// The installer is a Windows program; here the package manager installs updates.
namespace Installer {

bool runsInstallers()
{
    return false;
}

QCoro::Task<bool> signatureIsValid(QString)
{
    co_return false;
}

QCoro::Task<bool> run(QString)
{
    co_return false;
}

} // namespace Installer

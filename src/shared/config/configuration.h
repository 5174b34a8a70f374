#pragma once

#include <QString>

// Reads the configuration file and sets AppValues (apiUrl, tmdbKey, appVersion, the support
// contacts) and the deployment settings in AppSettings. An empty path means the packaged
// configuration (packagedConfigurationPath). Returns an empty text on success, else the error
// to report.
QString loadConfiguration(const QString &path = QString());

// The packaged configuration of a program in programDir: an installed program's data folder
// beside its own ("../share/tarvik-player/tarvik.env" from "/usr/bin"), else the copy built into
// the program (":/config/.env"), as when it runs from its build folder.
QString packagedConfigurationPath(const QString &programDir);

#pragma once

#include <QString>

// Reads the configuration file and sets AppValues (apiUrl, tmdbKey, appVersion, the support
// contacts) and the deployment settings in AppSettings. An empty path means the packaged
// resource ":/config/.env". Returns an empty text on success, else the error to report.
QString loadConfiguration(const QString &path = QString());

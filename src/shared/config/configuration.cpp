/*
 * Finds the configuration file, parses it with EnvFile and copies the values into the process-wide
 * AppValues and AppSettings. All file checks come before the first assignment, so a failed load
 * leaves those globals as they were. Code that uses these values has to run after a successful
 * load.
 */
#include "shared/config/configuration.h"

#include "shared/config/app_values.h"
#include "shared/config/env_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#ifndef TARVIK_DATA_FROM_BIN
// Relative to the program's folder, not the working directory. A build may define another value.
#define TARVIK_DATA_FROM_BIN "../share/tarvik-player"
#endif

QString packagedConfigurationPath(const QString &programDir)
{
    // The data folder decides: an installed program whose configuration file went missing
    // reports that, rather than quietly starting with the built-in copy.
    const QDir data(QDir(programDir).filePath(QStringLiteral(TARVIK_DATA_FROM_BIN)));
    // An empty programDir is ruled out because QDir would take it as the current directory, and
    // the data folder would then depend on where the program was started.
    if (!programDir.isEmpty() && data.exists())
        return data.filePath(QStringLiteral("tarvik.env"));
    // The ":/" prefix names a Qt resource inside the program, so this path needs no installed
    // file.
    return QStringLiteral(":/config/.env");
}

QString loadConfiguration(const QString &path)
{
    const QString file = path.isEmpty() ? packagedConfigurationPath(QCoreApplication::applicationDirPath()) : path;
    QFile f(file);
    if (!f.exists())
        return QStringLiteral("Configuration file not found: %1").arg(file);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("Configuration file cannot be read: %1").arg(file);
    const QByteArray bytes = f.readAll();
    if (bytes.trimmed().isEmpty())
        return QStringLiteral("Configuration file is empty: %1").arg(file);

    const QMap<QString, QString> env = EnvFile::parse(QString::fromUtf8(bytes));
    // A text marker, not an empty value: code that tests tmdbKey or appVersion for absence must
    // compare with "null". The keys read without it become empty when absent.
    const QString null = QStringLiteral("null");
    AppValues::apiUrl = env.value(QStringLiteral("API_URL"));
    AppValues::tmdbKey = env.value(QStringLiteral("TMDB_KEY"), null);
    AppValues::appVersion = env.value(QStringLiteral("APP_VERSION"), null);
    AppValues::supportTelegram = env.value(QStringLiteral("SUPPORT_TELEGRAM"));
    AppValues::supportWhatsapp = env.value(QStringLiteral("SUPPORT_WHATSAPP"));
    AppValues::supportEmail = env.value(QStringLiteral("SUPPORT_EMAIL"));

    // Deployment settings keep their built-in defaults when the file leaves them out.
    auto setting = [&env](const char *key, QString &target) {
        // Tests for presence, not content: a key written with nothing after "=" replaces the
        // default with an empty text.
        const auto it = env.constFind(QString::fromLatin1(key));
        if (it != env.constEnd())
            target = it.value();
    };
    setting("SCRAMBLER_ALPHABET", AppSettings::scramblerAlphabet);
    setting("DEFAULT_LOCK_CODE", AppSettings::defaultLockCode);
    setting("WEB_SITE_URL", AppSettings::webSiteUrl);
    setting("TMDB_API_URL", AppSettings::tmdbApiUrl);
    setting("TMDB_IMAGE_URL", AppSettings::tmdbImageUrl);
    setting("INSTALLER_DOWNLOAD_URL", AppSettings::installerDownloadUrl);
    setting("STORE_PAGE_URL", AppSettings::storePageUrl);
    return QString();
}

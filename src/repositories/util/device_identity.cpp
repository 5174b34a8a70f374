/*
 * Extracts a hardware address from the text of a network listing and strips the machine identifier
 * down to its bare form. The awaited function only fetches the listing and hands it to the parser,
 * which needs no system access and so can be run on any text.
 */
#include "repositories/util/device_identity.h"

#include "platform/system/device_info.h"

#include <QStringList>

namespace DeviceIdentity {

std::optional<QString> macFromIpconfigListing(const QString &listing)
{
    const QStringList raw = listing.split(QLatin1Char('\n'));
    QStringList lines;
    lines.reserve(raw.size());
    // Detail lines are indented and may end in a carriage return; without trimming, the prefix
    // tests below would miss them.
    for (const QString &line : raw)
        lines.append(line.trimmed());

    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].startsWith(QLatin1String("Ethernet adapter Ethernet")))
            continue;
        // Only the first matching adapter counts; its walk may run into the next adapter's lines.
        for (qsizetype j = i + 1; j < lines.size(); ++j) {
            const QString &line = lines[j];
            if (!line.startsWith(QLatin1String("Physical Address")) && !line.startsWith(QLatin1String("MAC Address")))
                continue;
            const QStringList pieces = line.split(QLatin1Char(':'));
            if (pieces.size() < 2)
                return std::nullopt;
            QString value = pieces[1].trimmed();
            // A value of "0A-1B" becomes "0A:1B". An address line without a colon has already
            // ended the search with nothing.
            value.replace(QLatin1Char('-'), QLatin1Char(':'));
            return value;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> macFromIpconfig()
{
    const std::optional<QString> listing = co_await DeviceInfo::networkListing();
    if (!listing)
        co_return std::nullopt;
    co_return macFromIpconfigListing(*listing);
}

QString machineId()
{
    QString id = DeviceInfo::machineId();
    id.remove(QLatin1Char('{'));
    id.remove(QLatin1Char('}'));
    return id.trimmed();
}

} // namespace DeviceIdentity

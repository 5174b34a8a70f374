/*
 * Edits the live-channel options on a copy and writes them back together. The constructor loads
 * the stored format, sort and switch states; choose() changes only the members, and save() puts
 * all four values in storage and the two flags in AppValues as well. Leaving without save()
 * therefore changes nothing stored.
 */
#include "views/setting/setting_live_widget.h"

#include "l10n/app_localizations.h"
#include "repositories/storage/storage_repository.h"
#include "shared/config/app_values.h"
#include "shared/config/service_registry.h"
#include "views/setting/toggle_switch.h"

#include <array>

namespace {

// The order must match the three sort rows, since the index is the row number minus 3.
const std::array<QString, 3> &sortValues()
{
    static const std::array<QString, 3> values = {QStringLiteral("default"), QStringLiteral("a-z"),
                                                  QStringLiteral("z-a")};
    return values;
}

// An empty text counts as not stored and takes the fallback; any other text is true only if it is
// "1".
bool storedFlag(const QString &text, bool fallback)
{
    return text.isEmpty() ? fallback : text == QLatin1String("1");
}

QString key(const char *k)
{
    return QString::fromLatin1(k);
}

} // namespace

SettingLiveWidget::SettingLiveWidget(QWidget *parent)
    : SettingChoiceWidget(parent)
{
    const auto &l10n = appLocalizations();
    const StorageRepository &storage = locator<StorageRepository>();
    m_format = storage.getCoreData(key(StorageKeys::streamFormat), QStringLiteral("0"));
    m_sort = storage.getCoreData(key(StorageKeys::sortChannelType), QStringLiteral("default"));

    addHeading(l10n.text(u"live_stream_format"));
    addRow(l10n.text(u"string_default"));
    addRow(QStringLiteral("MPEGTS(.ts)"));
    addRow(QStringLiteral("HLS(.m3u8)"));
    addHeading(l10n.text(u"live_sort"));
    addRow(l10n.text(u"string_default"));
    addRow(l10n.text(u"sort_a_z"));
    addRow(l10n.text(u"sort_z_a"));
    m_autoPlay = new ToggleSwitch(storedFlag(storage.getCoreData(key(StorageKeys::channelAutoPlay)), AppValues::channelAutoPlay));
    m_archive = new ToggleSwitch(storedFlag(storage.getCoreData(key(StorageKeys::visibleArchiveIcon)), AppValues::showArchiveIcon));
    addExtra(new SettingControlRow(QString(), l10n.text(u"live_auto_play"), m_autoPlay));
    addExtra(new SettingControlRow(QString(), l10n.text(u"visible_archive_icon"), m_archive));
    finishRows(0);
}

bool SettingLiveWidget::isChosen(int row) const
{
    // Rows 0 to 2 are compared as the digit that is stored, rows 3 to 5 through the sort list: row
    // 4 gives index 1, "a-z". A stored value outside these lists leaves its group with no chosen
    // row.
    if (row < 3)
        return m_format == QString::number(row);
    return m_sort == sortValues()[size_t(row - 3)];
}

void SettingLiveWidget::choose(int row)
{
    if (row < 3)
        m_format = QString::number(row);
    else
        m_sort = sortValues()[size_t(row - 3)];
}

bool SettingLiveWidget::save()
{
    StorageRepository &storage = locator<StorageRepository>();
    storage.saveCoreData(key(StorageKeys::streamFormat), m_format);
    storage.saveCoreData(key(StorageKeys::sortChannelType), m_sort);
    storage.saveCoreData(key(StorageKeys::channelAutoPlay), m_autoPlay->isOn() ? QStringLiteral("1") : QStringLiteral("0"));
    storage.saveCoreData(key(StorageKeys::visibleArchiveIcon), m_archive->isOn() ? QStringLiteral("1") : QStringLiteral("0"));
    // The values in memory follow the stored flags; the constructor also reads them as fallbacks.
    AppValues::channelAutoPlay = m_autoPlay->isOn();
    AppValues::showArchiveIcon = m_archive->isOn();
    return true;
}

/*
 * Two choice dialogs that each turn a stored text into a row number, keep the working choice in
 * m_value and write it back when OK calls save. m_value must be set before finishRows, because
 * that call draws the check marks through isChosen. It is made from the subclass constructor,
 * where the virtual call already reaches the override here.
 */
#include "views/setting/setting_automatic_widget.h"

#include "l10n/app_localizations.h"
#include "repositories/storage/storage_repository.h"
#include "shared/config/service_registry.h"

SettingAutomaticWidget::SettingAutomaticWidget(QWidget *parent)
    : SettingChoiceWidget(parent)
{
    const auto &l10n = appLocalizations();
    const QString stored =
        locator<StorageRepository>().getCoreData(QString::fromLatin1(StorageKeys::contentUpdatePeriod), QStringLiteral("1"));
    bool ok = false;
    const int value = stored.toInt(&ok);
    // Anything but 0, 1 or 2 falls back to 1: "2" gives 2, while "7" and "abc" both give 1.
    m_value = ok && value >= 0 && value <= 2 ? value : 1;
    // The row number is also the stored value, so reordering these calls would change the meaning
    // of saved settings.
    addRow(l10n.text(u"auto_update_everytime"));
    addRow(l10n.text(u"auto_update_everyday"));
    addRow(l10n.text(u"auto_update_2day"));
    finishRows(m_value);
}

bool SettingAutomaticWidget::isChosen(int row) const
{
    return row == m_value;
}

void SettingAutomaticWidget::choose(int row)
{
    m_value = row;
}

bool SettingAutomaticWidget::save()
{
    locator<StorageRepository>().saveCoreData(QString::fromLatin1(StorageKeys::contentUpdatePeriod),
                                              QString::number(m_value));
    return true;
}

SettingTimeWidget::SettingTimeWidget(QWidget *parent)
    : SettingChoiceWidget(parent)
{
    const auto &l10n = appLocalizations();
    const QString stored = locator<StorageRepository>().getCoreData(QString::fromLatin1(StorageKeys::timeFormat));
    // Only the exact text "24-hour" selects the second row; a missing or unknown value gives row
    // 0.
    m_value = stored == QLatin1String("24-hour") ? 1 : 0;
    addRow(l10n.text(u"hour_format_12"));
    addRow(l10n.text(u"hour_format_24"));
    finishRows(m_value);
}

bool SettingTimeWidget::save()
{
    locator<StorageRepository>().saveCoreData(QString::fromLatin1(StorageKeys::timeFormat),
                                              m_value == 1 ? QStringLiteral("24-hour") : QStringLiteral("12-hour"));
    return true;
}

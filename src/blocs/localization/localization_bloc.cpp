/*
 * Switches the interface language in one synchronous pass. The code is stored and its table made
 * current before SELECTED goes out, so listeners to that status already read texts in the new
 * language.
 */
#include "blocs/localization/localization_bloc.h"

#include "l10n/app_localizations.h"
#include "repositories/storage/storage_repository.h"
#include "shared/config/service_registry.h"

void LocalizationBloc::selectLanguage(const QString &code)
{
    // "pt_BR" becomes "pt_br", which setAppLanguage still resolves to the Brazilian table.
    const QString lowered = code.toLower();
    LocalizationState next = state();
    next.status = LocalizationProcessStatus::SELECT;
    emitState(next);

    locator<StorageRepository>().saveCoreData(QString::fromLatin1(StorageKeys::languageCode), lowered);
    setAppLanguage(lowered);

    next = state();
    next.status = LocalizationProcessStatus::SELECTED;
    next.selectedCode = lowered;
    emitState(next);
}

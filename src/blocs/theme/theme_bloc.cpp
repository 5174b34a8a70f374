/*
 * Publishes the theme list with a current id, and applies a theme when one is selected. Loading
 * settles on an id and waits briefly before LOADED, while selection runs synchronously against the
 * list that loading left in the state, so it finds nothing before a load has finished.
 */
#include "blocs/theme/theme_bloc.h"

#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_values.h"
#include "shared/config/service_registry.h"
#include "shared/utils/pending_work.h"

#include <QPointer>

// With themes "a" and "b", a stored "b" gives "b", while a stored "x" or an empty id gives "a".
// The fallback looks at the first entry alone, so a null there gives nothing.
std::optional<QString> ThemeBloc::chooseCurrentId(const ThemeModelList &themes, const QString &storedId)
{
    if (!storedId.isEmpty()) {
        for (const auto &theme : themes) {
            if (theme && theme->id == storedId)
                return storedId;
        }
    }
    if (themes.isEmpty() || !themes.first())
        return std::nullopt;
    return themes.first()->id;
}

void ThemeBloc::loadThemes(const ThemeModelList &themes)
{
    onLoadThemes(themes);
}

QCoro::Task<void> ThemeBloc::onLoadThemes(ThemeModelList themes)
{
    QPointer<ThemeBloc> self(this);
    ThemeState next = state();
    next.status = ThemeProcessStatus::LOADING;
    emitState(next);

    const QString stored = locator<StorageRepository>().getCoreData(QString::fromLatin1(StorageKeys::themeCurrentId));
    const std::optional<QString> current = chooseCurrentId(themes, stored);
    if (!current)
        co_return; // nothing to show: the page frame keeps the stored image

    co_await waitMs(10);
    // The wait returns to the event loop, where the bloc may be destroyed.
    if (!self)
        co_return;
    next = state();
    next.status = ThemeProcessStatus::LOADED;
    next.themes = themes;
    next.currentThemeId = *current;
    emitState(next);
}

void ThemeBloc::selectTheme(const QString &id)
{
    ThemeState next = state();
    next.status = ThemeProcessStatus::SELECT;
    emitState(next);

    ThemeModelPtr theme;
    for (const auto &candidate : state().themes) {
        if (candidate && candidate->id == id) {
            theme = candidate;
            break;
        }
    }
    if (!theme)
        return;

    // The shared values and the stored settings are written before SELECTED, so a listener that
    // repaints on that status picks up the new image and colour.
    AppValues::themeImage = theme->image;
    AppConstants::MODAL_COLOR = UtilRepository::stringToColor(theme->dialogColor);
    StorageRepository &storage = locator<StorageRepository>();
    storage.saveCoreData(QString::fromLatin1(StorageKeys::themeCurrentImage), theme->image);
    storage.saveCoreData(QString::fromLatin1(StorageKeys::themeCurrentModalColor), theme->dialogColor);
    storage.saveCoreData(QString::fromLatin1(StorageKeys::themeCurrentId), id);

    next = state();
    next.status = ThemeProcessStatus::SELECTED;
    next.currentThemeId = id;
    emitState(next);
}

#pragma once

#include "blocs/bloc_base.h"
#include "models/theme_model.h"

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

enum class ThemeProcessStatus { INIT, LOADING, LOADED, SELECT, SELECTED };

struct ThemeState {
    ThemeProcessStatus status = ThemeProcessStatus::INIT;
    ThemeModelList themes;   // records compared by identity
    QString currentThemeId;

    bool operator==(const ThemeState &other) const = default;
};

// The background themes the device service offers and the chosen one.
// Public API:
//   state(), changed()
//   loadThemes(themes)  LOADING, then 10 ms later LOADED with the list and the current id (the
//                       stored "theme-current-id" when the list has it, else the first theme's).
//                       An empty list leaves the status at LOADING. Loading applies nothing.
//   selectTheme(id)     SELECT; applies the theme (AppValues::themeImage, AppConstants::MODAL_COLOR),
//                       stores "theme-current-image", "theme-current-modal-color",
//                       "theme-current-id"; SELECTED. An id not in the list stops after SELECT.
class ThemeBloc : public Bloc<ThemeState>
{
public:
    ThemeBloc() = default;

    void loadThemes(const ThemeModelList &themes);
    void selectTheme(const QString &id);

    // The id loading settles on, or nothing when there is no theme to fall back to.
    static std::optional<QString> chooseCurrentId(const ThemeModelList &themes, const QString &storedId);

private:
    QCoro::Task<void> onLoadThemes(ThemeModelList themes);
};

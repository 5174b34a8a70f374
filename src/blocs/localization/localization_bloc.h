#pragma once

#include "blocs/bloc_base.h"

#include <QString>

enum class LocalizationProcessStatus { INIT, SELECT, SELECTED };

struct LocalizationState {
    LocalizationProcessStatus status = LocalizationProcessStatus::INIT;
    QString selectedCode; // lower case; empty until the first selection

    bool operator==(const LocalizationState &other) const = default;
};

// The interface language the user chose.
// Public API:
//   state(), changed()
//   selectLanguage(code)   lower-cases the code, publishes SELECT, stores "language-code", makes
//                          that table current (setAppLanguage) and publishes SELECTED
class LocalizationBloc : public Bloc<LocalizationState>
{
public:
    LocalizationBloc() = default;

    void selectLanguage(const QString &code);
};

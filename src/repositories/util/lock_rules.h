#pragma once

#include "models/category_model.h"
#include "models/contents_type.h"

#include <QString>
#include <QStringList>

// The parental lock's rules that need no window: the PIN change checks and the hidden-category
// set of the hiding dialog.
namespace LockRules {

// Which fields a failed PIN change marks red.
enum PinField { NoField = 0, CurrentField = 1, NewField = 2, ConfirmField = 4 };

struct PinChangeCheck {
    int invalidFields = NoField; // PinField bits
    QString messageKey;          // localized text key; empty when every check passed
    bool ok() const { return messageKey.isEmpty(); }
};

// The checks in their order, stopping at the first failure. Texts are compared exactly (no
// trimming); there is no length or digit rule.
PinChangeCheck checkPinChange(const QString &current, const QString &storedPin, const QString &newPin,
                              const QString &confirmation);

// The storage key of a kind's hidden categories; empty for kinds without one.
QString lockedKeyOf(ContentsType kind);

// The categories offered for hiding: the list without the synthetic ones.
CategoryModelList offeredCategories(const CategoryModelList &categories);

// Adds the id when absent, removes it when present; the order of the others is kept.
QStringList toggled(const QStringList &hidden, const QString &id);
// True while some listed id is not hidden (the middle button then offers "select all").
bool anyUnhidden(const CategoryModelList &listed, const QStringList &hidden);
// Every listed id added to the hidden set (ids hidden but no longer listed stay).
QStringList withAllHidden(const CategoryModelList &listed, const QStringList &hidden);

} // namespace LockRules

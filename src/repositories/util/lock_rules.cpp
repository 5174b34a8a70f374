/*
 * Checks a PIN change and works out which categories can be hidden and which are. The functions
 * keep no state: they return new values, so a changed list takes effect only once the caller
 * stores it. Lists given to anyUnhidden and withAllHidden must hold no null entries, since both
 * dereference each one they visit; offeredCategories drops nulls.
 */
#include "repositories/util/lock_rules.h"

#include "blocs/content/content_rules.h"
#include "repositories/storage/storage_repository.h"

#include <QSet>

namespace LockRules {

PinChangeCheck checkPinChange(const QString &current, const QString &storedPin, const QString &newPin,
                              const QString &confirmation)
{
    // Tested before the comparison, so an empty entry is refused even when the stored PIN is empty
    // too.
    if (current.isEmpty())
        return {CurrentField, QStringLiteral("current_password_is_required")};
    if (current != storedPin)
        return {CurrentField, QStringLiteral("current_password_does_not_match")};
    if (newPin.isEmpty())
        return {NewField, QStringLiteral("new_password_is_required")};
    if (confirmation.isEmpty())
        return {ConfirmField, QStringLiteral("password_confirm_is_required")};
    // Either entry may be the mistyped one, so both bits are set: 2 | 4 gives 6.
    if (newPin != confirmation)
        return {NewField | ConfirmField, QStringLiteral("password_not_match")};
    return {};
}

QString lockedKeyOf(ContentsType kind)
{
    switch (kind) {
    case ContentsType::channel:
        return QString::fromLatin1(StorageKeys::lockedChannels);
    case ContentsType::movie:
        return QString::fromLatin1(StorageKeys::lockedMovies);
    case ContentsType::series:
        return QString::fromLatin1(StorageKeys::lockedSeries);
    default:
        return QString();
    }
}

CategoryModelList offeredCategories(const CategoryModelList &categories)
{
    const QStringList &pinned = ContentRules::pinnedCategoryIds();
    CategoryModelList out;
    out.reserve(categories.size());
    for (const auto &category : categories) {
        if (category && !pinned.contains(category->id))
            out.append(category);
    }
    return out;
}

QStringList toggled(const QStringList &hidden, const QString &id)
{
    QStringList out = hidden;
    // removeAll reports how many it took out, so zero means the id was absent. Toggling "5" in
    // "5,7,5" leaves "7"; toggling again gives "7,5".
    if (out.removeAll(id) == 0)
        out.append(id);
    return out;
}

bool anyUnhidden(const CategoryModelList &listed, const QStringList &hidden)
{
    // Sets: an M3U list can bring thousands of categories.
    const QSet<QString> set(hidden.cbegin(), hidden.cend());
    for (const auto &category : listed) {
        if (!set.contains(category->id))
            return true;
    }
    // Also reached when nothing is listed, so an empty list counts as fully hidden.
    return false;
}

QStringList withAllHidden(const CategoryModelList &listed, const QStringList &hidden)
{
    QStringList out = hidden;
    QSet<QString> set(hidden.cbegin(), hidden.cend());
    for (const auto &category : listed) {
        if (!set.contains(category->id)) {
            // Keeps the set in step with the output, so an id listed twice is added once: hidden
            // 3,5 with listed 5,8,8 gives 3,5,8.
            set.insert(category->id);
            out.append(category->id);
        }
    }
    return out;
}

} // namespace LockRules

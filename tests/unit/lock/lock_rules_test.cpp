/*
 * Checks the rules behind the PIN lock and the hidden categories as plain functions on values,
 * without storage or interface. checkPinChange turns the stored PIN and three inputs into a
 * message key and a set of field flags; the category functions take a list, the hidden ids or both
 * and return a new list or an answer. Small helpers build categories from ids and reduce them to
 * ids again, so expected lists stay readable.
 */
#include "repositories/util/lock_rules.h"

#include <gtest/gtest.h>

using namespace LockRules;

TEST(LockRules, PinChangeChecksInOrder)
{
    const struct {
        const char *current;
        const char *newPin;
        const char *confirmation;
        const char *message;
        // Flags joined with bitwise or, since a mismatch marks both the new and the confirmation
        // field.
        int fields;
    } cases[] = {
        {"", "", "", "current_password_is_required", CurrentField},
        // A wrong current PIN is reported before the empty new fields.
        {"1111", "", "", "current_password_does_not_match", CurrentField},
        {" 7391", "12", "12", "current_password_does_not_match", CurrentField}, // no trimming
        {"7391", "", "12", "new_password_is_required", NewField},
        {"7391", "12", "", "password_confirm_is_required", ConfirmField},
        {"7391", "12", "13", "password_not_match", NewField | ConfirmField},
        {"7391", "12", "12", "", NoField}, // two characters are enough
        {"7391", "ab", "ab", "", NoField}, // nothing forces digits
    };
    for (const auto &c : cases) {
        // The stored PIN is 7391 for each row, so the first column alone decides whether the
        // current PIN is accepted.
        const PinChangeCheck check = checkPinChange(QString::fromLatin1(c.current), QStringLiteral("7391"),
                                                    QString::fromLatin1(c.newPin), QString::fromLatin1(c.confirmation));
        EXPECT_EQ(check.messageKey, QString::fromLatin1(c.message)) << c.current << "/" << c.newPin << "/" << c.confirmation;
        EXPECT_EQ(check.invalidFields, c.fields) << c.current << "/" << c.newPin << "/" << c.confirmation;
        EXPECT_EQ(check.ok(), c.fields == NoField);
    }
}

namespace {

CategoryModelList categories(std::initializer_list<const char *> ids)
{
    CategoryModelList out;
    for (const char *id : ids) {
        auto category = std::make_shared<CategoryModel>();
        category->id = QString::fromLatin1(id);
        category->title = category->id.toUpper();
        out.append(category);
    }
    return out;
}

QStringList idsOf(const CategoryModelList &list)
{
    QStringList out;
    for (const auto &c : list)
        out.append(c->id);
    return out;
}

} // namespace

TEST(LockRules, SyntheticCategoriesAreNeverOffered)
{
    const CategoryModelList offered =
        offeredCategories(categories({"all", "favorites", "recent", "12", "continue-watching", "7"}));
    // The ids 12 and 7 remain in their given order; the result is not sorted.
    EXPECT_EQ(idsOf(offered), (QStringList{QStringLiteral("12"), QStringLiteral("7")}));
}

TEST(LockRules, HiddenSetToggleAndSelectAll)
{
    const CategoryModelList listed = categories({"1", "2", "3"});
    QStringList hidden{QStringLiteral("9")}; // hidden earlier, no longer listed
    // Toggling an id that is absent appends it, and the unlisted 9 is kept.
    hidden = toggled(hidden, QStringLiteral("2"));
    EXPECT_EQ(hidden, (QStringList{QStringLiteral("9"), QStringLiteral("2")}));
    EXPECT_TRUE(anyUnhidden(listed, hidden));
    // Only the missing ids 1 and 3 are added, after the existing ones, so 2 does not appear twice.
    hidden = withAllHidden(listed, hidden);
    EXPECT_EQ(hidden, (QStringList{QStringLiteral("9"), QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("3")}));
    EXPECT_FALSE(anyUnhidden(listed, hidden));
    EXPECT_EQ(toggled(hidden, QStringLiteral("1")),
              (QStringList{QStringLiteral("9"), QStringLiteral("2"), QStringLiteral("3")}));
    // With no categories there is nothing left to hide, so the answer is false.
    EXPECT_FALSE(anyUnhidden(CategoryModelList(), QStringList()));
}

TEST(LockRules, KeysPerKind)
{
    EXPECT_EQ(lockedKeyOf(ContentsType::channel), QStringLiteral("locked-channels"));
    EXPECT_EQ(lockedKeyOf(ContentsType::movie), QStringLiteral("locked-movies"));
    EXPECT_EQ(lockedKeyOf(ContentsType::series), QStringLiteral("locked-series"));
    // An episode has no key of its own and yields empty text.
    EXPECT_TRUE(lockedKeyOf(ContentsType::episod).isEmpty());
}

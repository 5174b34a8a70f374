#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// Rules of the settings menu, the preference dialogs and the playlist form that need no window.
namespace SettingRules {

// --- the settings menu's focus model (tiles 0 to 17)
using FocusList = std::vector<int>;
const std::vector<FocusList> &columnLists(); // Up / Down
const std::vector<FocusList> &rowLists();    // Left / Right
// The next (forward) or previous entry in the first list where `current` has one; -1 for none.
int nextInLists(const std::vector<FocusList> &lists, int current, bool forward);

// --- the playlists grid: three columns, n playlists and the add tile at index n. -1 when the
// key finds no tile (the focus then stays).
enum class GridKey { Right, Left, Down, Up };
int playlistGridMove(int index, GridKey key, int playlistCount);

// --- the playlist form
// The address sent for an Xtream Codes account: server + "/get.php?username=" + user +
// "&password=" + password, user name and password percent-encoded so that "&", "#", "+", "%",
// "?" or a blank cannot break the address (letters and digits stay as typed).
QString xtreamPlaylistUrl(const QString &server, const QString &username, const QString &password);

// --- user agent: why a new text is refused (the dialog then stays open)
enum class UserAgentCheck { Ok, Empty, Unchanged, ControlCharacter };
UserAgentCheck checkUserAgent(const QString &text, const QString &current);

// --- contact form
enum class ContactField { None, Name, Email, Message };
struct ContactCheck {
    ContactField field = ContactField::None; // the field to mark red
    QString messageKey;                      // empty when the form may be sent
    bool ok() const { return messageKey.isEmpty(); }
};
inline constexpr int contactMessageMax = 300;
inline constexpr int contactFieldMax = 100;
// Checks the trimmed texts in order, stopping at the first failure.
ContactCheck checkContactForm(const QString &name, const QString &email, const QString &message);

// --- stored number texts
// A size written as decimal text keeping one decimal for whole values (40 -> "40.0").
QString sizeText(double value);
// A stored real as a whole number inside [low, high]: bounded before it is rounded, so that
// "1e300" or "nan" from the store never reach a conversion they would overflow.
int boundedWhole(double value, int low, int high);

// --- interface languages in list order
struct Language {
    QString name;
    QString code;
};
const std::vector<Language> &languages();
// Row of the stored code, compared case-insensitively; -1 when none matches.
int languageRow(const QString &storedCode);

} // namespace SettingRules

#pragma once

#include "models/play_list_model.h"
#include "shared/widgets/page.h"

#include <QString>

#include <qcoro/qcorotask.h>

class NormalBtn;
class NormalInputWidget;
class QLabel;
class TextBtn;

// The form that adds a playlist (no record) or edits one: an M3U address ("general") or an
// Xtream Codes account (server, user name, password). Submitting sends it to the device service;
// on success the playlists page comes back (or the splash, when a demo playlist is the current
// one or none is current yet, so that the new list gets activated).
// Editing the connected playlist as an M3U address also offers its guide address, which stays
// on this device (the playlist's data box) and replaces the guides the playlist names.
class EditPlaylistScreen : public Page
{
    Q_OBJECT
public:
    enum class Type { General, Xtream };

    explicit EditPlaylistScreen(PlayListModelPtr playlist = nullptr, QWidget *parent = nullptr);

    Type type() const { return m_type; }
    void setType(Type type);
    bool isSubmitted() const { return m_submitted; }
    NormalInputWidget *nameInput() const { return m_name; }
    NormalInputWidget *addressInput() const { return m_address; }
    NormalInputWidget *usernameInput() const { return m_username; }
    NormalInputWidget *passwordInput() const { return m_password; }
    // Null unless the connected playlist is being edited.
    NormalInputWidget *guideInput() const { return m_guide; }
    QLabel *guideMessage() const { return m_guideMessage; }
    TextBtn *generalTab() const { return m_generalTab; }
    TextBtn *xtreamTab() const { return m_xtreamTab; }
    NormalBtn *submitButton() const { return m_submit; }
    // The address the form sends for its current type and texts.
    QString playlistUrl() const;

    QCoro::Task<void> submit();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void afterFirstLayout() override;

private:
    bool guideShown() const;
    void revalidate();
    QList<QWidget *> focusRing() const;

    PlayListModelPtr m_playlist;
    Type m_type = Type::General;
    bool m_submitted = false;
    bool m_busy = false;
    bool m_largeWindow = false;
    TextBtn *m_generalTab;
    TextBtn *m_xtreamTab;
    QLabel *m_addressLabel = nullptr;
    NormalInputWidget *m_name;
    NormalInputWidget *m_address;
    NormalInputWidget *m_username;
    NormalInputWidget *m_password;
    QWidget *m_accountRow;
    QWidget *m_guideRow = nullptr;
    NormalInputWidget *m_guide = nullptr;
    QLabel *m_guideMessage = nullptr;
    NormalBtn *m_submit;
};

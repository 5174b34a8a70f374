#pragma once

#include "models/notification_model.h"
#include "shared/widgets/page.h"
#include "views/page_factory.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>
#include <vector>

#include <qcoro/qcorotask.h>

class IconBtn;
class IconBtn1;
class QLabel;
class QBoxLayout;
class TimeCounter;
class ElidedLabel;
class LogoWidget;
class QLayout;

// The hub after the splash: clock, section tiles, icon buttons, the active playlist and the
// notification drawer. Keys move a focus highlight over a fixed grid of 13 tiles; the pointer
// focuses a tile by hovering and activates it by clicking. Every section opens as a new page on
// top; a page opened from here blocks further openings until it closes.
class HomeScreen : public Page
{
    Q_OBJECT
public:
    enum Tile {
        LiveTv = 0, Movies, Series, CatchUp, Favorites, Playlists,
        Search, Account, Settings, Notifications, LocalFile, Reload, Exit,
        TileCount
    };

    explicit HomeScreen(QWidget *parent = nullptr);
    ~HomeScreen() override;

    using Chain = std::vector<int>;
    static const std::vector<Chain> &verticalChains();
    static const std::vector<Chain> &horizontalChains();
    // Where an arrow key moves from `current`: the next (forward) or previous entry of the first
    // chain holding `current` at a position that allows it; `current` itself when none does.
    static int nextInChains(const std::vector<Chain> &chains, int current, bool forward);

    // The account expiry text: "Unlimited" when empty, the local date "yyyy-MM-dd" of the
    // seconds since 1970, "Unknown" when that fails.
    static QString expiryText(const QString &expireAt);
    // The list with the update offer at its head when the versions differ and it is not there yet.
    static NotificationModelList withUpdateNotification(const NotificationModelList &list, const QString &appVersion,
                                                        const QString &latestVersion, qint64 nowMs);

    int current() const { return m_current; }
    bool navigationAllowed() const { return m_navigationAllowed; }
    bool exitDialogOpen() const { return m_exitDialogOpen; }
    QString playlistExpiry() const { return m_playlistExpiry; }
    const NotificationModelList &notifications() const { return m_notifications; }
    QWidget *tile(int index) const;
    QString playlistText() const;

    void activate(int index);
    // Marks the notification read and shows it in a dialog (the update offer with its buttons).
    void openNotification(const NotificationModelPtr &notification);
    // Redraws from the state holders and process-wide values.
    void refresh();

    // How the process ends (tests replace it).
    static void setExitHandler(std::function<void(int)> handler);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void pageActivated() override;

private:
    void buildUi();
    void retranslate();
    void moveFocus(int index);
    void tileFocused(int index);
    bool tileHasFocus() const;
    bool isPresent(int index) const;
    void focusFirstTileLater();
    int tileUnderPointer() const;
    void followPointer();
    void updateHighlight();
    void updatePlaylistBlock();
    void updateNotifications();
    void applyLargeWindowMargins();

    QCoro::Task<void> openPage(PageRoute route);
    void openLocalFile();
    void reload();
    void showExitConfirmation();
    void showAccountDialog();
    void openNotificationDrawer();
    static void exitProcess(int code);

    std::array<QWidget *, TileCount> m_tiles{};
    std::array<IconBtn *, 6> m_sectionTiles{};
    IconBtn1 *m_notificationButton = nullptr;
    ElidedLabel *m_playlistLabel = nullptr;
    QBoxLayout *m_middleBand = nullptr;
    QLayout *m_topBand = nullptr;
    QLayout *m_bottomBand = nullptr;
    LogoWidget *m_logo = nullptr;
    TimeCounter *m_clock = nullptr;

    int m_current = -1;
    bool m_largeWindow = false;
    bool m_navigationAllowed = true;
    bool m_exitDialogOpen = false;
    bool m_focusFromPointer = false; // the highlight was last moved by the pointer
    NotificationModelList m_notifications;
    QString m_playlistExpiry;
};

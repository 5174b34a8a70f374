#pragma once

#include "models/play_list_model.h"
#include "shared/widgets/page.h"

#include <QList>
#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

class CopyTextWidget;
class HeaderView;
class LoadingWidget;
class QGridLayout;
class QLabel;
class QRCodeView;
class QWidget;
class TextBtn;

// One tile of the playlists grid: a playlist (title, address or "Protected", the connected badge
// and yellow border) or the add tile. It grows and lightens while focused.
class PlaylistItem : public QWidget
{
    Q_OBJECT
public:
    PlaylistItem(PlayListModelPtr playlist, bool connected, QWidget *parent = nullptr);

    const PlayListModelPtr &playlist() const { return m_playlist; }
    bool isAddTile() const { return !m_playlist; }
    bool isConnected() const { return m_connected; }
    void setFocused(bool focused);
    bool isFocused() const { return m_focused; }
    void setOnFocusMe(std::function<void()> action) { m_focusMe = std::move(action); }
    void setOnActivateMe(std::function<void()> action) { m_activateMe = std::move(action); }
    QSize sizeHint() const override { return QSize(260, 120); }

signals:
    void focusGained();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    PlayListModelPtr m_playlist;
    bool m_connected;
    bool m_focused = false;
    std::function<void()> m_focusMe;
    std::function<void()> m_activateMe;
};

// The device's playlists as tiles (plus the add tile), and how to manage them on the web site:
// the QR code of the management page, the site's address, the MAC address and the device key.
// Enter on a playlist opens Connect / Edit / Delete; on the add tile the form.
class PlaylistScreen : public Page
{
    Q_OBJECT
public:
    explicit PlaylistScreen(QWidget *parent = nullptr);
    ~PlaylistScreen() override;

    int focusedIndex() const { return m_index; }
    int tileCount() const { return int(m_items.size()); }
    PlaylistItem *item(int index) const { return m_items.value(index); }
    bool isLoading() const { return m_loading; }

    void focusTile(int index);
    void activate(int index);
    // The action dialog's three choices for the focused playlist.
    QCoro::Task<void> connectPlaylist(PlayListModelPtr playlist);
    void editPlaylist(const PlayListModelPtr &playlist);
    void deletePlaylist(const PlayListModelPtr &playlist);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void pageActivated() override;

private:
    void buildUi();
    void rebuildTiles();
    void retranslate();
    void setLoading(bool loading);
    void updateHighlight();
    void showActions(const PlayListModelPtr &playlist);
    QCoro::Task<void> openEdit(PlayListModelPtr playlist);
    QCoro::Task<void> runDelete(PlayListModelPtr playlist);

    PlayListModelList m_playlists;
    QList<PlaylistItem *> m_items;
    QGridLayout *m_grid = nullptr;
    QWidget *m_gridHost = nullptr;
    HeaderView *m_header = nullptr;
    QLabel *m_notificationTitle = nullptr;
    QLabel *m_notificationBody = nullptr;
    QLabel *m_version = nullptr;
    QRCodeView *m_qr = nullptr;
    QLabel *m_scan = nullptr;
    TextBtn *m_site = nullptr;
    QLabel *m_manage = nullptr;
    QLabel *m_macLabel = nullptr;
    QLabel *m_keyLabel = nullptr;
    CopyTextWidget *m_mac = nullptr;
    CopyTextWidget *m_key = nullptr;
    LoadingWidget *m_spinner = nullptr;
    int m_index = -1;
    bool m_loading = false;
    bool m_editAllowed = true;
};

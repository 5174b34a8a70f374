#pragma once

#include "shared/widgets/page.h"

#include <QString>

#include <array>

#include <qcoro/qcorotask.h>

class HeaderView;
class IconBtn;
class QLabel;

// The settings menu: 18 tiles in four bands, each opening a dialog or a page. Arrows follow the
// column and row lists, Tab goes to the next tile, Enter runs the focused tile, Escape goes back;
// the pointer focuses a tile by hovering and runs it by clicking. The footer shows the device's
// identity and the version. In a right-to-left language the layout mirrors and Left/Right swap.
class SettingScreen : public Page
{
    Q_OBJECT
public:
    static constexpr int TileCount = 18;

    explicit SettingScreen(QWidget *parent = nullptr);
    ~SettingScreen() override;

    int current() const { return m_current; }
    IconBtn *tile(int index) const;
    bool navigationAllowed() const { return m_navigationAllowed; }
    QString footerText() const;

    // Runs a tile's action; indices outside 0 to 17 do nothing.
    void onClick(int index);
    // Moves the focus to tile i (negative: away from the tiles).
    void changeFocus(int index);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void pageActivated() override;
    void afterFirstLayout() override;

private:
    void buildUi();
    void retranslate();
    void applyWindowSize();
    bool tileHasFocus() const;
    int focusedTile() const;
    void updateHighlight();

    QCoro::Task<void> openDialog(QWidget *content, QString title, int height, int width, bool lockTitle = false,
                                 QWidget *headerOption = nullptr);
    QCoro::Task<void> openPlaylists();
    QCoro::Task<void> confirmClearCache();
    void openContact();

    std::array<IconBtn *, TileCount> m_tiles{};
    HeaderView *m_header = nullptr;
    QLabel *m_identity = nullptr;
    QLabel *m_version = nullptr;
    int m_current = -1;
    bool m_largeWindow = false;
    bool m_navigationAllowed = true;
};

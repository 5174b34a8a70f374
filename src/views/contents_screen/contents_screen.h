#pragma once

#include "models/contents_type.h"
#include "shared/widgets/page.h"

#include <QPointer>

#include <array>
#include <functional>
#include <memory>

class BackgroundWidget;
class MpvPlayer;
class PlayerEngine;
class QKeyEvent;
class QVBoxLayout;
class SearchView;

// What the shell hands to the browser it hosts below its top bar.
struct ContentsTabHost {
    ContentsType type = ContentsType::movie;
    // Runs the shell's go-back (clears the selection and searches, closes the page).
    std::function<void()> goBack;
};

// Optional interface of a hosted browser. Keys the shell does not use (arrows, Enter away from
// the top bar, Escape) are sent to the browser widget as ordinary key events whether or not it
// implements this.
class ContentsTab
{
public:
    virtual ~ContentsTab() = default;
    // Switching between movies and series: return true to keep this browser and show the new
    // type; false makes the shell build a new browser with the creator of that type.
    virtual bool switchContentType(ContentsType) { return false; }
};

// The page opened from home for live TV, movies or series: back button, three type tabs and
// the search field on top, the browser of the current type below. It owns the one engine
// instance the live players share (created with the shell, disposed with it).
//
// Movies and series browsers join through setTabCreator(); without a creator those tabs show
// an empty body. Live TV is always the live channels screen.
class ContentsScreen : public Page
{
    Q_OBJECT
public:
    using TabCreator = std::function<QWidget *(const ContentsTabHost &)>;
    // Registers the browser for movie or series (ContentsType::movie / ::series); an empty
    // creator removes it. Affects shells built or switched afterwards.
    static void setTabCreator(ContentsType type, TabCreator creator);

    explicit ContentsScreen(ContentsType type, QWidget *parent = nullptr);
    ~ContentsScreen() override;

    ContentsType contentType() const { return m_contentType; }
    int focusedBarItem() const { return m_focusedBarItem; }
    bool isBarHidden() const { return m_hideBar; }
    bool showsTitleBar() const { return m_showTitleBar; }
    // 0 back, 1 live TV, 2 movies, 3 series, 4 the search field.
    QWidget *barItem(int index) const;
    SearchView *searchView() const { return m_search; }
    QWidget *body() const { return m_body; }
    PlayerEngine *player() const;

    // Shows another type; when leaving live TV by a click the shared engine pauses.
    void switchTo(ContentsType type);
    void focusBarItem(int index);
    void goBack();

    // The process-wide auto-play flag from "channel-auto-play": on when unset, else on for "1".
    static bool readChannelAutoPlay();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void afterFirstLayout() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildBar();
    void rebuildBody();
    void rebuildSearch();
    void refreshBar();
    void setBarHidden(bool hidden);
    void setTitleBarShown(bool shown);
    QWidget *createBody();

    ContentsType m_contentType;
    int m_focusedBarItem = -1;
    bool m_hideBar = false;
    bool m_showTitleBar = true;
    bool m_leaving = false;
    bool m_forwarding = false;
    std::unique_ptr<MpvPlayer> m_player;
    BackgroundWidget *m_frame = nullptr;
    QWidget *m_bar = nullptr;
    QVBoxLayout *m_column = nullptr;
    std::array<QWidget *, 4> m_barButtons{};
    QWidget *m_searchSlot = nullptr;
    QWidget *m_gap = nullptr;
    SearchView *m_search = nullptr;
    QPointer<QWidget> m_body;
};

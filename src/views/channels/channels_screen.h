#pragma once

#include "blocs/content/channel_list_rules.h"
#include "models/category_model.h"
#include "models/channel_model.h"
#include "models/program_model.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class CategoryDragController;
class CategoryListModel;
class ChannelListModel;
class MarqueeListView;
class ChannelPlayer;
class MpvPlayer;
class PreviewPane;
class QLabel;
class QStackedLayout;
class SearchView;

// The live TV body of the contents shell: categories (with their own search field), the
// channels of the selected category, and a preview of the selected channel with its programmes,
// catch-up and favourite buttons. Selecting the previewed channel again plays it full-window;
// there the player's skip zaps to the neighbours. Adult names are behind the parental PIN.
//
// The lists come from the content state through ChannelListRules; the selection indexes live in
// the content state, the screen keeps copies. Lifetime: owned by the shell; the engine it is
// given belongs to the shell and outlives it.
class ChannelsScreen : public QWidget
{
    Q_OBJECT
public:
    struct Actions {
        std::function<void(bool)> fullWindowChanged;
        std::function<void()> back;
        std::function<void()> refresh;
        std::function<void(bool)> pictureModeChanged;
    };

    // player: the shell's shared engine; nullptr lets the channel player create its own.
    ChannelsScreen(MpvPlayer *player, Actions actions, QWidget *parent = nullptr);
    ~ChannelsScreen() override;

    // --- state, for the shell and tests
    const CategoryModelList &categories() const { return m_categories; }
    const ChannelModelList &channels() const { return m_channels; }
    CategoryModelPtr selectedCategory() const { return m_selectedCategory; }
    ChannelModelPtr selectedChannel() const { return m_selectedChannel; }
    const ProgramModelList &programs() const { return m_programs; }
    ProgramModelPtr currentProgram() const { return m_currentProgram; }
    bool programsLoaded() const { return m_programsLoaded; }
    int categoryIndex() const { return m_categoryIndex; }
    int channelIndex() const { return m_channelIndex; }
    bool isCategoryPaneActive() const { return m_categoryPaneActive; }
    bool isFullWindow() const { return m_fullWindow; }
    bool isListMode() const { return m_listMode; }
    bool isPlayerActive() const { return m_playerActive; }
    MarqueeListView *categoryList() const { return m_categoryView; }
    MarqueeListView *channelList() const { return m_channelView; }
    SearchView *categorySearch() const { return m_categorySearch; }
    // The catch-up (0) and favourite (1) buttons of the preview.
    QWidget *previewButton(int which) const;
    // Where the channel player goes: the preview pane or the whole screen.
    QWidget *playerSlot() const;
    ChannelPlayer *channelPlayer() const { return m_channelPlayer; }

    // --- what the rows, keys and player do
    void selectCategory(int index, bool scrollTo = false);
    void selectChannel(int index);
    void zap(bool next);
    void leaveFullWindow();
    void openCatchUp();
    void toggleFavorite();
    // Drops the category row `from` on the row `to` (rows above 2 only).
    void dropCategory(int from, int to);
    // The key table of both panes; true when the key was used.
    bool handleKey(QKeyEvent *event);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildUi();
    void onStateChanged();
    void redraw();
    bool recompute();
    void syncModels();
    void updatePreview();
    void rebuildPlayer();
    void afterFirstLayout();
    QCoro::Task<void> fetchPrograms();
    void recordRecent(const ChannelModelPtr &channel);
    CategoryModelPtr ownCategoryOf(const ChannelModelPtr &channel) const;
    void focusCategoryRow(int row);
    void focusChannelRow(int row);
    void focusPreviewButton(int which);
    void scrollNear(MarqueeListView *view, int row, int threshold);
    void keyCategoryStep(int delta);
    void keyChannelStep(int delta);
    void keyChannelAt();
    // Opens a row of a list behind the parental gate (every way a category or channel opens).
    void openCategory(int row, bool scrollTo);
    void openChannel(int row);
    bool focusCheck();
    void setFullWindowLayout(bool full);
    QCoro::Task<void> runCatchUp();

    QPointer<MpvPlayer> m_player;
    ChannelPlayer *m_channelPlayer = nullptr;
    Actions m_actions;
    std::shared_ptr<const ChannelListRules::ChannelIndex> m_index;

    CategoryModelList m_categories;
    ChannelModelList m_channels;
    QStringList m_categoryOrder;
    CategoryModelPtr m_selectedCategory;
    ChannelModelPtr m_selectedChannel;
    ProgramModelList m_programs;
    ProgramModelPtr m_currentProgram;
    QSet<QString> m_hiddenCategoryIds;
    QString m_sortType;
    QString m_searchTitle;
    QString m_categorySearchTitle;
    int m_categoryIndex = -1;
    int m_channelIndex = -1;
    int m_buttonFocus = -1;

    bool m_categoryPaneActive = true;
    bool m_fullWindow = false;
    bool m_listMode = true;
    bool m_playerActive = true;
    bool m_programsLoaded = false;
    bool m_firstLoad = true;
    bool m_reloadNeeded = true;
    bool m_firstLayoutDone = false;
    bool m_catchUpOpen = false;

    CategoryDragController *m_categoryDrag = nullptr;

    QStackedLayout *m_stack = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_noContent = nullptr;
    QWidget *m_listsPage = nullptr;
    QWidget *m_fullPage = nullptr;
    SearchView *m_categorySearch = nullptr;
    MarqueeListView *m_categoryView = nullptr;
    MarqueeListView *m_channelView = nullptr;
    CategoryListModel *m_categoryModel = nullptr;
    ChannelListModel *m_channelModel = nullptr;
    PreviewPane *m_preview = nullptr;
};

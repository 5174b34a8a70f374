#pragma once

#include "models/category_model.h"
#include "models/channel_model.h"
#include "repositories/util/parental_gate.h"
#include "shared/widgets/page.h"

#include <QAbstractListModel>
#include <QList>
#include <QListView>
#include <QSet>

#include <functional>

#include <qcoro/qcorotask.h>

class QStackedLayout;
struct ContentState;

// A list laid out as a grid of a fixed number of columns; rows fill the width.
class ReplyGridView : public QListView
{
    Q_OBJECT
public:
    ReplyGridView(int columns, int rowHeight, QWidget *parent = nullptr);
    int columns() const { return m_columns; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int m_columns;
    int m_rowHeight;
};

// Category rows (name, archived channel count) or channel tiles (number, logo, name) of the
// catch-up pages; the focused one is highlighted.
class ReplyListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { CountRole = Qt::UserRole + 1, IconRole, FocusedRole };
    using QAbstractListModel::QAbstractListModel;
    void setCategories(const CategoryModelList &categories, const QList<int> &counts);
    void setChannels(const ChannelModelList &channels);
    void setFocused(int row);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    CategoryModelList m_categories;
    QList<int> m_counts;
    ChannelModelList m_channels;
    bool m_showsChannels = false;
    int m_focused = -1;
};

// What the two catch-up grids share: a loading view or the grid, the focused cell moved by the
// arrows, Enter or a click opening it (one page at a time, behind the PIN gate), Escape closing,
// and the arrows leaving the search field.
class ReplyGridPage : public Page
{
    Q_OBJECT
public:
    int focusedIndex() const { return m_focusedIndex; }
    bool navigationAllowed() const { return m_navigationAllowed; }
    QListView *grid() const { return m_grid; }
    virtual void openFocused() = 0;
    virtual void close() = 0;

protected:
    explicit ReplyGridPage(QWidget *parent);
    // The loading view and the grid, stacked in body.
    void buildGrid(QWidget *body, int columns, int rowHeight, bool channelTiles);
    // Frames `content` over the background, follows the content state and shows it; the last
    // step of a subclass's constructor.
    void finishPage(QWidget *content);
    // Puts the rows of `state` into the model (the grid is shown, not loading).
    virtual void fill(const ContentState &state) = 0;
    virtual int itemCount() const = 0;
    // Pushes the page made by `make` once the PIN gate lets `opening` through.
    QCoro::Task<void> openGated(ParentalGate::Opening opening, std::function<Page *()> make);
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    int m_focusedIndex = -1;
    bool m_navigationAllowed = true;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_loading = nullptr;
    ReplyGridView *m_grid = nullptr;
    ReplyListModel *m_model = nullptr;

private:
    void redraw();
};

// Catch-up from home: the live categories that have archived channels, two columns, with a
// search field on their names. Choosing one opens its archived channels.
class ReplyScreen : public ReplyGridPage
{
    Q_OBJECT
public:
    explicit ReplyScreen(QWidget *parent = nullptr);

    const CategoryModelList &categories() const { return m_categories; }
    void openFocused() override;
    void close() override;

protected:
    int itemCount() const override { return int(m_categories.size()); }
    void fill(const ContentState &state) override;

private:
    CategoryModelList m_categories;
    QSet<QString> m_hiddenCategoryIds;
};

// The archived channels of one category, three columns, searchable; choosing one opens its
// catch-up page.
class ReplyChannelScreen : public ReplyGridPage
{
    Q_OBJECT
public:
    ReplyChannelScreen(CategoryModelPtr category, ChannelModelList channels, QWidget *parent = nullptr);

    const ChannelModelList &channels() const { return m_shown; }
    void openFocused() override;
    void close() override;

protected:
    int itemCount() const override { return int(m_shown.size()); }
    void fill(const ContentState &state) override;

private:
    CategoryModelPtr m_category;
    ChannelModelList m_channels;
    ChannelModelList m_shown;
};

#pragma once

#include "models/category_model.h"
#include "models/channel_model.h"
#include "shared/widgets/page.h"

#include <QAbstractListModel>
#include <QList>
#include <QListView>
#include <QSet>

#include <qcoro/qcorotask.h>

class QStackedLayout;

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

// Catch-up from home: the live categories that have archived channels, two columns, with a
// search field on their names. Choosing one opens its archived channels.
class ReplyScreen : public Page
{
    Q_OBJECT
public:
    explicit ReplyScreen(QWidget *parent = nullptr);

    const CategoryModelList &categories() const { return m_categories; }
    int focusedIndex() const { return m_focusedIndex; }
    bool navigationAllowed() const { return m_navigationAllowed; }
    QListView *grid() const { return m_grid; }
    void openFocused();
    void close();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void redraw();
    QCoro::Task<void> openCategory(CategoryModelPtr category);

    CategoryModelList m_categories;
    QSet<QString> m_hiddenCategoryIds;
    int m_focusedIndex = -1;
    bool m_navigationAllowed = true;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_loading = nullptr;
    ReplyGridView *m_grid = nullptr;
    ReplyListModel *m_model = nullptr;
};

// The archived channels of one category, three columns, searchable; choosing one opens its
// catch-up page.
class ReplyChannelScreen : public Page
{
    Q_OBJECT
public:
    ReplyChannelScreen(CategoryModelPtr category, ChannelModelList channels, QWidget *parent = nullptr);

    const ChannelModelList &channels() const { return m_shown; }
    int focusedIndex() const { return m_focusedIndex; }
    bool navigationAllowed() const { return m_navigationAllowed; }
    QListView *grid() const { return m_grid; }
    void openFocused();
    void close();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void redraw();
    QCoro::Task<void> openChannel(ChannelModelPtr channel);

    CategoryModelPtr m_category;
    ChannelModelList m_channels;
    ChannelModelList m_shown;
    int m_focusedIndex = -1;
    bool m_navigationAllowed = true;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_loading = nullptr;
    ReplyGridView *m_grid = nullptr;
    ReplyListModel *m_model = nullptr;
};

#pragma once

#include "models/category_model.h"
#include "models/channel_model.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QListView>
#include <QStyledItemDelegate>
#include <QTimer>

#include <vector>

// Rows of the live category list: label, item count, selection and drag marks.
class CategoryListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { CountRole = Qt::UserRole + 1, SelectedRole, FocusedRole, DraggedRole };

    explicit CategoryListModel(QObject *parent = nullptr);

    // Replaces the rows; counts go with the categories, one each.
    void setCategories(const CategoryModelList &categories, const std::vector<int> &counts);
    const CategoryModelList &categories() const { return m_categories; }
    void setSelected(int row, bool focused);
    void setDragged(int row);
    int draggedRow() const { return m_dragged; }

    // The label of a category: the localized name of the fixed ones, else its title.
    static QString labelOf(const CategoryModel &category);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    void touch(int row);
    CategoryModelList m_categories;
    std::vector<int> m_counts;
    int m_selected = -1;
    bool m_focused = false;
    int m_dragged = -1;
};

// Rows of the live channel list: number, logo, archive clock, name and favourite star.
class ChannelListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { IconRole = Qt::UserRole + 1, ArchiveRole, LikedRole, SelectedRole };

    explicit ChannelListModel(QObject *parent = nullptr);

    // Same records in the same order only repaint; anything else resets the rows.
    void setChannels(const ChannelModelList &channels);
    const ChannelModelList &channels() const { return m_channels; }
    void setSelected(int row);
    void setShowArchiveIcon(bool show);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    ChannelModelList m_channels;
    int m_selected = -1;
    bool m_showArchive = false;
};

// A list whose hovered row scrolls its overflowing label sideways; the delegates read the
// marquee offset from here. Rows have a uniform height, so huge lists stay cheap.
class MarqueeListView : public QListView
{
    Q_OBJECT
public:
    explicit MarqueeListView(QWidget *parent = nullptr);

    int hoveredRow() const { return m_hovered; }
    // Pixels the hovered label has travelled (50 px per second since the pointer came).
    qreal marqueeOffset() const;

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHovered(int row);
    int m_hovered = -1;
    QElapsedTimer m_since;
    QTimer m_tick;
};

// Paints a category row: label (or its marquee while hovered) and count; yellow text and border
// when selected, lighter when focused or hovered; an empty place while the row is dragged.
class CategoryItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// Paints a channel row: number, stream icon (logo placeholder), archive clock, name (marquee while
// hovered), yellow star for a favourite; yellow border when selected.
class ChannelItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// Shared painting of one line of text that scrolls endlessly when hovered and too wide.
void paintMarqueeText(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font,
                      const QColor &color, bool scrolling, qreal offset);

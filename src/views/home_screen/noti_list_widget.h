#pragma once

#include "models/notification_model.h"
#include "shared/widgets/page.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

class QLabel;
class QListView;
class QVariantAnimation;
class TextBtn;

// The notifications as list rows: title and "MMM dd" date, then the message.
class NotificationListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit NotificationListModel(QObject *parent = nullptr);
    void setNotifications(const NotificationModelList &list);
    NotificationModelPtr at(int row) const;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // "MMM dd" of a creation time: milliseconds since 1970, or ISO 8601 text; empty otherwise.
    static QString dateText(const QString &createdAtMs);

private:
    NotificationModelList m_items;
};

class NotificationDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The drawer that slides in from the right edge with the notification list; clicking an entry
// closes the drawer and reports it; "Clear all notifications" closes it and reports that.
class NotiListWidget : public Page
{
    Q_OBJECT
public:
    explicit NotiListWidget(const NotificationModelList &notifications, QWidget *parent = nullptr);
    bool isOverlay() const override { return true; }

    QListView *list() const { return m_list; }
    TextBtn *clearButton() const { return m_clear; }
    QWidget *panel() const { return m_panel; }

signals:
    void notificationChosen(const NotificationModelPtr &notification);
    void clearAllChosen();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void pageActivated() override;

private:
    void choose(const QModelIndex &index);
    QWidget *m_panel;
    QListView *m_list = nullptr;
    TextBtn *m_clear = nullptr;
    NotificationListModel *m_model;
    QVariantAnimation *m_slide;
    qreal m_progress = 0;
};

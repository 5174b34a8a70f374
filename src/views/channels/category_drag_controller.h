#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>

#include <functional>

class CategoryListModel;
class QAbstractItemView;
class QLabel;
class QWidget;

// Long press and vertical drag of a category row. Rows after the three fixed categories can be
// held for 500 ms and then dragged; the row's image follows the pointer over `host` while the
// row's place stays empty, and letting go over another movable row reports (from, to). The
// owner applies the new order; this piece only reads pointer events on the view's viewport.
class CategoryDragController : public QObject
{
    Q_OBJECT
public:
    using DropHandler = std::function<void(int from, int to)>;

    static constexpr int firstMovableRow = 3;
    static constexpr int pressMs = 500;

    CategoryDragController(QAbstractItemView *view, CategoryListModel *model, QWidget *host, DropHandler onDrop);
    ~CategoryDragController() override;

    bool dragging() const { return m_dragging; }
    // Ends a drag without dropping (the page is leaving or the list changed under it).
    void cancel();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void start();
    void finish(bool drop, const QPoint &viewportPos);

    QAbstractItemView *m_view;
    // Compared against without asking the view: the viewport goes while the view is being
    // destroyed, before this child of the view does, and still sends its events here.
    QWidget *m_viewport;
    CategoryListModel *m_model;
    QWidget *m_host;
    DropHandler m_onDrop;
    QTimer m_pressTimer;
    int m_pressRow = -1;
    QPoint m_pressPos;
    bool m_dragging = false;
    QPointer<QLabel> m_image;
};

#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QString>
#include <QStyledItemDelegate>

#include <vector>

// Rows of a choice list: an id, the label and whether the row is chosen (checked).
class CheckListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    struct Row {
        QString id;
        QString label;
        bool checked = false;
    };

    using QAbstractListModel::QAbstractListModel;

    void setRows(std::vector<Row> rows);
    const std::vector<Row> &rows() const { return m_rows; }
    // Marks the rows whose ids pass the test; one batched change for the whole list.
    template <typename Pred>
    void setCheckedWhere(Pred pred)
    {
        for (Row &row : m_rows)
            row.checked = pred(row.id);
        if (!m_rows.empty())
            emit dataChanged(index(0), index(int(m_rows.size()) - 1), {Qt::CheckStateRole});
    }
    void setChecked(int row, bool checked);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    std::vector<Row> m_rows;
};

// Paints a row like the kit's CheckItem: rounded ground, label (two lines at most, elided),
// check box; lighter and bordered in yellow on the current row, bordered white when checked.
class CheckRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static constexpr int rowHeight = 52;
};

// A list of check rows. Up/Down move the current row (never past either end, held keys do not
// repeat); Enter or Space emit activated(row); a click emits clickedRow(row) without moving the
// current row. Other keys go to the owner.
class CheckListView : public QListView
{
    Q_OBJECT
public:
    explicit CheckListView(QWidget *parent = nullptr);

    CheckListModel *checkModel() const { return m_model; }
    int currentRow() const;
    // Makes the row current and scrolls it into view; the keyboard focus follows after 50 ms.
    void moveToRow(int row);

signals:
    void activatedRow(int row);
    void clickedRow(int row);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    CheckListModel *m_model;
    QPoint m_pressPos;
    bool m_pressed = false;
};

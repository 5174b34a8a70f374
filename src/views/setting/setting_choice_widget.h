#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class CheckItem;
class NormalBtn;
class QScrollArea;
class QVBoxLayout;

// The common shape of the single-choice preference dialogs: check rows (with optional headings
// and extra rows between them), OK and Cancel. Up/Down move the current row (never past either
// end) and the keyboard focus follows 50 ms later; Enter or Space choose the current row; a click
// chooses a row without moving the current one. Tab leaves the rows for OK, then Cancel; Up from
// a button comes back to the current row. OK stores (save()) and closes; Cancel closes.
class SettingChoiceWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SettingChoiceWidget(QWidget *parent = nullptr);

    int rowCount() const { return int(m_rows.size()); }
    int currentRow() const { return m_current; }
    CheckItem *row(int index) const { return m_rows.value(index); }
    NormalBtn *okButton() const { return m_ok; }
    NormalBtn *cancelButton() const { return m_cancel; }
    void moveTo(int row);
    void chooseRow(int row);
    // OK: stores and closes, unless save() refuses.
    void accept();

protected:
    // Subclasses fill the list in their constructor, then call finishRows().
    void addHeading(const QString &text);
    int addRow(const QString &label);
    void addExtra(QWidget *widget);
    void finishRows(int currentRow);
    // Redraws the check marks from isChosen().
    void refreshChecks();
    QScrollArea *scrollArea() const { return m_scroll; }

    virtual bool isChosen(int row) const = 0;
    virtual void choose(int row) = 0;
    // Writes the working values; false keeps the dialog open.
    virtual bool save() = 0;
    // Runs after OK has closed the dialog (this widget is about to go away).
    virtual void afterClose() {}

    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QScrollArea *m_scroll;
    QWidget *m_listHost;
    QVBoxLayout *m_list;
    QList<CheckItem *> m_rows;
    NormalBtn *m_ok;
    NormalBtn *m_cancel;
    int m_current = 0;
    bool m_focusedOnce = false;
};

#pragma once

#include "models/contents_type.h"

#include <QSet>
#include <QStringList>
#include <QWidget>

class CheckListView;
class NormalBtn;

// History clearing for one kind (channel, movie or series): the watched items of the content
// state, in its order; checks mark items to clear. The middle button selects all while one is
// unmarked, else clears the marks. OK clears the marked items' history and closes.
class SettingClearWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SettingClearWidget(ContentsType kind, QWidget *parent = nullptr);

    CheckListView *list() const { return m_list; }
    NormalBtn *okButton() const { return m_ok; }
    NormalBtn *allButton() const { return m_all; }
    NormalBtn *cancelButton() const { return m_cancel; }
    QStringList marked() const;

    void toggle(int row);
    void toggleAll();
    void accept();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void redraw();

    ContentsType m_kind;
    QStringList m_ids;
    QSet<QString> m_marked;
    CheckListView *m_list;
    NormalBtn *m_ok;
    NormalBtn *m_all;
    NormalBtn *m_cancel;
    bool m_focusedOnce = false;
};

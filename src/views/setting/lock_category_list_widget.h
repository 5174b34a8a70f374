#pragma once

#include "models/category_model.h"
#include "models/contents_type.h"

#include <QStringList>
#include <QWidget>

class CheckListView;
class NormalBtn;

// The hidden-category dialog's content for one kind (channel, movie or series): one check row per
// category of the content state (synthetic ones left out), checked when hidden. Enter, Space or a
// click toggles a row; OK stores the set under the kind's key, Cancel drops the changes.
class LockCategoryListWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LockCategoryListWidget(ContentsType kind, QWidget *parent = nullptr);

    CheckListView *list() const { return m_list; }
    NormalBtn *okButton() const { return m_ok; }
    NormalBtn *allButton() const { return m_all; }
    NormalBtn *cancelButton() const { return m_cancel; }
    const QStringList &hidden() const { return m_hidden; }

    void toggle(int row);
    void toggleAll();
    void save();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void redraw();

    ContentsType m_kind;
    CategoryModelList m_categories;
    QStringList m_hidden;
    CheckListView *m_list;
    NormalBtn *m_ok;
    NormalBtn *m_all;
    NormalBtn *m_cancel;
    bool m_focusedOnce = false;
};

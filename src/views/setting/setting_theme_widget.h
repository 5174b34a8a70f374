#pragma once

#include "models/theme_model.h"

#include <QList>
#include <QWidget>

class NormalBtn;
class QScrollArea;

// The background themes in a row of cards (picture and name); the selected one has a yellow
// border. Left/Right move the selection, a click selects, Enter or OK applies it.
class SettingThemeWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SettingThemeWidget(QWidget *parent = nullptr);

    int selection() const { return m_selection; }
    int cardCount() const { return int(m_cards.size()); }
    QWidget *card(int index) const { return m_cards.value(index); }
    NormalBtn *okButton() const { return m_ok; }
    void select(int index);
    void apply();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    ThemeModelList m_themes;
    QList<QWidget *> m_cards;
    QScrollArea *m_scroll;
    NormalBtn *m_ok;
    NormalBtn *m_cancel;
    int m_selection = -1;
    bool m_focusedOnce = false;
};

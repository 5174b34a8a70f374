#pragma once

#include "repositories/player/player_engine.h"

#include <QList>
#include <QWidget>

#include <functional>

class CheckItem;
class NormalBtn;
class QScrollArea;

// The track chooser inside the subtitle and audio track dialogs: one row per track ("OFF" for
// "no", "AUTO" for "auto", else the title, the language or "UNKNOWN", in capitals), the current
// track checked; a click or Enter on a row checks it, OK passes the checked index to the action
// after closing the dialog, CANCEL closes it without a choice.
// Keys: Up/Down move through the rows and the two buttons, Tab cycles, Enter chooses, Escape
// closes (the dialog does it).
class SetSubtitleWidget : public QWidget
{
    Q_OBJECT
public:
    SetSubtitleWidget(const MediaTrackList &tracks, int currentIndex, std::function<void(int)> onChosen,
                      QWidget *parent = nullptr);

    int selectedIndex() const { return m_selected; }
    int focusedIndex() const { return m_focus; }
    // Row labels as shown.
    QStringList labels() const;
    static QString labelOf(const MediaTrack &track);
    void select(int index);
    void confirm();
    void cancel();
    QScrollArea *scrollArea() const { return m_scroll; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void setFocusIndex(int index);
    void closeDialog();

    MediaTrackList m_tracks;
    QList<CheckItem *> m_rows;
    QScrollArea *m_scroll = nullptr;
    NormalBtn *m_ok = nullptr;
    NormalBtn *m_cancel = nullptr;
    int m_selected = -1;
    int m_focus = -1; // rows, then OK (rows), then CANCEL (rows + 1)
    bool m_scrolled = false;
    bool m_done = false;
    std::function<void(int)> m_onChosen;
};

// Lets PlayerRepository's track dialogs show this chooser in the standard framed dialog
// (400 wide, 50 per track + 250 high but at most 600, background 0xFF548692). Safe to call more
// than once; the control bar calls it.
void installTrackDialogs();

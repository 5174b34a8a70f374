#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class PlayerButton;
class QVariantAnimation;

// The strip of titles along the bottom of the video (episodes of a season, files of a folder):
// one painted row of items, each a picture (a network picture, or a built-in placeholder while it
// loads or fails) over its title (at most two lines) on a caption band; the focused item has the
// yellow border, the item under the mouse grows a little. A down-arrow button under the items
// closes the strip.
//
// Keys (key-down only): Escape closes (choice -1), Enter chooses the focused item, Right/Left move
// the focus (not past either end); after a move with the focus above 2 the row scrolls over 300 ms
// so that the item two before it comes first. A click focuses and chooses. chosen(index) reports
// the choice (-1: just close); the host closes the strip first, then acts.
class PlayerStrip : public QWidget
{
    Q_OBJECT
public:
    struct Item {
        QString title;
        QString imageUrl;    // empty: the placeholder only
        QString placeholder; // asset name under assets/images/
    };

    explicit PlayerStrip(QWidget *parent = nullptr);

    void setItems(const QList<Item> &items);
    const QList<Item> &items() const { return m_items; }
    // The item focused when the strip opens; after the first frame the row scrolls to it when
    // it lies beyond the first screen (index above 5: index - 2 comes first).
    void setInitialIndex(int index);
    int focusedIndex() const { return m_focus; }
    // The index of the item shown first (scroll position in items).
    double firstShown() const { return m_scroll; }
    void moveFocus(int delta);
    void choose(int index);
    // Height for a window of this size (taller in a large window).
    static int stripHeight(bool largeWindow);
    QSize sizeHint() const override;

signals:
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    bool large() const;
    QSize itemSize() const;
    int spacing() const { return 16; }
    QRectF itemRect(int index) const;
    int itemAt(const QPoint &point) const;
    void scrollTo(double first, int durationMs);
    double maxScroll() const;

    QList<Item> m_items;
    int m_focus = -1;
    int m_hover = -1;
    double m_scroll = 0.0;
    bool m_firstShown = false;
    QVariantAnimation *m_animation = nullptr;
    PlayerButton *m_close = nullptr;
};

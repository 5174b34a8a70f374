#pragma once

#include <QMargins>

#include <QAbstractScrollArea>
#include <QCache>
#include <QPixmap>
#include <QColor>
#include <QPointer>
#include <QString>

#include <functional>

#include "views/contents/card_models.h"
class QPainter;
class QVariantAnimation;

// Cards painted from a CardModel: a grid of `columns` columns scrolling down, or one row scrolling
// sideways. Pictures are asked for only for what is on screen and about two screens ahead.
// Selection is the owner's: it calls setSelected and hears hovered/clicked.
class CardView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    enum class Mode { Grid, Row };
    struct Style {
        qreal aspect = 0.8;           // width to height (grid)
        QSize cardSize{150, 200};     // row mode
        int spacing = 14;
        qreal radius = 8;
        qreal bandRatio = 0.2;        // title band height to card height
        QString placeholder;          // asset while loading / on failure
        bool yellowCard = false;      // selected card fully yellow with a black title
        bool grow = true;             // the selected card grows
        // Logos: drawn whole inside these margins on a light ground instead of filling the card.
        QMarginsF imageInset;
    };

    explicit CardView(Mode mode, QWidget *parent = nullptr);

    void setModel(CardModel *model);
    CardModel *model() const { return m_model; }
    void setStyle(const Style &style);
    const Style &cardStyle() const { return m_style; }
    void setColumns(int columns);
    int columns() const { return m_mode == Mode::Grid ? m_columns : 1; }
    void setCardSize(const QSize &size);

    int selected() const { return m_selected; }
    // Marks a card selected; `scroll` brings it in (row mode: to the start, animated).
    void setSelected(int index, bool scroll = true);
    void scrollToTop(int ms = 300);
    QRect cardRect(int index) const; // in viewport coordinates
    int indexAt(const QPoint &viewportPos) const;

    // Painting time of the last frames (for the scrolling benchmark).
    static void setPaintTimer(std::function<void(qint64 ns)> timer);

signals:
    void hovered(int index);
    void clicked(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QSize cellSize() const;
    void updateScrollRange();
    void preload();
    void animateTo(int value, int ms);
    void paintTile(QPainter &p, const QRectF &r, const Card &card, bool selected) const;

    Mode m_mode;
    Style m_style;
    QPointer<CardModel> m_model;
    int m_columns = 5;
    int m_selected = -1;
    int m_hover = -1;
    QVariantAnimation *m_animation = nullptr;
    bool m_updateQueued = false;
    static constexpr int kMinTileKiB = 4 * 1024;
    QCache<QString, QPixmap> m_tiles{kMinTileKiB}; // finished tiles, cost in KiB; sized by the viewport
};

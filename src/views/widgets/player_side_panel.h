#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

// The control bar's side panel, opened from the right over the video: play speed, the corner of
// the picture-in-picture window, the subtitle size and the window shape. Any radio choice closes
// it; the slider stores every change. Keys: Up/Down move between rows, Left/Right move the slider,
// Enter chooses, Escape closes. Laid out left-to-right in every language, like the bar.
class PlayerSidePanel : public QWidget
{
public:
    struct Actions {
        std::function<void(double)> onRate;
        std::function<void(int)> onCorner;
        std::function<void(double)> onSubtitleSize;
        std::function<void(int)> onAspect;
        std::function<void()> onClose;
    };

    PlayerSidePanel(Actions actions, QWidget *parent = nullptr);

    void setValues(double rate, int corner, double subtitleSize, int aspect);
    double subtitleSize() const { return m_size; }
    int focusedRow() const { return m_focus; }
    int rowCount() const { return int(m_rows.size()); }
    // Chooses the focused row (Enter).
    void chooseFocused();
    static constexpr int panelWidth = 340;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class Kind { Header, Rate, Corner, Size, Aspect };
    struct Row {
        Kind kind;
        QString label;
        double value = 0;
        QRect rect = {};
    };
    void buildRows();
    void layoutRows();
    void choose(int index);
    void setSizeFromX(int x);
    void moveFocus(int delta);
    int rowAt(const QPoint &point) const;
    bool isChecked(const Row &row) const;

    Actions m_actions;
    std::vector<Row> m_rows;
    int m_focus = -1;
    double m_rate = 1.0;
    int m_corner = 0;
    double m_size = 40.0;
    int m_aspect = 0;
    bool m_dragging = false;
};

#pragma once

#include "models/program_model.h"
#include "repositories/player/player_repository.h"

#include <QString>
#include <QWidget>

#include <functional>

class QVariantAnimation;

// The small painted parts of the player's control bar. None of them takes the keyboard focus:
// the bar keeps it and draws the focus highlight on the button it has chosen.

// A white icon button: a built-in picture (tinted white) or one of the drawn symbols.
class PlayerButton : public QWidget
{
public:
    enum class Glyph { None, Play, Pause, Previous, Next, Rewind, Forward, Audio, Subtitles, Settings, VolumeUp,
                       VolumeDown, ListDown };

    PlayerButton(Glyph glyph, int size, QWidget *parent = nullptr);
    PlayerButton(const QString &assetName, int size, QWidget *parent = nullptr);

    void setGlyph(Glyph glyph);
    Glyph glyph() const { return m_glyph; }
    void setAsset(const QString &assetName);
    QString asset() const { return m_asset; }
    void setFocused(bool focused);
    bool isFocused() const { return m_focused; }
    void setOnTap(std::function<void()> action) { m_onTap = std::move(action); }
    // Runs the tap action (a click or Enter on the focused button).
    void activate();
    QSize sizeHint() const override { return QSize(m_size, m_size); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Glyph m_glyph = Glyph::None;
    QString m_asset;
    int m_size;
    bool m_focused = false;
    bool m_hover = false;
    std::function<void()> m_onTap;
};

// The recording's seek bar: thin, thicker under the mouse; played part and thumb white, the rest
// and the buffered part dim white. A click or a drag seeks (reported on release).
class PlayerSeekBar : public QWidget
{
public:
    explicit PlayerSeekBar(const PlayerControlsTheme &theme, QWidget *parent = nullptr);

    void setTimes(double position, double duration, double buffered);
    double position() const { return m_position; }
    double duration() const { return m_duration; }
    bool isDragging() const { return m_dragging; }
    void setOnSeek(std::function<void(double)> action) { m_onSeek = std::move(action); }
    QSize sizeHint() const override { return QSize(200, 20); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    double secondsAt(int x) const;
    QRectF trackRect() const;
    QPoint drawnEdges() const; // the played and the read-ahead edge, in pixels

    PlayerControlsTheme m_theme;
    QVariantAnimation *m_hoverAnimation;
    double m_hover = 0.0; // 0 resting, 1 under the mouse
    double m_position = 0.0;
    double m_duration = 0.0;
    double m_buffered = 0.0;
    bool m_dragging = false;
    double m_dragSeconds = 0.0;
    std::function<void(double)> m_onSeek;
    QPoint m_drawnEdges{-1, -1};
};

// A vertical slider showing the volume as a share of the maximum; dragging sets it.
class VolumeSlider : public QWidget
{
public:
    explicit VolumeSlider(QWidget *parent = nullptr);
    void setValue(double share);
    double value() const { return m_value; }
    void setOnChange(std::function<void(double)> action) { m_onChange = std::move(action); }
    QSize sizeHint() const override { return QSize(28, 140); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void setFromY(int y);
    double m_value = 0.5;
    std::function<void(double)> m_onChange;
};

// The live programme information of the bottom bar: the current programme on the left and the
// next on the right, each as its start time, three spaces and the decoded title; a programme
// on air carries the "Live" mark and the resolution (before the text on the left, after it on
// the right).
class ProgrammeRow : public QWidget
{
public:
    explicit ProgrammeRow(QWidget *parent = nullptr);
    void setProgrammes(const ProgramModelPtr &current, const ProgramModelPtr &next, const QString &resolution,
                       qint64 nowSeconds);
    QString leftText() const { return m_leftText; }
    QString rightText() const { return m_rightText; }
    QSize sizeHint() const override { return QSize(400, 26); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_leftText;
    QString m_rightText;
    bool m_leftLive = false;
    bool m_rightLive = false;
    QString m_resolution;
};

// The live channel's time line: the programme's elapsed share over its start and stop times, or
// the "Live" mark and resolution over a full line, or a full line alone.
class LiveTimeLine : public QWidget
{
public:
    enum class Mode { Programme, LiveOnly, FullLine };
    explicit LiveTimeLine(QWidget *parent = nullptr);
    void setProgramme(double elapsedShare, const QString &start, const QString &stop);
    void setLiveOnly(const QString &resolution);
    void setFullLine();
    Mode mode() const { return m_mode; }
    double elapsed() const { return m_elapsed; }
    QSize sizeHint() const override { return QSize(400, 30); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Mode m_mode = Mode::FullLine;
    double m_elapsed = 0.0;
    QString m_start;
    QString m_stop;
    QString m_resolution;
};

// Paints the red "Live" mark at a point (its top left); returns its width.
int paintLiveMark(class QPainter &painter, const QPointF &topLeft);

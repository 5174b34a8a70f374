#pragma once

#include <QPoint>
#include <QPixmap>
#include <QWidget>

#include <functional>

class QLabel;

// The window's minimise, maximise/restore and close buttons; close turns red under the pointer.
class WindowButtons : public QWidget
{
    Q_OBJECT
public:
    explicit WindowButtons(QWidget *parent = nullptr);
};

// The 50 px title bar: app logo, "Tarvik Player", dragging moves the window, window buttons.
class TitleBar : public QWidget
{
    Q_OBJECT
public:
    explicit TitleBar(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QPoint m_dragOffset;
    bool m_dragging = false;
};

// The frame of every page: the theme picture behind everything, the optional title bar, and the
// page's content filling the rest (lists in it scroll by dragging).
// Background: while the themes are loading or there are none, the stored theme picture
// (themeImage) or else the built-in one; once loaded, the current theme's picture (the built-in
// one when no theme matches). Network pictures show the built-in one while loading and on error.
class BackgroundWidget : public QWidget
{
    Q_OBJECT
public:
    explicit BackgroundWidget(QWidget *content = nullptr, bool titleBar = true, QWidget *parent = nullptr);

    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }
    void setTitleBarVisible(bool visible);
    bool isTitleBarVisible() const;
    // The address of the picture in use; empty for the built-in picture.
    QString backgroundUrl() const;
    // True when the built-in picture is what is painted now.
    bool showsBuiltInPicture() const;
    // Identifies the theme picture as last fitted to this widget's size (0 before any); a
    // repaint at the same size reuses it.
    qint64 fittedPictureKey() const { return m_fitted.cacheKey(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    TitleBar *m_titleBar;
    QWidget *m_content = nullptr;
    // The theme picture scaled to the widget once: scaling a full-screen picture smoothly on every
    // repaint held the UI thread for long on slow machines.
    QPixmap m_fitted;
    QString m_fittedFor;
};

// Frames `page` as every page is framed: the theme picture, the title bar, and `content` filling
// the rest.
void framePage(QWidget *page, QWidget *content);
// The same for a page that paints a ground of its own over the theme picture (a backdrop, a plain
// colour): returns the widget below the title bar to lay the page out on, which `paintGround`
// paints (it is called from that widget's paint event, with it).
QWidget *framePage(QWidget *page, std::function<void(QWidget *content)> paintGround);

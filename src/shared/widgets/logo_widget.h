#pragma once

#include <QWidget>

class QLabel;

// The brand logo: the service's logo (logoUrl) when there is one and builtInOnly is off, the
// built-in logo while it loads, on error, and otherwise. Fitted to the given box, or to the one
// dimension given (0 means free).
class LogoWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LogoWidget(int width = 0, int height = 0, bool builtInOnly = false, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // A new box (pages that grow with the window); 0 means free, as in the constructor.
    void setBoxSize(int width, int height);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSize boxSize() const;
    int m_width;
    int m_height;
    bool m_builtInOnly;
};

// A page header row: back button, logo, a short vertical rule and the title.
class HeaderView : public QWidget
{
    Q_OBJECT
public:
    HeaderView(const QString &title, std::function<void()> back, QWidget *parent = nullptr);
    void setTitle(const QString &title);

private:
    QLabel *m_title;
};

// The text followed by a small copy button; copying shows the copied message as a toast.
class CopyTextWidget : public QWidget
{
    Q_OBJECT
public:
    CopyTextWidget(const QString &text, const QString &copiedMessage, int leadingWidth = 0,
                   const QFont *textStyle = nullptr, QWidget *parent = nullptr);
    void setText(const QString &text);
    // Copies to the clipboard (the copy button does this).
    void copy();

private:
    QLabel *m_label;
    QString m_text;
    QString m_copied;
};

// The label, " : " and the configured version, dimmed.
class AppVersionWidget : public QWidget
{
    Q_OBJECT
public:
    explicit AppVersionWidget(const QString &label, QWidget *parent = nullptr);
};

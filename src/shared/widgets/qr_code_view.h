#pragma once

#include "shared/widgets/text_fit.h"

#include <QImage>
#include <QString>
#include <QWidget>

// A QR code of the playlist management link (or any text), square, at most maxWidth wide, dark
// modules on a white ground with the quiet zone the standard asks for.
class QRCodeView : public QWidget
{
    Q_OBJECT
public:
    // An empty text means the playlist management link (playlistsPageUrl).
    explicit QRCodeView(int maxWidth, const QString &text = QString(), QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    // One pixel per module including the quiet zone; null for an empty or too long text.
    static QImage encode(const QString &text);
    QSize sizeHint() const override { return QSize(m_maxWidth, m_maxWidth); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_maxWidth;
    QString m_text;
    QImage m_modules;
};

// A clock in the chosen time format; the large form adds the date ("EEEE, MMM d, yyyy") under
// the time. It redraws every 10 seconds while it is shown.
class TimeCounter : public QWidget, public TextFitReporter
{
    Q_OBJECT
public:
    explicit TimeCounter(bool large = false, QWidget *parent = nullptr);
    bool isTicking() const;
    QSize sizeHint() const override;
    // Grows the type with the window (1 = the base sizes).
    void setScale(qreal scale);
    QList<ShownText> shownTexts() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QFont timeFont() const;
    QFont dateFont() const;
    QString timeText() const;
    QString dateText() const;

    bool m_large;
    qreal m_scale = 1.0;
    class QTimer *m_timerSubscription;
};

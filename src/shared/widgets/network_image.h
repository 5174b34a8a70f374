#pragma once

#include <QString>
#include <QWidget>

// A picture from the network with a built-in placeholder while it loads and when it fails.
// It asks for the picture only once it is actually painted (on screen).
class NetworkImage : public QWidget
{
    Q_OBJECT
public:
    enum class Fit { Cover, Contain };

    explicit NetworkImage(QWidget *parent = nullptr);

    void setUrl(const QString &url);
    QString url() const { return m_url; }
    // Asset name under "assets/images/" shown while loading and on error.
    void setPlaceholder(const QString &assetName);
    void setFit(Fit fit);
    void setCornerRadius(int radius);
    bool hasImage() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_url;
    QString m_placeholder;
    Fit m_fit = Fit::Cover;
    int m_radius = 0;
};

// Paints a picture into a rectangle, cropped (cover) or letter-boxed (contain).
void paintImageFitted(class QPainter &painter, const class QImage &image, const QRectF &target, bool cover);
void paintImageFitted(class QPainter &painter, const class QPixmap &pixmap, const QRectF &target, bool cover);

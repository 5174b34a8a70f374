#pragma once

#include <QWidget>

class QVariantAnimation;

// A centred white spinner of fading dots, one turn per 1200 ms. It animates only while shown.
class LoadingWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LoadingWidget(int size = 80, QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(m_size, m_size); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_size;
    qreal m_phase = 0;
    QVariantAnimation *m_animation;
};

// The red "Live" mark of a programme on air.
class LiveMarkWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LiveMarkWidget(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A built-in picture centred in the widget (the no-signal picture and similar).
class AssetPictureWidget : public QWidget
{
    Q_OBJECT
public:
    explicit AssetPictureWidget(const QString &assetName, QWidget *parent = nullptr);
    void setMaxPictureSize(const QSize &size) { m_max = size; update(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_asset;
    QSize m_max;
};

// Shown where a channel cannot play.
class NosignalWidget : public AssetPictureWidget
{
    Q_OBJECT
public:
    explicit NosignalWidget(QWidget *parent = nullptr);
};

// Placeholder for a missing poster: a light grey box around a built-in picture (the logo when no
// name is given).
class ContentDefaultImage : public QWidget
{
    Q_OBJECT
public:
    explicit ContentDefaultImage(const QString &assetName = QString(), int padding = 12, int inset = 0,
                                 QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_asset;
    int m_padding;
    int m_inset;
};

#pragma once

#include <QList>
#include <QWidget>

class NormalBtn;
class QLabel;
class QSlider;

// Picture-in-picture: the small window's size (100 to 600 in steps of 50) and its corner (four
// tiles; the chosen one has a yellow border). OK writes both values.
class SettingPictureWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SettingPictureWidget(QWidget *parent = nullptr);

    QSlider *sizeSlider() const { return m_size; }
    QWidget *positionTile(int position) const { return m_tiles.value(position); }
    int position() const { return m_position; }
    void choosePosition(int position);
    NormalBtn *okButton() const { return m_ok; }
    void save();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QSlider *m_size;
    QLabel *m_sizeValue;
    QList<QWidget *> m_tiles;
    NormalBtn *m_ok;
    NormalBtn *m_cancel;
    int m_position = 0;
    bool m_focusedOnce = false;
};

#pragma once

#include "shared/widgets/text_fit.h"

#include <QFont>
#include <QString>
#include <QWidget>

// One line of text that never pushes its layout wider: when it does not fit it is elided, and the
// whole text shows on hover. For names that come from outside (playlists, titles).
class ElidedLabel : public QWidget, public TextFitReporter
{
    Q_OBJECT
public:
    explicit ElidedLabel(const QString &text = QString(), QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    void setTextColor(const QColor &color);
    void setAlignment(Qt::Alignment alignment);
    QString shownText() const;
    bool isElided() const { return shownText() != m_text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QList<ShownText> shownTexts() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_color = Qt::white;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

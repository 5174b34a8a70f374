#pragma once

#include "models/channel_model.h"
#include "models/program_model.h"

#include <QWidget>

#include <array>
#include <functional>

class QVBoxLayout;

// One programme line: "start - stop" in the user's time format and the decoded title; yellow
// for the programme on air. A click runs the tap action.
class ProgramItem : public QWidget
{
    Q_OBJECT
public:
    explicit ProgramItem(QWidget *parent = nullptr);
    void setProgram(const ProgramModelPtr &program, bool current);
    ProgramModelPtr program() const { return m_program; }
    void setOnTap(std::function<void()> action) { m_onTap = std::move(action); }
    QSize sizeHint() const override { return QSize(300, 30); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ProgramModelPtr m_program;
    QString m_times;
    QString m_title;
    bool m_current = false;
    std::function<void()> m_onTap;
};

// A rounded button with a painted icon and a label; lighter under the pointer, yellow border
// when it has the keyboard highlight.
class PreviewButton : public QWidget
{
    Q_OBJECT
public:
    enum class Icon { Clock, Heart };
    PreviewButton(Icon icon, QWidget *parent = nullptr);
    void setLabel(const QString &label);
    void setFilled(bool filled);        // heart: red and filled
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return m_highlighted; }
    QString label() const { return m_label; }
    void setOnTap(std::function<void()> action) { m_onTap = std::move(action); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Icon m_icon;
    QString m_label;
    bool m_filled = false;
    bool m_hover = false;
    bool m_highlighted = false;
    std::function<void()> m_onTap;
};

// The right-hand pane of the live channels screen: the player's place (upper half), the
// channel's name, up to four programmes and the two buttons. Empty while no channel is chosen.
class PreviewPane : public QWidget
{
    Q_OBJECT
public:
    explicit PreviewPane(QWidget *parent = nullptr);

    // The container the channel player is put into while it is not full-window.
    QWidget *playerSlot() const { return m_slot; }
    PreviewButton *button(int which) const { return m_buttons[which]; }
    const std::array<ProgramItem *, 4> &programRows() const { return m_rows; }
    QString nameText() const { return m_name; }
    int nameLines() const { return m_nameLines; }

    // Null channel: the pane shows nothing.
    void show(const ChannelModelPtr &channel, const ProgramModelList &programs);
    void setOnPlayerClicked(std::function<void()> action) { m_onPlayerClicked = std::move(action); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_content;
    QWidget *m_slot;
    class NameLabel *m_nameLabel;
    std::array<ProgramItem *, 4> m_rows{};
    std::array<PreviewButton *, 2> m_buttons{};
    QString m_name;
    int m_nameLines = 6;
    std::function<void()> m_onPlayerClicked;
};

#pragma once

#include "models/channel_model.h"
#include "models/program_model.h"
#include "shared/widgets/page.h"

#include <QAbstractListModel>
#include <QStringList>

#include <functional>

#include <qcoro/qcorotask.h>

class MarqueeListView;
class QLabel;
class QListView;
class NetworkImage;

// The days of a channel's guide: weekday and "MMM dd", yellow when selected.
class CatchUpDayModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setDays(const QStringList &days);
    void setSelected(int row);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QStringList m_days;
    int m_selected = -1;
};

// The programmes of the chosen day: start time, live mark or archive clock, title, description.
class CatchUpProgramModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { StartRole = Qt::UserRole + 1, DescriptionRole, OnAirRole, ArchiveRole, SelectedRole };
    using QAbstractListModel::QAbstractListModel;
    void setPrograms(const ProgramModelList &programs, const ProgramModelPtr &onAir, bool showArchive);
    void setSelected(int row);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    ProgramModelList m_programs;
    ProgramModelPtr m_onAir;
    bool m_showArchive = false;
    int m_selected = -1;
};

// A channel's archive: its guide's days on the left, the chosen day's programmes on the right.
// Enter on an archived programme plays it full-window through the catch-up player; the content
// state carries the day's programme list and the selected one (the player skips through them).
class CatchUpScreen : public Page
{
    Q_OBJECT
public:
    // Builds the page that plays the selected programme of the content state for a channel.
    using PlayerCreator = std::function<Page *(const ChannelModelPtr &channel)>;
    static void setPlayerCreator(PlayerCreator creator);

    explicit CatchUpScreen(ChannelModelPtr channel, QWidget *parent = nullptr);
    ~CatchUpScreen() override;

    const QStringList &days() const { return m_days; }
    int selectedDay() const { return m_selectedDay; }
    const ProgramModelList &dayPrograms() const { return m_dayPrograms; }
    int selectedProgram() const;
    bool isDayPaneActive() const { return m_dayPaneActive; }
    bool programsLoaded() const { return m_programsLoaded; }
    bool navigationAllowed() const { return m_navigationAllowed; }
    QListView *dayList() const;
    QListView *programList() const;

    void selectDay(int index);
    void selectProgram(int index);
    void playProgram(int index);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<void> loadGuide();
    QCoro::Task<void> openPlayer();
    void redraw();
    void showLoading(bool loading);

    ChannelModelPtr m_channel;
    ProgramModelList m_programs;
    ProgramModelPtr m_currentProgram;
    QStringList m_days;
    int m_selectedDay = 0;
    ProgramModelList m_dayPrograms;
    bool m_dayPaneActive = true;
    bool m_programsLoaded = false;
    bool m_navigationAllowed = true;

    QListView *m_dayView = nullptr;
    QListView *m_programView = nullptr;
    CatchUpDayModel *m_dayModel = nullptr;
    CatchUpProgramModel *m_programModel = nullptr;
    QWidget *m_loadingCover = nullptr;
};

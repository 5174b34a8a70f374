/*
 * Declares the series page and the small list model behind its episode view. The page keeps its
 * own copies of the details it shows, such as plot, genre, rating and trailer id, and hands them
 * out through read-only getters next to the widgets themselves. Loading the details and opening an
 * episode are coroutines, so both can still be in progress after the call returns.
 */
#pragma once

#include "models/content_model.h"
#include "models/contents_type.h"
#include "shared/widgets/page.h"

#include <QAbstractListModel>
#include <QString>

#include <qcoro/qcorotask.h>

class NormalBtn;
class PosterWidget;
class QLabel;
class QListView;
class StarsWidget;
class LoadingWidget;

// The episodes of the selected season: picture with its progress, title, overview.
class EpisodListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    // List and selected row arrive in one call, so the row always refers to the list it came with.
    void setEpisods(const EpisodModelList &episods, int selected);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // value() returns a default-constructed pointer for a row outside the list instead of failing,
    // so test the result before using it.
    EpisodModelPtr episod(int row) const { return m_episods.value(row); }
    int selected() const { return m_selected; }

private:
    EpisodModelList m_episods;
    // -1 matches no row: nothing is selected before setEpisods() supplies a row.
    int m_selected = -1;
};

// A series' page: poster, stars, info, Play/Resume naming the episode, Trailer, the season picker,
// favourite and the episodes of the selected season. Seasons, episodes and the selection live in
// the series state; the page drives it and redraws from it.
class SeriesDetailScreen : public Page
{
    Q_OBJECT
public:
    SeriesDetailScreen(ContentsType contentType, ContentModelPtr content, QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isLiked() const { return m_liked; }
    QString trailerId() const { return m_trailerId; }
    QString description() const { return m_description; }
    QString genre() const { return m_genre; }
    QString director() const { return m_director; }
    QString playLabel() const;
    // This is a reference to the member, not a copy: it follows later changes and must not outlive
    // the page.
    const EpisodModelList &seasonEpisods() const { return m_seasonEpisods; }
    // The widget pointers start as nullptr, so this getter and those below give null until the
    // widgets have been created.
    NormalBtn *playButton() const { return m_play; }
    NormalBtn *trailerButton() const { return m_trailer; }
    NormalBtn *seasonButton() const { return m_season; }
    QListView *episodList() const { return m_list; }
    QLabel *plotLabel() const { return m_plot; }

    QCoro::Task<void> onClickEpisod(int index);
    void selectSeason();
    void toggleLike();
    void openTrailer();
    void goBack();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void pageActivated() override;

private:
    void buildUi();
    void stateChanged();
    void refresh();
    QCoro::Task<void> loadDetails();

    ContentsType m_contentType;
    ContentModelPtr m_content;
    // This flag, m_liked and m_rating have no initializer here, so the constructor has to set them
    // before anything reads them.
    bool m_loading;
    bool m_liked;
    QString m_poster;
    QString m_backdrop;
    QString m_trailerId;
    double m_rating;
    QString m_description, m_releaseDate, m_genre, m_director;
    EpisodModelList m_seasonEpisods;
    bool m_active = true;

    PosterWidget *m_posterCard = nullptr;
    StarsWidget *m_stars = nullptr;
    NormalBtn *m_episodCount = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_genreLine = nullptr;
    QLabel *m_dateLine = nullptr;
    QLabel *m_directorLine = nullptr;
    static constexpr int kPlotLines = 4;
    void clampPlot();
    QLabel *m_plot = nullptr;
    NormalBtn *m_play = nullptr;
    NormalBtn *m_trailer = nullptr;
    NormalBtn *m_season = nullptr;
    NormalBtn *m_like = nullptr;
    QListView *m_list = nullptr;
    EpisodListModel *m_model = nullptr;
    LoadingWidget *m_spinner = nullptr;
};

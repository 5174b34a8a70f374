#pragma once

#include "models/cast_model.h"
#include "models/cast_movie_model.h"
#include "models/content_model.h"
#include "models/contents_type.h"
#include "shared/widgets/page.h"

#include <QString>

#include <qcoro/qcorotask.h>

class CardView;
class CastCardModel;
class CastMovieCardModel;
class LoadingWidget;
class NormalBtn;
class QLabel;
class QWidget;
class StarsWidget;
class PosterWidget;

// Five read-only stars with half steps and the value with one decimal.
class StarsWidget : public QWidget
{
    Q_OBJECT
public:
    explicit StarsWidget(QWidget *parent = nullptr);
    void setValue(double value);
    double value() const { return m_value; }
    QString text() const;
    QSize sizeHint() const override { return QSize(190, 26); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_value = 0;
};

// A poster card: the picture, or the placeholder while it loads or fails.
class PosterWidget : public QWidget
{
    Q_OBJECT
public:
    explicit PosterWidget(QWidget *parent = nullptr);
    void setUrl(const QString &url);
    QString url() const { return m_url; }
    void setPlaceholder(const QString &asset) { m_placeholder = asset; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_url;
    QString m_placeholder;
};

// The detail pages' heart: toggles the stored favourite of the record's id through the content
// state, which marks every record with that id; returns what was stored, for the heart and toast.
bool toggleFavorite(ContentsType contentType, const QString &id);

// A movie's page: backdrop, poster, title, date, stars, genre, date added, plot, Play, Trailer,
// favourite, and for provider accounts the cast from The Movie Database.
class ContentDetailScreen : public Page
{
    Q_OBJECT
public:
    ContentDetailScreen(ContentsType contentType, ContentModelPtr content, QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isLiked() const { return m_liked; }
    QString trailerId() const { return m_trailerId; }
    QString backdropUrl() const { return m_backdrop; }
    QString description() const { return m_description; }
    QString genre() const { return m_genre; }
    QString releaseDate() const { return m_releaseDate; }
    double rating() const { return m_rating; }
    const CastModelList &cast() const { return m_cast; }
    int castSelection() const { return m_castSelection; }
    bool inCastRow() const { return m_inCastRow; }
    // The button Enter activates outside the cast row (Play unless Up moved the mark).
    NormalBtn *markedButton() const;
    bool isActive() const { return m_active; }
    NormalBtn *playButton() const { return m_play; }
    NormalBtn *trailerButton() const { return m_trailer; }
    NormalBtn *likeButton() const { return m_like; }
    CardView *castRow() const { return m_castRow; }
    QString dateAddedText() const;

    QCoro::Task<void> play();
    QCoro::Task<void> openCast(int index);
    void toggleLike();
    void openTrailer();
    void selectCast(int index, bool scroll);
    void markButton(NormalBtn *button);
    void markNextButton();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void pageActivated() override;

private:
    void buildUi();
    void refresh();
    QCoro::Task<void> loadDetails();

    ContentsType m_contentType;
    ContentModelPtr m_content;
    bool m_loading;
    bool m_liked;
    QString m_poster;
    QString m_backdrop;
    QString m_trailerId;
    double m_rating;
    QString m_description;
    QString m_releaseDate;
    QString m_genre;
    CastModelList m_cast;
    int m_castSelection = -1;
    bool m_inCastRow = false;
    NormalBtn *m_marked = nullptr;
    bool m_active = true;

    PosterWidget *m_posterCard = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_date = nullptr;
    StarsWidget *m_stars = nullptr;
    QLabel *m_genreLine = nullptr;
    QLabel *m_addedLine = nullptr;
    QLabel *m_plot = nullptr;
    QLabel *m_castHeading = nullptr;
    CardView *m_castRow = nullptr;
    CastCardModel *m_castModel = nullptr;
    NormalBtn *m_play = nullptr;
    NormalBtn *m_trailer = nullptr;
    NormalBtn *m_like = nullptr;
    LoadingWidget *m_spinner = nullptr;
};

// A cast member's films: the selected credit's poster and details, Find Movie in the library,
// its trailer, and the row of credits.
class CastMoviesScreen : public Page
{
    Q_OBJECT
public:
    explicit CastMoviesScreen(CastModelPtr cast, QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    const CastMovieModelList &movies() const { return m_movies; }
    int selection() const { return m_selection; }
    CastMovieModelPtr selectedMovie() const;
    CardView *creditsRow() const { return m_row; }
    NormalBtn *findButton() const { return m_find; }
    NormalBtn *trailerButton() const { return m_trailer; }

    // Keys scroll the row to the selection; the pointer does not, or another card would slide
    // under it before the click lands.
    void select(int index, bool scroll = true);
    QCoro::Task<void> findMovie();
    void openTrailer();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildUi();
    void refresh();
    QCoro::Task<void> loadMovies();

    CastModelPtr m_cast;
    CastMovieModelList m_movies;
    int m_selection = -1;
    bool m_loading = true;
    bool m_active = true;

    QWidget *m_details = nullptr;
    PosterWidget *m_poster = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_date = nullptr;
    StarsWidget *m_stars = nullptr;
    QLabel *m_overview = nullptr;
    NormalBtn *m_find = nullptr;
    NormalBtn *m_trailer = nullptr;
    CardView *m_row = nullptr;
    CastMovieCardModel *m_rowModel = nullptr;
    LoadingWidget *m_spinner = nullptr;
};

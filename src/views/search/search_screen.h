#pragma once

#include "models/channel_model.h"
#include "models/content_model.h"
#include "shared/widgets/page.h"

#include <QString>

#include <qcoro/qcorotask.h>

class CardView;
class ChannelCardModel;
class ContentCardModel;
class LoadingWidget;
class QScrollArea;
class QVariantAnimation;
class QWidget;
class SearchView;

// Channels, movies and series whose titles hold the typed text, in three rows; or, in the
// favourites mode, the liked ones. Opening a card leads to the live page, the movie page or the
// series page, behind the PIN for adult names. Works on the content state's lists only.
class SearchScreen : public Page
{
    Q_OBJECT
public:
    enum Row { None = -1, Channels = 0, Movies = 1, Series = 2 };

    SearchScreen(bool favorites, const QString &initialQuery = QString(), QWidget *parent = nullptr);

    QString query() const { return m_query; }
    int selectedRow() const { return m_row; }
    int selectedIndex() const { return m_index; }
    bool isActive() const { return m_active; }
    int count(Row row) const;
    bool rowShown(Row row) const;
    CardView *rowView(Row row) const { return m_views[row]; }
    SearchView *searchField() const { return m_field; }
    QString cardTitle(Row row, int index) const;

    void setQuery(const QString &query);
    void select(int row, int index, bool scroll);
    QCoro::Task<void> onClickItem(int row, int index);
    void goBack();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void afterFirstLayout() override;
    void pageActivated() override;

private:
    void buildUi();
    void recompute();
    void layoutRows();
    QCoro::Task<void> goToDetail(int row, ChannelModelPtr channel, ContentModelPtr content);

    bool m_favorites;
    QString m_query;
    int m_row = None;
    int m_index = -1;
    bool m_active = true;

    SearchView *m_field = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_results = nullptr;
    QWidget *m_rowWidgets[3] = {};
    QWidget *m_separators[3] = {};
    CardView *m_views[3] = {};
    ChannelCardModel *m_channelModel = nullptr;
    ContentCardModel *m_movieModel = nullptr;
    ContentCardModel *m_seriesModel = nullptr;
    LoadingWidget *m_spinner = nullptr;
    QVariantAnimation *m_pageAnimation = nullptr;
};

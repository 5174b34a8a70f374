#pragma once

// Set-up of the movie, series and search page tests: the live tests' registry, store and window,
// a PIN prompt that counts and answers, and a stand-in player page that records what it plays.

#include "../live/live_test_env.h"

#include "blocs/episods/episods_bloc.h"
#include "shared/theme/app_style.h"
#include "shared/widgets/page.h"
#include "views/contents/vod_routes.h"

#include <QTimer>

inline ContentModelPtr makeTitle(const QString &id, const QString &title, const QString &categoryId,
                                 const QString &added = "0", const QString &rating = "5")
{
    auto m = std::make_shared<ContentModel>();
    m->id = id;
    m->title = title;
    m->categoryId = categoryId;
    m->added = added;
    m->rating = rating;
    return m;
}

class VodTestBase : public LiveTestBase
{
protected:
    void SetUp() override
    {
        LiveTestBase::SetUp();
        AppValues::m3uMode = true; // no provider behind these tests
        VodRoutes::setPlayerMaker([this](ContentsType kind, const ContentModelPtr &content,
                                         const EpisodModelPtr &episod) -> Page * {
            played << QStringLiteral("%1:%2").arg(kind == ContentsType::episod ? "episod" : "movie",
                                                  episod ? episod->id.toString() : content->id.toString());
            return new Page();
        });
    }

    void TearDown() override
    {
        VodRoutes::setPlayerMaker({});
        AppValues::m3uMode = false;
        LiveTestBase::TearDown();
    }

    void loadVod(const CategoryModelList &movieCategories, const ContentModelList &movies,
                 const CategoryModelList &seriesCategories = {}, const ContentModelList &series = {},
                 const CategoryModelList &channelCategories = {}, const ChannelModelList &channels = {})
    {
        ContentState state = m_bloc->state();
        state.status = ContentProcessStatus::LOADED;
        state.movieCategories = movieCategories;
        state.movies = movies;
        state.seriesCategories = seriesCategories;
        state.series = series;
        state.channelCategories = channelCategories;
        state.channels = channels;
        m_bloc->set(state);
    }

    // Sends a key press and release to the widget with the focus (or the given one).
    void key(Qt::Key k, QWidget *target = nullptr)
    {
        QWidget *w = target ? target : QApplication::focusWidget();
        if (!w)
            w = m_nav->top();
        QTest::keyClick(w, k);
    }

    // A key as the window gets it: through the window system to the widget with the focus.
    void type(Qt::Key k)
    {
        activate();
        QTest::keyClick(m_window->windowHandle(), k);
        testsupport::spin(AppStyle::focusDelayMs + 70);
    }

    QStringList played;
};

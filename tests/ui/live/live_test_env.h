#pragma once

// Shared set-up of the live TV and catch-up page tests: the registry and store of the device
// tests, a content state the test fills directly, a PIN prompt that records and answers, and a
// main window with the navigation stack.

#include "../../unit/playlist/device_test_env.h"

#include "blocs/content/content_bloc.h"
#include "repositories/util/parental_gate.h"
#include "shared/widgets/navigator.h"
#include "views/channels/channel_list_models.h"
#include "views/channels/channels_screen.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QCursor>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

class SettableContentBloc : public ContentBloc
{
public:
    void set(ContentState state) { emitState(std::move(state)); }
};

inline CategoryModelPtr makeCategory(const QString &id, const QString &title)
{
    auto c = std::make_shared<CategoryModel>();
    c->id = id;
    c->title = title;
    return c;
}

inline ChannelModelPtr makeChannel(const QString &id, const QString &title, const QString &categoryId,
                                   bool archive = false)
{
    auto c = std::make_shared<ChannelModel>();
    c->id = id;
    c->title = title;
    c->categoryId = categoryId;
    c->tvArchive = archive;
    return c;
}

// Long press and drag with the mouse on a category list, as a user does it: the row's place is
// empty while it is held, and free again after the drop.
inline void dragCategoryRow(QAbstractItemView *list, int from, int to)
{
    QWidget *viewport = list->viewport();
    auto send = [viewport](QEvent::Type type, const QPoint &pos, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(pos), QPointF(viewport->mapToGlobal(pos)), button, held, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    const QPoint start = list->visualRect(list->model()->index(from, 0)).center();
    const QPoint end = list->visualRect(list->model()->index(to, 0)).center();
    send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    auto *model = static_cast<CategoryListModel *>(list->model());
    ASSERT_TRUE(waitUntil([model, from] { return model->draggedRow() == from; })) << "the long press starts no drag";
    send(QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(model->draggedRow(), -1);
}

class LiveTestBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_bloc = std::make_shared<SettableContentBloc>();
        ServiceRegistry::instance().registerSingleton<ContentBloc>(m_bloc);
        env.openDataBox(QStringLiteral("p1"));
        // Nothing listens there: guide requests fail at once and leave the guide empty.
        AppValues::xtreamApiUrl = QStringLiteral("http://127.0.0.1:9/player_api.php?username=u&password=p");
        AppValues::showArchiveIcon = true;
        AppValues::channelAutoPlay = true;
        ParentalGate::setPrompt([this]() -> QCoro::Task<bool> {
            ++pinAsks;
            co_return pinAnswer;
        });
        m_window = std::make_unique<QWidget>();
        m_window->resize(1280, 720);
        m_nav = new Navigator(m_window.get());
        m_nav->resize(m_window->size());
        Navigator::setMain(m_nav);
        QCursor::setPos(0, 0);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        QApplication::setActiveWindow(m_window.get());
    }

    void TearDown() override
    {
        ParentalGate::setPrompt({});
        m_window.reset();
        Navigator::setMain(nullptr);
    }

    // The video views make the window lose its active state under a bare X server; keys and
    // focus need it back.
    void activate()
    {
        QTest::qWait(20);
        m_window->activateWindow();
        QApplication::setActiveWindow(m_window.get());
        (void)QTest::qWaitFor([&] { return QApplication::activeWindow() == m_window.get(); }, 5000);
    }

    // A key as the window gets it from the window system: to the widget with the focus, through
    // the application's key filters.
    void typeKey(Qt::Key key)
    {
        activate();
        QTest::keyClick(m_window->windowHandle(), key);
    }

    // Publishes a loaded state with the lists.
    void load(const CategoryModelList &categories, const ChannelModelList &channels)
    {
        ContentState state = m_bloc->state();
        state.status = ContentProcessStatus::LOADED;
        state.channelCategories = categories;
        state.channels = channels;
        m_bloc->set(state);
    }

    ContentBloc &bloc() { return *m_bloc; }

    DeviceTestEnv env;
    std::shared_ptr<SettableContentBloc> m_bloc;
    std::unique_ptr<QWidget> m_window;
    Navigator *m_nav = nullptr;
    int pinAsks = 0;
    bool pinAnswer = true;
};

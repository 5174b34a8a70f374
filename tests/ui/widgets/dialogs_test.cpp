#include "shared/widgets/app_dialogs.h"
#include "shared/widgets/navigator.h"
#include "shared/widgets/normal_btn.h"
#include "test_support.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class DialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(1280, 720);
        m_nav = new Navigator(m_window.get());
        m_nav->resize(m_window->size());
        Navigator::setMain(m_nav);
        m_nav->replaceAll(new Page());
        m_window->show();
    }
    void TearDown() override
    {
        m_window.reset();
        Navigator::setMain(nullptr);
    }

    std::unique_ptr<QWidget> m_window;
    Navigator *m_nav = nullptr;
};

} // namespace

TEST_F(DialogsTest, NoRunsCancelBeforeClosingAndYesRunsAfterClosing)
{
    QStringList log;
    auto dialogOnStack = [this] { return qobject_cast<YesNoDialog *>(m_nav->top()) != nullptr; };
    showYesNoAlertDialog([&] { log << QStringLiteral("yes, open=%1").arg(dialogOnStack()); },
                         QStringLiteral("message"), QStringLiteral("title"), 250,
                         [&] { log << QStringLiteral("cancel, open=%1").arg(dialogOnStack()); });
    auto *dialog = qobject_cast<YesNoDialog *>(m_nav->top());
    ASSERT_NE(dialog, nullptr);
    // "Yes" sits on the left, "No" on the right.
    EXPECT_LT(dialog->yesButton()->x(), dialog->noButton()->x());
    QTest::mouseClick(dialog->noButton(), Qt::LeftButton);
    EXPECT_EQ(log, QStringList{QStringLiteral("cancel, open=1")});
    EXPECT_EQ(m_nav->depth(), 1);

    log.clear();
    showYesNoAlertDialog([&] { log << QStringLiteral("yes, open=%1").arg(dialogOnStack()); },
                         QStringLiteral("message"), QStringLiteral("title"), 250,
                         [&] { log << QStringLiteral("cancel"); });
    dialog = qobject_cast<YesNoDialog *>(m_nav->top());
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->yesButton(), Qt::LeftButton);
    EXPECT_EQ(log, QStringList{QStringLiteral("yes, open=0")});
    EXPECT_EQ(m_nav->depth(), 1);
}

TEST_F(DialogsTest, YesNoAnswersOnceAndNoWithoutCancelJustCloses)
{
    int yes = 0;
    showYesNoAlertDialog([&] { ++yes; }, QStringLiteral("m"), QStringLiteral("t"), 250);
    auto *dialog = qobject_cast<YesNoDialog *>(m_nav->top());
    ASSERT_NE(dialog, nullptr);
    dialog->answerYes();
    dialog->answerYes();
    EXPECT_EQ(yes, 1);

    showYesNoAlertDialog([&] { ++yes; }, QStringLiteral("m"), QStringLiteral("t"), 250);
    dialog = qobject_cast<YesNoDialog *>(m_nav->top());
    ASSERT_NE(dialog, nullptr);
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_EQ(m_nav->depth(), 1);
    EXPECT_EQ(yes, 1);
}

TEST_F(DialogsTest, AlertClosesOnAClickOutsideOnly)
{
    auto *content = new QLabel(QStringLiteral("body"));
    bool closed = false;
    [](bool *closed, QWidget *content) -> QCoro::Task<void> {
        QCoro::Task<void> shown = showAlertDialog(content, QStringLiteral("Account"), 370, 600);
        co_await shown;
        *closed = true;
    }(&closed, content);
    auto *dialog = qobject_cast<AlertDialog *>(m_nav->top());
    ASSERT_NE(dialog, nullptr);
    const QRect box = dialog->boxRect();
    EXPECT_EQ(box.size(), QSize(600, 370));
    EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("Account"));
    EXPECT_TRUE(dialog->titleLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(box.contains(content->mapTo(dialog, QPoint(1, 1))));

    QTest::mouseClick(dialog, Qt::LeftButton, {}, box.center());
    EXPECT_FALSE(closed);
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(closed);
    EXPECT_EQ(m_nav->depth(), 1);
}

TEST_F(DialogsTest, AlertShrinksToASmallWindow)
{
    m_window->resize(700, 500);
    showAlertDialog(new QWidget(), QStringLiteral("t"), 900, 1200);
    auto *dialog = qobject_cast<AlertDialog *>(m_nav->top());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->rect().contains(dialog->boxRect()));
}

TEST_F(DialogsTest, ToastSitsNearTheMiddleAndGoesAway)
{
    showToast(QStringLiteral("Copied"));
    QWidget *toast = nullptr;
    for (QWidget *w : m_window->findChildren<QWidget *>()) {
        if (w->isVisible() && w->parentWidget() == m_window.get() && w != m_nav)
            toast = w;
    }
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->width(), 300);
    EXPECT_EQ(toast->x() + toast->width() / 2, m_window->width() / 2);
    // Bottom edge at half the height minus 30 from the window's bottom.
    EXPECT_EQ(m_window->height() - toast->geometry().bottom() - 1, m_window->height() / 2 - 30);
    QPointer<QWidget> guard(toast);
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 10000));
}

TEST_F(DialogsTest, ProgressingIsClosedByItsCaller)
{
    DialogPage *progress = showProgressing();
    EXPECT_EQ(m_nav->top(), progress);
    progress->closePage();
    EXPECT_EQ(m_nav->depth(), 1);
}

#include "setting_test_env.h"

#include "l10n/app_localizations.h"
#include "shared/widgets/app_dialogs.h"
#include "shared/widgets/normal_btn.h"
#include "shared/widgets/normal_input_widget.h"
#include "shared/widgets/text_btn.h"
#include "views/setting/check_list_view.h"
#include "views/setting/color_wheel.h"
#include "views/setting/setting_automatic_widget.h"
#include "views/setting/setting_clear_widget.h"
#include "views/setting/setting_contact_widget.h"
#include "views/setting/setting_language_widget.h"
#include "views/setting/setting_live_widget.h"
#include "views/setting/setting_picture_widget.h"
#include "views/setting/setting_subtitle_widget.h"
#include "views/setting/setting_user_agent_widget.h"
#include "views/setting/toggle_switch.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <gtest/gtest.h>

namespace {

template <typename W>
W *open(W *content, int height = 600)
{
    showAlertDialog(content, QStringLiteral("Dialog"), height, 600);
    return content;
}

bool closed(SettingTestEnv &t)
{
    return QTest::qWaitFor([&] { return t.nav->depth() == 1; }, 10000);
}

} // namespace

TEST(LiveDialog, DefaultsKeysStopAtTheLastRowAndOkWrites)
{
    SettingTestEnv t;
    AppValues::channelAutoPlay = true;
    AppValues::showArchiveIcon = false;
    auto *w = open(new SettingLiveWidget(), 650);
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.window->focusWidget() == w->row(0); }, 10000));
    // Nothing stored: the default format and the default sort are checked.
    EXPECT_TRUE(w->row(0)->isChecked());
    EXPECT_TRUE(w->row(3)->isChecked());
    EXPECT_TRUE(w->autoPlaySwitch()->isOn());
    for (int i = 0; i < 8; ++i)
        t.press(Qt::Key_Down);
    EXPECT_EQ(w->currentRow(), 5); // "Order by Z-A", the sixth row
    EXPECT_TRUE(w->autoPlaySwitch()->isOn()); // keys never reach the switches
    QTest::mouseClick(w->okButton(), Qt::LeftButton);
    ASSERT_TRUE(closed(t));
    EXPECT_EQ(t.env.core("stream-format"), QStringLiteral("0"));
    EXPECT_EQ(t.env.core("sort-channel-type"), QStringLiteral("default"));
    EXPECT_EQ(t.env.core("channel-auto-play"), QStringLiteral("1"));
    EXPECT_EQ(t.env.core("visible-archive-icon"), QStringLiteral("0"));

    // Enter chooses the current row; a click chooses without moving it; the switch by pointer.
    w = open(new SettingLiveWidget(), 650);
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.window->focusWidget() == w->row(0); }, 10000));
    t.press(Qt::Key_Down);
    t.press(Qt::Key_Return);
    QTest::mouseClick(w->row(5), Qt::LeftButton);
    EXPECT_EQ(w->currentRow(), 1);
    QTest::mouseClick(w->archiveSwitch(), Qt::LeftButton);
    QTest::mouseClick(w->okButton(), Qt::LeftButton);
    ASSERT_TRUE(closed(t));
    EXPECT_EQ(t.env.core("stream-format"), QStringLiteral("1"));
    EXPECT_EQ(t.env.core("sort-channel-type"), QStringLiteral("z-a"));
    EXPECT_EQ(t.env.core("visible-archive-icon"), QStringLiteral("1"));
    EXPECT_TRUE(AppValues::showArchiveIcon);
}

TEST(ChoiceDialogs, OpenOnTheStoredValueAndCancelWritesNothing)
{
    SettingTestEnv t;
    auto *automatic = open(new SettingAutomaticWidget(), 400);
    EXPECT_EQ(automatic->currentRow(), 1); // nothing stored: every day
    EXPECT_TRUE(automatic->row(1)->isChecked());
    automatic->chooseRow(0);
    QTest::mouseClick(automatic->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(closed(t));
    EXPECT_EQ(t.env.core("content-update-period"), QString());

    t.env.storage().saveCoreData(QStringLiteral("time-format"), QStringLiteral("24-hour"));
    auto *time = open(new SettingTimeWidget(), 330);
    EXPECT_EQ(time->currentRow(), 1);
    time->chooseRow(0);
    QTest::mouseClick(time->okButton(), Qt::LeftButton);
    ASSERT_TRUE(closed(t));
    EXPECT_EQ(t.env.core("time-format"), QStringLiteral("12-hour"));
}

TEST(LanguageDialog, BrasilIsStoredLowerCasedAndCheckedAgain)
{
    SettingTestEnv t;
    int applied = 0;
    auto *w = open(new SettingLanguageWidget([&] { ++applied; }));
    QTest::mouseClick(w->okButton(), Qt::LeftButton); // nothing chosen: nothing happens
    EXPECT_EQ(t.nav->depth(), 2);
    EXPECT_EQ(applied, 0);
    QTest::mouseClick(w->row(2), Qt::LeftButton);
    QTest::mouseClick(w->okButton(), Qt::LeftButton);
    ASSERT_TRUE(closed(t));
    EXPECT_EQ(applied, 1);
    ASSERT_TRUE(waitUntil([&] { return t.env.core("language-code") == QLatin1String("pt_br"); }));
    w = open(new SettingLanguageWidget({}));
    EXPECT_EQ(w->chosenRow(), 2);
    EXPECT_EQ(w->currentRow(), 2);
    Page::of(w)->closePage();
    setAppLanguage(QStringLiteral("en"));
}

TEST(UserAgentDialog, EmptyUnchangedAndControlCharactersKeepItOpen)
{
    SettingTestEnv t;
    t.env.openDataBox(QStringLiteral("p1"));
    AppConstants::USER_AGENT = QStringLiteral("Tarvik Player");
    auto *w = open(new SettingUserAgentWidget(), 400);
    const struct {
        QString text;
        bool valid;
    } refused[] = {
        {QStringLiteral("Tarvik Player"), true},
        {QString(), false},
        {QStringLiteral("VLC/3.0\nX-Forwarded-For: 1.2.3.4"), false},
    };
    for (const auto &c : refused) {
        w->input()->field()->setText(c.text);
        QTest::mouseClick(w->okButton(), Qt::LeftButton);
        EXPECT_EQ(t.nav->depth(), 2) << qPrintable(c.text);
        EXPECT_EQ(w->input()->isValid(), c.valid) << qPrintable(c.text);
    }
    EXPECT_EQ(t.env.data("user-agent"), QString());
    w->input()->field()->setText(QStringLiteral("VLC/3.0.18"));
    EXPECT_TRUE(w->input()->isValid());
    QTest::mouseClick(w->okButton(), Qt::LeftButton);
    ASSERT_TRUE(closed(t));
    EXPECT_EQ(t.env.data("user-agent"), QStringLiteral("VLC/3.0.18"));
    EXPECT_EQ(AppConstants::USER_AGENT, QStringLiteral("VLC/3.0.18"));
    AppConstants::USER_AGENT = QStringLiteral("Tarvik Player");
}

TEST(SubtitleDialog, LowSizeOpensAtTheMinimumAndColoursFollowThePicker)
{
    SettingTestEnv t;
    t.env.storage().saveCoreData(QStringLiteral("subtitle-size"), QStringLiteral("10"));
    auto *w = open(new SettingSubtitleWidget());
    EXPECT_EQ(w->sizeSlider()->value(), 20);
    EXPECT_EQ(w->backgroundColor(), QColor::fromRgba(0xDE000000u));
    // The picker changes the swatch and the preview at once; cancel brings the colour back.
    w->pickColor(false);
    auto *picker = t.topContent<ColorPickerWidget>();
    ASSERT_NE(picker, nullptr);
    const QRect wheel = picker->wheel()->rect();
    QTest::mouseClick(picker->wheel(), Qt::LeftButton, Qt::NoModifier, QPoint(wheel.width() - 20, wheel.width() / 2));
    EXPECT_NE(w->textColor(), QColor(Qt::white));
    const QColor picked = w->textColor();
    t.nav->top()->findChildren<NormalBtn *>().first()->activate(); // confirm
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.nav->depth() == 2; }, 10000));
    EXPECT_EQ(w->textColor(), picked);
    QTest::mouseClick(w->enableSwitch(), Qt::LeftButton);
    QTest::mouseClick(w->okButton(), Qt::LeftButton);
    ASSERT_TRUE(closed(t));
    EXPECT_EQ(t.env.core("subtitle-size"), QStringLiteral("20.0"));
    EXPECT_EQ(t.env.core("subtitle-enabled"), QStringLiteral("0"));
    EXPECT_EQ(t.env.core("subtitle-color"), QString::number(quint32(picked.rgba())));
    EXPECT_EQ(t.env.core("subtitle-background-color"), QString::number(0xDE000000u));
}

TEST(PictureDialog, BottomLeftWritesThree)
{
    SettingTestEnv t;
    auto *w = open(new SettingPictureWidget(), 350);
    EXPECT_EQ(w->position(), 0);
    EXPECT_EQ(w->sizeSlider()->value(), 400);
    QTest::mouseClick(w->positionTile(3), Qt::LeftButton);
    w->sizeSlider()->setValue(550);
    QTest::mouseClick(w->okButton(), Qt::LeftButton);
    ASSERT_TRUE(closed(t));
    EXPECT_EQ(t.env.core("pip-position"), QStringLiteral("3"));
    EXPECT_EQ(t.env.core("pip-size"), QStringLiteral("550.0"));
}

TEST(ClearDialog, ListsOnlyWatchedItemsAndSelectAllClearsThem)
{
    SettingTestEnv t;
    t.env.openDataBox(QStringLiteral("p1"));
    testsupport::await(locator<ContentBloc>().loadContents(t.service.m3uUrl()));
    ASSERT_TRUE(waitUntil([] { return locator<ContentBloc>().state().status == ContentProcessStatus::LOADED; }));
    const ContentState &state = locator<ContentBloc>().state();
    ASSERT_FALSE(state.movies.isEmpty());
    const QString movieId = state.movies.first()->id.toString();
    locator<ContentBloc>().watched(ContentsType::movie, movieId);
    ASSERT_TRUE(waitUntil([&] { return locator<ContentBloc>().state().movies.first()->watched; }));
    // A watched channel must not show up in the movie list.
    locator<ContentBloc>().watched(ContentsType::channel, state.channels.first()->id.toString());
    ASSERT_TRUE(waitUntil([&] { return locator<ContentBloc>().state().channels.first()->watched; }));

    auto *w = open(new SettingClearWidget(ContentsType::movie));
    ASSERT_EQ(w->list()->checkModel()->rowCount(), 1);
    EXPECT_EQ(w->list()->checkModel()->rows().front().id, movieId);
    EXPECT_EQ(w->allButton()->label(), appLocalizations().text(u"select_all").toUpper());
    QTest::mouseClick(w->allButton(), Qt::LeftButton);
    EXPECT_EQ(w->allButton()->label(), appLocalizations().text(u"clear_all").toUpper());
    QTest::mouseClick(w->okButton(), Qt::LeftButton);
    ASSERT_TRUE(closed(t));
    ASSERT_TRUE(waitUntil([&] { return !locator<ContentBloc>().state().movies.first()->watched; }));
    EXPECT_FALSE(t.env.items("watched-movies").contains(movieId));
    EXPECT_TRUE(locator<ContentBloc>().state().channels.first()->watched);
}

TEST(ContactDialog, ValidationOrderAndAFailureKeepsTheTexts)
{
    SettingTestEnv t;
    auto *w = open(new SettingContactWidget(), 550);
    const struct {
        const char *name, *email, *message;
        const char *toast;
        bool nameValid, emailValid, messageValid;
    } cases[] = {
        {"", "", "", "Please enter your name", false, true, true},
        {"Ann", "", "", "Please enter your email", true, false, true},
        {"Ann", "ann@example", "", "Email is invalid", true, false, true},
        {"Ann", "ann@example.com", "   ", "Please enter your message", true, true, false},
    };
    for (const auto &c : cases) {
        w->nameInput()->field()->setText(QString::fromLatin1(c.name));
        w->emailInput()->field()->setText(QString::fromLatin1(c.email));
        w->messageInput()->setPlainText(QString::fromLatin1(c.message));
        QTest::mouseClick(w->sendButton(), Qt::LeftButton);
        EXPECT_EQ(w->lastMessage(), QString::fromLatin1(c.toast));
        EXPECT_EQ(w->nameInput()->isValid(), c.nameValid) << c.toast;
        EXPECT_EQ(w->emailInput()->isValid(), c.emailValid) << c.toast;
        EXPECT_EQ(w->isMessageValid(), c.messageValid) << c.toast;
    }
    // The service cannot be reached: the dialog stays with what was typed.
    AppValues::apiUrl = QStringLiteral("http://127.0.0.1:1/api/");
    w->messageInput()->setPlainText(QStringLiteral("  It stutters.  "));
    QTest::mouseClick(w->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->lastMessage() == QLatin1String("Failed to send message to support"); }, 30000));
    EXPECT_EQ(t.nav->top(), Page::of(w));
    EXPECT_EQ(w->messageInput()->toPlainText(), QStringLiteral("  It stutters.  "));
    EXPECT_EQ(w->nameInput()->text(), QStringLiteral("Ann"));

    // Long texts stop at their limits.
    w->messageInput()->setPlainText(QString(400, QLatin1Char('x')));
    EXPECT_EQ(w->messageInput()->toPlainText().size(), 300);
    w->nameInput()->field()->setText(QString(150, QLatin1Char('n')));
    EXPECT_EQ(w->nameInput()->text().size(), 100);
}

TEST(ContactDialog, SentTextsAreTrimmedAndSuccessCloses)
{
    SettingTestEnv t;
    auto *w = open(new SettingContactWidget(), 550);
    w->nameInput()->field()->setText(QStringLiteral("  Ann "));
    w->emailInput()->field()->setText(QStringLiteral(" ann@example.com"));
    w->subjectInput()->field()->setText(QStringLiteral("Sound"));
    w->messageInput()->setPlainText(QStringLiteral("\nNo sound on channel 5 \n"));
    QTest::mouseClick(w->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(closed(t));
    ASSERT_TRUE(waitUntil([&] { return t.service.count(QStringLiteral("add_contact_us")) == 1; }));
    const QJsonObject sent = t.service.lastPayload(QStringLiteral("add_contact_us"));
    EXPECT_EQ(sent.value(QLatin1String("name")).toString(), QStringLiteral("Ann"));
    EXPECT_EQ(sent.value(QLatin1String("email")).toString(), QStringLiteral("ann@example.com"));
    EXPECT_EQ(sent.value(QLatin1String("subject")).toString(), QStringLiteral("Sound"));
    EXPECT_EQ(sent.value(QLatin1String("message")).toString(), QStringLiteral("No sound on channel 5"));
}

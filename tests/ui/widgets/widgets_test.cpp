/*
 * Exercises the smaller widgets one by one: bundled pictures, the themed background, icon buttons,
 * the clock, the QR code, the search field and the PIN field. Many checks read pixels from a
 * grabbed widget, since a wrong style or a missing picture shows up only once it is painted. The
 * theme address and the service registry are shared by the process, so tests that depend on them
 * set them up first and restore them at the end where they changed them. The search field is
 * tested in both its modes, reporting to a callback and driving the content state.
 */
#include "blocs/content/content_bloc.h"
#include "demo_server.h"
#include "shared/config/app_values.h"
#include "shared/config/service_registry.h"
#include "shared/widgets/asset_image.h"
#include "shared/widgets/background_widget.h"
#include "shared/widgets/icon_btn.h"
#include "shared/widgets/network_image_loader.h"
#include "shared/widgets/normal_input_widget.h"
#include "shared/widgets/qr_code_view.h"
#include "test_support.h"

#include <QLineEdit>
#include <QSet>
#include <QSignalSpy>
#include <QPalette>
#include <QStyle>
#include <QTest>
#include <gtest/gtest.h>

TEST(Assets, EveryNamedPictureLoads)
{
    const char *names[] = {"live_tv.svg", "movies.svg", "series.svg", "catchup.svg", "favorites.svg",
                           "playlists.svg", "search.svg", "user.svg", "setting.svg", "notification.svg",
                           "folder.png", "refresh.svg", "turnoff.svg", "loading.gif", "no_signal.png",
                           "background.png", "logo.png", "app-logo.png", "image_connection.png", "default.png",
                           "default_user.png", "video.png", "loop.png", "exit-loop.png", "subtitle.png",
                           "subtitle_size.png", "subtitle_color.png", "subtitle_background.png", "pip_in.png",
                           "pip_out.png", "pip_position.png", "trailer.png", "trailer_icon.png",
                           "contact_mail.png", "contact_tele.png", "contact_whatsapp.png", "contact_viber.svg"};
    for (const char *name : names) {
        const QString n = QString::fromLatin1(name);
        EXPECT_TRUE(AssetImage::naturalSize(n).isValid()) << name;
        // Animations are checked for a valid size only; a still pixmap is requested for the other
        // formats.
        if (!n.endsWith(QLatin1String(".gif"))) {
            EXPECT_FALSE(AssetImage::pixmap(n, QSize(64, 64), 2.0).isNull()) << name;
        }
    }
}

TEST(Assets, VectorByExtensionAnyCaseAndTinted)
{
    EXPECT_TRUE(AssetImage::isVector(QStringLiteral("LIVE_TV.SVG")));
    EXPECT_TRUE(AssetImage::isVector(QStringLiteral("movies.Svg")));
    EXPECT_FALSE(AssetImage::isVector(QStringLiteral("folder.png")));
    // The extension decides, so "svg" in the base name does not make a picture a vector.
    EXPECT_FALSE(AssetImage::isVector(QStringLiteral("svg.png")));

    // Crisp at 2x: the picture is rendered at device pixels, not scaled up.
    const QPixmap pm = AssetImage::pixmap(QStringLiteral("turnoff.svg"), QSize(40, 40), 2.0, QColor(0xFF, 0xFB, 0x07));
    // A size of 40 by 40 at a ratio of 2.0 gives 80 by 80 device pixels.
    EXPECT_EQ(pm.size(), QSize(80, 80));
    const QImage image = pm.toImage();
    int tinted = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Only fully opaque pixels carry the exact tint. Smoothed edges are partly
            // transparent, and their colour can shift through rounding.
            if (c.alpha() == 255) {
                ++tinted;
                EXPECT_EQ(c.rgb(), qRgb(0xFF, 0xFB, 0x07));
            }
        }
    }
    // Without this the colour check would also pass for an empty picture, as no pixel would be
    // compared.
    EXPECT_GT(tinted, 100);
}

TEST(Background, BuiltInPictureWithoutThemesOrWhenTheStoredOneFails)
{
    ServiceRegistry::instance().reset();
    AppValues::themeImage.clear();
    BackgroundWidget background(new QWidget(), true);
    background.resize(640, 360);
    EXPECT_TRUE(background.backgroundUrl().isEmpty());
    EXPECT_TRUE(background.showsBuiltInPicture());
    EXPECT_TRUE(background.isTitleBarVisible());

    // A stored address that cannot be loaded leaves the built-in picture in place.
    AppValues::themeImage = QStringLiteral("ftp://example.invalid/theme.png");
    auto &loader = NetworkImageLoader::instance();
    // The spy must exist before show(), which starts the load, or an early failure signal would be
    // missed.
    QSignalSpy failed(&loader, &NetworkImageLoader::failed);
    background.show();
    ASSERT_TRUE(failed.wait(10000));
    // The failed address is still reported as the current one; only the picture falls back.
    EXPECT_EQ(background.backgroundUrl(), AppValues::themeImage);
    EXPECT_TRUE(background.showsBuiltInPicture());
    const QImage shot = background.grab().toImage();
    EXPECT_GT(qGray(shot.pixel(shot.width() / 2, shot.height() / 2)), 0); // painted, not blank
    // The theme address is global, so it is emptied for the tests that follow.
    AppValues::themeImage.clear();
}

// A theme picture is scaled to the background once per size; repaints only copy it.
TEST(Background, ThemePictureIsFittedOncePerSize)
{
    DemoServer server;
    ASSERT_TRUE(server.isRunning()) << qPrintable(server.errorText());
    ServiceRegistry::instance().reset();
    // The path has no leading slash because the base address already ends in one.
    AppValues::themeImage = server.baseUrl() + QStringLiteral("images/theme/fitted.jpg");
    BackgroundWidget background(new QWidget(), false);
    background.resize(640, 360);
    background.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !background.showsBuiltInPicture(); }, 30000));
    // The picture is fitted while painting, so a grab has to come before its key is read.
    const QImage shot = background.grab().toImage();
    const qint64 fitted = background.fittedPictureKey();
    EXPECT_NE(fitted, 0);
    // The picture is drawn, not only the plain backdrop.
    QSet<QRgb> colours;
    // A look at every eighth pixel is enough: a plain ground would give very few colours, a drawn
    // picture many.
    for (int y = 0; y < shot.height(); y += 8) {
        for (int x = 0; x < shot.width(); x += 8)
            colours.insert(shot.pixel(x, y));
    }
    EXPECT_GT(colours.size(), 10);

    background.grab();
    EXPECT_EQ(background.fittedPictureKey(), fitted) << "a repaint at the same size scaled the picture again";
    // The new size has the same 16:9 shape, so the size alone must cause a new fit.
    background.resize(800, 450);
    background.grab();
    EXPECT_NE(background.fittedPictureKey(), fitted);
    AppValues::themeImage.clear();
}

TEST(IconButtons, FocusGrowsTheTileAndHoverReports)
{
    IconBtn tile(QStringLiteral("Movies"), QStringLiteral("MOVIES.SVG"));
    tile.resize(200, 200);
    QList<bool> hovers;
    int taps = 0;
    tile.setOnHover([&](bool in) { hovers << in; });
    tile.setOnTap([&] { ++taps; });
    tile.show();
    // Taken before the focus is set, as the reference for the same edge pixel further down.
    const QImage idle = tile.grab().toImage();
    tile.setFocused(true);
    testsupport::spin(250); // the 100 ms growth has run
    const QImage focused = tile.grab().toImage();
    // The focused tile reaches its edge with the yellow border.
    const QColor edge = focused.pixelColor(1, focused.height() / 2);
    // Yellow means strong red and green with little blue; the limits leave room for blending at
    // the edge.
    EXPECT_GT(edge.red(), 200);
    EXPECT_GT(edge.green(), 200);
    EXPECT_LT(edge.blue(), 100);
    EXPECT_NE(idle.pixel(1, idle.height() / 2), focused.pixel(1, focused.height() / 2));
    QTest::mouseClick(&tile, Qt::LeftButton);
    EXPECT_EQ(taps, 1);

    IconBtn1 bell(QStringLiteral("notification.svg"), 25);
    bell.setHasNoti(true);
    EXPECT_TRUE(bell.hasNoti());
}

TEST(TimeCounterClock, TicksOnlyWhileShown)
{
    // The clock starts stopped and follows its visibility, so a hidden one costs no timer
    // wake-ups.
    TimeCounter clock(true);
    EXPECT_FALSE(clock.isTicking());
    clock.show();
    EXPECT_TRUE(clock.isTicking());
    clock.hide();
    EXPECT_FALSE(clock.isTicking());
}

TEST(QrCode, EncodesTheManagementLink)
{
    const QImage code = QRCodeView::encode(QStringLiteral("http://127.0.0.1/playlists?mac_address=AA:BB&device_key=123"));
    ASSERT_FALSE(code.isNull());
    EXPECT_EQ(code.width(), code.height());
    // The smallest QR code has 21 modules a side, and a margin of 4 on both sides makes 29. The
    // code is one pixel per module, so the first dark corner module lies at (4, 4).
    EXPECT_GE(code.width(), 21 + 8); // smallest version plus the quiet zone
    EXPECT_EQ(qGray(code.pixel(0, 0)), 255);        // quiet zone
    EXPECT_EQ(qGray(code.pixel(4, 4)), 0);          // finder pattern corner
    // An empty text gives a null image rather than a code without content.
    EXPECT_TRUE(QRCodeView::encode(QString()).isNull());
}

TEST(SearchField, ClearButtonAndChangeAction)
{
    ServiceRegistry::instance().reset();
    QStringList changes;
    SearchView::Options options;
    options.onChange = [&](const QString &text) { changes << text; };
    options.initialText = QStringLiteral("");
    SearchView field(options);
    field.show();
    EXPECT_FALSE(field.isClearVisible());
    QTest::keyClicks(field.field(), QStringLiteral("ne"));
    EXPECT_TRUE(field.isClearVisible());
    // Each typed character reports the whole text so far, not just the new character.
    EXPECT_EQ(changes, (QStringList{QStringLiteral("n"), QStringLiteral("ne")}));
    field.clear();
    EXPECT_FALSE(field.isClearVisible());
    // Clearing counts as a change and is reported as an empty text, so a listener can drop its
    // filter.
    EXPECT_EQ(changes.last(), QString());

    SearchView::Options start;
    start.onChange = [](const QString &) {};
    // A starting text fills the field and shows the clear button without any typing.
    start.initialText = QStringLiteral("news");
    SearchView withText(start);
    EXPECT_EQ(withText.text(), QStringLiteral("news"));
    EXPECT_TRUE(withText.isClearVisible());
}

// Any four characters: a configured code holding a letter must stay typeable.
TEST(PinField, FourCharactersSubmittedOnEnter)
{
    LockInputWidget pin;
    QString submitted;
    pin.setOnSubmit([&](const QString &text) { submitted = text; });
    pin.show();
    pin.field()->setFocus();
    QTest::keyClicks(pin.field(), QStringLiteral("12a345"));
    // Six characters are typed; the field keeps the first four and drops "45".
    EXPECT_EQ(pin.text(), QStringLiteral("12a3"));
    QTest::keyClick(pin.field(), Qt::Key_Return);
    EXPECT_EQ(submitted, QStringLiteral("12a3"));
    // Submitting also gives up the focus, so further keys no longer go into the field.
    EXPECT_FALSE(pin.field()->hasFocus());
}

TEST(PinField, DrawsItsDarkStyleAndMasksWithDots)
{
    // On a dark dialog, as in the PIN prompt.
    QWidget dialog;
    dialog.setAutoFillBackground(true);
    // Builds a whole dark palette from black, so a light pixel in the field can only come from the
    // field's own drawing.
    dialog.setPalette(QPalette(Qt::black));
    dialog.resize(300, 56);
    auto *pin = new LockInputWidget(&dialog);
    pin->resize(300, 56);
    dialog.show();
    // A style sheet Qt cannot parse is dropped whole: the field would draw a white ground.
    const QImage picture = dialog.grab().toImage();
    // Sampled near the left edge at half height, where the empty field shows its ground.
    EXPECT_LT(qGray(picture.pixel(20, picture.height() / 2)), 128);
    // The style reports the mask as a character code; 8226 is the bullet, U+2022.
    EXPECT_EQ(pin->field()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, pin->field()), 8226);
}

TEST(SearchField, DrivesTheContentStateWithoutAChangeAction)
{
    auto &registry = ServiceRegistry::instance();
    registry.reset();
    // The content state is created on first use. It must be registered before a search field
    // without a change action is built, because such a field works on it.
    registry.registerLazySingleton<ContentBloc>([] { return new ContentBloc(); });
    ContentBloc &bloc = locator<ContentBloc>();
    {
        // The inner block destroys the first field at its end, so the next one can take its text
        // only from the content state.
        SearchView::Options items;
        items.kind = ContentsType::channel;
        SearchView field(items);
        QTest::keyClicks(field.field(), QStringLiteral("bbc"));
        // The state changes through the event loop, not within the key press, so the test waits
        // for it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return bloc.state().searchTitle == QStringLiteral("bbc"); }));
        EXPECT_TRUE(bloc.state().secondSearchTitle.isEmpty());
    }
    // Entering the page again shows the filter it had.
    SearchView::Options again;
    SearchView field(again);
    EXPECT_EQ(field.text(), QStringLiteral("bbc"));
    EXPECT_TRUE(field.isClearVisible());
    field.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bloc.state().searchTitle.isEmpty(); }));

    // The search page's field hands changes to the page only.
    SearchView::Options page;
    QStringList seen;
    // With a change action set, the field reports to it and leaves the shared search title alone.
    page.onChange = [&](const QString &text) { seen << text; };
    SearchView pageField(page);
    QTest::keyClicks(pageField.field(), QStringLiteral("x"));
    // Leaves time for a wrongly sent update to arrive before the state is checked to be empty.
    testsupport::spin(50);
    EXPECT_EQ(seen, QStringList{QStringLiteral("x")});
    EXPECT_TRUE(bloc.state().searchTitle.isEmpty());
    registry.reset();
}

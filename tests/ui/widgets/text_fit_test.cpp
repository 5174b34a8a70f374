/*
 * Checks that texts are readable in the space they get: the search for clipped texts, line
 * wrapping with an ellipsis, and letter spacing that is dropped for scripts whose letters join.
 * The fit check works on real widgets, built under a small root, shown and then scanned. The last
 * two tests cover the video file dialog, its colours and its starting folder.
 */
#include "shared/widgets/text_fit.h"

#include "l10n/app_localizations.h"
#include "platform/desktop/file_picker.h"
#include "shared/theme/app_fonts.h"

#include "shared/widgets/elided_label.h"
#include "shared/widgets/normal_btn.h"
#include "shared/widgets/text_btn.h"
#include "test_support.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString kLong = QStringLiteral("Alle Benachrichtigungen löschen und noch viel mehr Text");

} // namespace

// The fit check must catch a cut text and accept texts that fit, wrap or are elided readably.
TEST(TextFit, FindsCutTextsAndAcceptsFittingWrappedAndElidedOnes)
{
    // Each case builds one widget under the root and says whether its text should be reported as
    // cut. An elided or wrapped text counts as readable, so only text lost without a sign is
    // expected in the result.
    const struct {
        const char *what;
        std::function<void(QWidget *)> build;
        bool cut;
    } cases[] = {
        {"one-line label narrower than its text",
         [](QWidget *root) { (new QLabel(kLong, root))->setGeometry(0, 0, 60, 30); }, true},
        {"one-line label wide enough",
         [](QWidget *root) { (new QLabel(QStringLiteral("OK"), root))->setGeometry(0, 0, 100, 30); }, false},
        {"wrapping label given the height it needs",
         [](QWidget *root) {
             auto *l = new QLabel(kLong, root);
             l->setWordWrap(true);
             // Asks the label itself how tall it must be at 120 px, so the case holds for whatever
             // font is in use.
             l->setGeometry(0, 0, 120, l->heightForWidth(120));
         },
         false},
        {"wrapping label without the height",
         [](QWidget *root) {
             auto *l = new QLabel(kLong, root);
             l->setWordWrap(true);
             l->setGeometry(0, 0, 120, 20);
         },
         true},
        {"label pushed out of its parent",
         [](QWidget *root) { (new QLabel(QStringLiteral("OK"), root))->setGeometry(350, 0, 100, 30); }, true},
        {"elided label",
         [](QWidget *root) { (new ElidedLabel(kLong, root))->setGeometry(0, 0, 80, 30); }, false},
        {"button with a long label",
         [](QWidget *root) {
             auto *b = new NormalBtn(kLong, root);
             b->setFixedButtonWidth(90);
             b->move(0, 0);
         },
         false},
        {"text button wrapping to two lines",
         [](QWidget *root) {
             auto *b = new TextBtn(QStringLiteral("Alle Benachrichtigungen löschen"), root);
             b->setGeometry(0, 0, 200, b->heightForWidth(200));
         },
         false},
    };
    for (const auto &c : cases) {
        QWidget root;
        // The root is 400 px wide, so the label placed at x = 350 with a width of 100 ends at 450
        // and is cut by its parent, although its own box is wide enough.
        root.resize(400, 200);
        c.build(&root);
        root.show();
        testsupport::spin(5);
        const QStringList found = TextFit::clippedTexts(&root);
        EXPECT_EQ(!found.isEmpty(), c.cut) << c.what << ": " << found.join(QLatin1Char('\n')).toStdString();
    }
}

TEST(TextFit, WrapLinesElidesOnlyTheLastLine)
{
    QFont font(QStringLiteral("Roboto"));
    font.setPixelSize(16);
    const QStringList two = TextFit::wrapLines(kLong, font, 160, 2);
    ASSERT_EQ(two.size(), 2);
    // The ellipsis character marks the shortened last line; isElided() compares the lines with the
    // full text to tell the same thing.
    EXPECT_TRUE(two[1].endsWith(QChar(0x2026)));
    EXPECT_TRUE(TextFit::isElided(two, kLong));
    // At 2000 px the text fits on one line, so the limit of two lines is not reached and the text
    // comes back whole.
    const QStringList all = TextFit::wrapLines(kLong, font, 2000, 2);
    EXPECT_EQ(all, QStringList{kLong});
    EXPECT_FALSE(TextFit::isElided(all, kLong));
}

TEST(TextFit, JoinedScriptsGetNoLetterSpacing)
{
    // Spacing would pull apart the joined letters of Arabic and Hindi, so their themes must have
    // none, while the other languages keep it.
    const struct {
        const char *language;
        bool spaced;
    } languages[] = {{"de", true}, {"ar", false}, {"hi", false}, {"el", true}, {"zh", true}};
    for (const auto &l : languages) {
        setAppLanguage(QString::fromLatin1(l.language));
        EXPECT_EQ(AppFonts::textDarkTheme().titleMedium.letterSpacing() != 0.0, l.spaced) << l.language;
    }
    // The language is shared by the whole process. English is set again because the checks below
    // need a font that has spacing to begin with.
    setAppLanguage(QStringLiteral("en"));
    const QFont spaced = AppFonts::textDarkTheme().titleMedium;
    ASSERT_NE(spaced.letterSpacing(), 0.0);
    // Here the text decides, not the language: an Arabic or Hindi title shown in the English
    // interface loses its spacing too.
    EXPECT_EQ(AppFonts::forText(spaced, QStringLiteral("إشعار جديد")).letterSpacing(), 0.0);
    EXPECT_EQ(AppFonts::forText(spaced, QStringLiteral("सूचनाएँ")).letterSpacing(), 0.0);
    EXPECT_EQ(AppFonts::forText(spaced, QStringLiteral("Notifications")).letterSpacing(), spaced.letterSpacing());
}

// The local-file picker is drawn in the window's dark colours, not the light default.
TEST(FilePicker, VideoDialogIsDark)
{
    std::unique_ptr<QFileDialog> dialog(FilePicker::createVideoDialog(nullptr));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_TRUE(dialog->nameFilters().join(QString()).contains(QStringLiteral("*.mp4")));
#ifndef Q_OS_WIN
    // The Qt-drawn dialog is required here, because a native one would not follow the
    // application's colours and could not be grabbed.
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    testsupport::spin(50);
    const QImage picture = dialog->grab().toImage();
    qint64 sum = 0;
    int count = 0;
    // Samples every fourth pixel in both directions, about one in sixteen. Lightness runs from 0
    // to 255, so a mean below 70 leaves room for light text and icons on a dark ground.
    for (int y = 0; y < picture.height(); y += 4) {
        for (int x = 0; x < picture.width(); x += 4) {
            sum += QColor(picture.pixel(x, y)).lightness();
            ++count;
        }
    }
    ASSERT_GT(count, 0);
    EXPECT_LT(sum / count, 70) << "mean lightness of the dialog";
#endif
}

TEST(FilePicker, StartsInAnExistingFolderWithAnEmptyName)
{
    std::unique_ptr<QFileDialog> dialog(FilePicker::createVideoDialog(nullptr));
    EXPECT_TRUE(dialog->directory().exists());
    // The dialog may report nothing, its folder or a real file as selected; a name that does not
    // exist is the one result refused.
    EXPECT_TRUE(dialog->selectedFiles().isEmpty() || QFileInfo(dialog->selectedFiles().first()).isDir()
                || QFileInfo::exists(dialog->selectedFiles().first()));
}

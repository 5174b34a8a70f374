#include <QApplication>
#include <QByteArray>
#include <clocale>
#include <gtest/gtest.h>

// Every test binary gets a QApplication so that event loops, timers and widgets work; without a
// display the offscreen platform is used, GL tests run under xvfb-run and set their own.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the cases (test discovery) needs no application, and so no display.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}

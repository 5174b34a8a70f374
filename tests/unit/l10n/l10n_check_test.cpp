/*
 * Runs the table check script cmake/l10n_check.cmake in a CMake child process and compares its
 * verdict and printed text with what each set of tables should give. runCheck writes the tables
 * into a temporary folder, passes that folder as L10N_DIR and hands back a CheckRun with the
 * result and the output. The one test walks a list of cases through it, so runs share nothing but
 * the English reference table.
 */
#include "test_support.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct CheckRun
{
    bool passed = false;
    QString output;
};

// Runs the build's table check over a folder holding the given tables.
CheckRun runCheck(const std::vector<std::pair<QString, QByteArray>> &tables)
{
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    // Each file is closed, and so written out, when its QFile leaves the loop body, before CMake
    // starts to read the folder.
    for (const auto &[name, content] : tables) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QProcess cmake;
    // CMake writes errors to standard error, so both streams are joined for the message search to
    // find them.
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    cmake.start(QStringLiteral(TARVIK_CMAKE_COMMAND),
                {QStringLiteral("-DL10N_DIR=%1").arg(dir.path()), QStringLiteral("-P"),
                 testsupport::sourcePath(QStringLiteral("cmake/l10n_check.cmake"))});
    EXPECT_TRUE(cmake.waitForFinished(30000));
    // The exit code means something only after a normal exit; a crashed process counts as not
    // passed.
    return {cmake.exitStatus() == QProcess::NormalExit && cmake.exitCode() == 0,
            QString::fromUtf8(cmake.readAll())};
}

const QByteArray kEnglish = "# reference\nyes=Yes\nno=No\ncast=Cast:\n";

} // namespace

TEST(L10nBuildCheck, AcceptsCompleteTablesAndFailsOnKeyMismatch)
{
    struct Case
    {
        const char *name;
        std::vector<std::pair<QString, QByteArray>> tables;
        bool passes;
        const char *message;
    };
    // Other tables must match the English keys exactly, whereas pt_BR may lack some but may not
    // add one: yes alone passes, talvez fails.
    const Case cases[] = {
        {"complete, any order, semicolons and brackets in texts",
         {{"en.properties", kEnglish}, {"el.properties", "cast=Ηθοποιοί:\nno=Όχι; [x]\nyes=Ναι\\\n"}},
         true, ""},
        {"Brazilian table with a subset", {{"en.properties", kEnglish}, {"pt_BR.properties", "yes=Sim\n"}}, true, ""},
        {"missing key", {{"en.properties", kEnglish}, {"fr.properties", "yes=Oui\nno=Non\n"}}, false,
         "fr.properties: lacks key cast"},
        {"extra key", {{"en.properties", kEnglish}, {"de.properties", "yes=Ja\nno=Nein\ncast=Besetzung:\nmaybe=Vielleicht\n"}},
         false, "de.properties: key maybe is not in en.properties"},
        {"Brazilian extra key", {{"en.properties", kEnglish}, {"pt_BR.properties", "talvez=Talvez\n"}}, false,
         "pt_BR.properties: key talvez is not in en.properties"},
        {"malformed line", {{"en.properties", kEnglish}, {"it.properties", "yes=Sì\nno = No\ncast=Cast:\n"}}, false,
         "it.properties line 2: expected key=value"},
        {"duplicate key", {{"en.properties", kEnglish}, {"sv.properties", "yes=Ja\nno=Nej\nyes=Japp\ncast=Roller:\n"}},
         false, "duplicate key yes"},
        {"unknown language", {{"en.properties", kEnglish}, {"xx.properties", kEnglish}}, false,
         "xx.properties: not one of the interface languages"},
        {"no English table", {{"fr.properties", "yes=Oui\n"}}, false, "en.properties is missing"},
    };
    for (const Case &c : cases) {
        const CheckRun run = runCheck(c.tables);
        EXPECT_EQ(run.passed, c.passes) << c.name << "\n" << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(QString::fromUtf8(c.message))) << c.name << "\n" << run.output.toStdString();
    }
}


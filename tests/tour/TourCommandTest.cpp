// The two tour programs on their command line: usage on --help, and a
// screen, stop, option or size they do not know stops them with exit 2
// (pictured at another size or not at all, a tour would pass unnoticed).
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

Run run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Run result;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

} // namespace

TEST(TourCommandTest, HelpGivesUsageAndAnythingUnknownStopsWithTwo)
{
    const struct
    {
        const char *name;
        QString program;
        QStringList arguments;
        int exitCode;
        QString says; // in the output (usage) or the errors
    } cases[] = {
        {"demo tour: help", QStringLiteral(ORBIT_TOUR), {QStringLiteral("--help")}, 0, QStringLiteral("usage: orbit-tour")},
        {"demo tour: unknown screen", QStringLiteral(ORBIT_TOUR), {QStringLiteral("no-such-screen")}, 2,
         QStringLiteral("no-such-screen")},
        {"demo tour: unknown option", QStringLiteral(ORBIT_TOUR), {QStringLiteral("--colour")}, 2,
         QStringLiteral("--colour")},
        {"demo tour: absurd size", QStringLiteral(ORBIT_TOUR), {QStringLiteral("--screen"), QStringLiteral("10x10")}, 2,
         QStringLiteral("10x10")},
        {"demo tour: malformed size", QStringLiteral(ORBIT_TOUR), {QStringLiteral("--screen=big")}, 2,
         QStringLiteral("big")},
        {"app tour: help", QStringLiteral(ORBIT_APP_TOUR), {QStringLiteral("--help")}, 0,
         QStringLiteral("usage: orbit-app-tour")},
        {"app tour: unknown stop", QStringLiteral(ORBIT_APP_TOUR), {QStringLiteral("no-such-stop")}, 2,
         QStringLiteral("no-such-stop")},
        {"app tour: absurd size", QStringLiteral(ORBIT_APP_TOUR), {QStringLiteral("--screen"), QStringLiteral("10x10")}, 2,
         QStringLiteral("10x10")},
        {"app tour: malformed size", QStringLiteral(ORBIT_APP_TOUR), {QStringLiteral("--screen"), QStringLiteral("big")},
         2, QStringLiteral("big")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = run(c.program, c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err.toStdString();
        const QString shown = c.exitCode == 0 ? result.out : result.err;
        EXPECT_TRUE(shown.contains(c.says)) << shown.toStdString();
        if (c.exitCode != 0) {
            EXPECT_TRUE(result.err.contains(QStringLiteral("usage:"))) << "no usage after the error";
            // It stops: it says nothing of a size it would go on with.
            EXPECT_FALSE(result.err.contains(QStringLiteral("using"))) << result.err.toStdString();
        }
    }
    // A name it knows still lists and pictures.
    const auto listed = run(QStringLiteral(ORBIT_TOUR), {QStringLiteral("--list")});
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_FALSE(listed.out.trimmed().isEmpty());
}

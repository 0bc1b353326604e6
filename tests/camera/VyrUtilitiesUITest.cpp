/*
 * Checks the helpers that turn a name into a path within a folder, build a message box, and show
 * and stop a progress alert. The path checks run one table of names against both folders, and the
 * widget checks run with and without a spinner. Widgets are looked up as children of what the
 * helpers return, so object names and geometry are part of what is fixed here. An alert has to be
 * stopped before the next one is made, because the visible alert is shared.
 */
#include "camera/VyrUtilitiesUI.h"

#include "platform/foundation/Sandbox.h"
#include "platform/ui/AlertView.h"

#include "support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>

#include <gtest/gtest.h>

#include <memory>

// A component from outside must never name a file outside its folder.
TEST(VyrUtilitiesUITest, PathsStayInsideTheirFolder)
{
    // Each slash and a leading dot turn into an underscore, while other dots stay. So
    // "../../etc/passwd" becomes "_._.._etc_passwd", a single file name with no folder to climb
    // through.
    const struct { const char *name; QString component; QString expectedName; } cases[] = {
        {"plain name", QStringLiteral("clip.h264"), QStringLiteral("clip.h264")},
        {"parent folder", QStringLiteral(".."), QStringLiteral("_.")},
        {"climbs out", QStringLiteral("../../etc/passwd"), QStringLiteral("_._.._etc_passwd")},
        {"absolute", QStringLiteral("/etc/passwd"), QStringLiteral("_etc_passwd")},
        {"nested", QStringLiteral("a/b.txt"), QStringLiteral("a_b.txt")},
    };
    const struct { const char *name; QString folder; QString (*path)(const QString &); } folders[] = {
        {"documents", platform::Sandbox::documents(), &VyrUtilitiesUI::documentsPath},
        {"bundle", QCoreApplication::applicationDirPath(), &VyrUtilitiesUI::bundlePath},
    };
    for (const auto &f : folders) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.path(QString()), f.folder) << "an empty component names the folder";
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            const QFileInfo info(f.path(c.component));
            EXPECT_EQ(QDir::cleanPath(info.absolutePath()), QDir::cleanPath(f.folder));
            EXPECT_EQ(info.fileName(), c.expectedName);
        }
    }
}

TEST(VyrUtilitiesUITest, MessageBoxLayoutAndPlainText)
{
    for (const bool activity : {false, true}) {
        SCOPED_TRACE(activity ? "with spinner" : "without spinner");
        // The caller owns the box, so the `unique_ptr` deletes it together with its children at
        // the end of each round.
        const std::unique_ptr<QWidget> box(VyrUtilitiesUI::ShowMsg(QStringLiteral("<b>连接中</b>"), activity));
        EXPECT_FALSE(box->isVisible()) << "returned, not shown";
        EXPECT_EQ(box->size(), QSize(160, 90));
        const auto *label = box->findChild<QLabel *>();
        ASSERT_TRUE(label);
        EXPECT_EQ(label->geometry(), QRect(10, 35, 140, 50));
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << "message text is never read as markup";
        EXPECT_EQ(label->text(), QStringLiteral("<b>连接中</b>"));
        const auto *spinner = box->findChild<QWidget *>(QStringLiteral("activityIndicator"));
        EXPECT_EQ(spinner != nullptr, activity);
        if (spinner) {
            // Compares centres only, so the spinner may have another size than 20 by 20 as long as
            // it sits around (79, 29).
            EXPECT_EQ(spinner->geometry().center(), QRect(70, 20, 20, 20).center());
        }
    }
}

TEST(VyrUtilitiesUITest, ProgressionAlertShowsAndStops)
{
    for (const bool activity : {true, false}) {
        SCOPED_TRACE(activity ? "spinner" : "progress bar");
        // A `QPointer` becomes null when the alert is deleted, which lets the test watch for the
        // deletion without touching a dead object.
        QPointer<platform::AlertView> alert =
            VyrUtilitiesUI::createProgressionAlertWithMessage(QStringLiteral("正在加载"), activity);
        ASSERT_TRUE(alert);
        EXPECT_EQ(platform::AlertView::visibleAlert(), alert.data());
        EXPECT_EQ(alert->title(), QStringLiteral("正在加载"));
        EXPECT_EQ(alert->numberOfButtons(), 0);
        EXPECT_EQ(alert->findChild<QWidget *>(QStringLiteral("activityIndicator")) != nullptr, activity);
        EXPECT_EQ(alert->findChild<QProgressBar *>() != nullptr, !activity);

        VyrUtilitiesUI::StopProgressionAlert(alert);
        // The alert stops being the visible one at once, but the object may be deleted a little
        // later, hence the wait on the next line.
        EXPECT_EQ(platform::AlertView::visibleAlert(), nullptr);
        EXPECT_SOON(alert.isNull(), 2000);
    }
    // Null is an accepted argument; the test passes this step by returning from the call.
    VyrUtilitiesUI::StopProgressionAlert(nullptr);
}

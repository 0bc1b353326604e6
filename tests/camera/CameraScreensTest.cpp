// The classroom camera screens against a private emulator (school server and
// camera cloud): the list with an offline camera, playing, switching and
// stopping real decoded pictures, the offline alert, the call alert, and the
// director setting and creating the school's video contact.
#include "camera/CameraModel.h"
#include "camera/CameraScreens.h"
#include "camera/LQChoseLinkerViewController.h"
#include "camera/LQDeviceTree.h"
#include "camera/LQMonitorDisplayView.h"
#include "camera/LQMonitorVideoService.h"
#include "camera/LQNewLinkerViewController.h"
#include "camera/LQPlayItemCell.h"
#include "camera/LQPlayingViewController.h"
#include "camera/LQVyrSDKWrapper.h"
#include "camera/TreeNode.h"

#include "VyrSDK/VyrService/Internal/VyrTreeNodeData.h"

#include "ui/ScreenRegistry.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/DeviceOrientation.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PhoneWindow.h"
#include "platform/ui/ProgressHUD.h"
#include "service/LQHttpDownload.h"
#include "service/Preference.h"
#include "service/ServiceConfig.h"
#include "support/SignedInEmulatorTest.h"
#include "ui/LQNavigationController.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Drives the camera screens inside a phone window and checks what they show, what the server
// stored, or both. A fixture test signs in first, adds the camera cloud where it needs relays or
// pictures, then opens the screen and waits for its list before asking for cells. Lists, pictures
// and saves arrive later, so results are polled with a time limit. The camera cloud login lives in
// a singleton shared by the fixture's tests and ends with the suite. The plain tests check texts,
// view states and stored screenshots without signing in.
constexpr int kPictureWaitMs = 20000;

// A screen at the bottom of the stack, so the camera screen is pushed as the
// home grid pushes it.
class RootScreen final : public platform::ViewController
{
};

// Reads only the HUDs visible at this moment, so a caller has to ask while the message it expects
// is still up.
QStringList hudTexts()
{
    QStringList texts;
    for (auto *hud : platform::ProgressHUD::visibleHUDs())
        texts.append(hud->labelText());
    return texts;
}

// Adds the camera cloud login, the pushed camera screen and a record of opened addresses to the
// signed-in base. gtest builds a new object for each test, so whatever must outlast a test is
// static or lives in a singleton.
class CameraScreensTest : public SignedInEmulatorTest
{
protected:
    static void SetUpTestSuite()
    {
        // openCameraScreen makes the screen by class name through ScreenRegistry, so the
        // registration has to come before the first test.
        registerCameraScreens();
        SignedInEmulatorTest::SetUpTestSuite();
    }

    static void TearDownTestSuite()
    {
        // The login is kept from test to test, so the logout waits for the end of the suite.
        LQVyrSDKWrapper::shareInstance()->logout();
        SignedInEmulatorTest::TearDownTestSuite();
    }

    void SetUp() override
    {
        SignedInEmulatorTest::SetUp();
        m_opened.clear();
        // The handler is static but captures this fixture object, so every SetUp installs its own.
        // Addresses land in m_opened, where a test can compare them.
        LQPlayingViewController::setOpenUrlHandler([this](const QUrl &url) { m_opened.append(url); });
    }

    void TearDown() override
    {
        dismissAlerts();
        // Button indexes start at 0, so a sheet with three buttons is closed with index 2, its
        // last one, and without animation.
        for (auto *sheet : platform::ActionSheet::visibleSheets())
            sheet->dismissWithClickedButtonIndex(sheet->numberOfButtons() - 1, false);
        if (m_window) {
            // Leaving the screen stops its camera; wait for the stop.
            auto *wrapper = LQVyrSDKWrapper::shareInstance();
            m_window.reset();
            // The wrapper is shared, so a stop still running here would reach into the next test's
            // login or playback.
            EXPECT_SOON(!wrapper->isStopping(), 8000);
        }
        SignedInEmulatorTest::TearDown();
    }

    // Signs in from a known phone with the school and the director's flag the
    // home screen would have stored.
    void signIn(const QString &phone)
    {
        QJsonObject reply;
        // The assignment sits inside the macro so that a fatal failure in the base sign-in leaves
        // this helper before the defaults are written from an empty reply. It returns from this
        // helper only, not from the calling test.
        ASSERT_NO_FATAL_FAILURE(reply = SignedInEmulatorTest::signIn(phone, QStringLiteral("CAMERA-TEST")));
        auto &defaults = platform::UserDefaults::standard();
        defaults.setString(LQMonitorVideoService::kSchoolIdKey, QStringLiteral("1"));
        // Stored before the screen opens, because the screen offers its contact menu to a director
        // and not to a teacher.
        defaults.setString(LQPlayingViewController::kIsDirectorKey, reply.value("isDirector").toString());
    }

    // The camera cloud of the same emulator, as the shell signs in after login.
    void signInCameraCloud()
    {
        auto *wrapper = LQVyrSDKWrapper::shareInstance();
        // Works on a copy and writes it back, so settings other than the hosts and the port keep
        // their values. This runs before the early return below, so the settings are applied again
        // even when the login is kept.
        auto settings = wrapper->settings();
        settings.hosts = {QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1")};
        settings.port = emulator().port(QStringLiteral("camera_discovery"));
        wrapper->setSettings(settings);
        if (s_cameraCloudSignedIn)
            return;
        bool done = false;
        bool ok = false;
        const QString account = ServiceConfig::cameraCloudAccount();
        wrapper->loginWithUserName(
            account, account, [&] { done = ok = true; }, [&](const platform::Error &) { done = true; });
        // Both callbacks set done and only success sets ok. A refused login therefore ends the
        // wait at once and fails on the next check, instead of using up the 15 seconds.
        ASSERT_SOON(done, 15000);
        ASSERT_TRUE(ok);
        // Set only after a successful login, so a test that follows a failed one tries again.
        s_cameraCloudSignedIn = true;
    }

    LQPlayingViewController *openCameraScreen()
    {
        show(new RootScreen);
        // The cast gives nullptr both for a screen that was not made and for one of another class,
        // so a single check covers the two cases.
        auto *screen = qobject_cast<LQPlayingViewController *>(
            ScreenRegistry::make(LQPlayingViewController::kClassName, {}, QStringLiteral("课堂视频")));
        // gtest's ASSERT macros need a function returning void, hence EXPECT with an explicit
        // return here. Callers follow up with ASSERT_NE on the result.
        EXPECT_NE(screen, nullptr);
        if (!screen)
            return nullptr;
        return push(screen);
    }

    // Each camera is a section with one row, so the section picks the camera and the row is 0.
    // Calling this moves the table: the row is scrolled into view first, because a table view
    // keeps cells for the rows on screen. A cell fetched earlier may need fetching again.
    static LQPlayItemCell *cellOf(LQPlayingViewController *screen, int section)
    {
        const auto path = platform::IndexPath::forRow(0, section);
        // Without animation the row is already in place when the cell is read in the next
        // statement.
        screen->tableView()->scrollToRowAtIndexPath(path, platform::TableViewScrollPosition::None, false);
        return qobject_cast<LQPlayItemCell *>(
            screen->tableView()->cellForRowAtIndexPath(platform::IndexPath::forRow(0, section)));
    }

    static void waitForList(LQPlayingViewController *screen, int sections)
    {
        // Both conditions are needed: the end of loading alone would also accept a failed list,
        // and the section count alone could hold while a refresh is still running.
        ASSERT_SOON(!screen->isListLoading() && screen->tableView()->numberOfSections() == sections, 15000);
    }

    // With ORBIT_TEST_PICTURES set, what the window shows goes there as PNG.
    void savePicture(const QString &name) const
    {
        // Unset, the variable makes this a no-op, so the calls can stay in the tests. Saving
        // creates no folder and its result is not checked, so the folder has to exist beforehand.
        const QString folder = qEnvironmentVariable("ORBIT_TEST_PICTURES");
        if (!folder.isEmpty() && m_window)
            m_window->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    struct Contact
    {
        QString nick;
        QString telephone;
        QString picturePath;
    };

    // Asks the server again instead of reading the screen, so a test sees what was really stored.
    // After an error the contact stays empty and the caller's comparison fails.
    static Contact serverContact()
    {
        Contact contact;
        bool done = false;
        LQMonitorVideoService::getLinkerWithSchoolId(
            QStringLiteral("1"),
            [&](const QString &nick, const QString &telephone, const QString &picturePath) {
                contact = {nick, telephone, picturePath};
                done = true;
            },
            [&](const platform::Error &) { done = true; });
        EXPECT_SOON(done, 5000);
        return contact;
    }

    // Static because the login it records belongs to the wrapper singleton and outlives the
    // fixture object of a single test.
    static inline bool s_cameraCloudSignedIn = false;
    QList<QUrl> m_opened;
};

} // namespace

// Checks the three pure text rules on hand-made input. For the hours, the dates are dropped and
// only hours and minutes remain: a start in 2020 and an end in 2021 still give 08:00~17:30, while
// null times mean the whole day.
TEST(LQPlayingViewControllerTextTest, OpeningHoursPhoneGroupsAndOnlineValues)
{
    const struct { const char *name; QString start; QString end; QString text; } hours[] = {
        {"no times: all day", QString(), QString(), QStringLiteral("开放时间:00:00~24:00")},
        {"times of any day", QStringLiteral("2020-03-04 08:00:00"), QStringLiteral("2021-05-06 17:30:00"),
         QStringLiteral("开放时间:08:00~17:30")},
    };
    for (const auto &c : hours) {
        SCOPED_TRACE(c.name);
        CameraModel camera;
        camera.startTime = c.start;
        camera.endTime = c.end;
        EXPECT_EQ(LQPlayingViewController::openTimeText(camera), c.text);
    }
    // Only the 11-digit number is grouped 3-4-4. The ones with 7 and 12 digits come back
    // unchanged.
    const struct { QString in; QString out; } phones[] = {
        {QStringLiteral("13800000001"), QStringLiteral("138-0000-0001")},
        {QStringLiteral("0571888"), QStringLiteral("0571888")},
        {QStringLiteral("138000000012"), QStringLiteral("138000000012")},
    };
    for (const auto &c : phones)
        EXPECT_EQ(LQPlayingViewController::formattedPhone(c.in), c.out) << c.in.toStdString();
    // The value counts as online only when it reads as the number 1. A leading blank does no harm,
    // but 2 is offline although it is not zero, and so are null and text that is no number.
    const struct { QString active; bool online; } actives[] = {
        {QStringLiteral("1"), true}, {QStringLiteral(" 1"), true}, {QStringLiteral("0"), false},
        {QStringLiteral("2"), false}, {QString(), false}, {QStringLiteral("x"), false},
    };
    for (const auto &c : actives) {
        CameraModel camera;
        camera.active = c.active;
        EXPECT_EQ(camera.isActive(), c.online) << c.active.toStdString();
    }
}

// Walks one view through its states in an order that matters, because what the spinner and the
// picture do depends on the state before.
TEST(LQMonitorDisplayViewTest, StatesSetTheSubviewsAndStopNeedsNoDelegate)
{
    LQMonitorDisplayView view;
    view.resize(320, 180);
    view.show();
    auto *spinner = view.activityIndicator();
    // A new view already shows a turning spinner before any setState. isVisibleTo asks about the
    // subview relative to its parent, so the answer does not depend on the window being on screen.
    EXPECT_TRUE(spinner->isAnimating() && spinner->isVisibleTo(&view));
    // Put in by hand so the test can tell a state that keeps the picture from one that clears it.
    view.imageView()->setImage(QImage(16, 9, QImage::Format_RGB32));

    view.setState(LQMonitorDisplayStatePlaying);
    EXPECT_TRUE(view.stopButton()->isVisibleTo(&view));
    EXPECT_FALSE(view.playButton()->isVisibleTo(&view));
    EXPECT_FALSE(view.imageView()->image().isNull()) << "playing keeps the picture";

    view.setState(LQMonitorDisplayStateLoading);
    EXPECT_TRUE(view.imageView()->image().isNull()) << "loading clears the picture";
    // Stopped after loading: the spinner hides but keeps turning ...
    view.setState(LQMonitorDisplayStateStopped);
    EXPECT_FALSE(spinner->isVisibleTo(&view));
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_TRUE(view.playButton()->isVisibleTo(&view));
    // ... until a blank state stops it without showing it again; above 4 is blank.
    view.setState(7);
    EXPECT_FALSE(spinner->isAnimating());
    EXPECT_FALSE(spinner->isVisibleTo(&view));
    EXPECT_FALSE(view.playButton()->isVisibleTo(&view));

    view.setState(LQMonitorDisplayStateMessage);
    EXPECT_TRUE(view.msgLabel()->isVisibleTo(&view));

    view.setState(LQMonitorDisplayStatePlaying);
    // No delegate was set on this view, so the click has to bring it to Stopped by itself.
    view.stopButton()->click();
    EXPECT_EQ(view.state(), unsigned(LQMonitorDisplayStateStopped));
}

// Follows a teacher's view of the demo school from the loaded list through the row layout to the
// call alert. The four cameras give four sections.
TEST_F(CameraScreensTest, ListShowsCamerasOfflineOnesGreyAndTheContact)
{
    signIn(kTeacher);
    signInCameraCloud();
    auto *screen = openCameraScreen();
    ASSERT_NE(screen, nullptr);
    waitForList(screen, 4);
    EXPECT_FALSE(screen->emptyAndLinerView()->isVisible());
    EXPECT_EQ(screen->navigationItem()->rightBarButtonItem(), nullptr) << "a teacher gets no contact menu";
    // The refresh began before the screen's layout set the inset under the
    // bar; once it ends, the first camera row starts right under the bar.
    auto *table = screen->tableView();
    EXPECT_EQ(table->contentInset().top(), qreal(screen->topLayoutGuide()));
    ASSERT_SOON(table->contentOffset().y() == -screen->topLayoutGuide(), 5000);
    // An inset of 64, for example, rests at offset -64, so a row at content position 0 appears at
    // 0 - (-64) = 64, the bar's lower edge.
    EXPECT_EQ(table->rectForRowAtIndexPath(platform::IndexPath::forRow(0, 0)).top() - table->contentOffset().y(),
              qreal(screen->topLayoutGuide()));

    // Three different cases: a camera with its own hours, one open all day, and an offline one
    // whose title gets a suffix after the name.
    const struct { int section; QString title; QString hours; } rows[] = {
        {0, QStringLiteral("大一班教室"), QStringLiteral("开放时间:07:30~17:30")},
        {1, QStringLiteral("操场"), QStringLiteral("开放时间:00:00~24:00")},
        {3, QStringLiteral("午睡室 (离线)"), QStringLiteral("开放时间:12:00~14:30")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.section);
        auto *cell = cellOf(screen, row.section);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->cellTitleLabel()->text(), row.title);
        EXPECT_EQ(cell->cellOpenTimeLabel()->text(), row.hours);
    }
    // Every camera the camera cloud knows got its relay.
    for (const auto &node : screen->camerArray()) {
        ASSERT_NE(node->m_pNodeData, nullptr);
        // A port above 0 stands for an assigned relay; a camera without one has port -1.
        EXPECT_GT(node->m_pNodeData->camera->transpondPort, 0) << node->title.toStdString();
    }
    // waitForList says nothing about the contact, so its name gets a wait of its own, and the
    // number is read once the name is there.
    EXPECT_SOON(screen->linkerNameLabel()->text() == QStringLiteral("陈晓燕"), 5000);
    EXPECT_EQ(screen->linkerPhoneLabel()->text(), QStringLiteral("13800000001"));
    // 0.5625 is 9/16, so a width of 375 gives a height of 210.9375. The value has an exact binary
    // form, which is why a plain comparison of doubles works.
    EXPECT_EQ(screen->kDisplayViewHeight(), 375 * 0.5625);
    savePicture(QStringLiteral("camera-list"));
    // A row as wide as the narrowest phone keeps the hours' start.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.section);
        auto *cell = cellOf(screen, row.section);
        ASSERT_NE(cell, nullptr);
        cell->resize(320, cell->height());
        auto *hours = cell->cellOpenTimeLabel();
        // The checks go from the inside out: the text fits its label, the label ends within the
        // row, and the title ends before the hours begin. The narrower row must cut or overlap
        // neither of them.
        EXPECT_LE(hours->fontMetrics().horizontalAdvance(hours->text()), hours->width());
        EXPECT_LE(hours->geometry().right(), cell->contentView()->width());
        EXPECT_LE(cell->cellTitleLabel()->geometry().right(), hours->geometry().left());
    }

    // The call alert offers the number in 3-4-4 groups and dials that form.
    screen->phoneLinkerClick();
    auto *alert = platform::AlertView::visibleAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), QStringLiteral("呼叫"));
    EXPECT_EQ(alert->message(), QStringLiteral("138-0000-0001"));
    // Button 0 is the one that calls; the address it opens arrives in m_opened through the handler
    // set in SetUp.
    alert->clickButtonAtIndex(0);
    ASSERT_EQ(m_opened.size(), 1);
    EXPECT_EQ(m_opened.first().toString(), QStringLiteral("tel://138-0000-0001"));

    // A number that is not a plain number never becomes an address.
    screen->linkerPhoneLabel()->setText(QStringLiteral("1380000;rm"));
    // The click takes the number from the label, so changing the label's text is enough to feed it
    // a bad one.
    screen->phoneLinkerClick();
    alert = platform::AlertView::visibleAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), LQPlayingViewController::kNoContactAlert);
    alert->dismissWithClickedButtonIndex(0, false);
    // Still the one address from the first call, so the refused number opened nothing.
    EXPECT_EQ(m_opened.size(), 1);
}

// Takes one playback through its whole life: start, switch, rotation in both ways, stop. Each part
// builds on the state the previous one left, so the steps cannot be reordered.
TEST_F(CameraScreensTest, PlaysARealPictureSwitchesToAnotherCameraAndStops)
{
    signIn(kTeacher);
    signInCameraCloud();
    auto *screen = openCameraScreen();
    ASSERT_NE(screen, nullptr);
    waitForList(screen, 4);
    auto *display = screen->displayView();

    auto *first = cellOf(screen, 0);
    ASSERT_NE(first, nullptr);
    first->cellPlayButton()->click();
    EXPECT_EQ(screen->currentSelectedNode(), screen->camerArray().at(0));
    EXPECT_TRUE(first->isSelected());
    // Over the row, below its title strip.
    const QRectF row = screen->tableView()->rectForRowAtIndexPath(platform::IndexPath::forRow(0, 0));
    // adjusted moves only the top edge, down by the title strip, so the picture covers the row's
    // full width and the rest of its height.
    EXPECT_EQ(display->geometry(), row.adjusted(0, LQPlayItemCell::kTitleStripHeight, 0, 0).toRect());
    EXPECT_EQ(display->state(), unsigned(LQMonitorDisplayStateLoading));
    // More than three pictures prove a running stream, where a single one could be a lone first
    // frame.
    ASSERT_SOON(screen->pictureCount() > 3, kPictureWaitMs);
    EXPECT_EQ(display->state(), unsigned(LQMonitorDisplayStatePlaying));
    const QImage picture = display->imageView()->image();
    ASSERT_FALSE(picture.isNull());
    EXPECT_GT(picture.width(), 16);
    // A decoded frame of the camera's clip, not a blank: its colours vary.
    QSet<QRgb> colours;
    // Samples one line a third of the way down at steps of a sixteenth of the width: a width of
    // 320 gives x = 0, 20, up to 300, which is 16 samples. The width must be at least 16, or the
    // step would be 0. The mask drops the low four bits of each channel, so 0x12 and 0x1F count as
    // the same shade and slight noise adds no colours.
    for (int x = 0; x < picture.width(); x += picture.width() / 16)
        colours.insert(picture.pixel(x, picture.height() / 3) & 0xF0F0F0);
    EXPECT_GT(colours.size(), 3);
    savePicture(QStringLiteral("camera-playing"));

    // Another camera while the first plays: the first stops, the second starts.
    auto *third = cellOf(screen, 2);
    ASSERT_NE(third, nullptr);
    third->cellPlayButton()->click();
    EXPECT_EQ(screen->currentSelectedNode(), screen->camerArray().at(2));
    EXPECT_TRUE(third->isSelected());
    EXPECT_EQ(screen->currentSelectedCell(), third);
    EXPECT_FALSE(cellOf(screen, 0)->isSelected());
    // Looking up row 0 has scrolled the table, so row 2 is asked for again to bring it back into
    // view.
    third = cellOf(screen, 2);
    EXPECT_EQ(display->state(), unsigned(LQMonitorDisplayStateLoading));
    const QRectF thirdRow = screen->tableView()->rectForRowAtIndexPath(platform::IndexPath::forRow(0, 2));
    EXPECT_EQ(display->geometry(), thirdRow.adjusted(0, LQPlayItemCell::kTitleStripHeight, 0, 0).toRect());
    // Taken after the switch, so pictures counted before it cannot satisfy the wait below.
    const int before = screen->pictureCount();
    ASSERT_SOON(screen->pictureCount() > before + 3 && display->state() == LQMonitorDisplayStatePlaying,
                kPictureWaitMs);

    // Landscape shows the picture full screen; portrait puts it back.
    ASSERT_TRUE(m_window->rotateTo(platform::InterfaceOrientation::LandscapeLeft));
    // In landscape the picture becomes a child of the screen itself and no longer of the table's
    // content, so it can cover the whole screen and does not scroll with the list.
    ASSERT_SOON(display->parentWidget() == screen && display->geometry() == screen->rect(), 3000);
    QTest::qWait(300);
    savePicture(QStringLiteral("camera-fullscreen"));
    // The phone must not dim or lock while the picture fills the screen. Returning to portrait has
    // to lift this again, which is checked below.
    EXPECT_TRUE(LQPlayingViewController::idleTimerDisabled());
    ASSERT_TRUE(m_window->rotateTo(platform::InterfaceOrientation::Portrait));
    ASSERT_SOON(display->parentWidget() == screen->tableView()->contentView(), 3000);
    EXPECT_FALSE(LQPlayingViewController::idleTimerDisabled());

    // The picture's full-screen button turns the phone itself: the window
    // goes landscape (and the orientation screens read says so), the picture
    // fills it; the same button turns it back.
    const QSize portraitSize = m_window->size();
    QTest::mouseClick(display->fullScreenButton(), Qt::LeftButton);
    EXPECT_TRUE(platform::DeviceOrientation::isLandscape());
    // transposed swaps width and height, so a window of 375 by 667 becomes 667 by 375.
    EXPECT_EQ(m_window->size(), portraitSize.transposed());
    ASSERT_SOON(display->parentWidget() == screen && display->geometry() == screen->rect(), 3000);
    EXPECT_EQ(screen->width(), portraitSize.height());
    EXPECT_TRUE(display->fullScreenButton()->isVisible());
    QTest::mouseClick(display->fullScreenButton(), Qt::LeftButton);
    EXPECT_EQ(platform::DeviceOrientation::current(), platform::InterfaceOrientation::Portrait);
    EXPECT_EQ(m_window->size(), portraitSize);
    ASSERT_SOON(display->parentWidget() == screen->tableView()->contentView(), 3000);

    // The stop button stops the pictures.
    display->stopButton()->click();
    EXPECT_EQ(display->state(), unsigned(LQMonitorDisplayStateStopped));
    // The view says Stopped at once while the wrapper is still stopping the camera, so the count
    // is read only after the wrapper has finished.
    ASSERT_SOON(!LQVyrSDKWrapper::shareInstance()->isStopping(), 8000);
    const int stoppedAt = screen->pictureCount();
    QTest::qWait(500);
    // One picture may already be on its way when the count is read: after 40, a count of 41 passes
    // and 42 fails.
    EXPECT_LE(screen->pictureCount(), stoppedAt + 1);
    // Such a late picture must not bring the view back to Playing.
    EXPECT_EQ(display->state(), unsigned(LQMonitorDisplayStateStopped));
}

// Section 3 holds the offline camera of the demo school. Pressing play there has to end in the
// alert and leave the view stopped.
TEST_F(CameraScreensTest, AnOfflineCameraGivesTheSelfClosingAlert)
{
    signIn(kTeacher);
    signInCameraCloud();
    auto *screen = openCameraScreen();
    ASSERT_NE(screen, nullptr);
    waitForList(screen, 4);
    auto *offline = cellOf(screen, 3);
    ASSERT_NE(offline, nullptr);
    offline->cellPlayButton()->click();
    auto *alert = platform::AlertView::visibleAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), LQPlayingViewController::kOfflineAlert);
    EXPECT_EQ(screen->displayView()->state(), unsigned(LQMonitorDisplayStateStopped));
    // No button is pressed here, so the alert can only disappear through its own timer.
    EXPECT_SOON(platform::AlertView::visibleAlerts().isEmpty(), 3000);
    // Read after the alert has gone, so a picture that arrived while it was up would be noticed.
    EXPECT_EQ(screen->pictureCount(), 0);
}

// Needs no camera cloud login of its own, since the test looks at the number of rows and the empty
// view and not at relays.
TEST_F(CameraScreensTest, AFailedListShowsTheMessageAndTheEmptyViewUntilARefreshWorks)
{
    signIn(kTeacher);
    // Injected before the screen opens, because opening it loads the list. The count of 1 uses the
    // failure up on that first load, so the refresh further down gets the normal answer.
    injectStatus(CameraModel::kListAction, -131, 1);
    auto *screen = openCameraScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_SOON(screen->emptyAndLinerView()->isVisible(), 8000);
    // The server answers with a bare status, which the user sees as this text.
    EXPECT_TRUE(hudTexts().contains(QStringLiteral("没有开通摄像头")));
    EXPECT_EQ(screen->tableView()->numberOfSections(), 0);
    // text() starts a new load of the list, after which the four sections appear and the empty
    // view goes.
    screen->text();
    waitForList(screen, 4);
    EXPECT_FALSE(screen->emptyAndLinerView()->isVisible());
}

// Goes through the chooser three times: leaving without a change, a save that succeeds on a retry,
// and a save that gives up. The second round depends on the refusal left unused by the first.
TEST_F(CameraScreensTest, DirectorChoosesATeacherAndOnlyAChangedChoiceIsSaved)
{
    signIn(kDirector);
    auto *screen = openCameraScreen();
    ASSERT_NE(screen, nullptr);
    waitForList(screen, 4);
    ASSERT_NE(screen->navigationItem()->rightBarButtonItem(), nullptr);
    // The chooser opens on the current contact, so the name must have arrived before the menu is
    // used.
    ASSERT_SOON(screen->linkerNameLabel()->text() == QStringLiteral("陈晓燕"), 5000);

    // Opens the chooser through the menu, as a director would. The return type is spelled out
    // because the lambda returns both nullptr and a typed pointer; callers have to check for
    // nullptr.
    const auto openChooser = [&]() -> LQChoseLinkerViewController * {
        screen->rightItemBtnClicked();
        auto *sheet = platform::ActionSheet::visibleSheet();
        EXPECT_NE(sheet, nullptr);
        if (!sheet)
            return nullptr;
        EXPECT_EQ(sheet->buttonTitleAtIndex(1), LQPlayingViewController::kChooseContact);
        sheet->clickButtonAtIndex(1);
        // Completes the push at once, so that the top of the stack is the chooser when it is read
        // in the next statement.
        m_nav->finishTransition();
        auto *chooser = qobject_cast<LQChoseLinkerViewController *>(m_nav->topViewController());
        EXPECT_NE(chooser, nullptr);
        return chooser;
    };

    // Opened on the current contact, whose row is ticked; back without a
    // new choice sends nothing, even while the server would refuse.
    injectStatus(LQMonitorVideoService::kSaveAction, -1, 1);
    auto *chooser = openChooser();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->linkerName(), QStringLiteral("陈晓燕"));
    // Rows count from 0, so the current contact is the second of the five. The tick can only be
    // checked once the staff list is there, hence one wait for both.
    ASSERT_SOON(chooser->modelArray().size() == 5 && chooser->currentRow() == 1, 5000); // the demo staff
    QTest::qWait(300);
    savePicture(QStringLiteral("camera-contact-chooser"));
    chooser->goBack();
    EXPECT_FALSE(chooser->isSaving());
    m_nav->finishTransition();
    EXPECT_EQ(m_nav->topViewController(), screen);

    // The refusal is still waiting: the first save attempt of the next choice
    // meets it, and a retry succeeds.
    chooser = openChooser();
    ASSERT_NE(chooser, nullptr);
    ASSERT_SOON(chooser->modelArray().size() == 5, 5000);
    // The selection is delivered straight to the delegate method, without a tap. Row 2 differs
    // from the ticked row 1, which makes this a changed choice.
    chooser->didSelectRowAtIndexPath(chooser->tableView(), platform::IndexPath::forRow(2, 0));
    EXPECT_EQ(chooser->currentRow(), 2);
    QPointer<LQChoseLinkerViewController> watched(chooser);
    // With a changed choice goBack starts the save and the screen leaves only when that has ended,
    // so isSaving is true right after the call.
    chooser->goBack();
    EXPECT_TRUE(chooser->isSaving());
    ASSERT_SOON(m_nav->topViewController() == screen, 8000);
    EXPECT_TRUE(hudTexts().contains(LQChoseLinkerViewController::kSaved));
    const auto saved = serverContact();
    EXPECT_EQ(saved.nick, QStringLiteral("刘思琪"));
    EXPECT_EQ(saved.telephone, QStringLiteral("13800000002"));

    // Five refusals in a row: five attempts, then the error, and the contact stays.
    injectStatus(LQMonitorVideoService::kSaveAction, -1, 5);
    // The five refusals match the number of attempts exactly. With four, the fifth attempt would
    // go through and the contact would change.
    chooser = openChooser();
    ASSERT_NE(chooser, nullptr);
    ASSERT_SOON(chooser->modelArray().size() == 5, 5000);
    chooser->didSelectRowAtIndexPath(chooser->tableView(), platform::IndexPath::forRow(3, 0));
    chooser->goBack();
    ASSERT_SOON(m_nav->topViewController() == screen, 8000);
    EXPECT_TRUE(hudTexts().contains(QStringLiteral("错误")));
    // The screen has closed just as after a success, so only the server can tell that row 3 was
    // not stored.
    EXPECT_EQ(serverContact().nick, QStringLiteral("刘思琪"));
}

// Fills in the form one field at a time and presses the button after each step, so every missing
// part gets its own message before the contact is finally created.
TEST_F(CameraScreensTest, DirectorCreatesAContactWithAPicture)
{
    signIn(kDirector);
    auto *screen = openCameraScreen();
    ASSERT_NE(screen, nullptr);
    waitForList(screen, 4);
    screen->rightItemBtnClicked();
    auto *sheet = platform::ActionSheet::visibleSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), LQPlayingViewController::kNewContact);
    sheet->clickButtonAtIndex(0);
    m_nav->finishTransition();
    auto *creator = qobject_cast<LQNewLinkerViewController *>(m_nav->topViewController());
    ASSERT_NE(creator, nullptr);

    // The first failing check is the one shown.
    creator->completBtnClicked();
    EXPECT_TRUE(hudTexts().contains(LQNewLinkerViewController::kNeedPicture));
    // The name is missing here as well, but the checks run in the order picture, name, phone and
    // stop at the first that fails.
    EXPECT_FALSE(hudTexts().contains(LQNewLinkerViewController::kNeedName));

    // Stands in for the phone's picture dialog, which a test could not operate. It hands over a
    // plain square before returning, so hasPicture can be checked directly after the call.
    LQNewLinkerViewController::setImagePicker(
        [](QWidget *, LQNewLinkerViewController::SourceType, std::function<void(const QImage &)> picked) {
            QImage image(120, 120, QImage::Format_RGB32);
            image.fill(QColor(200, 80, 40));
            picked(image);
        });
    creator->showImagePickerForSourceType(LQNewLinkerViewController::SourceType::PhotoLibrary);
    ASSERT_TRUE(creator->hasPicture());
    creator->completBtnClicked();
    EXPECT_TRUE(hudTexts().contains(LQNewLinkerViewController::kNeedName));
    creator->linkerNameTextField()->setText(QStringLiteral("门卫李师傅"));
    creator->completBtnClicked();
    EXPECT_TRUE(hudTexts().contains(LQNewLinkerViewController::kNeedPhone));
    creator->linkerPhoneTextField()->setText(QStringLiteral("0571-88886666"));
    savePicture(QStringLiteral("camera-new-contact"));
    creator->completBtnClicked();
    // Creating the contact closes this screen by itself, so the camera screen on top marks the end
    // of the save.
    ASSERT_SOON(m_nav->topViewController() == screen, 10000);
    EXPECT_TRUE(hudTexts().contains(LQNewLinkerViewController::kCreated));
    const auto contact = serverContact();
    EXPECT_EQ(contact.nick, QStringLiteral("门卫李师傅"));
    EXPECT_EQ(contact.telephone, QStringLiteral("0571-88886666"));
    // The path begins with the image server's address, which shows that the stored contact points
    // to an uploaded picture and not to something on the phone.
    EXPECT_TRUE(contact.picturePath.startsWith(Preference::defaultPreference().imageServerUrl()))
        << contact.picturePath.toStdString();
}

// The right to save is decided by the server, so the service is called directly without any
// screen. The account and the school have to match: the same director is refused for school 2 and
// accepted for school 1.
TEST_F(CameraScreensTest, OnlyADirectorOfTheSchoolMaySetTheContact)
{
    const struct { const char *name; QString phone; QString schoolId; int status; } cases[] = {
        {"teacher", kTeacher, QStringLiteral("1"), -501},
        {"director of another school", kDirector, QStringLiteral("2"), -501},
        {"director", kDirector, QStringLiteral("1"), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the session of the previous case, which could otherwise lend its rights to the
        // next account.
        platform::HttpClient::shared().clearCookies();
        signIn(c.phone);
        // 0 is neither the success value nor a refusal expected here, so an answer that never came
        // is not mistaken for a result.
        int status = 0;
        bool done = false;
        LQMonitorVideoService::saveLinkerWithNick(
            QStringLiteral("值班老师"), c.schoolId, QStringLiteral("13800000009"), QString(), QString(),
            [&] {
                status = 1;
                done = true;
            },
            [&](const platform::Error &error) {
                status = error.code;
                done = true;
            });
        ASSERT_SOON(done, 5000);
        EXPECT_EQ(status, c.status);
    }
}

// Builds the nodes once more with a direct call on the test's thread and compares them with those
// the screen made for its list. One camera the cloud has never heard of is added at the end.
TEST_F(CameraScreensTest, BuilderOffAndOnTheMainThreadGivesTheSameRelays)
{
    signIn(kTeacher);
    signInCameraCloud();
    auto *screen = openCameraScreen();
    ASSERT_NE(screen, nullptr);
    waitForList(screen, 4);
    auto models = screen->camerModelArray();
    // Marked active, so that the missing relay is explained by the unknown signature alone.
    CameraModel unknown;
    unknown.cameraName = QStringLiteral("走廊");
    unknown.cameraSignature = QStringLiteral("sxt-9999-9");
    unknown.active = QStringLiteral("1");
    models.append(unknown);
    const auto blocking = screen->getCamerNodeArrayByCamerModelArray(models);
    ASSERT_EQ(blocking.size(), 5);
    // The result keeps the order of the models, so the same index picks the same camera in both
    // lists. The raw pointers stay valid because both lists hold on to their nodes.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto *shown = screen->camerArray().at(i)->m_pNodeData->camera.get();
        const auto *built = blocking.at(i)->m_pNodeData->camera.get();
        EXPECT_EQ(built->transpondIP, shown->transpondIP);
        EXPECT_EQ(built->transpondPort, shown->transpondPort);
        EXPECT_EQ(built->cameraId, shown->cameraId);
        EXPECT_EQ(blocking.at(i)->isOnline, screen->camerArray().at(i)->isOnline);
        EXPECT_EQ(blocking.at(i)->deviceID, models.at(i).cameraSignature);
    }
    // A camera the camera cloud does not know is still listed, without a relay.
    const auto *stranger = blocking.at(4)->m_pNodeData->camera.get();
    // An empty address and port -1 mark a camera without a relay. The node itself is still
    // present, so the list keeps its length.
    EXPECT_EQ(stranger->transpondIP, "");
    EXPECT_EQ(stranger->transpondPort, -1);
    EXPECT_EQ(blocking.at(4)->deviceID, unknown.cameraSignature);
}

// Starts a picture on a camera that is online, then moves the shared network state from mobile
// data to none and watches the messages and the view.
TEST_F(CameraScreensTest, MobileDataWarnsAndLosingTheNetworkStopsThePicture)
{
    signIn(kTeacher);
    signInCameraCloud();
    // Set before the screen opens, so that the warning about mobile data is switched on for this
    // run.
    platform::UserDefaults::standard().setBool(LQPlayingViewController::kAlertWhenPlayVideoInWifiKey, true);
    auto *screen = openCameraScreen();
    ASSERT_NE(screen, nullptr);
    waitForList(screen, 4);
    auto *cell = cellOf(screen, 1);
    ASSERT_NE(cell, nullptr);
    cell->cellPlayButton()->click();
    ASSERT_SOON(screen->pictureCount() > 0, kPictureWaitMs);

    auto &reachability = platform::Reachability::shared();
    reachability.setStatusForTesting(platform::Reachability::Status::ViaWWAN);
    // Read without waiting: the screen reacts to the change of status within the call.
    EXPECT_TRUE(hudTexts().contains(LQPlayingViewController::kMobileData));
    EXPECT_NE(screen->displayView()->state(), unsigned(LQMonitorDisplayStateStopped)) << "mobile data keeps playing";
    reachability.setStatusForTesting(platform::Reachability::Status::NotReachable);
    EXPECT_TRUE(hudTexts().contains(LQPlayingViewController::kNoNetwork));
    ASSERT_SOON(screen->displayView()->state() == LQMonitorDisplayStateStopped, 8000);
    // Reachability is shared, so the status is set back for the tests that follow.
    reachability.setStatusForTesting(platform::Reachability::Status::ViaWiFi);
}

// Walks the shared device tree from a fresh login down to its cameras. The order counts: a place
// has to be asked for its cameras and expanded before they appear in the flat list that the
// neighbour search uses.
TEST_F(CameraScreensTest, DeviceTreeOfTheCameraCloudPlacesCamerasAndNeighbours)
{
    signIn(kTeacher);
    signInCameraCloud();
    auto &tree = LQDeviceTree::shareInstance();
    // Drops what an earlier user of the shared tree may have left, so the login below is a new
    // one.
    tree.quit();
    EXPECT_FALSE(tree.isLogined());
    // Asking for the root is what logs the tree in: isLogined is false before this call and true
    // after it.
    const auto root = tree.root();
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(tree.isLogined());
    // The hidden root lists its places; places are not expanded.
    const auto places = tree.nodesArray();
    ASSERT_EQ(places.size(), 2);
    EXPECT_EQ(places.at(0)->title, QStringLiteral("幼儿园一楼"));

    const auto first = tree.getCamersArrayWithNode(places.at(0));
    ASSERT_EQ(first.size(), 2);
    // Cameras come out in reverse order and share their place's key, so a
    // search by that key finds the place itself.
    EXPECT_EQ(first.at(0)->deviceID, QStringLiteral("sxt-1001-2"));
    EXPECT_EQ(first.at(0)->key, places.at(0)->key);
    EXPECT_EQ(TreeNode::findNodeByKey(places.at(0)->key, root), places.at(0));
    // The second request returns the cameras already held. Had they been appended again, the place
    // would have four.
    EXPECT_EQ(tree.getCamersArrayWithNode(places.at(0)).size(), 2) << "asked once";

    const auto second = tree.getCamersArrayWithNode(places.at(1));
    ASSERT_EQ(second.size(), 2);
    const auto napRoom = second.at(0);
    EXPECT_EQ(napRoom->title, QStringLiteral("午睡室") + LQDeviceTree::kExpiredSuffix);
    EXPECT_FALSE(napRoom->isOnline);

    places.at(0)->expanded = true;
    places.at(1)->expanded = true;
    // The expanded flags take effect only when the flat list is rebuilt: 2 places with 2 cameras
    // each make 6 entries.
    tree.loadNodes();
    ASSERT_EQ(tree.nodesArray().size(), 6);
    // Neighbours stay within their place and wrap around at its ends, so with two cameras both
    // next and previous lead to the other one.
    EXPECT_EQ(tree.GetNextNode(first.at(0)), first.at(1));
    EXPECT_EQ(tree.GetNextNode(first.at(1)), first.at(0));
    EXPECT_EQ(tree.GetPrevNode(first.at(0)), first.at(1));
    // The place also holds the nap room, but that one is not online and gets skipped. A camera is
    // not offered as its own neighbour, which leaves nullptr.
    EXPECT_EQ(tree.GetNextNode(second.at(1)), nullptr) << "the only playable camera of its place";
    EXPECT_EQ(tree.GetNodeByCameraID("sxt-1002-1"), second.at(1));

    QList<std::shared_ptr<TreeNode>> sorted;
    bool done = false;
    // A null node asks for the cameras of the whole tree. The failure callback is left empty, so a
    // failure would show as the wait running out.
    tree.getAllCamerasWithNode(
        nullptr,
        [&](const QList<std::shared_ptr<TreeNode>> &list) {
            sorted = list;
            done = true;
        },
        {});
    ASSERT_SOON(done, 10000);
    ASSERT_EQ(sorted.size(), 4);
    // Cameras that are online come before those that are not: three of the four are, so index 2 is
    // the last one online.
    EXPECT_FALSE(sorted.last()->isOnline);
    EXPECT_TRUE(sorted.at(2)->isOnline);
    tree.quit();
}

// Screenshots are named after text from outside, so the test uses a name full of path steps and
// checks where the file ends up.
TEST(LQPlayingViewControllerFilesTest, ScreenshotsStayInTheirFolder)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString escaping = QStringLiteral("../../escaped");
    ASSERT_TRUE(LQPlayingViewController::saveCamerScreenShot(escaping, image));
    // Looking up and loading must turn the name into a file name in the same way as saving, so the
    // raw name is used for all three.
    EXPECT_TRUE(LQPlayingViewController::camerScreenShotIsExisted(escaping));
    EXPECT_EQ(LQPlayingViewController::getCamerScreenShot(escaping).size(), QSize(8, 8));
    const QDir folder(QDir(platform::Sandbox::documents()).filePath(QStringLiteral("CamerScreenShort")));
    EXPECT_EQ(folder.entryList(QDir::Files).size(), 1);
    // Two steps up from the screenshot folder lead to the sandbox root, where the file would lie
    // if the name had been used as a path.
    EXPECT_FALSE(QFileInfo::exists(QDir(platform::Sandbox::root()).filePath(QStringLiteral("escaped.png"))));

    ASSERT_TRUE(LQPlayingViewController::saveCamerScreenShotToAlbum(QStringLiteral("班级"), image));
    const QDir album(QDir(platform::Sandbox::documents()).filePath(QStringLiteral("PhotoAlbum")));
    const auto files = album.entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    // The album names its files by the digest of the given name and adds more after it, so only
    // the beginning is compared.
    EXPECT_TRUE(files.first().startsWith(LQPlayingViewController::string2MD5String(QStringLiteral("班级"))));
    EXPECT_EQ(LQPlayingViewController::string2MD5String(QString()), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
}

// The scroll indicator: the thin bar a scroll view shows at its right edge.
static QWidget *scrollIndicator(platform::TableView *table)
{
    // The bar is recognised by its shape and place: 2 wide and starting 5 from the right edge, so
    // at x = 370 in a table 375 wide. Only direct children are searched, which leaves out widgets
    // inside the cells. The result is nullptr while there is no such bar.
    for (auto *child : table->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->width() == 2 && child->x() == table->width() - 5)
            return child;
    }
    return nullptr;
}

// Watches the list first while it moves by itself and then under a drag, because the indicator may
// show only in the second case.
TEST_F(CameraScreensTest, ScrollIndicatorShowsOnlyWhileAFingerMovesTheList)
{
    signIn(kTeacher);
    signInCameraCloud();
    auto *screen = openCameraScreen();
    ASSERT_NE(screen, nullptr);
    auto *table = screen->tableView();
    // Every move of the list from here on: the refresh closing by itself shows no indicator.
    int shownWhileMovingByItself = 0;
    // Connected before the list has loaded, so the closing of the refresh is covered too. The
    // table is also the context object, so the connection ends with it.
    QObject::connect(table, &platform::ScrollView::didScroll, table, [&] {
        auto *indicator = scrollIndicator(table);
        shownWhileMovingByItself += indicator && indicator->isVisible() ? 1 : 0;
    });
    waitForList(screen, 4);
    ASSERT_SOON(table->contentOffset().y() == -screen->topLayoutGuide(), 5000);
    QTest::qWait(50); // one more turn of the loop for a late frame of the closing
    EXPECT_EQ(shownWhileMovingByItself, 0);
    auto *indicator = scrollIndicator(table);
    // A bar that was not made yet and one that is hidden are equally fine here.
    EXPECT_TRUE(!indicator || !indicator->isVisible()) << "at rest";
    // A finger's drag shows it, and it goes once the list rests again.
    const QPoint from(table->width() / 2, table->height() - 80);
    // Drags upwards from a point near the bottom in eight steps of 30, 240 in all, so there is
    // room for the whole movement and the list really scrolls.
    QTest::mousePress(table, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 8; ++i)
        QTest::mouseMove(table, from - QPoint(0, 30 * i), 5);
    indicator = scrollIndicator(table);
    ASSERT_NE(indicator, nullptr);
    EXPECT_TRUE(indicator->isVisible());
    // Waits 400 ms and lets go exactly where the last move ended, so the release adds no movement
    // of its own.
    QTest::mouseRelease(table, Qt::LeftButton, {}, from - QPoint(0, 240), 400);
    ASSERT_SOON(!indicator->isVisible(), 5000);
}

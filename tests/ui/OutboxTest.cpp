// What a teacher sends from a composer that closes at once stays on the phone
// until the server has all of it: a picture that does not arrive holds the
// whole publish back, the failure is offered to send again or to edit, on the
// spot and whenever the list opens again, and a kill of the app between the
// tap and the reply loses nothing.
#include "feed/LQClassPhotoAddViewController.h"
#include "feed/LQClassPhotoShareViewController.h"
#include "feed/LQClassPhotoViewController.h"
#include "feed/LQFriendSendViewController.h"
#include "feed/LQFriendViewController.h"
#include "homework/LQGradeTaskViewController.h"
#include "menus/LQChildrenFoodViewController.h"
#include "menus/LQFoodAddViewController.h"
#include "menus/LQFoodEditViewController.h"
#include "menus/LQFoodTableViewCell.h"
#include "menus/LQFoodSearchViewController.h"
#include "menus/MenuSupport.h"
#include "homework/LQSendTaskViewController.h"
#include "notices/ClassNoticePublishing.h"
#include "notices/LQGradeNoticeTViewController.h"
#include "notices/LQSchoolMasterOrderViewController.h"
#include "notices/LQSendSchoolOrderViewController.h"
#include "notices/SidePanelContainer.h"
#include "notices/LQSendNoticeViewController.h"
#include "notices/NoticePhotoBrowser.h"
#include "notices/NoticePhotoLibrary.h"
#include "notices/NoticeSupport.h"
#include "notices/ComposerDriving.h"
#include "platform/foundation/Digest.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/photos/DemoPictures.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PhoneWindow.h"
#include "service/ClassModel.h"
#include "service/LQHttpDownload.h"
#include "service/Preference.h"
#include "service/ServiceConfig.h"
#include "service/UserModel.h"
#include "support/SignedInEmulatorTest.h"
#include "support/TcpProxy.h"
#include "ui/LQClassPhotosModel.h"
#include "ui/HSActionSheet.h"
#include "ui/LQNavigationController.h"
#include "ui/Outbox.h"
#include "ui/StatusBarBanner.h"
#include "util/DateClock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QProcess>
#include <QTextEdit>

#include <csignal>
#include <functional>

using namespace composer_driving;

namespace {

// Milliseconds. The waits return as soon as their condition holds, so a long limit costs time only
// when something has gone wrong.
constexpr int kWait = 15000;

// The pictures of the published item whose body says `text`, found anywhere
// in a list's reply (bodies are JSON objects or JSON texts); -1 when none.
int picturesOf(const QJsonValue &value, const QString &text)
{
    // A body that is itself JSON text is parsed and searched in turn. Plain text does not parse,
    // so isObject() is false and the string counts as no match; text holding a JSON array is
    // passed over in the same way.
    if (value.isString()) {
        const auto inner = QJsonDocument::fromJson(value.toString().toUtf8());
        return inner.isObject() ? picturesOf(inner.object(), text) : -1;
    }
    if (value.isObject()) {
        const auto object = value.toObject();
        // The text must match exactly. A matching item without pic_urls gives 0, not -1, which
        // lets a caller tell "published without pictures" from "not published".
        if (object.value(QStringLiteral("text")).toString() == text)
            return int(object.value(QStringLiteral("pic_urls")).toArray().size());
        // Depth first over the values, so the first match found wins. The test is >= 0 because an
        // item with 0 pictures is a find too and must end the search.
        for (const auto &member : object) {
            if (const int found = picturesOf(member, text); found >= 0)
                return found;
        }
    }
    if (value.isArray()) {
        for (const auto &item : value.toArray()) {
            if (const int found = picturesOf(item, text); found >= 0)
                return found;
        }
    }
    return -1;
}

// Null while no such alert is shown, so callers poll it inside ASSERT_SOON and keep the pointer
// from the poll that succeeded. The title alone decides: the class circle and the album share both
// use 班级圈说说, and an alert left over from one would be taken for the other's.
platform::AlertView *unsentAlert(const QString &title)
{
    for (auto *alert : platform::AlertView::visibleAlerts()) {
        if (alert->title() == Outbox::kUnsentTitle.arg(title))
            return alert;
    }
    return nullptr;
}

// The alert's button titled `title`, tapped.
void answer(platform::AlertView *alert, const QString &title)
{
    // A fatal assertion returns from this function alone, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_NE(alert, nullptr);
    // The button is found by its text and not by its place, so the order of the choices may change
    // freely. Indexes 0 to 2 are tried; an alert with a fourth button needs a higher bound here.
    for (int i = 0; i < 3; ++i) {
        if (auto *button = alert->buttonAtIndex(i); button && button->text() == title) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    FAIL() << "no button " << title.toStdString();
}

// The teacher of 小一班 (one class), as the app leaves things after signing in.
void storeProfileAndClasses()
{
    // Set by the success and by the error callback alike: the wait is for an answer of either
    // kind, not for a good one.
    bool userDone = false;
    UserModel::getCurrentUserInfo([&](const UserModel &) { userDone = true; },
                                  [&](const platform::Error &) { userDone = true; });
    ASSERT_SOON(userDone, kWait);
    // An error also ends this wait but leaves `classes` empty, so a failed request shows up at the
    // isEmpty() assertion below and not as a timeout.
    bool classesDone = false;
    QList<ClassModel> classes;
    ClassModel::getCurrentClassInfo(
        [&](const QList<ClassModel> &list) {
            classes = list;
            classesDone = true;
        },
        [&](const platform::Error &) { classesDone = true; });
    ASSERT_SOON(classesDone, kWait);
    ASSERT_FALSE(classes.isEmpty());
    // The same class id goes under two keys, the one NoticeSupport names and the one the homework
    // list names, so that both kinds of screen start on the same class.
    platform::UserDefaults::standard().setString(NoticeSupport::kClassIdKey, classes.first().classId);
    platform::UserDefaults::standard().setString(LQGradeTaskViewController::kClassIdKey, classes.first().classId);
}

QString classIdOfTeacher()
{
    // With no stored classes, or an empty list, value(0) falls back to a default-constructed
    // ClassModel instead of asserting, and the query goes out with that model's classId.
    return ClassModel::restoreClass().value_or(QList<ClassModel>()).value(0).classId;
}

// A function and not a constant, because the class and school are known only after signing in;
// inList below takes it as it is and calls it at each query.
QVariantMap noticesOfTeacher()
{
    return {{QStringLiteral("classId"), classIdOfTeacher()}, {QStringLiteral("schoolId"), NoticeSupport::firstSchoolId()}};
}

// In the class-notice composer on top of `navigation`: the text, two photos
// of the library through its browser, then "发布".
void composeNotice(platform::NavigationController *navigation, const QString &text)
{
    // "发布" stands on two bars: here on the list, where it opens the composer, and in the last line
    // on the composer, where it sends.
    ASSERT_NO_FATAL_FAILURE(tapBarButton(navigation, QStringLiteral("发布")));
    auto *composer = qobject_cast<LQSendNoticeViewController *>(navigation->topViewController());
    ASSERT_NE(composer, nullptr);
    ASSERT_NO_FATAL_FAILURE(typeInto(composer->textView(), composer->textView()->viewport(), text));
    // The one class of this teacher is already tagged when the composer opens, so no step here
    // chooses a receiver.
    ASSERT_EQ(composer->tagView()->tagArray().size(), 1);
    // The assets are waited for before the browser opens, since the loop below takes photo buttons
    // 0 and 1 with at(), which needs both to exist.
    ASSERT_SOON(composer->library()->assets().size() >= 2, kWait);
    ASSERT_NO_FATAL_FAILURE(tap(composer->addButton()));
    navigation->finishTransition();
    auto *browser = qobject_cast<NoticePhotoBrowser *>(navigation->topViewController());
    ASSERT_NE(browser, nullptr);
    for (int i = 0; i < 2; ++i)
        ASSERT_NO_FATAL_FAILURE(tap(browser->photoButtons().at(i)));
    ASSERT_NO_FATAL_FAILURE(tapBarButton(navigation, QStringLiteral("完成")));
    // Makes sure both photos came back from the browser before sending; otherwise a later count of
    // 2 on the server would fail far from its cause.
    ASSERT_EQ(composer->photoThumbnails().size(), 2);
    ASSERT_NO_FATAL_FAILURE(tapBarButton(navigation, QStringLiteral("发布")));
}

// For the rows where the screen on the navigation stack and the list are one controller. The
// school affair row builds its own pair, as its list sits inside a container.
std::pair<platform::ViewController *, platform::ViewController *> screen(platform::ViewController *list)
{
    return {list, list};
}

QImage picture(Qt::GlobalColor colour)
{
    // A plain filled image, handed straight to the composers in place of a camera or picker.
    // Callers pass red and blue so that the two pictures of one publish differ.
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Wednesday of this week: the demo menus cover Monday to Friday, and its
// breakfast has dishes a new breakfast overwrites.
QDateTime wednesday()
{
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday, so the offset is 3 minus the day: Monday
    // adds 2, Friday (5) adds -2, and Sunday (7) adds -4, which stays in the week that is ending
    // and does not jump to the next.
    const QDate today = QDate::currentDate();
    return QDateTime(today.addDays(3 - today.dayOfWeek()), QTime(10, 0));
}

// The order counts: the compose step fills row i with dish i, and the check on the server compares
// the whole list, order included.
const QStringList kDishes{QStringLiteral("小熊饼干"), QStringLiteral("紫薯发糕")};

// The teacher agrees to overwrite the day's meal of that kind.
void confirmOverwrite()
{
    // The alert is looked up inside the polled condition, so the pointer used afterwards comes
    // from the very poll that found it. Both the first save and the save after editing go through
    // here.
    platform::AlertView *alert = nullptr;
    ASSERT_SOON((alert = [] {
                    for (auto *shown : platform::AlertView::visibleAlerts()) {
                        if (shown->title() == LQFoodAddViewController::kOverwriteTitle)
                            return shown;
                    }
                    // The cast gives both returns of the lambda one type; a bare nullptr would
                    // clash with the AlertView pointer returned above, and the return type could
                    // not be deduced.
                    return static_cast<platform::AlertView *>(nullptr);
                }()) != nullptr,
                kWait);
    ASSERT_NO_FATAL_FAILURE(answer(alert, QStringLiteral("确定")));
}

// The parent sets these two variables and the child reads them. The home doubles as the switch:
// while it is empty, the child test skips itself.
constexpr auto kChildHome = "ORBIT_OUTBOX_CHILD_HOME";
constexpr auto kChildBase = "ORBIT_OUTBOX_CHILD_BASE";
// Name of a file in the shared sandbox root. The parent creates it once the server is frozen, and
// the child holds back its tap until it exists.
const QString kGoFile = QStringLiteral("outbox-child-go");

} // namespace

// Fixture for the tests that work against the emulator: each test starts with an empty outbox and
// a filled photo library, and ends with the real clock. The killed child is a plain TEST outside
// it, since it works in its parent's sandbox and against its parent's server.
class OutboxTest : public SignedInEmulatorTest
{
protected:
    void SetUp() override
    {
        // A fatal assertion in the base SetUp returns from that method alone, so its failure has
        // to be looked up here before going on.
        SignedInEmulatorTest::SetUp();
        if (HasFatalFailure())
            return;
        // Every letter of an earlier test is gone: each starts with an empty outbox.
        QDir(platform::Sandbox::documents() + QStringLiteral("/Outbox")).removeRecursively();
        // The browser in composeNotice needs at least two photos to pick, so the library is filled
        // before any screen opens; an empty result from seed ends the test here.
        ASSERT_FALSE(platform::DemoPictures::seed(platform::PhotoLibrary::shared().savedPhotosFolder(), 2).isEmpty());
    }

    void TearDown() override
    {
        // The baby menu rows pin the clock to Wednesday. googletest runs TearDown after a failed
        // assertion too, so the pinned day cannot leak into a later test.
        DateClock::reset();
        SignedInEmulatorTest::TearDown();
    }

    void signInAs(const QString &phone)
    {
        // Signing in comes first, then the profile and classes. The director goes through the same
        // path, so that account needs at least one class as well, or storeProfileAndClasses fails.
        signIn(phone);
        ASSERT_NO_FATAL_FAILURE(storeProfileAndClasses());
    }
    void signInAsTeacher() { signInAs(kTeacher); }

    // `list` in a fresh phone window, as when the teacher opens it again.
    void open(platform::ViewController *list)
    {
        // From here on m_nav is the navigation controller around `list`. The transition is
        // finished at once so that the next tap meets a screen at rest.
        show(list);
        m_nav->finishTransition();
    }

    [[nodiscard]] int published(const QString &action, const QVariantMap &form, const QString &text)
    {
        // Asks the server directly and not through a screen: -1 when no item carries the text,
        // otherwise the number of pictures it was published with.
        return picturesOf(post(action, form), text);
    }
};

// Runs only as the child of AKilledAppLosesNothingBetweenTheTapAndTheReply:
// the teacher writes a notice with two photos and taps "发布" while the
// server is frozen; the parent kills this process before any reply.
TEST(OutboxKillChild, TapsPublishAndWaitsToBeKilled)
{
    const QString home = qEnvironmentVariable(kChildHome);
    // An ordinary run of the whole test binary comes through here without the variable, so the
    // test must step aside instead of failing.
    if (home.isEmpty())
        GTEST_SKIP() << "runs only as the child of the kill test";
    // The parent's own sandbox root, set before anything is stored: the letter this process writes
    // to Documents/Outbox is the one the parent finds there after the kill.
    platform::Sandbox::setRoot(home);
    ServiceConfig::setMainBase(qEnvironmentVariable(kChildBase));
    // Pinned, so that what the app does at the tap does not depend on the network state of the
    // machine running the test.
    platform::Reachability::shared().setStatusForTesting(platform::Reachability::Status::ViaWiFi);
    // Both stores are emptied before the login. Done later, this would wipe the user id and the
    // class ids saved below.
    platform::UserDefaults::standard().clear();
    Preference::defaultPreference().clearPreference();
    // Called on the spot to turn the callback into a value: qWaitFor runs the event loop until the
    // reply is in. On a timeout the object is empty, its status reads as 0, and the assertion
    // below fails.
    const auto reply = [] {
        QJsonObject answer;
        bool done = false;
        LQHttpDownload::download(LQHttpDownload::kLoginAction,
                                 {{QStringLiteral("userName"), SignedInEmulatorTest::kTeacher},
                                  {QStringLiteral("password"), platform::md5Hex(SignedInEmulatorTest::kPassword)},
                                  {QStringLiteral("identifyCode"), Preference::defaultPreference().appUUID()}},
                                 [&](const QByteArray &, const QJsonDocument &json, const std::optional<platform::Error> &) {
                                     answer = json.object();
                                     done = true;
                                 });
        return QTest::qWaitFor([&] { return done; }, kWait) ? answer : QJsonObject();
    }();
    ASSERT_EQ(reply.value(QStringLiteral("status")).toInt(), 1);
    // The reply gives the id as a number while the defaults keep it as text. It is saved ahead of
    // the profile and class requests, which are made for the current user.
    platform::UserDefaults::standard().setString(Preference::kUserIdKey,
                                                 QString::number(reply.value(QStringLiteral("userId")).toInteger()));
    ASSERT_NO_FATAL_FAILURE(storeProfileAndClasses());

    platform::PhoneWindow window;
    auto *list = new LQGradeNoticeTViewController;
    auto *navigation = new LQNavigationController(list);
    window.setRootViewController(navigation);
    window.makeKeyAndVisible();
    // The parent looks for this same text on the server and in the alert, so the two literals must
    // stay identical.
    const QString text = QStringLiteral("明早八点半在操场集合，带好水壶");
    // Says that everything needing an answer from the server is over: sign-in, profile and
    // classes. The parent freezes the server on reading this line. The flush matters because
    // stdout into a pipe is buffered in blocks, and the word would otherwise stay in this process.
    std::printf("ready\n");
    std::fflush(stdout);
    // The server is frozen before the tap.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(home + QLatin1Char('/') + kGoFile); }, 60'000));
    ASSERT_NO_FATAL_FAILURE(composeNotice(navigation, text));
    // The server is frozen by now, so the composer has closed without any reply; the list on top
    // shows that closing does not wait for one.
    ASSERT_EQ(navigation->topViewController(), list);
    // The parent kills on this word, so whatever is to survive must be on disk before it is
    // printed.
    std::printf("tapped\n");
    std::fflush(stdout);
    // qWait keeps the event loop turning, so the sending is really under way when the kill comes.
    // The limit of two minutes lets the process end by itself if the parent never gets that far.
    QTest::qWait(120'000);
}

// Works with two processes. The child composes and taps while the server is stopped, then is
// killed; this process shares its sandbox, wakes the server, signs in again and plays the
// restarted app. It composes nothing itself, so any letter it finds came off the disk.
TEST_F(OutboxTest, AKilledAppLosesNothingBetweenTheTapAndTheReply)
{
    ASSERT_NO_FATAL_FAILURE(signInAsTeacher());
    const QString text = QStringLiteral("明早八点半在操场集合，带好水壶");
    const QString listAction = QStringLiteral("notice_findTeacherNoticeByClassId.action");
    // The starting point: no notice with this text exists yet, so the 2 at the end can only come
    // from the letter sent again.
    ASSERT_EQ(published(listAction, noticesOfTeacher(), text), -1);

    QProcess child;
    auto environment = QProcessEnvironment::systemEnvironment();
    // Both processes share one sandbox root and one server, which is what lets this one pick up
    // where the child was cut off.
    environment.insert(kChildHome, platform::Sandbox::root());
    environment.insert(kChildBase, emulator().mainBase());
    // The child's own temporary home, which a kill leaves behind, goes with this one's.
    const QString childTemp = platform::Sandbox::root() + QStringLiteral("/child-tmp");
    ASSERT_TRUE(QDir().mkpath(childTemp));
    environment.insert(QStringLiteral("TMPDIR"), childTemp);
    child.setProcessEnvironment(environment);
    // The child is this same test binary, with a filter that leaves only the child's test to run.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=OutboxKillChild.*")});
    ASSERT_TRUE(child.waitForStarted());
    // Reads the child's output line by line and drops whatever is not the word, such as
    // googletest's own lines. canReadLine() lets through complete lines only, so a word is not
    // read in halves. Lines are used up as they are read, so the words must be asked for in the
    // order they are printed.
    const auto saw = [&child](const QByteArray &word) {
        return QTest::qWaitFor(
            [&] {
                while (child.canReadLine()) {
                    if (child.readLine().trimmed() == word)
                        return true;
                }
                return false;
            },
            60'000);
    };
    // Kept in a variable, not asserted: between SIGSTOP and SIGCONT below no assertion may return
    // early, or the server would stay frozen. The verdict falls once the server runs again.
    const bool ready = saw("ready");
    // The network goes as the teacher taps: the server answers nothing.
    const auto server = pid_t(emulator().processId());
    // Must hold before the signal is sent: kill() with pid 0 goes to the caller's whole process
    // group and would stop this test itself. A stopped process keeps its sockets, so the app meets
    // silence and not a refused connection, just as when a network drops away.
    ASSERT_GT(server, 0);
    ::kill(server, SIGSTOP);
    // Created only after the server is stopped. The other way round, the child could tap early and
    // have its reply before the freeze.
    QFile go(platform::Sandbox::root() + QLatin1Char('/') + kGoFile);
    const bool signalled = go.open(QIODevice::WriteOnly);
    go.close();
    // The && chain skips the second wait of up to a minute when the child never became ready or
    // the file could not be made.
    const bool tapped = ready && signalled && saw("tapped");
    // Killed between the tap and the reply, and the network comes back.
    child.kill();
    // On Unix kill() sends SIGKILL, so the child has no chance to save anything on its way out.
    // Waiting for its end before waking the server means no process is left to go on sending.
    child.waitForFinished();
    ::kill(server, SIGCONT);
    // The file and the child's temporary folder go before the assertions, so they are cleaned up
    // on a failure too.
    QFile::remove(go.fileName());
    QDir(childTemp).removeRecursively();
    // The child's own output is added to the message, since its assertions are not reported by
    // this process.
    ASSERT_TRUE(tapped) << child.readAllStandardError().toStdString() << child.readAllStandardOutput().toStdString();
    ASSERT_EQ(published(listAction, noticesOfTeacher(), text), -1) << "nothing went before the kill";

    // The app starts again: the notice list offers what did not go.
    ASSERT_NO_FATAL_FAILURE(signInAsTeacher());
    // Written by the dead child and read back from the shared sandbox: exactly one letter for the
    // one tap.
    ASSERT_EQ(Outbox::letters(QStringLiteral("classNotice")).size(), 1);
    auto *list = new LQGradeNoticeTViewController;
    open(list);
    platform::AlertView *alert = nullptr;
    ASSERT_SOON((alert = unsentAlert(ClassNoticePublishing::kTitle)) != nullptr, kWait);
    // The process died before any result, so the message opens with kInterrupted and not with a
    // failed upload as in the rows of the next test.
    EXPECT_TRUE(alert->message().startsWith(Outbox::kInterrupted)) << alert->message().toStdString();
    // Ten characters are asked for, here 明早八点半在操场集合, so the message may shorten a long text.
    EXPECT_TRUE(alert->message().contains(text.left(10)));
    ASSERT_NO_FATAL_FAILURE(answer(alert, Outbox::kResend));
    ASSERT_SOON(StatusBarBanner::last() == QStringLiteral("发表成功"), kWait);
    // Both photos are there although the composer that chose them died with the other process: the
    // letter carried the pictures as well as the text.
    EXPECT_EQ(published(listAction, noticesOfTeacher(), text), 2);
    EXPECT_TRUE(Outbox::letters(QStringLiteral("classNotice")).isEmpty());
}

// Every composer that closes before its reply (the class notice, homework,
// the class circle, the director's school affair, the class album and its
// share into the class circle, the day's baby menu and its meal edit), with a picture that does not
// arrive: nothing is published, the failure offers to send again (it fails
// again), she puts it off, and when she opens the list again it is offered
// once more; she edits it, finds what she wrote and chose, and it goes whole.
TEST_F(OutboxTest, APictureThatFailsHoldsThePublishUntilItGoesWhole)
{
    // One composer and all that is particular to it; the loop at the end takes every row through
    // the same steps. Screens and queries are functions, not values, because the table is built
    // before anyone signs in, and makeList runs twice: for the first visit and when the list is
    // opened again.
    struct Row
    {
        // Also worked into the text that is sent, so each row's text is its own. The class circle
        // and the album share ask the same action, and the text is what keeps their items apart.
        const char *name;
        QString phone;
        // The key under which Outbox::letters finds this composer's letters, unlike the title,
        // which two rows have in common.
        QString kind;
        QString title;
        // Checked twice: as the banner, and as the beginning of the alert's message.
        QString failedBanner;
        QString publishedBanner;
        // The screen shown and the list in it.
        std::function<std::pair<platform::ViewController *, platform::ViewController *>()> makeList;
        // Opens the composer from the list, writes the text, adds two pictures and sends.
        std::function<void(LQNavigationController *, platform::ViewController *, const QString &)> compose;
        // The composer opened to edit: what it shows, then send it.
        std::function<void(LQNavigationController *, const QString &)> checkAndSend;
        // Chooses how the upload is made to fail. True for the class notice, whose pictures go
        // through an action that can be told to answer with an error; the other rows lose the
        // relay in front of the image server.
        bool picturesOnTheSchoolServer;
        // Two for each row but the album share, where the ticked album photo joins the two from
        // the camera: 1 + 2 = 3.
        int pictures; // what went once it went whole
        // The pictures the server holds of what went with `text`; -1 when nothing went.
        std::function<int(const QString &text)> published;
    };
    // The form is called at each query and not when the table is built: the class id in it is
    // stored only once the row has signed in.
    const auto inList = [](const QString &action, std::function<QVariantMap()> form) {
        return [action, form](const QString &text) { return picturesOf(post(action, form()), text); };
    };
    // The album's photos carry no text: what went is what the class's album gained.
    int albumBefore = 0;
    const auto albumPhotos = [] {
        const auto reply = post(LQClassPhotoViewController::kFindAction,
                                {{QStringLiteral("classId"), classIdOfTeacher()},
                                 {QStringLiteral("start"), QStringLiteral("0")},
                                 {QStringLiteral("limit"), QStringLiteral("100")}});
        // Summed over the days, because the album is grouped by day: photos added to a day that
        // already has some would not change the number of days.
        int photos = 0;
        for (const auto &day : LQClassPhotosModel::getClassPhotosDictionary(
                 reply.value(QStringLiteral("photoAlbums")).toObject()))
            photos += int(day.photos.size());
        return photos;
    };
    // Wednesday's breakfast on the server: how many of its dishes have a
    // picture of their own when it is the one with `kDishes`; -1 when not.
    const auto breakfastPictures = [] {
        // The school and class ids and the date match what the row's makeList stores and pins, so
        // this asks for the very menu the screen shows.
        const auto reply = post(QStringLiteral("cycleRecipesRel_findByClOrScIdAndDate.action"),
                                {{QStringLiteral("schoolId"), QStringLiteral("1")},
                                 {QStringLiteral("date"), wednesday().toString(MenuSupport::kDateFormat)},
                                 {QStringLiteral("classId"), QStringLiteral("1")}});
        for (const auto &meal : reply.value(QStringLiteral("cycleRecipes")).toArray()) {
            if (meal.toObject().value(QStringLiteral("mealName")).toString() != QStringLiteral("早餐"))
                continue;
            QStringList names;
            int pictures = 0;
            for (const auto &dish : meal.toObject().value(QStringLiteral("mealInfos")).toArray()) {
                names.append(dish.toObject().value(QStringLiteral("dishName")).toString());
                const auto photo = dish.toObject().value(QStringLiteral("photoPath")).toString();
                // Adds 1 for a dish whose photo address begins with http and 0 for one without.
                pictures += photo.startsWith(QStringLiteral("http"));
            }
            // Names, number and order must all agree. The breakfast being overwritten has other
            // dishes and gives -1, which is how the loop sees that nothing went; the new one with
            // both photos gives 2.
            return names == kDishes ? pictures : -1;
        }
        return -1;
    };
    // The meal the edit row changes: its kind and its dishes before.
    QString editedMeal;
    // Empty until the edit row's compose step fills them in, so the lambdas hold these two by
    // reference, while the fixed names below are taken by copy.
    QStringList editedBefore;
    const QString renamed = QStringLiteral("南瓜小米粥");
    const QString addedDish = QStringLiteral("香蕉奶昔");
    // Wednesday's meal of that kind on the server: how many of its dishes
    // have a picture from the image server when it holds the edit whole,
    // the other dishes as they were; -1 when not.
    const auto editedPictures = [&editedMeal, &editedBefore, renamed, addedDish] {
        const auto reply = post(QStringLiteral("cycleRecipesRel_findByClOrScIdAndDate.action"),
                                {{QStringLiteral("schoolId"), QStringLiteral("1")},
                                 {QStringLiteral("date"), wednesday().toString(MenuSupport::kDateFormat)},
                                 {QStringLiteral("classId"), QStringLiteral("1")}});
        for (const auto &meal : reply.value(QStringLiteral("cycleRecipes")).toArray()) {
            if (meal.toObject().value(QStringLiteral("mealName")).toString() != editedMeal)
                continue;
            QStringList names;
            int pictures = 0;
            for (const auto &dish : meal.toObject().value(QStringLiteral("mealInfos")).toArray()) {
                names.append(dish.toObject().value(QStringLiteral("dishName")).toString());
                // The row expects 2, the renamed dish and the added one, so the dishes left alone
                // must have a photoPath that does not begin with http.
                pictures += dish.toObject().value(QStringLiteral("photoPath")).toString().startsWith(
                    QStringLiteral("http"));
            }
            QStringList expected = editedBefore;
            // Guards expected[0] below: with no dishes noted yet there is no first one to rename,
            // and no edit to look for.
            if (expected.isEmpty())
                return -1;
            // With dishes A and B before, the edit is whole only as 南瓜小米粥, B, 香蕉奶昔. If just one of
            // the two saves had gone through, the lists would differ and the result would be -1.
            expected[0] = renamed;
            expected.append(addedDish);
            return names == expected ? pictures : -1;
        }
        return -1;
    };
    // The rows run in this order on one server. The two baby menu rows come last and leave the
    // clock on Wednesday until TearDown; the edit row picks a meal other than breakfast because
    // the row before it has rewritten that one. The ASSERTs inside these lambdas leave only the
    // lambda, so the loop wraps each call.
    const Row rows[] = {
        {"class notice", kTeacher, QStringLiteral("classNotice"), ClassNoticePublishing::kTitle,
         ClassNoticePublishing::kUploadFailedBanner, QStringLiteral("发表成功"),
         [] { return screen(new LQGradeNoticeTViewController); },
         [](LQNavigationController *navigation, platform::ViewController *, const QString &text) {
             composeNotice(navigation, text);
         },
         [](LQNavigationController *navigation, const QString &text) {
             auto *composer = qobject_cast<LQSendNoticeViewController *>(navigation->topViewController());
             ASSERT_NE(composer, nullptr);
             // The composer is a new one filled from the letter, so text, photos and class are
             // checked here before it sends them again.
             EXPECT_EQ(composer->textView()->toPlainText(), text);
             EXPECT_EQ(composer->photoThumbnails().size(), 2);
             EXPECT_EQ(composer->tagView()->tagArray().size(), 1);
             ASSERT_NO_FATAL_FAILURE(tapBarButton(navigation, QStringLiteral("发布")));
         },
         true, 2, inList(QStringLiteral("notice_findTeacherNoticeByClassId.action"), noticesOfTeacher)},
        {"homework", kTeacher, QStringLiteral("homework"), QStringLiteral("班级作业"), LQSendTaskViewController::kPicturesFailed,
         LQSendTaskViewController::kPublished, [] { return screen(new LQGradeTaskViewController); },
         [](LQNavigationController *navigation, platform::ViewController *list, const QString &text) {
             // The cast holds because `list` comes from this same row's makeList, which builds
             // this controller.
             ASSERT_NO_FATAL_FAILURE(tap(static_cast<LQGradeTaskViewController *>(list)->announceTaskBtn()));
             navigation->finishTransition();
             auto *send = qobject_cast<LQSendTaskViewController *>(navigation->topViewController());
             ASSERT_NE(send, nullptr);
             ASSERT_NO_FATAL_FAILURE(typeInto(send->textView(), send->textView()->viewport(), text));
             // Button 1 is 课堂作业: the composer opened for editing is checked for that type, which
             // shows the choice was kept in the letter.
             ASSERT_NO_FATAL_FAILURE(tap(send->typeButton(1)));
             ASSERT_EQ(send->selectedClassArray().size(), 1);
             // What the camera hands back.
             send->addCameraPicture(picture(Qt::red));
             send->addCameraPicture(picture(Qt::blue));
             ASSERT_NO_FATAL_FAILURE(tapBarButton(navigation, QStringLiteral("发布")));
         },
         [](LQNavigationController *navigation, const QString &text) {
             auto *send = qobject_cast<LQSendTaskViewController *>(navigation->topViewController());
             ASSERT_NE(send, nullptr);
             EXPECT_EQ(send->textView()->toPlainText(), text);
             EXPECT_EQ(send->thumbnails().size(), 2);
             EXPECT_EQ(send->chosedTaskType(), QStringLiteral("课堂作业"));
             EXPECT_EQ(send->selectedClassArray().size(), 1);
             ASSERT_NO_FATAL_FAILURE(tapBarButton(navigation, QStringLiteral("发布")));
         },
         false, 2, inList(QStringLiteral("assignmentsClass_findByClassId.action"),
                       [] { return QVariantMap{{QStringLiteral("classId"), classIdOfTeacher()}}; })},
        {"class circle", kTeacher, QStringLiteral("classCircle"), QStringLiteral("班级圈说说"),
         QStringLiteral("图片上传失败，请重试..."), QStringLiteral("发表成功"), [] { return screen(new LQFriendViewController); },
         [](LQNavigationController *navigation, platform::ViewController *, const QString &text) {
             // This bar item holds a button of its own as custom view, so the tap goes to that
             // view and not through tapBarButton, which looks for a title.
             auto *publish = qobject_cast<QAbstractButton *>(
                 navigation->topViewController()->navigationItem()->rightBarButtonItem()->customView());
             ASSERT_NO_FATAL_FAILURE(tap(publish));
             navigation->finishTransition();
             auto *composer = qobject_cast<LQFriendSendViewController *>(navigation->topViewController());
             ASSERT_NE(composer, nullptr);
             ASSERT_NO_FATAL_FAILURE(typeInto(composer->textView(), composer->textView()->viewport(), text));
             // What the album picker hands back.
             composer->appendPictures({picture(Qt::red), picture(Qt::blue)});
             ASSERT_NO_FATAL_FAILURE(tap(composer->navigationItem()->rightBarButtonItem()->customView()));
             navigation->finishTransition();
         },
         [](LQNavigationController *navigation, const QString &text) {
             auto *composer = qobject_cast<LQFriendSendViewController *>(navigation->topViewController());
             ASSERT_NE(composer, nullptr);
             EXPECT_EQ(composer->textView()->toPlainText(), text);
             // The pictures are counted by their close buttons, two for the two that were added.
             EXPECT_EQ(composer->closeButtons().size(), 2);
             EXPECT_EQ(composer->selectedClassArray().size(), 1);
             ASSERT_NO_FATAL_FAILURE(tap(composer->navigationItem()->rightBarButtonItem()->customView()));
             navigation->finishTransition();
         },
         false, 2, inList(QStringLiteral("talkRecord_findTalkRecordsByUserId.action"), [] {
             // Asks for the first ten records, so the one just sent has to be among them; the text
             // picks it out.
             return QVariantMap{{QStringLiteral("start"), QStringLiteral("0")}, {QStringLiteral("limit"), QStringLiteral("10")}};
         })},
        {"school affair", kDirector, QStringLiteral("schoolAffair"), LQSchoolMasterOrderViewController::kTitle,
         LQSchoolMasterOrderViewController::kUploadFailed, QStringLiteral("发表成功"),
         [] {
             // The container is what stands on the navigation stack and what the loop compares
             // with the top controller; the list inside it is what the compose step works from.
             auto *container = LQSchoolMasterOrderViewController::makeContainer();
             return std::pair<platform::ViewController *, platform::ViewController *>(container,
                                                                                     container->contentViewController());
         },
         [](LQNavigationController *navigation, platform::ViewController *list, const QString &text) {
             // Searched for by object name in the whole window, because the button need not lie
             // inside the view of the list that sits in the container.
             ASSERT_NO_FATAL_FAILURE(tap(list->window()->findChild<QAbstractButton *>(QStringLiteral("publishButton"))));
             navigation->finishTransition();
             auto *composer = qobject_cast<LQSendSchoolOrderViewController *>(navigation->topViewController());
             ASSERT_NE(composer, nullptr);
             ASSERT_NO_FATAL_FAILURE(typeInto(composer->textView(), composer->textView()->viewport(), text));
             // What the camera hands back.
             composer->takePicture(picture(Qt::red));
             composer->takePicture(picture(Qt::blue));
             ASSERT_NO_FATAL_FAILURE(tap(composer->doneButton()));
             navigation->finishTransition();
         },
         [](LQNavigationController *navigation, const QString &text) {
             auto *composer = qobject_cast<LQSendSchoolOrderViewController *>(navigation->topViewController());
             ASSERT_NE(composer, nullptr);
             EXPECT_EQ(composer->textView()->toPlainText(), text);
             EXPECT_EQ(composer->imageViewArray().size(), 2);
             ASSERT_NO_FATAL_FAILURE(tap(composer->doneButton()));
             navigation->finishTransition();
         },
         false, 2, inList(QStringLiteral("schoolAffair_findSchoolAffairs.action"), [] { return QVariantMap(); })},
        {"class album", kTeacher, QStringLiteral("classAlbum"), LQClassPhotoViewController::kTitle,
         QStringLiteral("图片上传失败，请重试..."), QStringLiteral("发表成功"),
         [&albumBefore, albumPhotos] {
             // Counted each time the list is made. The second count, when the list opens again, is
             // taken before the edited letter goes out, so the gain is still that letter's photos
             // alone.
             albumBefore = albumPhotos();
             return screen(new LQClassPhotoViewController);
         },
         [](LQNavigationController *navigation, platform::ViewController *list, const QString &) {
             // The album's first cell adds photos.
             auto *grid = static_cast<LQClassPhotoViewController *>(list)->collectionView();
             // The cells come with the server's reply; before that there is no frame to aim at.
             ASSERT_SOON(grid->numberOfItemsInSection(0) > 0, kWait);
             // Frames are in the coordinates of the scrolled content and a click is in those of
             // the view, hence the subtraction: a centre at (60, 100) with the grid scrolled down
             // by 20 is clicked at (60, 80).
             const QPointF centre = grid->frameForItemAtIndexPath({0, 0}).center() - grid->contentOffset();
             QTest::mouseClick(grid, Qt::LeftButton, {}, centre.toPoint());
             navigation->finishTransition();
             auto *add = qobject_cast<LQClassPhotoAddViewController *>(navigation->topViewController());
             ASSERT_NE(add, nullptr);
             // What the camera hands back.
             add->addCameraImage(picture(Qt::red));
             add->addCameraImage(picture(Qt::blue));
             ASSERT_NO_FATAL_FAILURE(tapBarButton(navigation, QStringLiteral("发表")));
         },
         [](LQNavigationController *navigation, const QString &) {
             auto *add = qobject_cast<LQClassPhotoAddViewController *>(navigation->topViewController());
             ASSERT_NE(add, nullptr);
             EXPECT_EQ(add->assetses().size(), 2);
             EXPECT_EQ(add->classLabel()->text(), QStringLiteral("小一班"));
             ASSERT_NO_FATAL_FAILURE(tapBarButton(navigation, QStringLiteral("发表")));
         },
         false, 2, [&albumBefore, albumPhotos](const QString &) {
             const int gained = albumPhotos() - albumBefore;
             // No gain becomes -1, the same answer the other rows give for "nothing went"; two new
             // photos give 2.
             return gained > 0 ? gained : -1;
         }},
        {"class album shared into the class circle", kTeacher, QStringLiteral("albumShare"), QStringLiteral("班级圈说说"),
         QStringLiteral("图片上传失败，请重试..."), QStringLiteral("发表成功"),
         [] { return screen(new LQClassPhotoViewController); },
         [](LQNavigationController *navigation, platform::ViewController *list, const QString &text) {
             // One photo of the album ticked, "分享", and two pictures from the camera beside it.
             auto *album = static_cast<LQClassPhotoViewController *>(list);
             // Waits for the first day to have a photo, because the click below lands on one; with
             // an empty album there would be nothing to tick.
             ASSERT_SOON(!album->photoList().isEmpty() && !album->photoList().first().photos.isEmpty(), kWait);
             ASSERT_NO_FATAL_FAILURE(tapBarButton(navigation, album->rightItem()->title()));
             auto *grid = album->collectionView();
             // Item 1 and not 0, since the first cell of the grid is the one that adds photos.
             const QPointF centre = grid->frameForItemAtIndexPath({0, 1}).center() - grid->contentOffset();
             QTest::mouseClick(grid, Qt::LeftButton, {}, centre.toPoint());
             ASSERT_EQ(album->chooseArray().size(), 1);
             ASSERT_NO_FATAL_FAILURE(tap(album->shareButton()));
             navigation->finishTransition();
             auto *share = qobject_cast<LQClassPhotoShareViewController *>(navigation->topViewController());
             ASSERT_NE(share, nullptr);
             ASSERT_NO_FATAL_FAILURE(typeInto(share->textView(), share->textView()->viewport(), text));
             share->addCameraImage(picture(Qt::red));
             share->addCameraImage(picture(Qt::blue));
             ASSERT_NO_FATAL_FAILURE(tapBarButton(navigation, share->publishItem()->title()));
         },
         [](LQNavigationController *navigation, const QString &text) {
             auto *share = qobject_cast<LQClassPhotoShareViewController *>(navigation->topViewController());
             ASSERT_NE(share, nullptr);
             EXPECT_EQ(share->textView()->toPlainText(), text);
             // The album photo and the two camera pictures are kept in separate lists, and both
             // must come back from the letter: 1 here and 2 in the next line make the 3 this row
             // expects on the server.
             EXPECT_EQ(share->imagesphotopath().size(), 1);
             EXPECT_EQ(share->assetses().size(), 2);
             EXPECT_EQ(share->selectedClassArray().size(), 1);
             ASSERT_NO_FATAL_FAILURE(tapBarButton(navigation, share->publishItem()->title()));
         },
         false, 3, inList(QStringLiteral("talkRecord_findTalkRecordsByUserId.action"), [] {
             return QVariantMap{{QStringLiteral("start"), QStringLiteral("0")}, {QStringLiteral("limit"), QStringLiteral("10")}};
         })},
        {"baby menu over the day's breakfast", kTeacher, QStringLiteral("babyMenu"),
         LQChildrenFoodViewController::kTitle,
         QStringLiteral("图片上传失败，请重试..."), QStringLiteral("发表成功"),
         [] {
             // Set before the controller is made, so that it opens on the day the check asks the
             // server about. The demo menus stop at Friday, and on a real weekend there would be
             // no breakfast to overwrite.
             DateClock::setNow([] { return wednesday(); });
             auto &defaults = platform::UserDefaults::standard();
             defaults.setString(MenuSupport::kSchoolIdKey, QStringLiteral("1"));
             defaults.setString(MenuSupport::kRecipeTypeKey, QStringLiteral("SCHOOL"));
             return screen(new LQChildrenFoodViewController);
         },
         [](LQNavigationController *navigation, platform::ViewController *list, const QString &) {
             auto *menu = static_cast<LQChildrenFoodViewController *>(list);
             // Both halves are needed: a fetch that has ended without any food styles would pass
             // the first one alone.
             ASSERT_SOON(!menu->isFetching() && !menu->foodStyleList().isEmpty(), kWait);
             ASSERT_NO_FATAL_FAILURE(tapBarButton(navigation, QStringLiteral("添加")));
             auto *add = qobject_cast<LQFoodAddViewController *>(navigation->topViewController());
             ASSERT_NE(add, nullptr);
             // Two dishes, each with a photo from the camera and a name not in the catalogue.
             const Qt::GlobalColor colours[] = {Qt::red, Qt::blue};
             for (int i = 0; i < kDishes.size(); ++i) {
                 ASSERT_NO_FATAL_FAILURE(tap(add->addButton()));
                 // Each tap on the add button appends one row, so the row just made has index i.
                 // The cast gives null when the cell is absent or of another kind, which the next
                 // line catches.
                 auto *row = dynamic_cast<LQFoodAddCell *>(add->tableView()->cellForRowAtIndexPath({0, i}));
                 ASSERT_NE(row, nullptr);
                 row->photoPicked(picture(colours[i]));
                 // A press on this field does not start typing in place; it opens the search
                 // screen, where the name is entered.
                 QTest::mousePress(row->foodField(), Qt::LeftButton);
                 navigation->finishTransition();
                 auto *search = qobject_cast<LQFoodSearchViewController *>(navigation->topViewController());
                 ASSERT_NE(search, nullptr);
                 // Chinese text reaches the field the way an input method delivers it, as one
                 // committed string, since single key presses cannot spell it.
                 QInputMethodEvent name;
                 name.setCommitString(kDishes.at(i));
                 QApplication::sendEvent(search->textField(), &name);
                 // Return takes the typed name although the catalogue does not know it, and leads
                 // back to the same composer, as the assertion below confirms.
                 QTest::keyClick(search->textField(), Qt::Key_Return);
                 navigation->finishTransition();
                 ASSERT_EQ(navigation->topViewController(), add);
             }
             ASSERT_NO_FATAL_FAILURE(tapBarButton(navigation, QStringLiteral("保存")));
             ASSERT_NO_FATAL_FAILURE(confirmOverwrite());
         },
         [](LQNavigationController *navigation, const QString &) {
             auto *add = qobject_cast<LQFoodAddViewController *>(navigation->topViewController());
             ASSERT_NE(add, nullptr);
             // The spaces are part of the comparison. The compose step never picks a day or a
             // meal, so 周三 and 早餐 are what the composer opened with, and the letter has to bring
             // them back.
             EXPECT_EQ(add->timeField()->text(), QStringLiteral("周三    早餐 "));
             // Fatal, unlike the checks in the loop, because at(i) must not run past the end of a
             // shorter list.
             ASSERT_EQ(add->addFoodList().size(), kDishes.size());
             for (int i = 0; i < kDishes.size(); ++i) {
                 EXPECT_EQ(add->addFoodList().at(i)->foodName, kDishes.at(i));
                 EXPECT_TRUE(add->addFoodList().at(i)->isImage);
                 EXPECT_FALSE(add->addFoodList().at(i)->foodImage.isNull());
             }
             ASSERT_NO_FATAL_FAILURE(tapBarButton(navigation, QStringLiteral("保存")));
             // The breakfast it overwrites is still there: nothing went while a picture was missing.
             ASSERT_NO_FATAL_FAILURE(confirmOverwrite());
         },
         false, 2, [breakfastPictures](const QString &) { return breakfastPictures(); }},
        {"baby menu meal edit", kTeacher, QStringLiteral("babyMenuEdit"), LQFoodEditViewController::kTitle,
         QStringLiteral("图片上传失败，请重试..."), QStringLiteral("发表成功"),
         [] {
             DateClock::setNow([] { return wednesday(); });
             auto &defaults = platform::UserDefaults::standard();
             defaults.setString(MenuSupport::kSchoolIdKey, QStringLiteral("1"));
             defaults.setString(MenuSupport::kRecipeTypeKey, QStringLiteral("SCHOOL"));
             return screen(new LQChildrenFoodViewController);
         },
         [&editedMeal, &editedBefore, renamed, addedDish](LQNavigationController *navigation,
                                                         platform::ViewController *list, const QString &) {
             auto *menu = static_cast<LQChildrenFoodViewController *>(list);
             ASSERT_SOON(!menu->isFetching() && !menu->foodList().isEmpty(), kWait);
             // A meal other than the breakfast the add row wrote, with room for a new dish.
             int row = -1;
             // Ends at the first meal that fits, as `row < 0` turns false. At least two dishes are
             // needed so that one can be renamed and another left alone, to prove that an edit
             // does not touch it.
             for (int i = 0; i < menu->foodList().size() && row < 0; ++i) {
                 const auto &meal = menu->foodList().at(i);
                 if (meal.mealName != QStringLiteral("早餐") && meal.mealInfos.size() >= 2
                     && meal.mealInfos.size() < LQFoodEditViewController::kFullMeal)
                     row = i;
             }
             ASSERT_GE(row, 0);
             // Noted before the edit screen opens: the edited meal is recognised on the server by
             // this name, and the dishes expected there are worked out from this list.
             editedMeal = menu->foodList().at(row).mealName;
             editedBefore.clear();
             for (const auto &dish : menu->foodList().at(row).mealInfos)
                 editedBefore.append(dish.dishName);
             auto *meal = dynamic_cast<LQFoodTableViewCell *>(menu->tableView()->cellForRowAtIndexPath({0, row}));
             ASSERT_NE(meal, nullptr);
             ASSERT_NO_FATAL_FAILURE(tap(meal->chooseBtn()));
             ASSERT_SOON(!HSActionSheet::visibleSheets().isEmpty(), kWait);
             // The sheet's first choice leads to the edit screen; the cast after the transition
             // would give null for any other.
             ASSERT_NO_FATAL_FAILURE(tap(HSActionSheet::visibleSheets().first()->buttonAtIndex(0)));
             navigation->finishTransition();
             auto *edit = qobject_cast<LQFoodEditViewController *>(navigation->topViewController());
             ASSERT_NE(edit, nullptr);
             // The first dish gets a new name and a new photo; the others keep theirs.
             auto *first = dynamic_cast<LQFoodEditCell *>(edit->tableView()->cellForRowAtIndexPath({0, 0}));
             ASSERT_NE(first, nullptr);
             first->photoPicked(picture(Qt::red));
             first->foodField()->setFocus();
             // With everything selected the committed name replaces the old one; without it the
             // new text would be put in beside the old.
             first->foodField()->selectAll();
             QInputMethodEvent name;
             name.setCommitString(renamed);
             QApplication::sendEvent(first->foodField(), &name);
             QTest::keyClick(first->foodField(), Qt::Key_Return);
             // A new dish with its photo.
             ASSERT_NO_FATAL_FAILURE(tap(edit->addButton()));
             // The new dish is last, so its row is the size less one: a meal of 2 dishes has 3
             // after the tap, and the new one is row 2.
             const platform::IndexPath last{0, int(edit->mealsArray().size()) - 1};
             // Scrolled to first, because a table may have no cell for a row that is off the
             // screen; without animation, so the cell can be fetched in the very next line.
             edit->tableView()->scrollToRowAtIndexPath(last, platform::TableViewScrollPosition::Bottom, false);
             auto *added = dynamic_cast<LQFoodEditCell *>(edit->tableView()->cellForRowAtIndexPath(last));
             ASSERT_NE(added, nullptr);
             added->photoPicked(picture(Qt::blue));
             added->foodField()->setFocus();
             QInputMethodEvent newName;
             newName.setCommitString(addedDish);
             QApplication::sendEvent(added->foodField(), &newName);
             QTest::keyClick(added->foodField(), Qt::Key_Return);
             // One tap on 保存 makes both saves, the edited dish's and the new one's.
             ASSERT_NO_FATAL_FAILURE(tapBarButton(navigation, QStringLiteral("保存")));
         },
         [&editedMeal, &editedBefore, renamed, addedDish](LQNavigationController *navigation, const QString &) {
             auto *edit = qobject_cast<LQFoodEditViewController *>(navigation->topViewController());
             ASSERT_NE(edit, nullptr);
             // The label puts other text before the meal's name, so only its end is compared.
             EXPECT_TRUE(edit->mealTimeLabel()->text().endsWith(editedMeal));
             // The dishes on the server, then the new one, as she left them.
             ASSERT_EQ(edit->firstListCount(), editedBefore.size());
             ASSERT_EQ(edit->mealsArray().size(), editedBefore.size() + 1);
             EXPECT_EQ(edit->mealsArray().at(0)->dishName, renamed);
             EXPECT_TRUE(edit->mealsArray().at(0)->photoChanged());
             EXPECT_FALSE(edit->mealsArray().at(0)->foodImage.isNull());
             // Starts at 1 because dish 0 is the renamed one. The others must come back untouched,
             // without the edit mark and with no image loaded in place of their address.
             for (int i = 1; i < editedBefore.size(); ++i) {
                 EXPECT_EQ(edit->mealsArray().at(i)->dishName, editedBefore.at(i));
                 EXPECT_FALSE(edit->mealsArray().at(i)->isEdit);
                 EXPECT_TRUE(edit->mealsArray().at(i)->foodImage.isNull()) << "a kept photo stays its address";
             }
             EXPECT_EQ(edit->mealsArray().last()->dishName, addedDish);
             EXPECT_FALSE(edit->mealsArray().last()->foodImage.isNull());
             ASSERT_NO_FATAL_FAILURE(tapBarButton(navigation, QStringLiteral("保存")));
         },
         false, 2, [editedPictures](const QString &) { return editedPictures(); }},
    };
    // Each row goes through three tries: the first send fails, the one sent again fails as well
    // and is put off, and the edited one goes whole after the network is back. A fatal failure
    // ends the test, so the rows after it do not run.
    for (const auto &row : rows) {
        // All rows share the lines below, so the row's name has to be added to each failure to
        // tell which composer it was.
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(signInAs(row.phone));
        // The image server behind a relay that can lose the network.
        const QString imageServer = Preference::defaultPreference().imageServerUrl();
        // Lives for one row only. The app is pointed at its port just below, and the server's real
        // address is put back before the edited letter goes out.
        TcpProxy relay(emulator().port(QStringLiteral("image")));
        ASSERT_TRUE(relay.start());
        Preference::defaultPreference().setImageServerUrl(
            QStringLiteral("http://127.0.0.1:%1/images/").arg(relay.port()));
        // The first picture does not arrive (the second would).
        const auto breakPictures = [&] {
            // The injected status serves one request, so this has to be called again before each
            // try that is meant to fail. A cut relay stays cut until resume(), and a second call
            // changes nothing.
            if (row.picturesOnTheSchoolServer)
                injectStatus(QStringLiteral("file_uploadImage.action"), -1, 1);
            else
                relay.cut();
        };
        // For the homework row this reads "homework：周五前交给老师，谢谢".
        const QString text = QStringLiteral("%1：周五前交给老师，谢谢").arg(QString::fromUtf8(row.name));

        // Comes before the composer opens, so the first upload already meets the failure, however
        // soon after the tap it starts.
        breakPictures();
        const auto [shown, list] = row.makeList();
        open(shown);
        ASSERT_NO_FATAL_FAILURE(row.compose(m_nav, list, text));
        m_nav->finishTransition();
        // Checked before waiting for any banner: the list is back on top while the outcome is
        // still open.
        ASSERT_EQ(m_nav->topViewController(), shown) << "the composer closes at once";
        ASSERT_SOON(StatusBarBanner::last() == row.failedBanner, kWait);
        platform::AlertView *alert = nullptr;
        ASSERT_SOON((alert = unsentAlert(row.title)) != nullptr, kWait);
        EXPECT_TRUE(alert->message().startsWith(row.failedBanner));
        // The alert alone does not prove that the letter is at rest. Only when it is no longer
        // being sent does the -1 below mean "held back" and not "not yet". The outbox starts empty
        // and each row clears its own kind, so first() is this row's letter.
        ASSERT_SOON(!Outbox::letters(row.kind).isEmpty() && !Outbox::isSending(Outbox::letters(row.kind).first().id),
                    kWait);
        EXPECT_EQ(row.published(text), -1) << "nothing goes with a picture missing";

        // Sent again on her word while the pictures still fail, then put off.
        breakPictures();
        ASSERT_NO_FATAL_FAILURE(answer(alert, Outbox::kResend));
        // Looked up afresh, since the earlier pointer belongs to the alert just answered; a new
        // alert means that the second try has failed too.
        ASSERT_SOON((alert = unsentAlert(row.title)) != nullptr, kWait);
        EXPECT_EQ(row.published(text), -1);
        ASSERT_NO_FATAL_FAILURE(answer(alert, Outbox::kLater));
        // Still one letter: sending again reuses it instead of adding another, and putting it off
        // does not throw it away.
        ASSERT_EQ(Outbox::letters(row.kind).size(), 1);

        // The network is back; she opens the list again and edits what did not go.
        relay.resume();
        // Stored pictures are named by the server's own address, which the album checks.
        Preference::defaultPreference().setImageServerUrl(imageServer);
        // New controllers in a new window, so what is offered now comes from the stored letter and
        // not from the screen that first sent it.
        const auto again = row.makeList();
        open(again.first);
        ASSERT_SOON((alert = unsentAlert(row.title)) != nullptr, kWait);
        ASSERT_NO_FATAL_FAILURE(answer(alert, Outbox::kEdit));
        m_nav->finishTransition();
        ASSERT_NO_FATAL_FAILURE(row.checkAndSend(m_nav, text));
        m_nav->finishTransition();
        // The composer opened for editing closes at once as well, and uncovers the list she came
        // from.
        EXPECT_EQ(m_nav->topViewController(), again.first);
        ASSERT_SOON(StatusBarBanner::last() == row.publishedBanner, kWait) << StatusBarBanner::last().toStdString();
        // The exact number matters: a publish that went without one of its pictures would give
        // less, and one not found would give -1.
        EXPECT_EQ(row.published(text), row.pictures);
        // Polled and not checked at once, because the letter may be removed a little after the
        // banner appears.
        EXPECT_SOON(Outbox::letters(row.kind).isEmpty(), kWait);
        // An alert still on the screen could be found by the next row's unsentAlert, above all
        // between the class circle and the album share, which have the same title.
        dismissAlerts();
    }
}

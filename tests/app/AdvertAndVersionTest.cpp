// The launch advert (dates, countdown, fetch) and the version check.
#include "ShellFixture.h"

#include "app/ShellConfig.h"
#include "app/TabbarViewController.h"
#include "app/StartAdvertInforModel.h"
#include "app/TAdLaunchImageView.h"
#include "app/VersionCheck.h"
#include "platform/foundation/Archiver.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/push/GatewayPushKit.h"
#include "platform/ui/AlertView.h"
#include "service/Preference.h"
#include "service/ServiceConfig.h"
#include "support/LocalHttpServer.h"
#include "support/Wait.h"
#include "util/DateClock.h"

#include <QFile>
#include <QGraphicsEffect>
#include <QImage>
#include <QSignalSpy>
#include <QUrlQuery>

namespace {

using AdvertTest = ShellFixture;

// The app's clock is pinned to this moment, so the start and end dates in the tests can be placed
// around it to the second.
const QDateTime kNow(QDate(2026, 12, 14), QTime(10, 0, 0));

// Puts an advert on disk as an earlier fetch would have left it, so that launch finds it without a
// network. `transition` is the display time in seconds, kept as text.
void storeAdvert(const QString &start, const QString &end, bool withPicture, const QString &transition = QStringLiteral("5"))
{
    // The archive path ends in the user's id, so the id has to be set before any path is asked
    // for.
    platform::UserDefaults::standard().setString(Preference::kUserIdKey, QStringLiteral("2"));
    auto &advert = StartAdvertInforModel::currStartAdvert();
    // This is a reference to the shared current advert; resetting it whole keeps a value such as
    // an address from an earlier case out of this one.
    advert = StartAdvertInforModel{};
    advert.picture = QStringLiteral("http://127.0.0.1:9/none.jpg");
    advert.transition = transition;
    advert.startDate = start;
    advert.endDate = end;
    ASSERT_TRUE(platform::Archiver::archive(advert, StartAdvertInforModel::archivePath()));
    // An old picture would make the case without one meaningless, so the file is removed before it
    // is possibly written again.
    QFile::remove(StartAdvertInforModel::imagePath());
    if (withPicture) {
        // The unusual size is what later tests compare the decoded picture with.
        QImage picture(75, 110, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(StartAdvertInforModel::imagePath(), "JPG"));
    }
}

} // namespace

TEST_F(AdvertTest, ShownOnlyStrictlyInsideItsDatesAndWithItsPicture)
{
    struct Case
    {
        const char *name;
        QString start;
        QString end;
        bool picture;
        bool shown;
    };
    // "inside" leaves one second on either side of the pinned clock. Moving either end onto the
    // clock itself hides the advert, so both bounds are exclusive; a date that cannot be read
    // hides it too.
    const Case cases[] = {
        {"inside", QStringLiteral("2026-12-14 09:59:59"), QStringLiteral("2026-12-14 10:00:01"), true, true},
        {"starts now", QStringLiteral("2026-12-14 10:00:00"), QStringLiteral("2026-12-31 00:00:00"), true, false},
        {"ends now", QStringLiteral("2026-12-01 00:00:00"), QStringLiteral("2026-12-14 10:00:00"), true, false},
        {"no picture", QStringLiteral("2026-12-01 00:00:00"), QStringLiteral("2026-12-31 00:00:00"), false, false},
        {"unreadable date", QStringLiteral("2026/12/01"), QStringLiteral("2026-12-31 00:00:00"), true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is set up and torn down within the loop, so each case launches its own app
        // and none inherits an advert view.
        SetUp();
        // The clock has to be pinned before launch, since the advert view is expected to exist, or
        // not, as soon as launch returns.
        DateClock::setNow([] { return kNow; });
        storeAdvert(c.start, c.end, c.picture);
        auto *app = launch();
        EXPECT_EQ(app->advertView() != nullptr, c.shown);
        TearDown();
    }
}

namespace {

// The window system shows the window late, as on a slow phone's cold
// start: its first expose waits `lateMs` while the app's timers and posted
// work run; nothing is drawn before it (what asks to be drawn meanwhile is
// drawn with it).
struct LateFirstFrame final : QObject
{
    // Zero or less switches the delay off, and events pass untouched.
    int lateMs = 0;
    // True while the nested wait in eventFilter runs, to tell further expose events apart from the
    // one being held.
    bool holding = false;
    bool done = false;

    // Holds the first expose by waiting inside the filter. The wait runs a nested event loop, so
    // timers and posted work go on for, say, 600 ms; returning false afterwards lets the held
    // event reach its window.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (done || lateMs <= 0)
            return false;
        if (event->type() != QEvent::Expose || !watched->isWindowType())
            return false;
        // An expose that arrives during the nested wait is dropped. Let through, it would draw the
        // window early, and handled like the first it would start another wait inside this one.
        if (holding)
            return true;
        holding = true;
        QTest::qWait(lateMs);
        holding = false;
        // Only one expose is delayed; later ones pass straight through.
        done = true;
        return false;
    }
};

} // namespace

// A launch advert covers the whole first frame: the home under it is built,
// and shown and told it appears once the advert's first frame is drawn
// (however late that comes) or once the advert ends without one; none of it
// is drawn until the advert fades.
TEST_F(AdvertTest, TheHomeUnderTheLaunchAdvertWaitsForItsFirstFrameAndIsDrawnOnceItFades)
{
    struct Case
    {
        const char *name;
        int lateFirstFrameMs;
        bool picture; // false: the stored file is no picture, and the advert ends
    };
    const Case cases[] = {
        {"first frame at once", 0, true},
        {"first frame late", 600, true},
        {"no picture in the file, first frame late", 600, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // With a session stored the home is the tab bar, as asserted after launch, and not the
        // login screen.
        storeSession(kTeacher, kPassword);
        DateClock::setNow([] { return kNow; });
        storeAdvert(QStringLiteral("2026-12-01 00:00:00"), QStringLiteral("2026-12-31 00:00:00"), true,
                    QStringLiteral("1"));
        // A real picture was stored first and only its content is replaced: the file must exist
        // for the advert to be shown at all, yet must fail to decode.
        if (!c.picture) {
            QFile file(StartAdvertInforModel::imagePath());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("<html>not found</html>");
        }

        // Watches paint events across the application without altering them. It notes whether the
        // home was already visible at the advert's first paint, and counts how often the home was
        // painted in all and how often beneath an advert not yet fading.
        struct Paints final : QObject
        {
            QPointer<QWidget> root;
            QPointer<TAdLaunchImageView> advert;
            // Starts as true, so an advert that is never painted fails the check instead of
            // passing it by default.
            bool rootShownAtTheAdvertsFirstFrame = true;
            bool advertDrawn = false;
            int homeDrawn = 0;
            int homeDrawnUnderTheStandingAdvert = 0;

            bool eventFilter(QObject *watched, QEvent *event) override
            {
                auto *widget = qobject_cast<QWidget *>(watched);
                // `root` is set only once launch has returned; paints before that are not counted.
                if (event->type() != QEvent::Paint || !widget || !root)
                    return false;
                // The filter runs before the widget handles its paint, so visibility is sampled
                // just ahead of the first frame.
                if (advert && widget == advert && !advertDrawn) {
                    advertDrawn = true;
                    rootShownAtTheAdvertsFirstFrame = root->isVisible();
                }
                if (widget == root || root->isAncestorOf(widget)) {
                    ++homeDrawn;
                    // The fade works through a graphics effect, so an advert that is visible and
                    // has none is still standing. Home paints during the fade are expected and do
                    // not count here.
                    if (advert && advert->isVisible() && !advert->graphicsEffect())
                        ++homeDrawnUnderTheStandingAdvert;
                }
                return false;
            }
        } paints;
        LateFirstFrame late;
        late.lateMs = c.lateFirstFrameMs;
        // Both filters go in before launch, so that the window's first expose cannot slip past
        // them.
        qApp->installEventFilter(&paints);
        qApp->installEventFilter(&late);
        auto *app = launch();
        paints.root = app->window()->rootViewController();
        paints.advert = app->advertView();
        ASSERT_NE(qobject_cast<TabbarViewController *>(paints.root.data()), nullptr);
        ASSERT_NE(paints.advert, nullptr);
        EXPECT_FALSE(paints.root->isVisible());

        ASSERT_SOON(paints.root->isVisible(), 20000);
        if (c.picture) {
            EXPECT_TRUE(paints.advertDrawn);
            EXPECT_FALSE(paints.rootShownAtTheAdvertsFirstFrame);
            // The home becomes visible while the advert still stands, which leaves time to attach
            // the spy before the one-second countdown and the fade are over.
            QSignalSpy finished(paints.advert.data(), &TAdLaunchImageView::finished);
            ASSERT_SOON(finished.count() == 1, 20000);
        } else {
            // Without a picture the advert may end very soon, so its disappearance is awaited
            // instead of a signal that might already have been sent.
            ASSERT_SOON(paints.advert.isNull(), 20000);
        }
        ASSERT_SOON(paints.homeDrawn > 0, 20000);
        qApp->removeEventFilter(&late);
        qApp->removeEventFilter(&paints);
        // Meaningful only because the home is known to have been drawn by now; otherwise a count
        // of zero would prove nothing.
        EXPECT_EQ(paints.homeDrawnUnderTheStandingAdvert, 0);
        TearDown();
    }
}

TEST_F(AdvertTest, CountdownEndsAndTheAdvertFades)
{
    DateClock::setNow([] { return kNow; });
    storeAdvert(QStringLiteral("2026-12-01 00:00:00"), QStringLiteral("2026-12-31 00:00:00"), true, QStringLiteral("2"));
    auto *app = launch();
    // The view deletes itself after the fade. The guarded pointer turns null then, which the last
    // check waits for.
    QPointer<TAdLaunchImageView> view = app->advertView();
    ASSERT_NE(view, nullptr);
    QSignalSpy finished(view.data(), &TAdLaunchImageView::finished);
    ASSERT_SOON(view->skipLabel() != nullptr, 1000);
    EXPECT_EQ(view->skipLabel()->text(), QStringLiteral("跳过 2s"));
    // The label vanishes at the end of the countdown, so it is tested for null before its text is
    // read.
    ASSERT_SOON(view->skipLabel() && view->skipLabel()->text() == QStringLiteral("跳过 1s"), 2000);
    // At 0 the countdown stops and the skip control goes; then the advert fades out.
    ASSERT_SOON(view->skipView() == nullptr, 2000);
    EXPECT_FALSE(view->countDownTimer()->isActive());
    // The signal is expected first and the deletion after it, so the spy is read before the view
    // is awaited to go.
    EXPECT_SOON(finished.count() == 1, 3000);
    EXPECT_SOON(view.isNull(), 1000);
}

TEST_F(AdvertTest, ATapWhileTheAdvertFadesLetsThatFadeEndAlone)
{
    DateClock::setNow([] { return kNow; });
    storeAdvert(QStringLiteral("2026-12-01 00:00:00"), QStringLiteral("2026-12-31 00:00:00"), true, QStringLiteral("1"));
    auto *app = launch();
    QPointer<TAdLaunchImageView> view = app->advertView();
    ASSERT_NE(view, nullptr);
    QSignalSpy finished(view.data(), &TAdLaunchImageView::finished);
    // The countdown's last second ends and the advert starts fading; the
    // teacher taps the picture just then.
    ASSERT_SOON(view->graphicsEffect() != nullptr, 3000);
    // Installing another effect on a widget deletes the one it had, so this pointer would turn
    // null if a second fade began.
    QPointer<QGraphicsEffect> fading = view->graphicsEffect();
    ASSERT_NE(view->detailButton(), nullptr);
    QTest::mouseClick(view->detailButton(), Qt::LeftButton);
    // Long enough for a second fade to show itself, yet short enough that the first is still
    // running.
    QTest::qWait(250);
    // The running fade keeps its effect; no second fade replaced it.
    ASSERT_FALSE(view.isNull());
    EXPECT_FALSE(fading.isNull());
    EXPECT_EQ(view->graphicsEffect(), fading.data());
    EXPECT_SOON(view.isNull(), 3000);
    // One fade means one signal, even though both the countdown and the tap could have ended the
    // advert.
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(AdvertTest, FocusChangesStayInTheForegroundAMinimisedWindowGoesToTheBackground)
{
    DateClock::setNow([] { return kNow; });
    // With a display time of 0 the advert leaves without a countdown, so the test can soon go on
    // with a bare window.
    storeAdvert(QStringLiteral("2026-12-01 00:00:00"), QStringLiteral("2026-12-31 00:00:00"), true, QStringLiteral("0"));
    auto *app = launch();
    ASSERT_SOON(app->advertView() == nullptr, 3000);
    auto *kit = qobject_cast<platform::GatewayPushKit *>(app->pushKit());
    ASSERT_NE(kit, nullptr);
    // The badge serves as the marker: going to the background clears it, so a badge still at 3
    // shows that the app did not go there.
    kit->setBadge(3);
    // The desktop reports focus going to another program and coming back:
    // that is resigning and becoming active, not the background.
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    // A missing reaction cannot be waited for, so a short pause gives a wrong one the chance to
    // appear.
    QTest::qWait(50);
    EXPECT_EQ(app->advertView(), nullptr);
    EXPECT_EQ(kit->badge(), 3);
    // Minimising the window is the background (no unread notices: the badge
    // goes); showing it again is the foreground, which shows the due advert.
    app->window()->showMinimized();
    EXPECT_SOON(kit->badge() == 0, 1000);
    EXPECT_EQ(app->advertView(), nullptr);
    app->window()->showNormal();
    EXPECT_SOON(app->advertView() != nullptr, 1000);
    // This advert has to be gone before the window is hidden, or it would itself satisfy the last
    // check of the test.
    ASSERT_SOON(app->advertView() == nullptr, 3000);
    // Hiding the window counts the same.
    kit->setBadge(2);
    app->window()->hide();
    EXPECT_SOON(kit->badge() == 0, 1000);
    app->window()->show();
    EXPECT_SOON(app->advertView() != nullptr, 1000);
}

// The stored picture is decoded off the start's thread: the advert shows at
// once over the launch image and the picture joins it once decoded; a
// stored file that is no picture ends the advert instead of leaving it empty.
TEST_F(AdvertTest, ThePictureJoinsTheAdvertOnceDecodedAndAFileThatIsNoPictureEndsIt)
{
    for (const bool picture : {true, false}) {
        SCOPED_TRACE(picture ? "a picture" : "no picture in the file");
        SetUp();
        DateClock::setNow([] { return kNow; });
        storeAdvert(QStringLiteral("2026-12-01 00:00:00"), QStringLiteral("2026-12-31 00:00:00"), picture);
        // The file exists but holds no image. That differs from a missing file, for which the
        // advert is not shown at all; here it shows and then has to end.
        if (!picture) {
            QFile file(StartAdvertInforModel::imagePath());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("<html>not found</html>");
        }
        auto *app = launch();
        QPointer<TAdLaunchImageView> view = app->advertView();
        ASSERT_NE(view, nullptr);
        if (picture) {
            // The view exists straight after launch with an empty pixmap, so the picture is
            // awaited separately.
            ASSERT_SOON(!view->adImageView()->pixmap().isNull(), 3000);
            EXPECT_EQ(view->adImageView()->pixmap().size(), QSize(75, 110));
            EXPECT_EQ(view->lauchImage().size(), QSize(75, 110));
        } else {
            EXPECT_SOON(view.isNull(), 3000);
            // The detail button is looked up through the window by its tag, which proves it gone
            // even though the view that knew it no longer exists.
            EXPECT_EQ(app->window()->findChild<QPushButton *>(QString::number(TAdLaunchImageView::kDetailButtonTag)),
                      nullptr);
        }
        TearDown();
    }
}

TEST_F(AdvertTest, NoPositiveDisplayTimeMeansNoCountdown)
{
    // An empty string converts to 0, so the three inputs cover zero, a negative number and a
    // missing value.
    for (const char *transition : {"0", "-3", ""}) {
        SCOPED_TRACE(transition);
        auto *window = new platform::PhoneWindow;
        QPointer<TAdLaunchImageView> view = new TAdLaunchImageView(QImage(), window);
        view->setSecondsCountDown(QString::fromLatin1(transition).toLongLong());
        view->setURLString(QStringLiteral("http://127.0.0.1:9/a.jpg"));
        view->showWithFadeAfter(0);
        QTest::qWait(50);
        // Nothing keeps counting (into negative numbers) and the view goes away.
        EXPECT_TRUE(view.isNull() || !view->countDownTimer() || !view->countDownTimer()->isActive());
        EXPECT_SOON(view.isNull(), 3000);
        delete window;
    }
}

TEST_F(AdvertTest, SkipRemovesTheAdvertTheSkipViewAndTheDetailButtonAtOnce)
{
    auto *window = new platform::PhoneWindow;
    QPointer<TAdLaunchImageView> view = new TAdLaunchImageView(QImage(), window);
    // Five seconds of countdown are well beyond the one-second waits below, so a quick
    // disappearance can only come from the skip.
    view->setSecondsCountDown(5);
    view->setURLString(QStringLiteral("http://127.0.0.1:9/a.jpg"));
    view->showWithFadeAfter(5000);
    ASSERT_SOON(view->detailButton() != nullptr && view->skipView() != nullptr, 1000);
    // Kept in its own guarded pointer, because the skip view can no longer be asked for once the
    // advert is deleted.
    QPointer<QWidget> skipView = view->skipView();
    view->skipBtnClick();
    EXPECT_SOON(view.isNull() && skipView.isNull(), 1000);
    EXPECT_EQ(window->findChild<QPushButton *>(QString::number(TAdLaunchImageView::kDetailButtonTag)), nullptr);
    delete window;
}

TEST_F(AdvertTest, FetchCachesTheRecordAndThePictureOfTheUser)
{
    storeSession(kTeacher, kPassword);
    // Stays empty until the success callback runs, so a failed fetch shows up as a timeout on the
    // next wait.
    std::optional<StartAdvertInforModel> got;
    StartAdvertInforModel::getCurrentStartAdvertInfo([&](const StartAdvertInforModel &m) { got = m; }, {});
    ASSERT_SOON(got.has_value(), 5000);
    EXPECT_EQ(got->transition, QStringLiteral("5"));
    ASSERT_TRUE(StartAdvertInforModel::restoreStartAdvert().has_value());
    EXPECT_EQ(StartAdvertInforModel::restoreStartAdvert()->picture, got->picture);
    // The record is already stored when the callback runs, while the picture is a download of its
    // own and gets its own wait.
    EXPECT_SOON(!StartAdvertInforModel::restoreStartAdvert()->restoreStartAdvertImage().isNull(), 5000);
    EXPECT_TRUE(StartAdvertInforModel::archivePath().endsWith(QStringLiteral("/StartAdvert2")));

    // The picture is asked for at the device's pixel size.
    const auto url = StartAdvertInforModel::pictureUrl(QStringLiteral("http://h/p.jpg"), QSizeF(375, 667), 2);
    // The width is 375 × 2 = 750. The height equals 667 × 2 × 0.850074 = 1133.998716, so it is
    // less than the full 1334 pixels of the screen.
    EXPECT_EQ(url.query(), QStringLiteral("w=750.000000&h=1133.998716"));

    // A failed fetch leaves no advert.
    platform::UserDefaults::standard().setString(Preference::kUserIdKey, QStringLiteral("2"));
    ASSERT_TRUE(admin(QStringLiteral("/admin/inject?base=main&action=user_getStartPage.action&status=-1")));
    std::optional<platform::Error> failed;
    StartAdvertInforModel::getCurrentStartAdvertInfo({}, [&](const platform::Error &e) { failed = e; });
    ASSERT_SOON(failed.has_value(), 5000);
    EXPECT_FALSE(StartAdvertInforModel::restoreStartAdvert().has_value());
    // A record with default values has no picture to load and gives a null image.
    EXPECT_TRUE(StartAdvertInforModel{}.restoreStartAdvertImage().isNull());
}

namespace {

// One local server plays both the app's own server and the store's lookup. Its handlers run on
// server threads, so the replies and the captured parameters are shared with the test under the
// server's mutex. The opened addresses come from the replaced opener and are kept without it.
class VersionCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_server.server().Post("/OrbitCampus/appUpgrade_upgradeByFlag.action",
                               [this](const httplib::Request &request, httplib::Response &response) {
            const std::lock_guard lock(m_server.mutex);
            m_flag = QString::fromStdString(request.get_param_value("flag"));
            response.set_content(m_upgradeReply.toStdString(), "application/json");
        });
        m_server.server().Post("/lookup", [this](const httplib::Request &request, httplib::Response &response) {
            const std::lock_guard lock(m_server.mutex);
            m_bundleId = QString::fromStdString(request.get_param_value("bundleId"));
            response.set_content(m_lookupReply.toStdString(), "application/json");
        });
        ASSERT_TRUE(m_server.start());
        // Pins the network state, so the check does not depend on the connection of the machine
        // running the test.
        platform::Reachability::shared().setStatusForTesting(platform::Reachability::Status::ViaWiFi);
        ServiceConfig::setMainBase(m_server.url(QStringLiteral("/OrbitCampus")).toString());
        ShellConfig::setStoreBase(m_server.url(QString()).toString());
        // Replaces the real opener: no browser starts, and each address is only recorded. The
        // lambda captures this fixture while the checker is a shared instance that outlives it,
        // hence the reset in TearDown.
        VersionCheck::sharedInstance()->setUrlOpener([this](const QUrl &url) {
            m_opened.append(url);
            return true;
        });
    }
    void TearDown() override
    {
        // Index -1 belongs to no button, so leftover alerts close without choosing update or
        // later, and the next test starts with none visible.
        for (auto *alert : platform::AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(-1, false);
        ServiceConfig::setMainBase({});
        VersionCheck::sharedInstance()->setUrlOpener({});
    }
    void setReplies(const QByteArray &upgrade, const QByteArray &lookup)
    {
        // Both replies change under one lock, so a handler cannot read a reply while it is being
        // replaced.
        const std::lock_guard lock(m_server.mutex);
        m_upgradeReply = upgrade;
        m_lookupReply = lookup;
    }

    LocalHttpServer m_server;
    QByteArray m_upgradeReply;
    QByteArray m_lookupReply;
    QString m_flag;
    QString m_bundleId;
    QList<QUrl> m_opened;
};

// The store's 3.1.0 differs from each version the app's server offers as text, so the alert title
// shows which of the two it was built from.
const QByteArray kStoreAnswer = R"({"resultCount":1,"results":[{"bundleId":"Morvelacast.TlvnSchoolTeacher",
    "version":"3.1.0","releaseNotes":"修复已知问题","trackViewUrl":"https://apps.apple.com/cn/app/id1"}]})";

} // namespace

TEST_F(VersionCheckTest, OffersTheUpgradeOnlyForASuccessfulNewerVersion)
{
    struct Case
    {
        const char *name;
        QByteArray upgrade;
        bool lookup;
    };
    // The first two rows place the running version at 3.0.2. Compared as text 3.0.10 would come
    // before it, but as numbers 10 is more than 2; 3.1 is newer although it has only two parts.
    const Case cases[] = {
        {"same version", R"({"status":1,"versionName":"3.0.2"})", false},
        {"older version", R"({"status":1,"versionName":"3.0.1"})", false},
        // An error reply is no offer, whatever else it carries.
        {"error status", R"({"status":-110,"versionName":"9.9"})", false},
        {"no version", R"({"status":1})", false},
        {"newer patch, compared as numbers", R"({"status":1,"versionName":"3.0.10"})", true},
        {"newer minor", R"({"status":1,"versionName":"3.1"})", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        setReplies(c.upgrade, kStoreAnswer);
        // The server counts hits over the whole loop, so each case compares with the counts at its
        // own start.
        const int upgrades = m_server.hits(QStringLiteral("/OrbitCampus/appUpgrade_upgradeByFlag.action"));
        const int lookups = m_server.hits(QStringLiteral("/lookup"));
        VersionCheck::sharedInstance()->checkVersion();
        ASSERT_SOON(m_server.hits(QStringLiteral("/OrbitCampus/appUpgrade_upgradeByFlag.action")) == upgrades + 1, 5000);
        if (c.lookup) {
            ASSERT_SOON(platform::AlertView::visibleAlert() != nullptr, 5000);
            EXPECT_EQ(m_server.hits(QStringLiteral("/lookup")), lookups + 1);
            // The title shows the store's version, not the server's.
            EXPECT_EQ(platform::AlertView::visibleAlert()->title(), QStringLiteral("升级到3.1.0版本"));
            // Closed before the next case, which would otherwise find this alert and take it for
            // its own.
            platform::AlertView::visibleAlert()->dismissWithClickedButtonIndex(-1, false);
        } else {
            // That no lookup follows cannot be awaited, so a fixed pause gives an unwanted one
            // time to arrive.
            QTest::qWait(300);
            EXPECT_EQ(m_server.hits(QStringLiteral("/lookup")), lookups);
            EXPECT_EQ(platform::AlertView::visibleAlert(), nullptr);
        }
    }
    // The captured parameters are written on server threads, so they are read under the same lock.
    const std::lock_guard lock(m_server.mutex);
    EXPECT_EQ(m_flag, QStringLiteral("IOS"));
    EXPECT_EQ(m_bundleId, ShellConfig::kStoreBundleIdentifier);
}

TEST_F(VersionCheckTest, UpdateNowOpensOnlyTheStoresOwnPage)
{
    struct Case
    {
        const char *name;
        QByteArray page;
        bool opened;
    };
    // Both the scheme and the host have to match: the store's host over plain http is refused, as
    // are https on another host and a local file.
    const Case cases[] = {
        {"store page", "https://apps.apple.com/cn/app/id1", true},
        {"plain http", "http://apps.apple.com/cn/app/id1", false},
        {"other host", "https://evil.example/app", false},
        {"local file", "file:///etc/passwd", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_opened.clear();
        // The page address is spliced into the raw JSON text, so each case differs only in where
        // the update button would lead.
        setReplies(R"({"status":1,"versionName":"3.0.3"})",
                   R"({"results":[{"bundleId":"x","version":"3.0.3","releaseNotes":"","trackViewUrl":")" + c.page + R"("}]})");
        VersionCheck::sharedInstance()->checkVersion();
        ASSERT_SOON(platform::AlertView::visibleAlert() != nullptr, 5000);
        // Button 1 is the update and button 0 puts it off, as the end of the test shows.
        platform::AlertView::visibleAlert()->clickButtonAtIndex(1);
        EXPECT_EQ(m_opened.size(), c.opened ? 1 : 0);
    }
    // "下次再说" opens nothing.
    m_opened.clear();
    VersionCheck::sharedInstance()->checkVersion();
    ASSERT_SOON(platform::AlertView::visibleAlert() != nullptr, 5000);
    platform::AlertView::visibleAlert()->clickButtonAtIndex(0);
    EXPECT_TRUE(m_opened.isEmpty());
}

TEST_F(AdvertTest, DetailTapOpensTheActivityPageOnlyWithAnAddress)
{
    DateClock::setNow([] { return kNow; });
    for (const bool withUrl : {false, true}) {
        SCOPED_TRACE(withUrl);
        SetUp();
        DateClock::setNow([] { return kNow; });
        storeAdvert(QStringLiteral("2026-12-01 00:00:00"), QStringLiteral("2026-12-31 00:00:00"), true);
        if (withUrl) {
            // storeAdvert leaves the address empty, so the stored record is read back, given one
            // and archived again before launch reads it.
            auto advert = *StartAdvertInforModel::restoreStartAdvert();
            advert.url = QStringLiteral("http://127.0.0.1:9/activity.html");
            ASSERT_TRUE(platform::Archiver::archive(advert, StartAdvertInforModel::archivePath()));
        }
        auto *app = launch();
        // The main screen is made the root and the advert check run again, so that the advert lies
        // over the screen on which the activity page is to be presented.
        app->window()->setRootViewController(app->mainViewController());
        app->checkLaunchAdvert();
        ASSERT_NE(app->advertView(), nullptr);
        // The button is not necessarily there as soon as the view is, so it is awaited before the
        // click.
        ASSERT_SOON(app->advertView()->detailButton() != nullptr, 1000);
        app->advertView()->detailButton()->click();
        if (withUrl) {
            ASSERT_SOON(app->mainViewController()->presentedViewController() != nullptr, 3000);
            // The presented page is identified by the class name and arguments the fixture
            // recorded; the emptiness check keeps last() valid.
            ASSERT_FALSE(s_made.isEmpty());
            EXPECT_EQ(s_made.last().className, QStringLiteral("THCWebViewController"));
            EXPECT_EQ(s_made.last().arguments.value(QStringLiteral("title")).toString(), QStringLiteral("活动详情"));
        } else {
            // Without an address nothing should open, so the check is made after a pause in which
            // a page could have appeared.
            QTest::qWait(200);
            EXPECT_EQ(app->mainViewController()->presentedViewController(), nullptr);
        }
        TearDown();
    }
}

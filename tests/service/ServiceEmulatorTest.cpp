/*
 * Runs the service layer against an emulated server and checks what it answers, archives,
 * announces and shows as alerts. A test starts an asynchronous call whose lambdas write to local
 * variables, then waits with ASSERT_SOON before it reads them. The fixture plugs its own logout
 * flag and login-screen counter into LQHttpDownload, so a forced logout can be read from two plain
 * members. Archives, cookies, alerts and preferences are shared by the whole process, so the order
 * of steps inside a test matters. One test points the image uploads at a ScriptedServer, to choose
 * the reply to each request by its number.
 */
#include "support/Wait.h"
#include "support/SignedInEmulatorTest.h"
#include "ScriptedServer.h"

#include "platform/foundation/Digest.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/net/ImageCache.h"
#include "platform/ui/AlertView.h"
#include "service/AddressModel.h"
#include "service/ClassModel.h"
#include "service/LQHttpDownload.h"
#include "service/OrbitCampusService.h"
#include "service/Preference.h"
#include "service/ServiceConfig.h"
#include "service/StudentModel.h"
#include "service/THCImageUploadManager.h"
#include "service/UserModel.h"

#include <QFile>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QTest>
#include <QUrlQuery>

#include <httplib.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

// Routes the logout hooks of LQHttpDownload to its own members. gtest builds a new fixture object
// for each test, so the flag and the counter start from false and 0. The hooks are kept outside
// the object and have to be reset before it goes away.
class ServiceEmulatorTest : public SignedInEmulatorTest
{
protected:
    void SetUp() override
    {
        SignedInEmulatorTest::SetUp();
        // A skip or fatal failure in the base returns only from the base's SetUp. Without this
        // check the hooks would be set for a test that will not run.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The lambdas capture this, so they may be called only while this fixture object lives.
        // The service reads back through isLogout the same flag it sets through setIsLogout.
        LQHttpDownload::Hooks hooks;
        hooks.isLogout = [this] { return m_isLogout; };
        hooks.setIsLogout = [this](bool value) { m_isLogout = value; };
        hooks.showLoginScreen = [this] { ++m_loginScreens; };
        LQHttpDownload::setHooks(hooks);
    }

    void TearDown() override
    {
        // The hooks go first, so nothing that runs in the base teardown can reach this fixture
        // through them. gtest calls TearDown after a skipped or failed SetUp too, so this also
        // runs when no hooks were set.
        LQHttpDownload::resetHooks();
        SignedInEmulatorTest::TearDown();
    }

    // Stored credentials with nothing else of an earlier account kept.
    static void storeCredentials(const QString &phone, const QString &password)
    {
        // The clearing has to come first, because the credentials stored next must outlive it.
        Preference::defaultPreference().clearPreference();
        // The qualified name picks the base version; a plain call would find this function again
        // and recurse without end.
        SignedInEmulatorTest::storeCredentials(phone, password);
    }

    // Writes a one-colour JPEG of the given pixel size to the sandbox's temporary directory and
    // returns its path. A failed write is recorded as a non-fatal failure, so the path is returned
    // even then. A second call with the same name replaces the file.
    static QString writePhoto(const QString &name, QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        // A QImage made from a size alone has undefined pixels, so it is filled before use.
        image.fill(QColor(30, 160, 90));
        const auto path = platform::Sandbox::tmp() + QLatin1Char('/') + name;
        EXPECT_TRUE(QImageWriter(path, "jpeg").write(image));
        return path;
    }

    // Entries have the form "user_login.action 1": the action, then the status it was answered
    // with, in the order served. Tests note the size of the list before a call and look only at
    // what mid() returns from there, which leaves out earlier requests.
    static QStringList servedRequests()
    {
        return emulator().servedRequests();
    }

    // Written by the service through a hook; a test may set it back to false to begin a second
    // case.
    bool m_isLogout = false;
    // Counts calls rather than keeping a state, so a login screen asked for twice shows as 2.
    int m_loginScreens = 0;
};

// A lapsed session is renewed behind the caller's back: one success arrives, no login screen is
// asked for, and the profile is announced once although its action was sent twice.
TEST_F(ServiceEmulatorTest, SilentReloginRecoversTheSessionAndReplaysOnce)
{
    signIn(QStringLiteral("13800000001"));
    // The injected status is used up by one answer, as the request list below shows: -500 for the
    // first request, 1 for the replay.
    ASSERT_TRUE(emulator().injectStatus(QStringLiteral("user_getInfo.action"), -500));
    QObject owner;
    int notifications = 0;
    // Added after the sign-in, so the count holds only what the fetch and its replay post.
    platform::NotificationCenter::defaultCenter().addObserver(
        &owner, UserModel::kUserInfoChangeNotification, [&](const platform::Notification &) { ++notifications; });

    const auto before = servedRequests().size();
    std::optional<UserModel> fetched;
    UserModel::getCurrentUserInfo([&](const UserModel &user) { fetched = user; },
                                  [](const platform::Error &error) { ADD_FAILURE() << error.domain.toStdString(); });
    // The answer comes in through the event loop, so fetched may be read only after this wait.
    ASSERT_SOON(fetched.has_value(), 5000);
    // The session lapsed: -500, one silent login with the stored account, one replay.
    EXPECT_EQ(servedRequests().mid(before),
              (QStringList{QStringLiteral("user_getInfo.action -500"), QStringLiteral("user_login.action 1"),
                           QStringLiteral("user_getInfo.action 1")}));
    EXPECT_EQ(m_loginScreens, 0);
    EXPECT_FALSE(fetched->nick.isEmpty());
    EXPECT_EQ(notifications, 1);
    // The answer, the archive and the current user in memory have to be the same record. An empty
    // archive would also fail here, because an optional without a value does not equal one that
    // has a value.
    EXPECT_EQ(UserModel::restoreMyself(), fetched);
    EXPECT_EQ(UserModel::currUser(), *fetched);
}

// Two cases in which a silent login cannot help. A refused password ends in the logout hooks and
// one alert, an emptied password in silence, and the caller's callback is not expected to run in
// either.
TEST_F(ServiceEmulatorTest, ReloginRefusedOrImpossible)
{
    // The server refuses the stored password: the sign-in ends, with the
    // server's word, and the request that met it stays unanswered.
    storeCredentials(QStringLiteral("13800000002"), QStringLiteral("wrong-password"));
    std::optional<platform::Error> error;
    LQHttpDownload::download(QStringLiteral("user_getInfo.action"), {},
                             [&](const QByteArray &, const QJsonDocument &, const std::optional<platform::Error> &e) {
                                 // A call without an error is stored as "none" with code 1.
                                 // Otherwise it would leave the variable empty and look the same
                                 // as no call at all.
                                 error = e.value_or(platform::Error{QStringLiteral("none"), 1, {}});
                             });
    // Waits for the logout flag and not for the callback, which should stay unanswered here.
    ASSERT_SOON(m_isLogout, 5000);
    EXPECT_EQ(m_loginScreens, 1);
    ASSERT_EQ(platform::AlertView::visibleAlerts().size(), 1);
    EXPECT_EQ(platform::AlertView::visibleAlert()->title(), QStringLiteral("下线通知"));
    EXPECT_EQ(platform::AlertView::visibleAlert()->message(), QStringLiteral("密码错误"));
    EXPECT_FALSE(error.has_value());
    // Visible alerts are shared by the process. Dismissing this one and clearing the flag keeps
    // the first case out of the second.
    platform::AlertView::visibleAlert()->dismissWithClickedButtonIndex(0, false);
    m_isLogout = false;

    // An emptied password (after a sign-out) sends nothing and never finishes.
    storeCredentials(QStringLiteral("13800000002"), QString(QLatin1String("")));
    int calls = 0;
    LQHttpDownload::download(QStringLiteral("user_getInfo.action"), {},
                             [&](const QByteArray &, const QJsonDocument &, const std::optional<platform::Error> &) { ++calls; });
    // The event loop runs for a full second and the counter must still be 0. A callback would end
    // the wait early with true and fail the check.
    EXPECT_FALSE(QTest::qWaitFor([&] { return calls > 0; }, 1000));
}

// Adds a device for the user with this phone directly to the emulator's database. The INSERT looks
// up the user's id itself; for an unknown phone it would add no row and still end with
// SQLITE_DONE, so the phone has to be one the emulator knows. The function returns void because
// gtest's ASSERT macros need that.
void addKnownDevice(const QString &dbPath, const QString &phone, const QString &device)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath.toUtf8().constData(), &db), SQLITE_OK);
    // If another connection holds a lock on the database, SQLite keeps trying for up to 3000 ms
    // before it reports busy.
    sqlite3_busy_timeout(db, 3000);
    sqlite3_stmt *statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "INSERT INTO devices(user_id, identify_code) SELECT id, ? FROM users WHERE phone = ?",
                                 -1, &statement, nullptr),
              SQLITE_OK);
    const auto deviceText = device.toUtf8();
    const auto phoneText = phone.toUtf8();
    // Parameters count from 1 in the order of the question marks: the device first, then the
    // phone. The length -1 reads up to the terminating null, and SQLITE_TRANSIENT makes SQLite
    // take its own copy of the text.
    sqlite3_bind_text(statement, 1, deviceText.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, phoneText.constData(), -1, SQLITE_TRANSIENT);
    // An INSERT gives no rows, so one step runs it to its end.
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    // The statement is finalized before the close, because sqlite3_close refuses with SQLITE_BUSY
    // while a statement is still open.
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

// A login from a second device ends this app's session. The next request leads to one logout, one
// alert and one login screen; the request after that simply gets -500 back.
TEST_F(ServiceEmulatorTest, SignInOnAnotherPhoneForcesOneLogout)
{
    const auto phone = QStringLiteral("13800000003");
    signIn(phone, QStringLiteral("DEVICE-A"));
    // Makes sure there are cookies now, so that the empty headers after the logout mean they were
    // removed.
    EXPECT_FALSE(platform::HttpClient::shared()
                     .cookieHeader(QUrl(emulator().mainBase() + QStringLiteral("/user_getInfo.action")))
                     .isEmpty());
    // The row has to exist before the other phone logs in, since that login names DEVICE-B as its
    // identifyCode and is expected to get status 1.
    addKnownDevice(emulator().dbPath(), phone, QStringLiteral("DEVICE-B"));

    // The other phone: its own cookies.
    QNetworkAccessManager otherPhone;
    otherPhone.setCookieJar(new QNetworkCookieJar(&otherPhone));
    QNetworkRequest login(QUrl(emulator().mainBase() + QStringLiteral("/user_login.action")));
    login.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("userName"), phone);
    // The login form carries the MD5 hex digest of the password, not the password itself.
    form.addQueryItem(QStringLiteral("password"), platform::md5Hex(kPassword));
    form.addQueryItem(QStringLiteral("identifyCode"), QStringLiteral("DEVICE-B"));
    // The query object only builds the form body here; nothing is added to the address. The reply
    // is a child of otherPhone and is deleted with it.
    auto *reply = otherPhone.post(login, form.toString(QUrl::FullyEncoded).toUtf8());
    ASSERT_SOON(reply->isFinished(), 5000);
    EXPECT_EQ(QJsonDocument::fromJson(reply->readAll()).object().value("status").toInt(), 1);

    int firstCalls = 0;
    LQHttpDownload::download(QStringLiteral("user_getInfo.action"), {},
                             [&](const QByteArray &, const QJsonDocument &, const std::optional<platform::Error> &) { ++firstCalls; });
    ASSERT_SOON(m_isLogout, 5000);
    EXPECT_EQ(m_loginScreens, 1);
    // The replaced session is forgotten for both servers.
    auto &http = platform::HttpClient::shared();
    EXPECT_TRUE(http.cookieHeader(QUrl(emulator().mainBase() + QStringLiteral("/user_getInfo.action"))).isEmpty());
    // No request goes to this address. It only selects the cookies that would be sent to the live
    // server.
    EXPECT_TRUE(http.cookieHeader(QUrl(emulator().liveBase() + QStringLiteral("/x.action"))).isEmpty());
    ASSERT_EQ(platform::AlertView::visibleAlerts().size(), 1);
    EXPECT_EQ(platform::AlertView::visibleAlert()->title(), QStringLiteral("下线通知"));

    QJsonDocument second;
    // m_isLogout is still true from the first request, so this one is made while the app counts as
    // logged out.
    LQHttpDownload::download(QStringLiteral("user_getInfo.action"), {},
                             [&](const QByteArray &, const QJsonDocument &json, const std::optional<platform::Error> &) {
                                 second = json;
                             });
    // A default QJsonDocument is null, so the wait ends as soon as a parsed answer is stored.
    ASSERT_SOON(!second.isNull(), 5000);
    // The session is gone and no silent re-login brings it back behind the login screen.
    EXPECT_EQ(LQHttpDownload::statusOf(second), -500);
    // Read only after the second request has come back, which gives a late callback of the first
    // one time to show. The unchanged alert and login-screen counts also cover both requests.
    EXPECT_EQ(firstCalls, 0);
    EXPECT_EQ(platform::AlertView::visibleAlerts().size(), 1);
    EXPECT_EQ(m_loginScreens, 1);
}

// A successful refresh archives the classes and stores their names. A refresh that fails leaves
// neither behind, even though the one before it succeeded.
TEST_F(ServiceEmulatorTest, ClassRefreshArchivesAndAFailedRefreshLeavesNothing)
{
    signIn(QStringLiteral("13800000001"));
    std::optional<QList<ClassModel>> classes;
    ClassModel::getCurrentClassInfo([&](const QList<ClassModel> &list) { classes = list; },
                                    [](const platform::Error &error) { ADD_FAILURE() << error.domain.toStdString(); });
    ASSERT_SOON(classes.has_value(), 5000);
    ASSERT_FALSE(classes->isEmpty());
    EXPECT_EQ(ClassModel::restoreClass(), classes);
    EXPECT_EQ(ClassModel::restoreClassModelArray(), classes);
    // The stored names follow the order of the class list, with one entry for each class, so
    // classes of the same name are not merged.
    QStringList names;
    for (const auto &record : *classes)
        names.append(record.className);
    EXPECT_EQ(platform::UserDefaults::standard().stringList(ClassModel::kClassNameArrayKey), names);

    // The archive and the names are gone before the request leaves.
    ServiceConfig::setMainBase(QStringLiteral("http://127.0.0.1:9/OrbitCampus"));
    // With the main base at a loopback port where no server is expected, the refresh cannot
    // connect and ends with code 100.
    std::optional<platform::Error> failure;
    ClassModel::getCurrentClassInfo([](const QList<ClassModel> &) { ADD_FAILURE() << "no success expected"; },
                                    [&](const platform::Error &error) { failure = error; });
    // No event loop has run since the call, so these two checks see what it did before it
    // returned. After the wait they could not tell an early removal from one made on failure.
    EXPECT_FALSE(ClassModel::restoreClass().has_value());
    EXPECT_FALSE(platform::UserDefaults::standard().contains(ClassModel::kClassNameArrayKey));
    ASSERT_SOON(failure.has_value(), 5000);
    EXPECT_EQ(failure->code, 100);
    // Checked again after the failure, which must not bring the old list back.
    EXPECT_FALSE(ClassModel::restoreClass().has_value());
}

// Address and pupil lookups for a staff account. The address lookup depends on the addressId of
// the user's own profile, so the profile is fetched first and later changed to have none.
TEST_F(ServiceEmulatorTest, PupilAndAddressRecords)
{
    signIn(QStringLiteral("13800000001"));
    bool userDone = false;
    // There is no failure callback; if the fetch fails, the wait below runs out and ends the test.
    UserModel::getCurrentUserInfo([&](const UserModel &) { userDone = true; }, {});
    ASSERT_SOON(userDone, 5000);

    const auto user = UserModel::restoreMyself();
    ASSERT_TRUE(user.has_value());
    ASSERT_FALSE(user->addressId.isEmpty());
    std::optional<AddressModel> address;
    AddressModel::getCurrentAddressInfo([&](const AddressModel &record) { address = record; },
                                        [](const platform::Error &error) { ADD_FAILURE() << error.domain.toStdString(); });
    ASSERT_SOON(address.has_value(), 5000);
    EXPECT_FALSE(address->addressName.isEmpty());
    EXPECT_EQ(AddressModel::restoreAddress(), address);

    // No address id: nothing is sent and nothing is called; the old archive is gone.
    auto withoutAddress = *user;
    withoutAddress.addressId.clear();
    // The id is removed from the current user and, by the save, from the archive, so the lookup
    // finds none in either place.
    UserModel::currUser() = withoutAddress;
    ASSERT_TRUE(UserModel::saveMyself());
    int calls = 0;
    AddressModel::getCurrentAddressInfo([&](const AddressModel &) { ++calls; }, [&](const platform::Error &) { ++calls; });
    // Read before the event loop runs again, so the old archive was dropped inside the call
    // itself.
    EXPECT_FALSE(AddressModel::isExistAddress());
    EXPECT_FALSE(QTest::qWaitFor([&] { return calls > 0; }, 500));

    QObject owner;
    int posted = 0;
    platform::NotificationCenter::defaultCenter().addObserver(
        &owner, StudentModel::kStudentChangeNotification, [&](const platform::Notification &) { ++posted; });
    // Staff accounts have no pupil: an empty record, still announced and archived.
    std::optional<StudentModel> pupil;
    StudentModel::getCurrentStudentInfo([&](const StudentModel &record) { pupil = record; },
                                        [](const platform::Error &error) { ADD_FAILURE() << error.domain.toStdString(); });
    ASSERT_SOON(pupil.has_value(), 5000);
    // The callback did run, with a record equal to a default one. That is different from no
    // answer, which would have left pupil without a value.
    EXPECT_EQ(*pupil, StudentModel{});
    EXPECT_EQ(posted, 1);
    // Tells that an archive exists, not that there is a pupil: the record in it is the empty one.
    EXPECT_TRUE(StudentModel::isExistStudent());
}

// Uploads a picture from memory and one from a file in a single batch, then downloads both again
// to check the size they were stored in.
TEST_F(ServiceEmulatorTest, ImageServerRoundTrip)
{
    signIn(QStringLiteral("13800000001"));
    QImage inMemory(1000, 1000, QImage::Format_RGB32);
    inMemory.fill(Qt::yellow);
    const auto tall = writePhoto(QStringLiteral("tall.jpg"), {1000, 2000});

    QStringList images, thumbnails;
    std::vector<double> totals;
    // Set by the failure callback as well, so a failed upload is reported with its own message at
    // once and not as a timeout.
    bool done = false;
    // An item is a QImage or a file path, each inside a QVariant. The addresses come back in the
    // order of the items, which the size check at the end relies on.
    THCImageUploadManager::uploadImages2ImageServer(
        {QVariant::fromValue(inMemory), tall},
        [&](const QStringList &i, const QStringList &t) {
            images = i;
            thumbnails = t;
            done = true;
        },
        [&](const platform::Error &error) {
            ADD_FAILURE() << error.domain.toStdString();
            done = true;
        },
        [&](double total, qint64, double) { totals.push_back(total); });
    ASSERT_SOON(done, 10000);
    ASSERT_EQ(images.size(), 2);
    ASSERT_EQ(thumbnails.size(), 2);
    EXPECT_TRUE(images.first().startsWith(Preference::defaultPreference().imageServerUrl()));
    // A thumbnail has no name of its own: its address is the picture's with a size query added.
    EXPECT_EQ(thumbnails.first(), images.first() + QStringLiteral("?w=200&h=200"));
    ASSERT_FALSE(totals.empty()) << "upload progress was reported";
    // The totals are fractions of the whole batch, not of one picture. They may repeat but not
    // fall back when the second picture starts. The check for an empty list above is fatal because
    // front() and back() need an element.
    for (size_t i = 1; i < totals.size(); ++i)
        EXPECT_GE(totals[i], totals[i - 1]);
    EXPECT_GT(totals.front(), 0.0);
    EXPECT_DOUBLE_EQ(totals.back(), 1.0) << "the batch ends fully sent";

    // The stored pictures are what the size rule says.
    const QSize expected[] = {{850, 850}, {720, 1440}};
    // The square picture goes from 1000 x 1000 to 850 x 850. The tall one goes from 1000 x 2000 to
    // 720 x 1440 and keeps its 1:2 shape.
    for (int i = 0; i < 2; ++i) {
        QImage stored;
        bool fetched = false;
        platform::HttpClient::shared().get(QUrl(images.at(i)), &platform::HttpClient::shared(),
                                           [&](const platform::HttpResponse &response) {
                                               // A body that is no picture leaves stored null, with
                                               // size 0 x 0, and so fails the comparison below.
                                               stored.loadFromData(response.body);
                                               fetched = true;
                                           });
        ASSERT_SOON(fetched, 5000);
        EXPECT_EQ(stored.size(), expected[i]);
    }
}

// A batch ends with a single callback in each case tried here: a refusal by the server stops it,
// unusable items are skipped, and an empty list or a bad server address is a failure.
TEST_F(ServiceEmulatorTest, ImageServerBatchEndsWithOneCall)
{
    // A refusing image server: the second picture of three fails.
    ScriptedServer images;
    // The count is 1 for the first request to this path, so the second picture is refused. The
    // next batch starts at 3 and is accepted. The md5 in the reply becomes the last part of the
    // picture's address, here /images/0123abcd.
    images.on("/images/", [](const ScriptedServer::Request &, int count) {
        return count == 2 ? ScriptedServer::Reply{200, R"({"ret":false})"}
                          : ScriptedServer::Reply{200, R"({"ret":true,"info":{"md5":"0123abcd"}})"};
    });
    // The upload takes its server address from the preferences, so this setting alone sends the
    // pictures to the scripted server.
    Preference::defaultPreference().setImageServerUrl(images.base(QStringLiteral("/images/")));
    QImage picture(300, 300, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QVariantList three{QVariant::fromValue(picture), QVariant::fromValue(picture), QVariant::fromValue(picture)};

    int successes = 0;
    std::vector<platform::Error> failures;
    THCImageUploadManager::uploadImages2ImageServer(
        three, [&](const QStringList &, const QStringList &) { ++successes; },
        [&](const platform::Error &error) { failures.push_back(error); });
    ASSERT_SOON(failures.size() == 1, 10000);
    // The scripted refusal holds no status number. It reaches the caller as code 0 with the text
    // for an unknown status.
    EXPECT_EQ(failures.front().code, 0);
    EXPECT_EQ(failures.front().domain, QStringLiteral("未知状态码"));
    // Gives the batch another half second, in which neither a success nor a second failure may
    // follow.
    EXPECT_FALSE(QTest::qWaitFor([&] { return successes > 0 || failures.size() > 1; }, 500));
    EXPECT_EQ(images.count("/images/"), 2); // the third never went

    // A skipped last item still ends the batch with the pictures gathered.
    QStringList gathered;
    // Set by both callbacks. Only success fills the list, so a failure would end the wait with an
    // empty list and fail the comparison. The path to no file and the number 42 are left out
    // without an error of their own.
    bool ended = false;
    THCImageUploadManager::uploadImages2ImageServer(
        {QVariant::fromValue(picture), QStringLiteral("/no/such/photo.jpg"), QVariant(42)},
        [&](const QStringList &list, const QStringList &) {
            gathered = list;
            ended = true;
        },
        [&](const platform::Error &) { ended = true; });
    ASSERT_SOON(ended, 10000);
    EXPECT_EQ(gathered, QStringList{images.base(QStringLiteral("/images/0123abcd"))});

    // Nothing to upload at all ends with a failure rather than silence.
    std::optional<platform::Error> empty;
    THCImageUploadManager::uploadImages2ImageServer(
        {}, [](const QStringList &, const QStringList &) { ADD_FAILURE(); }, [&](const platform::Error &e) { empty = e; });
    ASSERT_SOON(empty.has_value(), 5000);
    EXPECT_EQ(empty->code, -100010);

    // An address that is no web address is refused before anything is sent,
    // even when it names the image server's own host and port.
    const QUrl served(images.base(QStringLiteral("/images/")));
    const QString hostPort = served.host() + QLatin1Char(':') + QString::number(served.port());
    // The list covers other schemes, a web scheme without a host, and a host and port without a
    // scheme. Where the scripted server's own host and port are used, a request sent in spite of
    // the bad address could show up in its request count.
    const QString badAddresses[] = {
        QStringLiteral("file:///etc/"),
        QStringLiteral("file://") + hostPort + QStringLiteral("/images/"),
        QStringLiteral("ftp://") + hostPort + QStringLiteral("/images/"),
        QStringLiteral("http:///images/"),
        hostPort + QStringLiteral("/images/"),
    };
    for (const auto &address : badAddresses) {
        SCOPED_TRACE(address.toStdString());
        // The server still holds the requests of the earlier batches, so each round compares with
        // the number just before its own upload.
        const auto sentBefore = images.requests().size();
        Preference::defaultPreference().setImageServerUrl(address);
        std::optional<platform::Error> refused;
        bool progressed = false;
        THCImageUploadManager::uploadImages2ImageServer(
            {QVariant::fromValue(picture)}, [](const QStringList &, const QStringList &) { ADD_FAILURE(); },
            [&](const platform::Error &e) { refused = e; }, [&](double, qint64, double) { progressed = true; });
        ASSERT_SOON(refused.has_value(), 5000);
        EXPECT_EQ(refused->code, -1);
        EXPECT_EQ(refused->domain, QStringLiteral("图片服务器地址无效"));
        EXPECT_FALSE(progressed) << "no byte went out";
        EXPECT_EQ(images.requests().size(), sentBefore);
    }
}

// Here one batch may use both callbacks: success first, with the pictures that were stored, then
// failure, with the items that were not.
TEST_F(ServiceEmulatorTest, SchoolServerBatchWithPartialFailure)
{
    signIn(QStringLiteral("13800000001"));
    const auto good = writePhoto(QStringLiteral("notice.jpg"), {3000, 4000});
    const auto missing = QStringLiteral("/no/such/notice.jpg");

    // Records the sequence of the calls, which the filled variables alone would not show.
    std::vector<std::string> order;
    QStringList names, thumbnails;
    std::optional<platform::Error> failure;
    OrbitCampusService::uploadImages(
        {good, missing, good},
        [&](const QStringList &n, const QStringList &t) {
            order.push_back("success");
            names = n;
            thumbnails = t;
        },
        [&](const platform::Error &error) {
            order.push_back("failure");
            failure = error;
        });
    // The failure is the last call, so the success has been recorded by the time this wait ends.
    ASSERT_SOON(failure.has_value(), 15000);
    EXPECT_EQ(order, (std::vector<std::string>{"success", "failure"}));
    // Three items went in and the middle one has no file, so two names and two thumbnails remain.
    // The missing path itself comes back in the error's userInfo.
    EXPECT_EQ(names.size(), 2);
    EXPECT_EQ(thumbnails.size(), 2);
    // OCServiceStatusCode has another text for -10001, "未返回数据"; this batch sets its own message.
    EXPECT_EQ(failure->code, -10001);
    EXPECT_EQ(failure->domain, QStringLiteral("部分图片未上传成功"));
    EXPECT_EQ(failure->userInfo.value(OrbitCampusService::kFailedToUploadKey).toList(), QVariantList{missing});

    // Empty: a failure before the call returns.
    std::optional<platform::Error> empty;
    OrbitCampusService::uploadImages({}, {}, [&](const platform::Error &error) { empty = error; });
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->code, -100010);
    EXPECT_EQ(empty->domain, QStringLiteral("没有要上传的图片"));

    // More than nine: nine are stored, the rest reported, and the batch ends.
    QVariantList ten;
    // The same file ten times: equal paths are not merged, so of 10 items 9 are stored and 1 is
    // reported.
    for (int i = 0; i < 10; ++i)
        ten.append(good);
    int stored = 0;
    std::optional<platform::Error> beyond;
    OrbitCampusService::uploadImages(ten, [&](const QStringList &n, const QStringList &) { stored = int(n.size()); },
                                     [&](const platform::Error &error) { beyond = error; });
    // The wait is longer than elsewhere because the failure comes only after nine uploads of a
    // 3000 x 4000 picture.
    ASSERT_SOON(beyond.has_value(), 30000);
    EXPECT_EQ(stored, 9);
    EXPECT_EQ(beyond->userInfo.value(OrbitCampusService::kFailedToUploadKey).toList().size(), 1);
}

// Follows a new head picture through the upload, the profile, the archive, the notification and
// the download. After that come an unusable picture, a background change and a lookup with no
// stored user.
TEST_F(ServiceEmulatorTest, HeadPhotoChangeAndCache)
{
    signIn(QStringLiteral("13800000002"));
    bool userDone = false;
    UserModel::getCurrentUserInfo([&](const UserModel &) { userDone = true; }, {});
    ASSERT_SOON(userDone, 5000);

    QObject owner;
    int posted = 0;
    // Added after the profile fetch, which posts this notification itself, so the count starts
    // with the picture change.
    platform::NotificationCenter::defaultCenter().addObserver(
        &owner, UserModel::kUserInfoChangeNotification, [&](const platform::Notification &) { ++posted; });
    QImage photo(400, 400, QImage::Format_RGB32);
    photo.fill(Qt::magenta);
    std::optional<UserModel> changed;
    UserModel::setCurrentUserHeadImage(photo, [&](const UserModel &user) { changed = user; },
                                       [](const platform::Error &error) { ADD_FAILURE() << error.domain.toStdString(); });
    ASSERT_SOON(changed.has_value(), 10000);
    EXPECT_TRUE(changed->picturePath.startsWith(QStringLiteral("http")));
    EXPECT_EQ(UserModel::restoreMyself()->picturePath, changed->picturePath);
    EXPECT_EQ(posted, 1);

    QImage head;
    bool loaded = false;
    UserModel::getCurrentUserHeadImage([&](const QImage &image) {
        head = image;
        loaded = true;
    });
    ASSERT_SOON(loaded, 5000);
    // The 400 x 400 picture comes back as 850 x 850, so the size rule for square pictures enlarges
    // as well as shrinks.
    EXPECT_EQ(head.size(), QSize(850, 850));
    // The download leaves two copies: a file at the path worked out from the picture's address,
    // and an image in the shared memory cache under the same address.
    EXPECT_TRUE(QFile::exists(UserModel::photoCachePath(changed->picturePath)));
    EXPECT_FALSE(platform::ImageCache::shared().memoryImage(QUrl(changed->picturePath)).isNull())
        << "fetched through the shared image downloader";

    // A picture the upload cannot use ends as the failed upload, and the
    // profile is never told.
    const auto sentBefore = servedRequests().size();
    std::optional<platform::Error> unusable;
    UserModel::setCurrentUserHeadImage(QImage(), [](const UserModel &) { ADD_FAILURE(); },
                                       [&](const platform::Error &e) { unusable = e; });
    ASSERT_SOON(unusable.has_value(), 5000);
    EXPECT_EQ(unusable->domain, QStringLiteral("上传失败"));
    EXPECT_EQ(unusable->code, -1);
    // Only requests after sentBefore are searched, because the successful change above also had a
    // profile to update.
    EXPECT_FALSE(servedRequests().mid(sentBefore).join(QLatin1Char(',')).contains(QStringLiteral("user_setInfo")));

    // The background change tells nobody.
    std::optional<UserModel> background;
    UserModel::setUserCurrentBackground(photo, [&](const UserModel &user) { background = user; }, {});
    ASSERT_SOON(background.has_value(), 10000);
    // Still the 1 from the head picture.
    EXPECT_EQ(posted, 1);

    // Without a stored user there is no background address to load. The failure arrives inside the
    // call, so it is checked without a wait.
    UserModel::deleteSaveMyself();
    std::optional<platform::Error> none;
    UserModel::getCurrentBackground([](const QImage &) { ADD_FAILURE(); }, [&](const platform::Error &e) { none = e; });
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->code, -100001);
    EXPECT_EQ(none->domain, QStringLiteral("暂时没有设置背景图片"));
}

// An edited profile reaches the current user, the archive and the observers only once the server
// has accepted it. A refusal leaves all three untouched.
TEST_F(ServiceEmulatorTest, ProfileChangeSavesOnlyWhatTheServerAccepted)
{
    signIn(QStringLiteral("13800000001"));
    // The archive and the current user are emptied first. If a refused change were saved after
    // all, an archive would appear or the nick would stop being null.
    UserModel::deleteSaveMyself();
    UserModel::currUser() = UserModel{};
    QObject owner;
    int notifications = 0;
    platform::NotificationCenter::defaultCenter().addObserver(
        &owner, UserModel::kUserInfoChangeNotification, [&](const platform::Notification &) { ++notifications; });

    UserModel edited;
    edited.nick = QStringLiteral("晓燕老师");
    edited.sex = QStringLiteral("女");
    edited.addressId = QStringLiteral("3");
    edited.sign = QStringLiteral("");
    ASSERT_FALSE(edited.sign.isNull()); // an empty text is a value, not a missing field

    // Refusals: a missing field never leaves the app; a status other than 1
    // saves nothing (before, anything but -500 and -1 counted as saved).
    auto missing = edited;
    // QString() is null and counts as missing, unlike the empty but non-null sign above.
    missing.sex = QString();
    auto unknownAddress = edited;
    unknownAddress.addressId = QStringLiteral("999999");
    // answersAtOnce marks a refusal that is given inside the call. The null field is caught in the
    // app, while the unknown address needs an answer from the server.
    const struct { const char *name; UserModel user; int code; const char *message; bool answersAtOnce; } refusals[] = {
        {"a null field", missing, -1, "当前用户信息不能为空", true},
        {"an address the server does not know", unknownAddress, -13, "地址信息为空", false},
    };
    for (const auto &c : refusals) {
        SCOPED_TRACE(c.name);
        std::optional<platform::Error> refused;
        UserModel::setCurrentUserInfo(c.user, [](const UserModel &) { ADD_FAILURE() << "saved"; },
                                      [&](const platform::Error &error) { refused = error; });
        // Checked before the event loop runs; the wait below would accept a late answer as well.
        if (c.answersAtOnce) {
            EXPECT_TRUE(refused.has_value());
        }
        ASSERT_SOON(refused.has_value(), 5000);
        EXPECT_EQ(refused->code, c.code);
        EXPECT_EQ(refused->domain, QString::fromUtf8(c.message));
        EXPECT_FALSE(UserModel::restoreMyself().has_value());
        EXPECT_TRUE(UserModel::currUser().nick.isNull());
    }
    // Still 0 after both refusals, so the 1 expected below belongs to the accepted change.
    EXPECT_EQ(notifications, 0);

    std::optional<UserModel> saved;
    UserModel::setCurrentUserInfo(edited, [&](const UserModel &user) { saved = user; },
                                  [](const platform::Error &error) { ADD_FAILURE() << error.domain.toStdString(); });
    ASSERT_SOON(saved.has_value(), 5000);
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(UserModel::currUser().nick, QStringLiteral("晓燕老师"));
    const auto archived = UserModel::restoreMyself();
    ASSERT_TRUE(archived.has_value());
    EXPECT_EQ(archived->nick, QStringLiteral("晓燕老师"));

    // Asks the server again, which shows that the change was stored there and not only in the app.
    std::optional<UserModel> fetched;
    UserModel::getCurrentUserInfo([&](const UserModel &user) { fetched = user; },
                                  [](const platform::Error &error) { ADD_FAILURE() << error.domain.toStdString(); });
    ASSERT_SOON(fetched.has_value(), 5000);
    EXPECT_EQ(fetched->nick, QStringLiteral("晓燕老师"));
    EXPECT_TRUE(fetched->sign.isEmpty());
}

// Another user's profile is handed over only if the server knows the user; otherwise the caller
// gets an error with a code and a message.
TEST_F(ServiceEmulatorTest, OtherUsersProfileOnlyOnSuccess)
{
    signIn(QStringLiteral("13800000001"));
    // A code of 0 marks the row that should succeed, where the nick is compared. In the other rows
    // the code and the message are compared instead.
    const struct { const char *name; const char *userId; const char *nick; int code; const char *message; } cases[] = {
        {"a colleague", "3", "刘思琪", 0, ""},
        // Before, every status but -500, -5 and -1 gave an empty profile.
        {"nobody with that id", "999999", "", -2, "用户不存在"},
        {"not a user id", "abc", "", -1, "获取其他用户信息失败"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<UserModel> found;
        std::optional<platform::Error> refused;
        UserModel::getOtherUserInfo(QString::fromUtf8(c.userId), [&](const UserModel &user) { found = user; },
                                    [&](const platform::Error &error) { refused = error; });
        // Either callback ends the wait, so a wrong outcome fails at once in the branch below and
        // not by a timeout.
        ASSERT_SOON(found || refused, 5000);
        if (c.code == 0) {
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(found->nick, QString::fromUtf8(c.nick));
        } else {
            ASSERT_TRUE(refused.has_value());
            EXPECT_EQ(refused->code, c.code);
            EXPECT_EQ(refused->domain, QString::fromUtf8(c.message));
        }
    }
}

} // namespace

/*
 * Checks how settings, passwords and server records are kept, cleared and read back. The
 * Preference tests work across user defaults, the keychain and values held in memory, and clear
 * the first and last of these before each test. The record tests fill models from JSON through
 * RecordMapper, then save and restore them as archives, where the user id in the defaults decides
 * the student's file name. The last test fills the photo cache folder and empties it again,
 * waiting for the completion call.
 */
#include "support/Wait.h"

#include "platform/foundation/Keychain.h"
#include "platform/foundation/RecordMapper.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "service/AddressModel.h"
#include "service/ClassModel.h"
#include "service/Preference.h"
#include "service/StudentModel.h"
#include "service/UserModel.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Preference and the defaults are shared by the process, so values from an earlier test would
// otherwise show through. The keychain is not cleared here; tests that depend on an entry write it
// themselves.
class PreferenceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::UserDefaults::standard().clear();
        Preference::defaultPreference().clearPreference();
    }
};

TEST_F(PreferenceTest, DefaultsOnAFreshInstall)
{
    auto &preference = Preference::defaultPreference();
    // An absent key is not the same as a stored false: the sound, vibration and group flags start
    // as true, the new-icon flags as false.
    EXPECT_TRUE(preference.isTeacherMessagePlaySound());
    EXPECT_TRUE(preference.isTeacherMessageAllowVibrate());
    EXPECT_TRUE(preference.isTeacherGroupExpand());
    EXPECT_TRUE(preference.isParentGroupExpand());
    EXPECT_FALSE(preference.newIconMyschoolFlag());
    EXPECT_FALSE(preference.newIconAssignmentFlag());
    EXPECT_TRUE(preference.userId().isNull());
    // The password is filed under the login name, and SetUp has removed that name, so there is no
    // account to look it up by.
    EXPECT_TRUE(preference.orbitCampusPassword().isNull());

    preference.setIsTeacherGroupExpand(false);
    // The setter writes through to the defaults at once. The optional separates a stored false
    // from a key that was never written, which the getter would read as true.
    EXPECT_EQ(platform::UserDefaults::standard().boolean(Preference::kTeacherExpandKey), std::optional<bool>(false));
    EXPECT_FALSE(preference.isTeacherGroupExpand());
}

TEST_F(PreferenceTest, ClearingTouchesMemoryOnly)
{
    auto &preference = Preference::defaultPreference();
    preference.setImageServerUrl(QStringLiteral("http://127.0.0.1:9080/images/"));
    preference.setIsMaster(true);
    preference.setUserNick(QStringLiteral("王老师"));
    // The image address and the nick survive this call while the master flag falls back to false,
    // so code that clears must not count on the first two being gone.
    preference.clearPreference();
    EXPECT_EQ(preference.imageServerUrl(), QStringLiteral("http://127.0.0.1:9080/images/"));
    EXPECT_FALSE(preference.isMaster());
    EXPECT_EQ(preference.userNick(), QStringLiteral("王老师"));
}

TEST_F(PreferenceTest, PasswordsLiveOnlyInTheKeychain)
{
    auto &preference = Preference::defaultPreference();
    platform::UserDefaults::standard().setString(Preference::kLoginUserNameKey, QStringLiteral("13800000001"));
    // Written directly to the keychain, so the getter has to find it through the login name stored
    // just above.
    platform::Keychain::setPassword(Preference::kLoginServiceName, QStringLiteral("13800000001"),
                                    QStringLiteral("secret-123456"));
    EXPECT_EQ(preference.orbitCampusPassword(), QStringLiteral("secret-123456"));

    preference.setChatwelliUserId(QStringLiteral("im_teacher_1"));
    preference.setChatwelliPassword(QStringLiteral("im-secret-789"));
    // Drops what is held in memory, so the password read next must come from a lasting store.
    preference.clearPreference();
    EXPECT_EQ(preference.chatwelliPassword(), QStringLiteral("im-secret-789"));

    // No settings file may hold either password.
    QDirIterator files(platform::Sandbox::libraryPreferences(), QDir::Files, QDirIterator::Subdirectories);
    // Searches the raw bytes of every file below the preferences folder. The passwords are long
    // and unusual, so a match would not be chance.
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const auto content = file.readAll();
        EXPECT_FALSE(content.contains("secret-123456")) << file.fileName().toStdString();
        EXPECT_FALSE(content.contains("im-secret-789")) << file.fileName().toStdString();
    }
}

TEST_F(PreferenceTest, DeviceIdIsStableAndRemadeWhenEmpty)
{
    auto &preference = Preference::defaultPreference();
    const auto first = preference.appUUID();
    // The text form of a UUID: 32 hex digits and 4 hyphens make 36 characters.
    EXPECT_EQ(first.size(), 36);
    EXPECT_EQ(first, first.toUpper());
    // Forces the next read past any copy in memory, which shows that the id was stored.
    preference.clearPreference();
    EXPECT_EQ(preference.appUUID(), first);
    // An empty string and not a null one: the entry exists but holds nothing. It must count as
    // missing, or the device would go on with an empty id.
    platform::Keychain::setPassword(Preference::kUUIDService, Preference::kUUIDAccount, QString(QLatin1String("")));
    const auto remade = preference.appUUID();
    EXPECT_EQ(remade.size(), 36);
    EXPECT_NE(remade, first);
    // The replacement was stored too; otherwise each read would produce another id.
    EXPECT_EQ(preference.appUUID(), remade);
}

// The setters do not affect what the getters return: after setting "someone" and "else", both
// getters give one and the same 33-character value.
TEST_F(PreferenceTest, CameraCloudAccountIsTheConfiguredOne)
{
    auto &preference = Preference::defaultPreference();
    preference.setTalvernUserId(QStringLiteral("someone"));
    preference.setTalvernPassword(QStringLiteral("else"));
    EXPECT_EQ(preference.talvernUserId().size(), 33);
    EXPECT_EQ(preference.talvernUserId(), preference.talvernPassword());
}

// Replies the server should never send: each fill keeps what is usable and
// leaves the rest null, and never crashes.
TEST(RecordFillTest, BadRepliesFillWhatIsUsable)
{
    const struct
    {
        const char *name;
        const char *reply;
        QString nick;      // UserModel
        QString sex;       // UserModel and StudentModel alike; true reads "1" as a number would
        QString praiseCount;
        int schools;       // stuSchoolAdrIdList of UserModel, and as a ClassModel list
    } cases[] = {
        {"huge and odd numbers", R"({"nick": 123456789012345678901234567890, "sex": true, "sign": null, "praiseCount": 12.5})",
         QStringLiteral("123456789012345677877719597056"), QStringLiteral("1"), QStringLiteral("12.5"), 0},
        {"containers where text belongs", R"({"nick": {"a": 1}, "sex": [1, 2], "stuSchoolAdrIdList": "not a list"})",
         QString(), QString(), QString(), 0},
        {"list with non-objects", R"({"stuSchoolAdrIdList": [1, "x", null, {"schoolId": 7, "schoolName": ["n"]}, {"userName": "王"}]})",
         QString(), QString(), QString(), 2},
        {"object where a list belongs", R"({"stuSchoolAdrIdList": {"schoolId": 1}})", QString(), QString(), QString(), 0},
        {"negative zero and beyond int64", R"({"praiseCount": -0.0, "sex": "男", "schoolId": -9223372036854775809})",
         QString(), QStringLiteral("男"), QStringLiteral("0"), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto json = QJsonDocument::fromJson(QByteArray(c.reply)).object();
        // `object()` is also empty when parsing failed, so a typing error in a fixture would
        // otherwise look like a reply with nothing usable.
        ASSERT_FALSE(json.isEmpty()) << "the fixture is JSON";
        const auto user = platform::RecordMapper::fromJson<UserModel>(json);
        const auto student = platform::RecordMapper::fromJson<StudentModel>(json);
        // `toArray` gives an empty array for a string or an object, which is why those cases
        // expect 0 records.
        const auto classes = platform::RecordMapper::listFromJson<ClassModel>(json.value("stuSchoolAdrIdList").toArray());
        EXPECT_EQ(user.nick, c.nick);
        // Qt treats a null and an empty QString as equal, so the comparison above cannot show
        // whether an unusable value was left null.
        EXPECT_EQ(user.nick.isNull(), c.nick.isNull());
        EXPECT_EQ(user.sex, c.sex);
        EXPECT_EQ(student.sex, c.sex);
        EXPECT_EQ(user.praiseCount, c.praiseCount);
        EXPECT_TRUE(user.sign.isNull());
        EXPECT_EQ(user.stuSchoolAdrIdList.size(), c.schools);
        EXPECT_EQ(classes.size(), c.schools);
        for (const auto &school : user.stuSchoolAdrIdList)
            EXPECT_FALSE(school.schoolId.contains(QLatin1Char('e'))); // never an exponent
    }
    // The usable school of the mixed list keeps its id; its name was a list.
    const auto mixed = platform::RecordMapper::fromJson<UserModel>(QJsonDocument::fromJson(cases[2].reply).object());
    // Guards the calls to `first()`, which need a list that is not empty.
    ASSERT_EQ(mixed.stuSchoolAdrIdList.size(), 2);
    EXPECT_EQ(mixed.stuSchoolAdrIdList.first().schoolId, QStringLiteral("7"));
    EXPECT_TRUE(mixed.stuSchoolAdrIdList.first().schoolName.isNull());
    // Non-UTF-8 bytes are no JSON at all: there is nothing to fill.
    EXPECT_TRUE(QJsonDocument::fromJson(QByteArray("{\"nick\": \"\xff\xfe\"}")).object().isEmpty());
    // With no keys to read the record is still created, and its text stays null.
    const auto address = platform::RecordMapper::fromJson<AddressModel>(QJsonObject());
    EXPECT_TRUE(address.addressName.isNull());
}

TEST(RecordArchiveTest, RoundTripAndUserIdsInFileNames)
{
    auto &defaults = platform::UserDefaults::standard();
    // The id becomes part of the archive's file name, so it is set before anything is saved.
    defaults.setString(Preference::kUserIdKey, QStringLiteral("12"));

    UserModel::currUser() = platform::RecordMapper::fromJson<UserModel>(QJsonDocument::fromJson(
        R"({"nick":"李老师","praiseCount":3,"localPicturePath":"/tmp/x","stuSchoolAdrIdList":[{"schoolId":"1","schoolName":"星光幼儿园"}]})")
                                                                            .object());
    EXPECT_TRUE(UserModel::currUser().localPicturePath.isNull()); // never taken from a reply
    ASSERT_TRUE(UserModel::saveMyself());
    const auto restored = UserModel::restoreMyself();
    ASSERT_TRUE(restored.has_value());
    // Compares the whole record, nested schools included, after a trip through the file.
    EXPECT_EQ(*restored, UserModel::currUser());
    EXPECT_EQ(restored->praiseCount, QStringLiteral("3"));
    ASSERT_EQ(restored->stuSchoolAdrIdList.size(), 1);
    EXPECT_EQ(restored->stuSchoolAdrIdList.first().schoolName, QStringLiteral("星光幼儿园"));
    UserModel::deleteSaveMyself();
    EXPECT_FALSE(UserModel::restoreMyself().has_value());
    UserModel::deleteSaveMyself(); // missing file: no error

    StudentModel::currStudent().studentName = QStringLiteral("小明");
    ASSERT_TRUE(StudentModel::saveStudent());
    // The name is "student" followed by the user id, so id 12 gives student12.
    EXPECT_TRUE(QFile::exists(platform::Sandbox::libraryCaches() + QStringLiteral("/student12")));
    defaults.setString(Preference::kUserIdKey, QStringLiteral("13"));
    EXPECT_FALSE(StudentModel::restoreStudent().has_value()); // another user's file

    // A user id that is not a plain number never reaches a file name.
    for (const auto *id : {"../../etc", "12/..", "", "1 2", "１２"}) {
        // The list mixes path separators, an inner space and full-width digits. The last are
        // digits to Unicode, so a check with `QChar::isDigit` alone would accept them.
        SCOPED_TRACE(id);
        defaults.setString(Preference::kUserIdKey, QString::fromUtf8(id));
        if (QString::fromUtf8(id).isEmpty())
            continue; // an empty id names the bare "student" file
        // An empty path is the sign of a refused id, and the save functions then report false
        // without an archive being written.
        EXPECT_TRUE(StudentModel::archivePath().isEmpty());
        EXPECT_FALSE(StudentModel::saveStudent());
        EXPECT_FALSE(AddressModel::saveAddress());
    }
    // A corrupt archive reads as none.
    QFile broken(ClassModel::archivePath());
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("\x00\x01not json");
    broken.close();
    EXPECT_FALSE(ClassModel::restoreClass().has_value());
}

TEST(UserPhotoCacheTest, EmptyingRemovesFilesAndKeepsFolders)
{
    // A relative picture name is mapped to a file inside the cache folder; the parent of that file
    // is the folder to be emptied.
    const auto cached = UserModel::photoCachePath(QStringLiteral("upload/head.png"));
    const auto folder = QFileInfo(cached).path();
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/nested")));
    // A relative name, a full address and a dot file, so the emptying is tried on ordinary and on
    // hidden files.
    for (const auto &path : {cached, UserModel::photoCachePath(QStringLiteral("http://x/bg.png")),
                             folder + QStringLiteral("/.hidden")}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("png");
    }
    bool done = false;
    UserModel::removeAllCacheImages([&] { done = true; });
    ASSERT_SOON(done, 5000);
    // Without `QDir::Hidden` the dot file would be left out of the listing, and its survival would
    // go unnoticed.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/nested")).isDir());

    // Without a cache folder it still ends with its call.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // Still true from the first run; unless reset, the wait below would succeed before the second
    // call had done anything.
    done = false;
    UserModel::removeAllCacheImages([&] { done = true; });
    EXPECT_SOON(done, 5000);
}

} // namespace

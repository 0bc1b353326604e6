/*
 * Serves the signed-in user's identity, credentials and switches from one shared instance. Stored
 * text is read into a member on first use and answered from there afterwards, while the boolean
 * switches go to user defaults on every call. Setters differ: some change memory alone and others
 * also write a store, so whether a value survives a restart depends on its setter. A password
 * getter resolves its user id first, because that id is the keychain account the password is filed
 * under.
 */
#include "service/Preference.h"

#include "platform/foundation/Keychain.h"
#include "platform/foundation/UserDefaults.h"
#include "service/ServiceConfig.h"

#include <QDebug>
#include <QUuid>

namespace {

platform::UserDefaults &defaults()
{
    return platform::UserDefaults::standard();
}

// A null cache means "not read yet". An empty but non-null string counts as a value and stops the
// lookup, whereas assigning QString() makes the next call read the store again.
QString loadString(QString &cache, const QString &key)
{
    if (cache.isNull())
        cache = defaults().string(key);
    return cache;
}

// Without an account the keychain is not asked and the cache stays null, so a call made once the
// user id is known still finds the password. A missing password also leaves the cache null, so the
// keychain is asked again next time.
QString loadSecret(QString &cache, const QString &service, const QString &account)
{
    if (cache.isNull() && !account.isEmpty())
        cache = platform::Keychain::password(service, account).value_or(QString());
    return cache;
}

void storeBool(const QString &key, bool value)
{
    defaults().setBool(key, value);
}

} // namespace

Preference &Preference::defaultPreference()
{
    static Preference instance; // thread-safe once-only construction
    return instance;
}

QString Preference::userId() { return loadString(m_userId, kUserIdKey); }
void Preference::setUserId(const QString &value) { m_userId = value; }
QString Preference::userNick() const { return m_userNick; }
void Preference::setUserNick(const QString &value) { m_userNick = value; }
bool Preference::isMaster() const { return m_isMaster; }
void Preference::setIsMaster(bool value) { m_isMaster = value; }

QString Preference::orbitCampusUserId() { return loadString(m_orbitCampusUserId, kLoginUserNameKey); }
void Preference::setOrbitCampusUserId(const QString &value) { m_orbitCampusUserId = value; }

QString Preference::orbitCampusPassword()
{
    return loadSecret(m_orbitCampusPassword, kLoginServiceName, orbitCampusUserId());
}
void Preference::setOrbitCampusPassword(const QString &value) { m_orbitCampusPassword = value; }

QString Preference::talvernUserId() const { return ServiceConfig::cameraCloudAccount(); }
void Preference::setTalvernUserId(const QString &value) { m_talvernUserId = value; }
QString Preference::talvernPassword() const { return ServiceConfig::cameraCloudAccount(); }
void Preference::setTalvernPassword(const QString &value) { m_talvernPassword = value; }

QString Preference::chatwelliUserId() { return loadString(m_chatwelliUserId, kChatwelliUserNameKey); }

void Preference::setChatwelliUserId(const QString &value)
{
    m_chatwelliUserId = value;
    defaults().setString(kChatwelliUserNameKey, value);
}

QString Preference::chatwelliPassword()
{
    return loadSecret(m_chatwelliPassword, kChatwelliKeychainService, chatwelliUserId());
}

void Preference::setChatwelliPassword(const QString &value)
{
    m_chatwelliPassword = value;
    // The user id has to be set before the password. With an empty id the password is held in
    // memory only, and no warning is logged.
    const auto account = chatwelliUserId();
    if (!account.isEmpty() && !platform::Keychain::setPassword(kChatwelliKeychainService, account, value))
        qWarning() << "Preference: the chat password could not be stored; it lasts until the app quits";
}

bool Preference::isTeacherMessagePlaySound() const { return defaults().boolForKey(kPlaySoundKey, true); }
void Preference::setIsTeacherMessagePlaySound(bool value) { storeBool(kPlaySoundKey, value); }
bool Preference::isTeacherMessageAllowVibrate() const { return defaults().boolForKey(kAllowVibrateKey, true); }
void Preference::setIsTeacherMessageAllowVibrate(bool value) { storeBool(kAllowVibrateKey, value); }
bool Preference::isTeacherGroupExpand() const { return defaults().boolForKey(kTeacherExpandKey, true); }
void Preference::setIsTeacherGroupExpand(bool value) { storeBool(kTeacherExpandKey, value); }
bool Preference::isParentGroupExpand() const { return defaults().boolForKey(kParentExpandKey, true); }
void Preference::setIsParentGroupExpand(bool value) { storeBool(kParentExpandKey, value); }

QString Preference::imageServerUrl() { return loadString(m_imageServerUrl, kImageServerUrlKey); }

void Preference::setImageServerUrl(const QString &value)
{
    m_imageServerUrl = value;
    // Null removes the stored key, while an empty but non-null string is stored like any other
    // value.
    if (value.isNull())
        defaults().remove(kImageServerUrlKey);
    else
        defaults().setString(kImageServerUrlKey, value);
}

bool Preference::newIconMyschoolFlag() const { return defaults().boolForKey(kNewIconMyschoolKey, false); }
void Preference::setNewIconMyschoolFlag(bool value) { storeBool(kNewIconMyschoolKey, value); }
bool Preference::newIconAssignmentFlag() const { return defaults().boolForKey(kNewIconAssignmentKey, false); }
void Preference::setNewIconAssignmentFlag(bool value) { storeBool(kNewIconAssignmentKey, value); }

// Looks in the keychain on each call and makes a new id only when nothing usable is there. An
// empty stored id counts as missing.
QString Preference::appUUID() const
{
    const auto stored = platform::Keychain::password(kUUIDService, kUUIDAccount);
    if (stored && !stored->isEmpty())
        return *stored;
    const auto made = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (!platform::Keychain::knowsEveryItem()) {
        // The keychain may hold the device's id where it cannot be read yet:
        // a stored new one would replace it for good. This run makes do with
        // an id of its own.
        if (m_unsavedUUID.isEmpty()) {
            m_unsavedUUID = made;
            qInfo() << "Preference: the keychain has not answered for the device id; this run uses one it does not store";
        }
        // Repeated calls in this run give the same temporary id. It is not stored, so an id the
        // keychain can deliver later still wins at the check above.
        return m_unsavedUUID;
    }
    if (!platform::Keychain::setPassword(kUUIDService, kUUIDAccount, made))
        qWarning() << "Preference: the device id could not be stored; it lasts until the app quits";
    return made;
}

// The strings become null, not empty text, so the next getter reads its store again: a chat user
// name kept in user defaults comes back after this reset. m_unsavedUUID is left alone, so a
// temporary device id stays the same across a sign-out.
void Preference::clearPreference()
{
    m_userId = QString();
    m_orbitCampusUserId = QString();
    m_orbitCampusPassword = QString();
    m_talvernUserId = QString();
    m_talvernPassword = QString();
    m_chatwelliUserId = QString();
    m_chatwelliPassword = QString();
    m_imageServerUrl = QString();
    m_isMaster = false;
}

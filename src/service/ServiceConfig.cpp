/*
 * Resolves server addresses, the camera account and the signing salt at the moment they are asked
 * for. Setters write into one process-wide set of overrides, and the getters run their override,
 * environment variable and built-in text through the same choice. No result is cached, so a setter
 * takes effect on the next getter call.
 */
#include "service/ServiceConfig.h"

namespace {

struct Overrides
{
    QString mainBase;
    QString liveBase;
    QString videoFileBase;
    QString imageUploadUrl;
    QString cameraCloudAccount;
    QString videoSigningSalt;
};

// Made on first use, so it exists even if a setter runs during another file's static
// initialisation.
Overrides &overrides()
{
    static Overrides values;
    return values;
}

// Empty text counts as "not set" at both steps, so an environment variable set to nothing falls
// through to the default.
QString pick(const QString &override, const char *environment, const char *fallback)
{
    if (!override.isEmpty())
        return override;
    const auto fromEnvironment = qEnvironmentVariable(environment);
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QString::fromLatin1(fallback);
}

// Strips every slash at the end, so "base//" becomes "base". The URL builders add the separating
// slash themselves.
QString withoutTrailingSlash(QString base)
{
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

} // namespace

QString ServiceConfig::mainBase()
{
    return withoutTrailingSlash(
        pick(overrides().mainBase, "ORBIT_MAIN_BASE", "http://127.0.0.1:9001/OrbitCampus"));
}

QString ServiceConfig::pictureUrl(const QString &path)
{
    if (path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://")))
        return path;
    // The path is joined as it stands; the scheme test above is case-sensitive.
    return mainBase() + QLatin1Char('/') + path;
}

QString ServiceConfig::liveBase()
{
    return withoutTrailingSlash(
        pick(overrides().liveBase, "ORBIT_LIVE_BASE", "http://127.0.0.1:9201/OrbitCast"));
}

QString ServiceConfig::videoFileBase()
{
    return withoutTrailingSlash(
        pick(overrides().videoFileBase, "ORBIT_VIDEO_BASE", "http://127.0.0.1:9080"));
}

QString ServiceConfig::imageUploadUrl()
{
    return pick(overrides().imageUploadUrl, "ORBIT_IMAGE_UPLOAD_URL", "http://127.0.0.1:4869/upload");
}

QString ServiceConfig::cameraCloudAccount()
{
    // Deployments give their own account; the default only reaches the local emulator.
    return pick(overrides().cameraCloudAccount, "ORBIT_CAMERA_ACCOUNT",
                "orbit_campus_camera_cloud_account");
}

QString ServiceConfig::videoSigningSalt()
{
    // The video file server's own salt; deployments set theirs, the default
    // is the one the local emulator checks.
    return pick(overrides().videoSigningSalt, "ORBIT_VIDEO_SALT", "orbitcampus");
}

void ServiceConfig::setVideoSigningSalt(const QString &salt) { overrides().videoSigningSalt = salt; }
void ServiceConfig::setMainBase(const QString &base) { overrides().mainBase = base; }
void ServiceConfig::setLiveBase(const QString &base) { overrides().liveBase = base; }
void ServiceConfig::setVideoFileBase(const QString &base) { overrides().videoFileBase = base; }
void ServiceConfig::setImageUploadUrl(const QString &url) { overrides().imageUploadUrl = url; }
void ServiceConfig::setCameraCloudAccount(const QString &account)
{
    overrides().cameraCloudAccount = account;
}

QString ServiceConfig::urlForAction(const QString &base, const QString &action)
{
    if (action.startsWith(QLatin1String("http://")) || action.startsWith(QLatin1String("https://")))
        return action;
    // Both values are filled in by one arg() call, so a "%2" inside the base is not taken for a
    // placeholder.
    return QStringLiteral("%1/%2").arg(base, action);
}

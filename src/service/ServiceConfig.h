#pragma once

#include <QString>

// Server addresses and the deployment's camera-cloud account. Each value is,
// in order: what a setter gave (tests, command line), the environment
// (ORBIT_MAIN_BASE, ORBIT_LIVE_BASE, ORBIT_VIDEO_BASE, ORBIT_IMAGE_UPLOAD_URL,
// ORBIT_CAMERA_ACCOUNT), the built-in default. Main thread only.
class ServiceConfig final
{
public:
    ServiceConfig() = delete;

    [[nodiscard]] static QString mainBase();      // "http://<host>:9001/OrbitCampus"
    [[nodiscard]] static QString liveBase();      // "http://<host>:9201/OrbitCast"
    [[nodiscard]] static QString videoFileBase(); // no path, no trailing slash
    [[nodiscard]] static QString imageUploadUrl(); // the image server's fixed upload address
    [[nodiscard]] static QString cameraCloudAccount();
    // Signs video uploads and downloads (ORBIT_VIDEO_SALT); never logged.
    [[nodiscard]] static QString videoSigningSalt();
    // Where a picture path from the server lives: an http(s) address as it
    // is, anything else (a missing path too) under the main base, "%@/%@".
    [[nodiscard]] static QString pictureUrl(const QString &path);

    // An empty value goes back to the environment or the default.
    static void setMainBase(const QString &base);
    static void setLiveBase(const QString &base);
    static void setVideoFileBase(const QString &base);
    static void setImageUploadUrl(const QString &url);
    static void setCameraCloudAccount(const QString &account);
    static void setVideoSigningSalt(const QString &salt);

    // The name itself when it is a full http(s) URL, else base + "/" + name.
    [[nodiscard]] static QString urlForAction(const QString &base, const QString &action);
};

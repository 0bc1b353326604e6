// The camera cloud inside orbit-emulator: its ports join the port line and
// its discovery answers with the control link's address.
#include "support/EmulatorProcess.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>
#include <httplib.h>

#include <set>

namespace {

// The demo camera-cloud account the app signs in with by default.
constexpr const char *kAccount = "orbit_campus_camera_cloud_account";

TEST(EmulatorCameraCloudTest, PortLineHasCameraPortsAndDiscoveryAnswers)
{
    EmulatorProcess emulator;
    QString error;
    ASSERT_TRUE(emulator.start(&error)) << error.toStdString();

    const int discovery = emulator.port(QStringLiteral("camera_discovery"));
    const int control = emulator.port(QStringLiteral("camera_control"));
    const int relay = emulator.port(QStringLiteral("camera_relay"));
    ASSERT_GT(discovery, 0);
    ASSERT_GT(control, 0);
    ASSERT_GT(relay, 0);
    // --port 0 must give the camera cloud free ports of its own too.
    std::set<int> all;
    for (const int port : emulator.ports())
        all.insert(port);
    EXPECT_EQ(all.size(), size_t(emulator.ports().size()));

    httplib::Client client("127.0.0.1", discovery);
    const auto reply = client.Get((std::string("/MasterController/LogicalServices_") + kAccount).c_str());
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    const auto answer = QJsonDocument::fromJson(QByteArray::fromStdString(reply->body)).object();
    EXPECT_EQ(answer.value(QStringLiteral("ip")).toString(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(answer.value(QStringLiteral("port")).toInt(), control);

    const auto unknown = client.Get("/MasterController/LogicalServices_nobody");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);

    emulator.stop();
    EXPECT_FALSE(emulator.isRunning());
}

TEST(EmulatorCameraCloudTest, MissingClipStopsTheStart)
{
    EmulatorProcess emulator;
    QString error;
    EXPECT_FALSE(emulator.start(&error, {QStringLiteral("--camera-clip"), QStringLiteral("/nonexistent/clip.h264")}));
}

} // namespace

#pragma once

#include "EmulatorService.h"

#include <map>
#include <memory>
#include <string>

class CameraCloudEmulator;

// The camera cloud inside orbit-emulator: discovery over HTTP (its first
// port), the control link and the relay (further ports). The account and the
// relay password come from ORBIT_CAMERA_ACCOUNT / ORBIT_CAMERA_RELAY_PASSWORD
// when set, like the app's.
class CameraCloudService final : public EmulatorService
{
public:
    static constexpr const char *kDiscovery = "camera_discovery";
    static constexpr const char *kControl = "camera_control";
    static constexpr const char *kRelay = "camera_relay";

    // `ports` holds the wanted control and relay ports (0: free ones);
    // an empty clip path streams the clip built with the project.
    CameraCloudService(const std::map<std::string, int> &ports, std::string clipPath);
    ~CameraCloudService() override;

    [[nodiscard]] std::string name() const override { return kDiscovery; }
    // Listens on all three ports at once, so the control and relay ports
    // are known to morePorts() and the discovery answer.
    [[nodiscard]] int bind(int port) override;
    [[nodiscard]] std::map<std::string, int> morePorts() const override;
    void start() override;
    void stop() override;

private:
    int m_controlPort = 0;
    int m_relayPort = 0;
    std::string m_clipPath;
    std::unique_ptr<CameraCloudEmulator> m_emulator; // made by bind()
};

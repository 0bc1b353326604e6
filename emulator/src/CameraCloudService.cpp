/*
 * Runs the camera cloud emulator as one service with three ports. The wanted ports are kept until
 * bind() creates and starts the emulator, after which the ports in use can be asked for; start()
 * has nothing left to do.
 */
#include "CameraCloudService.h"

#include "CameraCloudEmulator.h"

#include <cstdio>

namespace {

int portOf(const std::map<std::string, int> &ports, const char *name)
{
    const auto it = ports.find(name);
    return it == ports.end() ? 0 : it->second;
}

} // namespace

CameraCloudService::CameraCloudService(const std::map<std::string, int> &ports, std::string clipPath)
    : m_controlPort(portOf(ports, kControl)), m_relayPort(portOf(ports, kRelay)), m_clipPath(std::move(clipPath))
{
}

// Defined here, where CameraCloudEmulator is a complete type, as the unique_ptr needs to delete
// it.
CameraCloudService::~CameraCloudService() = default;

int CameraCloudService::bind(int port)
{
    // The environment is read first, so the ports and clip path given to this service override it.
    auto options = CameraCloudEmulator::optionsFromEnvironment();
    options.discoveryPort = port;
    options.controlPort = m_controlPort;
    options.relayPort = m_relayPort;
    options.clipPath = m_clipPath;
    m_emulator = std::make_unique<CameraCloudEmulator>(std::move(options));
    std::string error;
    if (!m_emulator->start(&error)) {
        std::fprintf(stderr, "orbit-emulator: camera cloud: %s\n", error.c_str());
        return -1;
    }
    // Asked of the emulator, because a requested port of 0 doesn't tell which one was taken.
    return m_emulator->discoveryPort();
}

std::map<std::string, int> CameraCloudService::morePorts() const
{
    if (!m_emulator)
        return {};
    return {{kControl, m_emulator->controlPort()}, {kRelay, m_emulator->relayPort()}};
}

void CameraCloudService::start()
{
    // Already serving since bind(): its replies name only its own ports.
}

void CameraCloudService::stop()
{
    if (m_emulator)
        m_emulator->stop();
}

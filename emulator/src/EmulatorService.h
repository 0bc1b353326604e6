#pragma once

#include <map>
#include <string>

// One server of the emulator: bound first (so every port is known before any
// reply names another server), then started, then stopped at shutdown.
class EmulatorService
{
public:
    virtual ~EmulatorService() = default;
    [[nodiscard]] virtual std::string name() const = 0; // its key in the port line
    // Binds to 127.0.0.1 (port 0: a free one); the bound port, or -1.
    [[nodiscard]] virtual int bind(int port) = 0;
    // Further named ports of this service for the port line (a service with
    // several listeners), known after bind().
    [[nodiscard]] virtual std::map<std::string, int> morePorts() const { return {}; }
    virtual void start() = 0;
    virtual void stop() = 0;
};

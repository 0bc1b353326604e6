/*
 * Starts an emulator for each test and turns the SDK's asynchronous login callback into a plain
 * return code. The callback stores the code and raises a counter; login() notes the counter,
 * starts the login and waits for a rise. Tests also read the counter to see how often a result was
 * reported.
 */
#pragma once

#include "CameraCloudEmulator.h"

#include "VyrSDK/VyrService/Internal/CVyrCallBackManager.h"
#include "VyrSDK/VyrService/Internal/VyrSDK.h"
#include "VyrSDK/VyrService/Internal/VyrSDKSettings.h"

#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <climits>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

// A private camera-cloud emulator per test, and the SDK's login result.
class CameraCloudFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        VyrSDKSettings settings;
        settings.heartbeatIntervalMs = 300;
        VyrSetSettings(settings);
        std::string error;
        ASSERT_TRUE(m_emulator.start(&error)) << error;
        m_login.onResult = [this](int code) {
            // The code is stored before the counter rises, because a waiter reads it as soon as
            // the counter moves.
            m_loginCode = code;
            ++m_loginResults;
        };
    }

    void TearDown() override
    {
        // Logging out first keeps the keep-alive from seeing the emulator vanish.
        VyrLogout();
        m_emulator.stop();
    }

    int login(const std::string &user = CameraCloudEmulator::kDemoAccount,
              const std::string &password = CameraCloudEmulator::kDemoAccount, int port = 0)
    {
        const int before = m_loginResults;
        VyrLogin("127.0.0.1", port ? port : m_emulator.discoveryPort(), user, password, &m_login);
        // INT_MIN stands for no result within 20 s.
        if (!QTest::qWaitFor([&] { return m_loginResults > before; }, 20000))
            return INT_MIN;
        return m_loginCode;
    }

    // A loopback port with nothing listening.
    static int closedPort()
    {
        // Port 0 makes the system pick a free port; getsockname reads it before the socket closes.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t size = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &size);
        ::close(fd);
        return ntohs(a.sin_port);
    }

    CameraCloudEmulator m_emulator;
    CVyrCallBackManager m_login;
    std::atomic<int> m_loginCode {INT_MIN};
    std::atomic<int> m_loginResults {0};
};

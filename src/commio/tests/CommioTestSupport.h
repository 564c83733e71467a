// Shared helpers of the socket layer's tests: a settings store in a temporary device folder with the
// module brought up afresh over it, free loopback ports, plain listeners and waits on conditions.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "commio/Commio.h"
#include "commio/CommioSockets.h"
#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "platform/fs/DeviceFiles.h"
#include "testsupport/TempDir.h"
#include "testsupport/UtilityModuleKeeper.h"

namespace commiotest {

// Polls a condition (real time) up to a generous limit; whether it came true.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 20000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline sockaddr_in Loopback(int port, const char* address = "127.0.0.1") {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, address, &a.sin_addr);
    a.sin_port = htons(uint16_t(port));
    return a;
}

inline int LocalPort(int s) {
    sockaddr_in a{};
    socklen_t size = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
    return ntohs(a.sin_port);
}

// A TCP socket bound to a port the system chose on 127.0.0.1; listening when asked. Without listening
// its port refuses connections and stays taken while the object lives.
class BoundTcp {
public:
    explicit BoundTcp(bool listening) {
        m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = Loopback(0);
        bind(m_socket, reinterpret_cast<sockaddr*>(&a), sizeof a);
        if (listening) listen(m_socket, 64);
        m_port = LocalPort(m_socket);
    }
    ~BoundTcp() { close(m_socket); }
    int Socket() const { return m_socket; }
    int Port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
};

// A port no one listens on now (picked by the system, then let go).
inline int FreePort() {
    return BoundTcp(false).Port();
}

// A plain client connect (blocking); the socket or -1.
inline int ConnectTo(int port, const char* address = "127.0.0.1") {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(port, address);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(s);
        return -1;
    }
    return s;
}

// Settings in a temporary device folder, commio.log in its "save" folder, and the module brought up
// afresh so that it reads them.
class CommioFixture : public ::testing::Test {
protected:
    static constexpr const char* kSaveFolder = "\\save\\";

    void SetUp() override {
        testsupport::KeepUtilityModuleUp();
        platform::fs::SetDeviceRoot(m_dir.Path());
        ASSERT_EQ(ConfigDefaults::RegisterAll(m_defaults), 1);
        m_config = std::make_unique<ConfigStore>(&m_defaults, "/");
        SetConfigStoreInstance(m_config.get());
        ASSERT_EQ(Config_SetUserString("Directories", "LRSaveDir", kSaveFolder), 1);
    }
    void TearDown() override {
        if (m_moduleHeld) Commio::Instance().Release();
        SetConfigStoreInstance(nullptr);
        m_config.reset();
        ConfigDefaults::DestroyAll(m_defaults);
        platform::fs::SetDeviceRoot("");
    }

    // Starts the module again over the settings as they stand; it stays up until the test ends.
    void StartModule(bool logging) {
        ASSERT_EQ(Config_SetUserInt(Commio::kLogSection, Commio::kLogKey, logging ? 1 : 0), 1);
        Commio& module = Commio::Instance();
        // A first reference dropped at once shuts down a module that earlier tests brought up without one.
        module.AddRef();
        module.Release();
        module.AddRef();
        m_moduleHeld = true;
        ASSERT_EQ(module.IsLoggingOn(), logging);
    }

    std::string LogText() const { return m_dir.Read("save/commio.log"); }
    bool LogExists() const { return access(m_dir.File("save/commio.log").c_str(), F_OK) == 0; }

    testsupport::TempDir m_dir;
    ConfigDefaults::Tables m_defaults;
    std::unique_ptr<ConfigStore> m_config;
    bool m_moduleHeld = false;
};

} // namespace commiotest

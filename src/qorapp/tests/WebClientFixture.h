// What the web-service client tests share: the utility module with its log files in the test's
// folder, a settings store there, the connection manager over its scripted service, the port list,
// a recorder of the bus events 68 and 70, and the project's own service started as a child process.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "app/CHC/CHC.h"
#include "app/CHC/tests/ScriptedConnections.h"
#include "app/PortListLoader.h"
#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/CDynArray.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventListener.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/DQorUtil.h"
#include "qorapp/WebServiceClient.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/ModuleLog.h"
#include "testsupport/TempDir.h"

namespace webclienttest {

// Generous: the machine is shared; nothing waits this long when all goes well.
constexpr uint32_t kPatienceMs = 60000;

// The events 68 and 70 as the worker sends them.
class CallEvents final : public CEventListener {
public:
    static constexpr uint32_t kIds[] = {kEventWebConnectionOpened, kEventWebCallEnded};
    CallEvents() : CEventListener(kIds, 2) { Subscribe(); }
    ~CallEvents() override { Unsubscribe(); }

    int32_t OnEvent(uint32_t id, CEventPayload* payload) override {
        std::lock_guard<std::mutex> guard(m_lock);
        if (id == kEventWebConnectionOpened) {
            ++m_opened;
        } else {
            const auto* value = dynamic_cast<ValueEventPayload*>(payload);
            m_ended.push_back(value ? int32_t(value->value) : 12345);
        }
        m_changed.notify_all();
        return 0;
    }
    // Waits until count events 70 came; false after the patience ran out.
    bool WaitForEnds(size_t count) {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::milliseconds(kPatienceMs),
                                  [&] { return m_ended.size() >= count; });
    }
    std::vector<int32_t> Ends() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_ended;
    }
    int Opened() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_opened;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<int32_t> m_ended;
    int m_opened = 0;
};

// A port of 127.0.0.1 that nothing listens on: bound, named, closed.
inline int RefusedPort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
    close(s);
    return ntohs(a.sin_port);
}

// Whether something accepts connections on 127.0.0.1:port.
inline bool Listening(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool open = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return open;
}

#ifdef TROVELASERVICE_PATH
// The project's live service on a free port; Start names its port. (Not in the ThreadSanitizer tree,
// which builds no tools.)
class Service {
public:
    ~Service() {
        if (m_process.Running()) m_process.Stop(SIGTERM, 10000);
    }
    bool Start(const std::vector<std::string>& arguments) {
        std::vector<std::string> all = {"--port", "0"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        if (!m_process.Start(TROVELASERVICE_PATH, all)) return false;
        if (!m_process.WaitForOutput("listening on 127.0.0.1:", kPatienceMs)) return false;
        m_process.WaitForOutput("\n", 1000);
        const std::string& out = m_process.Output();
        port = std::stoi(out.substr(out.find("listening on 127.0.0.1:") + 23));
        return true;
    }
    std::string Output() const { return m_process.Output(); }
    bool WaitForOutput(const std::string& text) { return m_process.WaitForOutput(text, kPatienceMs); }
    int port = 0;

private:
    testsupport::ChildProcess m_process;
};
#endif

// On a suite base of the caller's choice (a plain test, or one over an imported data set).
template <class Base> class WebClientTestOn : public Base {
protected:
    WebClientTestOn() {
        m_log = std::make_unique<testsupport::ModuleLog>(m_dir);
        std::filesystem::create_directories(m_dir.File("program"));
        ConfigDefaults::RegisterAll(m_defaults);
        m_store = std::make_unique<ConfigStore>(&m_defaults, "\\program");
        InstallConfigStoreIfNone(m_store.get());
        CHC::Instance().AddRef();
        SetPorts("80;9880;8080");
    }
    ~WebClientTestOn() override {
        m_events.reset();
        CHC_Reset();
        CHC::Instance().Release();
        UninstallConfigStore(m_store.get());
        m_store.reset();
        ConfigDefaults::DestroyAll(m_defaults);
        m_log.reset();
    }
    void SetUp() override {
        Base::SetUp();
        m_events = std::make_unique<CallEvents>();
    }

    // The program's port list as the loader makes it from text.
    static void SetPorts(const std::string& text) {
        if (CDynArray<uint32_t>* ports = GetTcpPortList()) ports->SetCount(0);
        PortListLoader_Append(text.c_str());
    }
    std::string Setting(const char* section, const char* key) {
        char text[1100] = {};
        m_store->GetString(section, key, text, sizeof text);
        return text;
    }
    // Every byte of every settings file.
    std::string AllSettingsFiles() const {
        std::string all;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir.File("program"))) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            all += bytes.str();
        }
        return all;
    }
    // The module's log lines of every category (shuts the utility module down: the last step).
    std::string AllLogText() {
        std::string all;
        for (const testsupport::LogLine& line : m_log->Lines("all"))
            all += line.category + " " + line.message + "\n";
        return all;
    }

    testsupport::TempDir m_dir;
    std::unique_ptr<testsupport::ModuleLog> m_log;
    ConfigDefaults::Tables m_defaults;
    std::unique_ptr<ConfigStore> m_store;
    chctest::ScriptedService m_connections;
    std::unique_ptr<CallEvents> m_events;
};

using WebClientTest = WebClientTestOn<::testing::Test>;

} // namespace webclienttest

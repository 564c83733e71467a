// Shared pieces of the messenger's tests: settings in a temporary device folder, messengers with their
// own queue and options beside the SDK core's, a status recorder and a raw-socket peer that speaks the
// frames by hand.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "LiveMsg/Messenger/Messenger.h"
#include "LiveMsg/MsgBytes.h"
#include "LiveMsg/TransportMsgs.h"
#include "commio/Commio.h"
#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "msg/MsgIdFilter.h"
#include "msg/MsgOptions.h"
#include "msg/ReceiveQueue.h"
#include "platform/fs/DeviceFiles.h"
#include "testsupport/TempDir.h"
#include "testsupport/UtilityModuleKeeper.h"

namespace messengertest {

using Bytes = std::vector<uint8_t>;
constexpr int kWaitMs = 20000;
// An id the tests' option tables queue.
constexpr uint32_t kTestId = 0xF1000502;

inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = kWaitMs) {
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

// A TCP socket bound on 127.0.0.1 to a port the system chose; it listens once told to.
class RawListener {
public:
    RawListener() {
        m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a = Loopback(0);
        bind(m_socket, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t size = sizeof a;
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&a), &size);
        m_port = ntohs(a.sin_port);
    }
    ~RawListener() { close(m_socket); }
    void Listen() { listen(m_socket, 128); }
    // The next connection within the time, or -1.
    int Accept(int timeoutMs = kWaitMs) {
        pollfd p{m_socket, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) != 1) return -1;
        return accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
    }
    uint16_t Port() const { return uint16_t(m_port); }

private:
    int m_socket = -1;
    int m_port = 0;
};

// A port free a moment ago, for a listener of this process that binds it at once. A child process
// binds too late for that: another process's bind(0) may be handed the port in between, and the
// child's client then reaches that process's listener. Give a child a port a RawListener keeps bound
// (with SO_REUSEADDR and never listening, it holds the port against every other bind and still lets
// the child's listener bind and listen on it).
inline uint16_t FreePort() {
    return RawListener().Port();
}

// One end of a link, frames written and read by hand.
class RawPeer {
public:
    explicit RawPeer(int socket = -1) : m_socket(socket) {}
    ~RawPeer() {
        if (m_socket >= 0) close(m_socket);
    }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    bool Connect(int port, const char* address = "127.0.0.1") {
        m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = Loopback(port, address);
        return connect(m_socket, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    int Socket() const { return m_socket; }
    bool WriteRaw(const void* bytes, size_t n) {
        return send(m_socket, bytes, n, MSG_NOSIGNAL) == ssize_t(n);
    }
    bool Send(const Bytes& message) {
        uint8_t header[8];
        msgwire::PutU32(header, 0xF1FFFFF1u);
        msgwire::PutU32(header + 4, uint32_t(message.size()));
        return WriteRaw(header, 8) && WriteRaw(message.data(), message.size());
    }
    // One whole message (whole frames or fragments); false on time-out or the end of the stream.
    bool Read(Bytes& out, int timeoutMs = kWaitMs) {
        uint8_t header[8];
        if (!ReadExact(header, 8, timeoutMs)) return false;
        const uint32_t magic = msgwire::GetU32(header);
        const uint32_t length = msgwire::GetU32(header + 4);
        if (magic == 0xF1FFFFF1u) {
            out.assign(length, 0);
            return ReadExact(out.data(), length, timeoutMs);
        }
        uint8_t more[12];
        if (magic != 0xF9FFFFF1u || !ReadExact(more, 12, timeoutMs)) return false;
        const uint32_t total = msgwire::GetU32(more), offset = msgwire::GetU32(more + 4);
        if (offset == 0) out.assign(total, 0);
        if (out.size() != total || offset + length > total) return false;
        if (!ReadExact(out.data() + offset, length, timeoutMs)) return false;
        return offset + length == total ? true : Read(out, timeoutMs);
    }
    // The next message of that id, others passed over.
    bool ReadId(uint32_t id, Bytes& out, int timeoutMs = kWaitMs) {
        while (Read(out, timeoutMs))
            if (out.size() >= 16 && msgwire::GetU32(out.data()) == id) return true;
        return false;
    }
    // The next message other than pings.
    bool ReadNotPing(Bytes& out, int timeoutMs = kWaitMs) {
        while (Read(out, timeoutMs))
            if (msgwire::GetU32(out.data()) != MSG_ID_Ping) return true;
        return false;
    }
    // True when the peer closed the stream within the time (whatever it sent first is read over).
    bool Closed(int timeoutMs = kWaitMs) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        uint8_t sink[4096];
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{m_socket, POLLIN, 0};
            if (poll(&p, 1, 50) != 1) continue;
            const ssize_t n = recv(m_socket, sink, sizeof sink, 0);
            if (n <= 0) return true;
        }
        return false;
    }

private:
    bool ReadExact(uint8_t* out, size_t n, int timeoutMs) {
        size_t got = 0;
        while (got < n) {
            pollfd p{m_socket, POLLIN, 0};
            if (poll(&p, 1, timeoutMs) != 1) return false;
            const ssize_t r = recv(m_socket, out + got, n - got, 0);
            if (r <= 0) return false;
            got += size_t(r);
        }
        return true;
    }
    int m_socket = -1;
};

inline Bytes Message(uint32_t id, uint32_t length = 24, int32_t destination = -1, uint8_t fill = 0) {
    Bytes m(length, fill);
    MsgHeader h(id, destination);
    h.Write(m.data());
    return m;
}

inline Bytes UserIds(int32_t id, uint32_t flag = 0) {
    UserIdsMsg m;
    m.assignedId = id;
    m.flag = flag;
    m.header.destination = id;
    Bytes b(kUserIdsBytes);
    m.Write(b.data(), uint32_t(b.size()));
    return b;
}

inline Bytes GenericData(int32_t dataId, int32_t value) {
    GenericDataMsg m;
    m.dataId = dataId;
    m.value = value;
    Bytes b(kGenericDataBytes);
    m.Write(b.data(), uint32_t(b.size()));
    return b;
}

inline Bytes Login(const char* screen, const char* device, const char* name, const char* password,
                   int32_t source = -1) {
    LoginMsg m;
    m.header.source = source;
    SetTextField(m.screenName, screen);
    SetTextField(m.deviceId, device);
    SetTextField(m.loginName, name);
    SetTextField(m.password, password);
    m.loginType = kLoginTypeNamed;
    m.roleWord = kRoleClient;
    m.deviceType = kDeviceOther;
    m.loginFlags = kLoginFlagFeature;
    SetTextField(m.platformName, "raw");
    Bytes b(m.WireSize());
    b.resize(m.Write(b.data(), uint32_t(b.size())));
    return b;
}

inline int32_t Source(const Bytes& m) {
    return msgwire::GetI32(m.data() + 4);
}

// Every status change a messenger reports.
class StatusLog final : public MessengerStatusListener {
public:
    struct Entry {
        int32_t state, type, id;
    };
    void OnStatus(int32_t state, int32_t type, int32_t id) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_entries.push_back({state, type, id});
        m_changed.notify_all();
    }
    // Waits for a state (of that connection unless id is 0); true when it came.
    bool WaitFor(int32_t state, int32_t id = 0, int timeoutMs = kWaitMs) {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
            for (const Entry& e : m_entries)
                if (e.state == state && (id == 0 || e.id == id)) return true;
            return false;
        });
    }
    bool Seen(int32_t state, int32_t id = 0) { return WaitFor(state, id, 0); }
    // The connections that reported the state so far.
    size_t Connections(int32_t state) {
        std::lock_guard<std::mutex> guard(m_lock);
        std::set<int32_t> ids;
        for (const Entry& e : m_entries)
            if (e.state == state) ids.insert(e.id);
        return ids.size();
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_entries.clear();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Entry> m_entries;
};

// One messenger with its own queue, options and status log.
struct Side {
    Side() {
        if (MsgOptionEntry* e = options.FindOrAdd(kTestId)) e->queue = true;
        MessengerEnv env;
        env.localQueue = &queue;
        env.options = &options;
        env.filter = &filter;
        messenger = std::make_unique<Messenger>(&env);
        messenger->AddListener(&status);
        // Short reads, so that the loops notice a fake clock's step soon.
        messenger->SetReadWait(0, 20000);
    }
    ~Side() {
        messenger->Shutdown();
        messenger->RemoveListener(&status);
    }
    ReceiveQueue queue;
    MsgOptions options;
    MsgIdFilter filter;
    StatusLog status;
    std::unique_ptr<Messenger> messenger;
};

inline ConnectionInfo Description(bool listen, uint16_t port, int32_t type = kConnectionSdk) {
    ConnectionInfo i;
    i.connectionType = type;
    i.listen = listen;
    i.port = port;
    ConnectionInfo_SetText(i.address, "127.0.0.1");
    ConnectionInfo_SetText(i.screenName, listen ? "Navigator" : "Client");
    ConnectionInfo_SetText(i.deviceId, listen ? "nav-1" : "client-1");
    i.loginType = kLoginTypeAnonymous;
    i.deviceType = kDeviceOther;
    i.featureFlag = true;
    return i;
}

// Settings in a temporary device folder and the socket layer kept up.
class MessengerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::KeepUtilityModuleUp();
        platform::fs::SetDeviceRoot(m_dir.Path());
        ASSERT_EQ(ConfigDefaults::RegisterAll(m_defaults), 1);
        m_config = std::make_unique<ConfigStore>(&m_defaults, "/");
        SetConfigStoreInstance(m_config.get());
        Commio::Instance().AddRef();
    }
    void TearDown() override {
        Commio::Instance().Release();
        SetConfigStoreInstance(nullptr);
        m_config.reset();
        ConfigDefaults::DestroyAll(m_defaults);
        platform::fs::SetDeviceRoot("");
    }

    testsupport::TempDir m_dir;
    ConfigDefaults::Tables m_defaults;
    std::unique_ptr<ConfigStore> m_config;
};

} // namespace messengertest

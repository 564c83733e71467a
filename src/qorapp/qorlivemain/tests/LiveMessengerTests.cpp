// The controller over the real messenger: a live-server stand-in as the server connection and client
// programs on libtrovelasdk as SDK connections, all on free 127.0.0.1 ports.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "../../../LiveMsg/Messenger/tests/MessengerTestSupport.h"
#include "../../../msg/tests/OwnNotifierName.h"
#include "commio/SocketConnection.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/DQorUtil.h"
#include "msg/ReceiveQueue.h"
#include "msg/SdkCore.h"
#include "guidance/GuidanceModule.h"
#include "guidance/PositionLog.h"
#include "qorapp/qorlivemain/LiveMessagingController.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/LiveServerStandIn.h"

using namespace messengertest;

namespace {

[[maybe_unused]] const bool g_ownNotifier = testsupport::UseOwnNotifierName();

constexpr uint32_t kErrorResponse = 0xF10001FF;
constexpr uint32_t kExit = 0xF100010A;
constexpr uint32_t kWindowMode = 0xF1000802;
constexpr uint32_t kText = 0xF1000502;
constexpr int kGenerousMs = 30000;

// The program's services, with the bus events the controller sends and what the router drops
// recorded.
class WatchingServices : public LiveMessagingServices {
public:
    void LogWarning(int32_t line, const char* text, uint32_t id, int32_t connection) override {
        {
            std::lock_guard<std::mutex> guard(lock);
            dropped.push_back(id);
        }
        LiveMessagingServices::LogWarning(line, text, id, connection);
    }
    void SendBusEvent(uint32_t id, CEventPayload*) override {
        std::lock_guard<std::mutex> guard(lock);
        events.push_back(id);
    }
    std::mutex lock;
    std::vector<uint32_t> dropped, events;
};

class LiveMessengerTest : public MessengerFixture {
protected:
    void SetUp() override {
        MessengerFixture::SetUp();
        m_sdkPort = m_sdkPortHold.Port();
        Describe(0, "LIVE", false, m_server.Port());
        Describe(1, "SDK", true, m_sdkPort);
        Set("ConnectionInfo2", "ListenForSockets", -1);
        ASSERT_EQ(Config_SetUserString("ClientInfo", "DeviceType", "Other"), 1);
        ASSERT_EQ(Config_SetUserString("ClientInfo", "LoginType", "Anon"), 1);
    }
    void TearDown() override {
        m_controller.reset();
        // A server log-in made it; the next test's log-in makes its own.
        Guidance_DestroyPositionLog();
        MessengerFixture::TearDown();
    }
    void Set(const char* section, const char* key, int32_t value) {
        ASSERT_EQ(Config_SetUserInt(section, key, value), 1);
    }
    void Describe(int index, const char* type, bool listen, uint16_t port) {
        const std::string section = "ConnectionInfo" + std::to_string(index);
        Set(section.c_str(), "Enabled", 1);
        Set(section.c_str(), "ListenForSockets", listen ? 1 : 0);
        Set(section.c_str(), "Port", port);
        Set(section.c_str(), "Port2", 0);
        ASSERT_EQ(Config_SetUserString(section.c_str(), "ConnectionType", type), 1);
        ASSERT_EQ(Config_SetUserString(section.c_str(), "ListenerIP", "127.0.0.1"), 1);
    }
    LiveMessagingController& Start(uint32_t services) {
        Set("Messenger", "EnabledServices", int32_t(services));
        m_controller = std::make_unique<LiveMessagingController>(nullptr, &m_services);
        m_controller->StartMessenger();
        return *m_controller;
    }
    bool StartClient(testsupport::ChildProcess& client, const std::vector<std::string>& requests) {
        std::vector<std::string> arguments = {"--port", std::to_string(m_sdkPort), "--hold", "120"};
        arguments.insert(arguments.end(), requests.begin(), requests.end());
        return client.Start(LIVE_SDK_CLIENT, arguments) && client.WaitForOutput("linked", kGenerousMs);
    }
    // Real-time wait until the received-message queue holds every id (as often as listed).
    bool QueueHolds(std::vector<uint32_t> ids) {
        std::sort(ids.begin(), ids.end());
        return WaitUntil([&] {
            ReceiveQueue* queue = m_services.ReceivedQueue();
            if (queue == nullptr) return false;
            std::vector<uint32_t> held;
            for (uint32_t i = 0; i < queue->Count(); ++i)
                held.push_back(queue->IdAt(int32_t(i)));
            std::sort(held.begin(), held.end());
            return std::includes(held.begin(), held.end(), ids.begin(), ids.end());
        });
    }

    testsupport::LiveServerStandIn m_server;
    // Kept bound until the messenger binds it: a port merely free a moment ago may go to another test.
    RawListener m_sdkPortHold;
    uint16_t m_sdkPort = 0;
    WatchingServices m_services;
    std::unique_ptr<LiveMessagingController> m_controller;
};

TEST_F(LiveMessengerTest, OnlyTheRestartsTheRuleAsksForReachTheLiveServer) {
    LiveMessagingController& controller = Start(2);
    ASSERT_TRUE(m_server.WaitForLogins(1, kGenerousMs));
    // 2 -> 4 and 4 -> 2: filters only, the link stays.
    controller.SetEnabledServices(4);
    controller.SetEnabledServices(2);
    // 2 -> 0: the messenger stops, and starts again without server connections.
    controller.SetEnabledServices(0);
    EXPECT_TRUE(m_server.WaitForClosedLinks(1, kGenerousMs));
    EXPECT_EQ(m_server.Logins(), 1);
    EXPECT_EQ(GetConfigStore()->GetInt("ConnectionInfo0", "Enabled"), 0);
    EXPECT_EQ(GetConfigStore()->GetInt("ConnectionInfo1", "Enabled"), 1);
    // 0 -> 1: a restart with them, and a new log-in.
    controller.SetEnabledServices(1);
    EXPECT_TRUE(m_server.WaitForLogins(2, kGenerousMs));
    // 1 -> 3 -> 1 -> 9 -> 0: no restart; the one link stays.
    for (uint32_t bits : {3u, 1u, 9u, 0u})
        controller.SetEnabledServices(bits);
    RawPeer probe;
    ASSERT_TRUE(probe.Connect(m_sdkPort));
    Bytes ids;
    EXPECT_TRUE(probe.ReadId(MSG_ID_UserIDs, ids)); // the SDK listener kept serving throughout
    EXPECT_EQ(m_server.Logins(), 2);
    EXPECT_EQ(m_server.ClosedLinks(), 1);
}

// The server's log-in makes the position log; a closed file goes up as "PosLog", the server's
// acknowledgement deletes it and its configuration changes the period.
TEST_F(LiveMessengerTest, ConcurrentPositionLogFilesGoToTheServerUntilAcknowledged) {
    CWideString save;
    save.AssignNarrow("\\save\\");
    m_config->SetUserDirectory("LRSaveDir", save);
    const std::string closed = m_dir.Write("save/position.2.pos.ack", std::string(64, '\3'));
    Start(1);
    ASSERT_TRUE(m_server.WaitForLogins(1, kGenerousMs));
    ASSERT_TRUE(WaitUntil([] { return Guidance_GetPositionLog() != nullptr; }));
    PositionLog* log = Guidance_GetPositionLog();
    log->SendPending();
    Bytes upload;
    ASSERT_TRUE(m_server.WaitForMessage(PositionLog::kIdPosLog, kGenerousMs, &upload));
    ASSERT_GT(upload.size(), 24u);
    EXPECT_EQ(msgwire::GetI32(upload.data() + 16), 64);
    EXPECT_EQ(msgwire::GetI32(upload.data() + 20), 2);

    Bytes ack = testsupport::LiveServerStandIn::Message(PositionLog::kIdPosLogAck, 20);
    msgwire::PutI32(ack.data() + 16, 2);
    ASSERT_TRUE(m_server.Send(ack));
    EXPECT_TRUE(WaitUntil([&] { return !std::filesystem::exists(closed); }));
    Bytes config = testsupport::LiveServerStandIn::Message(PositionLog::kIdPosLogCfg, 20);
    msgwire::PutI32(config.data() + 16, 10 | 3 << 16);
    ASSERT_TRUE(m_server.Send(config));
    EXPECT_TRUE(WaitUntil([&] { return log->SecondsPerRecord() == 10 && log->RecordsPerFile() == 3; }));
}

TEST_F(LiveMessengerTest, EachSideIsHeardOnlyForWhatItMaySendAndTheClientGetsGenericData65) {
    m_server.ScriptAfterLogin(testsupport::LiveServerStandIn::Message(kExit, 20));
    m_server.ScriptAfterLogin(testsupport::LiveServerStandIn::Message(kErrorResponse, 24));
    m_server.ScriptAfterLogin(testsupport::LiveServerStandIn::Message(kText, 24));
    LiveMessagingController& controller = Start(1);
    testsupport::ChildProcess client;
    ASSERT_TRUE(StartClient(client, {"0xF10001FF:0", "0xF1000802:0x401", "0xF100010A:1"})) << client.Output();
    ASSERT_TRUE(QueueHolds({kExit, kExit, kErrorResponse, kErrorResponse, kWindowMode, kText}));

    controller.ProcessServerReplies();
    {
        std::lock_guard<std::mutex> guard(m_services.lock);
        // The server's Error Response reached its handler (the connection state changed: 152); the
        // client's was dropped.
        ASSERT_EQ(std::count(m_services.events.begin(), m_services.events.end(), 152u), 1);
        EXPECT_EQ(m_services.dropped, std::vector<uint32_t>{kErrorResponse});
    }
    controller.ProcessQueuedMessages();
    EXPECT_TRUE(client.WaitForOutput("generic 65 0", kGenerousMs)) << client.Output();
    std::lock_guard<std::mutex> guard(m_services.lock);
    // The client's exit request quits (event 0) once; the server's is dropped; the Text is the user's.
    EXPECT_EQ(std::count(m_services.events.begin(), m_services.events.end(), 0u), 1);
    EXPECT_EQ(m_services.dropped, (std::vector<uint32_t>{kErrorResponse, kExit}));
    EXPECT_EQ(std::count(m_services.events.begin(), m_services.events.end(), 115u), 1);
    EXPECT_EQ(m_services.ReceivedQueue()->Count(), 0u);
}

TEST_F(LiveMessengerTest, ConcurrentEightClientsAllGetTheGenericData65OfOneWindowMode) {
    LiveMessagingController& controller = Start(0);
    constexpr int kClients = 8;
    testsupport::ChildProcess clients[kClients];
    for (int i = 0; i < kClients; ++i)
        ASSERT_TRUE(StartClient(clients[i], i == 0 ? std::vector<std::string>{"0xF1000802:2"}
                                                   : std::vector<std::string>{}))
            << clients[i].Output();
    ASSERT_TRUE(QueueHolds({kWindowMode}));
    // A link that has not logged in gets no broadcast: every client's log-in has been taken on the
    // messenger's side before the answer goes out (a client's "linked" only says it sent it).
    ASSERT_TRUE(WaitUntil([] {
        MessengerPort* messenger = SdkCore::GetMessenger();
        if (messenger == nullptr) return false;
        MessengerLink links[32];
        const uint32_t n = messenger->Links(links, 32);
        return std::count_if(links, links + n, [](const MessengerLink& l) {
                   return l.type == kConnectionSdk && !l.listener && l.loggedIn;
               }) == kClients;
    }));
    controller.ProcessQueuedMessages();
    for (testsupport::ChildProcess& client : clients)
        EXPECT_TRUE(client.WaitForOutput("generic 65 0", kGenerousMs)) << client.Output();
}

TEST_F(LiveMessengerTest, ConcurrentAClientThatNeverReadsHoldsTheOthersUpForOneWriteWaitAtMost) {
    LiveMessagingController& controller = Start(0);
    // A peer with a small receive window that logs in, asks for a window mode and then reads nothing.
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int window = 4096;
    setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    sockaddr_in address = Loopback(m_sdkPort);
    ASSERT_EQ(connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    RawPeer staller(socket);
    Bytes ids;
    ASSERT_TRUE(staller.ReadId(MSG_ID_UserIDs, ids));
    const int32_t stallerId = msgwire::GetI32(ids.data() + 20);
    ASSERT_TRUE(staller.Send(Login("Staller", "stall-1", "", "", stallerId)));
    Bytes request = Message(kWindowMode, 20, -1);
    msgwire::PutI32(request.data() + 16, 0);
    ASSERT_TRUE(staller.Send(request));
    constexpr int kClients = 3;
    testsupport::ChildProcess clients[kClients];
    for (testsupport::ChildProcess& client : clients)
        ASSERT_TRUE(StartClient(client, {})) << client.Output();
    ASSERT_TRUE(QueueHolds({kWindowMode}));
    // Far more than the kernel's buffers hold, queued for the staller before the answer to everyone.
    MessengerPort* messenger = SdkCore::GetMessenger();
    ASSERT_NE(messenger, nullptr);
    Bytes bulk = Message(MSG_ID_GenericData, 64 * 1024, stallerId);
    for (int i = 0; i < 100; ++i)
        messenger->Send(bulk.data(), uint32_t(bulk.size()), stallerId);
    const auto start = std::chrono::steady_clock::now();
    controller.ProcessQueuedMessages();
    for (testsupport::ChildProcess& client : clients)
        EXPECT_TRUE(client.WaitForOutput("generic 65 0", kGenerousMs + kWriteStallWaits * 1000))
            << client.Output();
    const auto waited =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    // One write wait (kWriteStallWaits seconds) and the rest of the way, not one wait per message.
    EXPECT_LT(waited.count(), 3 * kWriteStallWaits);
}

} // namespace

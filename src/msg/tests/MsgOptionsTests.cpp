#include "msg/MsgOptions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "LiveMsg/MsgCompression.h"
#include "LiveMsg/MsgHeader.h"
#include "RecordingMessenger.h"
#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/CHeap.h"
#include "msg/MsgSystem.h"
#include "testsupport/ModuleLog.h"
#include "testsupport/TempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<Bytes> g_seen;
int Record(const uint8_t* message, uint32_t length) {
    g_seen.emplace_back(message, message + length);
    return 7;
}

Bytes Message(uint32_t id, uint32_t length, uint8_t flags = 0) {
    Bytes m(length, 'x');
    MsgHeader h(id);
    h.flags = flags;
    h.Write(m.data());
    return m;
}

constexpr uint32_t kUnknownId = 0xF1000A77;

TEST(MsgOptions, BuiltInRowsByGroup) {
    MsgOptions options;
    struct Case {
        uint32_t id;
        bool enabled, queue, relay;
        bool callback;
    };
    const Case cases[] = {
        {0xF1000104, 1, 0, 1, true},  // Ping
        {0xF100032B, 1, 1, 0, false}, // Truck Warning
        {0xF1000103, 1, 0, 0, true},  // Disconnect
        {0xF1000502, 1, 1, 1, true},  // Text
        {0xF1000122, 1, 1, 1, true},  // generic text data
        {0xF1000703, 1, 1, 1, false}, // TrafficReq
        {0xF1000201, 1, 1, 1, true},  // Position
        {0xF1000114, 1, 0, 0, false}, // Acknowledge Message
        {0xF1000208, 1, 0, 1, false}, // NMEA
    };
    for (const Case& c : cases) {
        MsgOptionEntry* e = options.Find(c.id);
        ASSERT_NE(e, nullptr) << std::hex << c.id;
        EXPECT_EQ(e->enabled.load(), c.enabled) << std::hex << c.id;
        EXPECT_EQ(e->queue.load(), c.queue) << std::hex << c.id;
        EXPECT_EQ(e->relay.load(), c.relay) << std::hex << c.id;
        EXPECT_EQ(e->Callback() != nullptr, c.callback) << std::hex << c.id;
    }
    EXPECT_EQ(options.Find(kUnknownId), nullptr);
}

TEST(MsgOptions, ExportsWithoutTableAnswerZero) {
    AbsentMember<MsgOptions> none(SdkCore::SetOptions);
    EXPECT_EQ(SdkCore::GetOptions(), nullptr);
    EXPECT_EQ(Msg_SetCallback(kUnknownId, Record, 0, 0), 0);
    EXPECT_EQ(Msg_UpdateOptions(kUnknownId, 1, 1, Record, 0), 0);
    EXPECT_EQ(MsgOptions_SetHandler(kUnknownId, nullptr), 0);
}

TEST(MsgOptions, SetCallbackAndUpdateOptions) {
    InstalledCore core;
    const uint32_t before = core.options.Count();
    EXPECT_EQ(Msg_SetCallback(kUnknownId, Record, 123, 1), 1);
    EXPECT_EQ(core.options.Count(), before + 1);
    MsgOptionEntry* e = core.options.Find(kUnknownId);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->enabled.load());
    EXPECT_FALSE(e->queue.load());
    EXPECT_TRUE(e->relay.load());
    EXPECT_EQ(e->Callback(), Record);
    EXPECT_EQ(Msg_SetCallback(kUnknownId, Record, 0, 2), 1);
    EXPECT_EQ(core.options.Count(), before + 1);

    g_seen.clear();
    const Bytes m = Message(kUnknownId, 40);
    EXPECT_EQ(MsgOptions::Dispatch(e, m.data(), 40), 7);
    // Kind 3 keeps the callback and never calls it; length 0 reaches nothing.
    EXPECT_EQ(Msg_SetCallback(kUnknownId, Record, 0, 3), 1);
    EXPECT_EQ(MsgOptions::Dispatch(e, m.data(), 40), 0);
    EXPECT_EQ(e->Callback(), Record);
    EXPECT_EQ(Msg_SetCallback(kUnknownId, Record, 0, 0), 1);
    EXPECT_EQ(MsgOptions::Dispatch(e, m.data(), 0), 0);
    EXPECT_EQ(g_seen.size(), 1u);

    // Disabled: the receive path neither queues, relays nor dispatches.
    EXPECT_EQ(Msg_UpdateOptions(kUnknownId, 0, 1, Record, 0), 1);
    const MsgReceiveRoute r = MsgRouteReceived(kMessengerRelay | kMessengerQueueAll, kConnectionSdk, e, 0);
    EXPECT_FALSE(r.queue || r.relay || r.dispatch);
    EXPECT_TRUE(e->relay.load()); // Msg_UpdateOptions leaves relay as it was
}

TEST(MsgOptions, ExportsLogTheirResultWhenAskedTo) {
    testsupport::TempDir dir;
    std::vector<testsupport::LogLine> lines;
    {
        testsupport::ModuleLog log(dir);
        ConfigDefaults::Tables defaults;
        ASSERT_EQ(ConfigDefaults::RegisterAll(defaults), 1);
        {
            ConfigStore store(&defaults, "/");
            store.SetAutoSave(false);
            SetConfigStoreInstance(&store);
            InstalledCore core;
            Msg_SetCallback(kUnknownId, Record, 0, 0); // logging off: no line
            ASSERT_EQ(store.SetInt("user\\SDK", "EnableSDKMessageLogging", 1), 1);
            Msg_SetCallback(kUnknownId, Record, 0, 0);
            Msg_UpdateOptions(kUnknownId, 1, 0, Record, 0);
            SetConfigStoreInstance(nullptr);
        }
        ConfigDefaults::DestroyAll(defaults);
        lines = log.Lines("all");
    }
    std::vector<std::string> ours;
    for (const testsupport::LogLine& l : lines)
        if (l.category == "sdkmessage") ours.push_back(l.level + " " + l.message);
    EXPECT_EQ(ours, (std::vector<std::string>{"INFO Msg_SetCallback - Return 1",
                                              "INFO Msg_UpdateOptions - Return 1"}));
}

TEST(MsgOptions, CompressedMessageReachesTheCallbackRestored) {
    InstalledCore core;
    Msg_SetCallback(kUnknownId, Record, 0, 0);
    Bytes plain = Message(kUnknownId, 600, MSGFLAG_PRIORITY);
    for (size_t i = 16; i < plain.size(); ++i)
        plain[i] = uint8_t("route"[i % 5]);
    uint32_t length = uint32_t(plain.size());
    uint8_t* packed = CompressMessage(plain.data(), &length);
    ASSERT_NE(packed, nullptr);
    g_seen.clear();
    MsgOptions::Dispatch(core.options.Find(kUnknownId), packed, length);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0], plain);
    // A damaged body restores to nothing and reaches no callback.
    packed[length - 2] ^= 0xFF;
    packed[30] ^= 0xFF;
    MsgOptions::Dispatch(core.options.Find(kUnknownId), packed, length);
    EXPECT_EQ(g_seen.size(), 1u);
    ProgramFree(packed);
}

TEST(MsgOptions, ReceiveRule) {
    MsgOptionEntry queued(1, true, true, false, nullptr);
    MsgOptionEntry relayed(2, true, false, true, nullptr);
    MsgOptionEntry off(3, false, true, true, nullptr);
    struct Case {
        uint32_t flags;
        int32_t type;
        MsgOptionEntry* entry;
        uint8_t header;
        MsgReceiveRoute route; // queue, front, relay, dispatch
    };
    const Case cases[] = {
        // Without an entry the messenger's flags decide, an SDK connection always queues; nothing dispatches.
        {0, kConnectionServer, nullptr, 0, {false, false, false, false}},
        {kMessengerQueueAll, kConnectionServer, nullptr, MSGFLAG_PRIORITY, {true, true, false, false}},
        {kMessengerRelay, kConnectionSdk, nullptr, 0, {true, false, true, false}},
        // Relay off: the entry can only add queueing.
        {0, kConnectionServer, &queued, 0, {true, false, false, true}},
        {0, kConnectionServer, &relayed, 0, {false, false, false, true}},
        // Relay on: the entry decides relaying.
        {kMessengerRelay, kConnectionServer, &relayed, 0, {false, false, true, true}},
        {kMessengerRelay, kConnectionServer, &queued, 0, {false, false, false, true}},
        {kMessengerRelay | kMessengerQueueAll, kConnectionServer, &relayed, 0, {true, false, true, true}},
        // On an SDK connection the entry's queue flag stands.
        {kMessengerQueueAll, kConnectionSdk, &relayed, 0, {false, false, false, true}},
        {0, kConnectionSdk, &queued, MSGFLAG_PRIORITY, {true, true, false, true}},
        // Disabled: nothing at all.
        {kMessengerRelay | kMessengerQueueAll, kConnectionSdk, &off, 0, {false, false, false, false}},
    };
    int i = 0;
    for (const Case& c : cases) {
        const MsgReceiveRoute r = MsgRouteReceived(c.flags, c.type, c.entry, c.header);
        EXPECT_EQ(r.queue, c.route.queue) << i;
        EXPECT_EQ(r.atFront, c.route.atFront) << i;
        EXPECT_EQ(r.relay, c.route.relay) << i;
        EXPECT_EQ(r.dispatch, c.route.dispatch) << i;
        ++i;
    }
}

// Blocks in its first message until told to go on.
class GateHandler : public MsgHandler {
public:
    int OnMessage(const uint8_t*, uint32_t) override {
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [this] { return detaching; });
        finished = true;
        return 5;
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool detaching = false;
    std::atomic<bool> finished{false};
};

TEST(MsgOptionsConcurrent, DetachWaitsForARunningDispatch) {
    InstalledCore core;
    auto* handler = new GateHandler;
    ASSERT_EQ(MsgOptions_SetHandler(kUnknownId, handler), 1);
    MsgOptionEntry* entry = core.options.Find(kUnknownId);
    const Bytes m = Message(kUnknownId, 20);
    std::thread connection([&] { EXPECT_EQ(MsgOptions::Dispatch(entry, m.data(), 20), 5); });
    {
        std::unique_lock<std::mutex> lock(handler->mutex);
        handler->changed.wait(lock, [&] { return handler->entered; });
        handler->detaching = true;
        handler->changed.notify_all();
    }
    // Returns only once the dispatch has left the handler, which may then go.
    ASSERT_EQ(MsgOptions_SetHandler(kUnknownId, nullptr), 1);
    EXPECT_TRUE(handler->finished.load());
    delete handler;
    connection.join();
    EXPECT_EQ(MsgOptions::Dispatch(entry, m.data(), 20), 0);
}

} // namespace

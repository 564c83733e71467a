// Feeds arbitrary bytes as received control messages: the log-in decoder, the "Disconnect", "Ping" and
// "Position" callbacks, and the options table's dispatch under the message's own id (compressed bodies
// restored first). The first byte picks the messenger's flags and whether it listens; the rest is the
// message, in a block of exactly its size. Nothing may be read past it, and every text kept from a
// log-in must end within its 32 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "LiveMsg/MessengerPort.h"
#include "LiveMsg/MsgHeader.h"
#include "msg/MsgControl.h"
#include "msg/MsgOptions.h"
#include "msg/PositionTable.h"
#include "msg/SdkCore.h"

namespace {

class DiscardingMessenger : public MessengerPort {
public:
    int Send(const uint8_t* message, uint32_t length, int32_t) override {
        if (message == nullptr || length < kMsgHeaderBytes) std::abort();
        return 1;
    }
    int SendOnConnection(int32_t, const uint8_t*, uint32_t) override { return 0; }
    bool ListensForSockets() override { return listens; }
    uint32_t ConnectionFlags() override { return flags; }
    void DropAllConnections() override {}
    bool CloseConnection(int32_t) override { return true; }
    bool listens = true;
    uint32_t flags = 0;
};

struct Core {
    DiscardingMessenger messenger;
    MsgOptions options;
    PositionTable positions;
    Core() {
        keptMessenger = SdkCore::SetMessenger(&messenger);
        keptOptions = SdkCore::SetOptions(&options);
        keptPositions = SdkCore::SetPositionTable(&positions);
    }
    // The core's own members go back before it shuts down at exit.
    ~Core() {
        SdkCore::SetMessenger(keptMessenger);
        SdkCore::SetOptions(keptOptions);
        SdkCore::SetPositionTable(keptPositions);
    }
    MessengerPort* keptMessenger;
    MsgOptions* keptOptions;
    PositionTable* keptPositions;
};

Core& TheCore() {
    static Core core;
    return core;
}

void CheckText(const char (&text)[kLoginTextChars + 1]) {
    if (std::memchr(text, 0, sizeof text) == nullptr) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    Core& core = TheCore();
    core.messenger.listens = (data[0] & 0x10) != 0;
    core.messenger.flags = data[0] & (kMessengerActAsClient | kMessengerRelay | kMessengerQueueAll);
    const std::vector<uint8_t> in(data + 1, data + size);
    const uint32_t length = uint32_t(in.size());

    MsgLoginRecord record;
    ParseLogin(record, in.data(), length);
    CheckText(record.screenName);
    CheckText(record.deviceId);
    CheckText(record.loginName);
    CheckText(record.password);
    CheckText(record.platformName);
    OnDisconnectMessage(in.data(), length);
    OnPingMessage(in.data(), length);
    OnPositionMessage(in.data(), length);
    if (length >= kMsgHeaderBytes) {
        MsgOptionEntry* entry = core.options.Find(MsgId(in.data()));
        MsgOptions::Dispatch(entry, in.data(), length);
    }
    return 0;
}

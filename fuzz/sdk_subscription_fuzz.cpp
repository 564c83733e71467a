// Feeds arbitrary bytes to the navigator's "Subscription" handler as a run of messages (each a one-byte
// length and that many bytes, in a block of exactly its size), then raises the forwarded events 40 to
// 48 with payloads of every kind the bus carries, then unsubscribes every pair left: no forwarder may
// stay attached, and no send may get a message shorter than its header.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "LiveMsg/MessengerPort.h"
#include "LiveMsg/MsgBytes.h"
#include "LiveMsg/MsgHeader.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/DQorUtil.h"
#include "msg/MsgApi.h"
#include "msg/SdkCore.h"
#include "msg/SubscriptionList.h"

namespace {

class CheckingMessenger : public MessengerPort {
public:
    int Send(const uint8_t* message, uint32_t length, int32_t) override {
        if (message == nullptr || length < kMsgHeaderBytes) std::abort();
        return 1;
    }
    int SendOnConnection(int32_t, const uint8_t*, uint32_t) override { return 0; }
    bool ListensForSockets() override { return true; }
    uint32_t ConnectionFlags() override { return 0; }
    void DropAllConnections() override {}
    bool CloseConnection(int32_t) override { return true; }
    int32_t OpenConnections() override { return 1; }
};

struct Setup {
    CheckingMessenger messenger;
    Setup() {
        DQorUtil::Instance().AddRef();
        SdkCore::SetMessenger(&messenger);
    }
};

void Unsubscribe(uint32_t id, int32_t destination) {
    uint8_t m[kSubscriptionBytes] = {};
    MsgHeader(MSG_ID_Subscription).Write(m);
    msgwire::PutU32(m + 16, id);
    msgwire::PutI32(m + 20, destination);
    OnSubscription(m, sizeof m);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup* setup = new Setup(); // lives to the end of the process
    (void)setup;
    size_t at = 0;
    while (at < size) {
        const size_t n = data[at] < size - at - 1 ? data[at] : size - at - 1;
        ++at;
        std::vector<uint8_t> block(data + at, data + at + n);
        OnSubscription(n ? block.data() : nullptr, uint32_t(n));
        at += n;
    }
    CEventBus* bus = GetEventBus();
    CWideString road, place;
    road.Assign(u"A1");
    ValueEventPayload one(7);
    CodeValueEventPayload two(3, 9);
    ValuesTextsPayload tmc(1, 2, 3, 1, road, place);
    for (uint32_t event = 40; event <= 48; ++event) {
        bus->Send(event, &one);
        bus->Send(event, &two);
        bus->Send(event, &tmc);
        bus->Send(event, nullptr);
    }
    SubscriptionList* list = SdkCore::GetSubscriptions();
    while (list->Count() > 0) {
        const Subscription s = list->At(0);
        Unsubscribe(s.id, s.destination);
    }
    for (uint32_t id : {0xF1000126u, 0xF1000128u, 0xF100012Bu, 0xF100012Au, 0xF100032Bu, 0xF100032Eu,
                        0xF1000131u, 0xF100012Du, 0xF100012Eu})
        if (ForwarderAttached(id)) std::abort();
    return 0;
}

// Feeds arbitrary bytes to the Live module's answer readers and to the live server's request readers,
// each given a copy of exactly the bytes, and as the server's answer to a real address look-up and
// place request of the module (the bytes take the request's number, so the waiter keeps them). What a
// request reader takes is written again and must read back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "LiveMsg/MessengerPort.h"
#include "LiveMsg/MsgBytes.h"
#include "dqorutil/CHeap.h"
#include "msg/MsgOptions.h"
#include "msg/SdkCore.h"
#include "qorapp/qorlivemain/live/LiveModule.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A server connection that answers every request with the input, stamped with the request's number.
class AnsweringPort final : public MessengerPort {
public:
    const Bytes* answer = nullptr;
    int Send(const uint8_t* m, uint32_t n, int32_t) override { return Answer(m, n); }
    int SendOnConnection(int32_t, const uint8_t* m, uint32_t n) override { return Answer(m, n); }
    bool ListensForSockets() override { return false; }
    uint32_t ConnectionFlags() override { return 0; }
    void DropAllConnections() override {}
    bool CloseConnection(int32_t) override { return false; }
    uint32_t Links(MessengerLink* out, uint32_t capacity) override {
        if (capacity == 0) return 0;
        out[0] = {1, kConnectionServer, false};
        return 1;
    }

private:
    int Answer(const uint8_t* request, uint32_t n) {
        if (answer == nullptr || n < 24) return 1;
        Bytes reply = *answer;
        const uint32_t id = MsgId(request) == MSG_ID_AskNumCityAddresses ? MSG_ID_MatchStops : MSG_ID_PoiList;
        if (reply.size() >= 4) msgwire::PutU32(reply.data(), id);
        if (reply.size() >= 14) reply[13] = 0; // plain: the waiter keeps the bytes as they came
        if (reply.size() >= 20) std::memcpy(reply.data() + 16, request + 20, 4);
        MsgOptions* options = SdkCore::GetOptions();
        MsgOptions::Dispatch(options ? options->Find(id) : nullptr, reply.data(), uint32_t(reply.size()));
        return 1;
    }
};

template <class T> void RoundTrip(const Bytes& in) {
    T request;
    if (!request.Read(in.data(), uint32_t(in.size()))) return;
    Bytes out(request.WireSize());
    if (request.Write(out.data(), uint32_t(out.size())) != out.size()) std::abort();
    T again;
    if (!again.Read(out.data(), uint32_t(out.size()))) std::abort();
    Bytes twice(again.WireSize());
    if (again.Write(twice.data(), uint32_t(twice.size())) != twice.size() || twice != out) std::abort();
}

void Readers(const Bytes& in) {
    MatchStopsHead stops;
    if (stops.Read(in.data(), uint32_t(in.size())))
        for (int32_t i = 0; i < stops.count; ++i) {
            ServerAddressMatch m;
            m.Read(in.data() + kMatchStopsHeadBytes + uint32_t(i) * ServerAddressMatch::kBytes);
            if (std::strlen(m.address) > ServerAddressMatch::kAddressKept) std::abort();
        }
    PoiListHead head;
    if (head.Read(in.data(), uint32_t(in.size()))) {
        const uint8_t* pos = in.data() + kPoiListHeadBytes;
        PoiListEntry e;
        while ((pos = e.Parse(pos, in.data() + in.size())) != nullptr) {
        }
    }
    RoundTrip<CityAddressRequest>(in);
    RoundTrip<PoiListRequest>(in);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static AnsweringPort* port = [] {
        LiveModule::Instance().AddRef();
        LiveModule::SetReplyWaitMs(1);
        auto* p = new AnsweringPort;
        SdkCore::SetMessenger(p);
        return p;
    }();
    const Bytes in(data, data + size);
    Readers(in);
    port->answer = &in;
    CDynArray<ServerAddressMatch> matches;
    AskCityAddresses(0, nullptr, nullptr, u"Monaco", u"Rue", u"1", &matches);
    if (RequestPoiList(7424000, 43731000, 1, nullptr, 0, u"a", 0) == kLiveSent) {
        uint32_t length = 0;
        uint8_t* copy = LiveModule::GetPoiListWaiter()->CopyReply(&length);
        if (copy && (length != in.size() || length < 20)) std::abort();
        ProgramFree(copy);
    }
    port->answer = nullptr;
    return 0;
}

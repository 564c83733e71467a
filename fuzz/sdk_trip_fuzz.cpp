// Feeds arbitrary bytes to the trip readers: the first byte picks the registry id the message is
// parsed under (each trip id, or another) and the getters' buffer size (0, 1, 4 or 64); the rest is the
// message, in a block of exactly its size, so a read past it shows. Every getter runs over every stop
// and entry, Trip_ExtractMessage with every list, and what parsed is written again and read back to
// the same stops. Texts must end inside their buffers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "LiveMsg/MessengerPort.h"
#include "dqorutil/DQorUtil.h"
#include "msg/SdkCore.h"
#include "msg/TripMsg.h"

namespace {

constexpr uint32_t kIds[] = {MSG_ID_Trip, MSG_ID_TripNew, MSG_ID_FriendTrip, 0xF1000502};
constexpr uint32_t kSizes[] = {0, 1, 4, 64};
constexpr uint32_t kBufferBytes = 64;

class NoMessenger : public MessengerPort {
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
    NoMessenger messenger;
    Setup() {
        DQorUtil::Instance().AddRef();
        SdkCore::SetMessenger(&messenger);
    }
};

void CheckEnds(const char* buffer, uint32_t size) {
    if (size > 0 && std::memchr(buffer, 0, size) == nullptr) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup* setup = new Setup(); // lives to the end of the process
    (void)setup;
    if (size < 1) return 0;
    const uint32_t id = kIds[data[0] & 3];
    const uint32_t bufferSize = kSizes[(data[0] >> 2) & 3];
    const uint32_t length = uint32_t(size - 1);
    std::vector<uint8_t> block(data + 1, data + size);
    const uint8_t* m = length ? block.data() : nullptr;

    const int32_t h = Msg_TripParse(m, length, id);
    char t[7][kBufferBytes];
    int32_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
    std::memset(t, 'x', sizeof t);
    if (Msg_TripGet(h, &a, &b, &c, &d, &e, t[0], bufferSize, 0)) CheckEnds(t[0], bufferSize);
    TripMsg* trip = TripMsgOf(h);
    const uint32_t stops = trip ? trip->StopCount() : 0;
    for (uint32_t i = 0; i <= stops; ++i) {
        std::memset(t, 'x', sizeof t);
        if (Msg_TripGetStopWaypointInfo(h, i, t[0], bufferSize, t[1], bufferSize, t[2], bufferSize, t[3],
                                        bufferSize, t[4], bufferSize, t[5], bufferSize, &a, &b, &f))
            for (int k = 0; k < 6; ++k)
                CheckEnds(t[k], bufferSize);
        StopRecord r;
        ResetStopRecord(&r);
        StopGridText g;
        StopOptionValues o;
        if (TripMsg::GetStopRecordEx(h, i, &r, &g, &o) &&
            (g.letters[3] != 0 || g.northing[7] != 0 || g.easting[7] != 0))
            std::abort();
    }
    char entry[kTripEntryTextBytes];
    for (uint32_t i = 0; trip && i <= trip->entries.Count(); ++i)
        TripMsg::GetEntry(h, i, entry, &a, &b);

    // What parsed is written and read back to as many stops.
    if (trip && TripMsg::IsTripId(trip->id) && trip->WireLength() <= kMsgMaxMessageBytes) {
        std::vector<uint8_t> again(size_t(trip->WireLength()));
        const uint32_t n = trip->Write(again.data(), uint32_t(again.size()), -1, -1);
        if (n) {
            const int32_t back = Msg_TripParse(again.data(), n, trip->id);
            if (TripMsgOf(back) == nullptr || TripMsgOf(back)->StopCount() != stops) std::abort();
            Msg_ParserDelete(back);
        }
    }
    Msg_ParserDelete(h);

    OwnedPtrArray<StopRecord> records;
    OwnedPtrArray<StopGridText> grids;
    OwnedPtrArray<StopOptionValues> options;
    OwnedPtrArray<CWideString> texts;
    OwnedPtrArray<int32_t> values;
    TripExtractLists lists{&records, &grids, &options, &texts, &values};
    uint32_t messageId = 0;
    std::memset(t, 'x', sizeof t);
    Trip_ExtractMessage(m, length, t[0], bufferSize, t[1], bufferSize, &a, &b, &c, &d, &messageId, lists);
    // The temporary trip always exists: its header fills the buffers.
    CheckEnds(t[0], bufferSize);
    CheckEnds(t[1], bufferSize);
    if (grids.Count() != options.Count() || texts.Count() != values.Count()) std::abort();
    (void)f;
    return 0;
}

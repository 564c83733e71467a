// Feeds arbitrary bytes to Msg_GenericTextDataGet, then through a received-message queue (which drops a
// message shorter than its id's least length) to the getter of its id that takes no length: the
// Response, Generic Data, position report and profile getters. The first byte picks an id to force on
// the message (or none); every message lies in a block of exactly its size, so a read past it shows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "msg/MsgGenericData.h"
#include "msg/MsgMinimumLengths.h"
#include "msg/MsgRecords.h"
#include "msg/MsgText.h"
#include "msg/ReceiveQueue.h"

namespace {

constexpr uint32_t kIds[] = {0,
                             MSG_ID_GenericTextData,
                             MSG_ID_Response,
                             MSG_ID_GenericData,
                             MSG_ID_PositionReport,
                             MSG_ID_RoutingProfile,
                             MSG_ID_TruckRoutingProfile,
                             MSG_ID_TruckRoutingProfileEx};
constexpr uint32_t kIdCount = sizeof kIds / sizeof kIds[0];

struct Setup {
    Setup() { DQorUtil::Instance().AddRef(); }
};

void RunGetter(const uint8_t* m, uint32_t length) {
    if (length < 16) return;
    int32_t a = 0, b = 0, c = 0;
    int16_t s = 0;
    double d = 0;
    uint32_t u = 0;
    int32_t t[27];
    int16_t n[4];
    switch (MsgId(m)) {
    case MSG_ID_Response:
        Msg_ResponseGet(m, &u, &a, &b);
        break;
    case MSG_ID_GenericData:
        Msg_GenericDataGet(m, &a, &b);
        break;
    case MSG_ID_PositionReport:
        Msg_GPSPositionGet(m, &d, &d, &d, &d, &a, &b, &c, &a, &b, &s, &s);
        break;
    case MSG_ID_RoutingProfile:
        Msg_RoutingProfileGet(m, &t[0], &t[1], &t[2], &t[3], &n[0], &n[1], &t[6], &t[7], &t[8], &t[9], &t[10],
                              &t[11], &t[12], &t[13], &t[14], &t[15], &t[16], &t[17]);
        break;
    case MSG_ID_TruckRoutingProfile:
    case MSG_ID_TruckRoutingProfileEx:
        Msg_TruckRoutingProfileGetEx(m, &t[0], &t[1], &t[2], &t[3], &t[4], &n[0], &n[1], &n[2], &n[3], &t[9],
                                     &t[10], &t[11], &t[12], &t[13], &t[14], &t[15], &t[16], &t[17], &t[18],
                                     &t[19], &t[20], &t[21], &t[22], &t[23], &t[24], &t[25], &t[26]);
        if (MsgId(m) == MSG_ID_TruckRoutingProfile)
            Msg_TruckRoutingProfileGet(m, &t[0], &t[1], &t[2], &t[3], &t[4], &n[0], &n[1], &n[2], &n[3],
                                       &t[9], &t[10], &t[11], &t[12], &t[13], &t[14], &t[15], &t[16], &t[17],
                                       &t[18], &t[19], &t[20], &t[21], &t[22], &t[23]);
        break;
    default:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup* setup = new Setup(); // lives to the end of the process
    (void)setup;
    if (size < 1) return 0;
    const uint32_t length = uint32_t(size - 1);
    std::vector<uint8_t> block(data + 1, data + size);
    const uint32_t forced = kIds[data[0] % kIdCount];
    if (forced && length >= 4) msgwire::PutU32(block.data(), forced);
    const uint8_t* m = length ? block.data() : nullptr;

    int32_t id = 0, value = 0, extra = 0, n = 0;
    uint8_t* copy = Msg_GenericTextDataGet(m, length, &id, &value, &extra, &n);
    if (copy != nullptr) {
        if (n < 1 || uint64_t(n) + 36 > length || copy[n] != 0) std::abort();
        ProgramFree(copy);
    }

    ReceiveQueue queue(4);
    queue.PushBack(m, length);
    uint8_t* queued = nullptr;
    const int32_t got = queue.CopyOut(0, &queued, true);
    if (got > 0) {
        if (MsgShorterThanItsId(queued, uint32_t(got))) std::abort();
        // In a block of exactly its size.
        std::vector<uint8_t> exact(queued, queued + got);
        ProgramFree(queued);
        RunGetter(exact.data(), uint32_t(exact.size()));
    }
    return 0;
}

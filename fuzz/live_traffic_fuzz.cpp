// Feeds arbitrary bytes to the "Traffic" decoder and its getters (as a message of that id, in a
// registry slot as the application parses it) and to the route requester as each of its three answers
// of the current request. Every item taken must lie within the message, every link the getters give
// must be one of its item's, and the requester's kept maneuver records whole ones and its image no
// longer than what came.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "LiveMsg/MsgBytes.h"
#include "dqorutil/CHeap.h"
#include "msg/TrafficMessages.h"
#include "qorapp/qorlivemain/live/LiveModule.h"
#include "qorapp/qorlivemain/live/LiveRoute.h"
#include "trip/directions/ManeuverList.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Decode(Bytes message) {
    if (message.size() >= 4) msgwire::PutU32(message.data(), MSG_ID_Traffic);
    ParsedMessageRegistry* registry = GetParsedMessageRegistry();
    const int32_t handle = registry->CreateParser(MSG_ID_Traffic);
    auto* result = dynamic_cast<TrafficResult*>(registry->GetQueue(handle));
    if (result == nullptr) std::abort();
    const uint32_t items = ParseTrafficMessage(result, message.data(), uint32_t(message.size()));
    if (items != result->items.Count()) std::abort();
    for (uint32_t i = 0; i <= items; ++i) {
        TrafficItemInfo info;
        if (Traffic_GetItem(result, i, &info) != (i < items ? 1 : 0)) std::abort();
        if (i == items) break;
        int32_t second = 0, first = 0;
        for (uint32_t k = 0; k <= info.linkCount && k < 4; ++k)
            if (Traffic_GetLink(handle, i, k, &second, &first) != (k < info.linkCount ? 1 : 0)) std::abort();
    }
    int32_t second = 0, first = 0;
    if (Traffic_GetLink(handle, items, 0, &second, &first) != 0) std::abort();
    Msg_ParserDelete(handle);
}

void Route(const Bytes& in) {
    RouteRequester* requester = LiveModule::GetRouteRequester();
    if (requester == nullptr) return;
    requester->Arm(-1);
    const uint32_t number = requester->RequestNumber();
    for (uint32_t id : {MSG_ID_RouteSummary, MSG_ID_Segments, MSG_ID_MapResponse}) {
        Bytes m = in;
        if (m.size() >= 4) msgwire::PutU32(m.data(), id);
        if (m.size() >= 20) msgwire::PutU32(m.data() + 16, number);
        requester->OnMessage(m.data(), uint32_t(m.size()));
        // As it came too, with whatever number it holds.
        requester->OnMessage(in.data(), uint32_t(in.size()));
    }
    if (requester->PendingSegmentBytes() % ManeuverList::kSegmentRecordBytes != 0 ||
        requester->PendingSegmentBytes() > 2 * in.size())
        std::abort();
    // The image stays from the last Map Response, of this input or an earlier one.
    static size_t longest = 0;
    longest = std::max(longest, in.size());
    uint32_t length = 0;
    uint8_t* image = requester->CopyImage(&length);
    if (image && length > longest) std::abort();
    ProgramFree(image);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = [] {
        LiveModule::Instance().AddRef();
        return true;
    }();
    (void)started;
    const Bytes in(data, data + size);
    Decode(in);
    Route(in);
    return 0;
}

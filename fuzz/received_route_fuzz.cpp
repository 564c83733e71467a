// Routes received from another program arrive as raw segment and shape-point records. Whatever the
// bytes and whichever order the two calls come in, a leg must end with positions inside its links,
// segments whose shape indexes lie inside its shape, and a shape within its limit; reading the shape
// and the signature back must stay inside the arrays.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "dqorutil/StopRecord.h"
#include "trip/route/RouteLeg.h"

namespace {

constexpr size_t kMaxInput = 1 << 20;

void Check(RouteLeg& leg) {
    const RouteSegment* segments = nullptr;
    const uint32_t count = leg.GetSegments(&segments);
    const uint32_t points = leg.shapePoints.Count();
    if (points > RouteLeg::kMaxShapePoints) std::abort();
    for (uint32_t i = 0; i < count; ++i) {
        if (segments[i].entryPosition > RouteLeg::kFullPosition) std::abort();
        if (segments[i].exitPosition > RouteLeg::kFullPosition) std::abort();
        if (points > 0 && segments[i].shapeIndex >= points) std::abort();
    }
    const RoutePoint* first = nullptr;
    const uint32_t shown = leg.GetShapePoints(&first, RouteLeg::kShapePoints);
    int64_t sum = 0;
    for (uint32_t i = 0; i < shown; ++i) sum += int64_t(first[i].x) + first[i].y;
    (void)sum;
    (void)leg.GetSignature();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > kMaxInput) return 0;
    // The first byte chooses the order of the calls, the next two where the segments end.
    const bool shapeFirst = (data[0] & 1) != 0;
    const size_t split = 3 + ((size_t(data[1]) << 8 | data[2]) % (size - 2));
    const uint8_t* segmentBytes = data + 3;
    const uint32_t segmentCount = uint32_t(split - 3);
    const uint8_t* pointBytes = data + split;
    const uint32_t pointCount = uint32_t(size - split);

    StopRecord start;
    StopRecord end;
    ResetStopRecord(&start);
    ResetStopRecord(&end);
    RouteLeg leg(&start, &end);
    if (shapeFirst) {
        leg.SetReceivedShape(pointCount, pointBytes);
        leg.AppendReceivedSegments(segmentCount, segmentBytes);
    } else {
        leg.AppendReceivedSegments(segmentCount, segmentBytes);
        leg.SetReceivedShape(pointCount, pointBytes);
    }
    Check(leg);
    return 0;
}

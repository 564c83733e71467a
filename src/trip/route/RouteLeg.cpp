#include "trip/route/RouteLeg.h"

#include "trip/route/SearchLevel.h"

namespace {

bool SameStretch(const RouteSegment& a, const RouteSegment& b) {
    return a.gridId == b.gridId && a.link == b.link && a.forward == b.forward &&
           a.entryPosition == b.entryPosition && a.exitPosition == b.exitPosition && a.m2m == b.m2m;
}

} // namespace

RouteLeg::RouteLeg(const StopRecord* start, const StopRecord* end) {
    ResetStopRecord(&startStop);
    ResetStopRecord(&endStop);
    if (start) StopRecord_Copy(&startStop, start);
    if (end) StopRecord_Copy(&endStop, end);
}

uint32_t RouteLeg::GetSegments(const RouteSegment** first) const {
    *first = segments.Count() ? segments.Data() : &segments.DefaultItem();
    return segments.Count();
}

void RouteLeg::CollectLinkRefs(LinkRefList& out) const {
    for (uint32_t i = 0; i < segments.Count(); ++i) {
        LinkRef ref = LinkRefList::DefaultRef();
        ref.gridId = static_cast<int32_t>(segments.Data()[i].gridId);
        ref.link = segments.Data()[i].link;
        ref.valueA = 0;
        ref.valueB = 0;
        out.Append(ref);
    }
}

uint32_t RouteLeg::AppendSegment(const RouteSegment& segment, bool merge) {
    const uint32_t n = segments.Count();
    if (merge && n > 0 && SameStretch(segments.Data()[n - 1], segment)) return n;
    return segments.Append(segment);
}

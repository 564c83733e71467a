// Maneuvers received from outside ("Segments" bodies of client programs and the live server) arrive as
// raw records: any length, any bytes, legs and segment ranges naming nothing, names without their
// terminator. They are loaded into the list of a one-leg trip, totalled and searched for a vehicle's
// place as guidance would search; nothing may be read past the body or the leg's segments, and every
// name must end within its field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "dqorutil/CHeap.h"
#include "dqorutil/StopRecord.h"
#include "trip/CTrip.h"
#include "trip/directions/ManeuverList.h"
#include "trip/route/RouteLeg.h"

namespace {

constexpr size_t kMaxInput = 1 << 16;
constexpr uint32_t kGrid = 0x00000001;

CTrip* OneLegTrip() {
    static CTrip* trip = [] {
        CTrip* t = new CTrip(0);
        StopRecord a, b;
        ResetStopRecord(&a);
        ResetStopRecord(&b);
        b.Latitude = 10000;
        t->AppendStop(a);
        t->AppendStop(b);
        RouteLeg* leg = HeapNew<RouteLeg>(&t->GetStop(0)->stop, &t->GetStop(1)->stop);
        for (uint16_t link = 0; link < 3; ++link) {
            RouteSegment s{};
            s.gridId = kGrid;
            s.link = link;
            s.forward = link != 1;
            s.entryPosition = link == 1 ? 10000 : 0;
            s.exitPosition = link == 2 ? 5000 : (link == 1 ? 0 : 10000);
            s.linkLength = 1000;
            s.linkTime = 20;
            leg->AppendSegment(s, false);
        }
        t->SetLeg(0, leg);
        return t;
    }();
    return trip;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > kMaxInput) return 0;
    // The first byte places the vehicle: which link, which way, how far along.
    const uint8_t place = data[0];
    ManeuverList list(OneLegTrip());
    list.LoadSegments(data + 1, size - 1);
    if (list.built != 1 || list.Count() != (size - 1) / ManeuverList::kSegmentRecordBytes) std::abort();
    for (uint32_t i = 0; i < list.Count(); ++i)
        if (list.GetAt(i)->name[Maneuver::kNameUnits - 1] != 0) std::abort();
    list.AccumulateTotals(0);
    const ManeuverList::RoutePosition at{kGrid, uint16_t(place & 3), (place & 4) != 0, (place >> 3) / 15.0 - 0.5};
    ManeuverList::DistancesAhead ahead;
    int32_t index = 0;
    double hours = 0;
    uint32_t route = 0;
    char text[8] = {};
    int32_t country = 0;
    if (list.LocatePosition(at, &ahead, &index, &hours, &route, text, &country) == 1) {
        if (index < 0 || uint32_t(index) >= list.Count()) std::abort();
    } else if (index != 0) {
        std::abort();
    }
    return 0;
}

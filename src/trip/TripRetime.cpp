// Recomputing the times of a route without searching again, when speeds or traffic changed.
#include "dqorutil/Rounding.h"
#include "grid/LinkInfoRecord.h"
#include "grid/LinkJurisdictionRecord.h"
#include "grid/LinkTravelTimeRecord.h"
#include "trip/CTrip.h"
#include "trip/TripGrid.h"
#include "trip/TripRegions.h"

namespace {

constexpr uint32_t kLevel1 = 0x40000000;
constexpr uint32_t kLayerBit = 0x20000000;
constexpr uint32_t kMarkedBit = 0x80000000; // of the "Link Info" length word
constexpr double kTravelTimeSpeedScale = 0.1;
constexpr int32_t kNoBound = -1;

// The views of one grid, bound again when the segments move to another grid.
struct GridViews {
    uint32_t gridId = GridRef::kNoGrid;
    GridRef grid;
    LinkInfoView info;
    LinkJurisdictionView jurisdiction;
    LinkTravelTimeView travelTime;

    // The id is noted before the grid is opened, so a grid that fails to open is not tried again
    // for each following segment in it; its views simply stay reset.
    void Bind(uint32_t id) {
        if (id == gridId) return;
        gridId = id;
        info.Reset();
        jurisdiction.Reset();
        travelTime.Reset();
        if (Trip_OpenGrid(id, grid) != kGridDone) return;
        grid.BindTable(info);
        grid.BindTable(jurisdiction);
        grid.BindTable(travelTime);
    }
};

uint32_t GridOfSegment(uint32_t gridId) {
    // Ids from kLevel1 up lose the layer bit, so 0x60000005 becomes 0x40000005, while 0x20000005
    // lies below kLevel1 and stays as it is.
    return gridId >= kLevel1 ? gridId & ~kLayerBit : gridId;
}

double TimeAt(uint32_t length, int32_t speed) {
    // A speed that is not positive gives no time instead of a division by zero.
    return speed > 0 ? static_cast<double>(length) / speed : 0.0;
}

} // namespace

// Looks up two speeds for each segment, one from the speed tables alone and one held within the
// link's travel-time bounds. The bounded speed gives the new time, and the difference between the
// two times is the delay.
void CTrip::RetimeRoute() {
    const bool countries = GetOption(TripOption::kCountriesAsStates) != 0;
    GridViews views;
    for (int32_t l = 0; l < GetLegCount(); ++l) {
        RouteLeg* leg = GetLeg(l);
        if (leg == nullptr) continue;
        // Stands in for segments that name no jurisdiction until one does; from then on the latest
        // one named is carried along the leg.
        int32_t last = Trip_StopJurisdiction(leg->endStop, countries);
        RouteSegment* segments = leg->segments.Data();
        for (uint32_t s = 0; s < leg->segments.Count(); ++s) {
            RouteSegment& segment = segments[s];
            views.Bind(GridOfSegment(segment.gridId));
            const LinkInfoRecord info = views.info.Get(segment.link);
            const bool marked = (info.length & kMarkedBit) != 0;
            const uint8_t* jurisdiction = views.jurisdiction.GetItem(segment.link);
            const int32_t plain =
                GetSegmentSpeed(segment.roadClass, marked, jurisdiction, &last, kNoBound, kNoBound);
            // Without travel times for the link both bounds stay kNoBound, so the two speeds agree
            // and the delay is 0.
            int32_t lower = kNoBound;
            int32_t upper = kNoBound;
            int32_t a = 0;
            int32_t b = 0;
            if (TravelTime::GetSpeeds(views.travelTime.GetItem(segment.link), segment.forward ? 1 : 0, &a,
                                      &b) == kGridDone) {
                // The stored speeds are in tenths: 320 becomes 32.
                lower = RoundToInt(a * kTravelTimeSpeedScale);
                upper = RoundToInt(b * kTravelTimeSpeedScale);
            }
            // The jurisdiction was settled by the plain look-up; the bounded one reads the same.
            int32_t same = last;
            const int32_t bounded =
                GetSegmentSpeed(segment.roadClass, marked, jurisdiction, &same, lower, upper);
            segment.linkTime = TimeAt(segment.linkLength, bounded);
            // With length 6000, a plain speed of 60 and an upper bound of 40, the times are 100
            // and 150 and the delay is 50. A lower bound above the plain speed makes the delay
            // negative.
            segment.travelTimeDelay = segment.linkTime - TimeAt(segment.linkLength, plain);
        }
    }
    DropDirections();
}

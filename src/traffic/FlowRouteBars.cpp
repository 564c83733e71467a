// The route flow bars: the congestion of the route ahead, read from the links' travel-time records.
#include <cmath>
#include <limits>

#include "grid/GridRef.h"
#include "grid/LinkTravelTimeRecord.h"
#include "traffic/FlowTrafficInternal.h"
#include "traffic/FlowTrafficService.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/route/RouteLeg.h"
#include "trip/route/RouteSegment.h"

namespace {

constexpr double kPositionScale = 10000.0;
constexpr int32_t kThousandthsPerMile = 1000;

int32_t LevelOf(int32_t flowClass) {
    switch (flowClass) {
    case TravelTime::kClassClosed:
        return RouteFlowBar::kClosed;
    case TravelTime::kClassHeavy:
        return RouteFlowBar::kHeavy;
    case TravelTime::kClassLight:
        return RouteFlowBar::kLight;
    case TravelTime::kClassFree:
        return RouteFlowBar::kFree;
    default:
        return RouteFlowBar::kNoData;
    }
}

// Positions are ten-thousandths of a link, and the sign drops out when the link is driven
// backwards: 7500 to 2500 gives 0.5.
double CoveredShare(const RouteSegment& segment) {
    return std::fabs(double(segment.exitPosition) - double(segment.entryPosition)) / kPositionScale;
}

int32_t Rounded(double value) {
    // Tested first, as lround has no defined result for NaN or infinity; a value too large is held
    // at the int32 maximum.
    if (!std::isfinite(value)) return 0;
    if (value >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return int32_t(std::lround(value));
}

} // namespace

// Walks the first leg from the given link on, makes one bar a segment and then evens the bars out.
// Lengths and positions are thousandths of a mile from the start of the route. If the link is not
// on the leg, the walk starts at the first segment.
void FlowTrafficService::BuildRouteFlowBars(int32_t tripId, int32_t gridId, uint16_t link, float fraction) {
    m_bars.SetCount(0);
    m_barTotal = 0;
    m_barRouteLength = 0;
    TripManager* trips = Trip_GetManager();
    CTrip* trip = trips ? trips->GetTrip(tripId) : nullptr;
    const RouteLeg* leg = trip ? trip->GetLeg(0) : nullptr;
    const RouteSegment* segments = nullptr;
    const uint32_t count = leg ? leg->GetSegments(&segments) : 0;
    if (count && segments) {
        const int32_t miles = FlowSetting("FlowRouteLookAheadMiles");
        // 5 miles give 5000. A negative setting gives the largest int32, and 0 gives no bars at
        // all.
        int64_t budget =
            miles < 0 ? std::numeric_limits<int32_t>::max() : int64_t(miles) * kThousandthsPerMile;
        uint32_t first = 0;
        int32_t matching = -1;
        double position = 0;
        if (gridId != kNoGrid && link != kNoLink) {
            double before = 0;
            for (uint32_t s = 0; s < count; ++s) {
                if (segments[s].gridId == uint32_t(gridId) && segments[s].link == link) {
                    first = s;
                    matching = int32_t(s);
                    // The fraction is the share of the link still ahead: 1000 driven before a link
                    // of 400 with 0.25 left gives 1300, and the loop below then adds the remaining
                    // 100.
                    position = std::round(before + segments[s].linkLength * (1.0 - double(fraction)));
                    break;
                }
                before += segments[s].linkLength * CoveredShare(segments[s]);
            }
            if (matching < 0) position = 0;
        }
        double routeLength = 0;
        for (uint32_t s = 0; s < count; ++s)
            routeLength += segments[s].linkLength * CoveredShare(segments[s]);
        m_barRouteLength = Rounded(routeLength);
        int32_t at = Rounded(position);
        bool anyFlow = false;
        GridRef grid;
        LinkTravelTimeView view;
        uint32_t boundGrid = 0;
        bool bound = false;
        // The budget is tested before a segment, not within it, so the last bar is not cut: with
        // 5000 and segments of 3000, two bars are made, 6000 in all.
        for (uint32_t s = first; s < count && budget > 0; ++s) {
            const RouteSegment& segment = segments[s];
            const double share = int32_t(s) == matching ? double(fraction) : CoveredShare(segment);
            const int32_t length = Rounded(segment.linkLength * share);
            budget -= length;
            at += length;
            // Neighbouring segments often share a grid, which is then opened once. The flag is
            // needed because 0, where boundGrid starts, could be a real id.
            if (!bound || segment.gridId != boundGrid) {
                bound = true;
                boundGrid = segment.gridId;
                grid = GridRef();
                view = grid.Open(segment.gridId) == 1 ? LinkTravelTimeView(grid) : LinkTravelTimeView();
            }
            int32_t flowClass = TravelTime::kNone;
            int32_t level = RouteFlowBar::kNoData;
            if (TravelTime::GetFlowClass(view.GetItem(segment.link), segment.forward ? 1 : 0, &flowClass) ==
                kGridDone) {
                level = LevelOf(flowClass);
                anyFlow = true;
            }
            RouteFlowBar bar;
            bar.length = length;
            bar.endPosition = at;
            bar.level = level;
            m_bars.Append(bar);
            m_barTotal += length;
        }
        // A route on which no segment yielded a flow class shows no bars, rather than a row of
        // bars without data.
        if (anyFlow) {
            NormalizeFlowBars(m_bars, m_barTotal, FlowSetting("FlowBarNormalizeTo"));
        } else {
            m_bars.SetCount(0);
            m_barTotal = 0;
        }
    }
    // Sent on every path, so listeners also learn that the bars are now empty.
    FlowSendEvent(kEventRouteFlowBars);
}

void FlowTrafficService::NormalizeFlowBars(CDynArray<RouteFlowBar>& bars, int32_t barTotal, int32_t count) {
    if (bars.Count() == 0) return;
    // The regrouping must end whatever the setting or the total: a bar is at least a thousandth.
    const double exact = count > 0 ? std::ceil(double(barTotal) / double(count)) : double(barTotal);
    // The division is rounded up so that there are never more than count bars: 1000 in 3 gives
    // 334, hence bars of 334, 334 and 332.
    const int32_t length = exact >= 1 ? Rounded(exact) : 1;
    int64_t start = int64_t(bars[0].endPosition) - bars[0].length;
    int64_t accumulated = 0;
    int32_t level = RouteFlowBar::kNoData;
    CDynArray<RouteFlowBar> grouped(8);
    for (uint32_t i = 0; i < bars.Count(); ++i) {
        const RouteFlowBar& bar = bars[i];
        level = std::min(level, bar.level);
        accumulated += bar.length;
        while (accumulated >= length) {
            accumulated -= length;
            start += length;
            grouped.Append(RouteFlowBar{length, int32_t(start), level});
        }
        level = accumulated == 0 ? RouteFlowBar::kNoData : bar.level;
    }
    // What does not fill a whole bar becomes a shorter last one, so the total length stays the
    // same.
    if (accumulated != 0)
        grouped.Append(RouteFlowBar{int32_t(accumulated), int32_t(start + accumulated), level});
    bars.TakeOver(grouped);
}

int32_t FlowTrafficService::TrimPassedBars(int32_t travelled) {
    uint32_t passed = 0;
    // A bar goes only once its end lies strictly behind; one that ends exactly at the travelled
    // distance stays. No event is sent when nothing was passed.
    while (passed < m_bars.Count() && travelled > m_bars[passed].endPosition) {
        m_barTotal -= m_bars[passed].length;
        ++passed;
    }
    if (passed == 0) return 0;
    const uint32_t left = m_bars.Count() - passed;
    for (uint32_t i = 0; i < left; ++i)
        m_bars[i] = m_bars[i + passed];
    m_bars.SetCount(left);
    FlowSendEvent(kEventRouteFlowBars);
    return int32_t(passed);
}

int32_t FlowTrafficService::TrimPassedBarsAt(double remainingMiles) {
    if (m_bars.Count() == 0 || !std::isfinite(remainingMiles) || remainingMiles < 0) return 0;
    // Travelled is the route length less what remains: 12000 with 7.5 miles left gives 4500. More
    // miles left than the route has gives a negative distance, which trims nothing.
    return TrimPassedBars(m_barRouteLength - Rounded(remainingMiles * kThousandthsPerMile));
}

// The route flow bars: the regrouping on its own, and bars built over a trip whose links carry flow
// stored by the service (the fixture of the service's tests).
#include <gtest/gtest.h>

#include <vector>

#include "traffic/FlowTrafficService.h"

namespace {

std::vector<std::vector<int32_t>> Flat(const CDynArray<RouteFlowBar>& bars) {
    std::vector<std::vector<int32_t>> out;
    for (uint32_t i = 0; i < bars.Count(); ++i)
        out.push_back({bars[i].length, bars[i].endPosition, bars[i].level});
    return out;
}

CDynArray<RouteFlowBar> Bars(const std::vector<std::vector<int32_t>>& rows) {
    CDynArray<RouteFlowBar> bars(8);
    for (const auto& r : rows)
        bars.Append(RouteFlowBar{r[0], r[1], r[2]});
    return bars;
}

TEST(RouteFlowBars, RegroupingTakesTheMostCongestedLevelOfEachGroup) {
    struct Case {
        std::vector<std::vector<int32_t>> in;
        int32_t count;
        std::vector<std::vector<int32_t>> out;
    } cases[] = {
        // 3.0, 1.0, 2.0 miles free, heavy, free: the middle bar is heavy.
        {{{3000, 3500, 3}, {1000, 4500, 1}, {2000, 6500, 3}},
         3,
         {{2000, 2500, 3}, {2000, 4500, 1}, {2000, 6500, 3}}},
        // 7.0 miles in three: two of ceil(7000 / 3), the rest ends where the segment ends.
        {{{7000, 7000, 2}}, 3, {{2334, 2334, 2}, {2334, 4668, 2}, {2332, 7000, 2}}},
        // No data stays no data only where nothing with data is covered.
        {{{1000, 1000, 4}, {1000, 2000, 4}, {1000, 3000, 0}},
         3,
         {{1000, 1000, 4}, {1000, 2000, 4}, {1000, 3000, 0}}},
        // Settings that would never end: a bar is at least a thousandth.
        {{{3, 3, 3}}, 0, {{3, 3, 3}}},
        {{{0, 10, 3}, {0, 10, 1}}, 50, {}},
    };
    for (const Case& c : cases) {
        CDynArray<RouteFlowBar> bars = Bars(c.in);
        int32_t total = 0;
        for (const auto& r : c.in)
            total += r[0];
        FlowTrafficService::NormalizeFlowBars(bars, total, c.count);
        EXPECT_EQ(Flat(bars), c.out) << c.in.size() << " bars, count " << c.count;
    }
    CDynArray<RouteFlowBar> empty(8);
    FlowTrafficService::NormalizeFlowBars(empty, 0, 3);
    EXPECT_EQ(empty.Count(), 0u);
}

} // namespace

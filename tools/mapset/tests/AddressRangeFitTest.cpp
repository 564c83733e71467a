// The range of a link's side: where the readers' interpolation (along the whole link, from the start's
// number to the end's) puts each house of the side, against where the house lies.
#include "tools/mapset/AddressRangeFit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Where the readers place a number on the range, as a fraction of the link (the middle when both ends
// are one number).
double Interpolated(const SideHouseRange& r, int32_t number) {
    if (r.from == r.to) return 0.5;
    return double(number - r.from) / double(r.to - r.from);
}

bool Claims(const SideHouseRange& r, int32_t number) {
    return number >= std::min(r.from, r.to) && number <= std::max(r.from, r.to);
}

struct FitCase {
    const char* what;
    double metres;
    std::vector<PlacedHouseNumber> houses;
    std::vector<HouseNumberSpan> others; // the street's other sides nearby
    double within;                       // metres every house must land within
    int32_t mostClaimed;                 // the widest range allowed (|to - from|)
};

TEST(AddressRangeFit, InterpolationLandsNearEveryHouse) {
    const FitCase cases[] = {
        // "Im Rösle" in Schaan: 2 to 12 on the first quarter of 480 m (12 was put at the far end).
        {"bunched at the start",
         480,
         {{0.015, 2}, {0.089, 4}, {0.152, 8}, {0.186, 8}, {0.243, 12}},
         {},
         60,
         60},
        {"bunched at the end, numbers falling", 400, {{0.70, 52}, {0.85, 48}, {0.95, 42}}, {}, 30, 120},
        {"spread along the link",
         300,
         {{0.0, 2}, {0.2, 4}, {0.4, 6}, {0.6, 8}, {0.8, 10}, {1.0, 12}},
         {},
         1,
         10},
        {"one house near the end", 200, {{0.9, 7}}, {}, 25, 60},
        // The street's next side holds 40 to 50: the range stops halfway, 12 lands farther off.
        {"a neighbour above", 480, {{0.015, 2}, {0.089, 4}, {0.243, 12}}, {{40, 50, 0}}, 100, 24},
        // The other parity's side does not bound it.
        {"the other parity above", 480, {{0.015, 2}, {0.089, 4}, {0.243, 12}}, {{13, 31, 1}}, 60, 60},
    };
    for (const FitCase& c : cases) {
        const HouseNumberSpan span = SpanOfHouseNumbers(c.houses);
        const HouseNumberWindow window = HouseNumberWindowOf(span, c.others);
        const SideHouseRange r = FitSideHouseRange(c.houses, c.metres, window);
        EXPECT_LE(std::abs(r.to - r.from), c.mostClaimed) << c.what;
        EXPECT_GE(std::min(r.from, r.to), 1) << c.what << ": 0 is no number";
        for (const PlacedHouseNumber& h : c.houses) {
            EXPECT_TRUE(Claims(r, h.number)) << c.what << ": " << h.number;
            EXPECT_LE(std::abs(Interpolated(r, h.number) - h.at) * c.metres, c.within)
                << c.what << ": " << h.number << " on " << r.from << "-" << r.to;
        }
        for (const HouseNumberSpan& o : c.others)
            if (o.parity == span.parity) {
                EXPECT_FALSE(Claims(r, o.lowest)) << c.what << ": " << r.from << "-" << r.to;
            }
    }
}

TEST(AddressRangeFit, EndsKeepTheSidesParity) {
    const std::vector<PlacedHouseNumber> odd = {{0.1, 3}, {0.2, 5}, {0.3, 9}};
    SideHouseRange r = FitSideHouseRange(odd, 500, HouseNumberWindowOf(SpanOfHouseNumbers(odd), {}));
    EXPECT_EQ(r.from & 1, 1);
    EXPECT_EQ(r.to & 1, 1);
    EXPECT_NE(r.from, r.to);
    // Both parities on one side: an odd width, so that no number of the side reads as the other side's.
    const std::vector<PlacedHouseNumber> both = {{0.1, 2}, {0.5, 3}, {0.9, 6}};
    r = FitSideHouseRange(both, 100, HouseNumberWindowOf(SpanOfHouseNumbers(both), {}));
    EXPECT_EQ(std::abs(r.to - r.from) & 1, 1) << r.from << "-" << r.to;
    EXPECT_EQ(SpanOfHouseNumbers(both).parity, -1);
}

TEST(AddressRangeFit, AWindowEndsHalfwayToTheNextSpanAndNeverPastOwnNumbers) {
    const HouseNumberSpan own{10, 20, 0};
    HouseNumberWindow w = HouseNumberWindowOf(own, {{30, 40, 0}, {1, 4, 0}, {15, 25, 0}});
    EXPECT_EQ(w.highest, 25) << "halfway to 30";
    EXPECT_EQ(w.lowest, 8) << "past halfway from 4";
    w = HouseNumberWindowOf(own, {{21, 40, -1}});
    EXPECT_EQ(w.highest, 20) << "a span of both parities just above";
    w = HouseNumberWindowOf(own, {});
    EXPECT_GE(w.lowest, 1);
    EXPECT_GT(w.highest, own.highest);
}

TEST(AddressRangeFit, AStrayNumberIsLeftOutAndAGapInTheNumberingIsNot) {
    auto numbers = [](const std::vector<PlacedHouseNumber>& placed) {
        std::vector<int32_t> out;
        for (const PlacedHouseNumber& p : placed)
            out.push_back(p.number);
        return out;
    };
    // Bergstrasse in Triesenberg: an 8 a third along among 121 to 139 made the range claim 8 to 139.
    const std::vector<PlacedHouseNumber> stray = {{0.05, 121}, {0.08, 123}, {0.12, 125}, {0.31, 8},
                                                  {0.31, 135}, {0.39, 137}, {0.45, 139}};
    EXPECT_EQ(numbers(WithoutStrayHouseNumbers(stray)), (std::vector<int32_t>{121, 123, 125, 135, 137, 139}));
    // 30 lies beyond 2, 4 and 6 in the way they run: a gap in the numbering, kept.
    const std::vector<PlacedHouseNumber> gap = {{0.1, 2}, {0.2, 4}, {0.3, 6}, {0.9, 30}};
    EXPECT_EQ(numbers(WithoutStrayHouseNumbers(gap)), (std::vector<int32_t>{2, 4, 6, 30}));
    const std::vector<PlacedHouseNumber> two = {{0.5, 8}, {0.6, 121}};
    EXPECT_EQ(numbers(WithoutStrayHouseNumbers(two)), (std::vector<int32_t>{8, 121}));
}

} // namespace

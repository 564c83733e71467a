// The house-number range of one side of a link, chosen so that the readers' interpolation lands near
// the houses.
//
// A side stores one pair of numbers, the one at the link's start and the one at its end, and every
// reader places a number by interpolating between them along the whole link. Where the numbered houses
// bunch at one end of a long link (numbers 2 to 12 on the first 120 m of a 480 m road), the pair of
// their lowest and highest number spreads them over the whole link and puts 12 at the far end. The pair
// may reach past the side's numbers (2 to 44 places 12 a quarter along): each end runs over the numbers
// its window allows, and the pair whose interpolation lies nearest the houses wins, a number claimed
// beyond the side's own costing kMetresPerExtraNumber, so that a pair reaches out only where that buys
// real metres.
//
// A side's numbers of one parity keep that parity at both ends (the other parity stays the other
// side's); a side of both parities gets an odd width, so each of its numbers reads as its own.
#pragma once

#include <cstdint>
#include <vector>

// A house number placed on a side: the fraction of the link's length at the house's projection.
struct PlacedHouseNumber {
    double at = 0; // 0 the link's start, 1 its end
    int32_t number = 0;
};

// The numbers of a side: the lowest and highest, and their parity (0 even, 1 odd, -1 both).
struct HouseNumberSpan {
    int32_t lowest = 0;
    int32_t highest = 0;
    int parity = -1;
};

// The numbers a side's range may claim: lowest to highest, both included.
struct HouseNumberWindow {
    int32_t lowest = 1;
    int32_t highest = 0;
};

// The range stored for a side: the number at the link's start and the one at its end.
struct SideHouseRange {
    int32_t from = 0;
    int32_t to = 0;
};

// The placed numbers without a stray at either end of their order: a number far below or above all the
// others of its side that does not lie beyond them along the link (a house of the street's other end
// taken to this link, "8" a third along among 121 to 139), which would make the range claim every
// number between. With fewer than three numbers they stay as they are.
std::vector<PlacedHouseNumber> WithoutStrayHouseNumbers(const std::vector<PlacedHouseNumber>& placed);

// The span of the placed numbers (lowest 0 when there are none).
HouseNumberSpan SpanOfHouseNumbers(const std::vector<PlacedHouseNumber>& placed);

// The window of a side of span `own` among the spans of the other sides of its street nearby: a span of
// a parity it shares, wholly above or below its own, ends the window halfway between the two (so two
// ranges never claim one number), and no end reaches past kMaxExtraNumbers beyond the side's own.
HouseNumberWindow HouseNumberWindowOf(const HouseNumberSpan& own, const std::vector<HouseNumberSpan>& others);

// The range of a side whose numbers are `placed` (at least one) on a link of `linkMetres`, within
// `window` (which holds the side's span).
SideHouseRange FitSideHouseRange(const std::vector<PlacedHouseNumber>& placed, double linkMetres,
                                 const HouseNumberWindow& window);

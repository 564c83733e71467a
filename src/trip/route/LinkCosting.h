// What the link costing prices a link with, apart from the pass over a level's grids
// (SearchLevel::CostLinks): the penalty bits and their additive costs, the hazardous-load table and its
// multipliers, the truck dimension values derived from the trip options, and the conversion of a cost
// in double precision to the signed 32-bit cost the search keeps.
//
// Costs are summed in double precision; every conversion to 32 bits rounds half away from zero and is
// clamped to the 32-bit range first (a cost past INT_MAX has no defined conversion). Pure functions and
// a constant table; no state, no locks.
#pragma once

#include <cmath>
#include <cstdint>

// Penalty bits of a link and what each adds to its cost.
constexpr uint8_t kPenaltyBorder = 1;      // +5000: a border crossing that is open
constexpr uint8_t kPenaltyRestricted = 2;  // +1000 a thousandth of a mile: prohibited for the trip (toll closed, hazmat, ...)
constexpr uint8_t kPenaltyClosed = 4;      // +5000000: closed, avoided or not to be used
constexpr int32_t kPenaltyBorderCost = 5000;
// A restricted link is priced by the length of its restricted pieces, at least one thousandth of a mile
// a link: a route that must start or end on a road the trip may not drive (closed to cars, a closed
// toll road) takes the least of it there is and then the cheapest way, and a restricted stretch in the
// middle of a route is worth a detour of a thousand times its length. A fixed price a link made the
// search drive the restricted stretch of the fewest links, however long. At this price a label reaches
// the search's limit only past some 2000 miles of restricted road.
constexpr int32_t kPenaltyRestrictedPerLength = 1000; // a thousandth of a mile
constexpr int32_t kPenaltyClosedCost = 5000000;
// Bits that mark a route segment penalised: anything above an open border crossing.
inline bool MarksPenalised(uint8_t bits) {
    return bits > kPenaltyBorder;
}
// A restricted link whose cost already passes this, or a restricted ferry, is closed as well.
constexpr double kPenaltyClosedAbove = 1000000.0;

// Rounded half away from zero, clamped to the signed 32-bit range (NaN gives 0). As std::round, without
// its library call, and inline (every link is rounded twice a costing, every junction row of a
// hand-over once a pass): inside the int32 range the fraction x - trunc(x) is exact, so it decides as
// round would.
inline int32_t RoundCost(double cost) {
    if (std::isnan(cost)) return 0;
    // round(cost) reaches the limits from these values on.
    if (cost >= double(INT32_MAX) - 0.5) return INT32_MAX;
    if (cost <= double(INT32_MIN) + 0.5) return INT32_MIN;
    const int64_t whole = int64_t(cost);
    const double fraction = cost - double(whole);
    return int32_t(whole + (fraction >= 0.5) - (fraction <= -0.5));
}

// The restricted penalty of a link whose restricted pieces are that long (thousandths of a mile).
inline double RestrictedPenalty(uint32_t restrictedLength) {
    return double(restrictedLength > 0 ? restrictedLength : 1) * double(kPenaltyRestrictedPerLength);
}

// The rounded cost plus the costs of the penalty bits; restrictedLength: the thousandths of a mile of the
// link's pieces that carry the restricted bit.
int32_t LinkPenaltyCost(uint8_t bits, double cost, uint32_t roadClass, uint32_t restrictedLength);

// Values of the hazardous-load table.
constexpr uint8_t kHazmatNone = 0;
constexpr uint8_t kHazmatProhibited = 1;
constexpr uint8_t kHazmatRestricted = 2;
constexpr uint8_t kHazmatPreferred = 4;

class HazmatRestrictionTable {
public:
    static constexpr uint32_t kCodeCount = 32;
    static constexpr int32_t kHazTypeCount = 7;

    // 1 when the code is prohibited for the HazType (1..7), else 0; the table value into value.
    static int32_t Lookup(int32_t code, int32_t hazType, uint8_t* value = nullptr);
    static uint8_t Value(int32_t code, int32_t hazType);
    // The cost multiplier of a table value (1.0 for values without one).
    static double Multiplier(uint8_t value);
    // The code's name; empty for codes without one or outside the table.
    static const char* Name(int32_t code);
};

// Truck dimensions of the trip options as the limit tests take them.
int32_t TruckLengthValue(int32_t lengthOption); // truncate(Length / 120 + 0.99) when positive, else 0
int32_t TruckTenthsValue(int32_t option);       // Height or Width / 10 when positive, else 0

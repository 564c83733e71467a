/*
 * Turns a link's price and penalty bits into its final 32-bit cost, and reads hazardous-load codes
 * from a constant table. Value maps a code and load type to a table value, which Lookup reduces to
 * a prohibited flag and Multiplier turns into a cost factor. Codes and values out of range get a
 * neutral answer instead of an array read. The functions keep no state, so they may be called in
 * any order.
 */
#include "trip/route/LinkCosting.h"

#include <climits>
#include <cmath>

namespace {

struct HazmatRow {
    const char* name;
    uint8_t values[HazmatRestrictionTable::kHazTypeCount];
};

// By the Link Truck hazardous-load code; one value per HazType 1..7.
constexpr HazmatRow kHazmatRows[HazmatRestrictionTable::kCodeCount] = {
    {"Nothing", {0, 0, 0, 0, 0, 0, 0}},
    {"Alternate", {4, 4, 4, 4, 4, 4, 4}},
    {"Preferred", {4, 4, 4, 4, 4, 4, 4}},
    {"Designated", {4, 4, 4, 4, 4, 4, 4}},
    {"Prohibited", {1, 1, 1, 1, 1, 1, 1}},
    {"Restricted", {2, 2, 2, 2, 2, 2, 2}},
    {"Harmful to Water Prohibited", {0, 0, 0, 0, 0, 0, 1}},
    {"Explosive Designated", {0, 4, 0, 0, 0, 0, 0}},
    {"Inhalant Designated", {0, 0, 4, 0, 0, 0, 0}},
    {"Explosive & Inhalant Designated", {0, 4, 4, 0, 0, 0, 0}},
    {"Tunnel", {2, 2, 2, 2, 2, 2, 2}},
    {"Tunnel & Alternate", {4, 4, 4, 4, 4, 4, 4}},
    {"Tunnel & Preferred", {4, 4, 4, 4, 4, 4, 4}},
    {"Tunnel & Designated", {4, 4, 4, 4, 4, 4, 4}},
    {"Tunnel & Prohibited", {1, 1, 1, 1, 1, 1, 1}},
    {"Tunnel & Restricted", {2, 1, 1, 1, 2, 1, 1}},
    {"", {0, 0, 0, 0, 0, 0, 0}},
    {"", {0, 0, 0, 0, 0, 0, 0}},
    {"Caustic, Explosive, Flammable & Radioactive Prohibited", {0, 1, 0, 1, 1, 1, 0}},
    {"Explosive Restricted", {0, 2, 0, 0, 0, 0, 0}},
    {"", {0, 0, 0, 0, 0, 0, 0}},
    {"Explosive & Flammable Prohibited", {0, 1, 0, 0, 0, 1, 0}},
    {"Radioactive Preferred", {0, 0, 0, 4, 0, 0, 0}},
    {"Radioactive Designated", {0, 0, 0, 4, 0, 0, 0}},
    {"Radioactive Prohibited, Explosive Restricted", {0, 2, 0, 1, 0, 0, 0}},
    {"Radioactive Prohibited", {0, 0, 0, 1, 0, 0, 0}},
    {"Escort needed", {0, 0, 0, 0, 0, 0, 0}},
    {"", {0, 0, 0, 0, 0, 0, 0}},
    {"Explosive, Inhalant, & Radioactive Designated", {0, 4, 4, 4, 0, 0, 0}},
    {"Radioactive & Explosive Designated", {0, 4, 0, 4, 0, 0, 0}},
    {"Radioactive & Explosive Prohibited", {0, 1, 0, 1, 0, 0, 0}},
    {"Radioactive & Explosive Restricted", {0, 2, 0, 2, 0, 0, 0}},
};

// Indexed by table value, so the order must match the kHazmat constants: prohibited (1) multiplies
// by 50, preferred (4) by 0.625, which makes such a link cheaper.
constexpr double kHazmatMultipliers[] = {1.0, 50.0, 3.0, 0.833, 0.625};
constexpr uint32_t kFerryClass = 5;
constexpr double kTruckLengthUnit = 120.0;
constexpr double kTruckLengthRoundUp = 0.99;
constexpr int32_t kTruckTenths = 10;

} // namespace

int32_t LinkPenaltyCost(uint8_t bits, double cost, uint32_t roadClass, uint32_t restrictedLength) {
    // Tests the cost before rounding and before any penalty. The bit is added to the local copy
    // only, so the caller's bits do not show the closure.
    if ((bits & kPenaltyRestricted) && (roadClass == kFerryClass || cost > kPenaltyClosedAbove))
        bits |= kPenaltyClosed;
    double total = double(RoundCost(cost));
    if (bits & kPenaltyBorder) total += kPenaltyBorderCost;
    // With the border bit too, cost 200.4 and length 3 give 200 + 5000 + 3000 = 8200. The sum
    // stays in double, so a huge length is clamped by the last rounding instead of overflowing.
    if (bits & kPenaltyRestricted) total += RestrictedPenalty(restrictedLength);
    if (bits & kPenaltyClosed) total += kPenaltyClosedCost;
    return RoundCost(total);
}

uint8_t HazmatRestrictionTable::Value(int32_t code, int32_t hazType) {
    // Load types count from 1 but the columns from 0, so type 0 must be turned away before the
    // subtraction.
    if (code < 1 || code >= int32_t(kCodeCount) || hazType < 1 || hazType > kHazTypeCount) return kHazmatNone;
    return kHazmatRows[code].values[hazType - 1];
}

int32_t HazmatRestrictionTable::Lookup(int32_t code, int32_t hazType, uint8_t* value) {
    const uint8_t v = Value(code, hazType);
    if (value) *value = v;
    return v == kHazmatProhibited ? 1 : 0;
}

double HazmatRestrictionTable::Multiplier(uint8_t value) {
    return value < sizeof kHazmatMultipliers / sizeof kHazmatMultipliers[0] ? kHazmatMultipliers[value] : 1.0;
}

const char* HazmatRestrictionTable::Name(int32_t code) {
    return code >= 0 && code < int32_t(kCodeCount) ? kHazmatRows[code].name : "";
}

int32_t TruckLengthValue(int32_t lengthOption) {
    // 600 gives 5 and 602 gives 6, but 601 still gives 5, as 1/120 is less than the missing 0.01.
    return lengthOption > 0 ? int32_t(lengthOption / kTruckLengthUnit + kTruckLengthRoundUp) : 0;
}

int32_t TruckTenthsValue(int32_t option) {
    // Integer division drops the remainder: 137 gives 13, and 9 gives 0.
    return option > 0 ? option / kTruckTenths : 0;
}

// One maneuver of a trip's directions: a stretch of the route driven on one road (one name, one route
// number, one jurisdiction, one kind of road), with the turn that begins it, its length and time, the
// texts to show and speak and the truck restrictions met on it. ManeuverList::MakeManeuver makes every
// maneuver; the turn analysis fills in the rest while it walks a leg.
//
// Units: distances in thousandths of the display unit (mile, or kilometre when "User Settings\DistUnits"
// was 1 when the list was built), times in thousandths of an hour, points in micro-degrees.
#pragma once

#include <climits>
#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "grid/LinkSignPostRecord.h"
#include "trip/route/RouteSegment.h"

class ManeuverList;

// One road link of a maneuver.
struct ManeuverLink {
    double distance = 0; // the part of the link driven in this maneuver, display units
    uint16_t link = 0;
    uint32_t gridId = 0;
    uint8_t forward = 0; // 1 when driven in the link's stored direction
};

// Why a new maneuver begins (Maneuver::reasons).
namespace ManeuverReason {
constexpr uint32_t kState = 0x1;
constexpr uint32_t kToll = 0x2;
constexpr uint32_t kRamp = 0x4;
constexpr uint32_t kRouteNumber = 0x8;
constexpr uint32_t kStreetName = 0x10;
constexpr uint32_t kTurnAround = 0x20;
constexpr uint32_t kRouteEnded = 0x80;
constexpr uint32_t kJunction = 0x100;
constexpr uint32_t kAfterBreak = 0x200;
constexpr uint32_t kHazmat = 0x400;
constexpr uint32_t kTruckState = 0x800;
constexpr uint32_t kCountry = 0x1000;
constexpr uint32_t kLinkForm = 0x2000;
} // namespace ManeuverReason

// Truck restrictions met on a maneuver (Maneuver::truckFlags).
namespace TruckFlag {
constexpr uint32_t kClosed = 0x1;
constexpr uint32_t kCommercialProhibited = 0x2;
constexpr uint32_t kHeight = 0x4;
constexpr uint32_t kWeight = 0x8;
constexpr uint32_t kNotNationalNetwork = 0x10;
constexpr uint32_t kNot53Foot = 0x20;
constexpr uint32_t kWidth = 0x40;
constexpr uint32_t kLength = 0x80;
// The two that the access pass may lift near a designated road.
constexpr uint32_t kNotDesignated = kNotNationalNetwork | kNot53Foot;
} // namespace TruckFlag

struct Maneuver {
    static constexpr int32_t kTurnTextUnits = 64;
    static constexpr int32_t kNameUnits = 48; // 47 characters and a terminator
    static constexpr int32_t kSignTextUnits = 64;
    static constexpr int32_t kSignText2Units = 65;
    static constexpr int32_t kExitTextUnits = 16;
    static constexpr int32_t kPhonemeBytes = 64;
    static constexpr uint32_t kLinkGrowBy = 20;
    static constexpr int32_t kNoLimit = INT_MAX;
    static constexpr uint8_t kRampClass = 7;
    static constexpr uint8_t kFerryClass = 5;
    static constexpr uint8_t kLocalClass = 8;

    double legDistance = 0;  // start of the leg to the end of this maneuver
    double legTime = 0;
    double tripDistance = 0; // start of the trip to the end of this maneuver
    double tripTime = 0;
    double time = 0;        // driving time of this maneuver
    uint32_t reasons = 0;   // ManeuverReason bits; 0 for the first maneuver of a build
    uint8_t phraseFlag = 0; // the report phrased it as a change of name
    int32_t distance = 0;   // length of this maneuver
    uint8_t toll = 0;
    uint8_t roadClass = 0; // smallest road class of its segments; 7 ramp (kept), 5 ferry, 8 local
    uint8_t linkForm = 0;  // 1 and 4 are roundabouts
    uint8_t roundaboutExit = 0;
    uint8_t direction = 0; // 1 north, 2 east, 3 south, 4 west, 0 none
    int32_t state = 0;     // jurisdiction code of the state or province
    int32_t country = 0;   // jurisdiction code of the country
    char stateText[4] = {};
    char countryText[4] = {};
    LinkSignPostRecord signPost = {0, -1, -1, 0, 0, -1}; // the -1s: no sign
    char16_t signText1[kSignTextUnits] = {};
    char16_t signText2[kSignText2Units] = {};
    char16_t exitNumberText[kExitTextUnits] = {};
    char16_t exitOtherText[kExitTextUnits] = {};
    uint8_t hazmatType = 0;
    uint32_t truckFlags = 0; // TruckFlag bits
    int32_t heightLimit = 0;
    int32_t weightLimit = 0;
    int32_t lengthLimit = 0;
    int32_t widthLimit = 0;
    int32_t externalIndex = 0; // heading line index
    int32_t driveLine = 0;
    uint32_t routeNumber = 0; // coded route number; 0 none
    char routeText[5] = {};
    uint32_t endedRoute = 0; // route number the route leaves where this maneuver begins
    char endedRouteText[5] = {};
    uint8_t turnCode = 0;   // low four bits of the turn code of the move into this maneuver
    uint16_t reportTag = 0; // line code of its heading line ('A', 'B', 'C', 'R')
    int16_t legIndex = -1;
    int32_t accessDistance = -1; // truck access distance of a designated road; -1 none
    int32_t stopNumber = -1;     // 1-based stop reached at its end; -1 none
    int32_t bounds[4] = {INT_MAX, INT_MAX, INT_MIN, INT_MIN}; // min x, min y, max x, max y
    RoutePoint startPoint = {};
    RoutePoint startNext = {};
    RoutePoint endPoint = {};
    RoutePoint endPrevious = {};
    RoutePoint approachPoint = {};
    RoutePoint exitPoint = {};
    RoutePoint roundaboutPoint = {};
    int16_t firstSegment = -1; // segment range in the leg's segment list
    int16_t lastSegment = -1;
    char16_t name[kNameUnits] = {};
    float extraFloat[2] = {}; // carried with the identity when split or loaded, added on merges
    int32_t extraInt[2] = {};
    CDynArray<ManeuverLink> links{kLinkGrowBy}; // in driving order
    char16_t streetName[kNameUnits] = {};
    char16_t endedRouteName[kNameUnits] = {};
    char16_t turnText[kTurnTextUnits] = {};
    char phoneme[kPhonemeBytes] = {};

    // Back to the state of a new maneuver (every field, the link list emptied).
    Maneuver* Init();
    bool IsRampOrRoundabout() const;
    static bool IsRoundaboutForm(uint8_t linkForm) { return linkForm == 1 || linkForm == 4; }
    // Storage reallocated to exactly the link count (freed for none); unchanged when that fails.
    void ShrinkLinks();
    // Fills the sign fields from the link's sign post; a ramp that is not a roundabout is named by the
    // composed exit text. Only links open in one direction carry signs for the route.
    void ReadSignPost(const ManeuverList& list, uint32_t gridId, uint16_t link, uint8_t linkForm);
};

// The four values that go with a maneuver's identity (Maneuver::extraFloat, extraInt).
struct ManeuverExtra {
    float f[2] = {};
    int32_t i[2] = {};
};

// Route numbers as the grid codes them: the number part is the low 16 bits, its type the number part
// divided by 10000.
namespace RouteNumbers {
constexpr uint32_t kNumberMask = 0xFFFF;
constexpr uint32_t kTypeDivisor = 10000;
} // namespace RouteNumbers

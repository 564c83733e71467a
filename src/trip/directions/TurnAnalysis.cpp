// The turn analysis: one leg's segments in driving order, cut into maneuvers wherever the driver needs
// an instruction. Each link's attributes are read once from the grid tables of its grid (bound again
// only when the grid changes); the junction tests read the connected links of a node only where the
// cheaper tests leave the decision open.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "dqorutil/CHeap.h"
#include "dqorutil/CNarrowString.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/GeoMath.h"
#include "dqorutil/Rounding.h"
#include "grid/GridId.h"
#include "grid/LinkAngleRecord.h"
#include "grid/LinkBaseRecord.h"
#include "grid/LinkDirectionFlagsRecord.h"
#include "grid/LinkInfoRecord.h"
#include "grid/LinkJurisdictionRecord.h"
#include "grid/LinkRouteNumRecord.h"
#include "grid/LinkRoutingRecord.h"
#include "grid/LinkTruckRecord.h"
#include "grid/NameInfoRecord.h"
#include "grid/RouteNumRecord.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "link/ConnectedLinks.h"
#include "link/EquivalentLinks.h"
#include "link/LinkAttributes.h"
#include "link/LinkModule.h"
#include "link/LinkShape.h"
#include "link/StreetNames.h"
#include "region/RegionCodes.h"
#include "region/RegionFunctions.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "region/RouteCoder.h"
#include "trip/AvoidFavorStore.h"
#include "trip/CTrip.h"
#include "trip/TripGrid.h"
#include "trip/TripModule.h"
#include "trip/TripOptions.h"
#include "trip/TripRegions.h"
#include "trip/directions/DirectionsText.h"
#include "trip/directions/ManeuverList.h"
#include "trip/directions/ManeuverPasses.h"
#include "trip/route/RouteCostParams.h"
#include "trip/route/RouteLeg.h"
#include "trip/route/TurnCodes.h"

namespace maneuverpass {

// The remainder keeps the sign of the dividend in C++, so -90 stays -90 and needs the full circle
// added to become 270.
int32_t NormaliseHeading(int32_t degrees) {
    degrees %= kFullCircle;
    return degrees < 0 ? degrees + kFullCircle : degrees;
}

// Stored headings count in steps of two degrees along the link's own direction. Driven backward,
// the link is left at its from end, so that heading is turned round: a fromHeading of 45 means 90
// degrees and gives 270.
int32_t HeadingLeaving(LinkAngleRecord angle, bool forward) {
    return forward ? NormaliseHeading(angle.toHeading * 2)
                   : NormaliseHeading(angle.fromHeading * 2 + kHalfCircle);
}

// Mirror of HeadingLeaving: a link driven backward is entered at its to end, against the stored
// heading there.
int32_t HeadingEntering(LinkAngleRecord angle, bool forward) {
    return forward ? NormaliseHeading(angle.fromHeading * 2)
                   : NormaliseHeading(angle.toHeading * 2 + kHalfCircle);
}

// First finds the heading that points away from the node, whichever end of the link lies there,
// and turns it round for arriving traffic. A link that starts here with fromHeading 45 has 90 when
// leaving and 270 when arriving.
int32_t GetLinkHeadingAtJunction(LinkAngleRecord angle, bool startsHere, bool arriving) {
    const int32_t away = startsHere ? NormaliseHeading(angle.fromHeading * 2)
                                    : NormaliseHeading(angle.toHeading * 2 + kHalfCircle);
    return arriving ? NormaliseHeading(away + kHalfCircle) : away;
}

int32_t HeadingBetween(GeoPoint from, GeoPoint to) {
    constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;
    // The cast drops the fraction of a degree, so two nearly equal directions can give the same
    // number.
    return NormaliseHeading(int32_t(GeoAngle(from, to) * kDegreesPerRadian));
}

// Groups the turn codes by how far the route deviates. The mask removes the other bits first. A
// code outside the cases gives kCategoryNone, with which AnalyseJunction returns at once.
int32_t TurnCategory(uint8_t turnCode) {
    switch (turnCode & kTurnDirectionMask) {
    case kTurnStraight:
        return kCategoryStraight;
    case kTurnKeepRight:
    case kTurnKeepLeft:
        return kCategorySlight;
    case kTurnRight:
    case kTurnSharpRight:
    case kTurnLeft:
    case kTurnSharpLeft:
        return kCategoryTurn;
    default:
        return kCategoryNone;
    }
}

// Tells whether another road at the node could be mistaken for the route. When the route goes
// nearly straight, only a branch that is itself straight ahead competes, and for a maneuver of
// class 4 or less its class must also be below 5: a straight branch of class 3 counts, one of
// class 6 does not. When the route turns, a branch is ignored only if its class is 8 and the
// maneuver's is 3 or less.
bool IsSignificantBranch(uint8_t maneuverClass, uint8_t branchClass, uint8_t code, int32_t category) {
    const uint8_t c = code & kTurnDirectionMask;
    switch (category) {
    case kCategoryStraight:
    case kCategorySlight:
        if (maneuverClass > 4) return c == kTurnStraight;
        return c == kTurnStraight && branchClass < 5;
    case kCategoryTurn:
        return maneuverClass > 3 || branchClass != 8;
    default:
        return false;
    }
}

// Leaving at 100 beside a branch at 80 gives a difference of 20 and keep left; the other way round
// it is 340 and keep right. Equal headings would always give keep left, so callers separate them
// with ResolveBranchHeadings first.
uint8_t KeepSide(int32_t leaving, int32_t branch) {
    return NormaliseHeading(leaving - branch) < kHalfCircle ? kTurnKeepLeft : kTurnKeepRight;
}

} // namespace maneuverpass

using namespace maneuverpass;
using directionstext::CopyText;
using directionstext::FoldedCompare;

namespace {

namespace Reason = ManeuverReason;

constexpr uint8_t kRampClass = Maneuver::kRampClass;
constexpr uint8_t kLocalClass = Maneuver::kLocalClass;
constexpr uint8_t kFormNone = 5; // the last link form before any junction check
constexpr uint32_t kJunctionLinks = 3;
constexpr int32_t kBendDegrees = 14;
constexpr uint32_t kRouteTypeStep = RouteNumbers::kTypeDivisor;
constexpr uint32_t kPrimaryTypeLimit = 2 * kRouteTypeStep; // number parts of route types 0 and 1
constexpr double kMilesFromKilometres = 0.621371192237334;
constexpr double kKilometresFromMiles = 1.609344;
constexpr double kPositionScale = 0.0001;
constexpr double kMinutesToThousandthsOfHour = 1000.0 / 60.0;
constexpr uint32_t kNameUnits = 64;
constexpr uint32_t kRouteTexts = 5;

// Run examines a junction only while no reason outside this set is present; any other reason
// already settles that a maneuver starts.
constexpr uint32_t kJunctionReasons =
    Reason::kToll | Reason::kRouteNumber | Reason::kStreetName | Reason::kRouteEnded;

uint32_t NumberPart(uint32_t code) {
    return code & RouteNumbers::kNumberMask;
}

// Compares the numbers with their route type taken off, so two codes that differ only by whole
// type steps count as the same number.
bool SameRouteNumber(uint32_t a, uint32_t b) {
    return NumberPart(a) % kRouteTypeStep == NumberPart(b) % kRouteTypeStep;
}

// Texts are compared over at most four characters, the length of the stored prefix.
bool SameRouteText(const char* a, const char* b) {
    return std::strncmp(a, b, 4) == 0;
}

int32_t TextLength(const char16_t* t) {
    int32_t n = 0;
    while (t[n] != 0)
        ++n;
    return n;
}

// A translated word of the directions, at most capacity - 1 characters (the key itself without a
// language).
void TranslateWord(Language* language, const char* key, char16_t* out, int32_t capacity) {
    constexpr uint32_t kTranslateFlags = 1;
    if (language != nullptr) {
        language->Translate(key, out, capacity, kTranslateFlags);
        return;
    }
    NarrowToWide(key, -1, out, capacity);
}

// The route coder's text of a route number (empty without a coder or for no number).
void RouteNumberText(const ManeuverList& list, uint32_t code, const char* text, int32_t country,
                     const char* extraText, char16_t* out, int32_t capacity) {
    // Emptied first, so each early return leaves a valid empty text.
    out[0] = 0;
    const region::RouteCoder* coder = list.Coder();
    if (coder == nullptr || code == 0) return;
    region::RouteNumber value;
    // Copies the full prefix size whatever the text's length, so the caller's buffer must hold at
    // least that many bytes.
    std::memcpy(value.prefix, text, sizeof value.prefix);
    value.code = code;
    CNarrowString narrow;
    if (!coder->CodeToText(value, narrow, country & 0xFF, extraText)) return;
    if (!NarrowToWide(narrow.GetBuffer(), -1, out, capacity)) out[0] = 0;
}

// What the analysis reads of one link.
struct LinkFacts {
    uint32_t gridId = 0;
    uint16_t link = 0;
    LinkBaseRecord base{};
    int32_t country = 0;
    int32_t state = 0;
    char countryText[4] = {};
    uint8_t linkForm = 0;
    uint8_t toll = 0;
    uint8_t roadClass = 0;
    uint8_t nameCount = 0;
    int32_t routeCount = 0;
    // Filled by ReadRouteNumbers in sorted order; only the first routeCount entries are valid.
    uint32_t routes[3] = {};
    char routeTexts[3][kRouteTexts] = {};
    // The route number the road is followed under, chosen by ChoosePrimary from the link's own
    // numbers and the previous link's choice.
    uint32_t primary = 0;
    char primaryText[kRouteTexts] = {};
    char16_t streetName[kNameUnits] = {};
    NameInfoRecord identity{};
    LinkAngleRecord angle{};
    LinkJurisdictionRecord jurisdictionRow{};
    LinkTruckRecord truck{};
    uint16_t access = 0;
    // Holds -1 for a link that the avoided roads mark, so it is signed here and cast when compared
    // with the maneuver's value.
    int8_t hazmat = 0;

    bool IsRamp() const { return roadClass == kRampClass; }
    bool IsRoundabout() const { return Maneuver::IsRoundaboutForm(linkForm); }
    // Compares the whole code including its route type, which is stricter than SameRouteNumber.
    bool HasRoute(uint32_t code, const char* text) const {
        for (int32_t i = 0; i < routeCount; ++i)
            if (routes[i] == code && SameRouteText(routeTexts[i], text)) return true;
        return false;
    }
};

// The table views of one grid, bound when the grid changes.
struct GridTables {
    // Starts at an id meant for no grid, so that the first Bind does its work.
    uint32_t gridId = 0xFFFFFFFFu;
    GridRef grid;
    LinkBaseView base;
    LinkRoutingView routing;
    LinkInfoView info;
    LinkRouteNumView linkRoutes;
    RouteNumView routes;
    LinkJurisdictionView jurisdiction;
    LinkAngleView angle;
    LinkTruckView truck;

    // Binds all views to one grid and does nothing if that grid was the last one asked for. The id
    // is stored before the grid is opened, so a grid that fails to open is not tried again until
    // another one has been bound.
    void Bind(uint32_t id) {
        if (id == gridId) return;
        gridId = id;
        GridTableView* views[] = {&base,   &routing,      &info,  &linkRoutes,
                                  &routes, &jurisdiction, &angle, &truck};
        // Reset before the grid is opened, so a failure leaves unbound views instead of views on
        // the previous grid.
        for (GridTableView* v : views)
            v->Reset();
        if (Trip_OpenGrid(id, grid) != kGridDone) {
            // Without a blob LinksAtNode reports no links, and the junction tests then see no
            // choice of road.
            grid.SetBlob(nullptr);
            return;
        }
        for (GridTableView* v : views)
            grid.BindTable(*v);
    }
};

// The route numbers of a link, repeated ones and those that count as none left out, in order.
void ReadRouteNumbers(const GridTables& t, uint16_t link, LinkFacts& f) {
    const LinkRouteNumRecord row = t.linkRoutes.Get(link);
    f.routeCount = 0;
    for (uint16_t r : row.routeRows) {
        const RouteNumRecord rn = t.routes.Get(r);
        const uint32_t code = uint32_t(rn.code);
        // A number part that is an exact multiple of the type step has a type but no number, so it
        // counts as none.
        if (code == 0 || NumberPart(code) % kRouteTypeStep == 0) continue;
        f.routes[f.routeCount] = code;
        std::memcpy(f.routeTexts[f.routeCount], rn.prefix, 4);
        // The record's prefix has four bytes and the buffer five, the last of them for the
        // terminator.
        f.routeTexts[f.routeCount][4] = 0;
        ++f.routeCount;
    }
    // The order matters to the callers: ChoosePrimary and the junction test treat entry 0 as the
    // link's first number.
    SortRouteNumbers(f.routeCount, f.routes, f.routeTexts);
}

// The primary route number stays while the link carries it; the link's first number takes over when
// there is none yet, when the primary left, or when the first number is of a lower route type.
void ChoosePrimary(LinkFacts& f, uint32_t primary, const char* primaryText) {
    // Begins with the previous link's choice, so that a road with several numbers does not switch
    // between them from link to link.
    f.primary = primary;
    std::memcpy(f.primaryText, primaryText, kRouteTexts);
    if (f.routeCount == 0) {
        f.primary = 0;
        f.primaryText[0] = 0;
        return;
    }
    const uint32_t first = f.routes[0];
    const bool among = primary != 0 && f.HasRoute(primary, primaryText);
    // Only types 0 and 1 can push out a number that is still carried: a first number of type 1
    // replaces a primary of type 2, but one of type 2 does not replace a primary of type 3.
    const bool lowerType = first != 0 && NumberPart(first) < kPrimaryTypeLimit &&
                           NumberPart(first) / kRouteTypeStep < NumberPart(primary) / kRouteTypeStep;
    if (primary == 0 || !among || lowerType) {
        f.primary = first;
        std::memcpy(f.primaryText, f.routeTexts[0], kRouteTexts);
    }
}

// Covers street type, prefix and suffix only; Compare checks the street name itself separately.
bool SameIdentity(const NameInfoRecord& a, const NameInfoRecord& b) {
    return a.streetType == b.streetType && a.prefix == b.prefix && a.suffix == b.suffix;
}

NameInfoRecord ClearedIdentity() {
    return NoRoadIdentity();
}

// The connected links of a node in the grid held by tables (drivable away from it when asked).
uint32_t LinksAtNode(const GridTables& t, uint16_t link, uint16_t node, ConnectedLinkArray& out,
                     bool departing) {
    // Zero is below kJunctionLinks, so callers handle an unopened grid like a node without a
    // choice.
    if (!t.grid.HasGrid()) return 0;
    return Link_GetConnectedLinks(t.grid, link, node, out, departing);
}

// Reads through the bound tables if the link lies in their grid; otherwise the other grid is
// opened for this one angle.
LinkAngleRecord AngleOf(uint32_t gridId, uint16_t link, const GridTables& t) {
    if (gridId == t.gridId) return t.angle.Get(link);
    GridRef grid;
    LinkAngleView view;
    if (Trip_OpenGrid(gridId, grid) == kGridDone) grid.BindTable(view);
    return view.Get(link);
}

int32_t FindConnected(const ConnectedLinkArray& links, uint32_t gridId, uint16_t link) {
    for (uint32_t i = 0; i < links.Count(); ++i) {
        const ConnectedLink c = links.At(i);
        if (uint32_t(c.grid) == gridId && c.link == link) return int32_t(i);
    }
    return -1;
}

// The connected link that stands for (gridId, link): itself, or the same road on another level.
int32_t FindConnectedAcrossLevels(const ConnectedLinkArray& links, uint32_t gridId, uint16_t link) {
    const int32_t direct = FindConnected(links, gridId, link);
    // The direct match comes first, which saves looking up equivalent links in the usual case.
    if (direct >= 0) return direct;
    CDynArray<LinkRef> same;
    // Needed where the route changes grid level at the node: the next segment then names the road
    // by another grid and link than the node's own list does.
    Link_GetEquivalentLinks(gridId, link, same, EquivalentLinks::kLevel0);
    for (uint32_t i = 0; i < same.Count(); ++i) {
        const int32_t k = FindConnected(links, uint32_t(same[i].gridId), same[i].link);
        if (k >= 0) return k;
    }
    return -1;
}

int32_t JunctionHeadingOf(const ConnectedLink& c, const GridTables& t, bool arriving) {
    return GetLinkHeadingAtJunction(AngleOf(uint32_t(c.grid), c.link, t), c.startsHere != 0, arriving);
}

// A point of a link near the junction: the second shape point from the junction, or its far end.
GeoPoint PointNearJunction(const ConnectedLink& c) {
    CDynArray<GeoPoint> points;
    GridRef grid;
    if (Trip_OpenGrid(uint32_t(c.grid), grid) != kGridDone) return c.far;
    const uint32_t n = Link_GetShapePoints(points, grid, c.link, nullptr);
    // A link of two points or fewer has no shape point between its ends, so its far end gives the
    // direction.
    if (n <= 2) return c.far;
    // Points run from the link's start to its end. For a link of five points that ends at the
    // junction, the neighbour is index 3.
    return c.startsHere ? points[1] : points[n - 2];
}

} // namespace

// Separates two links whose headings came out equal, by comparing the directions to a point near
// the junction and moving b by one degree. With headings of 90 for both and near points at 90 for
// a and 92 for b, b becomes 91, and KeepSide(90, 91) then gives keep right. If the near points
// agree as well, b becomes 89 and the result is keep left.
void maneuverpass::ResolveBranchHeadings(const ConnectedLinkArray& links, int32_t a, int32_t b,
                                         int32_t* headingB) {
    const ConnectedLink la = links.At(uint32_t(a));
    const ConnectedLink lb = links.At(uint32_t(b));
    const int32_t da = HeadingBetween(la.near, PointNearJunction(la));
    const int32_t db = HeadingBetween(lb.near, PointNearJunction(lb));
    *headingB = NormaliseHeading(*headingB + (db > da ? 1 : -1));
}

bool ManeuverList::IsSignificantBranch(const Maneuver& m, uint8_t branchClass, uint8_t code,
                                       int32_t category) {
    return maneuverpass::IsSignificantBranch(m.roadClass, branchClass, code, category);
}

namespace {

// Hazardous-material restriction types that count; others read as none.
bool IsHazmatType(int32_t t) {
    switch (t) {
    case 4:
    case 5:
    case 10:
    case 14:
    case 15:
    case 18:
    case 19:
    case 21:
    case 24:
    case 25:
    case 26:
    case 30:
    case 31:
        return true;
    default:
        return false;
    }
}

// The hazmat restriction type of a link: -1 where the avoided roads mark the link (flag 8).
int8_t HazmatTypeOf(uint32_t gridId, uint16_t link, const LinkTruckRecord& truck) {
    constexpr uint32_t kHazmatAvoidFlag = 8;
    const int8_t t = int8_t(truck.truckRouteType);
    // A link without a restriction type returns before the store is asked, so an avoid mark alone
    // does not make it a hazmat link.
    if (t == 0) return 0;
    if (AvoidFavorStore* store = Trip_GetAvoidFavorStore())
        if (store->GetLinkFlags(gridId, link, kHazmatAvoidFlag) != 0) return -1;
    // Other types read as none, so that they cannot cut a maneuver.
    return IsHazmatType(t) ? t : 0;
}

// What the truck rules of the directions read of the trip once per leg.
struct TruckRules {
    static constexpr uint8_t kNationalNetwork = 0x1;
    static constexpr uint8_t kSecondDesignation = 0x2;
    static constexpr uint8_t kCommercialProhibited = kTruckFlagClosed; // closed to trucks
    static constexpr uint8_t kFiftyThreeFoot = 0x80;
    static constexpr int32_t kIllinoisWeight = 7328;
    static constexpr int32_t kPrairieWeight = 7604;
    static constexpr int32_t kDefaultWeightKind = 3;

    // Stays false unless the cost parameters say truck; Bits then returns 0 for each link.
    bool truck = false;
    bool nationalNetwork = false;
    bool fiftyThree = false;
    int32_t hazType = 0;
    int32_t height = 0, weight = 0, length = 0, width = 0;
    int32_t weightClass = 0;
    int32_t us = 0, ca = 0, il = 0, mb = 0, sk = 0;

    // Must run before the first link is read, because ReadLink and Compare depend on hazType and
    // the vehicle flag.
    void Read(const CTrip* trip) {
        if (trip == nullptr) return;
        const RouteCostParams* params = trip->CostParams();
        truck = params != nullptr && params->VehicleType() == uint32_t(VehicleType::kTruck);
        nationalNetwork = trip->GetOption(TripOption::kNationalNetwork) != 0;
        fiftyThree = trip->GetOption(TripOption::kFiftyThreeFootRouting) != 0;
        hazType = trip->GetOption(TripOption::kHazType);
        height = trip->GetOption(TripOption::kHeight);
        weight = trip->GetOption(TripOption::kWeight);
        length = trip->GetOption(TripOption::kLength);
        width = trip->GetOption(TripOption::kWidth);
        weightClass = trip->GetWeightClass();
        // The jurisdiction numbers stay 0 for other vehicles, which saves the lookups.
        if (!truck) return;
        us = Region_FindJurisdictionW(nullptr, "US", region::kFormShortCode, region::kSpaceCountry);
        ca = Region_FindJurisdictionW(nullptr, "CA", region::kFormShortCode, region::kSpaceCountry);
        il = Region_FindJurisdictionW(nullptr, "IL", region::kFormState, region::kSpaceState);
        mb = Region_FindJurisdictionW(nullptr, "MB", region::kFormState, region::kSpaceState);
        sk = Region_FindJurisdictionW(nullptr, "SK", region::kFormState, region::kSpaceState);
    }

    // The tests for a positive number keep a failed lookup from matching a link whose country or
    // state is 0.
    bool Illinois(const LinkFacts& f) const { return us > 0 && f.country == us && il > 0 && f.state == il; }
    bool Prairies(const LinkFacts& f) const {
        return ca > 0 && f.country == ca && ((mb > 0 && f.state == mb) || (sk > 0 && f.state == sk));
    }

    // The truck restriction bits (TruckFlag) of a link for this truck; 0 for other vehicles.
    uint32_t Bits(const LinkFacts& f) const {
        if (!truck) return 0;
        const uint8_t d = f.truck.truckFlags;
        uint32_t bits = 0;
        // For country texts beginning with NA the access bits are tested against the truck's
        // weight class; elsewhere one of the two truck network bits is enough.
        if (f.countryText[0] == 'N' && f.countryText[1] == 'A') {
            if ((f.access & uint32_t(weightClass)) == 0) bits |= TruckFlag::kClosed;
        } else if ((f.access & (kAccessTruckNetworkA | kAccessTruckNetworkB)) == 0) {
            bits |= TruckFlag::kClosed;
        }
        if (d & kCommercialProhibited) bits |= TruckFlag::kCommercialProhibited;
        if (LinkTruck::TestLimitA(f.truck, f.jurisdictionRow, height)) bits |= TruckFlag::kHeight;
        const region::RegionTables* tables = GetRegionTables();
        const int32_t defaultWeight = tables ? tables->GetTruckDefault(f.country, kDefaultWeightKind) : 0;
        // The three weight tests set the same bit, so the first that holds ends the chain: the
        // limit of the link, then the country's default, then the Illinois and prairie rule.
        if (LinkTruck::TestLimitD(f.truck, f.jurisdictionRow, weight)) {
            bits |= TruckFlag::kWeight;
        } else if (defaultWeight > 0 && defaultWeight != region::kNoTruckLimit && defaultWeight < weight) {
            bits |= TruckFlag::kWeight;
        } else if (!nationalNetwork && !fiftyThree && f.roadClass < 5 &&
                   (d & (kSecondDesignation | kNationalNetwork)) == 0) {
            if ((Illinois(f) && (weight < 0 || weight > kIllinoisWeight)) ||
                (Prairies(f) && (weight < 0 || weight > kPrairieWeight)))
                bits |= TruckFlag::kWeight;
        }
        if (LinkTruck::TestLimitB(f.truck, f.jurisdictionRow, length)) bits |= TruckFlag::kLength;
        if (LinkTruck::TestLimitC(f.truck, f.jurisdictionRow, width)) bits |= TruckFlag::kWidth;
        // Ramps are exempt from the designation bits, as otherwise the way on or off a designated
        // road would be flagged.
        if (!f.IsRamp()) {
            // The 53-foot option takes precedence over the national network option, and with it
            // any of the three designations will do.
            if (!fiftyThree) {
                if (nationalNetwork && (d & kNationalNetwork) == 0) bits |= TruckFlag::kNotNationalNetwork;
            } else if ((d & (kFiftyThreeFoot | kSecondDesignation | kNationalNetwork)) == 0) {
                bits |= TruckFlag::kNot53Foot;
            }
        }
        return bits;
    }

    // The access distance of the designated road the link is, -1 for none.
    static int32_t AccessDistance(const LinkFacts& f, uint32_t bits) {
        if (bits & TruckFlag::kNotDesignated) return -1;
        const uint8_t d = f.truck.truckFlags;
        // The first designation found decides: a link with both bits 0x1 and 0x2 is of kind 1.
        const int32_t kind = (d & kNationalNetwork)     ? 1
                             : (d & kSecondDesignation) ? 2
                             : (d & kFiftyThreeFoot)    ? 3
                                                        : 0;
        const region::RegionTables* tables = GetRegionTables();
        if (kind == 0 || tables == nullptr) return -1;
        const int32_t value = tables->GetAccessRuleValue(f.state, kind);
        // A negative rule value becomes -1, the mark by which RunAccessPass knows that a maneuver
        // is no designated road.
        return value >= 0 ? value : -1;
    }

    // The bits and smallest limits met on the maneuver.
    void Apply(Maneuver& m, const LinkFacts& f, uint32_t bits) const {
        // Set before the early return, because a designated road usually has no restriction bits
        // and would otherwise lose its distance. Each link overwrites the value, so the maneuver
        // ends up with that of its last link.
        m.accessDistance = AccessDistance(f, bits);
        if (bits == 0 || bits == m.truckFlags) return;
        m.truckFlags |= bits;
        const auto smaller = [](int32_t& limit, uint8_t value) {
            // Zero stands for no posted limit and must not win as the smallest.
            if (value != 0 && value < limit) limit = value;
        };
        smaller(m.heightLimit, f.truck.heightLimit);
        smaller(m.lengthLimit, f.truck.lengthLimit);
        smaller(m.widthLimit, f.truck.widthLimit);
        m.weightLimit = Illinois(f)   ? kIllinoisWeight
                        : Prairies(f) ? kPrairieWeight
                                      : int32_t(f.truck.weightLimit);
    }
};

// One call of the analysis: the leg, what it carries from the previous leg and what it keeps from
// link to link.
class LegAnalysis {
public:
    // Break clock and road identity are references and the name is the caller's buffer, so what
    // one leg leaves there is what the next starts with. The name length is raised to at least 1
    // to leave room for a terminator.
    LegAnalysis(ManeuverList& list, CTrip* trip, RouteLeg& leg, int32_t legIndex, bool continuing,
                double& breakClock, NameInfoRecord& identity, char16_t* previousName, int32_t nameLength)
        : m_list(list), m_trip(trip), m_leg(leg), m_legIndex(legIndex), m_continuing(continuing),
          m_breakClock(breakClock), m_identity(identity), m_previousName(previousName),
          m_nameLength(nameLength > 0 ? nameLength : 1) {}

    void Run(uint32_t startSegment, uint32_t segmentLimit);

private:
    void SetUp();
    void ReadLink(const RouteSegment& s, LinkFacts& f);
    Maneuver* Make(uint32_t reasons, const RouteSegment& s, const LinkFacts& f);
    uint32_t Compare(uint32_t i, const RouteSegment* seg, const LinkFacts& f);
    uint8_t TurnCode(uint32_t i, const RouteSegment* seg, const LinkFacts& f) const;
    void AnalyseJunction(uint32_t i, const RouteSegment* seg, const LinkFacts& f, uint32_t* reasons,
                         uint8_t* code);
    void AnalyseRampEntry(const RouteSegment* seg, uint32_t i, const LinkFacts& f, uint8_t* code);
    uint32_t CheckLinkTypeJunction(uint32_t reasons, uint8_t linkForm, uint32_t i, const RouteSegment* seg);
    void Accumulate(uint32_t i, const RouteSegment* seg, uint32_t count, const LinkFacts& f);
    void Finish();
    void AppendCurrent();
    void AddStopWait(int32_t stop);
    void CollectRestrictedLinks();
    bool Condensed() const { return m_list.condensed != 0; }
    // The tables of a grid: the analysis's own while they hold it (the previous segment nearly always
    // lies in the grid of the current one), else scratch bound to it.
    const GridTables& TablesOf(uint32_t gridId, GridTables& scratch) const {
        // The result may refer to scratch, so scratch has to outlive the use of the returned
        // tables.
        if (gridId == m_tables.gridId) return m_tables;
        scratch.Bind(gridId);
        return scratch;
    }
    bool StateAsAbbrev() const;
    const char16_t* LocalName();
    const char16_t* RampName();

    ManeuverList& m_list;
    CTrip* m_trip;
    RouteLeg& m_leg;
    int32_t m_legIndex;
    // True while m_current is the list's last maneuver, taken over from the previous leg. It must
    // then be neither appended again nor freed here.
    bool m_continuing;
    double& m_breakClock;
    NameInfoRecord& m_identity;
    char16_t* m_previousName;
    int32_t m_nameLength;

    GridTables m_tables;
    // The maneuver being filled. Unless m_continuing is set it belongs to this object until
    // AppendCurrent or SplitForBreaks hands it to the list.
    Maneuver* m_current = nullptr;
    // The passes in Finish start here, so maneuvers of earlier legs stay untouched, apart from a
    // continued one.
    uint32_t m_firstIndex = 0;
    LinkFacts m_prev;
    bool m_havePrev = false;
    uint32_t m_primary = 0;
    char m_primaryText[kRouteTexts] = {};
    // A new route number that was not announced because the street name stayed the same. It is
    // remembered so that later links with that number do not cut the maneuver either; a new
    // maneuver clears the flag.
    uint32_t m_absorbed = 0;
    char m_absorbedText[kRouteTexts] = {};
    bool m_hasAbsorbed = false;
    // The number that ended at the current link, or 0. Run sets it before Compare reads it.
    uint32_t m_ended = 0;
    char m_endedText[kRouteTexts] = {};
    uint8_t m_lastForm = kFormNone;
    // Stands in for links without a usable state; it starts as the state of the leg's first stop
    // if that is known.
    int32_t m_lastState = 0;
    bool m_endLocal = false;
    bool m_countriesAsStates = false;
    const RoutePoint* m_points = nullptr;
    uint32_t m_pointCount = 0;
    TruckRules m_truck;
    // Worked out by Compare and applied by Run to whichever maneuver the link ends up in.
    uint32_t m_truckBits = 0;
    char16_t m_localName[kNameUnits] = {};
    char16_t m_rampName[kNameUnits] = {};
};

// Translated on first use and kept for the rest of the leg.
const char16_t* LegAnalysis::LocalName() {
    if (m_localName[0] == 0)
        TranslateWord(m_list.LanguageObject(), "Local", m_localName, int32_t(kNameUnits));
    return m_localName;
}

const char16_t* LegAnalysis::RampName() {
    if (m_rampName[0] == 0) TranslateWord(m_list.LanguageObject(), "Ramp", m_rampName, int32_t(kNameUnits));
    return m_rampName;
}

bool LegAnalysis::StateAsAbbrev() const {
    return !m_countriesAsStates;
}

void LegAnalysis::ReadLink(const RouteSegment& s, LinkFacts& f) {
    m_tables.Bind(s.gridId);
    // The caller's struct may hold an earlier link, so all fields and texts are reset.
    f = LinkFacts{};
    f.gridId = s.gridId;
    f.link = s.link;
    f.base = m_tables.base.Get(s.link);
    const LinkJurisdictionRecord j = m_tables.jurisdiction.Get(s.link);
    f.jurisdictionRow = j;
    f.truck = m_tables.truck.Get(s.link);
    f.access = m_tables.routing.Get(s.link).access;
    if (m_truck.hazType != 0) f.hazmat = HazmatTypeOf(s.gridId, s.link, f.truck);
    f.country = j.country;
    f.state = j.jurisdiction;
    const region::RegionTables* regions = GetRegionTables();
    // A link without a state, or with one that has no abbreviation, takes over the last known
    // state. Otherwise such a gap in the data would look like a border.
    if (f.state == 0 || (regions && !regions->StateHasAbbrev(f.state))) f.state = m_lastState;
    if (f.country > 0)
        Region_GetJurisdictionText(nullptr, f.country, region::kSpaceCountry, region::kFormRegion,
                                   f.countryText, int32_t(sizeof f.countryText));
    f.linkForm = uint8_t(f.base.Form());
    f.toll = m_tables.routing.Get(s.link).routingFlags & 0x01;
    // The class comes from the route segment, not from the grid tables.
    f.roadClass = s.roadClass;
    f.nameCount = uint8_t(m_tables.info.Get(s.link).NameCount());
    ReadRouteNumbers(m_tables, s.link, f);
    // Has to follow ReadRouteNumbers, and uses the primary that Run stored after the previous
    // link.
    ChoosePrimary(f, m_primary, m_primaryText);
    StreetNameOptions options;
    Link_GetStreetNameW(m_tables.grid, s.link, f.streetName, int32_t(kNameUnits) - 1, options);
    GetRoadIdentity(f.identity, m_tables.grid, s.link);
    f.angle = m_tables.angle.Get(s.link);
}

Maneuver* LegAnalysis::Make(uint32_t reasons, const RouteSegment& s, const LinkFacts& f) {
    Maneuver* m =
        m_list.MakeManeuver(reasons, s.oneWay, StateAsAbbrev(), f.countryText, f.country, f.state, f.toll,
                            f.roadClass, f.linkForm, f.primary, f.primaryText, f.gridId, f.link);
    // The leg index is set here, because MakeManeuver is not told about it.
    if (m) m->legIndex = int16_t(m_legIndex);
    return m;
}

// Confirms a change of link form only where the node offers a choice. The new form is remembered
// even if the reason is taken back, so that the following links of this form are not tested again.
uint32_t LegAnalysis::CheckLinkTypeJunction(uint32_t reasons, uint8_t linkForm, uint32_t i,
                                            const RouteSegment* seg) {
    if (m_lastForm == linkForm) return reasons;
    reasons |= Reason::kLinkForm;
    m_lastForm = linkForm;
    if (i >= 1 && m_havePrev) {
        const RouteSegment& p = seg[i - 1];
        // The node where the previous link was left: its to node when driven forward, its from
        // node otherwise.
        const uint16_t node = p.forward ? m_prev.base.toNode : m_prev.base.fromNode;
        GridTables scratch;
        const GridTables& t = TablesOf(p.gridId, scratch);
        ConnectedLinkArray links;
        if (LinksAtNode(t, p.link, node, links, true) < kJunctionLinks) reasons &= ~Reason::kLinkForm;
    }
    return reasons;
}

// Collects the reasons for which this link cannot simply go on in the current maneuver; 0 means
// that it can. It also updates the absorbed route number, the last link form and the truck bits,
// so it has to run exactly once per link and in driving order.
uint32_t LegAnalysis::Compare(uint32_t i, const RouteSegment* seg, const LinkFacts& f) {
    const Maneuver& m = *m_current;
    const bool mRamp = m.roadClass == kRampClass;
    const bool mRoundabout = Maneuver::IsRoundaboutForm(m.linkForm);
    uint32_t r = 0;
    // A border through a roundabout does not cut its ring into two roundabouts (two exit counts, the
    // first naming no exit road): the crossing is marked on the road the ring leads onto, which is
    // compared with the country and state where the ring was entered.
    const bool inRing = mRoundabout && f.IsRoundabout();
    // Zero means unknown on either side, and an unknown country or state is not taken for a
    // border.
    if (!inRing && f.country != m.country && f.country != 0 && m.country != 0) r |= Reason::kCountry;
    if (!inRing && f.state != m.state && f.state != 0 && m.state != 0) r |= Reason::kState;
    if (f.toll != m.toll) r |= Reason::kToll;

    // Route number.
    if (!SameRouteNumber(f.primary, m.routeNumber) || !SameRouteText(f.primaryText, m.routeText)) {
        r |= Reason::kRouteNumber;
        // On classes 1 and 2 a change of number counts even if the street name stays the same.
        const bool major = f.roadClass == 1 || f.roadClass == 2;
        // Only the length of the shorter name is compared, so "Main St" and "Main St N" count as
        // the same street.
        const int32_t shorter = std::min(TextLength(f.streetName), TextLength(m_previousName));
        if (!major && f.streetName[0] != 0 && m_previousName[0] != 0 &&
            FoldedCompare(f.streetName, m_previousName, shorter) == 0) {
            r &= ~Reason::kRouteNumber;
            m_absorbed = f.primary;
            std::memcpy(m_absorbedText, f.primaryText, kRouteTexts);
            m_hasAbsorbed = true;
        } else if (!major && m_hasAbsorbed && SameRouteNumber(f.primary, m_absorbed) &&
                   SameRouteText(f.primaryText, m_absorbedText)) {
            // The number was absorbed earlier in this maneuver, so it stays quiet even on a link
            // whose name no longer matches.
            r &= ~Reason::kRouteNumber;
        } else if ((mRamp || mRoundabout) && f.IsRamp()) {
            // Numbers that change between the links of a ramp or roundabout are no news to the
            // driver.
            r &= ~Reason::kRouteNumber;
        }
    }
    // A number that ends is reported only if no other number change is, and not on or next to a
    // ramp.
    if (!Condensed() && !(r & Reason::kRouteNumber) && m_ended != 0 && !mRamp && !f.IsRamp())
        r |= Reason::kRouteEnded;

    // Link form.
    if (!Condensed() && !(r & Reason::kRouteNumber)) {
        // A change to or from form 2 cuts at once, whereas one to or from form 3 must also lie at
        // a node with a choice of roads.
        if ((f.linkForm == 2) != (m.linkForm == 2)) {
            r |= Reason::kLinkForm;
        } else if ((f.linkForm == 3) != (m.linkForm == 3)) {
            r = CheckLinkTypeJunction(r, f.linkForm, i, seg);
        }
    }
    // Outside the condensed test above, so roundabouts begin and end a maneuver in both modes.
    if (f.IsRoundabout() != mRoundabout) r |= Reason::kLinkForm;

    // Ramp.
    if (!(f.roadClass == m.roadClass && f.IsRoundabout() == mRoundabout)) {
        if (f.IsRamp()) {
            // The outer test already excludes a link with the maneuver's own class and roundabout
            // state, so a ramp going on as a ramp does not get here. Coming off a ramp counts only
            // if the new road has a name or a number; coming off a roundabout does in any case.
            r |= Reason::kRamp;
        } else if ((mRamp || mRoundabout) && (f.nameCount != 0 || f.primary != 0 || mRoundabout)) {
            r |= Reason::kRamp;
        }
    }

    // Street name.
    bool nameChanged = true;
    if (i == 0 && !m_continuing) {
        // The first link of a fresh leg has no road before it to differ from.
        nameChanged = false;
    } else if (FoldedCompare(f.streetName, m_previousName, -1) == 0 && SameIdentity(f.identity, m_identity)) {
        nameChanged = false;
    } else if (f.primary != 0 && m_havePrev && NumberPart(f.primary) == NumberPart(m_prev.primary)) {
        // The road goes on under the same number, so a new name beside it needs no instruction.
        nameChanged = false;
    }
    if (nameChanged && (mRamp || mRoundabout) && f.IsRamp()) nameChanged = false;
    // Going straight on from one street into another of class 3 or more is not announced for the
    // name alone.
    if (nameChanged && i > 0 && (seg[i - 1].turnCode & kTurnDirectionMask) == kTurnStraight &&
        f.roadClass > 2)
        nameChanged = false;
    if (nameChanged) r |= Reason::kStreetName;

    // The full code is compared here, without the direction mask used above.
    if (i > 0 && seg[i - 1].turnCode == kTurnAround) r |= Reason::kTurnAround;
    if (m_truck.hazType != 0 && f.hazmat != int8_t(m.hazmatType)) r |= Reason::kHazmat;
    // The truck bits of the link: none on the leg's first segment.
    m_truckBits = i == 0 ? 0 : m_truck.Bits(f);
    // A change in the truck bits cuts by itself. If the link is cut for another reason and has
    // bits, this reason is added so that the new maneuver is marked as well.
    if ((m_truckBits != 0 && r != 0) || m_truckBits != m.truckFlags) r |= Reason::kTruckState;
    return r;
}

// Gives the turn from segment i - 1 into segment i, so i must be at least 1 and m_prev must hold
// the previous link.
uint8_t LegAnalysis::TurnCode(uint32_t i, const RouteSegment* seg, const LinkFacts& f) const {
    const RouteSegment& p = seg[i - 1];
    const RouteSegment& s = seg[i];
    const uint8_t stored = p.turnCode & kTurnDirectionMask;
    // A direction stored with the route wins over one worked out from headings.
    if (stored != 0) return stored;
    int32_t h1 = HeadingLeaving(m_prev.angle, p.forward != 0);
    int32_t h2 = HeadingEntering(f.angle, s.forward != 0);
    if (m_points != nullptr && s.shapeIndex < m_pointCount) {
        const RoutePoint here = m_points[s.shapeIndex];
        // A position other than 0 or 10000 means that the link is left partway along. The heading
        // at its end does not apply there, so the direction of the last shape step is taken.
        if (p.exitPosition != 0 && p.exitPosition != 10000 && s.shapeIndex >= 1) {
            const RoutePoint before = m_points[s.shapeIndex - 1];
            h1 = HeadingBetween(GeoPoint{before.x, before.y}, GeoPoint{here.x, here.y});
        }
        // The same for a link that is entered partway along, using the first shape step after the
        // turn.
        if (s.entryPosition != 0 && s.entryPosition != 10000 && s.shapeIndex + 1u < m_pointCount) {
            const RoutePoint next = m_points[s.shapeIndex + 1];
            h2 = HeadingBetween(GeoPoint{here.x, here.y}, GeoPoint{next.x, next.y});
        }
    }
    return ClassifyTurnAngle(h1, h2, 0, kTurnAngleDefault);
}

// Decides whether the roads at a node make an instruction necessary, and may both add and remove
// reasons. The cheap count of links comes first; headings and route numbers of branches are read
// only if there are at least three.
void LegAnalysis::AnalyseJunction(uint32_t i, const RouteSegment* seg, const LinkFacts& f, uint32_t* reasons,
                                  uint8_t* code) {
    const int32_t category = TurnCategory(*code);
    if (category == kCategoryNone) return;
    const RouteSegment& p = seg[i - 1];
    const bool prevBase = GridLevel(p.gridId) == 0;
    GridTables scratch;
    const GridTables& t = TablesOf(p.gridId, scratch);
    const uint16_t node = p.forward ? m_prev.base.toNode : m_prev.base.fromNode;
    ConnectedLinkArray links;
    const uint32_t n = LinksAtNode(t, p.link, node, links, true);
    if (n < kJunctionLinks) {
        // A real turn keeps its reasons even without a choice of roads.
        if (category == kCategoryTurn) return;
        if (prevBase) *reasons &= ~Reason::kStreetName;
        // There is no other way to go, so on classes above 2 the new number is absorbed instead of
        // announced, just as Compare does for an unchanged name.
        if (f.roadClass > 2 && (*reasons & Reason::kRouteNumber)) {
            *reasons &= ~Reason::kRouteNumber;
            m_absorbed = f.primary;
            std::memcpy(m_absorbedText, f.primaryText, kRouteTexts);
            m_hasAbsorbed = true;
        }
        return;
    }
    const int32_t arrivingIndex = FindConnected(links, p.gridId, p.link);
    const int32_t leavingIndex = FindConnectedAcrossLevels(links, f.gridId, f.link);
    // Without both of the route's own links no branch can be judged, so reasons and code stay as
    // they are.
    if (arrivingIndex < 0 || leavingIndex < 0) return;
    const int32_t arriving = JunctionHeadingOf(links.At(uint32_t(arrivingIndex)), t, true);
    const int32_t leaving = JunctionHeadingOf(links.At(uint32_t(leavingIndex)), t, false);
    // Ramps count as branches only when the route comes from class 1 or from a ramp and does not
    // go on in class 1. Elsewhere each exit passed would become a maneuver.
    const bool rampsCount = f.roadClass != 1 && (m_prev.roadClass == 1 || m_prev.IsRamp());
    // The route's own bend, the smaller angle between the two headings.
    const int32_t bend = HeadingDifference(arriving, leaving);
    const Maneuver& m = *m_current;
    for (uint32_t k = 0; k < n; ++k) {
        if (int32_t(k) == arrivingIndex || int32_t(k) == leavingIndex) continue;
        const ConnectedLink b = links.At(k);
        if (b.roadClass == kRampClass && !rampsCount) continue;
        int32_t branch = JunctionHeadingOf(b, t, false);
        const uint8_t c = ClassifyTurnAngle(arriving, branch, 0, kTurnAngleDefault);
        bool significant = ManeuverList::IsSignificantBranch(m, b.roadClass, c, category);
        // A branch to one side that carries the maneuver's own route number as its first could
        // draw away a driver who follows that number.
        if (!significant && (c == kTurnKeepLeft || c == kTurnKeepRight) && m.routeNumber != 0) {
            GridTables branchScratch;
            const GridTables& bt = TablesOf(uint32_t(b.grid), branchScratch);
            LinkFacts bf;
            ReadRouteNumbers(bt, b.link, bf);
            significant = bf.routeCount > 0 && bf.routes[0] == m.routeNumber &&
                          SameRouteText(bf.routeTexts[0], m.routeText);
        }
        // When the route itself bends by more than 14 degrees, a branch whose class number is no
        // higher than the maneuver's is enough, unless it is a local road.
        if (!significant && bend > kBendDegrees && b.roadClass != kLocalClass && b.roadClass <= m.roadClass)
            significant = true;
        // The first significant branch settles it. The cut is then given as a junction, which
        // replaces the reason that a route number ended.
        if (!significant) continue;
        *reasons = (*reasons & ~Reason::kRouteEnded) | Reason::kJunction;
        if (f.IsRamp()) *reasons |= Reason::kRamp;
        // Straight on would not tell two roads ahead apart, so it becomes keep left or keep right,
        // depending on the side of the branch on which the route leaves.
        if ((*code & kTurnDirectionMask) == kTurnStraight) {
            // Equal headings would always come out as keep left, so the shapes of the two links
            // decide instead.
            if (branch == leaving) ResolveBranchHeadings(links, leavingIndex, int32_t(k), &branch);
            *code = KeepSide(leaving, branch);
        }
        return;
    }
}

// Finds the branch that best stands for the road the driver leaves, and describes the ramp by the
// side of it on which the ramp lies.
void LegAnalysis::AnalyseRampEntry(const RouteSegment* seg, uint32_t i, const LinkFacts& f, uint8_t* code) {
    const RouteSegment& p = seg[i - 1];
    GridTables scratch;
    const GridTables& t = TablesOf(p.gridId, scratch);
    const uint16_t node = p.forward ? m_prev.base.toNode : m_prev.base.fromNode;
    ConnectedLinkArray links;
    const uint32_t n = LinksAtNode(t, p.link, node, links, true);
    const int32_t arrivingIndex = FindConnected(links, p.gridId, p.link);
    const int32_t leavingIndex = FindConnectedAcrossLevels(links, f.gridId, f.link);
    if (arrivingIndex < 0 || leavingIndex < 0) return;
    const int32_t arriving = JunctionHeadingOf(links.At(uint32_t(arrivingIndex)), t, true);
    const int32_t leaving = JunctionHeadingOf(links.At(uint32_t(leavingIndex)), t, false);
    const Maneuver& m = *m_current;
    int32_t chosen = -1;
    for (uint32_t k = 0; k < n; ++k) {
        if (int32_t(k) == arrivingIndex || int32_t(k) == leavingIndex) continue;
        const ConnectedLink b = links.At(k);
        // A ramp at the node is never taken for the continuing road by this test, even if the
        // route came from a ramp.
        const bool sameClass = b.roadClass == m_prev.roadClass && b.roadClass != kRampClass;
        if (sameClass) {
            GridTables branchScratch;
            const GridTables& bt = TablesOf(uint32_t(b.grid), branchScratch);
            LinkFacts bf;
            ReadRouteNumbers(bt, b.link, bf);
            Link_GetStreetNameW(bt.grid, b.link, bf.streetName, int32_t(kNameUnits) - 1, StreetNameOptions{});
            const bool carriesRoute = m.routeNumber != 0 && bf.HasRoute(m.routeNumber, m.routeText);
            const bool sameName =
                m_prev.streetName[0] != 0 && FoldedCompare(bf.streetName, m_prev.streetName, -1) == 0;
            // The maneuver's route number or the previous street name marks the road that goes on.
            // Such a match replaces a weaker choice, and a later match replaces an earlier one.
            if (carriesRoute || sameName) {
                chosen = int32_t(k);
                continue;
            }
        }
        // Without such a match the first plausible branch is kept, and later ones of this weaker
        // kind do not replace it.
        if (chosen < 0 && (sameClass || b.roadClass >= 3)) chosen = int32_t(k);
    }
    // There is nothing to compare the ramp with, so its own angle decides, classified with
    // kTurnAngleNarrowStraight in place of the default used elsewhere.
    if (chosen < 0) {
        *code = ClassifyTurnAngle(arriving, leaving, 0, kTurnAngleNarrowStraight);
        return;
    }
    int32_t branch = JunctionHeadingOf(links.At(uint32_t(chosen)), t, false);
    const uint8_t c = ClassifyTurnAngle(arriving, branch, 0, kTurnAngleDefault);
    // Keeping to a side makes sense only if the road goes on more or less ahead; if it turns away,
    // the earlier code stays.
    if (c == kTurnStraight || c == kTurnKeepLeft || c == kTurnKeepRight) {
        if (branch == leaving) ResolveBranchHeadings(links, leavingIndex, chosen, &branch);
        *code = KeepSide(leaving, branch);
    }
}

// Adds one link to the current maneuver: distance, time, break clock, link entry, segment range
// and geometry. It has to run after any cut at this link, so that the link counts for the new
// maneuver.
void LegAnalysis::Accumulate(uint32_t i, const RouteSegment* seg, uint32_t count, const LinkFacts& f) {
    const RouteSegment& s = seg[i];
    Maneuver& m = *m_current;
    // A maneuver that began without a state takes the first one met, so gaining a state later is
    // not a border.
    if (m.state == 0 && f.state != 0) {
        m.state = f.state;
        Region_GetJurisdictionText(nullptr, f.state, region::kSpaceState, region::kFormState, m.stateText,
                                   int32_t(sizeof m.stateText));
    }
    if (m.direction == 0) m.direction = s.oneWay;
    // Positions run from 0 to 10000 along the link, so entry at 2500 and exit at 10000 give a
    // share of 0.75. The absolute value allows for positions that fall along the way.
    const double share = std::abs(int32_t(s.exitPosition) - int32_t(s.entryPosition)) * kPositionScale;
    m.distance += RoundToInt(s.linkLength * share);
    m.time += s.linkTime * share;
    m_breakClock += s.linkTime * share;
    // The maneuver takes on the lowest class number met, which later comparisons and branch tests
    // then use. A ramp keeps its class, since losing it would hide that it is a ramp.
    if (f.roadClass < m.roadClass && m.roadClass != kRampClass) m.roadClass = f.roadClass;
    ManeuverLink link{};
    link.distance = s.linkLength * share * 0.001;
    link.link = s.link;
    link.gridId = s.gridId;
    link.forward = s.forward;
    m.links.Append(link);
    // Still negative for a maneuver that no cut has numbered, such as the first of a leg, so its
    // range starts at segment 0.
    if (m.firstSegment < 0) {
        m.firstSegment = 0;
        m.lastSegment = int16_t(i);
    }
    if (m.lastSegment < int16_t(i)) m.lastSegment = int16_t(i);
    if (m_points == nullptr || m_pointCount == 0) return;
    // The link's geometry runs to the point where the next segment starts, or to the leg's last
    // point after the final segment.
    uint32_t last = i + 1 < count ? seg[i + 1].shapeIndex : m_pointCount - 1;
    // The last point then belongs to the stretch from the road to the stop, which Finish adds as a
    // maneuver of its own.
    if (i + 1 >= count && m_endLocal && last > 0) --last;
    const uint32_t first = std::min<uint32_t>(s.shapeIndex, m_pointCount - 1);
    // Keeps the range inside the point array and never reversed, even if the indexes of the
    // segments do not increase.
    last = std::min(std::max(last, first), m_pointCount - 1);
    SetManeuverGeometry(m, m_points, first, last, m_pointCount, f.IsRoundabout());
}

void LegAnalysis::AppendCurrent() {
    if (m_current == nullptr) return;
    // A lower bound above the upper one means that no geometry was ever set, so the leg's first
    // points stand in.
    if (m_current->bounds[0] > m_current->bounds[2] && m_points && m_pointCount > 0)
        SetManeuverGeometry(*m_current, m_points, 0, std::min(1u, m_pointCount - 1), m_pointCount, false);
    m_current->ShrinkLinks();
    // The list owns the maneuver from here on; if it cannot take it, this object still does and
    // frees it.
    if (m_list.Append(m_current) == CPtrArray::kFailed) HeapDelete(m_current);
}

// Settles what the leg starts with: a maneuver to go on with or none, the truck rules, the shape
// points and the state to fall back on.
void LegAnalysis::SetUp() {
    if (m_continuing && m_list.Count() > 0) {
        m_current = m_list.GetAt(m_list.Count() - 1);
        m_firstIndex = m_list.Count() - 1;
        // Finish left this maneuver converted to kilometres. It is brought back to miles before
        // more links are added, because Finish converts it again: 16.09 becomes 10 here, and the
        // enlarged sum is multiplied by 1.609 at the end.
        if (GetDistUnitsSetting() == 1) m_list.ScaleDistances(m_firstIndex, kMilesFromKilometres);
    } else {
        // An empty list has nothing to continue, whatever the caller said.
        m_continuing = false;
        m_firstIndex = m_list.Count();
    }
    m_countriesAsStates = m_trip && m_trip->GetOption(TripOption::kCountriesAsStates) != 0;
    m_truck.Read(m_trip);
    m_pointCount = m_leg.GetShapePoints(&m_points, RouteLeg::kShapePoints);
    if (m_pointCount == 0) m_points = nullptr;
    if (!m_continuing) m_identity = ClearedIdentity();
    // Waits at later stops are added by the Finish of the leg that ends there; the first stop has
    // no such leg.
    if (m_legIndex == 0 && m_trip && m_trip->GetOption(TripOption::kFirstStop) != 0) AddStopWait(0);
    if (m_leg.startStop.State[0] != 0) {
        const int32_t state =
            Region_FindJurisdiction(nullptr, m_leg.startStop.State, region::kFormState, region::kSpaceState);
        m_lastState = state > 0 ? state : 0;
    }
}

// Goes through the segments once. For each link it reads the facts, collects reasons, refines them
// at the junction, cuts if any remain, and only then adds the link and checks for a break. A
// maneuver that cannot be made ends the run without Finish.
void LegAnalysis::Run(uint32_t startSegment, uint32_t segmentLimit) {
    SetUp();
    const RouteSegment* seg = nullptr;
    const uint32_t total = m_leg.GetSegments(&seg);
    const uint32_t count = std::min(total, segmentLimit);
    const RouteCostParams* params = m_trip ? m_trip->CostParams() : nullptr;
    const uint32_t mode = params ? params->SearchMode() : RouteCostParams::kSearchBackward;

    // A leg without a usable road route becomes a single stretch off the network.
    if (total == 0 || m_leg.StartCandidateUsed(mode) < 0 || m_leg.CompareWithAirDistance()) {
        // A limit of 0 asks for nothing from this leg, so no stretch is made either.
        if (segmentLimit > 0) {
            m_list.AddLocalLeg(m_leg, m_legIndex, m_breakClock);
            m_identity = ClearedIdentity();
            CopyText(m_previousName, m_nameLength, LocalName());
        }
        Finish();
        return;
    }
    const int32_t startSlot = m_leg.StartCandidateUsed(mode);
    if (startSegment == 0 && startSlot >= 0 &&
        RouteLeg::kSnapDetourFactor * m_leg.startStop.Distance[startSlot] >= RouteLeg::kMinSnapStub) {
        // Appended before the loop, so the stretch from the stop to the road comes before the
        // first road maneuver.
        m_list.AddLocalEnd(m_leg, m_legIndex, true, m_breakClock);
        m_identity = ClearedIdentity();
        CopyText(m_previousName, m_nameLength, LocalName());
        // The stretch off the road now lies between the continued maneuver and this leg's road: the
        // road begins a maneuver of its own rather than adding to one before the stretch.
        if (m_continuing) {
            m_continuing = false;
            m_current = nullptr;
        }
    }
    const int32_t endSlot = m_leg.EndCandidateUsed(mode);
    // Only a leg analysed to its last segment gets the end stretch. In a limited head that stretch
    // already belongs to the kept tail.
    m_endLocal = count == total && endSlot >= 0 &&
                 RouteLeg::kSnapDetourFactor * m_leg.endStop.Distance[endSlot] >= RouteLeg::kMinSnapStub;

    for (uint32_t i = startSegment; i < count; ++i) {
        const RouteSegment& s = seg[i];
        LinkFacts f;
        ReadLink(s, f);
        // Reached by the first link when nothing is continued; with no reasons set, the Compare
        // below then measures the link against a maneuver made from itself.
        if (m_current == nullptr) {
            m_current = Make(0, s, f);
            if (m_current == nullptr) return;
            m_lastForm = f.linkForm;
            if (m_truck.hazType != 0) m_current->hazmatType = uint8_t(f.hazmat);
        }
        // A route number that the route leaves while others go on.
        m_ended = 0;
        // At least one number must remain, as a road that loses all its numbers is covered by the
        // route number test in Compare.
        if (!Condensed() && m_havePrev && f.routeCount < m_prev.routeCount && f.routeCount >= 1) {
            for (int32_t k = 0; k < m_prev.routeCount; ++k) {
                if (f.HasRoute(m_prev.routes[k], m_prev.routeTexts[k])) continue;
                m_ended = m_prev.routes[k];
                std::memcpy(m_endedText, m_prev.routeTexts[k], kRouteTexts);
                break;
            }
        }
        uint32_t reasons = Compare(i, seg, f);
        Maneuver& m = *m_current;
        if (reasons == 0) {
            // A maneuver that started without name or number takes the first number that turns up
            // along it.
            if (m.routeNumber == 0 && m.name[0] == 0 && f.primary != 0) {
                m.routeNumber = f.primary;
                std::memcpy(m.routeText, f.primaryText, kRouteTexts);
                RouteNumberText(m_list, f.primary, f.primaryText, m.country, m.stateText, m.name,
                                Maneuver::kNameUnits);
            }
            // A ramp that has just the general word for a name gets a real one as soon as a later
            // link carries it.
            if (m.IsRampOrRoundabout() && FoldedCompare(m.name, RampName(), -1) == 0 &&
                f.streetName[0] != 0 && FoldedCompare(f.streetName, RampName(), -1) != 0)
                CopyText(m.name, Maneuver::kNameUnits, f.streetName);
        }
        uint8_t code = 0;
        if (i > 0) {
            code = TurnCode(i, seg, f);
            // Also true when there are no reasons at all, since a junction can demand an
            // instruction where the road itself does not change.
            const bool onlyJunctionReasons = (reasons & ~kJunctionReasons) == 0;
            if (!Condensed() && onlyJunctionReasons && !Maneuver::IsRoundaboutForm(m.linkForm) &&
                (m.name[0] != 0 || GridLevel(seg[i - 1].gridId) == 0))
                AnalyseJunction(i, seg, f, &reasons, &code);
            const uint8_t d = code & kTurnDirectionMask;
            // Runs after AnalyseJunction, which may have added the ramp reason and changed the
            // code tested here.
            if ((reasons & Reason::kRamp) && f.IsRamp() &&
                (d == kTurnStraight || d == kTurnKeepLeft || d == kTurnKeepRight))
                AnalyseRampEntry(seg, i, f, &code);
        }
        // Each further ramp link may carry the sign post, so it is read as long as the ramp goes
        // on uncut.
        if (reasons == 0 && m.roadClass == kRampClass && f.IsRamp())
            m.ReadSignPost(m_list, f.gridId, f.link, f.linkForm);
        if (reasons != 0) {
            // Segment indexes count within a leg. After a maneuver continued from the leg before,
            // the new one starts at 0; otherwise it follows the last segment of the maneuver it
            // replaces, so after a range ending at 4 it starts at 5.
            int16_t nextFirst = 0;
            if (!m_continuing) {
                nextFirst = int16_t(m.lastSegment + 1);
                AppendCurrent();
            } else {
                // The continued maneuver is already in the list, so it is just let go.
                m_continuing = false;
            }
            m_current = Make(reasons, s, f);
            if (m_current == nullptr) return;
            m_current->firstSegment = nextFirst;
            m_current->lastSegment = nextFirst;
            m_lastForm = f.linkForm;
            // An absorbed number concerns only the maneuver in which it was passed over.
            m_hasAbsorbed = false;
            if (m_truck.hazType != 0) m_current->hazmatType = uint8_t(f.hazmat);
            if (reasons & Reason::kRouteEnded) {
                m_current->endedRoute = m_ended;
                std::memcpy(m_current->endedRouteText, m_endedText, kRouteTexts);
                if (m_endedText[0] != 0 || m_ended != 0)
                    RouteNumberText(m_list, m_ended, m_endedText, m_current->country, m_current->stateText,
                                    m_current->endedRouteName, Maneuver::kNameUnits);
            }
            if (i > 0) {
                m_current->turnCode = code;
                m_list.SetTurnName(*m_current);
            }
        }
        // There is no turn into the first link of a leg that starts afresh.
        if (i == 0 && !m_continuing) m_current->turnCode = 0;
        // Must come before the split, which divides the time and distance that this link has just
        // added.
        Accumulate(i, seg, count, f);
        m_truck.Apply(*m_current, f, m_truckBits);
        // May append the current maneuver and put a new one in its place; null means that the new
        // one could not be made.
        m_list.SplitForBreaks(m_legIndex, m_current, m_continuing, f.gridId, f.link, m_breakClock);
        if (m_current == nullptr) return;
        // From here on the link becomes the previous one. Doing this any earlier would make
        // Compare and TurnCode measure the link against itself.
        m_identity = f.identity;
        CopyText(m_previousName, m_nameLength, f.streetName);
        m_prev = f;
        m_havePrev = true;
        m_primary = f.primary;
        std::memcpy(m_primaryText, f.primaryText, kRouteTexts);
        if (f.state != 0) m_lastState = f.state;
    }
    Finish();
}

// A stop's wait counts as driving time when the driver is on duty there.
void LegAnalysis::AddStopWait(int32_t stop) {
    if (m_trip == nullptr || m_trip->GetStopOption(stop, CTrip::kStopOnDuty) <= 0) return;
    const int32_t minutes = m_trip->GetStopOption(stop, CTrip::kStopTime);
    // The clock counts in thousandths of an hour: a wait of 30 minutes adds 500.
    if (minutes > 0) m_breakClock += minutes * kMinutesToThousandthsOfHour;
    const double interval = m_list.BreakInterval();
    // Full intervals reached by the wait are taken off: with an interval of 8000, a clock of 9000
    // goes on as 1000.
    if (interval > 0)
        while (m_breakClock > interval)
            m_breakClock -= interval;
}

void LegAnalysis::Finish() {
    // A continued maneuver that was never cut is still in the list and must not be appended twice.
    if (!m_continuing) AppendCurrent();
    m_current = nullptr;
    // Comes after the last road maneuver has been appended, so that the stretch to the stop
    // follows it.
    if (m_endLocal) {
        m_list.AddLocalEnd(m_leg, m_legIndex, false, m_breakClock);
        m_identity = ClearedIdentity();
        CopyText(m_previousName, m_nameLength, LocalName());
    }
    m_list.MergeManeuvers(m_firstIndex);
    // Converts after merging and once per maneuver; SetUp undoes it for a maneuver that the next
    // leg continues.
    if (GetDistUnitsSetting() == 1) m_list.ScaleDistances(m_firstIndex, kKilometresFromMiles);
    m_list.DeriveDirections(m_firstIndex);
    m_list.CompleteRoundabouts(m_firstIndex);
    m_list.FillMissingTurnCodes(m_firstIndex);
    // The leg ends at stop legIndex + 1, and the wait there goes into the clock that the next leg
    // starts with.
    AddStopWait(m_legIndex + 1);
    CollectRestrictedLinks();
}

// The links of the whole list that a truck may not drive the way the route drives them.
void LegAnalysis::CollectRestrictedLinks() {
    CDynArray<RestrictedLink>& out = m_list.RestrictedLinks();
    // Collected afresh after each leg, because cuts and merges may have changed the list; the
    // result always covers the whole list.
    out.SetCount(0);
    if (m_trip == nullptr || m_trip->GetOption(TripOption::kVehicleType) != VehicleType::kTruck) return;
    uint32_t boundGrid = 0xFFFFFFFFu;
    GridRef grid;
    LinkDirectionFlagsView flags;
    for (uint32_t k = 0; k < m_list.Count(); ++k) {
        const Maneuver* m = m_list.GetAt(k);
        for (uint32_t i = 0; i < m->links.Count(); ++i) {
            const ManeuverLink& l = m->links[i];
            if (l.gridId != boundGrid) {
                boundGrid = l.gridId;
                // Without the reset, a grid that fails to open would leave the flags of the
                // previous grid in use.
                flags.Reset();
                if (Trip_OpenGrid(l.gridId, grid) == kGridDone) grid.BindTable(flags);
            }
            const LinkDirectionFlagsRecord row = flags.Get(l.link);
            // An all-zero row carries no restriction, so there is nothing to test.
            if (row.link == 0 && row.flags == 0) continue;
            // Bits 1 and 2 become a number from 0 to 3: flags of 2 give 1 for forward, 4 gives 2
            // for backward and 6 gives 3 for both. A link driven forward is thus listed for 1 and
            // 3.
            const uint32_t restricted = (row.flags & 6u) >> 1;
            const uint32_t driven = l.forward ? 1u : 2u;
            if (restricted == 3 || restricted == driven) out.Append(RestrictedLink{l.gridId, l.link, 0});
        }
    }
}

} // namespace

// The name length counts characters, so one more is passed on for the terminator. Negative start
// and limit values are taken as 0.
void ManeuverList::AnalyseLeg(RouteLeg& leg, int32_t legIndex, bool continuing, double& breakClock,
                              int32_t startSegment, NameInfoRecord& roadIdentity, char16_t* previousName,
                              int32_t nameLength, int32_t segmentLimit) {
    LegAnalysis analysis(*this, m_trip, leg, legIndex, continuing, breakClock, roadIdentity, previousName,
                         nameLength + 1);
    analysis.Run(uint32_t(std::max(startSegment, 0)), uint32_t(std::max(segmentLimit, 0)));
}

// --- off-network stretches ------------------------------------------------------------------------

namespace {

constexpr double kAirLegFactor = 1200.0;
constexpr int32_t kLocalNameChars = 31;

// A stretch off the road network lies in the stop's jurisdiction: its state, or its country when
// countries count as states (the state then 0).
Maneuver* MakeLocal(ManeuverList& list, const StopRecord& stop, int32_t legIndex) {
    char countryText[4] = {};
    std::memcpy(countryText, stop.Region, sizeof stop.Region);
    const CTrip* trip = list.Trip();
    const bool countries = trip && trip->GetOption(TripOption::kCountriesAsStates) != 0;
    const int32_t jurisdiction = Trip_StopJurisdiction(stop, countries);
    const int32_t country = countries ? jurisdiction : 0;
    const int32_t state = countries ? 0 : jurisdiction;
    // Made without a grid, link or route number, since no road lies behind it; LinkMatchesSegment
    // therefore never has links of it to compare.
    Maneuver* m = list.MakeManeuver(0, 0, false, countryText, country, state, 0, kLocalClass, 0, 0, nullptr,
                                    uint32_t(LinkRef::kNoGrid), 0);
    if (m == nullptr) return nullptr;
    m->legIndex = int16_t(legIndex);
    TranslateWord(list.LanguageObject(), "Local", m->name, kLocalNameChars + 1);
    m->streetName[0] = 0;
    return m;
}

// Distance in thousandths divided by speed gives thousandths of an hour: 12000 at a speed of 40
// gives 300. The division is between integers and drops the remainder. Without a known speed the
// stretch takes no time.
double LocalTime(const CTrip* trip, const Maneuver& m) {
    const bool countries = trip && trip->GetOption(TripOption::kCountriesAsStates) != 0;
    const int32_t speed = trip ? trip->GetLocalRoadSpeed(countries ? m.country : m.state) : 0;
    return speed > 0 ? double(m.distance / speed) : 0.0;
}

// Completes a stretch and takes ownership of it. The time goes into the break clock before the
// split, so a break can also fall within the stretch.
void FinishLocal(ManeuverList& list, Maneuver* m, int32_t legIndex, RouteLeg& leg, bool atEnd,
                 double& breakClock) {
    m->time = LocalTime(list.Trip(), *m);
    breakClock += m->time;
    // The stretch is not in the list yet, so the split may append its first part.
    bool inList = false;
    list.SplitForBreaks(legIndex, m, inList, uint32_t(LinkRef::kNoGrid), 0, breakClock);
    // The earlier parts are in the list by now, and no last part is left to finish.
    if (m == nullptr) return;
    const RoutePoint* points = nullptr;
    const uint32_t n = leg.GetShapePoints(&points, RouteLeg::kShapePoints);
    if (n > 0) {
        // The stretch covers the first two points of the leg, or the last two when it leads to the
        // stop: points 8 and 9 of ten.
        const uint32_t first = atEnd && n >= 2 ? n - 2 : 0;
        SetManeuverGeometry(*m, points, first, std::min(first + 1, n - 1), n, false);
    }
    m->ShrinkLinks();
    if (list.Append(m) == CPtrArray::kFailed) HeapDelete(m);
}

} // namespace

void ManeuverList::AddLocalLeg(RouteLeg& leg, int32_t legIndex, double& breakClock) {
    Maneuver* m = MakeLocal(*this, leg.startStop, legIndex);
    if (m == nullptr) return;
    const double miles = GeoDistance(leg.startStop.Longitude, leg.startStop.Latitude, leg.endStop.Longitude,
                                     leg.endStop.Latitude, kGeoUnitMiles);
    // Ten miles through the air become 12000, that is 12 miles in thousandths, a fifth more to
    // allow for the real way. The figure is in miles whatever the setting, as Finish converts it
    // later.
    m->distance = int32_t(miles * kAirLegFactor);
    FinishLocal(*this, m, legIndex, leg, false, breakClock);
}

void ManeuverList::AddLocalEnd(RouteLeg& leg, int32_t legIndex, bool atStart, double& breakClock) {
    const StopRecord& stop = atStart ? leg.startStop : leg.endStop;
    const RouteCostParams* params = m_trip ? m_trip->CostParams() : nullptr;
    const uint32_t mode = params ? params->SearchMode() : RouteCostParams::kSearchBackward;
    // The candidate that the route used tells how far the stop lies from the road; without one the
    // stretch has distance 0.
    const int32_t slot = atStart ? leg.StartCandidateUsed(mode) : leg.EndCandidateUsed(mode);
    Maneuver* m = MakeLocal(*this, stop, legIndex);
    if (m == nullptr) return;
    m->distance = slot >= 0 ? int32_t(RouteLeg::kSnapDetourFactor * stop.Distance[slot]) : 0;
    FinishLocal(*this, m, legIndex, leg, !atStart, breakClock);
}

// --- driver breaks -------------------------------------------------------------------------------

double ManeuverList::BreakInterval() const {
    const int32_t minutes = m_trip ? m_trip->GetOption(TripOption::kBreakTime) : 0;
    // 480 minutes give 8000 thousandths of an hour. Zero or less means that no breaks are planned.
    return minutes > 0 ? minutes * kMinutesToThousandthsOfHour : 0.0;
}

// Cuts the current maneuver where the clock reaches the interval, and repeats for a maneuver that
// spans several breaks. With an interval of 4000 and a clock of 9000 after a maneuver of 6000, the
// parts last 1000, 4000 and 1000, and the clock ends at 1000. On return current is the last part,
// not yet in the list, or null if it could not be made.
void ManeuverList::SplitForBreaks(int32_t legIndex, Maneuver*& current, bool& inList, uint32_t gridId,
                                  uint16_t link, double& breakClock) {
    const double interval = BreakInterval();
    if (interval <= 0 || current == nullptr) return;
    while (breakClock > interval) {
        Maneuver& m = *current;
        const double over = breakClock - interval;
        // A clock that passed the interval before this maneuver began (a wait at a stop) cuts it at
        // its start rather than giving it a negative time.
        const double kept = std::clamp(m.time - over, 0.0, m.time);
        const int32_t distance = m.distance;
        // Distance is divided in proportion to time: of 300 driven in 6000, the first 1000 take
        // 50. Without any time the whole distance goes to the part after the break.
        const int32_t keptDistance = m.time > 0 ? RoundToInt(distance / m.time * kept) : 0;
        m.time = kept;
        m.distance = keptDistance;
        // Hands the maneuver's extra values on to the part after the break.
        ManeuverExtra extra;
        extra.f[0] = m.extraFloat[0];
        extra.f[1] = m.extraFloat[1];
        extra.i[0] = m.extraInt[0];
        extra.i[1] = m.extraInt[1];
        const bool stateAsAbbreviation = !(m_trip && m_trip->GetOption(TripOption::kCountriesAsStates) != 0);
        Maneuver* next = MakeManeuver(Reason::kAfterBreak, m.direction, stateAsAbbreviation, m.countryText,
                                      m.country, m.state, m.toll, m.roadClass, m.linkForm, m.routeNumber,
                                      m.routeText, gridId, link, extra);
        if (next != nullptr) {
            next->legIndex = int16_t(legIndex);
            CopyText(next->name, Maneuver::kNameUnits, m.name);
            next->time = over;
            // Taken as the remainder instead of being rounded separately, so that the parts add up
            // to the original distance.
            next->distance = distance - keptDistance;
            // The break falls inside the range, not between two segments, so both parts name the
            // same segments.
            next->firstSegment = m.firstSegment;
            next->lastSegment = m.lastSegment;
        }
        m.ShrinkLinks();
        // A maneuver already in the list stays where it is; any other goes in now, or is freed if
        // that fails.
        if (!inList && Append(current) == CPtrArray::kFailed) HeapDelete(current);
        inList = false;
        current = next;
        if (next == nullptr) return;
        // The clock counts from the break just taken, which also brings the loop to its end.
        breakClock = over;
    }
}

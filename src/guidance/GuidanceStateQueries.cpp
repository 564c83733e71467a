// What screens and the GPS manager ask the guidance state about its newest fix: the road it is on,
// the distance to the next maneuver, the straight-line distance to the next stop, the driving side.
#include "grid/LinkInfoRecord.h"
#include "grid/LinkRoutingRecord.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceSettings.h"
#include "guidance/GuidanceState.h"
#include "guidance/LinkTexts.h"
#include "guidance/Navigator.h"
#include "guidance/SpokenText.h"
#include "guidance/TextBuffer.h"
#include "guidance/TurnView.h"
#include "language/TextFlags.h"
#include "language/Translation.h"
#include "link/NearestLink.h"
#include "region/LinkJurisdiction.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "trip/CTrip.h"
#include "trip/TripOptions.h"

namespace {

// The buffers built from these sizes take one unit more, for the terminator.
constexpr int32_t kNameChars = 127;
constexpr int32_t kRouteChars = 63;
constexpr int32_t kNumberedRoadClasses = 6; // classes below it are named by their route number first
constexpr int32_t kRampClass = 7;
constexpr int32_t kRoadClasses = 9;
constexpr int32_t kPhraseChars = 127;

} // namespace

// The buffer is emptied before the checks, so the refusals below leave an empty text behind
// instead of an earlier one. The road class is written only for an accepted match, yet before the
// grid is looked at. It can therefore be set although the result is 0, and stays untouched when no
// fix or no score was found.
int32_t GuidanceState::GetLocationText(char16_t* buffer, int32_t size, int32_t* outRoadClass) const {
    guidancetext::CopyText(buffer, size, u"");
    const PositionFix* newest = GetLatestPosition();
    if (buffer == nullptr || size <= 0 || newest == nullptr) return 0;
    bool near = false;
    // Two grades of match count: one that IsOnMatchedLink accepts names the road plainly, a weaker
    // one with a score above 0 gets the "Near" prefix. The negated comparison also turns away a
    // score that is not a number.
    if (!IsOnMatchedLink(*newest)) {
        if (!(RoadMatchScore(newest->match) > 0.0f)) return 0;
        near = true;
    }
    const int32_t roadClass = newest->match.words[0];
    if (outRoadClass) *outRoadClass = roadClass;
    if (newest->match.gridId == GpsRoadMatch::kNoGrid) return 0;
    const GridRef grid = Link_OpenGrid(matchSources, uint32_t(newest->match.gridId));
    char16_t street[kNameChars + 1];
    char16_t route[kRouteChars + 1];
    uint32_t number = 0;
    guidancelink::StreetName(grid, newest->match.link, street, kNameChars + 1, StreetNameOptions{});
    const bool numbered = guidancelink::RouteText(grid, newest->match.link, route, kRouteChars + 1, &number) != 0;

    char16_t prefix[kRouteChars + 1] = {};
    if (near) TranslateToBuffer("Near", prefix, kRouteChars + 1, kTextCapitalise | kTextTrailingSpace);
    // The road class decides which name leads. With route "80" and street "Main St", class 3 gives
    // "80 (Main St)" and class 6 gives "Main St (80)".
    if (numbered && roadClass < kNumberedRoadClasses) {
        guidancetext::Append(buffer, size, prefix);
        guidancetext::Append(buffer, size, route);
        // A street name that merely spells the route number is left out, so the road is not named
        // twice. The jurisdiction of the link is part of that comparison.
        if (street[0] != 0 &&
            !guidancelink::NameSpellsRoute(street, number, Link_GetJurisdiction(grid, newest->match.link))) {
            guidancetext::Append(buffer, size, u" (");
            guidancetext::Append(buffer, size, street);
            guidancetext::Append(buffer, size, u")");
        }
    } else if (street[0] != 0) {
        guidancetext::Append(buffer, size, prefix);
        guidancetext::Append(buffer, size, street);
        if (numbered) {
            guidancetext::Append(buffer, size, u" (");
            guidancetext::Append(buffer, size, route);
            guidancetext::Append(buffer, size, u")");
        }
    }
    return guidancetext::Length(buffer);
}

// The result and the distance hang on the same flag, so -1.0 goes with 0 and the navigator's
// distance is not read off the route.
int GuidanceState::GetNextManeuverDistance(double* out) const {
    const Navigator* navigator = Guidance_GetNavigator();
    const bool onRoute = navigator != nullptr && navigator->MatchState() == 1;
    if (out) *out = onRoute ? navigator->RouteDistance(Navigator::kNextManeuverDistance) : -1.0;
    return onRoute ? 1 : 0;
}

// Failure leaves 0.0 here, not -1.0 as in the route distances, so callers must go by the result to
// tell it from standing at the stop.
int GuidanceState::GetAirDistanceToNextStop(double* out) const {
    if (out) *out = 0.0;
    const Navigator* navigator = Guidance_GetNavigator();
    const PositionFix* newest = GetLatestPosition();
    const StopRecord* stop = navigator ? Navigator::FindNextShownStop(navigator->GetTrip()) : nullptr;
    if (stop == nullptr || newest == nullptr) return 0;
    // Only the value 1 selects kilometres; any other setting means miles.
    const int unit = GetDistUnitsSetting() == 1 ? kGeoUnitKilometres : kGeoUnitMiles;
    // x is the longitude and y the latitude, hence the stop's Longitude goes before its Latitude.
    if (out) *out = GeoDistance(newest->x, newest->y, stop->Longitude, stop->Latitude, unit);
    return 1;
}

int GuidanceState::DrivesOnLeft() const {
    const PositionFix* newest = GetLatestPosition();
    // Tables named in matchSources win over the module's, so the answer comes from the same data
    // the matching was given.
    const region::RegionTables* tables = matchSources.tables ? matchSources.tables : GetRegionTables();
    if (newest == nullptr || tables == nullptr) return 0;
    // The country number is the low byte of the third match word: 0x1234 gives 0x34, country 52.
    // The match score is not asked for, and a country without a record counts as driving on the
    // right.
    const region::CountryRecord* country = tables->Country(newest->match.words[2] & 0xFF);
    return country != nullptr && country->side == 'L' ? 1 : 0;
}

// The navigator fills a local, so a refusal yields exactly -1.0 whatever was written to it.
double GuidanceState::GetRouteDistanceToLink(int32_t gridId, uint16_t link, bool along) const {
    const Navigator* navigator = Guidance_GetNavigator();
    double distance = 0.0;
    if (navigator == nullptr || !navigator->GetRouteDistanceToLink(gridId, link, along, &distance)) return -1.0;
    return distance;
}

// The result speaks for the distance, not the phrase: 1 can come with an empty text when the
// navigator had no phrase.
int GuidanceState::GetManeuverPhrase(double* out, char16_t* text, int32_t size) const {
    if (out) *out = -1.0;
    guidancetext::CopyText(text, size, u"");
    const Navigator* navigator = Guidance_GetNavigator();
    if (navigator == nullptr || text == nullptr || size <= 0) return 0;
    char16_t phrase[kPhraseChars + 1] = {};
    // The phrase is normalised in a local of fixed size, because that rewrites it in place, and
    // only then copied into the caller's buffer, which may be shorter.
    if (navigator->GetManeuverPhrase(phrase, kPhraseChars + 1, true)) {
        NormalizeSpokenText(phrase, kPhraseChars + 1);
        guidancetext::CopyText(text, size, phrase);
    }
    return GetNextManeuverDistance(out);
}

// A grid in the match is enough here; unlike GetSpeedLimit, no good match is required. Access 5
// (binary 101) gives 1, access 4 gives 0.
int GuidanceState::IsLinkFlagged() const {
    const PositionFix* newest = GetLatestPosition();
    if (newest == nullptr || newest->match.gridId == GpsRoadMatch::kNoGrid) return 0;
    const GridRef grid = Link_OpenGrid(matchSources, uint32_t(newest->match.gridId));
    if (!grid.HasGrid()) return 0;
    return (LinkRoutingView(grid).Get(newest->match.link).access & 0x1u) != 0 ? 1 : 0;
}

int32_t GuidanceState::GetSpeedLimit(int32_t* outTruckLimit) const {
    if (outTruckLimit) *outTruckLimit = 0;
    const PositionFix* newest = GetLatestPosition();
    if (newest == nullptr || !IsOnMatchedLink(*newest) || newest->match.words[0] == kRampClass) return 0;
    const GridRef grid = Link_OpenGrid(matchSources, uint32_t(newest->match.gridId));
    if (!grid.HasGrid()) return 0;
    // The posted limit is the entry's fourth byte. The truck limits of the direction-flags table come
    // with the truck restrictions of guidance.
    const LinkInfoRecord entry = LinkInfoView(grid).Get(newest->match.link);
    int32_t limit = entry.spare;
    // 0 stands for no posted limit. The trip's road speed replaces it only when the setting
    // allows, so with the setting at 0 the caller gets 0.
    if (limit != 0 || GuidanceSetting("Speed Warnings", "UseDefaultSpeedLimits") == 0) return limit;
    const Navigator* navigator = Guidance_GetNavigator();
    const CTrip* trip = navigator ? navigator->GetTrip() : nullptr;
    if (trip == nullptr) return 0;
    // The top bit of the length word is a flag that picks the speed table: 0x80000010 reads as
    // negative and takes the second kind, 0x10 the first.
    const int32_t kind = int32_t(entry.length) < 0 ? CTrip::kRoadSpeed2Kind : CTrip::kRoadSpeed1Kind;
    // The double remainder brings any class into 0..8, negative ones too: -1 gives -1 + 9 = 8, and
    // 10 gives 1.
    limit = trip->GetRoadSpeed(kind, ((newest->match.words[0] % kRoadClasses) + kRoadClasses) % kRoadClasses);
    return limit > 0 ? limit : 0;
}

// outText carries no size, so it must have room for all 512 units. Turn code, roundabout, exit and
// start are not written on the fallback path; the caller sets them beforehand.
int GuidanceState::GetNextInstructionView(double* outDistance, char16_t* outText, char16_t* outIconChar,
                                          int32_t* outTurnCode, uint8_t* outRoundabout, uint8_t* outExit,
                                          uint8_t* outStart) {
    constexpr int32_t units = kInstructionViewChars + 1;
    if (outDistance) *outDistance = 0.0;
    if (outIconChar) *outIconChar = 0;
    guidancetext::CopyText(outText, units, u"");
    Navigator* navigator = Guidance_GetNavigator();
    const PositionFix* newest = GetLatestPosition();
    if (navigator != nullptr && newest != nullptr && IsOnMatchedLink(*newest)) {
        char16_t text[Navigator::kInstructionChars + 1] = {};
        int32_t code = 0;
        const int result = navigator->GetNextInstruction(newest, outDistance, text, &code, outRoundabout, outExit,
                                                         outStart);
        if (outTurnCode) *outTurnCode = code;
        // The directions' lines begin with their line code and a tab, which are layout, not words.
        // None of them is a line whose first character is an icon: the icon character stays 0.
        const char16_t* shown = text;
        // The first unit is tested before the second, as an empty text has nothing valid behind
        // its terminator. "A\tTurn left" is shown as "Turn left".
        if (text[0] != 0 && text[1] == u'\t') shown += 2;
        guidancetext::CopyText(outText, units, shown);
        return result;
    }
    if (navigator) navigator->ResetManeuverState();
    char16_t location[units] = {};
    GetLocationText(location, units, nullptr);
    guidancetext::CopyText(outText, units, location);
    // Updated only on this fallback path; while instructions come from the navigator it keeps its
    // last value.
    noLocationText = location[0] == 0 ? 1 : 0;
    return 0;
}

// -1.0 covers a missing navigator as well as a refusal, so 0.0 can only be a distance the
// navigator gave.
double GuidanceState::GetRemainingDistance(bool fallback) const {
    const Navigator* navigator = Guidance_GetNavigator();
    double distance = 0.0;
    if (navigator == nullptr || !navigator->GetDistanceToStop(&distance, fallback)) return -1.0;
    return distance;
}

// Const holds for this object only: the call rebuilds the junction view inside the shared turn
// view, so asking has an effect there.
int GuidanceState::IsLaneAssistAvailable() const {
    TurnView* view = Guidance_GetTurnView();
    if (view == nullptr) return 0;
    const int32_t arms = GuidanceSetting("LaneAssistDebug", "FabricateJunctions") > 0
                             ? view->FabricateJunctionView()
                             : view->RefreshJunctionView();
    return arms >= 2 ? 1 : 0;
}

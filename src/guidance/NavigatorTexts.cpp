// The navigator's texts and figures of the road ahead for screens and speech: the phrase of the turn
// after the next one, the distance to the next stop, the streets crossing ahead.
#include <cmath>
#include <cstring>

#include "grid/LinkBaseRecord.h"
#include "grid/LinkInfoRecord.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceState.h"
#include "guidance/GuidanceTexts.h"
#include "guidance/LinkTexts.h"
#include "guidance/Navigator.h"
#include "guidance/TextBuffer.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "dqorutil/CNarrowString.h"
#include "dqorutil/CaseMapping.h"
#include "dqorutil/TimeHelpers.h"
#include "link/LinkModule.h"
#include "region/RouteCoder.h"
#include "region/RouteNumber.h"
#include "language/Translation.h"
#include "language/TurnPhrases.h"
#include "link/ConnectedLinks.h"
#include "trip/CTrip.h"
#include "trip/directions/DirectionsFormatter.h"
#include "trip/directions/TripDirections.h"

namespace {

// Answers what lies ahead as text or figures, working from the state that route tracking left
// behind. Most answers need a match state of 1; without it some fall back to a message about a new
// route or to the trip's totals. Outputs are emptied first, so a failure does not leave an earlier
// answer in the caller's buffer. Instructions come from the trip's formatter or the translation
// tables, while cross streets are read from the links at the next junction. Handing out an
// instruction is recorded, because tracking compares that record with the current maneuver.
constexpr int32_t kPhraseChars = 63;
constexpr int32_t kWordChars = 31;
constexpr uint32_t kTakeFlags = 17;
constexpr uint32_t kRoundaboutFlags = 2;
constexpr uint32_t kTurnPhraseFlags = 1;
constexpr int32_t kFormatterTextKind = DirectionsFormatter::kBodyList;
constexpr uint8_t kRampClass = Maneuver::kRampClass;
constexpr uint8_t kNoNameClass = 7;
constexpr uint8_t kNumberedClasses = 6;
constexpr uint8_t kStreetClass = 6;
// The same size as the caller's cross street text, which lets NameOf write straight into that
// buffer.
constexpr int32_t kNameChars = Navigator::kCrossStreetChars;
constexpr int32_t kAndThenChars = 31;
constexpr uint32_t kAndThenFlags = 20;
constexpr uint32_t kNewRouteFlags = 41;
constexpr int32_t kLineCodeChars = 2; // the line code and its tab

bool IsRoundabout(const Maneuver* m) {
    return m != nullptr && Maneuver::IsRoundaboutForm(m->linkForm);
}

// Inside a roundabout: its stretch (road class 7) or its roundabout code.
bool IsRoundaboutLike(const Maneuver* m) {
    return m != nullptr && (m->roadClass == kRampClass || Maneuver::IsRoundaboutForm(m->linkForm));
}

// The newest fix lies on its match with a positive last word: the navigator is working out a route.
bool DeterminingNewRoute(const PositionFix* fix, int32_t atLeast) {
    const GuidanceState* state = Guidance_GetState();
    // The threshold is applied to the fourth match word, and only when the state confirms that the
    // fix lies on its matched link.
    return fix != nullptr && state != nullptr && state->IsOnMatchedLink(*fix) && fix->match.words[3] >= atLeast;
}

// The trip's guidance directions, null without them.
TripDirections* DirectionsOf(CTrip* trip) {
    return trip ? trip->Directions() : nullptr;
}

const char16_t* FormatterText(TripDirections* directions, int32_t item) {
    // Null stands for missing directions, a missing formatter or a missing line alike, so callers
    // make one test.
    DirectionsFormatter* formatter = directions ? directions->GetFormatter() : nullptr;
    return formatter ? formatter->GetLineText(kFormatterTextKind, item) : nullptr;
}

// The name a cross street is known by: its route number's text, else its street name.
void NameOf(const GridRef& grid, uint16_t link, bool routeAllowed, const StreetNameOptions& options, char16_t* out) {
    uint32_t number = 0;
    if (routeAllowed && guidancelink::RouteText(grid, link, out, kNameChars + 1, &number)) return;
    // A link with a route number the coder writes no text for is named by nothing.
    if (routeAllowed && number != 0) return;
    guidancelink::StreetName(grid, link, out, kNameChars + 1, options);
}

// The terminator takes part in the comparison, so a name that merely begins with the other is
// different: "Main" and "Main St" part at the fifth character. Case matters.
bool Equal(const char16_t* a, const char16_t* b) {
    int32_t i = 0;
    for (; a[i] != 0 && a[i] == b[i]; ++i) {
    }
    return a[i] == b[i];
}

} // namespace

int Navigator::GetNextManeuverSignText(char16_t* text) const {
    guidancetext::CopyText(text, kInstructionChars + 1, u"");
    return 0;
}

// Prefers the tracked distance to the next stop. Only when the route is not matched and the caller
// accepts a figure for the whole route is the sum over the legs used.
int Navigator::GetDistanceToStop(double* distance, bool wholeRoute) const {
    if (distance) *distance = 0.0;
    if (m_matchState == 1) {
        if (distance) *distance = RouteDistance(kNextStopDistance);
        return 1;
    }
    const CTrip* trip = GetTrip();
    if (!wholeRoute || trip == nullptr) return 0;
    const int32_t total = trip->SumLegTotals();
    if (total < 0) return 0;
    // The whole-number division comes before the conversion, so the remainder is lost: 12999 gives
    // 12.0.
    if (distance) *distance = double(total / 1000);
    return 1;
}

// Works on the second turn ahead, as the step of 2 in the lookup asks. The flag chooses between a
// short translated phrase and the formatter's full line for that turn.
int Navigator::GetManeuverPhrase(char16_t* text, int32_t capacity, bool flag) const {
    guidancetext::CopyText(text, capacity, u"");
    if (m_matchState != 1 || text == nullptr || capacity <= 0) return 0;
    TripDirections* directions = DirectionsOf(GetTrip());
    if (directions == nullptr) return 0;
    const ManeuverList& list = directions->Maneuvers();
    int32_t item = -1;
    int32_t turnCode = 0;
    int32_t roundabout = 0;
    int32_t exitNumber = 0;
    int32_t index = -1;
    if (!list.GetTurnInfo(m_currentManeuver, &item, &turnCode, &roundabout, &exitNumber, &index, 2, true)) return 0;
    // Has room for the 63 characters of the phrase, the 31 of the appended word and the
    // terminator.
    char16_t phrase[kPhraseChars + kWordChars + 1] = {};
    if (flag) {
        if (roundabout) {
            const Maneuver* before = list.Get(index - 1);
            // When the maneuver before it is already a roundabout stretch, no phrase for taking
            // the roundabout is given.
            if (before != nullptr && before->roadClass == kRampClass) return 0;
            TranslateToBuffer("Take (roundabout)", phrase, kPhraseChars + 1, kTakeFlags);
            char16_t word[kWordChars + 1] = {};
            TranslateToBuffer("Roundabout", word, kWordChars + 1, kRoundaboutFlags);
            guidancetext::Append(phrase, kPhraseChars + kWordChars + 1, word);
        } else {
            TranslateTurnPhrase(turnCode, phrase, kPhraseChars + 1, kTurnPhraseFlags);
        }
    } else {
        const char16_t* line = FormatterText(directions, item);
        if (line == nullptr) return 0;
        guidancetext::CopyText(phrase, kPhraseChars + kWordChars + 1, line);
    }
    // The caller's buffer is filled only here, so each earlier return of 0 leaves it empty.
    guidancetext::CopyText(text, capacity, phrase);
    return 1;
}

// Finds the link in the maneuver list as though the vehicle stood at its beginning, then compares
// distances to the stop. The search writes to local variables, so the tracked position does not
// change.
int Navigator::GetRouteDistanceToLink(int32_t gridId, uint16_t link, bool along, double* distance) const {
    if (distance) *distance = 0.0;
    if (m_matchState != 1 || gridId < 0) return 0;
    TripDirections* directions = DirectionsOf(GetTrip());
    if (directions == nullptr) return 0;
    ManeuverList::RoutePosition at;
    at.gridId = uint32_t(gridId);
    at.link = link;
    at.forward = along;
    // Zero means nothing driven yet in the given direction, so the result reaches to the point
    // where the route enters the link.
    at.fraction = 0.0;
    ManeuverList::DistancesAhead ahead;
    int32_t index = m_currentManeuver < 0 ? 0 : m_currentManeuver;
    double time = 0.0;
    uint32_t number = 0;
    int32_t country = 0;
    if (!directions->Maneuvers().LocatePosition(at, &ahead, &index, &time, &number, nullptr, &country)) return 0;
    // Both figures are measured to the same stop, so their difference is the way to the link: 12.0
    // left from here and 9.5 left from there give 2.5.
    if (distance) *distance = RouteDistance(kNextStopDistance) - ahead.toStop;
    return 1;
}

int Navigator::IsNextManeuverUTurn() const {
    if (m_matchState != 1) return 0;
    TripDirections* directions = DirectionsOf(GetTrip());
    const Maneuver* next = directions ? directions->Maneuvers().Get(m_currentManeuver + 1) : nullptr;
    // An index of -1 means no maneuver has been reached; adding one would make the list's first
    // entry look like the next maneuver.
    if (next == nullptr || m_currentManeuver < 0) return 0;
    // The low four bits as a signed value.
    const int32_t code = int32_t(int8_t(uint8_t(next->turnCode << 4)) >> 4);
    // A turn code of 0x32 keeps its low nibble 2 and answers 1, while a low nibble of 0xE reads as
    // -2 and answers 0.
    return code == 2 ? 1 : 0;
}

// Names up to two different streets met at the next junction. The distance is written before the
// streets are searched, so it can be filled although the answer is 0.
int Navigator::GetCrossStreetsAhead(char16_t* text, double* distance) const {
    guidancetext::CopyText(text, kCrossStreetChars + 1, u"");
    if (distance) *distance = 0.0;
    const GuidanceState* state = Guidance_GetState();
    const PositionFix* newest = state ? state->GetLatestPosition() : nullptr;
    if (text == nullptr || newest == nullptr || !state->IsOnMatchedLink(*newest) ||
        newest->match.gridId == GpsRoadMatch::kNoGrid)
        return 0;
    const GpsRoadMatch& match = newest->match;
    const GridRef grid = Link_OpenGrid(state->matchSources, uint32_t(match.gridId));
    const LinkBaseView links(grid);
    if (!grid.HasGrid() || !links.IsBound()) return 0;
    const double length = LinkInfoView(grid).Get(match.link).Length();
    // The fraction counts from the link's start, so what remains depends on the direction. For a
    // length of 400 at fraction 0.25, driving along leaves 0.75 and a distance of 0.3; driving
    // against leaves 0.25 and 0.1.
    const double ahead = match.direction == 0 ? double(match.fraction) : 1.0 - double(match.fraction);
    if (distance) *distance = length * ahead * 0.001;

    const LinkBaseRecord base = links.Get(match.link);
    // The junction ahead is the link's end when driving along it and its start when driving
    // against it.
    const uint16_t node = match.direction == 1 ? base.toNode : base.fromNode;
    ConnectedLinkArray connected;
    NearestLinkSources own = state->matchSources;
    // Cleared in a local copy, so the sources shared through the guidance state keep their
    // indexes.
    own.indexes = nullptr;
    Link_GetConnectedLinks(grid, match.link, node, connected, false, own);
    if (connected.Count() == 0) return 0;

    const StreetNameOptions full{true, true, true, 7, false};
    char16_t ownName[kNameChars + 1] = {};
    // The driven street's own name is needed to leave out its continuation beyond the junction.
    NameOf(grid, match.link, true, full, ownName);
    int32_t found[2] = {-1, -1};
    char16_t first[kNameChars + 1] = {};
    int32_t count = 0;
    for (uint32_t i = 0; i < connected.Count() && count < 2; ++i) {
        const ConnectedLink c = connected.At(i);
        // Only the links of the vehicle's own grid: the junction is looked at without its neighbours.
        if (c.grid != match.gridId || c.link == match.link || c.roadClass == kNoNameClass) continue;
        char16_t name[kNameChars + 1] = {};
        NameOf(grid, c.link, true, full, name);
        // Unnamed links are passed over, and so is the second arm of a street already found, which
        // would otherwise be announced as crossing itself.
        if (name[0] == 0 || Equal(name, ownName) || (count == 1 && Equal(name, first))) continue;
        if (count == 0) guidancetext::CopyText(first, kNameChars + 1, name);
        found[count++] = int32_t(i);
    }
    if (count == 0) return 0;
    const ConnectedLink a = connected.At(uint32_t(found[0]));
    if (count == 1) {
        // The names used for comparing allow route numbers for any class; the final text decides
        // anew. Here a link of class 6 or above gets its street name instead of its route number.
        NameOf(grid, a.link, a.roadClass < kNumberedClasses, full, text);
        return 1;
    }
    const ConnectedLink b = connected.At(uint32_t(found[1]));
    char16_t second[kNameChars + 1] = {};
    // With two streets to fit, the first is written with all three leading name options off,
    // whereas the second keeps two of them on.
    NameOf(grid, a.link, a.roadClass != kStreetClass, StreetNameOptions{false, false, false, 7, false}, text);
    NameOf(grid, b.link, b.roadClass != kStreetClass, StreetNameOptions{true, false, true, 7, false}, second);
    guidancetext::Append(text, kCrossStreetChars + 1, u" & ");
    guidancetext::Append(text, kCrossStreetChars + 1, second);
    return 1;
}

// Delivers the coming instruction and records its maneuver as handed out. That record stops
// TrackManeuvers from reporting a change on each fix and keeps the starting line from being given
// again for the same maneuver.
int Navigator::GetNextInstruction(const PositionFix* fix, double* distance, char16_t* text, int32_t* turnCode,
                                  uint8_t* roundabout, uint8_t* exitNumber, uint8_t* startFlag) {
    constexpr int32_t units = kInstructionChars + 1;
    guidancetext::CopyText(text, units, u"");
    if (distance) *distance = 0.0;
    if (startFlag) *startFlag = 0;
    int result = kNoInstruction;
    if (m_matchState != 1) {
        if (DeterminingNewRoute(fix, 1)) {
            m_maneuverChanged = 1;
            if (text) TranslateToBuffer("Determining new route.", text, units, kNewRouteFlags);
        }
        // Keeps the last character place empty too, so the text has at most kInstructionChars - 1
        // characters.
        if (text) text[units - 2] = 0;
        return result;
    }
    if (distance) *distance = RouteDistance(kNextManeuverDistance);
    TripDirections* directions = DirectionsOf(GetTrip());
    if (directions == nullptr) return kNoInstruction;
    const ManeuverList& list = directions->Maneuvers();
    result = kInstructionText;
    int32_t code = 0;
    int32_t ring = 0;
    int32_t exit = 0;
    int32_t item = -1;
    bool roundaboutHere = false;
    uint8_t start = 0;
    const GuidanceState* state = Guidance_GetState();
    const double standing = state ? state->minMovingSpeed : GuidanceState::kVehicleMinSpeed;
    const bool rampLink = fix != nullptr && fix->match.words[0] == kRampClass;
    // The starting line is meant for a vehicle not yet under way: the first maneuver, not handed
    // out before, with the fix no faster than the standing limit or on a link of the ramp class.
    // Once maneuver 0 is recorded, later calls take the other branch.
    if (m_currentManeuver == 0 && m_lastHandedOut != 0 && ((fix && fix->speed <= standing) || rampLink)) {
        if (distance) *distance = 0.0;
        start = 1;
        if (const Maneuver* first = list.Get(0)) item = first->externalIndex;
    } else {
        int32_t index = -1;
        if (!list.GetTurnInfo(m_currentManeuver, &item, &code, &ring, &exit, &index, 1, false)) item = -1;
        // While fixes lie on a roundabout, the turn figures come from the maneuver directly after
        // the current one instead of the looked-up turn. Without such a maneuver the code remains
        // a blank.
        if (m_roundaboutFixes > 0) {
            code = ' ';
            ring = 0;
            exit = 0;
            if (const Maneuver* after = list.Get(m_currentManeuver + 1)) {
                code = after->turnCode;
                ring = IsRoundabout(after) ? 1 : 0;
                exit = after->roundaboutExit;
            }
        }
        // Must come after the step above, because a current maneuver that is itself a roundabout
        // overrides it with its own turn and exit. It also suppresses the text line further down.
        const Maneuver* current = list.Get(m_currentManeuver);
        if (IsRoundabout(current)) {
            code = current->turnCode;
            ring = 1;
            exit = current->roundaboutExit;
            roundaboutHere = true;
        }
    }
    if (startFlag) *startFlag = start;
    if (turnCode) *turnCode = code;
    if (roundabout) *roundabout = uint8_t(ring);
    if (exitNumber) *exitNumber = uint8_t(exit);
    // Recorded before the text is fetched, so a maneuver whose line turns out to be missing counts
    // as handed out as well.
    m_lastHandedOut = m_currentManeuver;
    if (item < 0 || roundaboutHere) {
        m_lastReportItem = -1;
    } else {
        const char16_t* line = FormatterText(directions, item);
        if (line == nullptr) {
            m_lastReportItem = -1;
            return kNoInstruction;
        }
        m_lastReportItem = item;
        guidancetext::CopyText(text, units, line);
        int32_t next = -1;
        // Only the starting line gets the following instruction attached, and not on a ramp link.
        // The lookup asks for the item alone, so the turn figures already given to the caller stay
        // as they are.
        if (start && !rampLink && text &&
            list.GetTurnInfo(m_currentManeuver, &next, nullptr, nullptr, nullptr, nullptr, 1, false)) {
            char16_t andThen[kAndThenChars + 1] = {};
            TranslateToBuffer("and then", andThen, kAndThenChars + 1, kAndThenFlags);
            guidancetext::Append(text, units, andThen);
            const char16_t* following = FormatterText(directions, next);
            // More than two characters are required, since the line code and tab are skipped and
            // something must be left to append.
            if (following != nullptr && guidancetext::Length(following) > kLineCodeChars) {
                const int32_t at = guidancetext::Length(text);
                guidancetext::Append(text, units, following + kLineCodeChars);
                // The appended line now stands inside a sentence, so its first letter is lowered:
                // "Turn right" becomes "turn right". The position test covers a buffer that was
                // already full.
                if (at < units - 1 && text[at] != 0) text[at] = ToLowerChar(text[at]);
            }
        }
    }
    const Maneuver* current = list.Get(m_currentManeuver);
    // Arriving at a numbered stop, or having no line to give, changes only the kind of answer;
    // distance and turn outputs keep their values.
    if (current == nullptr || current->stopNumber > 0 || item < 0) result = kInstructionOther;
    if (text) text[units - 2] = 0;
    return result;
}

// Returns the list only when the caller still has to choose a road. Null means the text is settled
// here, be it the new-route message, a location text or nothing.
const ManeuverList* Navigator::RoadTextList(char16_t* text, int32_t capacity) {
    guidancetext::CopyText(text, capacity, u"");
    if (text == nullptr || capacity <= 0 || GetTrip() == nullptr) return nullptr;
    const GuidanceState* state = Guidance_GetState();
    const PositionFix* newest = state ? state->GetLatestPosition() : nullptr;
    if (m_matchState != 1) {
        if (DeterminingNewRoute(newest, 1)) {
            m_maneuverChanged = 1;
            TranslateToBuffer("Determining new route.", text, capacity, kNewRouteFlags);
        }
        return nullptr;
    }
    if (newest == nullptr || !state->IsOnMatchedLink(*newest)) {
        state->GetLocationText(text, capacity, nullptr);
        return nullptr;
    }
    TripDirections* directions = DirectionsOf(GetTrip());
    return directions ? &directions->Maneuvers() : nullptr;
}

int Navigator::GetCurrentRoadText(char16_t* text, int32_t capacity, int32_t flag, int32_t* p, int32_t* q) {
    // The directions' road text has no flag or extra outputs: it is the road of the maneuver.
    (void)flag;
    if (p) *p = 0;
    if (q) *q = 0;
    const ManeuverList* list = RoadTextList(text, capacity);
    // Null from the helper is still a success when a trip and a usable buffer exist, because the
    // text has already been decided there.
    if (list == nullptr) return GetTrip() != nullptr && text != nullptr && capacity > 0 ? 1 : 0;
    int32_t n = m_currentManeuver;
    if (m_onRoundabout) {
        // The fix may be on the ring while the maneuver index still names the approach; then the
        // index is already right. Otherwise it walks back to the road before the ring: with 4 as
        // approach and 5 and 6 as roundabout, 6 ends at 4.
        const bool keep =
            !IsRoundabout(list->Get(n)) && n < int32_t(list->Count()) - 1 && IsRoundaboutLike(list->Get(n + 1));
        if (!keep) {
            if (n > 0) --n;
            while (n > 0 && IsRoundabout(list->Get(n)))
                --n;
        }
    }
    list->GetRoadText(n, text, capacity);
    return 1;
}

int Navigator::GetNextRoadText(char16_t* text, int32_t capacity) {
    const ManeuverList* list = RoadTextList(text, capacity);
    if (list == nullptr) return GetTrip() != nullptr && text != nullptr && capacity > 0 ? 1 : 0;
    // The road the next instruction turns onto, as the spoken instruction names it; on a roundabout
    // its own maneuver is the one being carried out.
    int32_t n = std::max(m_currentManeuver, 0);
    if (!(m_onRoundabout && IsRoundaboutLike(list->Get(n)))) {
        const int32_t next = list->FindNextAnnounced(n, 1, true);
        // With no further announced maneuver the current one is kept, so there is still a road to
        // name.
        if (next >= 0) n = next;
    }
    // A ramp or a roundabout is named by the road it leads onto (none when that road has no name).
    while (IsRoundaboutLike(list->Get(n)) && n + 1 < int32_t(list->Count()))
        ++n;
    // By now the index stands on an ordinary road or on the list's last entry: starting at 5, with
    // 5 and 6 ring-like and 7 ordinary, it has moved to 7.
    list->GetRoadText(n, text, capacity);
    return 1;
}

// Gives the time still ahead as the return value and, on request, the clock time of arrival at the
// destination. An unmatched route answers -1.0, which cannot be confused with an arrival time of
// zero.
double Navigator::GetArrivalTime(CalendarTime* time, int32_t* hours, int32_t* minutes) {
    if (hours) *hours = 0;
    if (minutes) *minutes = 0;
    if (m_matchState != 1) return -1.0;
    if (time) {
        GetLocalTimeFields(time);
        GpsManager* manager = Guidance_GetGpsManager();
        // The manager answers the current zone less the destination's (0 when either is unknown).
        const int32_t offset = manager ? manager->GetDestinationTimeOffset() : 0;
        // Moves the clock to the destination's zone by taking the offset away: at 14:10 with an
        // offset of 60 minutes it reads 13:10 before the travel time is added.
        if (offset != 0) SystemTime_AddHoursMinutes(time, 0, -offset);
    }
    const double ahead = m_timeAhead * 0.001;
    int32_t h = 0;
    int32_t m = 0;
    SplitTimeAhead(ahead, &h, &m);
    if (hours) *hours = h;
    if (minutes) *minutes = m;
    // Adds the same hours and minutes that the caller receives, so the shown duration and the
    // arrival time agree.
    if (time) SystemTime_AddHoursMinutes(time, h, m);
    return ahead;
}

int Navigator::GetNextRoadNumber(char* text) const {
    if (text == nullptr) return 0;
    text[0] = 0;
    // Having no road number is a valid answer: the text is empty and the result is 1. Only a null
    // buffer gives 0.
    if (m_matchState == 0 || m_roadNumber == 0) return 1;
    region::RouteNumber route;
    std::memcpy(route.prefix, m_roadNumberText, sizeof route.prefix);
    route.code = m_roadNumber;
    region::RouteCoderSlot* slot = Link_GetRouteCoderSlot();
    const region::RouteCoder* coder = slot ? region::RouteCoder::Get(*slot) : nullptr;
    CNarrowString coded;
    // Without a coder, or when it cannot write this number, the text stays empty and the answer is
    // still 1.
    if (coder != nullptr && coder->CodeToText(route, coded, m_roadNumberKind & 0xFF, nullptr)) {
        std::strncpy(text, coded.GetBuffer(), kRoadNumberBytes - 1);
        // strncpy writes no terminator when the source fills the whole count, so the last byte is
        // set by hand.
        text[kRoadNumberBytes - 1] = 0;
    }
    return 1;
}

// Both indexes go to -1: tracking raises the current one to 0 at its next run, and maneuver 0 then
// differs from the last one handed out, so the starting instruction can be given again.
void Navigator::ResetManeuverState() {
    m_matchState = 0;
    m_currentManeuver = -1;
    m_lastHandedOut = -1;
    m_roundaboutFixes = 0;
    ResetManeuverMarkers();
}

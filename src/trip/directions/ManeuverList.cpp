#include "trip/directions/ManeuverList.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "dqorutil/CHeap.h"
#include "link/LinkModule.h"
#include "region/RegionFunctions.h"
#include "region/RouteCoder.h"
#include "trip/CTrip.h"
#include "dqorutil/EncodingConversion.h"
#include "trip/TripOptions.h"
#include "trip/directions/DirectionsText.h"
#include "trip/directions/PhraseText.h"
#include "trip/route/TurnCodes.h"

namespace {

using directionstext::CopyText;

constexpr uint16_t kCodeInstruction = u'A';
constexpr uint16_t kCodeRoundabout = u'R';
constexpr uint16_t kCodeSecondary = u'B';
constexpr uint16_t kCodeContinued = u'C';
constexpr double kDistanceUnitsPerDisplayUnit = 1000.0;
constexpr int32_t kRoadTextChars = 127;
constexpr int32_t kSummaryFigureBytes = 128;
constexpr int32_t kUnitBytes = 32;
constexpr int32_t kKilometreUnits = 1;
// The road texts compare the installed region with North America's code.
constexpr const char* kNorthAmericaText = "NA";
constexpr int32_t kRegionTextForm = 1;
constexpr int32_t kRegionResultKind = 1;

} // namespace

bool ManeuverList::HasInstructionCode(int32_t index, bool includeBC) const {
    const Maneuver* m = index >= 0 ? GetAt(static_cast<uint32_t>(index)) : nullptr;
    if (m == nullptr) return false;
    if (m->reportTag == kCodeInstruction || m->reportTag == kCodeRoundabout) return true;
    return includeBC && (m->reportTag == kCodeSecondary || m->reportTag == kCodeContinued);
}

int ManeuverList::GetInstructionSummary(int32_t index, char16_t* text, int32_t textLimit, char16_t* road,
                                        int32_t roadLimit, int32_t* turnCode, int32_t* roundabout,
                                        double* distance, bool walkBack, bool includeBC,
                                        int32_t* driveLine) const {
    CopyText(text, textLimit, u"");
    CopyText(road, roadLimit, u"");
    if (turnCode) *turnCode = 0;
    if (roundabout) *roundabout = 0;
    if (distance) *distance = 0;
    if (index < 0 || static_cast<uint32_t>(index) >= Count()) return kSummaryNone;
    const Maneuver* m = GetAt(static_cast<uint32_t>(index));
    if (driveLine) *driveLine = m ? m->driveLine : 0;
    while (walkBack && index > 0 && m && m->reportTag != kCodeInstruction && m->reportTag != kCodeContinued) {
        const Maneuver* before = GetAt(static_cast<uint32_t>(index - 1));
        if (before == nullptr || before->externalIndex != m->externalIndex) break;
        --index;
        m = before;
    }
    if (m == nullptr || !HasInstructionCode(index, includeBC)) return kSummaryNoInstruction;
    if (turnCode) *turnCode = m->turnCode;
    if (roundabout) *roundabout = Maneuver::IsRoundaboutForm(m->linkForm) ? 1 : 0;
    CWideString line;
    line.Assign(m->turnText);
    CWideString roadOut;
    Language* language = phrasetext::LanguageOf(*this);
    // The road after the turn words, as the drive line names it.
    const auto addRoad = [&](int32_t k) {
        char16_t roadText[kRoadTextChars + 1];
        GetRoadText(k, roadText, kRoadTextChars);
        roadOut.Append(roadText);
        if (!line.IsEmpty()) line.Append(phrasetext::Word(language, "on(street)", phrasetext::kLowerSpaced).Text());
        line.Append(roadText);
    };
    const bool rampLike = phrasetext::IsRampLike(*m);
    if (!rampLike) addRoad(index);
    double sum = m->distance;
    bool roadFound = !rampLike;
    for (int32_t k = index + 1; k < int32_t(Count()) && !HasInstructionCode(k, includeBC); ++k) {
        const Maneuver* next = GetAt(uint32_t(k));
        sum += next->distance;
        if (roadFound || phrasetext::IsRampLike(*next)) continue;
        char16_t probe[kRoadTextChars + 1];
        GetRoadText(k, probe, kRoadTextChars);
        if (probe[0] == 0) continue;
        addRoad(k);
        roadFound = true;
    }
    const double value = sum / kDistanceUnitsPerDisplayUnit;
    if (distance) *distance = value;
    // The figure is in the display unit the list was built in, and the text names that unit.
    char figures[kSummaryFigureBytes];
    if (GetDistUnitsSetting() == kKilometreUnits) {
        char unit[kUnitBytes];
        WideToNarrow(phrasetext::Word(language, "km", phrasetext::kAsStored).Text(), -1, unit, kUnitBytes);
        std::snprintf(figures, sizeof figures, " for %.1f %s.", value, unit);
    } else {
        std::snprintf(figures, sizeof figures, " for %.1f miles.", value);
    }
    CWideString tail;
    tail.AssignNarrow(figures);
    line.Append(tail.GetBuffer());
    CopyText(text, textLimit, line.GetBuffer());
    CopyText(road, roadLimit, roadOut.GetBuffer());
    return kSummaryFound;
}

ManeuverList::ManeuverList(CTrip* trip) : m_trip(trip) {
    region::RouteCoderSlot* slot = Link_GetRouteCoderSlot();
    m_coder = slot ? region::RouteCoder::Get(*slot) : nullptr;
    m_regionCode = Region_FindJurisdictionW(nullptr, kNorthAmericaText, kRegionTextForm, kRegionResultKind);
}

ManeuverList::~ManeuverList() {
    m_restricted.ResetStorage();
    m_maneuvers.Clear();
}

void ManeuverList::DetachFrom(uint32_t index, CDynArray<Maneuver*>& out) {
    const uint32_t count = Count();
    for (uint32_t i = index; i < count; ++i) {
        Maneuver* m = GetAt(i);
        out.Append(m);
    }
    if (index < count) m_maneuvers.Items().SetCount(index);
}

void ManeuverList::TruncateTo(uint32_t index) {
    m_maneuvers.ClearFrom(index);
}

Language* ManeuverList::LanguageObject() const {
    return m_trip ? m_trip->GetLanguageObject() : nullptr;
}

// A roundabout's exit link usually meets its road a few metres on, where the link into the ring leaves:
// the turn analysis reads that as a fork and makes a "keep" onto the road the roundabout's instruction
// has just named. Going on along that road by a keep or straight ahead, after an exit piece of under
// kExitPieceLimit, is no instruction of its own.
bool ManeuverList::ContinuesRoundaboutExit(uint32_t index) const {
    constexpr int32_t kExitPieceLimit = 50; // thousandths of the display unit
    if (index < 2) return false;
    const Maneuver* m = GetAt(index);
    const Maneuver* exit = GetAt(index - 1);
    const Maneuver* ring = GetAt(index - 2);
    if (!m || !exit || !ring || !Maneuver::IsRoundaboutForm(ring->linkForm)) return false;
    if ((exit->reasons & ManeuverReason::kRamp) == 0 || exit->IsRampOrRoundabout()) return false;
    if (exit->distance >= kExitPieceLimit) return false;
    const uint8_t turn = m->turnCode & 0x0F;
    if (turn != kTurnStraight && turn != kTurnKeepLeft && turn != kTurnKeepRight) return false;
    // An unnamed exit piece goes on at the fork onto the unnamed road it is a carriageway of: the same
    // class and route number (the ring's exit was said as "onto Unnamed Road" and then the fork as "Keep
    // right Unnamed Road", one exit said twice).
    if (m->name[0] == 0 && exit->name[0] == 0)
        return m->roadClass == exit->roadClass && m->routeNumber == exit->routeNumber && !m->IsRampOrRoundabout();
    return m->name[0] != 0 && std::u16string_view(m->name) == std::u16string_view(exit->name);
}

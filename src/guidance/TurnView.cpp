/*
 * Keeps the sign posts of the junction ahead sorted by turn angle, with a parallel list of lane
 * arrow counts, and turns a sign record into display text. UpdateSignPosts takes the latest fix,
 * the trip's first leg and the current maneuver, then either stores one record per sign connection
 * of the maneuver's first segment or falls back to FindSignPostBack. Both ways go through
 * AddRecord, which reads the target's sign before it inserts the record. FillSignArrows has to run
 * last, because it sizes signArrows from the finished signPosts. RecordTexts works on a single
 * record and touches no member state.
 */
#include "guidance/TurnView.h"

#include <algorithm>

#include "grid/GridRef.h"
#include "grid/LinkSignPostRecord.h"
#include "grid/SignPostConnectivityRecord.h"
#include "grid/SignPostDescriptionRecord.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceState.h"
#include "guidance/Navigator.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "link/ExitText.h"
#include "link/LinkAttributes.h"
#include "trip/CTrip.h"
#include "trip/directions/ManeuverList.h"
#include "trip/directions/TripDirections.h"
#include "trip/route/RouteLeg.h"

namespace {

constexpr char16_t kSignSeparator[] = u" \u00B7 ";
constexpr int32_t kDecimalBase = 10;

// The first SignPost Connectivity row whose source link is not below link (rows are sorted by it).
int32_t FirstRowOf(const SignPostConnectivityView& rows, uint16_t link) {
    // Lower-bound search over the half-open range from lo to hi. For source links 3, 5, 5, 9 and
    // link 5 it returns row 1; for link 6 it returns row 3, whose source link is 9, so callers
    // must compare the source link and break. When no row qualifies the result is MaxIndex() + 1
    // and their loops do not start.
    int32_t lo = 0;
    int32_t hi = rows.MaxIndex() + 1;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (rows.Get(mid).sourceLink < int32_t(link))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// -1 means absent in these three fields; one field with another value is enough to count as sign
// data.
bool HasSignData(const LinkSignPostRecord& r) {
    return !(r.exitNumber == -1 && r.formerExitNumber == -1 && r.descriptionOffset == -1);
}

// Appends text to out (units with the terminator), as much as fits.
void Append(char16_t* out, int32_t units, int32_t* at, const char16_t* text) {
    // Testing at + 1 keeps the last unit for the terminator, so text that does not fit is cut. at
    // is left on the terminator, where the next call continues.
    for (; text && *text && *at + 1 < units; ++text)
        out[(*at)++] = *text;
    out[*at] = 0;
}

} // namespace

TurnView::TurnView() = default;

TurnView::~TurnView() {
    signPosts.ClearFrom(0);
}

void TurnView::RecordTexts(const JunctionLanes& record, char16_t* exitText, int32_t exitUnits,
                           char16_t* signText, int32_t signUnits) {
    if (exitText && exitUnits > 0) {
        int32_t at = 0;
        exitText[0] = 0;
        // An exit number of 0 or below leaves the whole exit text empty, prefix and suffix
        // included.
        if (record.exitNumber > 0) {
            char16_t number[8] = {};
            int32_t n = record.exitNumber;
            int32_t digits = 0;
            char16_t reversed[8];
            // Digits come out lowest first and are turned round below: 12 gives 2, 1 and then
            // "12". The limit of seven leaves the last unit of number as its zero terminator.
            while (n > 0 && digits < 7) {
                reversed[digits++] = char16_t(u'0' + n % kDecimalBase);
                n /= kDecimalBase;
            }
            for (int32_t i = 0; i < digits; ++i)
                number[i] = reversed[digits - 1 - i];
            char16_t prefix[JunctionLanes::kAffixUnits];
            char16_t suffix[JunctionLanes::kAffixUnits];
            std::copy(record.exitPrefix, record.exitPrefix + JunctionLanes::kAffixUnits, prefix);
            std::copy(record.exitSuffix, record.exitSuffix + JunctionLanes::kAffixUnits, suffix);
            // Append runs until a zero unit, so the copies get one at their end in case an affix
            // fills its whole array.
            prefix[JunctionLanes::kAffixUnits - 1] = suffix[JunctionLanes::kAffixUnits - 1] = 0;
            Append(exitText, exitUnits, &at, prefix);
            Append(exitText, exitUnits, &at, number);
            Append(exitText, exitUnits, &at, suffix);
        }
    }
    if (signText && signUnits > 0) {
        int32_t at = 0;
        signText[0] = 0;
        const uint32_t shown = std::min<uint32_t>(record.signTexts.Count(), kSignTextsShown);
        for (uint32_t i = 0; i < shown; ++i) {
            if (i > 0) Append(signText, signUnits, &at, kSignSeparator);
            if (const JunctionSignText* t = record.signTexts.GetAt(i))
                Append(signText, signUnits, &at, t->text.GetBuffer());
        }
    }
}

void TurnView::ReadSign(JunctionLanes& r, const GridRef& grid, uint16_t link) {
    const LinkSignPostRecord sign = LinkSignPostView(grid).Get(link);
    r.exitNumber = sign.exitNumber;
    r.signValue2 = sign.formerExitNumber;
    // The number of entries comes from the table's byte at the offset, not from entryCount: offset
    // 40 holding 3 means three entries decoded from byte 41 on.
    if ((sign.signPostFlag != 0 || sign.entryCount != 0) && sign.descriptionOffset >= 0) {
        const SignPostDescriptionView table(grid);
        // The entries follow their count byte; the decoder reads no byte outside the table.
        const uint32_t count = table.Get(sign.descriptionOffset).value;
        SignPost_DecodeEntries(table, uint32_t(sign.descriptionOffset) + 1, count, r);
    }
}

void TurnView::ReadTargetSign(JunctionLanes& r, uint32_t toGrid, uint16_t toLink) {
    GridRef grid;
    grid.Open(toGrid);
    ReadSign(r, grid, toLink);
}

int TurnView::AddRecord(uint16_t fromLink, uint32_t toGrid, uint16_t toLink, uint8_t onRoute, int16_t angle) {
    JunctionLanes* r = HeapNew<JunctionLanes>();
    if (r == nullptr) return 0;
    r->fromLink = fromLink;
    r->toGrid = toGrid;
    r->toLink = toLink;
    r->onRoute = onRoute;
    r->angle = angle;
    r->signPostFlag = 1;
    ReadTargetSign(*r, toGrid, toLink);
    // After the records of equal angle, so that equal angles keep the order they were found in.
    uint32_t at = 0;
    // With -40, 10, 10 stored, a new 10 goes to index 3 and a new 0 to index 1.
    while (at < signPosts.Count() && signPosts.GetAt(at)->angle <= angle)
        ++at;
    // The list owns the record only once the insert has succeeded; until then it must be freed
    // here.
    if (signPosts.Insert(r, at) == CPtrArray::kFailed) {
        HeapDelete(r);
        return 0;
    }
    return 1;
}

int32_t TurnView::FindSignPostBack(const RouteSegment* segments, int32_t count, int32_t current, int32_t next,
                                   int32_t nextLast) {
    // next must be at least 1 because the turn angle below is measured from segments[next - 1].
    if (segments == nullptr || count < 2 || next < 1 || nextLast < next || next >= count) return -1;
    const int32_t h = std::max(current, 0);
    const int32_t w = next;
    const int32_t v = std::min(nextLast, count - 1);
    uint32_t walked = 0;
    // Walks the next maneuver's segments for one with sign data. A length is added after its
    // segment was looked at, so with lengths 300, 300, 300 the first two are examined and the
    // third is not.
    for (int32_t q = w; q <= v && walked < kSignBackSearchLength; ++q) {
        const RouteSegment& sq = segments[q];
        GridRef qGrid;
        qGrid.Open(sq.gridId);
        if (HasSignData(LinkSignPostView(qGrid).Get(sq.link))) {
            uint32_t back = 0;
            // Each signed segment starts a new search with its own length budget, from the segment
            // before the next maneuver back to the current maneuver's first. If no row there
            // points at it, the outer walk goes on.
            for (int32_t p = w - 1; p >= h && back < kSignBackSearchLength; --p) {
                const RouteSegment& sp = segments[p];
                GridRef pGrid;
                pGrid.Open(sp.gridId);
                const SignPostConnectivityView rows(pGrid);
                for (int32_t i = FirstRowOf(rows, sp.link); i <= rows.MaxIndex(); ++i) {
                    const SignPostConnectivityRecord r = rows.Get(i);
                    if (r.sourceLink != int32_t(sp.link)) break;
                    if (r.targetGrid != sq.gridId || r.targetLink != sq.link) continue;
                    const RouteSegment& in = segments[w - 1];
                    // The angle is that of the next maneuver's own turn, not of the move from the
                    // sign's link, which may stand several segments earlier.
                    const int16_t angle =
                        Link_GetTurnAngle(in.gridId, in.link, in.forward, segments[w].gridId,
                                          segments[w].link, nullptr, nullptr, nullptr);
                    AddRecord(sp.link, sq.gridId, sq.link, 1, angle);
                    return p;
                }
                back += sp.linkLength;
            }
        }
        walked += sq.linkLength;
    }
    return -1;
}

void TurnView::UpdateSignPosts() {
    const GuidanceState* state = Guidance_GetState();
    const PositionFix* fix = state ? state->GetLatestPosition() : nullptr;
    if (fix == nullptr) return;
    // A standing vehicle off its matched link leaves the lists as they are; a moving one goes on.
    if (!state->IsOnMatchedLink(*fix) && fix->speed <= 0.0) return;
    if (fix->match.gridId == GpsRoadMatch::kNoGrid || fix->match.link == GpsRoadMatch::kNoLink) return;
    const GpsManager* gps = Guidance_GetGpsManager();
    CTrip* trip = gps ? gps->GetTrip() : nullptr;
    RouteLeg* leg = trip && trip->IsRouted() ? trip->GetLeg(0) : nullptr;
    const TripDirections* directions = trip ? trip->Directions() : nullptr;
    if (leg == nullptr || directions == nullptr) return;
    const RouteSegment* segments = nullptr;
    const int32_t count = int32_t(leg->GetSegments(&segments));
    if (segments == nullptr || count == 0) return;
    const ManeuverList& maneuvers = directions->Maneuvers();
    const Navigator* navigator = Guidance_GetNavigator();
    int32_t index = navigator ? navigator->CurrentManeuverIndex() : -1;
    // An index past the maneuver list is treated as no current maneuver, which makes maneuver 0
    // the next one.
    if (index >= int32_t(maneuvers.Count())) index = -1;
    const Maneuver* current = maneuvers.Get(index);
    const Maneuver* next = maneuvers.Get(index + 1);
    const int32_t t = current ? current->firstSegment : 0;
    const int32_t e = next ? next->firstSegment : 0;

    // Cleared only after the lookups above have succeeded, and both lists together because they
    // are read in parallel. The returns below therefore leave them empty.
    signPosts.ClearFrom(0);
    signArrows.SetCount(0);
    // Without a next maneuver e is 0, so this test also ends the update there.
    if (t < 0 || t >= e || t >= count) return;
    const RouteSegment& st = segments[t];
    GridRef grid;
    grid.Open(st.gridId);
    const SignPostConnectivityView rows(grid);
    const int32_t first = FirstRowOf(rows, st.link);
    const bool onSegment = int32_t(st.gridId) == fix->match.gridId && st.link == fix->match.link;
    bool toNext = false;
    if (onSegment && t + 1 < count)
        for (int32_t i = first; i <= rows.MaxIndex() && !toNext; ++i) {
            const SignPostConnectivityRecord r = rows.Get(i);
            if (r.sourceLink != int32_t(st.link)) break;
            toNext = r.targetGrid == segments[t + 1].gridId && r.targetLink == segments[t + 1].link;
        }
    // Reached when the vehicle is not on the maneuver's first segment as well as when that segment
    // has no sign connection into the following one.
    if (!toNext) {
        const int32_t at = FindSignPostBack(segments, count, t, e, next ? next->lastSegment : -1);
        if (at >= 0) FillSignArrows(segments[at]);
        return;
    }
    const RouteSegment& sn = segments[t + 1];
    const double distance = state->GetRouteDistanceToLink(int32_t(sn.gridId), sn.link, sn.forward != 0);
    // A negative distance is handled like one too far away: the lists stay empty.
    if (distance < 0.0 || distance >= kSignDistanceMiles) return;
    for (int32_t i = first; i <= rows.MaxIndex(); ++i) {
        const SignPostConnectivityRecord r = rows.Get(i);
        if (r.sourceLink != int32_t(st.link)) break;
        const uint8_t onRoute = r.targetGrid == sn.gridId && r.targetLink == sn.link ? 1 : 0;
        const int16_t angle = Link_GetTurnAngle(st.gridId, st.link, st.forward, r.targetGrid, r.targetLink,
                                                nullptr, nullptr, nullptr);
        AddRecord(st.link, r.targetGrid, r.targetLink, onRoute, angle);
    }
    FillSignArrows(st);
}

void TurnView::FillSignArrows(const RouteSegment& signLink) {
    signArrows.SetCount(0);
    if (!signArrows.SetCount(signPosts.Count())) return;
    for (uint32_t i = 0; i < signPosts.Count(); ++i) {
        const JunctionLanes& sign = *signPosts.GetAt(i);
        SignArrowRecord& record = signArrows[i];
        // LanesInto answers at most 127, so the count fits int8_t.
        record.count = int8_t(
            LanesInto(signLink.gridId, signLink.link, signLink.forward != 0, sign.toGrid, sign.toLink));
        record.onRoute = sign.onRoute;
    }
}

/*
 * Turns the legs of a trip into maneuver lists and has the guidance list formatted. Build picks
 * the full or condensed list for a kind and fills it unless it is marked built. BuildManeuvers
 * then either analyses all legs or keeps the unchanged tail, which FindReusableTail locates and
 * RebuildHead puts behind a newly analysed head. Both ways go through AnalyseLegs, which carries
 * break clock, road identity and previous street name from leg to leg and fills the totals. The
 * access pass comes last, because it reads those distances and the truck flags.
 */
#include "trip/directions/TripDirections.h"

#include <cmath>

#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "trip/CTrip.h"
#include "trip/TripOptions.h"
#include "trip/directions/CompactDirections.h"
#include "trip/directions/DirectionsReport.h"
#include "trip/route/RouteLeg.h"

namespace {

constexpr const char* kUserSettings = "User Settings";
constexpr const char* kNextTurnKey = "DirectionNextTurn";

// Without a configuration store the setting reads as 0, with which GetFormatter makes a
// CompactDirections.
int32_t ReadNextTurnSetting() {
    ConfigStore* store = GetConfigStore();
    return store ? store->GetInt(kUserSettings, kNextTurnKey) : 0;
}

// The driving direction counts too: the same link driven the other way is a different piece of
// route.
bool LinkMatchesSegment(const ManeuverLink& link, const RouteSegment& segment) {
    return link.gridId == segment.gridId && link.link == segment.link && link.forward == segment.forward;
}

// AnalyseLegs numbers stops from 1, so a smaller stopNumber means that the maneuver does not end
// at a shown stop.
bool EndsStopRange(const ManeuverList& list, int32_t i) {
    const Maneuver* m = list.Get(i);
    return m != nullptr && m->stopNumber >= 1;
}

bool HasNotDesignated(const Maneuver* m) {
    return m != nullptr && (m->truckFlags & TruckFlag::kNotDesignated) != 0;
}

// The truck reason goes only with the last truck flag; a maneuver that also has a height flag,
// say, keeps it.
void LiftNotDesignated(Maneuver* m) {
    if (m == nullptr) return;
    m->truckFlags &= ~TruckFlag::kNotDesignated;
    if (m->truckFlags == 0) m->reasons &= ~ManeuverReason::kTruckState;
}

uint32_t SegmentCount(const RouteLeg* leg) {
    const RouteSegment* first = nullptr;
    return leg ? leg->GetSegments(&first) : 0;
}

} // namespace

TripDirections::TripDirections(CTrip* trip)
    : m_trip(trip), m_maneuvers(trip), m_nextTurnSetting(ReadNextTurnSetting()) {}

// The trip is not freed here; the object merely points to it.
TripDirections::~TripDirections() {
    HeapDelete(m_formatter);
    HeapDelete(m_condensed);
}

DirectionsFormatter* TripDirections::GetFormatter() {
    if (m_formatter != nullptr) return m_formatter;
    // The choice is made once. A failed allocation leaves the pointer null, so a later call tries
    // again.
    if (m_nextTurnSetting != 0)
        m_formatter = HeapNew<DirectionsReport>(m_trip);
    else
        m_formatter = HeapNew<CompactDirections>(m_trip);
    return m_formatter;
}

bool TripDirections::IsCondensedKind(int32_t kind) {
    return kind == 1 || kind == 2 || kind == 3 || kind == 6;
}

ManeuverList* TripDirections::ListForKind(int32_t kind) {
    // A list loaded from an outside route is the only one there is: every kind reads it.
    if (!IsCondensedKind(kind) || m_maneuvers.built) return &m_maneuvers;
    if (m_condensed == nullptr) {
        m_condensed = HeapNew<ManeuverList>(m_trip);
        // Flagged at birth, so that Build finds the mode it expects and has nothing to clear.
        if (m_condensed) m_condensed->condensed = 1;
    }
    return m_condensed;
}

int TripDirections::Build(int32_t kind) {
    if (kind < 0 || kind >= kKindCount) return 0;
    ++m_buildCount;
    ManeuverList* list = ListForKind(kind);
    if (list == nullptr) return 0;
    const uint8_t condensed = IsCondensedKind(kind) ? 1 : 0;
    if (!list->built) {
        // Maneuvers cut in one mode must not be reused as the tail of the other, so the list is
        // emptied and BuildManeuvers starts from the first leg.
        if (list->condensed != condensed) {
            list->Clear();
            list->built = 0;
        }
        list->condensed = condensed;
        if (BuildManeuvers(*list) == 0) return 0;
    }
    // Kinds 4, 5 and 7 share this list but end here without formatting it.
    if (kind != kGuidanceKind) return 1;
    DirectionsFormatter* formatter = GetFormatter();
    return formatter != nullptr ? formatter->Format(*list) : 0;
}

int TripDirections::BuildManeuvers(ManeuverList& list) {
    int32_t segment = kNoIndex;
    int32_t leg = kNoIndex;
    int32_t index = kNoIndex;
    int32_t tail = -1;
    if (list.Count() > 0) {
        tail = FindReusableTail(list, &segment, &leg, &index);
        // An emptied list sends the code below to the full analysis; otherwise tail is a valid
        // index for RebuildHead.
        if (tail < 0 || (m_trip && m_trip->FullRebuild())) {
            list.Clear();
            list.built = 0;
        }
    }
    int result = 1;
    if (list.Count() > 0)
        result = RebuildHead(list, segment, leg, tail);
    else
        AnalyseLegs(list, kNoIndex, kNoIndex);
    // One maneuver alone offers the pass nothing to lift, since it lifts flags strictly before or
    // after a designated maneuver.
    if (m_trip && m_trip->GetOption(TripOption::kAccessRule) != 0 && list.Count() >= 2) RunAccessPass(list);
    return result;
}

int TripDirections::AnalyseLegs(ManeuverList& list, int32_t lastLeg, int32_t lastSegment) {
    if (m_trip == nullptr) return 1;
    const int32_t legCount = m_trip->GetLegCount();
    double breakClock = 0.0;
    NameInfoRecord identity = NoRoadIdentity();
    char16_t previousName[ManeuverList::kStreetNameUnits] = {};
    bool continuing = false;
    int32_t stopCount = 0;
    const bool hubRouting = m_trip->GetOption(TripOption::kHubRouting) != 0;
    // kNoIndex is the largest int32_t, so as lastLeg it lets the leg count alone end the loop.
    for (int32_t j = 0; j < legCount && j <= lastLeg; ++j) {
        RouteLeg* leg = m_trip->GetLeg(j);
        if (leg == nullptr) continue;
        if (hubRouting) breakClock = 0.0;
        // lastSegment is an exclusive limit: 5 analyses segments 0 to 4 of the last leg.
        const bool limited = j == lastLeg && lastSegment != kNoIndex;
        const int32_t limit = limited ? lastSegment : ManeuverList::kNoSegmentLimit;
        const uint32_t countBefore = list.Count();
        list.AnalyseLeg(*leg, j, continuing, breakClock, 0, identity, previousName,
                        ManeuverList::kStreetNameChars, limit);
        // FindReusableTail accepts a leg only while this is 0.
        leg->directionsStale = 0;
        // The totals of what the leg made or continued (the maneuvers before are current).
        const uint32_t firstOfLeg = continuing && countBefore > 0 ? countBefore - 1 : countBefore;
        // If three maneuvers existed and the leg continues the third, the totals start again at
        // index 2, because that maneuver may have grown.
        list.AccumulateTotals(firstOfLeg);
        // A leg that only drove on in the maneuver it continued still ends that maneuver at its stop.
        const bool touched = list.Count() > countBefore || (continuing && SegmentCount(leg) > 0 && limit > 0);
        continuing = true;
        if (j == legCount - 1 || leg->endStop.Show) {
            ++stopCount;
            // A limited leg stops short of its stop, so it gets no number here; RebuildHead
            // restores the remembered one.
            if (touched && !limited && list.Count() > 0) {
                Maneuver* last = list.Get(int32_t(list.Count()) - 1);
                last->legIndex = int16_t(j);
                last->stopNumber = stopCount;
            }
            continuing = false;
        }
    }
    return 1;
}

int32_t TripDirections::FindReusableTail(const ManeuverList& list, int32_t* segmentOut, int32_t* legOut,
                                         int32_t* indexOut) const {
    if (segmentOut) *segmentOut = kNoIndex;
    if (legOut) *legOut = kNoIndex;
    if (indexOut) *indexOut = kNoIndex;
    if (m_trip == nullptr || list.Count() == 0) return -1;
    const int32_t legCount = m_trip->GetLegCount();
    const int32_t lastIndex = int32_t(list.Count()) - 1;
    // Together with the loop below this demands one shown stop per leg: with three legs the last
    // maneuver must carry stop 3.
    if (list.Get(lastIndex)->stopNumber != legCount) return -1;
    for (int32_t j = 0; j < legCount; ++j) {
        const RouteLeg* leg = m_trip->GetLeg(j);
        if (leg != nullptr && !leg->endStop.Show) return -1;
    }

    // The maneuvers' links against the legs' segments, both from the end backwards.
    int32_t mi = lastIndex;
    // Trailing maneuvers without links have no segment to be compared with.
    while (mi >= 0 && list.Get(mi)->links.Count() == 0)
        --mi;
    if (mi < 0) return -1;
    int32_t li = int32_t(list.Get(mi)->links.Count()) - 1;
    int32_t lj = legCount - 1;
    auto usable = [&](int32_t j) {
        const RouteLeg* leg = m_trip->GetLeg(j);
        return leg != nullptr && leg->directionsStale == 0;
    };
    if (lj < 0 || !usable(lj)) return -1;
    const RouteSegment* segments = nullptr;
    int32_t sj = int32_t(m_trip->GetLeg(lj)->GetSegments(&segments)) - 1;

    int32_t candidate = -1;
    int32_t segment = kNoIndex;
    int32_t legFound = kNoIndex;
    bool allMatched = false;
    for (;;) {
        bool legsLeft = true;
        // A leg without segments gives -1, so the walk steps on to the leg before it. A stale or
        // missing leg ends the walk.
        while (sj < 0) {
            --lj;
            if (lj < 0 || !usable(lj)) {
                legsLeft = false;
                break;
            }
            sj = int32_t(m_trip->GetLeg(lj)->GetSegments(&segments)) - 1;
        }
        if (!legsLeft) break;
        const Maneuver* m = list.Get(mi);
        if (!LinkMatchesSegment(m->links[uint32_t(li)], segments[sj])) break;
        // The last link of maneuver mi matches, so everything after it is unchanged and is entered
        // from the same link. If that link is segment 4, the tail starts at mi + 1 and the head is
        // analysed up to segment 5.
        if (li == int32_t(m->links.Count()) - 1 && mi != lastIndex) {
            candidate = mi + 1;
            segment = sj + 1;
            legFound = lj;
        }
        --sj;
        if (--li >= 0) continue;
        if (--mi < 0) {
            allMatched = true;
            break;
        }
        const Maneuver* next = list.Get(mi);
        if (next->links.Count() == 0) {
            // Only a first maneuver without links (a stretch off the network) counts as matched.
            allMatched = mi == 0;
            break;
        }
        li = int32_t(next->links.Count()) - 1;
    }
    // When the whole route matches, only the first maneuver with links is analysed again: the tail
    // starts at 1, or at 2 if maneuver 0 has no links.
    if (allMatched && candidate >= 0) {
        legFound = 0;
        candidate = (segment > 0 && list.Get(0)->links.Count() == 0) ? 2 : 1;
    }
    // Keeping nothing but a final stretch without links is refused, and BuildManeuvers clears the
    // list.
    if (candidate == lastIndex && list.Get(lastIndex)->links.Count() == 0) {
        if (segmentOut) *segmentOut = 0;
        if (legOut) *legOut = 0;
        return -1;
    }
    if (candidate < 0) return -1;
    if (segmentOut) *segmentOut = segment;
    if (legOut) *legOut = legFound;
    if (indexOut) *indexOut = candidate;
    return candidate;
}

int TripDirections::RebuildHead(ManeuverList& list, int32_t segment, int32_t leg, int32_t tailIndex) {
    if (list.Count() == 0) return 0;
    // An index outside the list means that no maneuver is kept.
    if (tailIndex < 1 || tailIndex >= int32_t(list.Count())) tailIndex = int32_t(list.Count());
    // The limited analysis does not number the head's last maneuver, so its leg and stop are saved
    // before the list is cleared.
    const Maneuver* before = list.Get(tailIndex - 1);
    const int16_t rememberedLeg = before->legIndex;
    const int32_t rememberedStop = before->stopNumber;
    for (int32_t i = tailIndex; i < int32_t(list.Count()); ++i)
        list.Get(i)->ShrinkLinks();
    CDynArray<Maneuver*> kept;
    // The tail has to leave the list before Clear, as its maneuvers are appended again below.
    list.DetachFrom(uint32_t(tailIndex), kept);
    list.Clear();
    list.built = 0;
    AnalyseLegs(list, leg, segment);

    // If the new head ends at segment 7 and the first kept maneuver started at 5, the shift is 3
    // and its range 5 to 6 becomes 8 to 9.
    int32_t shift = 0;
    if (list.Count() > 0) {
        Maneuver* last = list.Get(int32_t(list.Count()) - 1);
        last->legIndex = rememberedLeg;
        last->stopNumber = rememberedStop;
        // The kept maneuvers carry the old head's numbering: the first of them goes on right after
        // the new head's last segment.
        if (kept.Count() > 0) shift = last->lastSegment + 1 - kept[0]->firstSegment;
    }
    const uint32_t firstAppended = list.Count();
    // Segment indexes count within a leg: only the kept maneuvers of the leg where the head ends move;
    // those after its stop keep theirs.
    bool sameLeg = true;
    for (uint32_t i = 0; i < kept.Count(); ++i) {
        Maneuver* m = kept[i];
        if (sameLeg && m->lastSegment >= 0) {
            m->firstSegment = int16_t(m->firstSegment + shift);
            m->lastSegment = int16_t(m->lastSegment + shift);
        }
        // Checked after the shift, because the maneuver that ends at the stop still belongs to the
        // head's leg.
        if (m->stopNumber >= 1) sameLeg = false;
        m->ShrinkLinks();
        // The kept array does not free its maneuvers, so one that cannot be appended is deleted
        // here.
        if (list.Append(m) == CPtrArray::kFailed) HeapDelete(m);
    }
    list.AccumulateTotals(firstAppended);
    return 1;
}

// Works through the list one stop range at a time, forward from the range's start and then
// backward from its stop.
void TripDirections::RunAccessPass(ManeuverList& list) {
    const int32_t n = int32_t(list.Count());
    auto legDistance = [&](int32_t i) { return i < 0 ? 0.0 : list.Get(i)->legDistance; };
    int32_t start = 0;
    while (start < n) {
        int32_t rangeEnd = start;
        while (rangeEnd < n && !EndsStopRange(list, rangeEnd))
            ++rangeEnd;
        // Forward: from the stop to the first designated road.
        int32_t i = start;
        while (i < n - 1 && i <= rangeEnd) {
            if (legDistance(i) >= kAccessReach) break;
            if (!HasNotDesignated(list.Get(i))) {
                ++i;
                continue;
            }
            // The distance driven before maneuver k counts from the range's stop (the maneuver before
            // the range ended the previous leg).
            auto before = [&](int32_t k) { return k == start ? 0.0 : legDistance(k - 1); };
            int32_t k = i;
            int32_t found = -1;
            for (; k < n; ++k) {
                if (EndsStopRange(list, k) || before(k) > kAccessReach) break;
                if (list.Get(k)->accessDistance >= 0) {
                    found = k;
                    break;
                }
            }
            // If 5000 was driven before the designated maneuver, an access distance of 8000 lifts
            // the flags in front of it, while 4000 lifts nothing and ends the forward search.
            if (found < 0 || before(found) > list.Get(found)->accessDistance) break;
            for (int32_t m = i; m < found; ++m)
                LiftNotDesignated(list.Get(m));
            i = found + 1;
        }
        // Maneuvers after the last numbered stop have no stop to search back from.
        if (rangeEnd >= n) return;
        // Backward: from the stop at the range's end to the last designated road before it.
        const double end = std::trunc(legDistance(rangeEnd));
        int32_t k = rangeEnd;
        while (k >= start) {
            if (end - legDistance(k) >= kAccessReach) break;
            if (!HasNotDesignated(list.Get(k))) {
                --k;
                continue;
            }
            int32_t q = k;
            int32_t found = -1;
            for (; q >= start; --q) {
                if (end - legDistance(q) > kAccessReach) break;
                if (list.Get(q)->accessDistance >= 0) {
                    found = q;
                    break;
                }
            }
            // With the stop at 12000 and the designated maneuver ending at 9000, its access
            // distance must be at least 3000.
            if (found < 0 || end - legDistance(found) > list.Get(found)->accessDistance) break;
            for (int32_t m = k; m > found; --m)
                LiftNotDesignated(list.Get(m));
            k = found - 1;
        }
        start = rangeEnd + 1;
    }
}

// 1.995 hours give 1 hour and 60 rounded minutes, which become 2 hours and 0 minutes. Either
// output may be null.
void HoursToHoursMinutes(double hours, int32_t* wholeHours, int32_t* minutes) {
    int32_t h = int32_t(std::floor(hours));
    int32_t m = int32_t((hours - h) * 60.0 + 0.5);
    if (m == 60) {
        ++h;
        m = 0;
    }
    if (wholeHours) *wholeHours = h;
    if (minutes) *minutes = m;
}

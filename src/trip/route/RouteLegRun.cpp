// The leg search: one run over the planned levels, the seeds from the stops, where the other stop
// joins the last level, and the read-back of the path into the leg's segments.
#include <algorithm>
#include <atomic>
#include <climits>

#include "dqorutil/Rounding.h"
#include "grid/LinkBaseRecord.h"
#include "trip/RecordArrays.h"
#include "trip/TripEvents.h"
#include "trip/TripGrid.h"
#include "trip/route/RouteLegRunSupport.h"
#include "trip/route/SearchLevel.h"

using namespace legsearch;

namespace {

std::atomic<const RouteLeg::SearchSteps*> g_steps{nullptr};

constexpr int32_t kLevelPhase = 2;
constexpr uint8_t kDirectionsBoth = 3;
constexpr uint8_t kDirectionsAlongOnly = 1;   // direction bits 0x08
constexpr uint8_t kDirectionsAgainstOnly = 2; // direction bits 0x10
constexpr int8_t kStopAlong = 1;
constexpr int8_t kStopAgainst = 2;
constexpr int8_t kStopBoth = 3;
constexpr double kSnapCostScale = 0.003;
constexpr int32_t kNoAttachmentPosition = 5000;
constexpr int32_t kUnreached = 0x7F7F7F7F;
// A three-level plan whose middle level lies at level 1 may go on without seeds there.
constexpr int32_t kSkippableMiddlePlan = 3;
// Levels on which time-dependent restrictions are evaluated: forward searches the first three,
// backward ones every level of a short plan, else the last three.
constexpr int32_t kForwardRestrictionLevels = 3;
constexpr int32_t kShortPlan = 5;
constexpr int32_t kBackwardRestrictionTail = 4;

struct LinkInfo {
    bool found;
    uint8_t directions; // 1 along only, 2 against only, 3 both (0 none)
    uint32_t roadClass;
};

LinkInfo ReadLink(int32_t gridId, int32_t link) {
    GridRef grid;
    if (gridId == -1 || link < 0 || Trip_OpenGrid(uint32_t(gridId), grid) != kGridDone) return {false, 0, 0};
    const LinkBaseView bases(grid);
    const LinkBaseRecord base = bases.Get(link);
    return {true, uint8_t(base.Directions()), base.RoadClass()};
}

// Whether a candidate of the stop is searched from its reverse node (against the link's stored
// direction) when it can be left one way only.
bool UsesReverseNode(uint8_t directions, int8_t stopDirection, uint32_t searchMode) {
    if (searchMode == RouteCostParams::kSearchBackward)
        return directions == kDirectionsAlongOnly || stopDirection == kStopAlong;
    return directions == kDirectionsAgainstOnly || stopDirection == kStopAgainst;
}

bool OneWayCandidate(uint8_t directions, int8_t stopDirection) {
    return (directions != kDirectionsBoth && directions != 0) || stopDirection == kStopAlong ||
           stopDirection == kStopAgainst;
}

int32_t NearestDistance(const StopRecord& stop) {
    int32_t nearest = INT32_MAX;
    for (int32_t slot = 0; slot < CandidateCount(stop); ++slot)
        nearest = std::min(nearest, stop.Distance[slot]);
    return nearest;
}

// classHint: the stop's class hint, read from its candidates' grids when first needed (-1 until then);
// it is the same for every slot of the stop.
double SnapCost(const StopRecord& stop, int32_t slot, const SearchLevel& level, int32_t node, const CTrip& trip,
                int32_t& classHint) {
    if (stop.Distance[slot] < 1) return 0;
    RouteCostParams* params = trip.CostParams();
    if (params == nullptr) return 0;
    if (classHint < 0) classHint = RouteLeg::StopClassHint(stop);
    const int32_t linkCount = level.LinkCount();
    const int32_t link = linkCount > 0 ? node % linkCount : 0;
    const int32_t jurisdiction = level.Jurisdictions() && link < linkCount ? level.Jurisdictions()[link] : 0;
    const uint32_t factor = params->ClassFactor(jurisdiction, uint32_t(classHint));
    return double(stop.Distance[slot]) * double(factor) * kSnapCostScale;
}

// A stop joins the road nearest to it whenever that road is reached; its farther candidates count only
// when none of the nearest is. Priced by the snap cost alone, a walk of a few metres to another road
// was cheaper than one turn on the road the stop lies on, and a quarter of all routes began or ended
// on a street the stop was not on (a destination-only street, whose penalty the walk never outweighs,
// could not be reached at all).
bool Farther(const StopRecord& stop, int32_t slot) {
    return stop.Distance[slot] > NearestDistance(stop);
}

bool HasFartherCandidate(const StopRecord& stop) {
    for (int32_t slot = 0; slot < CandidateCount(stop); ++slot)
        if (Farther(stop, slot)) return true;
    return false;
}

int32_t RoundHalfUp(double v) {
    return int32_t(v + 0.5);
}

void SendLevelPhase() {
    Trip_SendValues(kEventRoutePhase, kLevelPhase, 0);
}

bool SameStretch(const RouteSegment& a, const RouteSegment& b) {
    return a.gridId == b.gridId && a.link == b.link && a.node == b.node && a.forward == b.forward &&
           a.entryPosition == b.entryPosition && a.exitPosition == b.exitPosition;
}

bool ForwardOnly(const SearchLevel& level) {
    return (level.LevelFlags() & kLevelMonument) != 0;
}

CostingLeg CostingLegOf(const RouteLeg& leg) {
    CostingLeg c{LinkRefList::DefaultRef(), LinkRefList::DefaultRef()};
    c.start.gridId = leg.startStop.Grid[0];
    c.start.link = uint16_t(leg.startStop.Link[0]);
    c.end.gridId = leg.endStop.Grid[0];
    c.end.link = uint16_t(leg.endStop.Link[0]);
    return c;
}

} // namespace

// ---- the steps a test may stand in for ----

void RouteLeg::SetSearchSteps(const SearchSteps* steps) {
    g_steps.store(steps, std::memory_order_release);
}

int32_t RouteLeg::RunStep(CTrip& trip, ProgressHandle* progress, bool raise, bool keepLevel) {
    const SearchSteps* steps = g_steps.load(std::memory_order_acquire);
    if (steps && steps->run) return steps->run(*this, trip, progress, raise, keepLevel);
    return Run(trip, progress, raise, keepLevel);
}

int32_t RouteLeg::ReuseStep(CTrip& trip) {
    const SearchSteps* steps = g_steps.load(std::memory_order_acquire);
    if (steps && steps->reuse) return steps->reuse(*this, trip);
    return ReuseSearchTree(trip);
}

int32_t RouteLeg::AssembleStep(CTrip& trip, ProgressHandle* progress, const StopRecord& other, bool collect) {
    const SearchSteps* steps = g_steps.load(std::memory_order_acquire);
    if (steps && steps->assemble) return steps->assemble(*this, trip, progress, other, collect);
    return AssembleSegments(trip, progress, other, collect);
}

// ---- one run ----

int32_t RouteLeg::Run(CTrip& trip, ProgressHandle* progress, bool raise, bool keepLevel) {
    const int32_t r = RunLevels(trip, progress, raise, keepLevel);
    retiredLevels.Clear();
    return r;
}

int32_t RouteLeg::RunLevels(CTrip& trip, ProgressHandle* progress, bool raise, bool keepLevel) {
    shapeRebuildIndex = kShapeCurrent;
    if (raise) {
        segments.SetCount(0);
        shapePoints.SetCount(0);
        changedPoints.SetCount(0);
        if (lowestLevel >= kTopLevel && !keepLevel) return kRunNotPossible;
        if (!keepLevel) lowestLevel += kLevelStep;
    } else {
        lowestLevel = 0;
    }
    if (startStop.Grid[0] == -1 || endStop.Grid[0] == -1) return kRunNoAttachment;

    const uint32_t mask = WholeLevelMask(trip);
    if (mask == 0) levelStatuses.Clear();
    const uint32_t mode = SearchMode(trip);
    const StopRecord& root = mode == RouteCostParams::kSearchBackward ? endStop : startStop;
    const StopRecord& other = mode == RouteCostParams::kSearchBackward ? startStop : endStop;
    bool mustSearch = false;
    bool rootMoved = false;
    if (root.Longitude != rootLongitude || root.Latitude != rootLatitude) {
        ResetSearch(mask == 0);
        rootAllCandidates = 0;
        rootLongitude = root.Longitude;
        rootLatitude = root.Latitude;
        directionsStale = 1;
        mustSearch = true;
        rootMoved = true;
    }
    if (CompareWithAirDistance()) {
        RouteAsAirLeg();
        const int32_t n = progress ? progress->GetPosition() : 0;
        if (progress && n <= kProgressPerLeg - 1) progress->Advance(kProgressPerLeg - n);
        return kRunDone;
    }

    int32_t first = 0;
    bool planLifted = false;
    if (mask == 0 || searchLevels.Count() == 0) {
        first = PlanLevels(trip, progress, root, other, &planLifted, raise);
        if (first < 0) return first;
        mustSearch = true;
    } else {
        // The kept plan: searched again from its base when the root moved, read back as it is when not.
        first = 0;
        mustSearch = rootMoved;
    }

    auto search = [&](int32_t from) {
        const int32_t count = int32_t(searchLevels.Count());
        if (M2M(trip) && count > 2) {
            int32_t r = ReseedEndLevel(trip, 0, root, mode);
            if (r == kRunDone) r = ReseedEndLevel(trip, count - 1, other, mode ? 0 : 1);
            if (r == kRunDone) r = SearchLevels(trip, progress, root, 0, raise, planLifted, true);
            return r;
        }
        return SearchLevels(trip, progress, root, from, raise, planLifted, false);
    };
    if (mustSearch && !Cancelled(progress)) {
        const int32_t r = search(first);
        if (r != kRunDone) return r;
    }
    // Searched from the root's nearest candidates only, the other stop may find none of its own
    // reached (the nearest road leads nowhere): then from every candidate, as the costs decide.
    if (rootAllCandidates == 0 && HasFartherCandidate(root) && searchLevels.Count() > 0 &&
        !Cancelled(progress)) {
        int32_t node = -1, position = 0;
        if (FindBestEndAttachment(mode, other, trip, &node, &position, nullptr) && node < 0) {
            rootAllCandidates = 1;
            const int32_t r = search(0);
            if (r != kRunDone) return r;
        }
    }

    int32_t r = AssembleStep(trip, progress, other, true);
    for (int32_t again = 0; r == kRunReadAgain && again < kMaxReadAgain; ++again) {
        retryFlag = 1;
        r = ResearchDirtyLevels(trip, root, other);
    }
    // The flag tells only the re-searches of this run to keep their levels.
    retryFlag = 0;

    const TripManager* manager = Trip_PeekManager();
    if (manager == nullptr || !manager->KeepRouteGraphs()) {
        for (uint32_t i = 0; i < searchLevels.Count(); ++i)
            if (SearchLevel* level = searchLevels.GetAt(i)) level->FreeGraph();
    }
    if (r != kRunDone) return r;
    if (Cancelled(progress)) ResetSearch(true);
    return kRunDone;
}

// ---- seeds ----

SearchLevel* RouteLeg::RetiredTwinOf(const SearchLevel& level) const {
    for (uint32_t i = 0; i < retiredLevels.Count(); ++i) {
        SearchLevel* twin = retiredLevels.GetAt(i);
        if (twin && twin->LevelGridId() == level.LevelGridId() && twin->LevelFlags() == level.LevelFlags() &&
            twin->GridIds().Count() == level.GridIds().Count() &&
            std::equal(twin->GridIds().Data(), twin->GridIds().Data() + twin->GridIds().Count(),
                       level.GridIds().Data()))
            return twin;
    }
    return nullptr;
}

bool RouteLeg::SeedFromStop(SearchLevel& level, const StopRecord& stop, uint32_t searchMode,
                            const CTrip& trip, bool roundCost, bool nearestOnly) const {
    const bool walking = Walking(trip);
    const bool m2mForward = M2M(trip) && ForwardOnly(level);
    const int32_t linkCount = level.LinkCount();
    bool added = false;
    int32_t classHint = -1;
    for (int32_t slot = 0; slot < CandidateCount(stop); ++slot) {
        if (nearestOnly && Farther(stop, slot)) continue;
        const int32_t node = level.NodeOfLink(uint32_t(stop.Grid[slot]), stop.Link[slot]);
        if (node < 0) continue;
        const LinkInfo info = ReadLink(stop.Grid[slot], stop.Link[slot]);
        SearchSeed seed{};
        seed.kind = SearchLevel::kSeedBothWays;
        seed.tag = SearchLevel::kSeedFromStop;
        seed.position = stop.Percent[slot];
        seed.secondPosition = kFullPosition;
        seed.node = node;
        seed.origin = -1;
        const double cost = SnapCost(stop, slot, level, node, trip, classHint);
        seed.cost = roundCost ? RoundToInt(cost) : RoundHalfUp(cost);
        if (!m2mForward && !walking && OneWayCandidate(info.directions, stop.Direction)) {
            seed.kind = SearchLevel::kSeedOneWay;
            if (UsesReverseNode(info.directions, stop.Direction, searchMode)) {
                seed.node = node + linkCount;
                seed.position = uint16_t(kFullPosition - stop.Percent[slot]);
            }
        }
        if (level.AddSeed(seed)) added = true;
    }
    return added;
}

int32_t RouteLeg::SearchLevels(CTrip& trip, ProgressHandle* progress, const StopRecord& root, int32_t first,
                               bool raise, bool planLifted, bool keep) {
    const int32_t count = int32_t(searchLevels.Count());
    const uint32_t mode = SearchMode(trip);
    const bool m2m = M2M(trip);
    const CostingLeg costing = CostingLegOf(*this);
    if (progress && first > 0) progress->SubRange(2 * first);

    if (first < count) {
        SearchLevel* level = searchLevels.GetAt(uint32_t(first));
        if (level && !keep) {
            level->SetEvaluatesRestrictions(true);
            if (level->Prepare(&trip, &costing) != 0) {
                ResetSearch(true);
                return kRunNoMemory;
            }
        }
        Advance(progress);
    }
    if (first == 0 && count > 0) {
        if (SearchLevel* base = searchLevels.GetAt(0))
            SeedFromStop(*base, root, mode, trip, false, rootAllCandidates == 0);
    }

    for (int32_t i = first; i < count; ++i) {
        if (Cancelled(progress)) return kRunDone;
        SearchLevel* level = searchLevels.GetAt(uint32_t(i));
        if (level == nullptr) {
            ResetSearch(true);
            return kRunNotPossible;
        }
        if (i + 1 < count) {
            SearchLevel* next = searchLevels.GetAt(uint32_t(i + 1));
            if (next) {
                const bool evaluate = mode == RouteCostParams::kSearchForward
                                          ? i < kForwardRestrictionLevels
                                          : (count < kShortPlan || i > count - kBackwardRestrictionTail);
                next->SetEvaluatesRestrictions(evaluate);
                const bool m2mMiddle = ForwardOnly(*next) && m2m;
                if ((!keep || m2mMiddle) && next->Prepare(&trip, &costing) != 0) {
                    ResetSearch(true);
                    return kRunNoMemory;
                }
                next->ClearSeeds();
            }
            Advance(progress);
            SendLevelPhase();
        }
        if (levelStatuses.ValueAt(uint32_t(i), 0) == kLevelFalling && i > 0) {
            const uint32_t bits = LevelLayerBits(int32_t(level->LevelGridId()));
            for (int32_t k = 0; k < i; ++k) {
                SearchLevel* earlier = searchLevels.GetAt(uint32_t(k));
                if (earlier == nullptr || LevelLayerBits(int32_t(earlier->LevelGridId())) != bits) continue;
                if (m2m && (ForwardOnly(*earlier) || ForwardOnly(*level))) continue;
                HandOverSameLayer(*earlier, k, *level);
                break;
            }
        }
        if (i > 0) {
            SearchLevel* below = searchLevels.GetAt(uint32_t(i - 1));
            const int32_t direction =
                levelStatuses.ValueAt(uint32_t(i - 1), 0) == kLevelRising ? kHandOverRising : kHandOverDescending;
            if (below) {
                int32_t pairs = 0;
                if (m2m) pairs = HandOverByMonuments(*below, i - 1, *level, direction);
                if (pairs == 0) HandOverByJunctions(*below, i - 1, *level, direction);
            }
            if (level->SeedCount() == 0) {
                const bool skippable = count == kSkippableMiddlePlan && i == 1 &&
                                       (level->LevelGridId() & kLevelStep) != 0;
                if (skippable) continue;
                if (!keep && !raise) SaveMiddleGridSet();
                ResetSearch(true);
                return kRunNoHandOver;
            }
        }
        // The route is read from the last level at the other stop's candidates only: its search may
        // pause once they are settled.
        if (i == count - 1) {
            // The snap costs select cost sets; the search must start from the selection it always had.
            RouteCostParams* params = trip.CostParams();
            const RouteCostParams::Selection selection = params ? params->CurrentSelection() : RouteCostParams::Selection{};
            SearchLevel::StopChoice choices[SearchLevel::kMaxStopChoices];
            const int32_t n = EndChoices(mode, &root == &endStop ? startStop : endStop, trip, *level, choices, 2);
            level->SetStopChoices(choices, n > 0 ? uint32_t(n) : 0);
            if (params) params->RestoreSelection(selection);
        }
        if (i == 0) ++baseSearches;
        level->OfferTwin(RetiredTwinOf(*level));
        const int32_t r = level->Run(trip);
        if (r != 0) {
            ResetSearch(true);
            return r;
        }
        Advance(progress);
        SendLevelPhase();
    }
    if (!keep && !Cancelled(progress)) {
        if (raise || planLifted) {
            savedLevel = int32_t(lowestLevel);
        } else {
            savedLevel = INT_MAX;
            savedGridList.SetCount(0);
        }
    }
    return kRunDone;
}

// ---- the end attachment and the read-back ----

int32_t RouteLeg::EndChoices(uint32_t searchMode, const StopRecord& stop, const CTrip& trip, const SearchLevel& last,
                             SearchLevel::StopChoice* choices, int32_t passes, int32_t* classHintInOut,
                             int32_t firstPass) const {
    const bool walking = Walking(trip);
    const bool m2mForward = M2M(trip) && ForwardOnly(last);
    const int32_t linkCount = last.LinkCount();
    int32_t ownHint = -1;
    int32_t& classHint = classHintInOut ? *classHintInOut : ownHint;
    for (int32_t slot = 0; slot < CandidateCount(stop); ++slot)
        if (last.NodeOfLink(uint32_t(stop.Grid[slot]), stop.Link[slot]) < 0) return -1;
    int32_t n = 0;
    // The nearest candidates first; the farther ones only when none of them was reached.
    for (const bool farther : {false, true}) {
        if ((farther ? 1 : 0) < firstPass || (farther ? 1 : 0) >= passes) continue;
        for (int32_t slot = 0; slot < CandidateCount(stop); ++slot) {
            if (Farther(stop, slot) != farther) continue;
            const int32_t forward = last.NodeOfLink(uint32_t(stop.Grid[slot]), stop.Link[slot]);
            const int32_t snap = RoundHalfUp(SnapCost(stop, slot, last, forward, trip, classHint));
            const LinkInfo info = ReadLink(stop.Grid[slot], stop.Link[slot]);
            const int32_t along = stop.Percent[slot];
            const int32_t against = kFullPosition - stop.Percent[slot];
            const uint8_t group = farther ? 1 : 0;
            auto add = [&](int32_t node, int32_t position) {
                choices[n++] = SearchLevel::StopChoice{node, uint16_t(position), group, snap};
            };
            if (m2mForward) {
                add(forward, along);
            } else if ((info.directions == kDirectionsBoth && stop.Direction == kStopBoth) || walking) {
                add(forward, along);
                add(forward + linkCount, against);
            } else if (UsesReverseNode(info.directions, stop.Direction, searchMode)) {
                add(forward + linkCount, against);
            } else {
                add(forward, along);
            }
        }
    }
    return n;
}

bool RouteLeg::FindBestEndAttachment(uint32_t searchMode, const StopRecord& stop, const CTrip& trip,
                                     int32_t* node, int32_t* position, int32_t* cost) const {
    int64_t best = INT32_MAX;
    *node = -1;
    *position = kNoAttachmentPosition;
    if (cost) *cost = int32_t(best);
    const SearchLevel* last = searchLevels.Count() ? searchLevels.GetAt(searchLevels.Count() - 1) : nullptr;
    if (last == nullptr) return false;
    // One pass at a time, as the snap costs select cost sets on the way.
    int32_t classHint = -1;
    for (const int32_t pass : {0, 1}) {
        SearchLevel::StopChoice choices[SearchLevel::kMaxStopChoices];
        const int32_t n = EndChoices(searchMode, stop, trip, *last, choices, pass + 1, &classHint, pass);
        if (n < 0) return false;
        if (pass == 0) last->FinishUnlessPausedFor(choices, uint32_t(n));
        for (int32_t c = 0; c < n; ++c) {
            // -1: the position lies behind where the search entered the link, so it was not reached.
            const int32_t reached = last->StopCostAt(choices[c].node, choices[c].position);
            if (reached < 0 || reached >= kUnreached) continue;
            const int64_t total = int64_t(reached) + choices[c].extra;
            if (total < best) {
                best = total;
                *node = choices[c].node;
                *position = choices[c].position;
                if (cost) *cost = int32_t(total);
            }
        }
        if (*node >= 0) break;
    }
    return true;
}

int32_t RouteLeg::AssembleSegments(CTrip& trip, ProgressHandle* progress, const StopRecord& other, bool collect) {
    if (Cancelled(progress)) return kRunDone;
    const uint32_t mode = SearchMode(trip);
    int32_t node = -1, position = 0;
    if (!FindBestEndAttachment(mode, other, trip, &node, &position, nullptr)) return kRunNotPossible;

    RouteSegmentList old{kLegSegmentGrowBy};
    old.TakeOver(segments);
    changedPoints.SetCount(0);

    int32_t index = int32_t(searchLevels.Count()) - 1;
    int32_t referenceIndex = 0;
    for (;;) {
        SearchLevel* level = searchLevels.GetAt(uint32_t(index));
        if (level == nullptr) return kRunNotPossible;
        const int32_t reached = level->ReadBack(node, uint16_t(position), trip, *this, &old, &referenceIndex,
                                                mode == RouteCostParams::kSearchBackward, collect);
        if (reached < 0) return reached;
        if (index == 0) break;
        int32_t origin = -1;
        uint16_t seedPosition = 0, secondPosition = 0;
        const int32_t tag = level->FindSeed(reached, &origin, &seedPosition, &secondPosition);
        if (tag < 0 || tag >= int32_t(searchLevels.Count())) break;
        index = tag;
        node = origin;
        position = secondPosition;
    }
    if (mode == RouteCostParams::kSearchForward) ReverseSegments(segments);
    if (!M2M(trip)) MergeSegments(trip);

    // The unchanged tail keeps its old records (and their shape indexes); the shape is rebuilt from
    // the first segment that differs.
    uint32_t n = segments.Count();
    uint32_t o = old.Count();
    RouteSegment* fresh = segments.Data();
    const RouteSegment* kept = old.Data();
    while (n > 0 && o > 0) {
        if (!SameStretch(fresh[n - 1], kept[o - 1])) break;
        fresh[n - 1] = kept[o - 1];
        --n;
        --o;
    }
    // Where the comparison stopped: the differing pair's new segment, or the first new segment left
    // over when the old list ran out.
    shapeRebuildIndex = old.Count() == 0 || n == 0 ? kShapeCurrent : int32_t(n) - 1;
    ComputeTotals(trip);
    // The list grew a hundred records at a time; the route keeps only what it holds (a failed cut
    // leaves the room as it was).
    segments.SetCapacity(segments.Count());
    return kRunDone;
}

// ---- levels searched again from one stop ----

int32_t RouteLeg::ReseedEndLevel(CTrip& trip, int32_t index, const StopRecord& stop, uint32_t mode) {
    SearchLevel* level = searchLevels.GetAt(uint32_t(index));
    if (level == nullptr) return kRunNotPossible;
    const uint32_t tripMode = SearchMode(trip);
    const bool pedestrian = Walking(trip);
    const CostingLeg costing = CostingLegOf(*this);
    level->SetFlags(mode, ForwardOnly(*level), pedestrian);
    level->ResetMarks();
    RouteCostParams* params = trip.CostParams();
    if (level->Prepare(&trip, &costing) != 0) {
        ResetSearch(true);
        return kRunNoMemory;
    }
    if (params) params->SetSearchMode(mode);
    SeedFromStop(*level, stop, mode, trip, true, rootAllCandidates == 0);
    if (index == 0) ++baseSearches;
    const int32_t r = level->Run(trip);
    if (params) params->SetSearchMode(tripMode);
    if (r != 0) {
        ResetSearch(true);
        return r;
    }
    level->MarkMonumentPaths();
    level->ClearSeeds();
    level->ResetLabels();
    level->SetFlags(tripMode, ForwardOnly(*level), pedestrian);
    return kRunDone;
}

/*
 * Searches for a cheaper visiting order of a trip's stops and rewrites the trip in the order
 * found. CTrip::OptimizeStops fills a flat cost matrix with straight-line distances, lets
 * FillRoadCosts overwrite it when the stops lie close enough together, then runs passes of
 * FillTourMatrix, SolveStopOrder and the rewrite. Costs and stops are permuted alike between
 * passes, so that row k of the matrix is the stop at position k when the next pass starts. One
 * ProgressHandle serves the steps and is polled for cancelling.
 */
#include "trip/optimize/StopOrder.h"

#include <cstdio>

#include "config/ConfigStore.h"
#include "dqorutil/GeoMath.h"
#include "dqorutil/ProgressHandle.h"
#include "language/Translation.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/TripOptions.h"
#include "trip/TripStop.h"
#include "trip/optimize/CityTour.h"
#include "trip/route/RouteCostParams.h"

namespace {

constexpr double kThousandths = 1000.0;
constexpr int32_t kFewestOpenEnd = 3;
constexpr int32_t kFewestFixedEnds = 4;
// Stops beyond which each row of the cost matrix names itself in the sub-detail.
constexpr int32_t kStopsNamed = 10;
constexpr int32_t kTextChars = 128;
constexpr int32_t kWordBytes = 32;
constexpr uint32_t kForwardSearch = 0;

// Widens byte by byte; the cast through uint8_t keeps a byte above 127 from becoming 0xFFxx. Text
// is cut at 127 characters, and the zeroed array supplies the terminator.
void SetText(ProgressHandle* progress, void (ProgressHandle::*set)(const char16_t*), const char* text) {
    char16_t wide[kTextChars] = {};
    for (int32_t i = 0; i + 1 < kTextChars && text[i]; ++i)
        wide[i] = char16_t(uint8_t(text[i]));
    (progress->*set)(wide);
}

// "Stop <i> of <n>" in the user's language.
void StopOfText(ProgressHandle* progress, int32_t i, int32_t n) {
    char stop[kWordBytes] = {}, of[kWordBytes] = {};
    TranslateToAnsi("Stop", stop, sizeof stop, 0);
    TranslateToAnsi("of", of, sizeof of, 0);
    char text[kTextChars];
    std::snprintf(text, sizeof text, "%s %ld %s %ld", stop, long(i), of, long(n));
    SetText(progress, &ProgressHandle::SetStepText, text);
}

// Row is the stop left, column the stop reached. The sum is 64-bit because three legs at
// kNoRouteCost already exceed int32_t; fewer than two stops give 0.
int64_t OrderTotal(const std::vector<int32_t>& cost, int32_t m, const std::vector<int32_t>& order) {
    int64_t total = 0;
    for (size_t k = 0; k + 1 < order.size(); ++k)
        total += cost[size_t(order[k]) * size_t(m) + size_t(order[k + 1])];
    return total;
}

// Road costs between every pair of stops on a temporary trip with this trip's settings; false when
// cancelled.
bool FillRoadCosts(const CTrip& trip, std::vector<int32_t>* cost, int32_t m, ProgressHandle* progress) {
    TripManager* manager = Trip_GetManager();
    CTrip* probe = manager ? manager->GetTrip(manager->CreateTrip()) : nullptr;
    if (probe == nullptr) return true;
    probe->CopyFrom(trip, CTrip::kCopySettings);
    if (RouteCostParams* params = probe->CostParams()) params->SetSearchMode(kForwardSearch);
    const int32_t n = trip.GetStopCount();
    bool cancelled = false;
    // Both directions of a pair are routed, so 4 stops take 12 routes. Cancelling leaves through
    // the loop conditions rather than by a return, so that the temporary trip is still deleted
    // below.
    for (int32_t i = 0; i < n && !cancelled; ++i) {
        probe->ReplaceStop(0, trip.GetStop(i)->stop);
        StopOfText(progress, i, n);
        for (int32_t j = 0; j < n && !cancelled; ++j) {
            int32_t value = 0;
            if (j != i) {
                probe->ReplaceStop(1, trip.GetStop(j)->stop);
                const int32_t routed = probe->RunRoute(nullptr, false, false);
                const int32_t total = routed == 0 ? probe->SumLegTotals() : -1;
                // No route is the dearest pair, never the cheapest.
                value = total >= 0 ? total : stoporder::kNoRouteCost;
            }
            (*cost)[size_t(i) * size_t(m) + size_t(j)] = value;
            cancelled = progress->IsCancelled();
        }
        progress->Advance(1);
    }
    manager->DeleteTrip(probe->Id());
    return !cancelled;
}

} // namespace

namespace stoporder {

int32_t TourMatrixSize(int32_t n, bool samePlace, int32_t seqType) {
    return seqType == 1 && samePlace ? n - 1 : n + 1;
}

void FillTourMatrix(const std::vector<int32_t>& cost, std::vector<std::vector<int32_t>>* rows, int32_t m,
                    bool samePlace, int32_t size, int32_t seqType) {
    rows->assign(size_t(size), std::vector<int32_t>(size_t(size), 0));
    const auto stopCost = [&](int32_t i, int32_t j) { return cost[size_t(i) * size_t(m) + size_t(j)]; };
    // The last stop shares the first stop's place, so size n - 1 leaves it out; the closed tour
    // itself supplies the way back.
    if (seqType == 1 && samePlace) {
        for (int32_t i = 0; i < size; ++i)
            for (int32_t j = 0; j < size; ++j)
                (*rows)[size_t(i)][size_t(j)] = stopCost(i, j);
        return;
    }
    for (int32_t i = 1; i < size; ++i)
        for (int32_t j = 1; j < size; ++j)
            (*rows)[size_t(i)][size_t(j)] = stopCost(i - 1, j - 1);
    // Index 0 is a dummy city that turns a path into a closed tour, with stop i at index i + 1.
    // For 4 stops with fixed ends, row 0 is {0, 1, far, far, 1}, which draws stops 0 and 3 to the
    // ends. With an open end it is {0, 1, far, far, far}: any other stop costs the same as the
    // last one.
    for (int32_t c = 1; c < size; ++c) {
        const bool tied = c == 1 || (seqType == 1 && c == size - 1);
        (*rows)[0][size_t(c)] = (*rows)[size_t(c)][0] = tied ? kDummyTie : kDummyFar;
    }
}

// Improves the constructed tour in place and copies it into order only after the checks. On false,
// order is untouched; a seqType other than 0 or 1 returns true with the identity left in it.
bool SolveStopOrder(const std::vector<std::vector<int32_t>>& rows, int32_t n, std::vector<int32_t>* order,
                    int32_t size, bool samePlace, int32_t seqType, ProgressHandle* progress) {
    if (seqType != 0 && seqType != 1) return true;
    std::vector<const int32_t*> cost(static_cast<size_t>(size));
    for (int32_t i = 0; i < size; ++i)
        cost[size_t(i)] = rows[size_t(i)].data();
    const int32_t mode = seqType == 0 ? citytour::kModeOpenEnd
                         : samePlace  ? citytour::kModeRoundTrip
                                      : citytour::kModeFixedEnds;
    std::vector<int32_t> tour(size_t(size), 0);
    bool done = false;
    CityTour construction;
    construction.Build(cost.data(), size, tour.data(), mode, &done, progress);
    TourImprover improver;
    improver.Run(cost.data(), size, tour.data(), mode, &done, progress);
    improver.Free();
    if (progress != nullptr && progress->IsCancelled()) return false;
    // The tour has n + 1 places when there is a dummy. Its first n are read as stop indexes 0 to n
    // - 1, without the shift by one that the matrix uses.
    const int32_t written = mode == citytour::kModeRoundTrip ? n - 1 : n;
    // A permutation of the stops, or nothing is applied.
    std::vector<bool> seen(size_t(n), false);
    for (int32_t k = 0; k < written; ++k) {
        const int32_t s = tour[size_t(k)];
        if (s < 0 || s >= n || seen[size_t(s)]) return false;
        seen[size_t(s)] = true;
    }
    for (int32_t k = 0; k < written; ++k)
        (*order)[size_t(k)] = tour[size_t(k)];
    // The round trip ends at its own last stop, at the first stop's place.
    if (mode == citytour::kModeRoundTrip) (*order)[size_t(n) - 1] = n - 1;
    return true;
}

void StopCopyList::Append(const TripStop& stop) {
    m_stops.push_back(new TripStop(stop));
}

StopCopyList::~StopCopyList() {
    for (TripStop* s : m_stops)
        delete s;
}

} // namespace stoporder

// Returns 1 once a pass has been applied, 0 when no order was applied, and -1 without a progress
// handle or when cancelled before the first pass took effect. Cancelling later keeps the passes
// already applied and still returns 1.
int32_t CTrip::OptimizeStops(ProgressHandle* progress, stoporder::OptimizeReport* report) {
    if (progress == nullptr) return -1;
    const int32_t seqType = GetOption(TripOption::kSeqType);
    const int32_t n = GetStopCount();
    // Below these counts a single order exists: two stops with the first fixed, or three with both
    // ends fixed.
    if ((seqType == 0 && n < kFewestOpenEnd) || (seqType == 1 && n < kFewestFixedEnds) ||
        (seqType != 0 && seqType != 1) || GetStop(0) == nullptr)
        return 0;
    for (int32_t i = 0; i < n; ++i)
        if (GetStop(i) == nullptr) return 0;
    progress->SetRange(2 * n);
    SetText(progress, &ProgressHandle::SetTitle, "Optimizing trip stops");
    SetText(progress, &ProgressHandle::SetDetail, "Determining cost between stops");
    progress->SetStepText(u"");
    const bool samePlace = StopRecord_Compare(&GetStop(0)->stop, &GetStop(n - 1)->stop) == 0;
    const int32_t m = seqType == 0 ? n + 1 : n;
    std::vector<int32_t> cost(size_t(m) * size_t(m), 0);

    double sum = 0.0;
    int64_t pairs = 0;
    bool cancelled = false;
    for (int32_t i = 0; i < n && !cancelled; ++i) {
        if (n > kStopsNamed) StopOfText(progress, i, n);
        const StopRecord& a = GetStop(i)->stop;
        // Each pair is measured once and written to both cells. The cast truncates: 12.3456 miles
        // becomes 12345.
        for (int32_t j = i + 1; j < n; ++j) {
            const StopRecord& b = GetStop(j)->stop;
            const int32_t c =
                int32_t(GeoDistance(a.Longitude, a.Latitude, b.Longitude, b.Latitude, 0) * kThousandths);
            cost[size_t(i) * size_t(m) + size_t(j)] = cost[size_t(j) * size_t(m) + size_t(i)] = c;
            sum += c;
            ++pairs;
        }
        progress->Advance(1);
        cancelled = progress->IsCancelled();
    }
    // Road costs below a mean straight-line distance the user set (miles); none by default.
    const int32_t limitMiles =
        GetConfigStore() ? GetConfigStore()->GetInt("User Settings", "UseAirMilesLimit") : 0;
    // Distances of 40000, 50000 and 60000 have a mean of 50 miles: a limit of 60 selects road
    // costs, a limit of 50 does not. The pairs test must precede the division.
    const bool road =
        !cancelled && limitMiles > 0 && pairs > 0 && sum / double(pairs) / kThousandths < limitMiles;
    if (road)
        cancelled = !FillRoadCosts(*this, &cost, m, progress);
    else
        progress->SubRange(n);

    // applied[k] is the incoming index of the stop now at position k, carried through the passes;
    // identity stays fixed because each pass solves relative to the current order.
    std::vector<int32_t> applied(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        applied[size_t(i)] = i;
    std::vector<int32_t> identity = applied;
    int64_t previous = OrderTotal(cost, m, identity);
    if (report) {
        *report = stoporder::OptimizeReport{};
        report->before = previous;
        report->after = previous;
        report->roadCosts = road;
        report->order = applied;
    }
    const int32_t size = stoporder::TourMatrixSize(n, samePlace, seqType);
    std::vector<std::vector<int32_t>> rows;
    int32_t result = cancelled ? -1 : 0;
    for (int32_t pass = 0; !cancelled && pass < stoporder::kMostPasses && !progress->IsCancelled(); ++pass) {
        progress->SetDetail(u"");
        progress->SetStepText(u"");
        stoporder::FillTourMatrix(cost, &rows, m, samePlace, size, seqType);
        std::vector<int32_t> order = identity;
        if (!stoporder::SolveStopOrder(rows, n, &order, size, samePlace, seqType, progress)) break;
        result = 1;
        // The copies must be made before ClearStops, as the new order is read from them.
        // AppendStop is given just the stop record, so the options follow separately.
        stoporder::StopCopyList copies;
        for (int32_t i = 0; i < n; ++i)
            copies.Append(*GetStop(i));
        ClearStops();
        for (int32_t k = 0; k < n; ++k) {
            const TripStop& copy = copies.At(order[size_t(k)]);
            const int32_t at = AppendStop(copy.stop);
            if (TripStop* placed = GetStop(at)) placed->CopyOptionsFrom(copy);
        }
        // order counts positions before this pass, so applied translates them back to incoming
        // indexes. With both at {0, 2, 1, 3}, composed[1] = applied[2] = 1, and the result is {0,
        // 1, 2, 3}.
        std::vector<int32_t> composed(static_cast<size_t>(n));
        for (int32_t k = 0; k < n; ++k)
            composed[size_t(k)] = applied[size_t(order[size_t(k)])];
        applied = composed;
        const int64_t total = OrderTotal(cost, m, order);
        if (report) {
            report->passes = pass + 1;
            report->after = total;
            report->order = applied;
        }
        if (total == previous) break;
        previous = total;
        // Cell (a, b) takes the old cost from order[a] to order[b], so nothing is measured or
        // routed again, and the identity total of the new matrix equals previous.
        std::vector<int32_t> reordered(cost.size(), 0);
        for (int32_t a = 0; a < n; ++a)
            for (int32_t b = 0; b < n; ++b)
                reordered[size_t(a) * size_t(m) + size_t(b)] =
                    cost[size_t(order[size_t(a)]) * size_t(m) + size_t(order[size_t(b)])];
        cost.swap(reordered);
    }
    if (result == 0 && (cancelled || progress->IsCancelled())) result = -1;
    return result;
}

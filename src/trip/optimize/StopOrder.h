// The stop-order optimisation of a trip (CTrip::OptimizeStops): a cost matrix between the stops, the
// city tour solver (CityTour.h) under the trip's SeqType, the stops rewritten in the order found, and
// again on the reordered matrix until the total no longer changes (at most six passes).
//
// SeqType 0 keeps the first stop and leaves the end open; 1 keeps the first and the last stop, or makes a
// round trip from the first stop when both are at one place; other values leave the order alone.
//
// Costs are straight-line distances in thousandths of a mile; road costs (the summed leg totals of a
// route between each pair, directed) replace them when User Settings\UseAirMilesLimit is above 0 and the
// mean straight-line distance between the stops lies below that many miles. A pair without a route costs
// kNoRouteCost.
#pragma once

#include <cstdint>
#include <vector>

#include "dqorutil/StopRecord.h"

class ProgressHandle;
struct TripStop;

namespace stoporder {

constexpr int32_t kMostPasses = 6;
constexpr int32_t kNoRouteCost = 0x3FFFFFFF;
constexpr int32_t kDummyTie = 1;
constexpr int32_t kDummyFar = 0x3FFFFFFF;

// The solver's matrix (S x S) from the stop costs (row stride m).
void FillTourMatrix(const std::vector<int32_t>& cost, std::vector<std::vector<int32_t>>* rows, int32_t m,
                    bool samePlace, int32_t size, int32_t seqType);
// The solver's size for n stops: n + 1, or n - 1 for a round trip.
int32_t TourMatrixSize(int32_t n, bool samePlace, int32_t seqType);
// Writes the new order (identity on entry, n entries); false when the solver did not finish (cancelled),
// in which case the order is not to be applied.
bool SolveStopOrder(const std::vector<std::vector<int32_t>>& rows, int32_t n, std::vector<int32_t>* order,
                    int32_t size, bool samePlace, int32_t seqType, ProgressHandle* progress);

// Copies of the trip's stops with their options, owned.
class StopCopyList {
public:
    void Append(const TripStop& stop);
    const TripStop& At(int32_t i) const { return *m_stops[size_t(i)]; }
    int32_t Count() const { return int32_t(m_stops.size()); }
    ~StopCopyList();

private:
    std::vector<TripStop*> m_stops;
};

// What an optimisation did: passes run, the totals of the incoming and of the final order (thousandths
// of a mile, the costs used) and the final order as indexes of the incoming stops.
struct OptimizeReport {
    int32_t passes = 0;
    int64_t before = 0;
    int64_t after = 0;
    bool roadCosts = false;
    std::vector<int32_t> order;
};

} // namespace stoporder

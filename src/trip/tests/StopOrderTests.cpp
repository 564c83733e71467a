// The city tour solver on small matrices written here, and the stop-order optimisation of a trip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "TripFixture.h"
#include "dqorutil/ProgressHandle.h"
#include "trip/CTrip.h"
#include "trip/TripOptions.h"
#include "trip/TripStop.h"
#include "trip/optimize/CityTour.h"
#include "trip/optimize/StopOrder.h"

using namespace triptest;

namespace {

using Matrix = std::vector<std::vector<int32_t>>;

// The result points into the rows of the matrix, so the matrix must outlive it and must not be
// resized meanwhile.
std::vector<const int32_t*> Rows(const Matrix& m) {
    std::vector<const int32_t*> rows;
    for (const auto& r : m)
        rows.push_back(r.data());
    return rows;
}

// The path cost of visiting the stops in order (stop costs, stride m).
int64_t PathCost(const std::vector<int32_t>& cost, int32_t m, const std::vector<int32_t>& order) {
    // Adds the legs between neighbours and no leg back to the start, in 64 bits. With m 4 and
    // order 0, 2, 1 it takes cost[2] and cost[9]. An order of one stop or none costs 0.
    int64_t total = 0;
    for (size_t k = 0; k + 1 < order.size(); ++k)
        total += cost[size_t(order[k]) * size_t(m) + size_t(order[k + 1])];
    return total;
}

// Works on a sorted copy, which must read 0 to n - 1. A city placed twice shows up as a mismatch:
// 0, 2, 2 fails at position 1.
bool IsPermutation(std::vector<int32_t> order, int32_t n) {
    std::sort(order.begin(), order.end());
    for (int32_t i = 0; i < n; ++i)
        if (order[size_t(i)] != i) return false;
    return int32_t(order.size()) == n;
}

// Records what a progress hears; answers cancelled from the given ask on (0: never).
struct Recorder {
    // The state is static because Hear is handed over as a plain function and has no object to
    // keep it in. It carries over from one progress to the next, so a test calls Reset before each
    // run it measures.
    static inline int32_t asks = 0;
    static inline int32_t cancelAt = 0;
    static inline int32_t stepTexts = 0;
    static inline std::vector<std::u16string> texts;
    static void Reset(int32_t cancelFrom = 0) {
        asks = 0;
        cancelAt = cancelFrom;
        stepTexts = 0;
        texts.clear();
    }
    static int32_t Hear(int32_t code, int32_t, const char16_t* text) {
        // Empty step texts are not counted, so stepTexts tells how many texts a user would
        // actually see.
        if (code == kProgressStepText && text && text[0]) {
            ++stepTexts;
            texts.push_back(text);
        }
        // Asks are counted only while cancelling is switched on. With cancelAt 3 the first two
        // asks answer 0, and the third and all later ones answer 1, so a cancel is never taken
        // back.
        if (code == kProgressAskCancelled) return cancelAt > 0 && ++asks >= cancelAt ? 1 : 0;
        return 0;
    }
};

TEST(CityTour, SeededRandomMatricesGiveCheaperPermutationsWithTheFixedStopsInPlace) {
    // The fixed seed gives the same matrices on each run, so a failure can be repeated from the n,
    // type and round in its message.
    std::mt19937 random(20261219);
    std::uniform_int_distribution<int32_t> value(0, 9000);
    for (int32_t n = 5; n <= 9; ++n) {
        for (int32_t seqType : {0, 1}) {
            for (bool samePlace : {false, true}) {
                // Ending where the trip began has no meaning when the end is open, so this pair is
                // left out.
                if (seqType == 0 && samePlace) continue;
                for (int round = 0; round < 20; ++round) {
                    // With an open end the matrix has one row and one column more than there are
                    // stops. They stay 0 here, and n stops of 5 are stored with a stride of 6.
                    const int32_t m = seqType == 0 ? n + 1 : n;
                    std::vector<int32_t> cost(size_t(m) * size_t(m), 0);
                    // Both directions get the same cost, and the diagonal stays 0.
                    for (int32_t i = 0; i < n; ++i)
                        for (int32_t j = i + 1; j < n; ++j)
                            cost[size_t(i) * size_t(m) + size_t(j)] =
                                cost[size_t(j) * size_t(m) + size_t(i)] = value(random);
                    if (samePlace)
                        for (int32_t k = 0; k < n; ++k) {
                            // The last stop stands where the first does.
                            cost[size_t(k) * size_t(m) + size_t(n - 1)] = cost[size_t(k) * size_t(m)];
                            // Rows and columns are copied in the same pass. At k = n - 1 the
                            // corner is first given cost[(n - 1) * m], already set to 0 at k = 0,
                            // and then cost[n - 1], also 0, so the last stop costs nothing to
                            // itself.
                            cost[size_t(n - 1) * size_t(m) + size_t(k)] = cost[size_t(k)];
                        }
                    // The size must be asked for first, and the same size, samePlace and seqType
                    // then go to the filling and to the solver, since together they decide how the
                    // rows are laid out. The order still holds n stops, whatever the size.
                    const int32_t size = stoporder::TourMatrixSize(n, samePlace, seqType);
                    Matrix rows;
                    stoporder::FillTourMatrix(cost, &rows, m, samePlace, size, seqType);
                    std::vector<int32_t> order(static_cast<size_t>(n));
                    // The solver reads its starting order from the same vector it answers in, so a
                    // copy is kept for the cost comparison.
                    for (int32_t i = 0; i < n; ++i)
                        order[size_t(i)] = i;
                    const std::vector<int32_t> incoming = order;
                    ASSERT_TRUE(
                        stoporder::SolveStopOrder(rows, n, &order, size, samePlace, seqType, nullptr));
                    const std::string what = "n " + std::to_string(n) + " seq " + std::to_string(seqType) +
                                             (samePlace ? " round" : "") + " round " + std::to_string(round);
                    ASSERT_TRUE(IsPermutation(order, n)) << what;
                    EXPECT_EQ(order.front(), 0) << what;
                    // Type 1 pins the last stop as well as the first. Type 0 leaves the end free,
                    // so nothing is asked of it here.
                    if (seqType == 1) EXPECT_EQ(order.back(), n - 1) << what;
                    // Equal cost is accepted, because the incoming order may already be the best
                    // one.
                    EXPECT_LE(PathCost(cost, m, order), PathCost(cost, m, incoming)) << what;
                }
            }
        }
    }
}

TEST(CityTour, TheImproverStartsFromTheIncomingOrderWhenTheConstructionIsDearer) {
    // Asymmetric four-city matrices until one whose constructed tour costs more than 0, 1, 2, 3.
    std::mt19937 random(7);
    // Costs start at 1, so no edge between two different cities is free, and a to b is drawn apart
    // from b to a.
    std::uniform_int_distribution<int32_t> value(1, 100);
    int found = 0;
    // Most of the work is a search for suitable matrices. It ends after ten hits or 2000 draws,
    // and the check after the loop makes sure that the test did not pass without meeting a single
    // one.
    for (int round = 0; round < 2000 && found < 10; ++round) {
        Matrix m(4, std::vector<int32_t>(4, 0));
        for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b)
                if (a != b) m[size_t(a)][size_t(b)] = value(random);
        const std::vector<const int32_t*> rows = Rows(m);
        // A closed tour repeats its first city at the end, so four cities take five entries and
        // give four edges to add up.
        const int32_t identity[] = {0, 1, 2, 3, 0};
        CityTour construction;
        ASSERT_EQ(construction.Construct(rows.data(), 4, citytour::kModeRoundTrip, nullptr), 4);
        // A construction that costs no more than the plain order says nothing about the fallback,
        // so that matrix is skipped.
        if (citytour::TourCost(rows.data(), construction.Tour().data(), 4) <=
            citytour::TourCost(rows.data(), identity, 4))
            continue;
        ++found;
        // The improver is given the dearer constructed tour without its closing city. Its result
        // must still cost no more than 0, 1, 2, 3, which a mere improvement on the tour handed in
        // would not guarantee.
        std::vector<int32_t> order(construction.Tour().begin(), construction.Tour().begin() + 4);
        TourImprover improver;
        improver.Run(rows.data(), 4, order.data(), citytour::kModeRoundTrip, nullptr, nullptr);
        EXPECT_LE(citytour::TourCost(rows.data(), improver.Current().data(), 4),
                  citytour::TourCost(rows.data(), identity, 4));
        EXPECT_TRUE(IsPermutation(order, 4));
    }
    EXPECT_GT(found, 0);
}

TEST(CityTour, ZeroCostEdgesAndAnOptimalTour) {
    // Two cities at cost 0 from each other: the open-end ratio multiplies, every city is still placed.
    Matrix zero = {{0, 1, 9, 9, 9}, {1, 0, 0, 5, 7}, {9, 0, 0, 4, 6}, {9, 5, 4, 0, 3}, {9, 7, 6, 3, 0}};
    std::vector<const int32_t*> rows = Rows(zero);
    // Cities 1 and 2 are the pair at cost 0. All three modes must cope with it, since a ratio or
    // comparison built on that cost can differ between them.
    for (int32_t mode : {citytour::kModeOpenEnd, citytour::kModeFixedEnds, citytour::kModeRoundTrip}) {
        CityTour construction;
        EXPECT_EQ(construction.Construct(rows.data(), 5, mode, nullptr), 5) << mode;
        // The closing entry is cut off first. With it, city 0 would appear twice and the
        // permutation check would fail.
        std::vector<int32_t> tour(construction.Tour().begin(), construction.Tour().end() - 1);
        EXPECT_TRUE(IsPermutation(tour, 5)) << mode;
        // The tour is closed with city 0 in the open-end mode too.
        EXPECT_EQ(construction.Tour().back(), 0) << mode;
    }

    // Cities on a circle: the insertion already finds the round, which comes back unchanged.
    const int32_t n = 8;
    Matrix circle(n, std::vector<int32_t>(n, 0));
    for (int32_t a = 0; a < n; ++a)
        for (int32_t b = 0; b < n; ++b) {
            // The difference a - b can be negative, but the cosine is the same for both signs, so
            // the matrix comes out symmetric.
            const double angle = 2.0 * M_PI * (a - b) / n;
            // The chord between two points on a circle of radius 1000, rounded. Neighbours are 45
            // degrees apart, which gives 1000 * sqrt(2 - 1.41421) = 765.4, stored as 765.
            circle[size_t(a)][size_t(b)] =
                int32_t(std::lround(1000.0 * std::sqrt(2.0 - 2.0 * std::cos(angle))));
        }
    rows = Rows(circle);
    std::vector<int32_t> order(n);
    // Build sets this to true for the circle, and the same flag is then passed to the improver,
    // which must leave the order as it was built.
    bool done = false;
    CityTour construction;
    construction.Build(rows.data(), n, order.data(), citytour::kModeRoundTrip, &done, nullptr);
    EXPECT_TRUE(done);
    const std::vector<int32_t> built = order;
    TourImprover improver;
    improver.Run(rows.data(), n, order.data(), citytour::kModeRoundTrip, &done, nullptr);
    EXPECT_EQ(order, built);
    std::vector<int32_t> closed = order;
    // The order holds each city once, so the way back to city 0 is added by hand before the cost
    // is taken.
    closed.push_back(0);
    // Eight steps between neighbours come to 6120. Any tour that skips a neighbour uses a longer
    // chord and costs more.
    EXPECT_EQ(citytour::TourCost(rows.data(), closed.data(), n), 8 * 765);
}

TEST(CityTour, CancellingTheConstructionLeavesThePartialTour) {
    // Costs grow with the distance between the indices, from 17 for neighbours to 52 between
    // cities 0 and 6.
    Matrix m(7, std::vector<int32_t>(7, 0));
    for (int a = 0; a < 7; ++a)
        for (int b = 0; b < 7; ++b)
            m[size_t(a)][size_t(b)] = a == b ? 0 : 10 + std::abs(a - b) * 7;
    const std::vector<const int32_t*> rows = Rows(m);
    // Cancels from the very first ask on.
    Recorder::Reset(1);
    ProgressHandle progress("CityTourTest", &Recorder::Hear);
    CityTour construction;
    // The return value is the number of cities placed, here 4 of 7. The partial tour is still
    // closed with city 0 right behind them, and the entry after that reads -1.
    EXPECT_EQ(construction.Construct(rows.data(), 7, citytour::kModeRoundTrip, &progress), 4);
    EXPECT_EQ(construction.Tour()[4], 0);
    EXPECT_EQ(construction.Tour()[5], -1);
    // Build hands the incoming order on rather than a tour with cities missing.
    Recorder::Reset(1);
    // The vector goes in as seven zeros, so the 0 to 6 expected below must have been written by
    // Build.
    std::vector<int32_t> order(7);
    construction.Build(rows.data(), 7, order.data(), citytour::kModeRoundTrip, nullptr, &progress);
    EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
}

// All stops share one latitude, so the cheapest order follows from the longitudes alone and can be
// worked out by eye.
class StopOrderTest : public TripTest {
protected:
    // Stops along a line of longitudes (micro-degrees apart), in the order given.
    static void Fill(CTrip& trip, const std::vector<int32_t>& longitudes, int32_t seqType) {
        trip.StoreOption(TripOption::kSeqType, seqType);
        for (size_t i = 0; i < longitudes.size(); ++i) {
            const int32_t at = trip.AppendStop(Stop(longitudes[i], 43700000));
            // Cost and Time are marks that tell where a stop started: the stop appended at index 2
            // carries 102 and 202. They show whether the options of a stop move together with it.
            trip.GetStop(at)->Cost = int32_t(100 + i);
            trip.GetStop(at)->Time = int32_t(200 + i);
        }
    }
    // Reads the stops in their present order, for comparison with the order they were filled in.
    static std::vector<int32_t> Longitudes(const CTrip& trip) {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < trip.GetStopCount(); ++i)
            out.push_back(trip.GetStop(i)->stop.Longitude);
        return out;
    }
};

TEST_F(StopOrderTest, TheSequencingTypesAndTheirFixedStops) {
    ProgressHandle progress("StopOrderTest");
    {
        CTrip trip(0);
        // Type 1 fixes both ends, which leaves a single stop between them and nothing to reorder,
        // so the answer is 0. Without a progress the answer is -1.
        Fill(trip, {7400000, 7430000, 7410000}, 1);
        EXPECT_EQ(trip.OptimizeStops(&progress), 0);
        EXPECT_EQ(trip.OptimizeStops(nullptr), -1);
    }
    {
        // Open end: the first stays, the others go in the cheapest order; each keeps its own options.
        CTrip trip(0);
        // As given, the way is 30000 out and 20000 back. Taking the last stop second shortens it
        // from 50000 to 30000.
        Fill(trip, {7400000, 7430000, 7410000}, 0);
        stoporder::OptimizeReport report;
        EXPECT_EQ(trip.OptimizeStops(&progress, &report), 1);
        EXPECT_EQ(Longitudes(trip), (std::vector<int32_t>{7400000, 7410000, 7430000}));
        // The stop now at index 1 was appended at index 2, and its marks came along.
        EXPECT_EQ(trip.GetStop(1)->Cost, 102);
        EXPECT_EQ(trip.GetStop(1)->Time, 202);
        EXPECT_EQ(report.order, (std::vector<int32_t>{0, 2, 1}));
        EXPECT_LT(report.after, report.before);
    }
    {
        // Distinct ends stay in place.
        CTrip trip(0);
        // The ends are already the outermost stops, so the four between them must come out sorted
        // by longitude.
        Fill(trip, {7400000, 7440000, 7410000, 7430000, 7420000, 7450000}, 1);
        EXPECT_EQ(trip.OptimizeStops(&progress), 1);
        EXPECT_EQ(Longitudes(trip),
                  (std::vector<int32_t>{7400000, 7410000, 7420000, 7430000, 7440000, 7450000}));
    }
    {
        // A round trip keeps its first stop first and ends with its own last stop at the same place.
        CTrip trip(0);
        Fill(trip, {7400000, 7440000, 7410000, 7430000, 7420000, 7400000}, 1);
        // The first and last stop have the same longitude, so the mark 555 is what tells them
        // apart. It shows that the last stop was not swapped with the first.
        trip.GetStop(5)->Cost = 555;
        EXPECT_EQ(trip.OptimizeStops(&progress), 1);
        const std::vector<int32_t> after = Longitudes(trip);
        EXPECT_EQ(after.front(), 7400000);
        EXPECT_EQ(after.back(), 7400000);
        EXPECT_EQ(trip.GetStop(5)->Cost, 555);
        // Both ways round cover the same 40000 out and back, so either direction is a correct
        // answer.
        EXPECT_TRUE(after == (std::vector<int32_t>{7400000, 7410000, 7420000, 7430000, 7440000, 7400000}) ||
                    after == (std::vector<int32_t>{7400000, 7440000, 7430000, 7420000, 7410000, 7400000}));
    }
    {
        // An order already best: one pass, result 1.
        CTrip trip(0);
        // The result is 1 even though nothing moves. The 0 seen earlier is for a trip that has
        // nothing to reorder, not for one already in its best order.
        Fill(trip, {7400000, 7410000, 7420000, 7430000}, 0);
        stoporder::OptimizeReport report;
        EXPECT_EQ(trip.OptimizeStops(&progress, &report), 1);
        EXPECT_EQ(report.passes, 1);
        EXPECT_EQ(report.before, report.after);
    }
}

TEST_F(StopOrderTest, StepTextsPerStopAboveTenAndCancelling) {
    struct Case {
        int32_t stops;
        int32_t texts;
    };
    for (const Case c : {Case{12, 12}, Case{5, 0}}) {
        CTrip trip(0);
        std::vector<int32_t> longitudes;
        // The factor 7 shares no divisor with 12 or 5, so each stop gets a longitude of its own in
        // mixed order. Five stops give steps 0, 2, 4, 1, 3.
        for (int32_t i = 0; i < c.stops; ++i)
            longitudes.push_back(7400000 + ((i * 7) % c.stops) * 10000);
        Fill(trip, longitudes, 0);
        // The straight-line pass alone: the cancelled ask after it stops everything before the solver.
        Recorder::Reset(c.stops);
        ProgressHandle progress("StopOrderTest", &Recorder::Hear);
        EXPECT_EQ(trip.OptimizeStops(&progress), -1) << c.stops;
        // Twelve stops bring one text each and five bring none.
        EXPECT_EQ(Recorder::stepTexts, c.texts) << c.stops;
        // Cancelled: the stops are as they were.
        EXPECT_EQ(Longitudes(trip), longitudes) << c.stops;
    }
}

TEST_F(StopOrderTest, CancellingAtAnyStepLosesNoStop) {
    // The first stop is the westernmost and the others are mixed, so there is real reordering to
    // interrupt.
    const std::vector<int32_t> longitudes{7400000, 7460000, 7410000, 7450000, 7420000, 7440000, 7430000};
    // Moves the first cancelled ask through the run: 1, 8, 15 and so on up to 393. A late k may
    // lie beyond the last ask, so both a cancelled and a finished run are accepted.
    for (int32_t k = 1; k < 400; k += 7) {
        CTrip trip(0);
        Fill(trip, longitudes, 0);
        Recorder::Reset(k);
        ProgressHandle progress("StopOrderTest", &Recorder::Hear);
        const int32_t result = trip.OptimizeStops(&progress);
        std::vector<int32_t> after = Longitudes(trip);
        if (result == -1) {
            // A cancelled run must not leave a half-changed trip behind, so even the order is
            // compared.
            EXPECT_EQ(after, longitudes) << k;
        } else {
            EXPECT_EQ(result, 1) << k;
            // Here the order may differ, but the type is 0 and the first stop is fixed.
            EXPECT_EQ(after.front(), longitudes.front()) << k;
            std::vector<int32_t> sorted = longitudes;
            // Sorting both sides takes the order out of the comparison, so a lost or doubled stop
            // is what makes it fail.
            std::sort(sorted.begin(), sorted.end());
            std::sort(after.begin(), after.end());
            EXPECT_EQ(after, sorted) << k;
        }
    }
}

} // namespace

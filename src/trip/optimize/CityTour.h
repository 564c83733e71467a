// The city tour solver of the stop-order optimisation: a square matrix of signed 32-bit costs between
// cities (cost[a][b], going from a to b; not necessarily symmetric) in, a visiting order out.
//
// CityTour builds a closed tour from city 0 by insertion; TourImprover improves it, or the incoming order
// 0, 1, ..., n - 1 when that is cheaper, by exchange moves: tour edges are removed and replaced one after
// the other while the summed gain stays positive, and every edge set that closes to a cheaper tour is
// adopted. Both report to a progress handle (may be null) and stop early when it is cancelled.
//
// Modes: 0 (city 0 is a dummy tied to the first stop; the end is free), 11 (a dummy tied to the first and
// the last stop) and 10 (a round trip over the stops themselves, no dummy).
#pragma once

#include <cstdint>
#include <vector>

class ProgressHandle;

namespace citytour {

constexpr int32_t kModeOpenEnd = 0;
constexpr int32_t kModeRoundTrip = 10;
constexpr int32_t kModeFixedEnds = 11;

// The cost of the closed tour tour[0] -> tour[1] -> ... -> tour[n] (n + 1 entries), in 64 bits.
int64_t TourCost(const int32_t* const* cost, const int32_t* tour, int32_t n);

} // namespace citytour

class CityTour {
public:
    // Constructs the tour of the n cities and copies its entries 0 to n - 1 into order (n entries).
    // A construction that did not place every city (cancelled, or no candidate) leaves the incoming
    // order 0, 1, ..., n - 1 there instead. done is set either way.
    void Build(const int32_t* const* cost, int32_t n, int32_t* order, int32_t mode, bool* done,
               ProgressHandle* progress);
    // The insertion itself: the tour from entry 0, closed by city 0; entries not reached stay -1.
    // Answers the number of cities placed.
    int32_t Construct(const int32_t* const* cost, int32_t n, int32_t mode, ProgressHandle* progress);
    const std::vector<int32_t>& Tour() const { return m_tour; }

private:
    struct Candidate {
        int32_t from, to, city;
    };
    void AddThirdCity(int32_t k);
    // The cheapest tour edge (over entries from first to placed - 1) to put c into; false without one.
    bool BestInsertion(int32_t c, int32_t first, Candidate* out) const;
    bool PickByRatio(Candidate* out) const;
    bool PickOpenEnd(Candidate* out) const;
    bool Placed(int32_t c) const;
    void Insert(const Candidate& pick);

    const int32_t* const* m_cost = nullptr;
    int32_t m_n = 0;
    int32_t m_mode = 0;
    int32_t m_placed = 0;
    std::vector<int32_t> m_tour;
    std::vector<Candidate> m_candidates;
};

class TourImprover {
public:
    // Improves the tour given in order (n entries from city 0) and writes the final order back: modes 0
    // and 11 the n - 1 stops (the dummy gone, numbers lowered by one), mode 10 all n cities.
    void Run(const int32_t* const* cost, int32_t n, int32_t* order, int32_t mode, bool* done,
             ProgressHandle* progress);
    void Free();
    // The current tour (n + 1 entries, from city 0 to city 0).
    const std::vector<int32_t>& Current() const { return m_current; }

private:
    struct Step {
        int32_t a = -1, b = -1, c = -1;
    };
    void Improve(ProgressHandle* progress);
    int32_t FirstStep(int32_t t1, int32_t t2);
    void Deepen(int32_t t, int32_t d);
    int32_t AfterStep(int32_t t, int32_t d);
    // The best next exchange from t, whose added edge is none of the edges removed by steps 0 to last:
    // false without one above best.
    bool BestExchange(int32_t t, int32_t last, double best, int32_t* u, int32_t* v, double* gain);
    double LookAhead(int32_t t, int32_t d);
    int32_t Repair();
    void RelinkEnd(int32_t i, int32_t j);
    int32_t ReadTour();
    int32_t IsPathWithout(int32_t u, int32_t v);
    int32_t IsCheaper() const;
    void DropDummy(std::vector<int32_t>* stops) const;

    void SetAdjacency(const std::vector<int32_t>& tour);
    bool Adjacent(int32_t a, int32_t b) const {
        return m_adjacency[size_t(a) * size_t(m_n) + size_t(b)] == 1;
    }
    void Link(int32_t a, int32_t b, int32_t value);
    int32_t Degree(int32_t a) const;
    bool RemovedBySteps(int32_t u, int32_t v, int32_t last) const;
    void ClearSteps(int32_t through);
    void AdoptNewTour();

    const int32_t* const* m_cost = nullptr;
    int32_t m_n = 0;
    std::vector<int8_t> m_adjacency;
    std::vector<int32_t> m_current;
    std::vector<int32_t> m_new;
    std::vector<double> m_gains;
    std::vector<Step> m_steps;
};

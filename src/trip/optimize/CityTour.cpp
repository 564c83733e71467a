/*
 * Finds a cheap closed tour in two stages that meet in the order array. Construction grows a ring
 * from city 0 one city at a time and hands over either the full ring or the plain order.
 * Improvement keeps three views: the best tour so far, an undirected edge set on which exchanges
 * are tried, and a scratch tour read back from that set. Each trial starts from the edges of the
 * best tour, swaps edges step by step, and replaces the best tour only when the set reads as one
 * ring that costs less.
 */
#include "trip/optimize/CityTour.h"

#include <cstdio>

#include "dqorutil/ProgressHandle.h"

namespace {

// Initial bests of the construction's searches (first kept on ties).
constexpr double kNoInsertion = 2147483647.0;
// A candidate whose ratio or value reaches the start value is not picked. If that holds for all of
// them, the search answers false and Construct ends with cities left over.
constexpr double kNoRatio = 340000000.0;
constexpr double kNoOpenEndValue = 3400000000.0;
// The open-end ratio of an edge of cost 0 multiplies instead of dividing.
constexpr double kZeroEdgeFactor = 10000.000252621256;
// Marks a gain slot that has no exchange. Being negative, it reads in AfterStep as nothing more to
// win.
constexpr double kNoGain = -2147483648.0;
constexpr int32_t kTextChars = 64;

void StepText(ProgressHandle* progress, int32_t at, int32_t n) {
    if (progress == nullptr) return;
    char text[kTextChars];
    std::snprintf(text, sizeof text, "City %d of %d", int(at), int(n));
    // The text is plain ASCII, so widening each character is enough. The loop stops one short,
    // which leaves the last element at its initial zero as terminator.
    char16_t wide[kTextChars] = {};
    for (int32_t i = 0; i + 1 < kTextChars && text[i]; ++i)
        wide[i] = char16_t(text[i]);
    progress->SetStepText(wide);
}

void Begin(ProgressHandle* progress, int32_t range, const char16_t* title, const char16_t* detail) {
    if (progress == nullptr) return;
    progress->SetRange(range);
    progress->SetTitle(title);
    progress->SetDetail(detail);
    progress->SetStepText(u"");
}

bool Cancelled(const ProgressHandle* progress) {
    return progress != nullptr && progress->IsCancelled();
}

double C(const int32_t* const* cost, int32_t a, int32_t b) {
    return double(cost[a][b]);
}

} // namespace

int64_t citytour::TourCost(const int32_t* const* cost, const int32_t* tour, int32_t n) {
    int64_t total = 0;
    for (int32_t i = 0; i < n; ++i)
        total += cost[tour[i]][tour[i + 1]];
    return total;
}

// --- construction ----------------------------------------------------------------------------------

bool CityTour::Placed(int32_t c) const {
    for (int32_t i = 0; i < m_placed; ++i)
        if (m_tour[size_t(i)] == c) return true;
    return false;
}

// The closing 0 is stored too, so the tour fills m_placed + 1 entries and the shift needs m_placed
// < n. With m_placed = 1, {0, 0, 3} turns 0 0 into 0 3 0. If no edge from -> to exists nothing
// changes, and the unchanged m_placed ends the loop in Construct.
void CityTour::Insert(const Candidate& pick) {
    for (int32_t i = 0; i < m_placed; ++i) {
        if (m_tour[size_t(i)] != pick.from || m_tour[size_t(i) + 1] != pick.to) continue;
        for (int32_t j = m_placed + 1; j > i + 1; --j)
            m_tour[size_t(j)] = m_tour[size_t(j) - 1];
        m_tour[size_t(i) + 1] = pick.city;
        ++m_placed;
        return;
    }
}

// Grows 0 k 0 to three cities. The open-end mode splits the closing edge and gives 0 k c 0, so k
// stays directly after city 0; the other modes split 0 -> k and give 0 c k 0.
void CityTour::AddThirdCity(int32_t k) {
    double best = kNoInsertion;
    int32_t pick = -1;
    for (int32_t c = 1; c < m_n; ++c) {
        if (c == k) continue;
        const double value = m_mode == citytour::kModeOpenEnd
                                 ? C(m_cost, c, k)
                                 : C(m_cost, 0, c) + C(m_cost, c, k) - C(m_cost, 0, k);
        if (value < best) {
            best = value;
            pick = c;
        }
    }
    if (pick < 0) return;
    if (m_mode == citytour::kModeOpenEnd)
        Insert({k, 0, pick});
    else
        Insert({0, k, pick});
}

bool CityTour::BestInsertion(int32_t c, int32_t first, Candidate* out) const {
    double best = kNoInsertion;
    bool found = false;
    for (int32_t i = first; i < m_placed; ++i) {
        const int32_t a = m_tour[size_t(i)], b = m_tour[size_t(i) + 1];
        // Negative when the detour through c costs less than the direct edge, which an arbitrary
        // matrix allows.
        const double increase = C(m_cost, a, c) + C(m_cost, c, b) - C(m_cost, a, b);
        if (increase < best) {
            best = increase;
            *out = {a, b, c};
            found = true;
        }
    }
    return found;
}

// BestInsertion chose the edge for each city by absolute increase; the choice between cities is by
// relative detour. An edge of 10 replaced by 6 + 8 has ratio 1.4 and beats an edge of 2 replaced
// by 4 (ratio 2), although it adds 4 instead of 2. Without a positive edge the bare sum stands in
// for the ratio.
bool CityTour::PickByRatio(Candidate* out) const {
    double best = kNoRatio;
    bool found = false;
    for (const Candidate& k : m_candidates) {
        const double sum = C(m_cost, k.from, k.city) + C(m_cost, k.city, k.to);
        const double edge = C(m_cost, k.from, k.to);
        const double ratio = edge > 0.0 ? sum / edge : sum;
        if (ratio < best) {
            best = ratio;
            *out = k;
            found = true;
        }
    }
    return found;
}

// Weighs each free city against each breakable edge by ratio times increase, so a detour must be
// small both relatively and absolutely. An edge of 10 replaced by a sum of 14 gives 1.4 * 4 = 5.6;
// an edge of 0 replaced by 3 gives about 90000 and is taken late.
bool CityTour::PickOpenEnd(Candidate* out) const {
    double best = kNoOpenEndValue;
    bool found = false;
    for (int32_t c = 0; c < m_n; ++c) {
        if (Placed(c)) continue;
        // The edge leaving city 0 is never broken.
        for (int32_t i = 1; i < m_placed; ++i) {
            const int32_t a = m_tour[size_t(i)], b = m_tour[size_t(i) + 1];
            const double sum = C(m_cost, c, b) + C(m_cost, a, c);
            const double edge = C(m_cost, a, b);
            const double increase = C(m_cost, a, c) + C(m_cost, c, b) - edge;
            const double ratio = edge != 0.0 ? sum / edge : sum * kZeroEdgeFactor;
            const double value = ratio * increase;
            if (value < best) {
                best = value;
                *out = {a, b, c};
                found = true;
            }
        }
    }
    return found;
}

int32_t CityTour::Construct(const int32_t* const* cost, int32_t n, int32_t mode, ProgressHandle* progress) {
    m_cost = cost;
    m_n = n > 0 ? n : 0;
    m_mode = mode;
    m_tour.assign(size_t(m_n) + 1, -1);
    m_placed = 0;
    if (m_n == 0) return 0;
    Begin(progress, m_n, u"Constructing city tour", u"Inserting the cities");
    m_tour[0] = 0;
    m_tour[1] = 0;
    m_placed = 1;
    if (m_n == 1) return 1;
    int32_t k = 1;
    for (int32_t c = 2; c < m_n; ++c)
        if (cost[0][c] < cost[0][k]) k = c;
    Insert({0, 0, k});
    if (m_n > 2) AddThirdCity(k);
    if (m_n > 3) m_candidates.reserve(size_t(m_n) - 3);
    // Each round must place exactly one city. A round without a pick leaves m_placed behind s and
    // ends the loop.
    for (int32_t s = 3; s < m_n && m_placed == s; ++s) {
        StepText(progress, s, m_n);
        Candidate pick{};
        bool found = false;
        if (mode == citytour::kModeOpenEnd) {
            found = PickOpenEnd(&pick);
        } else {
            m_candidates.clear();
            for (int32_t c = 0; c < m_n; ++c) {
                Candidate candidate{};
                if (!Placed(c) && BestInsertion(c, 0, &candidate)) m_candidates.push_back(candidate);
            }
            found = PickByRatio(&pick);
        }
        if (found) Insert(pick);
        if (progress) progress->Advance(1);
        if (Cancelled(progress)) break;
    }
    return m_placed;
}

void CityTour::Build(const int32_t* const* cost, int32_t n, int32_t* order, int32_t mode, bool* done,
                     ProgressHandle* progress) {
    // A cancel noticed after the last insertion still leaves placed == n, so the built tour is
    // used then.
    const int32_t placed = Construct(cost, n, mode, progress);
    for (int32_t i = 0; i < n; ++i)
        order[i] = placed == n ? m_tour[size_t(i)] : i;
    if (done) *done = true;
}

// --- improvement -----------------------------------------------------------------------------------

void TourImprover::Link(int32_t a, int32_t b, int32_t value) {
    // Edges have no direction here although costs do. Both cells must change together, because
    // Degree and the walks read single rows.
    m_adjacency[size_t(a) * size_t(m_n) + size_t(b)] = int8_t(value);
    m_adjacency[size_t(b) * size_t(m_n) + size_t(a)] = int8_t(value);
}

int32_t TourImprover::Degree(int32_t a) const {
    int32_t d = 0;
    for (int32_t b = 0; b < m_n; ++b)
        d += Adjacent(a, b) ? 1 : 0;
    return d;
}

void TourImprover::SetAdjacency(const std::vector<int32_t>& tour) {
    for (int32_t a = 0; a < m_n; ++a)
        for (int32_t b = 0; b < m_n; ++b)
            m_adjacency[size_t(a) * size_t(m_n) + size_t(b)] = a == b ? 0 : -1;
    for (int32_t i = 0; i < m_n; ++i)
        if (tour[size_t(i)] != tour[size_t(i) + 1]) Link(tour[size_t(i)], tour[size_t(i) + 1], 1);
}

// Needs a complete m_new, since the -1 of an entry not reached would be used as a matrix index.
// Equal cost is not cheaper, so each adoption strictly lowers the cost of m_current.
int32_t TourImprover::IsCheaper() const {
    return citytour::TourCost(m_cost, m_new.data(), m_n) < citytour::TourCost(m_cost, m_current.data(), m_n)
               ? 1
               : -1;
}

void TourImprover::AdoptNewTour() {
    m_current = m_new;
}

// Turns the edge set into m_new by walking from city 0, taking the lowest-numbered neighbour other
// than the one just left. Coming back to 0 in fewer than n steps means a smaller loop that misses
// cities, and is refused.
int32_t TourImprover::ReadTour() {
    for (int32_t a = 0; a < m_n; ++a)
        if (Degree(a) < 2) return -1;
    int32_t previous = -1, city = 0, steps = 0;
    m_new.assign(size_t(m_n) + 1, -1);
    m_new[0] = 0;
    while (steps < m_n) {
        int32_t next = -1;
        for (int32_t b = 0; b < m_n && next < 0; ++b)
            if (Adjacent(city, b) && b != previous) next = b;
        if (next < 0) break;
        m_new[size_t(++steps)] = next;
        previous = city;
        city = next;
        if (city == 0) break;
    }
    return steps == m_n && city == 0 ? 1 : -1;
}

// Tells whether cutting u-v leaves one path through all cities. The cut is real while the walk
// runs and is undone before returning. A walk caught in a loop counts to n + 1, so it fails the
// test as well.
int32_t TourImprover::IsPathWithout(int32_t u, int32_t v) {
    if (!Adjacent(u, v)) return -1;
    Link(u, v, -1);
    int32_t start = -1;
    for (int32_t a = 0; a < m_n && start < 0; ++a)
        if (Degree(a) == 1) start = a;
    int32_t covered = 0;
    if (start >= 0) {
        int32_t previous = -1, city = start;
        covered = 1;
        for (int32_t steps = 0; steps < m_n; ++steps) {
            int32_t next = -1;
            for (int32_t b = 0; b < m_n && next < 0; ++b)
                if (Adjacent(city, b) && b != previous) next = b;
            if (next < 0 || next == start) break;
            ++covered;
            previous = city;
            city = next;
        }
    }
    Link(u, v, 1);
    return covered == m_n ? 1 : -1;
}

// A step {a, b, c} removed edge a-b and added b-c, so only a and b matter here. Unused steps hold
// -1 and match no city.
bool TourImprover::RemovedBySteps(int32_t u, int32_t v, int32_t last) const {
    for (int32_t k = 0; k <= last && k < int32_t(m_steps.size()); ++k) {
        const Step& s = m_steps[size_t(k)];
        if ((s.a == u && s.b == v) || (s.a == v && s.b == u)) return true;
    }
    return false;
}

// Starts the gain sum afresh after an adoption and lets the removed edges be added again. Slot 0
// is left alone: it belongs to RelinkEnd, not to the chain of steps.
void TourImprover::ClearSteps(int32_t through) {
    for (int32_t k = 1; k <= through && k < int32_t(m_steps.size()); ++k) {
        m_gains[size_t(k)] = 0.0;
        m_steps[size_t(k)] = Step{};
    }
}

// Between steps the set is a path with one extra edge: one end has degree 1 and t has degree 3.
// Take the ring 0 1 2 3 4 with 0-1 cut and 1-3 added, so t = 3. Cutting 3-4 would split off 4-0,
// but cutting 3-2 leaves the path 2 1 3 4 0, and adding 2-0 closes a new ring. Cutting 3-1 also
// leaves a path, but 1-0 was removed earlier and may not return.
bool TourImprover::BestExchange(int32_t t, int32_t last, double best, int32_t* u, int32_t* v, double* gain) {
    bool found = false;
    for (int32_t a = 0; a < m_n; ++a) {
        if (!Adjacent(t, a) || Degree(a) != 2 || IsPathWithout(t, a) != 1) continue;
        for (int32_t b = 0; b < m_n; ++b) {
            if (b == a || Adjacent(a, b) || RemovedBySteps(a, b, last)) continue;
            const double g = C(m_cost, t, a) - C(m_cost, a, b);
            if (g > best) {
                best = g;
                *u = a;
                *v = b;
                *gain = g;
                found = true;
            }
        }
    }
    return found;
}

// Swaps edge t1-t2 for t2-t3 on paper only; Improve makes the change. The gain must be positive:
// 10 replaced by 6 gives 4, while 6 replaced by 6 yields no t3.
int32_t TourImprover::FirstStep(int32_t t1, int32_t t2) {
    double best = 0.0;
    int32_t t3 = -1;
    for (int32_t c = 0; c < m_n; ++c) {
        if (c == t2 || Adjacent(t2, c)) continue;
        const double g = C(m_cost, t1, t2) - C(m_cost, t2, c);
        if (g > 0.0 && g > best) {
            best = g;
            t3 = c;
        }
    }
    if (t3 >= 0) m_gains[1] = best;
    return t3;
}

// A single step may lose as long as the sum stays positive: gains 4 and -1 leave 3 and the search
// goes on. The next exchange is only measured, not made; its gain is left in slot d + 1 for
// AfterStep.
double TourImprover::LookAhead(int32_t t, int32_t d) {
    double sum = 0.0;
    for (int32_t k = 0; k <= d; ++k)
        sum += m_gains[size_t(k)];
    if (sum <= 0.0) return -2;
    int32_t u = -1, v = -1;
    double gain = kNoGain;
    if (d + 1 < int32_t(m_gains.size()))
        m_gains[size_t(d) + 1] = BestExchange(t, d, kNoGain, &u, &v, &gain) ? gain : kNoGain;
    return 1;
}

// Closes the path by cutting an edge j-x at the city of degree 3 and tying x to the loose end i.
// The first possible x is taken even at a loss, since IsCheaper judges the whole tour afterwards.
// The swap is noted in step 0 so that AfterStep can reverse it.
void TourImprover::RelinkEnd(int32_t i, int32_t j) {
    double best = 0.0;
    int32_t pick = -1;
    for (int32_t x = 0; x < m_n; ++x) {
        if (!Adjacent(j, x) || x == i || Adjacent(x, i) || IsPathWithout(j, x) != 1) continue;
        const double value = C(m_cost, j, x) - C(m_cost, x, i);
        if (pick < 0 || value > best) {
            best = value;
            pick = x;
        }
    }
    if (pick < 0) return;
    Link(j, pick, -1);
    Link(pick, i, 1);
    m_steps[0] = {j, pick, i};
}

int32_t TourImprover::Repair() {
    if (ReadTour() != 1) {
        int32_t i = -1, j = -1;
        for (int32_t a = 0; a < m_n; ++a) {
            const int32_t degree = Degree(a);
            if (degree == 1 && i < 0) i = a;
            if (degree == 3 && j < 0) j = a;
        }
        if (i >= 0 && j >= 0) RelinkEnd(i, j);
    }
    // ReadTour must come first, as it fills the m_new that IsCheaper prices, and it has to run
    // again because RelinkEnd may have changed the edges.
    if (ReadTour() == 1 && IsCheaper() == 1) {
        AdoptNewTour();
        return 1;
    }
    return -1;
}

int32_t TourImprover::AfterStep(int32_t t, int32_t d) {
    // Has to run before any adoption below: ClearSteps zeroes the gains summed here, and the
    // answer would turn to -2 and end the chain.
    const int32_t result = int32_t(LookAhead(t, d));
    const double next = d + 1 < int32_t(m_gains.size()) ? m_gains[size_t(d) + 1] : kNoGain;
    if (ReadTour() != 1) {
        if (next <= 0.0) {
            if (Repair() == 1) {
                ClearSteps(d);
            } else if (m_steps[0].a >= 0) {
                // The forced closing did not pay, so its swap is reversed and the chain can go on
                // from the edges it had.
                Link(m_steps[0].a, m_steps[0].b, 1);
                Link(m_steps[0].b, m_steps[0].c, -1);
                m_steps[0] = Step{};
            }
        }
    } else if (IsCheaper() == 1) {
        AdoptNewTour();
        ClearSteps(d);
    }
    // Limits the depth whatever the gain: with 5 cities, step 3 is the last.
    return d > m_n - 3 ? -4 : result;
}

// Takes the steps from d on, each starting at the city where the previous one added its edge. It
// ends when no exchange is left or AfterStep answers zero or less.
void TourImprover::Deepen(int32_t t, int32_t d) {
    while (d < int32_t(m_steps.size())) {
        int32_t u = -1, v = -1;
        double gain = kNoGain;
        if (!BestExchange(t, d - 1, m_gains[size_t(d)], &u, &v, &gain)) return;
        m_gains[size_t(d)] = gain;
        Link(t, u, -1);
        Link(u, v, 1);
        m_steps[size_t(d)] = {t, u, v};
        t = v;
        if (AfterStep(t, d) <= 0) return;
        // LookAhead stored the gain of this very exchange here. BestExchange accepts only a
        // strictly larger gain, so without the reset the next round would find nothing.
        if (d + 1 < int32_t(m_gains.size())) m_gains[size_t(d) + 1] = kNoGain;
        ++d;
    }
}

void TourImprover::Improve(ProgressHandle* progress) {
    Begin(progress, m_n, u"Optimizing tour matrix", u"Resequencing stops");
    for (int32_t t1 = 0; t1 < m_n; ++t1) {
        StepText(progress, t1, m_n);
        SetAdjacency(m_current);
        for (int32_t t2 = 0; t2 < m_n; ++t2) {
            // Tested against the set rebuilt after each trial, so once a tour is adopted the
            // remaining t2 are neighbours in the new tour.
            if (!Adjacent(t1, t2)) continue;
            m_gains.assign(size_t(m_n) + 1, kNoGain);
            m_gains[0] = 0.0;
            m_steps.assign(size_t(m_n) + 1, Step{});
            const int32_t t3 = FirstStep(t1, t2);
            if (t3 >= 0) {
                Link(t1, t2, -1);
                Link(t2, t3, 1);
                m_steps[1] = {t1, t2, t3};
                Deepen(t3, 2);
                // A last try to close whatever the chain left behind. A failed relink needs no
                // undo here, because the set is rebuilt from m_current next.
                Repair();
            }
            SetAdjacency(m_current);
        }
        if (progress) progress->Advance(1);
        if (Cancelled(progress)) break;
    }
}

// Opens the ring at city 0 and makes stop 0, which is city 1, come first. The ring 0 3 2 1 gives
// stops 2 1 0, which are reversed to 0 1 2; the ring 0 3 1 2 gives 2 0 1, which is rotated to 0 1
// 2.
void TourImprover::DropDummy(std::vector<int32_t>* stops) const {
    // The real cities after the dummy, as stops.
    std::vector<int32_t> after;
    for (int32_t i = 1; i < m_n; ++i)
        after.push_back(m_current[size_t(i)] - 1);
    stops->clear();
    if (after.empty()) return;
    if (after.front() == 0) {
        *stops = after;
    } else if (after.back() == 0) {
        stops->assign(after.rbegin(), after.rend());
    } else {
        // The dummy touches neither end stop: the first stop still goes first.
        size_t at = 0;
        while (at < after.size() && after[at] != 0)
            ++at;
        for (size_t k = 0; k < after.size(); ++k)
            stops->push_back(after[(at + k) % after.size()]);
    }
}

void TourImprover::Run(const int32_t* const* cost, int32_t n, int32_t* order, int32_t mode, bool* done,
                       ProgressHandle* progress) {
    m_cost = cost;
    m_n = n > 0 ? n : 0;
    if (done) *done = true;
    if (m_n == 0) return;
    m_adjacency.assign(size_t(m_n) * size_t(m_n), -1);
    m_current.assign(size_t(m_n) + 1, 0);
    // Entry n keeps its 0 and closes the tour, so order has to start with city 0.
    for (int32_t i = 0; i < m_n; ++i)
        m_current[size_t(i)] = order[i];
    m_new.assign(size_t(m_n) + 1, 0);
    for (int32_t i = 0; i < m_n; ++i)
        m_new[size_t(i)] = i;
    if (IsCheaper() == 1) AdoptNewTour();
    m_gains.assign(size_t(m_n) + 1, kNoGain);
    m_steps.assign(size_t(m_n) + 1, Step{});
    // Up to three cities form only one ring, so there is no edge to exchange.
    if (m_n > 3) Improve(progress);
    if (mode == citytour::kModeOpenEnd || mode == citytour::kModeFixedEnds) {
        std::vector<int32_t> stops;
        DropDummy(&stops);
        // Writes n - 1 entries; the last entry of order keeps its incoming value.
        for (size_t i = 0; i < stops.size(); ++i)
            order[i] = stops[i];
    } else {
        for (int32_t i = 0; i < m_n; ++i)
            order[i] = m_current[size_t(i)];
    }
}

// Current() is empty after this. Run sizes every list again, so the object can be used for another
// tour.
void TourImprover::Free() {
    m_adjacency.clear();
    m_current.clear();
    m_new.clear();
    m_gains.clear();
    m_steps.clear();
}

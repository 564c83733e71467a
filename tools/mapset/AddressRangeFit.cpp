#include "tools/mapset/AddressRangeFit.h"

#include <algorithm>
#include <cmath>

namespace {

// What a number claimed beyond the side's own costs against the metres it saves the side's houses.
constexpr double kMetresPerExtraNumber = 3.0;
// How far an end may reach past the side's own numbers (in numbers).
constexpr int32_t kMaxExtraNumbers = 60;
// A number at an end of its side's order is a stray when the gap to the next is wider than both of
// these (in numbers, and in the side's typical gaps between its numbers).
constexpr int64_t kStrayGap = 20;
constexpr int64_t kStrayGapsOfTypical = 5;

// The first number of `parity` at or above `n` (any number for -1).
int32_t UpToParity(int32_t n, int parity) {
    return parity < 0 || (n & 1) == parity ? n : n + 1;
}

int32_t DownToParity(int32_t n, int parity) {
    return parity < 0 || (n & 1) == parity ? n : n - 1;
}

bool ParitiesMeet(int a, int b) {
    return a < 0 || b < 0 || a == b;
}

// The sums the squared distances of the interpolated positions are read from, numbers taken from the
// side's lowest so that they stay small.
struct Sums {
    double count = 0, n = 0, nn = 0, t = 0, tt = 0, nt = 0;

    // The mean squared distance (in link lengths) of the numbers placed by the pair (from, to).
    double MeanSquared(double from, double to) const {
        if (from == to) return (tt - t + 0.25 * count) / count; // every number in the middle
        const double a = 1.0 / (to - from), b = -from * a;
        const double sum = a * a * nn + 2 * a * b * n + count * b * b - 2 * a * nt - 2 * b * t + tt;
        return std::max(0.0, sum) / count;
    }
};

} // namespace

std::vector<PlacedHouseNumber> WithoutStrayHouseNumbers(const std::vector<PlacedHouseNumber>& placed) {
    std::vector<int32_t> numbers;
    for (const PlacedHouseNumber& p : placed)
        numbers.push_back(p.number);
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    if (numbers.size() < 3) return placed;
    std::vector<int64_t> gaps;
    for (size_t i = 1; i < numbers.size(); ++i)
        gaps.push_back(int64_t(numbers[i]) - numbers[i - 1]);
    std::vector<int64_t> sorted = gaps;
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    const int64_t wide = std::max<int64_t>(kStrayGap, kStrayGapsOfTypical * sorted[sorted.size() / 2]);
    // An end number far from the rest is a stray unless it lies beyond the rest along the link in the
    // way the rest's numbers run (a long gap in the numbering, 2 4 6 and then 30 farther on).
    auto stray = [&](int32_t end, bool low) {
        double count = 0, n = 0, t = 0, nt = 0, first = INFINITY, last = -INFINITY;
        for (const PlacedHouseNumber& p : placed)
            if (p.number != end) count += 1, n += p.number, t += p.at, nt += double(p.number) * p.at;
        const double slope = nt - n * t / count; // the sign of the rest's covariance
        if (slope == 0) return false;
        for (const PlacedHouseNumber& p : placed) {
            if (p.number == end) continue;
            first = std::min(first, p.at);
            last = std::max(last, p.at);
        }
        // Where the end number belongs: before the rest when it runs the way the link does from it.
        const bool before = (slope > 0) == low;
        for (const PlacedHouseNumber& p : placed)
            if (p.number == end && (before ? p.at > first : p.at < last)) return true;
        return false;
    };
    const int32_t lowest = gaps.front() > wide && stray(numbers.front(), true) ? numbers[1] : numbers.front();
    const int32_t highest =
        gaps.back() > wide && stray(numbers.back(), false) ? numbers[numbers.size() - 2] : numbers.back();
    std::vector<PlacedHouseNumber> kept;
    for (const PlacedHouseNumber& p : placed)
        if (p.number >= lowest && p.number <= highest) kept.push_back(p);
    return kept;
}

HouseNumberSpan SpanOfHouseNumbers(const std::vector<PlacedHouseNumber>& placed) {
    HouseNumberSpan span;
    if (placed.empty()) return span;
    span.lowest = span.highest = placed.front().number;
    bool even = false, odd = false;
    for (const PlacedHouseNumber& p : placed) {
        span.lowest = std::min(span.lowest, p.number);
        span.highest = std::max(span.highest, p.number);
        (p.number & 1 ? odd : even) = true;
    }
    span.parity = even && odd ? -1 : odd ? 1 : 0;
    return span;
}

HouseNumberWindow HouseNumberWindowOf(const HouseNumberSpan& own,
                                      const std::vector<HouseNumberSpan>& others) {
    HouseNumberWindow w;
    w.lowest = std::max<int32_t>(1, own.lowest > kMaxExtraNumbers ? own.lowest - kMaxExtraNumbers : 1);
    w.highest = own.highest <= INT32_MAX - kMaxExtraNumbers ? own.highest + kMaxExtraNumbers : INT32_MAX;
    for (const HouseNumberSpan& o : others) {
        if (o.lowest <= 0 || !ParitiesMeet(own.parity, o.parity)) continue;
        if (o.lowest > own.highest)
            w.highest = std::min(w.highest, int32_t((int64_t(own.highest) + o.lowest) / 2));
        else if (o.highest < own.lowest)
            w.lowest = std::max(w.lowest, int32_t((int64_t(o.highest) + own.lowest) / 2 + 1));
    }
    return w;
}

SideHouseRange FitSideHouseRange(const std::vector<PlacedHouseNumber>& placed, double linkMetres,
                                 const HouseNumberWindow& window) {
    const HouseNumberSpan span = SpanOfHouseNumbers(placed);
    if (placed.empty()) return {};
    Sums s;
    for (const PlacedHouseNumber& p : placed) {
        const double n = double(p.number) - double(span.lowest);
        const double t = std::clamp(p.at, 0.0, 1.0);
        s.count += 1, s.n += n, s.nn += n * n, s.t += t, s.tt += t * t, s.nt += n * t;
    }
    const int step = span.parity < 0 ? 1 : 2;
    // Each end runs from the side's own number out to the window's edge, keeping the side's parity.
    const int32_t lowestEnd = std::min(span.lowest, UpToParity(std::max(window.lowest, 1), span.parity));
    const int32_t highestEnd = std::max(span.highest, DownToParity(window.highest, span.parity));
    SideHouseRange best{span.lowest, span.highest};
    double bestCost = INFINITY;
    for (int32_t lo = span.lowest; lo >= lowestEnd && lo >= 1; lo -= step)
        for (int32_t hi = span.highest; hi <= highestEnd; hi += step) {
            // Both parities: an odd width, so that no number of the side reads as the other side's.
            if (span.parity < 0 && ((hi - lo) & 1) == 0) continue;
            const double extra = double(span.lowest - lo) / step + double(hi - span.highest) / step;
            const double from = double(lo) - span.lowest, to = double(hi) - span.lowest;
            for (int direction = 0; direction < 2; ++direction) {
                const double cost = linkMetres * std::sqrt(direction == 0 ? s.MeanSquared(from, to)
                                                                          : s.MeanSquared(to, from)) +
                                    kMetresPerExtraNumber * extra;
                if (cost < bestCost) {
                    bestCost = cost;
                    best = direction == 0 ? SideHouseRange{lo, hi} : SideHouseRange{hi, lo};
                }
                if (lo == hi) break;
            }
        }
    return best;
}

/*
 * Turns a planned route into position fixes with known answers and scores map matching against
 * them. RouteDrive flattens a trip's legs into segments, SampleDrive lays those end to end on one
 * scale of metres and steps along it, AddDriveNoise disturbs what the matcher sees, and MatchDrive
 * matches the samples and hands each result to TallyMatch. Samples refer to segments by index, so
 * SampleDrive and MatchDrive must be given the same segment list. RouteDrive replaces program-wide
 * grid sources while it runs and puts them back before it returns.
 */
#include "tools/matchdrive/SimulatedDrive.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>

#include "dqorutil/CDynArray.h"
#include "dqorutil/Polyline.h"
#include "dqorutil/StopRecord.h"
#include "grid/GridDataMgr.h"
#include "grid/GridId.h"
#include "grid/GridModule.h"
#include "link/EquivalentLinks.h"
#include "link/LinkShape.h"
#include "link/MapMatch.h"
#include "trip/CTrip.h"
#include "trip/TripGrid.h"
#include "trip/TripModule.h"
#include "trip/route/RouteLeg.h"

namespace {

constexpr double kPositionScale = 10000.0; // route positions along a link
constexpr double kMetresPerSecondPerMph = 0.44704;
constexpr double kSlowestMph = 5.0; // a segment without a usable time still moves
constexpr double kDefaultMph = 25.0;
constexpr double kJunctionMetres = 10.0; // either link counts this near a junction
constexpr double kMetresPerMicroDegree = 69.0467669318182 * 1609.344 / 1e6; // of latitude
constexpr double kMicro = 0.000001;
constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
constexpr double kFullTurn = 360.0;

// The opener below receives only a grid id and a reference, so RouteDrive passes its manager
// through this variable. It is set only for the length of a RouteDrive call; null makes the opener
// use GetGridDataMgr().
GridDataMgr* g_routeManager = nullptr;

int OpenRouteGrid(uint32_t gridId, GridRef& ref) {
    GridDataMgr* manager = g_routeManager ? g_routeManager : GetGridDataMgr();
    if (manager == nullptr || !manager->GetGridHeader(gridId, ref, false, false)) return kGridNotDone;
    return ref.Blob() ? kGridDone : kGridNotDone;
}

// A missing time or length gives 25 mph, which also keeps the division away from zero. Otherwise
// the quotient is raised to at least 5: length 30 over time 10 gives 3, so 5 is returned.
// SampleDrive relies on the result being positive to move forward.
double SegmentMph(const RouteSegment& s) {
    if (s.linkTime <= 0.0 || s.linkLength == 0) return kDefaultMph;
    return std::max(kSlowestMph, double(s.linkLength) / s.linkTime);
}

// A straight part of the driven stretch. SampleDrive appends these in driving order with start
// growing, so one forward scan finds the piece for a distance.
struct Piece {
    GeoPoint a, b;
    double start; // metres from the drive's start to a
    double metres;
    uint32_t segment;
};

// The differences are taken in double because two int32 coordinates can lie further apart than an
// int32 holds. Rounding is to the nearest unit: from 10 to 13 at t 0.5 gives 11.5, stored as 12.
GeoPoint Between(GeoPoint a, GeoPoint b, double t) {
    return {int32_t(std::lround(a.x + t * (double(b.x) - a.x))),
            int32_t(std::lround(a.y + t * (double(b.y) - a.y)))};
}

// Converts an angle counted anticlockwise from east into degrees clockwise from north, in 0 to
// 360. East, 0, gives 90; west, pi, gives 90 - 180 = -90, and since fmod keeps the sign, a full
// turn is added to make 270.
double Compass(double radiansFromEast) {
    double h = 90.0 - radiansFromEast / kRadiansPerDegree;
    h = std::fmod(h, kFullTurn);
    return h < 0 ? h + kFullTurn : h;
}

// Whether the match names the segment, on its level or through an equivalent; *along then says
// whether it drives the segment's link in its stored direction.
bool Names(const DriveMatch& match, const DriveSegment& s, const CDynArray<LinkRef>& equivalents,
           bool* along) {
    if (match.gridId == s.gridId && match.link == s.link) {
        *along = match.along;
        return true;
    }
    for (uint32_t i = 0; i < equivalents.Count(); ++i) {
        if (uint32_t(equivalents[i].gridId) != s.gridId || equivalents[i].link != s.link) continue;
        *along = match.along == (equivalents[i].flag == 1);
        // A flag of 1 keeps the match's direction and any other value turns it round: a match
        // against its own link (along false) with flag 0 gives true.
        return true;
    }
    return false;
}

} // namespace

int RouteDrive(const std::vector<GeoPoint>& stops, const NearestLinkSources& sources,
               std::vector<DriveSegment>* out, std::string* error) {
    out->clear();
    if (stops.size() < 2) {
        *error = "a route needs two stops";
        return -1;
    }
    // From here on failures set result and fall through instead of returning, so that the swaps
    // below are undone at the end.
    g_routeManager = sources.manager;
    Trip_SetGridOpener(OpenRouteGrid);
    GridIndexSet* previousIndexes = sources.indexes ? Grid_SwapIndexes(sources.indexes) : nullptr;
    GridDataMgr* previousManager = sources.manager ? Grid_SwapDataMgr(sources.manager) : nullptr;
    int result = 0;
    {
        // The block ends the trip's life before the grid sources are swapped back, so its
        // destructor still runs with the ones it was routed on.
        CTrip trip(1);
        for (const GeoPoint& p : stops) {
            StopRecord stop;
            ResetStopRecord(&stop);
            stop.Longitude = p.x;
            stop.Latitude = p.y;
            if (Link_GetNearestGridAndLinkDefault(stop, NearestLink::kLevel0, false, 0, false, sources) !=
                NearestLink::kFound) {
                char text[96];
                std::snprintf(text, sizeof text, "no road near %.6f,%.6f", p.y * kMicro, p.x * kMicro);
                *error = text;
                result = -1;
                break;
            }
            trip.AppendStop(stop);
        }
        if (result == 0) {
            Trip_GetManager();
            const int32_t routed = trip.RunRoute(nullptr, false, false);
            if (routed != 0) {
                *error = "no route (result " + std::to_string(routed) + ")";
                result = -1;
            }
        }
        for (int32_t l = 0; result == 0 && l < trip.GetLegCount(); ++l) {
            const RouteLeg* leg = trip.GetLeg(l);
            for (uint32_t i = 0; leg && i < leg->segments.Count(); ++i) {
                const RouteSegment& s = leg->segments[i];
                out->push_back(
                    {s.gridId, s.link, s.forward != 0, s.entryPosition, s.exitPosition, SegmentMph(s)});
            }
        }
    }
    // Only what was replaced is put back. The opener is cleared, not returned to an earlier one,
    // so a caller that had set its own must set it again.
    if (sources.manager) Grid_SwapDataMgr(previousManager);
    if (sources.indexes) Grid_SwapIndexes(previousIndexes);
    Trip_SetGridOpener(nullptr);
    g_routeManager = nullptr;
    return result;
}

std::vector<DriveSample> SampleDrive(const std::vector<DriveSegment>& segments,
                                     const NearestLinkSources& sources, double seconds) {
    std::vector<Piece> pieces;
    std::vector<double> segStart(segments.size(), 0.0), segEnd(segments.size(), 0.0);
    double total = 0.0;
    CDynArray<GeoPoint> points;
    for (uint32_t k = 0; k < segments.size(); ++k) {
        const DriveSegment& s = segments[k];
        // A segment whose shape has fewer than two points keeps equal start and end and adds no
        // pieces. It takes up no distance, yet keeps its index, so sample indexes still fit the
        // caller's list.
        segStart[k] = segEnd[k] = total;
        if (Link_GetPolyline(Link_OpenGrid(sources, s.gridId), s.link, points) < 2) continue;
        std::vector<GeoPoint> line(points.Data(), points.Data() + points.Count());
        double f0 = s.entry / kPositionScale;
        double f1 = s.exit / kPositionScale;
        // Entry and exit count from the stored start, so turning the line round mirrors them too.
        // A link driven backwards from 8000 to 2000 becomes the stretch 0.2 to 0.8 of the reversed
        // line.
        if (!s.forward) {
            std::reverse(line.begin(), line.end());
            f0 = 1.0 - f0;
            f1 = 1.0 - f1;
        }
        if (f1 < f0) std::swap(f0, f1);
        // Distance of each shape point from the line's first point, in metres; the last entry is
        // the whole length.
        std::vector<double> at(line.size(), 0.0);
        for (size_t i = 1; i < line.size(); ++i)
            at[i] =
                at[i - 1] + GeoDistance(line[i - 1].x, line[i - 1].y, line[i].x, line[i].y, kGeoUnitMetres);
        const double length = at.back();
        const double from = f0 * length;
        const double to = f1 * length;
        for (size_t i = 0; i + 1 < line.size(); ++i) {
            // Clips each shape part to the driven stretch. With points at 0, 40 and 100 m and a
            // stretch from 20 to 80 m, the pieces are 20 to 40 and 40 to 80. Parts outside it, and
            // repeated points with no span to divide by, are skipped.
            const double lo = std::max(from, at[i]);
            const double hi = std::min(to, at[i + 1]);
            const double span = at[i + 1] - at[i];
            if (hi <= lo || span <= 0) continue;
            const GeoPoint a = Between(line[i], line[i + 1], (lo - at[i]) / span);
            const GeoPoint b = Between(line[i], line[i + 1], (hi - at[i]) / span);
            pieces.push_back({a, b, total, hi - lo, k});
            total += hi - lo;
        }
        segEnd[k] = total;
    }

    std::vector<DriveSample> samples;
    size_t piece = 0;
    double heading = 0.0;
    // The step at the bottom needs a positive speed and a positive number of seconds to reach the
    // end. At 25 mph and one second it is 11.176 m, and the distance left over carries into the
    // next segment.
    for (double p = 0.0; piece < pieces.size() && p < total;) {
        while (piece + 1 < pieces.size() && pieces[piece].start + pieces[piece].metres < p)
            ++piece;
        const Piece& q = pieces[piece];
        const double t = q.metres > 0 ? std::clamp((p - q.start) / q.metres, 0.0, 1.0) : 0.0;
        heading = GeoBearing(q.a, q.b, heading);
        DriveSample s;
        s.truth = Between(q.a, q.b, t);
        s.heading = heading;
        s.mph = segments[q.segment].mph;
        s.segment = q.segment;
        // The start of the segment is tested first, so on a short one the previous segment wins: 6
        // m into a 15 m segment both ends are within 10 m, and the alternative is the one before.
        if (p - segStart[q.segment] < kJunctionMetres && q.segment > 0) {
            s.alternative = int32_t(q.segment) - 1;
        } else if (segEnd[q.segment] - p < kJunctionMetres && q.segment + 1 < segments.size()) {
            s.alternative = int32_t(q.segment) + 1;
        }
        s.seen = s.truth;
        s.seenHeading = s.heading;
        samples.push_back(s);
        p += s.mph * kMetresPerSecondPerMph * seconds;
    }
    return samples;
}

// Noise is added to the true values, so a second call replaces the first noise instead of adding
// to it. Each sample takes three draws in a fixed order; changing that order changes the results
// for a given seed.
void AddDriveNoise(std::vector<DriveSample>& samples, double metres, double degrees, uint32_t seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    for (DriveSample& s : samples) {
        const double north = normal(random) * metres;
        const double east = normal(random) * metres;
        const double turn = normal(random) * degrees;
        const double cosLat = std::cos(s.truth.y * kMicro * kRadiansPerDegree);
        s.seen.y = int32_t(std::lround(s.truth.y + north / kMetresPerMicroDegree));
        // A degree of longitude shrinks with the cosine of the latitude, so at 60 degrees the same
        // metres east make twice as many micro-degrees as they do north.
        s.seen.x = int32_t(std::lround(s.truth.x + east / (kMetresPerMicroDegree * cosLat)));
        s.seenHeading = std::fmod(s.heading + turn + kFullTurn, kFullTurn);
        // A turn beyond a full circle can still leave a negative remainder: 5 - 400 + 360 = -35,
        // which becomes 325.
        if (s.seenHeading < 0) s.seenHeading += kFullTurn;
    }
}

void TallyMatch(const DriveSample& sample, const std::vector<DriveSegment>& segments, const DriveMatch& match,
                const NearestLinkSources& sources, MatchTally* tally) {
    ++tally->fixes;
    if (!match.found) return;
    ++tally->matched;
    // Counted for every match found, even one on the wrong link, so the mean error covers wrong
    // matches too.
    tally->errorMetres +=
        GeoDistance(match.point.x, match.point.y, sample.truth.x, sample.truth.y, kGeoUnitMetres);
    CDynArray<LinkRef> equivalents;
    // For a level 0 match the list stays empty and only the link itself can count.
    if (GridLevel(match.gridId) != 0)
        Link_GetEquivalentLinks(match.gridId, match.link, equivalents, EquivalentLinks::kLevel0, sources);
    bool along = true;
    const DriveSegment* hit = nullptr;
    if (Names(match, segments[sample.segment], equivalents, &along)) {
        hit = &segments[sample.segment];
    } else if (sample.alternative >= 0 &&
               Names(match, segments[uint32_t(sample.alternative)], equivalents, &along)) {
        hit = &segments[uint32_t(sample.alternative)];
    }
    if (hit == nullptr) return;
    ++tally->onTrueLink;
    // Compared with the segment that was hit, which near a junction may be the neighbour, driven
    // the other way along its own link.
    if (along == hit->forward) ++tally->inDirection;
}

MatchTally MatchDrive(const std::vector<DriveSample>& samples, const std::vector<DriveSegment>& segments,
                      const NearestLinkSources& sources, bool plain) {
    using Clock = std::chrono::steady_clock;
    MatchTally tally;
    MatchCandidateArray candidates;
    const CDynArray<uint32_t> noGrids;
    PositionFix previous;
    bool havePrevious = false;
    for (const DriveSample& s : samples) {
        DriveMatch match;
        const auto start = Clock::now();
        if (plain) {
            uint8_t direction = 0;
            uint16_t percent = 0;
            const float score =
                Link_MatchPosition(s.seen.x, s.seen.y, s.seenHeading, s.mph, &match.point, &match.gridId,
                                   &match.link, &percent, &direction, 0, false, sources);
            // A negative score means that no link was matched.
            match.found = score >= 0.0f;
            match.along = direction == MapMatch::kDirectionAlong;
        } else {
            PositionFix fix;
            fix.latitude = s.seen.y * kMicro;
            fix.longitude = s.seen.x * kMicro;
            fix.x = s.seen.x;
            fix.y = s.seen.y;
            fix.speed = s.mph;
            fix.course = s.seenHeading;
            const MatchParams params = Link_GetMatchParams(s.mph, 0);
            GridRect box;
            Link_CollectMatchCandidates(s.seen, params, 0, havePrevious ? &previous : nullptr, candidates,
                                        &box, noGrids, false, sources);
            int32_t runnerUp = -1;
            const int32_t chosen = Link_ChooseMatch(fix, havePrevious ? &previous : nullptr, candidates,
                                                    &runnerUp, params, true, true, true, false);
            if (chosen >= 0) {
                const MatchCandidate& c = candidates[uint32_t(chosen)];
                NearestPointOnSegment(c.start.x, c.start.y, c.end.x, c.end.y, s.seen.x, s.seen.y,
                                      &match.point);
                match.found = true;
                match.gridId = uint32_t(c.grid);
                match.link = c.link;
                match.along = c.direction == 1;
                // The match is stored in the fix because the fix becomes the previous one, which
                // the next sample's collecting and choosing both receive. The candidate's angle is
                // in radians from east, hence Compass.
                fix.match.x = match.point.x;
                fix.match.y = match.point.y;
                fix.match.gridId = c.grid;
                fix.match.link = c.link;
                fix.match.heading = Compass(c.angle);
            }
            // Done even when nothing was chosen; the next sample then gets a previous fix whose
            // match was never filled in.
            previous = fix;
            havePrevious = true;
        }
        // Read before TallyMatch, whose search for equivalent links would otherwise count as
        // matching time.
        tally.seconds += std::chrono::duration<double>(Clock::now() - start).count();
        TallyMatch(s, segments, match, sources, &tally);
    }
    return tally;
}

// The share is of all fixes but the mean error only of the matched ones. An empty tally prints
// zeros, and the escaped bytes are the micro sign in UTF-8.
std::string MatchTallyLine(const MatchTally& tally) {
    char line[200];
    std::snprintf(
        line, sizeof line,
        "match: %u fixes, %u on the true link (%.1f %%), %u in its direction, mean error %.1f m, %.1f "
        "\xC2\xB5s a fix",
        tally.fixes, tally.onTrueLink, tally.SharePercent(), tally.inDirection, tally.MeanErrorMetres(),
        tally.MicrosPerFix());
    return line;
}

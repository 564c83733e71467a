// A drive along a route, for measuring map matching: the route's segments are walked one sample a
// second at their speeds, each sample knowing the link and direction it truly lies on; noise of a chosen
// size is added to the positions and headings; the samples are matched in order, as guidance matches
// them (candidates collected with the previous fix, then chosen with the restrict, slow and fast rules)
// or one by one through Link_MatchPosition; and every match is judged against the truth.
//
// Judging: a match counts as on the true link when it names the sample's link or, within 10 m of a
// junction, the route's link on the other side of it; a match on an upper level counts through its
// equivalent links. It counts as in the true direction when it follows the link the way the route
// drives it. Its error is the distance from the matched point to the true position.
//
// Single-threaded helpers for tools, tests and benchmarks; grids come through NearestLinkSources.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dqorutil/GeoMath.h"
#include "link/NearestLink.h"

struct DriveSegment {
    uint32_t gridId = 0;
    uint16_t link = 0;
    bool forward = true; // driven in the link's stored direction
    uint16_t entry = 0;  // ten-thousandths of the link from its stored start
    uint16_t exit = 10000;
    double mph = 0.0;
};

struct DriveSample {
    GeoPoint truth{0, 0};
    double heading = 0.0; // compass degrees of travel
    double mph = 0.0;
    uint32_t segment = 0;     // index of the segment driven
    int32_t alternative = -1; // the segment beyond a junction within 10 m, or -1
    GeoPoint seen{0, 0};      // with noise
    double seenHeading = 0.0;
};

// One match of a sample, however it was made.
struct DriveMatch {
    bool found = false;
    uint32_t gridId = 0;
    uint16_t link = 0;
    bool along = true; // follows the link's stored direction
    GeoPoint point{0, 0};
};

struct MatchTally {
    uint32_t fixes = 0;
    uint32_t matched = 0;
    uint32_t onTrueLink = 0;
    uint32_t inDirection = 0;
    double errorMetres = 0.0; // summed over the matched fixes
    double seconds = 0.0;     // spent matching

    double SharePercent() const { return fixes ? 100.0 * onTrueLink / fixes : 0.0; }
    double MeanErrorMetres() const { return matched ? errorMetres / matched : 0.0; }
    double MicrosPerFix() const { return fixes ? seconds * 1e6 / fixes : 0.0; }
};

// Routes the stops (micro-degrees) by car, quickest, over the sources' grids, which the Grid module and
// the Trip module read meanwhile; the legs' segments in driving order. 0, or -1 with the reason.
int RouteDrive(const std::vector<GeoPoint>& stops, const NearestLinkSources& sources,
               std::vector<DriveSegment>* out, std::string* error);

// The samples of driving the segments, one every `seconds`.
std::vector<DriveSample> SampleDrive(const std::vector<DriveSegment>& segments,
                                     const NearestLinkSources& sources, double seconds = 1.0);

// Gaussian noise: metres in each of east and north, degrees of heading; the same seed, the same noise.
void AddDriveNoise(std::vector<DriveSample>& samples, double metres, double degrees, uint32_t seed);

// Counts one sample's match into the tally (fixes, matches, true link, direction, error).
void TallyMatch(const DriveSample& sample, const std::vector<DriveSegment>& segments, const DriveMatch& match,
                const NearestLinkSources& sources, MatchTally* tally);

// Matches the samples in order: as guidance does, or (plain) each alone through Link_MatchPosition.
// Only the matching is timed.
MatchTally MatchDrive(const std::vector<DriveSample>& samples, const std::vector<DriveSegment>& segments,
                      const NearestLinkSources& sources, bool plain);

// The last line of the matching tool and of the Monaco test's report.
std::string MatchTallyLine(const MatchTally& tally);

// The GPS simulation: an imaginary vehicle follows a routed trip's legs at the speeds of their
// segments and tells where it is as a receiver would, one RMC sentence per simulated second. It
// writes a whole trip into a track file ("test.gps" in LRGPSSaveDir unless told otherwise), which
// track playback reads back as a receiver, and hands out one sentence at a time.
//
// The clock starts at 10:00:00 and the date is always 010101 (six digits, as NMEA writes it). Positions step along the leg's shape
// points, pair by pair: each pair takes its great-circle length at the segment's speed (length over
// time, at least 1 mph); the heading of a pair is its direction on the ground. A leg is driven from
// its first road point to its last: the runs between the road and the stops are not.
//
// Threads: the stepping runs under the simulator's lock, so that the track writer on the UI thread and
// a reader of single sentences may share one simulator. The trip is not owned and must outlive it;
// its legs' shapes are read (and made when missing) on the caller's thread. Failure: a missing trip,
// an unrouted one or a file that cannot be written gives 0; nothing throws.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/ProgressHandle.h"
#include "dqorutil/Rect.h"
#include "trip/route/RouteSegment.h"

class CTrip;
class RouteLeg;

class GpsSimulator {
public:
    static constexpr double kStartSeconds = 36000.0; // 10:00:00
    static constexpr int32_t kDate = 10101;
    static constexpr double kTimeStep = 1.0;
    static constexpr double kKnotsPerMph = 0.8689762412662766;
    static constexpr double kMinSpeedMph = 1.0;
    static constexpr int32_t kGsaFixMode = 3;
    static constexpr const char16_t* kDefaultFileName = u"test.gps";
    static constexpr const char* kDirectoryKey = "LRGPSSaveDir";
    static constexpr const char16_t* kProgressTitle = u"Creating GPS Points...";
    // The longest line written: an RMC is about 75 characters.
    static constexpr size_t kLineBytes = 160;

    // path and progress may be null (the default path; no progress).
    GpsSimulator(CTrip* trip, const char16_t* path, const ProgressHandle* progress);
    GpsSimulator(const GpsSimulator&) = delete;
    GpsSimulator& operator=(const GpsSimulator&) = delete;

    // Back to the start of the first leg at 10:00:00; 1 when the route has a first point pair.
    int Reset(const char16_t* path, const ProgressHandle* progress);
    // Writes the GSA line and then an RMC line per second to the end of the route (or until the
    // progress is cancelled). 1 when written; 0 without a trip or when the file cannot be written.
    int WriteTrackFile(const char16_t* path, const ProgressHandle* progress);
    // The fixed GSA line, with its check digits and CR LF.
    void GetGsaSentence(CWideString& out) const;
    // The RMC line of the next second: 1 while the route goes on; 0 (and an empty line) at its end,
    // when the trip is missing or not routed; 0 too once cancelled.
    int GetNextRmcSentence(CWideString& out);
    void Cancel() { m_cancelled = 1; }

    const CWideString& Path() const { return m_path; }
    int32_t LegCount() const { return m_legCount; }
    double CurrentTime() const { return m_currentTime; }
    double Heading() const { return m_heading; }
    double Speed() const { return m_speed; }
    // Where the vehicle is and the route segment it is on after the last sentence (null before the first
    // or after the end): what a test or tool compares the matched road with.
    RoutePoint Position() const { return m_position; }
    const RouteSegment* CurrentSegment() const {
        return m_segments != nullptr && m_segmentIndex < m_segmentCount ? &m_segments[m_segmentIndex] : nullptr;
    }

    // Compass heading of a pair of points, 0 to 360 clockwise from north, on the ground: the
    // longitude difference counts by the cosine of the latitude. Equal points head south.
    static double PairHeading(RoutePoint from, RoutePoint to);
    // An NMEA coordinate (ddmm.mmmm, dddmm.mmmm) of a micro-degree value's magnitude.
    static double NmeaCoordinate(int32_t microDegrees);
    // sentence (from "$"), "*", its check value in lower-case hexadecimal without leading zeros, CR LF.
    static void AppendCheckDigits(const char* sentence, char* out, size_t size);
    // The RMC line of a moment of the simulation.
    static void FormatRmc(double seconds, RoutePoint position, double mph, double heading, char* out,
                          size_t size);

private:
    int SetUpLeg();
    int AdvanceSegment(int32_t n);
    int AdvancePoint(int32_t n);
    // Where the leg's driving ends: the last point of its road, before any run off it to the stop.
    int32_t LastRoadPoint() const;
    // One time step; 0 when the route has ended.
    int Step();

    CritSectionLock m_lock;
    CTrip* m_trip;
    CWideString m_path;
    ProgressHandle m_progress;
    bool m_hasProgress = false;
    double m_timeStep = kTimeStep;
    int m_cancelled = 0;
    bool m_finished = false;
    int32_t m_legCount = 0;
    int32_t m_legIndex = 0;
    int32_t m_segmentIndex = 0;
    RouteLeg* m_leg = nullptr;
    const RouteSegment* m_segments = nullptr;
    int32_t m_segmentCount = 0;
    const RoutePoint* m_points = nullptr;
    int32_t m_pointCount = 0;
    int32_t m_pointIndex = 0;
    int32_t m_endPointIndex = 0;
    double m_startTime = kStartSeconds;
    double m_currentTime = kStartSeconds;
    double m_pairEndTime = 0.0; // the exact end of the current pair
    double m_pairSeconds = 0.0;
    double m_carrySeconds = 0.0;
    double m_speed = kMinSpeedMph;
    double m_heading = 0.0;
    RoutePoint m_position{0, 0};
    double m_stepX = 0.0;
    double m_stepY = 0.0;
    double m_pairDx = 0.0;
    double m_pairDy = 0.0;
};

// The bounding rectangle {least x, least y, greatest x, greatest y} of the first segment of a leg
// (last 0) or of its last (last 1), at least 10138 micro-degrees wide and high about its centre.
void RouteLeg_GetEndSegmentBounds(RouteLeg* leg, int last, Rect* out);

// Installed as the trips' route-track function: writes the writer's trip through a simulator.
void GpsSimulator_InstallTrackWriter();

// The route-track writer of a trip: a critical-section lock (CSyncLock kind 1) with the trip, the
// output path, the speed factor and the caller's progress. Writing the route as GPS points is the GPS
// simulation's work, which installs its writer here (RouteTrackWriter::SetTrackFunction); the trip only
// guarantees that the writing runs under the writer's lock. A route calculation takes the same lock
// for its whole run, so a track is never written from a half-built route.
//
// The writer lives as long as its trip. Lock, TryLock and Unlock may be called from any thread; the
// other operations run on the UI thread.
#pragma once

#include <cstdint>

#include "dqorutil/CSyncLock.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/ProgressHandle.h"

class CTrip;

class RouteTrackWriter : public CSyncLock {
public:
    static constexpr double kDefaultSpeedFactor = 1.0;
    static constexpr const char16_t* kDefaultFileName = u"test.gps";
    static constexpr const char* kDirectoryKey = "LRGPSSaveDir";
    static constexpr const char16_t* kProgressTitle = u"Creating GPS Points...";

    // What the GPS simulation installs: writes the writer's trip as a track to the writer's path,
    // reporting on the progress (may be null); 1 when written. Called under the writer's lock.
    using TrackFunction = int32_t (*)(RouteTrackWriter& writer, ProgressHandle* progress);

    RouteTrackWriter(CTrip* trip, const char16_t* path, double speedFactor, const ProgressHandle* progress);
    ~RouteTrackWriter() override = default;

    // The path (the given one, else the folder LRGPSSaveDir with a separator and "test.gps"), the speed
    // factor and the progress; the position goes back to the start of the route. The folder is looked up
    // when the path is first asked for: every trip and every route sets its writer up, and few write.
    void Setup(const char16_t* path, double speedFactor, const ProgressHandle* progress);
    // Under the lock: the track function's answer; 0 without a trip or without a track function.
    int32_t WriteTrack(const char16_t* path, double speedFactor, const ProgressHandle* progress);

    CTrip* Trip() const { return m_trip; }
    const CWideString& Path() const;
    double SpeedFactor() const { return m_speedFactor; }
    ProgressHandle* Progress() { return m_hasProgress ? &m_progress : nullptr; }

    // Null removes the function.
    static void SetTrackFunction(TrackFunction function);

private:
    CTrip* m_trip;
    mutable CWideString m_path;
    mutable bool m_defaultPath = false; // m_path still to be made the default
    double m_speedFactor = kDefaultSpeedFactor;
    ProgressHandle m_progress;
    bool m_hasProgress = false;
};

// The time of day in seconds as the number hhmmss of a position sentence, wrapped at 24 hours.
double SecondsToHhmmss(double seconds);

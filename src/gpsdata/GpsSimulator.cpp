/*
 * Drives an imaginary vehicle along a routed trip and prints its position as NMEA lines. Reset
 * places it on the first point pair; each GetNextRmcSentence then calls Step, which moves the
 * clock and, as pairs, segments and legs run out, goes through AdvancePoint, AdvanceSegment and
 * SetUpLeg. Those helpers share the index and timing members and take no lock themselves: Reset
 * and GetNextRmcSentence hold it around them. WriteTrackFile is a loop over GetNextRmcSentence,
 * and the installed track function builds a simulator for one such run.
 */
#include "gpsdata/GpsSimulator.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/ConfigStore.h"
#include "dqorutil/FileFunctions.h"
#include "dqorutil/GeoMath.h"
#include "dqorutil/NmeaChecksum.h"
#include "trip/CTrip.h"
#include "trip/RouteTrackWriter.h"
#include "trip/TripOptions.h"
#include "trip/route/RouteLeg.h"

namespace {

constexpr double kSecondsPerHour = 3600.0;
constexpr int32_t kMicroPerDegree = 1000000;
// Minutes of a micro-degree remainder: (remainder x 0.6) ten-thousandths of a minute.
constexpr double kMinutesPerMicroRemainder = 0.6 * 0.0001;
// Equal points head as a pair with no longitude difference going south does.
constexpr double kHeadingOfEqualPoints = 180.0;
constexpr int32_t kMinBoundsSpan = 10138;
constexpr double kPairEndLead = 0.5;

double Distance(RoutePoint a, RoutePoint b) {
    return GeoDistance(a.x, a.y, b.x, b.y, kGeoUnitMiles);
}

// Speeds end up as divisors, so a segment of length 0 (0 mph) has to be raised to the minimum
// first.
double AtLeastMinSpeed(double mph) {
    return mph < GpsSimulator::kMinSpeedMph ? GpsSimulator::kMinSpeedMph : mph;
}

} // namespace

GpsSimulator::GpsSimulator(CTrip* trip, const char16_t* path, const ProgressHandle* progress) : m_trip(trip) {
    Reset(path, progress);
}

double GpsSimulator::PairHeading(RoutePoint from, RoutePoint to) {
    return GeoBearing(GeoPoint{from.x, from.y}, GeoPoint{to.x, to.y}, kHeadingOfEqualPoints);
}

// Degrees move up two decimal places to make room for the minutes: 47608200 gives 47 degrees and
// 608200 x 0.00006 = 36.492 minutes, so 4736.492. The largest remainder, 999999, gives 59.99994,
// which prints as 59.9999 and never as 60. The sign is dropped here; FormatRmc tells it by the
// hemisphere letter.
double GpsSimulator::NmeaCoordinate(int32_t microDegrees) {
    // Widened first because the least int32_t has no positive counterpart in 32 bits.
    int64_t magnitude = std::llabs(int64_t(microDegrees));
    int64_t degrees = magnitude / kMicroPerDegree;
    double minutes = double(magnitude % kMicroPerDegree) * kMinutesPerMicroRemainder;
    return double(degrees) * 100.0 + minutes;
}

void GpsSimulator::AppendCheckDigits(const char* sentence, char* out, size_t size) {
    size_t length = std::strlen(sentence);
    // The sum leaves out the leading "$". An empty sentence has no byte to skip, and length - 1
    // would wrap, so its sum is 0. Two upper-case digits are written whatever the value: 10 gives
    // "*0A".
    uint8_t sum = length > 0 ? NmeaChecksum(sentence + 1, int32_t(length - 1)) : 0;
    std::snprintf(out, size, "%s*%02X\r\n", sentence, unsigned(sum));
}

void GpsSimulator::FormatRmc(double seconds, RoutePoint position, double mph, double heading, char* out,
                             size_t size) {
    char sentence[kLineBytes];
    // The zero-padded widths keep the columns fixed: 9 characters for ddmm.mmmm, 10 for
    // dddmm.mmmm, and 6 for the date, which turns 10101 into 010101.
    std::snprintf(sentence, sizeof sentence, "$GPRMC,%010.3lf,A,%09.4f,%c,%010.4f,%c,%.3f,%.1f,%06ld,13,0,W",
                  SecondsToHhmmss(seconds), NmeaCoordinate(position.y), position.y < 0 ? 'S' : 'N',
                  NmeaCoordinate(position.x), position.x < 0 ? 'W' : 'E', mph * kKnotsPerMph, heading,
                  long(kDate));
    AppendCheckDigits(sentence, out, size);
}

// Each call sets the route state afresh, so a finished or cancelled simulator can be run again. A
// null or empty path selects the default file, even if another path was set before; a null
// progress drops the earlier one.
int GpsSimulator::Reset(const char16_t* path, const ProgressHandle* progress) {
    CLockGuard guard(m_lock);
    if (path != nullptr && path[0] != 0) {
        m_path.Assign(path);
    } else {
        m_path = CWideString();
        if (ConfigStore* store = GetConfigStore()) store->GetDirectoryString(kDirectoryKey, m_path, true);
        m_path.Append(kDefaultFileName);
    }
    m_hasProgress = progress != nullptr;
    if (progress) m_progress.Assign(*progress);
    m_timeStep = kTimeStep;
    m_startTime = m_currentTime = kStartSeconds;
    m_cancelled = 0;
    m_finished = false;
    m_legIndex = m_segmentIndex = m_pointIndex = m_endPointIndex = 0;
    m_position = RoutePoint{0, 0};
    m_stepX = m_stepY = m_pairDx = m_pairDy = 0.0;
    m_pairEndTime = m_pairSeconds = m_carrySeconds = 0.0;
    m_speed = kMinSpeedMph;
    m_leg = nullptr;
    m_segments = nullptr;
    m_points = nullptr;
    m_segmentCount = m_pointCount = 0;
    int32_t stops = m_trip ? m_trip->GetStopCount() : 0;
    // Three stops make two legs, or three on a round trip, where the last leg leads back to the
    // first stop. Fewer than two stops leave nothing to drive.
    m_legCount = stops < 2 ? 0 : (m_trip->GetOption(TripOption::kRoundTrip) ? stops : stops - 1);
    if (m_legCount == 0 || m_trip == nullptr || !m_trip->IsRouted()) {
        m_finished = true;
        return 0;
    }
    SetUpLeg();
    // Advancing by 0 settles on the first usable place without skipping any. The segment comes
    // first because it sets the point range that AdvancePoint checks.
    if (!AdvanceSegment(0)) return 0;
    return AdvancePoint(0);
}

// The arrays belong to the leg and are only borrowed. For a null leg the counts stay 0, which
// makes AdvanceSegment pass over it like a leg without segments.
int GpsSimulator::SetUpLeg() {
    m_segmentIndex = 0;
    m_leg = m_trip->GetLeg(m_legIndex);
    m_segments = nullptr;
    m_points = nullptr;
    m_segmentCount = m_pointCount = 0;
    if (m_leg == nullptr) return 0;
    m_segmentCount = int32_t(m_leg->GetSegments(&m_segments));
    m_pointCount = int32_t(m_leg->GetShapePoints(&m_points, RouteLeg::kShapePoints));
    return 1;
}

int GpsSimulator::AdvanceSegment(int32_t n) {
    m_segmentIndex += n;
    // A leg without segments (its stops side by side) has nothing to drive: the next leg follows.
    while (m_segmentIndex >= m_segmentCount) {
        if (++m_legIndex >= m_legCount) {
            m_finished = true;
            return 0;
        }
        SetUpLeg();
        m_pointIndex = 0;
    }
    // A segment's range ends on the point where the next one starts, so that no pair is left out
    // between them: with shape indexes 0 and 4 the first segment drives the pairs 0-1 to 3-4 and
    // the second starts at 4.
    m_pointIndex = m_segments[m_segmentIndex].shapeIndex;
    m_endPointIndex =
        m_segmentIndex + 1 < m_segmentCount ? m_segments[m_segmentIndex + 1].shapeIndex : LastRoadPoint();
    return 1;
}

int32_t GpsSimulator::LastRoadPoint() const {
    const int32_t last = m_pointCount - 1;
    // A routed shape ends with a straight run from the end of the last link to the stop itself, which
    // may lie well off the road; a car stops where the road ends, and fixes made on that run would match
    // the links beside it rather than the route's.
    if (m_leg == nullptr || last < 1 || m_segmentCount < 1) return last;
    const RoutePoint end = m_points[last];
    const bool endsAtStop = end.x == m_leg->endStop.Longitude && end.y == m_leg->endStop.Latitude;
    // With 10 points, the last of them at the stop, driving ends at index 8. If the last segment
    // itself starts at 9 the point is kept, since the end would otherwise lie before the segment's
    // start.
    return endsAtStop && last - 1 >= int32_t(m_segments[m_segmentCount - 1].shapeIndex) ? last - 1 : last;
}

int GpsSimulator::AdvancePoint(int32_t n) {
    m_pointIndex += n;
    // A segment whose points are used up, or that names points the shape does not have, gives way to
    // the next one.
    while (m_pointIndex >= m_endPointIndex || m_pointIndex + 1 >= m_pointCount || m_pointIndex < 0)
        if (!AdvanceSegment(1)) return 0;
    const RoutePoint from = m_points[m_pointIndex];
    const RoutePoint to = m_points[m_pointIndex + 1];
    m_pairDx = double(to.x) - double(from.x);
    m_pairDy = double(to.y) - double(from.y);
    m_heading = PairHeading(from, to);
    const RouteSegment& segment = m_segments[m_segmentIndex];
    // A segment without a time would divide by zero; the vehicle keeps the speed of the segment
    // before, or the minimum at the start of the route.
    if (segment.linkTime != 0.0) m_speed = AtLeastMinSpeed(double(segment.linkLength) / segment.linkTime);
    // Miles over miles per hour, in seconds: half a mile at 30 mph takes 60.
    m_pairSeconds = Distance(from, to) * kSecondsPerHour / AtLeastMinSpeed(m_speed);
    // Equal points take no time. One second keeps the divisor in Step above zero, where 0 / 0
    // would give a step that cannot be turned into an integer. The negated test catches a value
    // that is no number as well.
    if (!(m_pairSeconds > 0.0)) m_pairSeconds = 1.0;
    // Starting at the shape point itself drops the rounding error gathered over the pair before.
    m_position = from;
    m_stepX = m_stepY = 0.0;
    m_pairEndTime = m_startTime + m_pairSeconds;
    return 1;
}

// Moves the clock on by one step and works out how far the vehicle goes in it; the caller applies
// the movement. Several short pairs may be passed in one call.
int GpsSimulator::Step() {
    if (m_finished) return 0;
    const double next = m_currentTime + m_timeStep;
    // A pair gives way within half a second of its end; the next one starts at its exact end, so that
    // no pair's time is lost however many points a shape has.
    while (m_pairEndTime == 0.0 || std::floor(next) >= std::floor(m_pairEndTime - kPairEndLead)) {
        // A pair ending at 36010.6 is left when next is 36010, as floor(36010.1) is 36010. The
        // time still needed to reach its end point is carried over, and the following pair is
        // timed from 36010.6, not from the clock. When several pairs are passed, the carry of the
        // last one counts.
        const RoutePoint to = m_points[m_pointIndex + 1];
        m_carrySeconds = Distance(m_position, to) / AtLeastMinSpeed(m_speed) * kSecondsPerHour;
        m_startTime = m_pairEndTime;
        if (!AdvancePoint(1)) return 0;
    }
    m_currentTime = next;
    // The carry lengthens the divisor for one step only: a pair of 9 seconds and 1000
    // micro-degrees with 1 second carried moves 100 in its first step and 111 in the later ones.
    double n = m_pairSeconds / m_timeStep;
    if (m_carrySeconds > 0.0) {
        n += m_carrySeconds;
        m_carrySeconds = 0.0;
    }
    m_stepX = std::round(m_pairDx / n);
    m_stepY = std::round(m_pairDy / n);
    return 1;
}

void GpsSimulator::GetGsaSentence(CWideString& out) const {
    char sentence[kLineBytes];
    std::snprintf(sentence, sizeof sentence, "$GPGSA,A,%ld,,,,,,,,,,,,,1.71,0.97,1.41", long(kGsaFixMode));
    char line[kLineBytes];
    AppendCheckDigits(sentence, line, sizeof line);
    out.AssignNarrow(line);
}

int GpsSimulator::GetNextRmcSentence(CWideString& out) {
    out = CWideString();
    if (m_trip == nullptr || !m_trip->IsRouted()) return 0;
    char line[kLineBytes];
    {
        // The lock covers the step and the formatting, so the line's time, position and speed
        // belong to the same moment. The clock moves before the line is made: the first one after
        // Reset is stamped one second past the start.
        CLockGuard guard(m_lock);
        if (!Step()) return 0;
        m_position.x = int32_t(double(m_position.x) + m_stepX);
        m_position.y = int32_t(double(m_position.y) + m_stepY);
        // Keeps the start time level with the clock, which WriteTrackFile relies on when it sets
        // the clock from it.
        m_startTime = m_currentTime;
        FormatRmc(m_currentTime, m_position, m_speed, m_heading, line, sizeof line);
    }
    out.AssignNarrow(line);
    // A cancelled call still hands out the line it made, so callers should test the text and the
    // result separately.
    return m_cancelled ? 0 : 1;
}

// Does not go back to the start: after earlier sentences the file continues from where they ended,
// and a full track needs a fresh simulator or a Reset.
int GpsSimulator::WriteTrackFile(const char16_t* path, const ProgressHandle* progress) {
    if (m_trip == nullptr) return 0;
    if (path != nullptr && path[0] != 0) m_path.Assign(path);
    if (progress) {
        m_progress.Assign(*progress);
        m_hasProgress = true;
    }
    ProgressHandle* report = m_hasProgress ? &m_progress : nullptr;
    if (report) {
        int32_t segments = 0;
        {
            CLockGuard guard(m_lock);
            for (int32_t i = 0; i < m_legCount; ++i) {
                const RouteSegment* first = nullptr;
                if (const RouteLeg* leg = m_trip->GetLeg(i)) segments += int32_t(leg->GetSegments(&first));
            }
        }
        report->SetTitle(kProgressTitle);
        report->SetPosition(0);
        if (segments >= 1) report->SetRange(segments);
    }
    CFileStream* file = File_OpenW(m_path.GetBuffer(), kOpenWrite, kKindBinary);
    if (file == nullptr) return 0;
    CWideString gsa;
    GetGsaSentence(gsa);
    const char* text = gsa.GetNarrowText();
    bool written = File_Write(file, text, uint32_t(std::strlen(text))) == std::strlen(text);
    {
        CLockGuard guard(m_lock);
        // Step divides by the time step.
        if (!(m_timeStep > 0.0)) m_timeStep = kTimeStep;
        m_currentTime = m_startTime;
    }
    CWideString rmc;
    for (;;) {
        int more = GetNextRmcSentence(rmc);
        if (!rmc.IsEmpty()) {
            text = rmc.GetNarrowText();
            // The write stands before "&& written" so that it runs even after an earlier failure,
            // while one failure is enough to make the result 0.
            written = File_Write(file, text, uint32_t(std::strlen(text))) == std::strlen(text) && written;
        }
        if (report) report->Advance(1);
        // The test follows the write, so the last line made before a cancel still reaches the
        // file.
        if (!more || (report && report->IsCancelled())) break;
    }
    // Closing comes first in the condition so that the file is closed after a failed write too; a
    // failed close also gives 0.
    return File_Close(file) && written ? 1 : 0;
}

// The result is zeroed before anything can fail, so a null leg or one without shape points gives
// an empty rectangle.
void RouteLeg_GetEndSegmentBounds(RouteLeg* leg, int last, Rect* out) {
    if (out == nullptr) return;
    *out = Rect{0, 0, 0, 0};
    if (leg == nullptr) return;
    const RoutePoint* points = nullptr;
    const int32_t count = int32_t(leg->GetShapePoints(&points, RouteLeg::kShapePoints));
    const RouteSegment* segments = nullptr;
    const int32_t segmentCount = int32_t(leg->GetSegments(&segments));
    if (count == 0) return;
    int32_t from = 0, to = 0;
    if (segmentCount == 0) {
        from = to = last ? count - 1 : 0;
    } else if (!last) {
        from = segments[0].shapeIndex;
        to = segmentCount > 1 ? segments[1].shapeIndex : count - 1;
    } else {
        from = segments[segmentCount - 1].shapeIndex;
        to = count - 1;
    }
    // Brings both indexes into the shape, with from first because to is then held at or above it:
    // with 5 points, 7 and 2 become 4 and 4. The box therefore covers at least one real point.
    from = from < 0 ? 0 : (from >= count ? count - 1 : from);
    to = to < from ? from : (to >= count ? count - 1 : to);
    // y is the latitude, so top holds the southern edge and bottom the northern one.
    Rect box{points[from].x, points[from].y, points[from].x, points[from].y};
    for (int32_t i = from + 1; i <= to; ++i) {
        if (points[i].x < box.left) box.left = points[i].x;
        if (points[i].x > box.right) box.right = points[i].x;
        if (points[i].y < box.top) box.top = points[i].y;
        if (points[i].y > box.bottom) box.bottom = points[i].y;
    }
    // A single point or a straight north-south run has no width; it is widened equally to both
    // sides.
    if (box.right - box.left < kMinBoundsSpan) box.SetWidthAnchored(kMinBoundsSpan, Rect::kAnchorCentre);
    if (box.bottom - box.top < kMinBoundsSpan) box.SetHeightAnchored(kMinBoundsSpan, Rect::kAnchorCentre);
    *out = box;
}

namespace {

// The constructor has already taken the path and progress, and the nulls leave them as they are.
int32_t WriteRouteTrack(RouteTrackWriter& writer, ProgressHandle* progress) {
    GpsSimulator simulator(writer.Trip(), writer.Path().GetBuffer(), progress);
    return simulator.WriteTrackFile(nullptr, nullptr);
}

} // namespace

void GpsSimulator_InstallTrackWriter() {
    RouteTrackWriter::SetTrackFunction(&WriteRouteTrack);
}

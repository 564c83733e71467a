// The GPS manager's trip log (a line per segment with a fix, per gap without one, and per gap since
// the previous run, in monthly text files), its trip totals and mileage feed, and the switch of the
// raw receiver logger to the day's track file.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/ConfigStore.h"
#include "dqorutil/CDevicePlatform.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/FileFunctions.h"
#include "dqorutil/GeoMath.h"
#include "dqorutil/TimeHelpers.h"
#include "gpsdata/GPSData.h"
#include "gpsdata/GpsReceiver.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceSettings.h"
#include "guidance/GuidanceState.h"
#include "guidance/Navigator.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "trip/MileageLog.h"
#include "trip/TripApi.h"
#include "trip/TripModule.h"
#include "trip/TripOptions.h"

namespace {

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr size_t kPathBytes = 256; // 255 characters
constexpr size_t kStampBytes = 32;
// The log's end that holds its last line.
constexpr int64_t kTailBytes = 256;
// A record has twelve columns, but only the first nine are split on reading back: two dates with
// times, four coordinates and, at index 8, the kind that decides which of them count.
constexpr int kLineFields = 9;
constexpr double kMicroDegrees = 1e6;
constexpr double kSecondsPerHour = 3600.0;
constexpr double kKilobytesPerMegabyte = 1024.0;
// More than this many megabytes must be free for a new track file.
constexpr double kTrackMinFreeMegabytes = 1.0;
constexpr double kMaxLatitude = 90.0;
constexpr double kMaxLongitude = 180.0;

constexpr const char* kHeaderLine1 = "StDate     StTime   EndDate    EndTime       StLat     EndLat      StLong     "
                                     "EndLong Fix Total     Total #OfObs\r\n";
constexpr const char* kHeaderLine2Start = "(UTC)      (UTC)    (UTC)      (UTC)";
constexpr int kHeaderLine2Blanks = 54;
constexpr const char* kHeaderLine2End = "Miles     Hours\r\n";
constexpr int kHeaderDashes = 112;

// The month's name and two-digit year of the local date.
void LocalMonth(int* month, int* day, int* year) {
    CalendarTime now{};
    // The month ends up as an index into kMonths, so a clock reading outside 1 to 12 falls back to
    // January instead of reaching beyond the array.
    GetClockLocalTimeFields(&now);
    *month = now.month >= 1 && now.month <= 12 ? now.month : 1;
    *day = now.day;
    *year = now.year % 100;
}

bool Directory(const char* key, char* out, size_t size) {
    ConfigStore* store = GetConfigStore();
    return store != nullptr && store->GetDirectory(key, out, size, true) == 1;
}

// "mm/dd/yy hh:mm:ss" of a stamp; fields out of range wrap, an unset one reads 0.
void StampText(const PackedDateTime& stamp, char* out, size_t size) {
    // Dates are packed as ddmmyy and times as hhmmss, while the text puts the month first: date
    // 150624 with time 93005 gives "06/15/24 09:30:05". Negative (unset) values are raised to 0
    // first, as the remainders would otherwise come out negative and widen the fields.
    const int32_t date = stamp.date > 0 ? stamp.date : 0;
    const int32_t time = stamp.time > 0 ? stamp.time : 0;
    std::snprintf(out, size, "%02d/%02d/%02d %02d:%02d:%02d", date / 100 % 100 % 13, date / 10000 % 100 % 32,
                  date % 100, time / 10000 % 24, time / 100 % 100 % 60, time % 100 % 60);
}

double Signed(double degrees, char hemisphere, char negative) {
    return hemisphere == negative ? -degrees : degrees;
}

int32_t MicroDegrees(double degrees, char hemisphere, char negative) {
    // Rounding a value that is not finite to an integer has no defined result, so such a
    // coordinate counts as 0. The largest longitude, 180 degrees, becomes 180000000 and fits 32
    // bits.
    if (!std::isfinite(degrees)) return 0;
    return int32_t(std::lround(Signed(degrees, hemisphere, negative) * kMicroDegrees));
}

// A logged coordinate: a decimal number within its range, else 0 (a damaged line places nothing).
double Coordinate(const char* text, double limit) {
    // A line cut short leaves null entries in the field table, so a missing column arrives here as
    // null and reads 0 like a damaged one.
    if (text == nullptr) return 0.0;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || !std::isfinite(v) || std::fabs(v) > limit) return 0.0;
    return v;
}

// Undoes Signed: -87.65 becomes 87.65 with 'W'. Zero gets 'N' and 'E'.
TripLogPosition FromSigned(double latitude, double longitude) {
    TripLogPosition p;
    p.latitude = std::fabs(latitude);
    p.longitude = std::fabs(longitude);
    p.latHemisphere = latitude < 0.0 ? 'S' : 'N';
    p.lonHemisphere = longitude < 0.0 ? 'W' : 'E';
    return p;
}

// Positions from a played track or the route demo are no driving of the vehicle, so they must
// neither feed the mileage log nor pass as the current time.
bool ReplaysRecordedPositions() {
    const int32_t active = GPSData::Instance().GetActiveType();
    return active == kReceiverTrackPlayback || active == kReceiverRouteDemo;
}

} // namespace

void GpsManager::MeasureLeg(const PackedDateTime& from, const PackedDateTime& to, const TripLogPosition& a,
                            const TripLogPosition& b, double* miles, double* hours) {
    // GeoDistance takes longitude before latitude, in signed micro-degrees: 87.65 W goes in as
    // -87650000. Swapping a pair would still compile and give a wrong distance.
    const double d = GeoDistance(MicroDegrees(a.longitude, a.lonHemisphere, 'W'),
                                 MicroDegrees(a.latitude, a.latHemisphere, 'S'),
                                 MicroDegrees(b.longitude, b.lonHemisphere, 'W'),
                                 MicroDegrees(b.latitude, b.latHemisphere, 'S'), kGeoUnitMiles);
    if (miles) *miles = std::isfinite(d) ? d : 0.0;
    // A stamp of a receiver that had no time yet (or a 24:00:00) measures no time.
    double h = 0.0;
    // The later stamp goes first, so a leg forward in time is positive: 1800 seconds give 0.5
    // hours. If either stamp is invalid the hours stay 0 while the miles still count.
    if (PackedDateTime_IsValid(&from) && PackedDateTime_IsValid(&to))
        h = PackedDateTime_SecondsBetween(&to, &from) / kSecondsPerHour;
    if (hours) *hours = h;
}

void GpsManager::TripLogPath(char* path, size_t size) const {
    char folder[kPathBytes] = {};
    if (!Directory("LRSaveDir", folder, sizeof folder)) std::snprintf(folder, sizeof folder, ".\\");
    int month = 1, day = 1, year = 0;
    LocalMonth(&month, &day, &year);
    // The parts are joined without a separator, so the folder has to end in one, as the fallback
    // ".\" does. In June 2024 the name is "Jun24Trip.log"; the writer and ReadLastTripLogEntry
    // both build it here and so meet in the same file.
    std::snprintf(path, size, "%s%s%02dTrip.log", folder, kMonths[month - 1], year);
}

void GpsManager::OpenTripLog() {
    // While a stream is open the name is not worked out again, so a run that crosses into a new
    // month goes on writing to the file it began with.
    if (!m_tripLog.enabled || m_tripLog.file != nullptr) return;
    char path[kPathBytes] = {};
    TripLogPath(path, sizeof path);
    CFileSystem* fs = GetFileSystem();
    // This has to be asked before the open, because opening for append creates the file and a new
    // log could then no longer be told from an old one that already has its header.
    const bool existed = fs != nullptr && fs->IsFileNarrow(path);
    CFileStream* file = File_OpenA(path, kOpenAppend, kKindBinary);
    // The first open fails when the folder does not exist yet, so the folder is made from the path
    // up to its last backslash and the open is tried once more. If that fails too, the stream
    // stays null and the next record tries again.
    if (file == nullptr && fs != nullptr) {
        char folder[kPathBytes] = {};
        std::snprintf(folder, sizeof folder, "%s", path);
        if (char* slash = std::strrchr(folder, '\\')) *slash = 0;
        fs->CreateDirectoryTreeNarrow(folder);
        file = File_OpenA(path, kOpenAppend, kKindBinary);
    }
    if (file == nullptr) return;
    m_tripLog.file = file;
    if (existed) return;
    char line[kLogLineBytes + 1];
    File_Write(file, kHeaderLine1, uint32_t(std::strlen(kHeaderLine1)));
    const int n = std::snprintf(line, sizeof line, "%s%*s%s", kHeaderLine2Start, kHeaderLine2Blanks, "",
                                kHeaderLine2End);
    File_Write(file, line, uint32_t(n));
    // The rule of 112 dashes plus its line end takes 114 bytes of the line buffer, which must not
    // become shorter than that.
    std::memset(line, '-', kHeaderDashes);
    line[kHeaderDashes] = '\r';
    line[kHeaderDashes + 1] = '\n';
    File_Write(file, line, kHeaderDashes + 2);
}

void GpsManager::WriteTripLogRecord(const PackedDateTime& start, const PackedDateTime& end,
                                    const TripLogPosition& from, const TripLogPosition& to, int32_t kind,
                                    double miles, double hours, int32_t count) {
    // A record without a start position is dropped before the log is opened. Callers can therefore
    // hand over a segment that never began, and no file is created for it.
    if (from.IsEmpty()) return;
    OpenTripLog();
    if (m_tripLog.file == nullptr) return;
    char startText[kStampBytes], endText[kStampBytes];
    StampText(start, startText, sizeof startText);
    StampText(end, endText, sizeof endText);
    char line[kLogLineBytes + 1];
    const int n = std::snprintf(line, sizeof line, "%s %s %10.6lf %10.6lf %11.6lf %11.6lf %d %7.2lf %9.3lf %6d\r\n",
                                startText, endText, Signed(from.latitude, from.latHemisphere, 'S'),
                                Signed(to.latitude, to.latHemisphere, 'S'),
                                Signed(from.longitude, from.lonHemisphere, 'W'),
                                Signed(to.longitude, to.lonHemisphere, 'W'), kind, miles, hours, count);
    if (n <= 0) return;
    // snprintf returns the length the full text would have had, so a cut line is written only up
    // to the buffer's last character, without the closing zero.
    File_Write(m_tripLog.file, line, uint32_t(n < int(sizeof line) ? n : int(sizeof line) - 1));
    File_Flush(m_tripLog.file);
}

void GpsManager::ReadLastTripLogEntry(TripLogPosition* position, PackedDateTime* time) const {
    char path[kPathBytes] = {};
    TripLogPath(path, sizeof path);
    CFileStream* file = File_OpenA(path, kOpenRead, kKindBinary);
    if (file == nullptr) return;
    const int64_t size = File_GetSize(file);
    char tail[kTailBytes + 1] = {};
    uint32_t got = 0;
    if (size > 0) {
        // Only the end of the file is read: of 1000 bytes, the 256 from offset 744 on. A usual
        // record takes about 110 bytes, so the last one lies whole within that, even if the tail
        // begins in the middle of an earlier line.
        const int64_t from = size > kTailBytes ? size - kTailBytes : 0;
        File_Seek(file, from, 0);
        got = File_Read(file, tail, uint32_t(size - from), 1);
    }
    File_Close(file);
    tail[got] = 0;
    // The last line: what follows the last line feed once the line ends are taken off.
    size_t n = std::strlen(tail);
    while (n > 0 && (tail[n - 1] == '\n' || tail[n - 1] == '\r'))
        tail[--n] = 0;
    char* line = std::strrchr(tail, '\n');
    line = line ? line + 1 : tail;
    char* fields[kLineFields] = {};
    int count = 0;
    for (char* save = nullptr; count < kLineFields;) {
        // Runs of blanks count as one separator, so the padding of the number columns yields no
        // empty fields.
        char* field = strtok_r(count == 0 ? line : nullptr, " \t\r", &save);
        if (field == nullptr) break;
        fields[count++] = field;
    }
    const bool complete = count == kLineFields;
    const int32_t kind = complete ? int32_t(std::strtol(fields[8], nullptr, 10)) : kLogGap;
    // A segment gives its end (fields 2, 3, 5 and 7), a gap its start (fields 0, 1, 4 and 6). Any
    // other kind returns with the caller's values untouched. A short line, such as the dashes of a
    // log that has only its header, is handled as a gap whose missing coordinates read 0.
    int first = 0; // 0: start fields, 2: end fields
    if (complete && kind == kLogSegment)
        first = 2;
    else if (complete && kind != kLogGap)
        return;
    const double latitude = Coordinate(fields[4 + first / 2], kMaxLatitude);
    const double longitude = Coordinate(fields[6 + first / 2], kMaxLongitude);
    if (position) *position = FromSigned(latitude, longitude);
    if (time) {
        PackedDateTime stamp{kPackedUnset, kPackedUnset};
        if (fields[first]) PackedDate_Parse(fields[first], &stamp.date);
        if (fields[first + 1]) PackedTime_Parse(fields[first + 1], &stamp.time);
        *time = stamp;
    }
}

void GpsManager::FeedMileageLog(double miles) {
    if (!m_settings.truckLogging || ReplaysRecordedPositions()) return;
    if (uint32_t(VehicleType()) != TripVehicle::kTruck) return;
    const Navigator* navigator = Guidance_GetNavigator();
    // Without a navigator the distance is still logged, with -1 as the maneuver index.
    if (MileageLog* log = Trip_GetMileageLog())
        log->AddDistance(miles, m_tripId, navigator ? navigator->CurrentManeuverIndex() : -1);
}

void GpsManager::UpdateTripLog() {
    GpsTripLogState& s = m_tripLog;
    const int16_t count = fix.quality.fixKind;
    // True only when the fix is gained or lost: from 0 to 2 it is, from 1 to 2 it is not.
    const bool changed = (s.previousFixCount <= 0) != (count <= 0);
    s.previousFixCount = count;
    if (count <= 0) {
        ++s.ticksWithoutFix;
        // The gap starts where the segment ended: kept through the ticks without a fix.
        if (s.last.IsSet()) {
            s.loss = s.last;
            s.lossTime = s.lastTime;
        }
        if (changed)
            WriteTripLogRecord(s.segmentStartTime, s.lastTime, s.segmentStart, s.last, kLogSegment, s.segmentMiles,
                               s.segmentHours, s.fixesInSegment);
        // The segment is cleared only after its record is written. Emptying the last position also
        // means that the loss is taken on the first tick without a fix and not overwritten on the
        // later ones.
        s.segmentStart = s.last = TripLogPosition{};
        s.segmentStartTime = s.lastTime = PackedDateTime{kPackedUnset, kPackedUnset};
        s.segmentMiles = s.segmentHours = 0.0;
        s.fixesInSegment = 0;
        return;
    }
    TripLogPosition current;
    current.latitude = std::isfinite(fix.position.latitude) ? fix.position.latitude : 0.0;
    current.longitude = std::isfinite(fix.position.longitude) ? fix.position.longitude : 0.0;
    current.latHemisphere = fix.position.latHemisphere;
    current.lonHemisphere = fix.position.lonHemisphere;
    const PackedDateTime now{fix.utcTime, fix.utcDate};
    if (changed) {
        s.regain = current;
        s.regainTime = now;
    }
    // Done once, at the first fix with a position and ahead of this run's own segment and gap
    // records; later, the log's last line would be one of those instead of the previous run's.
    if (current.IsSet() && s.readLastEntry) {
        TripLogPosition logged;
        PackedDateTime loggedTime{kPackedUnset, kPackedUnset};
        ReadLastTripLogEntry(&logged, &loggedTime);
        if (logged.IsSet()) {
            double miles = 0.0, hours = 0.0;
            MeasureLeg(loggedTime, now, logged, current, &miles, &hours);
            WriteTripLogRecord(loggedTime, now, logged, current, kLogSincePreviousRun, miles, hours, 0);
        }
        s.readLastEntry = 0;
    }
    // A leg needs two fixes in a row, so the first fix of a segment adds nothing. Segment miles
    // and hours take in every leg, but moving miles and the mileage feed only those above the
    // minimum moving speed, which keeps position drift at a standstill out of them.
    if (s.last.IsSet()) {
        double miles = 0.0, hours = 0.0;
        MeasureLeg(s.lastTime, now, s.last, current, &miles, &hours);
        s.segmentMiles += miles;
        s.segmentHours += hours;
        const GuidanceState* state = Guidance_GetState();
        const double moving = state ? state->minMovingSpeed : GuidanceState::kVehicleMinSpeed;
        if (moving < fix.position.speed) {
            s.movingMiles += miles;
            FeedMileageLog(miles);
        }
        s.totalHours += hours;
    }
    bool gap = false;
    // Regain is set only on the tick the fix returns, and loss only if there was a position
    // before, so the first fix of a run makes no gap.
    if (s.regain.IsSet() && s.loss.IsSet()) {
        double miles = 0.0, hours = 0.0;
        MeasureLeg(s.lossTime, s.regainTime, s.loss, s.regain, &miles, &hours);
        s.gapMiles += miles;
        s.gapHours += hours;
        gap = true;
    }
    s.last = current;
    s.lastTime = now;
    ++s.fixesInSegment;
    // The gap record uses the loss, the regain and the tick count, so it must come before they are
    // reset below.
    if (changed && gap)
        WriteTripLogRecord(s.lossTime, s.regainTime, s.loss, s.regain, kLogGap, s.gapMiles, s.gapHours,
                           s.ticksWithoutFix);
    if (s.segmentStart.IsEmpty()) s.segmentStart = current;
    // Tested apart from the position, so a segment that began before the receiver had a time takes
    // its start time from the first fix that brings one.
    if (s.segmentStartTime.time == kPackedUnset) s.segmentStartTime = now;
    s.loss = s.regain = TripLogPosition{};
    s.lossTime = s.regainTime = PackedDateTime{kPackedUnset, kPackedUnset};
    s.gapMiles = s.gapHours = 0.0;
    s.ticksWithoutFix = 0;
}

void GpsManager::CloseTripLog() {
    GpsTripLogState& s = m_tripLog;
    // The record comes before the close because writing it may itself open the log; the other way
    // round, a stream would be left open.
    WriteTripLogRecord(s.segmentStartTime, s.lastTime, s.segmentStart, s.last, kLogSegment, s.segmentMiles,
                       s.segmentHours, s.fixesInSegment);
    if (s.file) {
        File_Flush(s.file);
        File_Close(s.file);
        s.file = nullptr;
    }
}

double GpsManager::FreeMegabytes(const char* directory) {
    CDevicePlatform* platform = GetPlatform();
    if (platform == nullptr) return 0.0;
    CWideString folder;
    folder.AssignNarrow(directory);
    double kilobytes = 0.0;
    platform->GetMemoryStatus(nullptr, nullptr, &kilobytes, folder);
    return kilobytes / kKilobytesPerMegabyte;
}

void GpsManager::TrackLogPath(char* path, size_t size) const {
    char folder[kPathBytes] = {};
    Directory("LRGPSSaveDir", folder, sizeof folder);
    int month = 0, day = 0, year = 0;
    const PackedDateTime stamp{fix.utcTime, fix.utcDate};
    // The file is named by the fix's universal date, and by the device's local date only until the
    // fix has a valid one: 150624 gives "Jun1524.gps".
    if (PackedDateTime_IsValid(&stamp)) {
        month = stamp.date / 100 % 100 % 13;
        day = stamp.date / 10000 % 100 % 32;
        year = stamp.date % 100;
    } else {
        LocalMonth(&month, &day, &year);
    }
    std::snprintf(path, size, "%s%s%02d%02d.gps", folder, kMonths[month - 1], day, year);
}

void GpsManager::LogGpsTrack() {
    if (GuidanceSetting("GPSInfo", "LogGPSTracks") == 0) return;
    char folder[kPathBytes] = {};
    if (!Directory("LRGPSSaveDir", folder, sizeof folder)) return;
    CFileSystem* fs = GetFileSystem();
    if (fs && !fs->IsDirectoryNarrow(folder)) fs->CreateDirectoryTreeNarrow(folder);
    char path[kPathBytes] = {};
    TrackLogPath(path, sizeof path);
    GPSData& store = GPSData::Instance();
    // The path is built anew on each call, so when the date changes it no longer matches the open
    // log and the logger is switched to the new day's file.
    if (store.IsRawLogOpen(path)) return;
    // Without a reader the free space counts as 0, and no new track file is started.
    const double free = freeSpaceReader ? freeSpaceReader(folder) : 0.0;
    if (free > kTrackMinFreeMegabytes) store.OpenRawLog(path);
}

int GpsManager::GetFixDateTime(PackedDateTime* out) const {
    const PackedDateTime stamp{fix.utcTime, fix.utcDate};
    // Returns 1 only for a live fix with a valid stamp; otherwise the caller's value is left as it
    // was.
    if (fix.quality.fixKind <= 0 || ReplaysRecordedPositions() || !PackedDateTime_IsValid(&stamp)) return 0;
    if (out) *out = stamp;
    return 1;
}

/*
 * Keeps the settings of a track and runs the installed track function on them under the writer's
 * lock. Setup stores them, from the constructor or from WriteTrack, and the function reads them
 * back through the accessors. The function pointer is shared by all writers, the settings belong
 * to one.
 */
#include "trip/RouteTrackWriter.h"

#include <atomic>
#include <cstdint>

#include "config/ConfigStore.h"
#include "dqorutil/CritSectionLock.h"

namespace {

constexpr double kSecondsPerHour = 3600.0;
constexpr double kSecondsPerMinute = 60.0;
constexpr double kHourPlace = 10000.0; // hh of hhmmss
constexpr double kMinutePlace = 100.0; // mm of hhmmss
constexpr uint32_t kDayWrap = 240000;  // hhmmss of 24:00:00

// The release store pairs with the acquire load in WriteTrack, so a thread that sees the function
// also sees what was written before it was installed.
std::atomic<RouteTrackWriter::TrackFunction> g_trackFunction{nullptr};

CWideString DefaultPath() {
    CWideString path;
    if (ConfigStore* store = GetConfigStore())
        store->GetDirectoryString(RouteTrackWriter::kDirectoryKey, path, true);
    path.Append(RouteTrackWriter::kDefaultFileName);
    return path;
}

} // namespace

RouteTrackWriter::RouteTrackWriter(CTrip* trip, const char16_t* path, double speedFactor,
                                   const ProgressHandle* progress)
    : CSyncLock(kCriticalSection), m_trip(trip) {
    Setup(path, speedFactor, progress);
}

void RouteTrackWriter::Setup(const char16_t* path, double speedFactor, const ProgressHandle* progress) {
    m_defaultPath = path == nullptr || path[0] == 0;
    if (m_defaultPath)
        m_path = CWideString();
    else
        m_path.Assign(path);
    m_speedFactor = speedFactor;
    // A null progress leaves the old handle in m_progress; this flag keeps Progress() from handing
    // it out.
    m_hasProgress = progress != nullptr;
    if (progress) m_progress.Assign(*progress);
}

// The first call after a Setup without a path writes two mutable members, despite the const.
const CWideString& RouteTrackWriter::Path() const {
    if (m_defaultPath) {
        m_path = DefaultPath();
        m_defaultPath = false;
    }
    return m_path;
}

int32_t RouteTrackWriter::WriteTrack(const char16_t* path, double speedFactor,
                                     const ProgressHandle* progress) {
    // Taken before Setup, which replaces the members the track function reads.
    CLockGuard guard(*this);
    if (m_trip == nullptr) return 0;
    Setup(path, speedFactor, progress);
    TrackFunction function = g_trackFunction.load(std::memory_order_acquire);
    return function ? function(*this, Progress()) : 0;
}

void RouteTrackWriter::SetTrackFunction(TrackFunction function) {
    g_trackFunction.store(function, std::memory_order_release);
}

// 3725 s gives 1 h, 2 min and 5 s: 5 + 10000 + 200 = 10205. Fractions of a second are cut off, and
// 86400 s gives 240000, which wraps to 0.
double SecondsToHhmmss(double seconds) {
    const double hours = static_cast<double>(static_cast<int64_t>(seconds / kSecondsPerHour));
    const double minutes =
        static_cast<double>(static_cast<int64_t>((seconds - hours * kSecondsPerHour) / kSecondsPerMinute));
    const double value = (seconds - hours * kSecondsPerHour - minutes * kSecondsPerMinute) +
                         hours * kHourPlace + minutes * kMinutePlace;
    const uint32_t whole = static_cast<uint32_t>(static_cast<uint64_t>(value));
    return static_cast<double>(whole % kDayWrap);
}

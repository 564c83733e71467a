#include "gpsdata/GpsTrackPlayback.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "dqorutil/CLogMgr.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/PackedDateTime.h"
#include "dqorutil/ProgressHandle.h"
#include "gpsdata/GPSData.h"
#include "gpsdata/NmeaFieldReader.h"
#include "gpsdata/NmeaParser.h"
#include "platform/kernel/Clock.h"

namespace {

constexpr int32_t kTypeOffset = 3;
constexpr uint32_t kMsPerSecond = 1000;
// The longest wait a read may be given: the largest finite one (kInfinite would never end by itself).
constexpr double kLongestWaitMs = double(std::numeric_limits<uint32_t>::max() - 1);

} // namespace

GpsTrackPlayback::GpsTrackPlayback(GPSData* store)
    : GpsReceiver(store, kReceiverTrackPlayback, kReceiverKeepSetting), m_reader(store) {
    if (CLogMgr* log = GetLogMgr()) m_logCategory = log->GetCategory(kLogCategoryName);
}

GpsTrackPlayback::~GpsTrackPlayback() {
    Close();
    if (m_logCategory >= 0) {
        if (CLogMgr* log = GetLogMgr()) log->ReleaseCategory(m_logCategory);
    }
}

int GpsTrackPlayback::Configure(const GpsPortConfig* config, int) {
    if (config == nullptr) return 0;
    std::snprintf(m_name, sizeof m_name, "%s", config->name);
    m_repeat.store(config->repeat != 0);
    return 1;
}

int GpsTrackPlayback::CanOpen() {
    return m_name[0] != 0 ? 1 : 0;
}

int GpsTrackPlayback::Open() {
    GpsReceiver::Open();
    // Real time: the open thread only opens a file.
    platform::WaitForSingleObject(&OpenDoneEvent(), kOpenWaitMs);
    return 0;
}

int GpsTrackPlayback::DoOpen() {
    m_reader.SetFileName(m_name);
    if (!m_reader.OpenFile()) return kOpenNotAvailable;
    m_pacing.Reset();
    m_reader.Rewind();
    m_previousTime = m_previousDate = -1;
    m_open.store(true);
    return kOpenOk;
}

int GpsTrackPlayback::Close() {
    m_pacing.Set();
    RequestStop();
    WaitForOpenThread();
    m_reader.CloseFile();
    m_open.store(false);
    GpsFix ignored;
    if (GPSData* store = Store()) store->TakeFix(&ignored, 1);
    return 1;
}

void GpsTrackPlayback::Finish() {
    m_reader.CloseFile();
    m_open.store(false);
    // The track's last fix stays for guidance to take: it was read a moment ago, and cleared here it
    // never reached guidance (the car stood one fix short of the track's end). Close, which stops a
    // track midway, drops what is pending.
    LogPrintf(m_logCategory, kLogInfo, __FILE__, __LINE__, "playback of %s ended", m_name);
}

bool GpsTrackPlayback::Reopen() {
    if (!m_reader.OpenFile()) return false;
    m_reader.Rewind();
    return true;
}

int GpsTrackPlayback::GetState() {
    return m_open.load() ? kReceiverRecordedFile : 0;
}

int GpsTrackPlayback::RestartLine() {
    return m_restartLine.exchange(false) ? 1 : 0;
}

uint32_t GpsTrackPlayback::DelayOfRecord(const uint8_t* record, int32_t length) {
    if (record == nullptr || length < kTypeOffset + 3 || std::memcmp(record + kTypeOffset, "RMC", 3) != 0)
        return 0;
    NmeaFieldReader reader(reinterpret_cast<const char*>(record), length);
    if (!reader.VerifyChecksum(NmeaParser::kRmcCheckField)) return 0;
    PackedDateTime now{reader.GetInt(1), reader.GetInt(9)};
    if (!IsValidUtcTime(now.time) || !PackedDate_IsValid(now.date)) return 0;
    uint32_t delay = 0;
    PackedDateTime before{m_previousTime, m_previousDate};
    if (IsValidUtcTime(before.time) && PackedDate_IsValid(before.date)) {
        int64_t seconds = PackedDateTime_SecondsBetween(&now, &before);
        if (seconds < 0) seconds = -seconds;
        delay = uint32_t(seconds < kMaxGapSeconds ? seconds : kMaxGapSeconds) * kMsPerSecond;
    }
    m_previousTime = now.time;
    m_previousDate = now.date;
    return delay;
}

uint32_t GpsTrackPlayback::PacedWaitMs(uint32_t delayMs, double factor) {
    // A factor of 0 or less, or one that is no number, would divide into nothing sensible: no wait.
    if (delayMs == 0 || !(factor > 0.0) || !std::isfinite(factor)) return 0;
    double ms = std::round(double(delayMs) / factor);
    return ms >= kLongestWaitMs ? uint32_t(kLongestWaitMs) : uint32_t(ms);
}

int32_t GpsTrackPlayback::Read(uint8_t* buffer, int32_t size) {
    GPSData* store = Store();
    if (buffer == nullptr || size <= 0 || store == nullptr) return 0;
    if (store->TakePlaybackRestart()) {
        m_restartLine.store(true);
        if (!m_reader.GetState()) Reopen();
        m_reader.Rewind();
    }
    if (const int32_t seek = store->TakePlaybackSeek();
        seek != 0 && m_reader.GetState() && m_reader.SeekPercent(seek)) {
        // The line read so far and the pace of the record before belong to another place in the file.
        m_restartLine.store(true);
        m_previousTime = m_previousDate = -1;
    }
    if (m_paused.load()) return 0;
    bool reopened = false;
    if (!m_reader.GetState()) {
        if (!m_repeat.load() || !Reopen()) {
            Finish();
            return 0;
        }
        reopened = true;
    }
    uint8_t record[kRecordBytes];
    int32_t length = 0;
    for (;;) {
        length = kRecordBytes;
        m_reader.ReadRecord(record, length);
        if (length > 0) break;
        // The end of the file: once more from its start with repeat, unless it has just started over
        // (an empty file would otherwise loop here for ever).
        if (!m_repeat.load() || reopened || !Reopen()) {
            Finish();
            return 0;
        }
        reopened = true;
    }
    const uint32_t delay = DelayOfRecord(record, length);
    const int32_t n = length < size ? length : size;
    std::memcpy(buffer, record, size_t(n));
    const uint32_t wait = PacedWaitMs(delay, store->GetPlaybackSpeedFactor());
    if (wait > 0 && !Stopping()) platform::WaitOnClock(&m_pacing, wait);
    if (ProgressHandle* progress = store->GetPlaybackProgress()) progress->SetPosition(m_reader.Progress());
    return n;
}

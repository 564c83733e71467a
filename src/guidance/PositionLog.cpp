#include "guidance/PositionLog.h"

#include <chrono>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "compress/api/CompressBuffer.h"
#include "config/ConfigStore.h"
#include "dqorutil/GeoMath.h"
#include "dqorutil/StopRecord.h"
#include "gpsdata/GPSData.h"
#include "gpsdata/GpsFix.h"
#include "gpsdata/GpsReceiver.h"
#include "gpsdata/PositionFix.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceSettings.h"
#include "guidance/GuidanceState.h"
#include "guidance/gpsmanager/GpsManagerShared.h"
#include "link/NearestLink.h"
#include "msg/MsgMapRequests.h"
#include "msg/MsgOptions.h"
#include "platform/fs/DeviceFiles.h"
#include "platform/kernel/Clock.h"

namespace {

constexpr uint32_t kMsPerSecond = 1000;
constexpr uint32_t kCompressSlackBytes = 64;
constexpr uint32_t kAckNumberOffset = 16;
constexpr uint32_t kConfigOffset = 16;
constexpr uint32_t kPathBytes = 520;

// Serialises the acknowledgements with the scan of closed files, and the callbacks' look at the log.
std::mutex g_lock;
PositionLog* g_live = nullptr;
// Made on a messenger thread, read by the UI thread's tick.
std::mutex g_makeLock;
std::atomic<PositionLog*> g_made{nullptr};
bool g_madeOnce = false;

void PutU16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void PutI32(uint8_t* p, int32_t v) {
    const uint32_t u = uint32_t(v);
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(u >> (8 * i));
}
int32_t GetI32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// round as the record wants it: add 0.5 and truncate to an unsigned 16-bit value.
uint16_t Tenths(double value, double scale) {
    const double v = value * scale + 0.5;
    if (!(v > 0.0)) return 0;
    return v >= 65535.0 ? 65535 : uint16_t(v);
}

std::vector<std::string> Split(const std::string& name) {
    std::vector<std::string> parts(1);
    for (char c : name) {
        if (c == '.') parts.emplace_back();
        else parts.back() += c;
    }
    return parts;
}

// n of "position.<n>.pos" (parts 3) or "position.<n>.pos.ack" (parts 4); 0 for any other name.
int32_t NumberOf(const std::string& name, size_t parts) {
    const std::vector<std::string> p = Split(name);
    if (p.size() != parts || p[0].size() != 8) return 0;
    for (size_t i = 0; i < 8; ++i)
        if (std::tolower(static_cast<unsigned char>(p[0][i])) != "position"[i]) return 0;
    if (p[1].empty() || p[1].size() > 10) return 0;
    int64_t n = 0;
    for (char c : p[1]) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n >= 1 && n <= PositionLog::kMaxFileNumber ? int32_t(n) : 0;
}

int32_t LargestNumber(const std::string& dir, const char* pattern, size_t parts) {
    std::vector<platform::fs::FindEntry> entries;
    if (platform::fs::FindFiles((dir + pattern).c_str(), &entries) != platform::fs::kFindOk) return 0;
    int32_t best = 0;
    for (const platform::fs::FindEntry& e : entries) {
        if (e.info.attributes & platform::fs::kAttrDirectory) continue;
        const int32_t n = NumberOf(e.name, parts);
        if (n > best) best = n;
    }
    return best;
}

bool IsFile(const std::string& path) {
    platform::fs::FileInfo info;
    return platform::fs::GetFileInfo(path.c_str(), &info) && !(info.attributes & platform::fs::kAttrDirectory);
}

void MakeFolders(const std::string& dir) {
    for (size_t i = 1; i < dir.size(); ++i)
        if (dir[i] == '\\' || dir[i] == '/') platform::fs::CreateDirectory(dir.substr(0, i).c_str());
}

int32_t Clamp(int32_t value, int32_t fallback, int32_t most) {
    if (value < 1) return fallback;
    return value > most ? most : value;
}

// ddmmyy hhmmss moved on by seconds (years 2000 to 2099).
void AdvanceDateTime(int32_t* date, int32_t* time, int32_t seconds) {
    using namespace std::chrono;
    const int32_t d = *date, t = *time;
    const year_month_day ymd{year(2000 + d % 100), month(unsigned(d / 100 % 100)), day(unsigned(d / 10000))};
    if (!ymd.ok()) return;
    int64_t s = int64_t(t / 10000) * 3600 + int64_t(t / 100 % 100) * 60 + t % 100 + seconds;
    sys_days days = sys_days(ymd) + std::chrono::days(s / 86400);
    s %= 86400;
    const year_month_day out(days);
    *date = int32_t(unsigned(out.day())) * 10000 + int32_t(unsigned(out.month())) * 100 +
            (int32_t(out.year()) - 2000) % 100;
    *time = int32_t(s / 3600) * 10000 + int32_t(s / 60 % 60) * 100 + int32_t(s % 60);
}

} // namespace

PositionLog::PositionLog() {
    m_secsPerRec = Clamp(GuidanceSetting("Messenger", "PositionLogSecsPerRec"), kDefaultSecsPerRec, kMaxSecsPerRec);
    m_recsPerSend =
        Clamp(GuidanceSetting("Messenger", "PositionLogRecsPerSend"), kDefaultRecsPerSend, kMaxRecsPerSend);
    char folder[kPathBytes] = {};
    ConfigStore* store = GetConfigStore();
    if (store != nullptr && store->GetDirectory("LRSaveDir", folder, sizeof folder, true) == 1) m_saveDir = folder;
    if (!m_saveDir.empty()) {
        const int32_t open = LargestNumber(m_saveDir, "*.pos", 3);
        if (open > 0) {
            m_fileNumber = open;
        } else {
            const int32_t closed = LargestNumber(m_saveDir, "*.pos.ack", 4);
            m_fileNumber = closed < kMaxFileNumber ? closed + 1 : kMaxFileNumber;
        }
        MakeFolders(m_saveDir);
        OpenCurrent();
    }
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_live = this;
    }
    Msg_SetCallback(kIdPosLogAck, &PositionLog::OnAck, 0, 0);
    Msg_SetCallback(kIdPosLogCfg, &PositionLog::OnConfig, 0, 0);
    m_lastWriteTick = platform::GetTickCount();
    m_periodMs = uint32_t(m_secsPerRec.load()) * kMsPerSecond;
}

PositionLog::~PositionLog() {
    Msg_SetCallback(kIdPosLogAck, nullptr, 0, 0);
    Msg_SetCallback(kIdPosLogCfg, nullptr, 0, 0);
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_live = nullptr;
    }
    WriteIfDue(true);
    if (m_file != nullptr) std::fclose(m_file);
}

std::string PositionLog::OpenName(int32_t n) const {
    return m_saveDir + "position." + std::to_string(n) + ".pos";
}

std::string PositionLog::ClosedName(int32_t n) const {
    return OpenName(n) + ".ack";
}

void PositionLog::OpenCurrent() {
    const std::string name = OpenName(m_fileNumber);
    m_file = platform::fs::OpenStream(name.c_str(), "r+b");
    if (m_file == nullptr) m_file = platform::fs::OpenStream(name.c_str(), "w+b");
    m_recsInFile = 0;
    if (m_file == nullptr) return;
    std::fseek(m_file, 0, SEEK_END);
    const long size = std::ftell(m_file);
    m_recsInFile = size > 0 ? int32_t(size / long(kRecordBytes)) : 0;
    std::fseek(m_file, long(m_recsInFile) * long(kRecordBytes), SEEK_SET);
}

void PositionLog::AddFix(const PositionFix& fix) {
    const GuidanceState* state = Guidance_GetState();
    const double moving = state ? state->minMovingSpeed : GuidanceState::kVehicleMinSpeed;
    const bool onLink = fix.match.gridId != GpsRoadMatch::kNoGrid && fix.match.link != GpsRoadMatch::kNoLink;
    if (fix.speed > moving && onLink) {
        if (m_hasLastMatched)
            m_distance += GeoOffset({fix.match.x, fix.match.y}, {m_lastMatched[0], m_lastMatched[1]}, kGeoUnitMiles);
        m_lastMatched[0] = fix.match.x;
        m_lastMatched[1] = fix.match.y;
        m_hasLastMatched = true;
    }
    m_x = m_lastX = fix.x;
    m_y = m_lastY = fix.y;
    m_date = m_lastDate = fix.date;
    m_time = m_lastTime = fix.time;
    m_course = fix.course;
    m_speed = fix.speed;
    ++m_fixCount;
    WriteIfDue(false);
}

void PositionLog::AddRawFix(const GpsFix& gps) {
    const double lat = SignedDegrees(gps.position.latitude, gps.position.latHemisphere);
    const double lon = SignedDegrees(gps.position.longitude, gps.position.lonHemisphere);
    if (lat == 0.0 && lon == 0.0) return;
    PositionFix fix(lat, lon, gps.position.speed, gps.position.course, gps.utcDate, gps.utcTime, &gps.quality);
    StopRecord stop;
    ResetStopRecord(&stop);
    stop.Longitude = fix.x;
    stop.Latitude = fix.y;
    if (Link_GetNearestGridAndLink(stop, NearestLink::kLevel0, 0, true, 0, GpsManager_Walking()) ==
            NearestLink::kFound &&
        stop.Distance[0] > -1) {
        fix.match.gridId = stop.Grid[0];
        fix.match.link = uint16_t(stop.Link[0]);
        fix.match.fraction = float(std::clamp(int32_t(stop.Percent[0]), 0, 10000) / 10000.0);
        fix.match.direction = stop.Direction;
        fix.match.x = stop.Longitude;
        fix.match.y = stop.Latitude;
    }
    AddFix(fix);
}

void PositionLog::AddEvent(uint8_t type) {
    m_events.push_back({m_lastDate, m_lastTime, m_lastX, m_lastY, type});
}

void PositionLog::WriteRecord(int32_t x, int32_t y, int32_t date, int32_t time, uint16_t course, uint16_t speed,
                              uint16_t distance, uint16_t count, uint8_t type) {
    uint8_t r[kRecordBytes] = {};
    PutI32(r, x);
    PutI32(r + 4, y);
    PutI32(r + 8, date);
    PutI32(r + 12, time);
    PutU16(r + 20, course);
    PutU16(r + 22, speed);
    PutU16(r + 24, distance);
    PutU16(r + 26, count);
    r[28] = type;
    ++m_recsInFile;
    ++m_recordsWritten;
    if (m_file == nullptr) return;
    std::fwrite(r, 1, sizeof r, m_file);
    std::fflush(m_file);
}

void PositionLog::WriteIfDue(bool force) {
    const uint32_t now = platform::GetTickCount();
    if (!force && now - m_lastWriteTick < m_periodMs) return;
    m_lastWriteTick = now;
    m_periodMs = uint32_t(m_secsPerRec.load()) * kMsPerSecond;
    if (m_date != -1 && m_time != -1) {
        WriteRecord(m_x, m_y, m_date, m_time, Tenths(m_course, 10.0), Tenths(m_speed, 10.0),
                    Tenths(m_distance, 100.0), uint16_t(m_fixCount > 65535 ? 65535 : m_fixCount), 0);
        for (const Event& e : m_events) {
            const bool early = e.date == -1;
            WriteRecord(early ? m_x : e.x, early ? m_y : e.y, early ? m_date : e.date, early ? m_time : e.time, 0, 0,
                        0, 0, e.type);
        }
        // Each mark once: the server would take a mark written again for another trip start.
        m_events.clear();
        AdvanceDateTime(&m_date, &m_time, int32_t(m_periodMs / kMsPerSecond));
        m_course = m_speed = m_distance = 0.0;
        m_x = m_y = 0;
        m_fixCount = 0;
    }
    if (m_recsInFile >= m_recsPerSend.load()) {
        CloseFile();
        m_recsInFile = 0;
    }
    SendPending();
}

void PositionLog::CloseFile() {
    if (m_file != nullptr) std::fclose(m_file);
    m_file = nullptr;
    if (m_saveDir.empty()) return;
    const std::string open = OpenName(m_fileNumber);
    if (IsFile(open) && platform::fs::MoveFile(open.c_str(), ClosedName(m_fileNumber).c_str()) &&
        m_fileNumber < kMaxFileNumber)
        ++m_fileNumber;
    OpenCurrent();
}

bool PositionLog::SendFile(int32_t n) {
    const std::string name = ClosedName(n);
    platform::fs::FileInfo info;
    if (!platform::fs::GetFileInfo(name.c_str(), &info) || info.size == 0 || info.size > kMaxSendBytes) return false;
    std::vector<uint8_t> data(size_t(info.size));
    FILE* f = platform::fs::OpenStream(name.c_str(), "rb");
    if (f == nullptr) return false;
    const size_t got = std::fread(data.data(), 1, data.size(), f);
    std::fclose(f);
    if (got != data.size()) return false;
    std::vector<uint8_t> packed(data.size() + kCompressSlackBytes);
    const uint32_t packedLength =
        Comp_CompressBuffer(packed.data(), uint32_t(packed.size()), data.data(), uint32_t(data.size()));
    if (packedLength == 0) return false;
    BlobMessage blob;
    blob.header = MsgHeader(kIdPosLog);
    blob.firstValue = int32_t(data.size());
    blob.dataLength = packedLength;
    blob.secondValue = n;
    blob.data = packed.data();
    return SendBlobMessage(blob) != 0;
}

void PositionLog::SendPending() {
    if (m_saveDir.empty()) return;
    std::lock_guard<std::mutex> guard(g_lock);
    std::vector<platform::fs::FindEntry> entries;
    if (platform::fs::FindFiles((m_saveDir + "*.pos.ack").c_str(), &entries) != platform::fs::kFindOk) return;
    uint32_t looked = 0;
    for (const platform::fs::FindEntry& e : entries) {
        if (looked++ >= kFilesPerRound) break;
        const int32_t n = NumberOf(e.name, 4);
        if (n == 0 || (e.info.attributes & platform::fs::kAttrDirectory)) continue;
        if (SendFile(n) && std::find(m_sent.begin(), m_sent.end(), n) == m_sent.end()) {
            m_sent.push_back(n);
            ++m_filesSent;
        }
    }
}

void PositionLog::Acknowledge(int32_t n) {
    const std::string name = ClosedName(n);
    if (IsFile(name) && platform::fs::DeleteFile(name.c_str())) ++m_filesAcked;
}

void PositionLog::Configure(int32_t secsPerRec, int32_t recsPerSend) {
    m_secsPerRec = Clamp(secsPerRec, m_secsPerRec.load(), kMaxSecsPerRec);
    m_recsPerSend = Clamp(recsPerSend, m_recsPerSend.load(), kMaxRecsPerSend);
    Config_SetUserInt("Messenger", "PositionLogSecsPerRec", m_secsPerRec.load());
    Config_SetUserInt("Messenger", "PositionLogRecsPerSend", m_recsPerSend.load());
}

int PositionLog::OnAck(const uint8_t* message, uint32_t length) {
    if (message == nullptr || length < kAckNumberOffset + 4) return 0;
    const int32_t n = GetI32(message + kAckNumberOffset);
    if (n < 1 || n > kMaxFileNumber) return 0;
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_live != nullptr) g_live->Acknowledge(n);
    return 0;
}

int PositionLog::OnConfig(const uint8_t* message, uint32_t length) {
    if (message == nullptr || length < kConfigOffset + 4) return 0;
    const int32_t secs = int32_t(message[kConfigOffset] | message[kConfigOffset + 1] << 8);
    const int32_t recs = int32_t(message[kConfigOffset + 2] | message[kConfigOffset + 3] << 8);
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_live != nullptr) g_live->Configure(secs, recs);
    return 0;
}

PositionLog* Guidance_CreatePositionLog() {
    std::lock_guard<std::mutex> guard(g_makeLock);
    if (g_madeOnce) return g_made.load();
    if (GuidanceSetting("Messenger", "PositionLog") == 0) return nullptr;
    g_madeOnce = true;
    g_made.store(new PositionLog());
    return g_made.load();
}

PositionLog* Guidance_GetPositionLog() {
    return g_made.load();
}

void Guidance_DestroyPositionLog() {
    std::lock_guard<std::mutex> guard(g_makeLock);
    delete g_made.exchange(nullptr);
    g_madeOnce = false;
}

namespace {

// Seconds since 2000 of ddmmyy hhmmss; -1 for a date that is no day.
int64_t SecondsOf(int32_t date, int32_t time) {
    using namespace std::chrono;
    const year_month_day ymd{year(2000 + date % 100), month(unsigned(date / 100 % 100)), day(unsigned(date / 10000))};
    if (date < 0 || time < 0 || !ymd.ok()) return -1;
    const int64_t days = (sys_days(ymd) - sys_days(year_month_day{year(2000), month(1), day(1)})).count();
    return days * 86400 + int64_t(time / 10000) * 3600 + int64_t(time / 100 % 100) * 60 + time % 100;
}

} // namespace

void PositionLog_TakeTickFix(const GpsFix& gps) {
    PositionLog* log = Guidance_GetPositionLog();
    if (log == nullptr) return;
    GPSData& store = GPSData::Instance();
    if (store.GetReceiverState(kReceiverRouteDemo) > 0) return;
    if (store.GetReceiverState(kReceiverTrackPlayback) > 0 &&
        GuidanceSetting("Messenger", "PositionLogAllowPlayback") == 0)
        return;
    const GuidanceState* state = Guidance_GetState();
    const PositionFix* newest = state ? state->GetLatestPosition() : nullptr;
    if (newest != nullptr) {
        const int64_t ring = SecondsOf(newest->date, newest->time);
        const int64_t incoming = SecondsOf(gps.utcDate, gps.utcTime);
        if (ring >= 0 && incoming >= 0 && ring <= incoming && incoming - ring <= 1) {
            log->AddFix(*newest);
            return;
        }
    }
    log->AddRawFix(gps);
}

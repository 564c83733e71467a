#include "platform/tmcdriver/TmcSimulator.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "platform/kernel/Clock.h"
#include "platform/registry/Registry.h"
#include "platform/window/MessageQueue.h"

namespace platform::tmcdriver {

namespace {

constexpr uint32_t kMsPerSecond = 1000;
constexpr uint32_t kMsPerMinute = 60000;
// A mark beyond this many seconds is refused (the replay counts in 32-bit milliseconds).
constexpr uint32_t kMaxMarkSeconds = 4000000;
constexpr int kGroupTypeShift = 12;
constexpr uint16_t kVersionB = 0x0800;
constexpr uint32_t kIdleWaitMs = 3600000;

std::atomic<EventInfo> g_eventInfo{nullptr};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// Four blocks of exactly four hex digits, separated by blanks; nothing else on the line.
bool ParseBlocks(const char* p, const char* end, uint16_t (&blocks)[4]) {
    for (int b = 0; b < 4; ++b) {
        while (p < end && IsSpace(*p))
            ++p;
        uint32_t value = 0;
        for (int d = 0; d < 4; ++d) {
            if (p >= end) return false;
            const int h = HexDigit(*p++);
            if (h < 0) return false;
            value = value << 4 | uint32_t(h);
        }
        if (p < end && !IsSpace(*p)) return false;
        blocks[b] = uint16_t(value);
    }
    while (p < end && IsSpace(*p))
        ++p;
    return p == end;
}

bool ParseMark(const char* p, const char* end, uint32_t* seconds) {
    while (p < end && IsSpace(*p))
        ++p;
    if (p == end) return false;
    uint32_t value = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + uint32_t(*p - '0');
        if (value > kMaxMarkSeconds) return false;
    }
    while (p < end && IsSpace(*p))
        ++p;
    if (p != end) return false;
    *seconds = value;
    return true;
}

void Store16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

} // namespace

GroupFile ParseGroupFile(const char* text, size_t size) {
    GroupFile out;
    if (text == nullptr) return out;
    uint32_t atMs = 0;
    size_t at = 0;
    while (at < size) {
        const char* line = text + at;
        const void* nl = std::memchr(line, '\n', size - at);
        const size_t length = nl ? size_t(static_cast<const char*>(nl) - line) : size - at;
        at += length + (nl ? 1 : 0);
        const char* end = line + length;
        const char* hash = static_cast<const char*>(std::memchr(line, '#', length));
        if (hash) end = hash;
        const char* p = line;
        while (p < end && IsSpace(*p))
            ++p;
        while (end > p && IsSpace(end[-1]))
            --end;
        if (p == end) continue;
        if (length > kMaxLineBytes) {
            ++out.skipped;
            continue;
        }
        if (*p == '@') {
            uint32_t seconds = 0;
            if (ParseMark(p + 1, end, &seconds))
                atMs = seconds * kMsPerSecond;
            else
                ++out.skipped;
            continue;
        }
        RdsGroup group;
        group.atMs = atMs;
        if (*p == '$') {
            if (size_t(end - p) > kSentenceMax) {
                ++out.skipped;
                continue;
            }
            group.sentence.assign(p, end);
        } else if (!ParseBlocks(p, end, group.blocks)) {
            ++out.skipped;
            continue;
        }
        out.groups.push_back(std::move(group));
    }
    return out;
}

void SetEventInfo(EventInfo info) {
    g_eventInfo.store(info);
}

uint32_t DurationMinutes(uint32_t dp) {
    // ISO 14819-1's persistence of single-group messages, taken for dynamic events: 15 min, 15 min,
    // 30 min, 1 h, 2 h, 3 h, 4 h, and the rest of the day (taken as a day).
    static const uint32_t kMinutes[8] = {15, 15, 30, 60, 120, 180, 240, 1440};
    return kMinutes[dp & 7];
}

void RdsDecoder::Feed(const uint16_t (&blocks)[4], uint64_t nowMs) {
    Expire(nowMs);
    const uint16_t b = blocks[1];
    const uint32_t type = b >> kGroupTypeShift;
    const bool versionB = (b & kVersionB) != 0;
    if (type == 0 && !versionB) {
        const uint32_t segment = b & 3;
        const char chars[2] = {char(blocks[3] >> 8), char(blocks[3] & 0xFF)};
        bool changed = false;
        for (int i = 0; i < 2; ++i) {
            const char c = (chars[i] >= 0x20 && chars[i] < 0x7F) ? chars[i] : ' ';
            if (m_name[segment * 2 + i] != c) changed = true;
            m_name[segment * 2 + i] = c;
        }
        if (changed && segment == 3) Post(kMsgStation, 0);
        return;
    }
    if (type == 3 && !versionB) {
        const uint16_t c = blocks[2];
        if ((b & 0x1F) == kTmcGroupCode && (c >> 14) == 0) {
            const uint8_t ltn = uint8_t((c >> 6) & 0x3F);
            if (ltn != m_ltn) m_ltn = ltn;
        } else {
            ++m_ignored;
        }
        return;
    }
    if (type == 8 && !versionB) {
        const bool tuning = (b & 0x10) != 0;
        const bool single = (b & 0x08) != 0;
        if (!tuning && single) {
            UserMessage(blocks, nowMs);
            return;
        }
    }
    ++m_ignored;
}

void RdsDecoder::UserMessage(const uint16_t (&blocks)[4], uint64_t nowMs) {
    HeldMessage m;
    m.country = uint8_t(blocks[0] >> 12);
    const uint16_t c = blocks[2];
    m.diversion = (c & 0x8000) != 0;
    m.direction = uint8_t((c >> 14) & 1);
    m.extent = uint8_t((c >> 11) & 7);
    m.event = uint16_t(c & 0x7FF);
    m.location = blocks[3];
    bool clears = false;
    if (EventInfo info = g_eventInfo.load()) info(m.event, &m.updateClass, &clears);
    m.expiresAtMs = nowMs + uint64_t(DurationMinutes(blocks[1] & 7)) * kMsPerMinute;

    for (size_t i = 0; i < m_messages.size(); ++i) {
        HeldMessage& held = m_messages[i];
        if (held.country != m.country || held.location != m.location || held.direction != m.direction ||
            held.updateClass != m.updateClass)
            continue;
        if (clears) {
            const int32_t id = held.id;
            m_messages.erase(m_messages.begin() + long(i));
            Post(kMsgRemoved, id);
            return;
        }
        if (held.event == m.event && held.extent == m.extent && held.diversion == m.diversion) {
            held.expiresAtMs = m.expiresAtMs; // a repeat
            return;
        }
        m.id = held.id;
        held = m;
        Post(kMsgUpdated, m.id);
        return;
    }
    if (clears) return;
    if (m_messages.size() >= kHeldMessages) {
        // The oldest message makes room.
        const int32_t id = m_messages.front().id;
        m_messages.erase(m_messages.begin());
        Post(kMsgRemoved, id);
    }
    m.id = m_nextId++;
    if (m_nextId <= 0) m_nextId = 1;
    m_messages.push_back(m);
    Post(kMsgAdded, m.id);
}

void RdsDecoder::Expire(uint64_t nowMs) {
    for (size_t i = 0; i < m_messages.size();) {
        if (m_messages[i].expiresAtMs <= nowMs) {
            const int32_t id = m_messages[i].id;
            m_messages.erase(m_messages.begin() + long(i));
            Post(kMsgRemoved, id);
        } else {
            ++i;
        }
    }
}

uint64_t RdsDecoder::NextExpiry() const {
    uint64_t next = 0;
    for (const HeldMessage& m : m_messages)
        if (next == 0 || m.expiresAtMs < next) next = m.expiresAtMs;
    return next;
}

bool RdsDecoder::Read(int32_t id, uint8_t* record) const {
    if (record == nullptr) return false;
    for (const HeldMessage& m : m_messages) {
        if (m.id != id) continue;
        std::memset(record, 0, kRecordBytes);
        Store16(record + kLocationCodeAt, m.location);
        Store16(record + kEventCodesAt, m.event);
        record[kDirectionAt] = m.direction;
        record[kCountryCodeAt] = m.country;
        record[kExtentAt] = m.extent;
        return true;
    }
    return false;
}

TmcSimulator::~TmcSimulator() {
    Stop();
}

void TmcSimulator::PostTo(void* simulator, uint32_t message, int32_t value) {
    auto* self = static_cast<TmcSimulator*>(simulator);
    platform::window::PostMessage(self->m_window, message, 0, intptr_t(value));
}

int TmcSimulator::InitV4(platform::window::HWND window, int32_t, int32_t, uint32_t) {
    Stop();
    std::string path;
    if (!platform::registry::GetString(platform::registry::kLocalMachine, kSettingsKey, kGroupFileValue,
                                       &path) ||
        path.empty())
        return -1;
    std::ifstream in(path, std::ios::binary);
    if (!in) return -1;
    std::string text;
    text.resize(kMaxFileBytes);
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(in.gcount()));
    GroupFile file = ParseGroupFile(text.data(), text.size());
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_window = window;
        m_decoder = RdsDecoder(&TmcSimulator::PostTo, this);
        m_gga.clear();
        m_rmc.clear();
        m_gsv.clear();
        m_replayed = 0;
        m_skipped = file.skipped;
        m_frequency = kStartFrequency;
    }
    m_stop.Reset();
    m_finished.Reset();
    platform::window::PostMessage(window, kMsgTunerReady, 0, 0);
    m_thread = std::thread(&TmcSimulator::Replay, this, std::move(file));
    return 0;
}

void TmcSimulator::Replay(GroupFile file) {
    const uint32_t start = platform::GetTickCount();
    auto elapsed = [start] { return uint64_t(uint32_t(platform::GetTickCount() - start)); };
    size_t next = 0;
    while (true) {
        const uint64_t now = elapsed();
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_decoder.Expire(now);
            while (next < file.groups.size() && file.groups[next].atMs <= now) {
                const RdsGroup& group = file.groups[next++];
                ++m_replayed;
                if (group.sentence.empty()) {
                    m_decoder.Feed(group.blocks, now);
                    continue;
                }
                const std::string& s = group.sentence;
                uint32_t message = 0;
                if (s.size() > 6 && s.compare(3, 3, "GGA") == 0) {
                    m_gga = s;
                    message = kMsgRawGga;
                } else if (s.size() > 6 && s.compare(3, 3, "RMC") == 0) {
                    m_rmc = s;
                    message = kMsgRawRmc;
                } else if (s.size() > 6 && s.compare(3, 3, "GSV") == 0) {
                    m_gsv = s;
                    message = kMsgRawGsv;
                } else {
                    ++m_skipped;
                }
                if (message) platform::window::PostMessage(m_window, message, 0, 0);
            }
            if (next == file.groups.size()) m_finished.Set();
        }
        uint64_t wake = next < file.groups.size() ? file.groups[next].atMs : 0;
        uint64_t expiry;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            expiry = m_decoder.NextExpiry();
        }
        if (expiry && (wake == 0 || expiry < wake)) wake = expiry;
        const uint64_t nowAgain = elapsed();
        const uint32_t waitMs =
            wake == 0 ? kIdleWaitMs
                      : uint32_t(std::min<uint64_t>(wake > nowAgain ? wake - nowAgain : 0, kIdleWaitMs));
        if (platform::WaitOnClock(&m_stop, waitMs) == platform::kWaitObject0) break;
    }
}

void TmcSimulator::Stop() {
    m_stop.Set();
    if (m_thread.joinable()) m_thread.join();
}

void TmcSimulator::Uninit() {
    Stop();
    std::lock_guard<std::mutex> hold(m_lock);
    m_window = platform::window::kNoWindow;
}

void TmcSimulator::ControlTuner(int32_t command, int32_t value) {
    platform::window::HWND window;
    int32_t frequency;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (command == kTuneFrequency && value >= 875 && value <= 1080) m_frequency = value;
        window = m_window;
        frequency = m_frequency;
    }
    if (window != platform::window::kNoWindow)
        platform::window::PostMessage(window, kMsgFrequency, 0, frequency);
}

void TmcSimulator::DefineValidLtns(const uint16_t*, int32_t) {}

int TmcSimulator::GetSvcProvider(uint8_t* sid, uint8_t* ltn, char* name20) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_decoder.HasProvider()) return 0;
    if (sid) *sid = 0;
    if (ltn) *ltn = m_decoder.Ltn();
    if (name20) {
        std::memset(name20, 0, 20);
        std::memcpy(name20, m_decoder.StationName(), kStationNameChars - 1);
    }
    return 1;
}

int TmcSimulator::ReadTmcData(int32_t messageId, uint8_t* record) {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_decoder.Read(messageId, record) ? 1 : 0;
}

int TmcSimulator::GetRdsStation(uint32_t* info, char16_t* name, int32_t) {
    std::lock_guard<std::mutex> hold(m_lock);
    const char* station = m_decoder.StationName();
    bool any = false;
    for (size_t i = 0; i + 1 < kStationNameChars; ++i)
        if (station[i] != ' ') any = true;
    if (info) *info = 0;
    if (name) {
        for (size_t i = 0; i < kStationNameChars; ++i)
            name[i] = char16_t(i + 1 < kStationNameChars ? station[i] : 0);
    }
    return any ? 1 : 0;
}

int32_t TmcSimulator::ReadRaw(const std::string& sentence, char* buffer, int32_t max) {
    if (buffer == nullptr || max <= 0) return 0;
    std::lock_guard<std::mutex> hold(m_lock);
    const size_t n = std::min(sentence.size(), size_t(max) - 1);
    std::memcpy(buffer, sentence.data(), n);
    buffer[n] = 0;
    return int32_t(n);
}

uint32_t TmcSimulator::Replayed() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_replayed;
}

uint32_t TmcSimulator::Skipped() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_skipped;
}

namespace {

TmcSimulator& DefaultSimulator() {
    static TmcSimulator simulator;
    return simulator;
}

std::atomic<TmcDriver*> g_driver{nullptr};

} // namespace

void InstallDriver(TmcDriver* driver) {
    g_driver.store(driver);
}

TmcDriver& CurrentDriver() {
    TmcDriver* driver = g_driver.load();
    return driver ? *driver : DefaultSimulator();
}

} // namespace platform::tmcdriver

using platform::tmcdriver::CurrentDriver;

int GpsTmc_InitV4(platform::window::HWND window, int32_t port, int32_t baud, uint32_t flags) {
    return CurrentDriver().InitV4(window, port, baud, flags);
}
int GpsTmc_ReInit() {
    return CurrentDriver().ReInit();
}
void GpsTmc_Uninit() {
    CurrentDriver().Uninit();
}
void GpsTmc_ControlTuner(int32_t command, int32_t value) {
    CurrentDriver().ControlTuner(command, value);
}
void GpsTmc_DefineValidLtns(const uint16_t* tables, int32_t count) {
    CurrentDriver().DefineValidLtns(tables, count);
}
void GpsTmc_SetStationFilter(int32_t a, int32_t b) {
    CurrentDriver().SetStationFilter(a, b);
}
int GpsTmc_GetSvcProvider(uint8_t* sid, uint8_t* ltn, char* name20) {
    return CurrentDriver().GetSvcProvider(sid, ltn, name20);
}
int GpsTmc_ReadTmcData(int32_t messageId, uint8_t* record) {
    return CurrentDriver().ReadTmcData(messageId, record);
}
int GpsTmc_GetRdsStation(uint32_t* info, char16_t* name, int32_t flags) {
    return CurrentDriver().GetRdsStation(info, name, flags);
}
int32_t GpsTmc_ReadRawGGA(char* buffer, int32_t max) {
    return CurrentDriver().ReadRawGGA(buffer, max);
}
int32_t GpsTmc_ReadRawRMC(char* buffer, int32_t max) {
    return CurrentDriver().ReadRawRMC(buffer, max);
}
int32_t GpsTmc_ReadRawGSV(char* buffer, int32_t max) {
    return CurrentDriver().ReadRawGSV(buffer, max);
}

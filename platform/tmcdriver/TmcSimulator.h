// A simulated RDS-TMC receiver: replays RDS groups recorded in a text file (the platform setting
// HKLM\TmcDriver\GroupFile) and decodes them as a receiver does.
//
// The file: one group a line as four hexadecimal blocks "A B C D" (block A the programme
// identification); '#' starts a comment; "@<seconds>" marks the time, from the open, of the groups
// after it; a line starting with '$' is a raw NMEA sentence of the receiver's GPS. Anything else
// (odd hex, missing blocks, unknown text) is skipped and counted.
//
// Decoded, after IEC 62106 (RDS) and ISO 14819-1 (RDS-TMC, ALERT-C coding):
//   - 0A: two characters of the programme service name at segment (B bits 1-0) x 2, from block D.
//   - 3A announcing the TMC application (B bits 4-0 = 8A, i.e. 16): variant 0 of block C gives the
//     location table number (bits 11-6).
//   - 8A with T = 0 and F = 1 (B bits 4 and 3), a single-group user message: B bits 2-0 duration and
//     persistence; C bit 15 diversion, bit 14 direction, bits 13-11 extent, bits 10-0 event; D the
//     location. The country is the programme identification's top four bits.
// A message with the location, direction and update class of a held one replaces it (0x9011, same
// id); a repeat of the same message only refreshes its lifetime; a 'cleared' event, or the end of its
// duration, removes it (0x9012). Other group types are counted and ignored.
//
// Time: the replay and the lifetimes run on the replaceable clock (platform/kernel/Clock.h).
// Threads: one replay thread per open receiver; every call is guarded by the simulator's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/WaitObjects.h"
#include "platform/tmcdriver/TmcDriver.h"

namespace platform::tmcdriver {

constexpr const char* kSettingsKey = "TmcDriver";
constexpr const char* kGroupFileValue = "GroupFile";
// Lines longer than this are skipped; files are read up to kMaxFileBytes.
constexpr size_t kMaxLineBytes = 512;
constexpr size_t kMaxFileBytes = 64u << 20;
constexpr uint16_t kTmcGroupCode = 16; // group 8A as the announcement names it
constexpr uint32_t kHeldMessages = 256;

struct RdsGroup {
    uint32_t atMs = 0;
    uint16_t blocks[4] = {};
    // A raw sentence instead of a group when not empty.
    std::string sentence;
};

struct GroupFile {
    std::vector<RdsGroup> groups;
    uint32_t skipped = 0;
};

// Parses the text; never reads past size.
GroupFile ParseGroupFile(const char* text, size_t size);

// What the simulator needs to know of an event code: its update class and whether it clears.
using EventInfo = void (*)(uint16_t code, uint8_t* updateClass, bool* clears);
void SetEventInfo(EventInfo info);

// The minutes a single-group message lasts, by its duration and persistence code.
uint32_t DurationMinutes(uint32_t dp);

struct HeldMessage {
    int32_t id = 0;
    uint8_t country = 0;
    uint16_t location = 0;
    uint8_t direction = 0;
    uint8_t extent = 0;
    uint16_t event = 0;
    uint8_t updateClass = 0;
    bool diversion = false;
    uint64_t expiresAtMs = 0;
};

// The decoder on its own: groups in, window messages out (through the poster).
class RdsDecoder {
public:
    using Poster = void (*)(void* context, uint32_t message, int32_t value);

    RdsDecoder(Poster poster, void* context) : m_poster(poster), m_context(context) {}

    void Feed(const uint16_t (&blocks)[4], uint64_t nowMs);
    void Expire(uint64_t nowMs);
    // The earliest expiry, or 0 when nothing is held.
    uint64_t NextExpiry() const;

    bool Read(int32_t id, uint8_t* record) const;
    const char* StationName() const { return m_name; }
    bool HasProvider() const { return m_ltn != 0; }
    uint8_t Ltn() const { return m_ltn; }
    uint32_t Ignored() const { return m_ignored; }
    const std::vector<HeldMessage>& Messages() const { return m_messages; }

private:
    void Post(uint32_t message, int32_t value) {
        if (m_poster) m_poster(m_context, message, value);
    }
    void UserMessage(const uint16_t (&blocks)[4], uint64_t nowMs);

    Poster m_poster;
    void* m_context;
    char m_name[kStationNameChars] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0};
    uint8_t m_ltn = 0;
    uint32_t m_ignored = 0;
    int32_t m_nextId = 1;
    std::vector<HeldMessage> m_messages;
};

class TmcSimulator final : public TmcDriver {
public:
    // The tuned frequency before any command, units of 100 kHz.
    static constexpr int32_t kStartFrequency = 875;

    TmcSimulator() = default;
    ~TmcSimulator() override;

    int InitV4(platform::window::HWND window, int32_t port, int32_t baud, uint32_t flags) override;
    int ReInit() override { return 1; }
    void Uninit() override;
    void ControlTuner(int32_t command, int32_t value) override;
    void DefineValidLtns(const uint16_t* tables, int32_t count) override;
    void SetStationFilter(int32_t, int32_t) override {}
    int GetSvcProvider(uint8_t* sid, uint8_t* ltn, char* name20) override;
    int ReadTmcData(int32_t messageId, uint8_t* record) override;
    int GetRdsStation(uint32_t* info, char16_t* name, int32_t flags) override;
    int32_t ReadRawGGA(char* buffer, int32_t max) override { return ReadRaw(m_gga, buffer, max); }
    int32_t ReadRawRMC(char* buffer, int32_t max) override { return ReadRaw(m_rmc, buffer, max); }
    int32_t ReadRawGSV(char* buffer, int32_t max) override { return ReadRaw(m_gsv, buffer, max); }

    // Groups replayed and lines skipped of the open file (tests, tools).
    uint32_t Replayed();
    uint32_t Skipped();
    // Set when the replay has handed over every group of its file.
    platform::KernelEvent& Finished() { return m_finished; }

private:
    static void PostTo(void* simulator, uint32_t message, int32_t value);
    void Replay(GroupFile file);
    int32_t ReadRaw(const std::string& sentence, char* buffer, int32_t max);
    void Stop();

    std::mutex m_lock;
    platform::window::HWND m_window = platform::window::kNoWindow;
    RdsDecoder m_decoder{&TmcSimulator::PostTo, this};
    std::string m_gga, m_rmc, m_gsv;
    int32_t m_frequency = kStartFrequency;
    uint32_t m_replayed = 0;
    uint32_t m_skipped = 0;
    std::thread m_thread;
    platform::KernelEvent m_stop{true, false};
    platform::KernelEvent m_finished{true, false};
};

} // namespace platform::tmcdriver

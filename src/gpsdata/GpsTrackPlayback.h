// Track playback (receiver type 4): plays a recorded track file as if a receiver sent it. Records come
// from an embedded recorded file reader and go through the framework's read loop to the listener;
// each RMC waits for the time since the RMC before it (at most 6 s) divided by the store's playback
// speed factor, on the replaceable clock. The store's restart flag plays the file again from its
// first line; pausing delivers nothing until resumed; with repeat the file starts over at its end,
// without it the playback ends there (state 0). A seek the store holds (RequestPlaybackSeek) moves the
// read position by percent of the file; one outside the file is refused. The position in the file goes
// to the store's progress "PlaybackProgress".
//
// Threads: Read runs on the open thread; the speed factor, the restart flag and the paused flag are
// atomics written by the UI thread. Close wakes a read that waits out its delay, then waits for the
// thread. Failure: a file that does not open gives -3 and the receiver stays closed.
#pragma once

#include <atomic>
#include <cstdint>

#include "gpsdata/GpsReceiver.h"
#include "gpsdata/GpsRecordedFileReader.h"
#include "platform/kernel/WaitObjects.h"

class GpsTrackPlayback : public GpsReceiver {
public:
    static constexpr uint32_t kOpenWaitMs = 1000;
    static constexpr int32_t kRecordBytes = 256; // records of up to 255 bytes
    static constexpr int32_t kMaxGapSeconds = 6;
    static constexpr const char* kLogCategoryName = "gpstrackpb";

    explicit GpsTrackPlayback(GPSData* store);
    ~GpsTrackPlayback() override;

    // The file name from config.name, repeat from config.repeat.
    int Configure(const GpsPortConfig* config, int apply) override;
    // The framework's open, then a wait of up to 1 s for it to finish.
    int Open() override;
    int Close() override;
    // 2 while a file plays.
    int GetState() override;
    int RestartLine() override;

    void SetPaused(bool paused) { m_paused.store(paused); }
    bool Paused() const { return m_paused.load(); }
    const char* FileName() const { return m_name; }

    // The wait before a record: min(seconds since the previous RMC, 6) in ms when it is an RMC whose
    // check digits, time and date are good, else 0; the RMC becomes the previous one.
    uint32_t DelayOfRecord(const uint8_t* record, int32_t length);
    // delay / factor rounded, and no wait for a factor that is not a positive number.
    static uint32_t PacedWaitMs(uint32_t delayMs, double factor);

protected:
    int DoOpen() override;
    int CanOpen() override;
    int32_t Read(uint8_t* buffer, int32_t size) override;

private:
    // The end of the playback: closed, nothing pending in the store's fix.
    void Finish();
    bool Reopen();

    GpsRecordedFileReader m_reader;
    char m_name[GpsRecordedFileReader::kNameChars + 1] = {};
    std::atomic<bool> m_repeat{false};
    std::atomic<bool> m_restartLine{false};
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_open{false};
    int32_t m_previousTime = -1;
    int32_t m_previousDate = -1;
    platform::KernelEvent m_pacing{true, false};
    int32_t m_logCategory = -1;
};

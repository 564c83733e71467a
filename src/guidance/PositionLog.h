// The position log kept for the messenger's server: one 32-byte record per period into numbered files
// of the save folder ("position.<n>.pos" while open, "position.<n>.pos.ack" once closed), each closed
// file sent as "PosLog" until the server acknowledges it with "PosLogAck"; "PosLogCfg" sets the period
// and the records per file. Numbering goes on across runs from the files found at start.
//
// A trip mark (SDK trip start 3, trip stop 2) is written once, as an event record after the first
// position record that follows it; a mark made before any fix takes that record's place and time.
//
// Threads: fixes, marks and writes on the UI thread; OnAck and OnConfig are the messenger's callbacks
// (its threads). The acknowledgement and the scan of closed files hold one lock, which also guards the
// callbacks' way to the one live log.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct GpsFix;
struct PositionFix;

class PositionLog {
public:
    static constexpr uint32_t kRecordBytes = 32;
    static constexpr uint32_t kIdPosLog = 0xF1000286;
    static constexpr uint32_t kIdPosLogAck = 0xF1000287;
    static constexpr uint32_t kIdPosLogCfg = 0xF1000288;
    static constexpr int32_t kDefaultSecsPerRec = 30;
    static constexpr int32_t kDefaultRecsPerSend = 30;
    static constexpr int32_t kMaxSecsPerRec = 3600;
    static constexpr int32_t kMaxRecsPerSend = 10000;
    static constexpr int32_t kMaxFileNumber = 2147483646;
    // Closed files sent per round.
    static constexpr uint32_t kFilesPerRound = 8;
    // A closed file larger than this is left on disk unsent (it is not one this log wrote).
    static constexpr uint64_t kMaxSendBytes = 1u << 20;
    static constexpr uint8_t kEventStop = 2;
    static constexpr uint8_t kEventStart = 3;

    // Reads the settings and the save folder, opens the current file, registers the two callbacks.
    PositionLog();
    // A forced record, then the file is closed and the callbacks let go.
    ~PositionLog();
    PositionLog(const PositionLog&) = delete;
    PositionLog& operator=(const PositionLog&) = delete;

    void AddFix(const PositionFix& fix);
    // A fix guidance has not processed: placed on the nearest link when there is one. 0, 0 is ignored.
    void AddRawFix(const GpsFix& fix);
    // A trip mark at the newest fix's place and time (written with the next record).
    void AddEvent(uint8_t type);
    void WriteIfDue(bool force);
    void CloseFile();
    void SendPending();
    // The messenger's callbacks: "PosLogAck" (the file number, i32 at 16) and "PosLogCfg" (u16 seconds
    // per record at 16, u16 records per file at 18). Short messages and numbers out of range do nothing;
    // configured values below 1 keep the current ones, larger ones are cut to the maxima.
    static int OnAck(const uint8_t* message, uint32_t length);
    static int OnConfig(const uint8_t* message, uint32_t length);

    int32_t FileNumber() const { return m_fileNumber; }
    int32_t RecordsInFile() const { return m_recsInFile; }
    int32_t SecondsPerRecord() const { return m_secsPerRec.load(); }
    int32_t RecordsPerFile() const { return m_recsPerSend.load(); }
    // Device paths of the open and the closed file of n.
    std::string OpenName(int32_t n) const;
    std::string ClosedName(int32_t n) const;
    // Totals of this run, for reports: files counted once however often they went out.
    uint32_t FilesSent() const { return m_filesSent.load(); }
    uint32_t FilesAcknowledged() const { return m_filesAcked.load(); }
    uint32_t RecordsWritten() const { return m_recordsWritten; }

private:
    struct Event {
        int32_t date, time, x, y;
        uint8_t type;
    };
    void OpenCurrent();
    void WriteRecord(int32_t x, int32_t y, int32_t date, int32_t time, uint16_t course, uint16_t speed,
                     uint16_t distance, uint16_t count, uint8_t type);
    bool SendFile(int32_t n);
    void Acknowledge(int32_t n);
    void Configure(int32_t secsPerRec, int32_t recsPerSend);

    std::string m_saveDir;
    double m_course = 0.0;
    double m_speed = 0.0;
    double m_distance = 0.0;
    int32_t m_x = 0, m_y = 0;
    int32_t m_date = -1, m_time = -1;
    int32_t m_fixCount = 0;
    std::vector<Event> m_events;
    bool m_hasLastMatched = false;
    int32_t m_lastMatched[2] = {0, 0};
    int32_t m_lastX = 0, m_lastY = 0, m_lastDate = -1, m_lastTime = -1;
    std::atomic<int32_t> m_secsPerRec{kDefaultSecsPerRec};
    std::atomic<int32_t> m_recsPerSend{kDefaultRecsPerSend};
    int32_t m_recsInFile = 0;
    FILE* m_file = nullptr;
    int32_t m_fileNumber = 1;
    uint32_t m_lastWriteTick = 0;
    uint32_t m_periodMs = 0;
    std::vector<int32_t> m_sent; // under the scan's lock
    std::atomic<uint32_t> m_filesSent{0};
    std::atomic<uint32_t> m_filesAcked{0};
    uint32_t m_recordsWritten = 0;
};

// Made when the messenger reports its server connection and "Messenger\PositionLog" is set (once per
// run; later calls answer the log made); null otherwise. The log lives until the Guidance module stops.
PositionLog* Guidance_CreatePositionLog();
// The Guidance module's Uninit: the forced last record, the file closed; a later run may make one again.
void Guidance_DestroyPositionLog();
// The guidance tick's new position: nothing while the route demo plays, nor while a recorded track plays
// unless "Messenger\PositionLogAllowPlayback" is set; the guidance ring's newest fix when it is at most
// a second older than this one, else the raw fix. Nothing without a log.
void PositionLog_TakeTickFix(const GpsFix& fix);

// The input player "MacroThread": plays a recording of queued input events ("user_input.bin", 32-byte
// records) with the timing it was recorded with, or a macro script of text commands (tap here, type
// this, wait, run another script), into the same entry real input takes, so that played events pass the
// display rotation, the gesture filter and the queue as live ones do.
//
// Scripts: one command a line (up to 511 characters; the rest of a longer line is dropped), searched
// anywhere in the line, the first of "//", "#run", "#wait", "#text", "#click", "#widget", "#press",
// "#throw", "#drag" deciding. Coordinates are in the screens' base layout; the host scales them to the
// display. "#run name [count]" plays another script of the program folder count times before the
// current one goes on; at most kMaxOpenFiles files are open at once, and a "#run" beyond that is
// ignored and logged. Every line starts a wait afterwards (the command's seconds, else 0).
//
// Time: every sleep of the player (the start, the gaps of a recording, "#wait", "#text", the 10 ms
// before a press) is a wait on the program clock that the stop event ends at once, so that a real press
// or the application's end never waits out a gap that a damaged recording asks for. Once the outermost
// file ended without looping, or a looping pass gave nothing to play, the player idles on its stop event.
//
// Threads: the player's steps run on its own thread; the host's calls are made from there. Release,
// Pause and the destructor come from the UI thread, the window thread or the application's end. The
// destructor stops the thread and waits for it.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/AppEvent.h"
#include "dqorutil/CFileStream.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/CWorkerThread.h"
#include "platform/kernel/WaitObjects.h"

// What the player needs of the application.
class MacroHost {
public:
    virtual ~MacroHost() = default;
    // Hands a played event on, marked as the player's, through the application's posting entry.
    virtual void PostPlayed(int32_t code, int32_t param, AppPoint point) = 0;
    // True while an event the probe duplicates waits in the queue.
    virtual bool DuplicateWaiting(const AppEvent& probe) = 0;
    // A base-layout length on the display.
    virtual int32_t ScaleX(int32_t length) = 0;
    virtual int32_t ScaleY(int32_t length) = 0;
    // Looks the widget up in the top dialog and brings it into view on the UI thread, and waits for the
    // answer (or for stop): true with its point on the screen when it is shown there.
    virtual bool ShowWidget(const CWideString& name, AppPoint* at, platform::KernelEvent* stop) = 0;
};

class MacroThread final : public CWorkerThread {
public:
    static constexpr const char* kThreadName = "MacroThread";
    static constexpr int kPriorityClass = 2;
    static constexpr uint32_t kStackBytes = 8192;
    static constexpr uint32_t kRecordBytes = 32;
    static constexpr int32_t kMaxOpenFiles = 64;
    static constexpr uint32_t kMaxNameChars = 127;
    static constexpr uint32_t kMaxRunNameChars = 100;
    static constexpr uint32_t kMaxLineChars = 511;
    static constexpr uint32_t kMaxTextChars = 63;
    static constexpr uint32_t kStartWaitSeconds = 10;
    static constexpr uint32_t kFirstRecordDelayMs = 5000;
    static constexpr uint32_t kCharacterGapMs = 800;
    static constexpr uint32_t kBeforePressMs = 10;
    static constexpr uint32_t kDuplicatePollMs = 10;
    static constexpr uint32_t kQuitPauseSeconds = 35;
    static constexpr uint32_t kClickWaitSeconds = 1;
    static constexpr uint32_t kWidgetWaitSeconds = 2;
    // Played points stay in the range a pointer message of the window carries.
    static constexpr int32_t kPointMin = -32768;
    static constexpr int32_t kPointMax = 32767;

    // One record of a recording, as stored.
    struct Record {
        int32_t source;
        uint32_t tick;
        int32_t code;
        int32_t param;
        int32_t x;
        int32_t y;
    };
    // The 32 little-endian bytes of a record (the two last words 0).
    static void EncodeRecord(const Record& record, uint8_t out[kRecordBytes]);
    static Record DecodeRecord(const uint8_t in[kRecordBytes]);

    // name: the file in the program folder (cut to kMaxNameChars); recordingMode: a recording, else a
    // script. The thread is made, not started.
    MacroThread(MacroHost& host, const CWideString& name, bool recordingMode);
    ~MacroThread() override;
    MacroThread(const MacroThread&) = delete;
    MacroThread& operator=(const MacroThread&) = delete;

    // Starts the thread, which runs OnStart and waits for Release.
    bool Launch();
    // Lets the steps begin (the first dispatched event).
    void Release() { WakeEvent().Set(); }
    // The quit request of a looping recording: the next step waits kQuitPauseSeconds first.
    void Pause() { m_pauseRequested.store(true, std::memory_order_release); }
    bool RecordingMode() const { return m_recordingMode; }
    bool Looping() const { return m_looping.load(std::memory_order_acquire); }
    uint32_t Posted() const { return m_posted.load(std::memory_order_acquire); }
    // Set once the player has nothing more to play.
    platform::KernelEvent& FinishedEvent() { return m_finished; }

    // The steps (the player's thread; tests and the fuzz target call them directly).
    void OnStart();
    void Step();
    void OnEnd();
    // 1 with a record (recording) or a line (script), 0 at the end of the top file or without one.
    int ReadNext(Record* record, char* line, uint32_t lineSize);
    void ExecuteLine(const char* line);
    // Waits while an equal event is queued, then posts.
    void Post(int32_t code, int32_t param, int32_t x, int32_t y);
    // Opens the named script (the player's own file when null) from the program folder and pushes it;
    // false when it cannot be opened or the stack is full.
    bool OpenScript(const char* name);
    int32_t OpenFiles() const { return m_top + 1; }
    // The device path of a file of the program folder (Directories\RuntimeDir).
    static std::string ProgramFolderPath(const char* name);
    AppPoint LastPoint() const { return m_lastPoint; }
    // The wait in progress, in milliseconds from its start; 0 when none.
    uint64_t WaitMs() const { return m_waitMs; }
    bool Stopped() const { return m_stop.IsSet(); }

protected:
    void Interrupt() override { m_stop.Set(); }
    void Prepare() override {}
    void DoWork() override { Step(); }
    int OnThreadStart() override;
    int OnThreadEnd() override;
    // Each step waits by itself.
    void PauseBetweenPasses() override {}

private:
    // Waits ms on the program clock; false when the stop event ended it.
    bool Sleep(uint64_t ms);
    void StartWait(uint64_t ms);
    void Finish();
    void CloseTop();
    void Rewind();
    void RunScript(const char* name, int64_t count);
    AppPoint Scaled(int64_t x, int64_t y);

    MacroHost& m_host;
    char m_name[kMaxNameChars * 4 + 1] = {};
    const bool m_recordingMode;
    std::atomic<bool> m_looping{false};
    CFileStream* m_files[kMaxOpenFiles] = {};
    int32_t m_top = -1;
    bool m_firstLine = true;
    bool m_commandsDone = false;
    bool m_finishedPlaying = false;
    AppPoint m_lastPoint{};
    uint32_t m_lastTick = 0;
    uint64_t m_readOffset = 0;
    uint32_t m_waitStart = 0;
    uint64_t m_waitMs = 0;
    // What the pass of the outermost file since its last start gave: a looping pass that neither posted
    // nor waited would turn round and round without end.
    bool m_passDidSomething = false;
    std::atomic<uint32_t> m_posted{0};
    std::atomic<bool> m_pauseRequested{false};
    platform::KernelEvent m_stop{true, false};
    platform::KernelEvent m_finished{true, false};
};

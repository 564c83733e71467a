// The module "Commio": the program's socket layer. It keeps the few values the socket functions share
// (log threshold, the state of the accept threads, whether sockets were started, whether logging is on)
// and its own log file, "commio.log" in the save folder, which holds the socket errors and, below the
// threshold, trace lines. The file is opened by the first line written and kept open until shut-down.
//
// Threads: every value is one 32-bit word read and written whole; the log file is written one line at
// a time under its own lock, so any thread may log.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "dqorutil/CModule.h"
#include "dqorutil/CritSectionLock.h"

class CFileStream;

class Commio final : public CModule {
public:
    static constexpr int kThresholdAtInit = 1;
    // Accept states.
    static constexpr int kAcceptNone = 0;
    static constexpr int kAcceptRunning = 1;
    static constexpr int kAcceptStopping = 2;
    static constexpr const char* kLogFileName = "commio.log";
    static constexpr const char* kLogSection = "User Settings";
    static constexpr const char* kLogKey = "LogCommIO";
    static constexpr const char* kSaveDirectory = "LRSaveDir";
    // Room for the log file's path, terminator included.
    static constexpr size_t kLogPathBytes = 256;

    Commio() = default;
    ~Commio() override;

    // The program's one socket-layer module.
    static Commio& Instance();

    const char* GetName() const override { return "Commio"; }

    int GetThreshold();
    void SetThreshold(int threshold);
    int GetAcceptState();
    // Any state but running also wakes the accept threads from their idle wait.
    void SetAcceptState(int state);
    int GetStarted();
    void SetStarted(int started);
    bool IsLoggingOn();

    // Writes one finished line (newline included) with one write; opens the file first when needed.
    // Dropped when logging is off or the file cannot be opened.
    void WriteLine(const char* line, size_t length);

    // A descriptor that becomes readable when the accept state leaves running; -1 when none could be
    // made (the accept threads then notice a stop at their next idle time-out).
    int AcceptWakeDescriptor();
    // Empties the wake descriptor; an accept thread does this when it finds the state still running.
    void DrainAcceptWake();

protected:
    void AddDependencies() override;
    int Init() override;
    int Uninit(int, int) override;

private:
    bool OpenLogFileLocked();

    std::atomic<int> m_threshold{kThresholdAtInit};
    std::atomic<int> m_acceptState{kAcceptNone};
    std::atomic<int> m_started{0};
    std::atomic<bool> m_loggingOn{false};
    std::atomic<int> m_wakeDescriptor{-1};
    CritSectionLock m_fileLock;
    // Guarded by m_fileLock.
    CFileStream* m_logFile = nullptr;
};

// The program's one logger. Any thread hands it a record (category, level, source file, line, text);
// the record is stamped with the local time and the tick count and copied into a fixed ring, and the
// manager's writer thread "CLogMgr" hands it to the sink of "all" and to its category's own sink, so
// no file is touched on the calling thread. No record is dropped: a caller waits while the ring is
// full, and where the ring overflowed one notice "!OVERFLOW!" appears in the stream.
//
// Without a writer (its thread could not be made, or Stop ended it) each record is written on the
// thread that logs it, after whatever was still queued; the files stay open until the manager goes.
// The utility module stops the writer before it destroys any service the writer reaches (the
// headers' device report asks the platform object and the library registry).
//
// A log site follows one convention, which Printf (and LogPrintf for the module's manager) carries
// out: BeginCall, Format, Log with the site's category, level, source file and line, EndCall. Format
// and Log share one record, so they are only used between BeginCall and EndCall.
//
// Lock order: the call lock, then the category lock (released again), then the ring lock; a sink's
// own lock inside the category lock. The writer takes the ring lock and the category lock one after
// the other, never both. A record written without a writer takes the direct lock after the call lock
// and then the others as the writer does.
//
// Why the writer can never wait for itself: a thread that the writer may be waiting for must not
// wait for the writer. That is the writer thread itself (a sink's file code, or a memory-pressure
// listener run by an allocation failing on it, may log) and any thread holding the category lock
// exclusively (registration allocates; a failure runs the memory-pressure listeners on that thread,
// while the writer may be waiting for the category lock). Such a log call never takes the call lock
// and never waits for room: it formats into a record of its own thread and queues it in a small side
// ring, noting how many entries the main ring had taken in by then; the writer hands it out right
// after those, so it keeps its place in time. Only if the side ring is full is that record lost, and
// a notice saying so marks the place; the main ring's notice says that callers waited.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>

#include "dqorutil/CDeviceReport.h"
#include "dqorutil/CEventHandle.h"
#include "dqorutil/CReadWriteLock.h"
#include "dqorutil/CWorkerThread.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/LogRecord.h"
#include "dqorutil/LogRing.h"
#include "dqorutil/LogSink.h"
#include "dqorutil/OwnedPtrArray.h"

class CDevicePlatform;

class CLogMgr final : public CWorkerThread {
public:
    // Fixed category ids; names registered later get kFirstFreeCategory and up.
    static constexpr int32_t kCategoryGeneral = 2;
    static constexpr int32_t kCategoryMemory = 3;
    static constexpr int32_t kCategoryStartup = 4;
    static constexpr int32_t kCategoryAppLayer = 5;
    static constexpr int32_t kCategoryPoi = 6;
    static constexpr int32_t kCategoryUi = 8;
    static constexpr int32_t kCategoryLanguage = 9;
    static constexpr int32_t kCategoryAssert = 10;
    static constexpr int32_t kCategoryMultitouch = 11;
    static constexpr int32_t kCategoryGeocode = 12;
    static constexpr int32_t kCategoryOtaData = 13;
    static constexpr int32_t kCategorySdkMessage = 15;
    static constexpr int32_t kFirstFreeCategory = 16;
    static constexpr int32_t kNoCategory = -1;

    static constexpr uint32_t kRingStorageBytes = 16384;
    static constexpr uint32_t kOverflowEntryBytes = 128;
    static constexpr uint32_t kRingBytes = kRingStorageBytes - kOverflowEntryBytes;
    static constexpr uint32_t kSideRingBytes = 4096;
    static constexpr uint32_t kFlushIntervalMs = 300000;
    static constexpr uint32_t kArraysGrowBy = 8;

    // The headers' device report comes from report or, when it is null, from the facts of platform
    // (the utility module's platform object when that is null too). The utility module passes its
    // platform object, which outlives the manager: the writer then never calls the module's accessors,
    // which could wait for the module's Init.
    explicit CLogMgr(CDeviceReport* report = nullptr, CDevicePlatform* platform = nullptr);
    ~CLogMgr() override;

    void BeginCall();
    void EndCall();
    // Formats into the call's record (at most 511 characters) and answers the text. Allocates nothing.
    const char* Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    const char* FormatV(const char* format, va_list arguments);
    // Queues the record; answers the entry size. sourceFile may be null; a message other than Format's
    // text is copied in.
    int Log(int32_t category, uint32_t level, const char* sourceFile, int32_t line, const char* message);
    // The whole convention in one call.
    int Printf(int32_t category, uint32_t level, const char* sourceFile, int32_t line, const char* format,
               ...) __attribute__((format(printf, 6, 7)));

    // The id of the name, registered on first use, with its file sink. A name registered again keeps
    // its id and its sink: one file has one sink, so a second registration neither opens the file
    // again (which would truncate it) nor writes each record twice. -1 on allocation failure.
    int32_t GetCategory(const char* name);
    // Undoes one GetCategory of the id; its sink is deleted (closing the file) with the last
    // registration that uses it. The category and its id stay.
    void ReleaseCategory(int32_t id);
    int32_t FindOrAddCategory(const char* name);
    // A new file sink; its id, or -1.
    int32_t AddFileSink(const char* name, int32_t category);
    void RemoveSink(int32_t sinkId);
    // "UNKNOWN" for an id that is not registered. The text lives as long as the manager.
    const char* GetCategoryName(int32_t id);

    // Set each time a caller starts waiting for room in the ring (lets tests see a blocked caller).
    platform::KernelEvent& CallerWaitingEvent() { return m_callerWaiting; }

protected:
    void Interrupt() override;
    void Prepare() override;
    void DoWork() override;
    int OnThreadStart() override;
    int OnThreadEnd() override;
    void PauseBetweenPasses() override;

private:
    struct Category {
        std::atomic<uint32_t> lastTick;
        int32_t id;
        char* name;
        Category(int32_t categoryId, char* ownedName, uint32_t tick)
            : lastTick(tick), id(categoryId), name(ownedName) {}
        ~Category();
    };
    struct Pair {
        int32_t category;
        int32_t sinkId;
    };

    // True on a thread that must not wait for the writer (see the note at the top).
    bool MustNotWait() const;
    // No writer thread runs, or it has ended: nothing will take from the rings any more.
    bool WriterGone();
    // On the calling thread, with no writer: whatever is queued, then the record. Records the sinks
    // log meanwhile go aside and follow.
    void WriteDirect(const LogRecord* record);
    // Dispatches queued entries in their order, a bounded number, so that a sink that logs on every
    // write cannot keep the caller for ever.
    void DrainQueued();
    void CloseSinks();
    LogRecord& CallRecord();
    void Build(LogRecord& record, int32_t category, uint32_t level, const char* sourceFile, int32_t line,
               const char* message);
    void Queue(const LogRecord& record);
    void QueueAside(const LogRecord& record);
    void Dispatch(LogRecord& record);
    // Dispatches the side ring's records that were queued when at most taken main entries had been
    // queued; false when none was left to dispatch.
    bool DrainSideRing(uint32_t taken);
    void FlushAll();
    uint32_t MainTaken();
    bool TakeAndDispatch();

    // All expect the category lock held.
    Category* FindCategory(int32_t id) const;
    Category* FindCategoryByName(const char* name) const;
    LogFileSink* FindSinkByName(const char* name) const;
    int32_t SinkIndex(int32_t sinkId) const;
    int32_t AddCategoryLocked(const char* name);
    int32_t AddSinkLocked(const char* name, int32_t category);
    LogSink* DetachSinkIfUnused(int32_t sinkId);

    CReadWriteLock m_categoryLock;
    CritSectionLock m_callLock;
    CritSectionLock m_ringLock;
    CritSectionLock m_directLock;
    CEventHandle m_writerSignal{0, CEventHandle::kNoBound};
    platform::KernelEvent m_spaceEvent{true, false};
    platform::KernelEvent m_callerWaiting{true, false};
    uint32_t m_lastFlushTick;
    uint8_t m_ringStorage[kRingStorageBytes];
    uint8_t m_sideStorage[kSideRingBytes];
    int32_t m_nextCategoryId = kFirstFreeCategory;
    int32_t m_nextSinkId = 0;
    OwnedPtrArray<Category> m_categories{kArraysGrowBy};
    OwnedPtrArray<LogSink> m_sinks{kArraysGrowBy};
    OwnedPtrArray<Pair> m_pairs{kArraysGrowBy};
    LogRecord m_overflowRecord;
    // The side ring's notice: there a record really was lost.
    uint8_t m_sideOverflowEntry[kOverflowEntryBytes];
    // Set once the writer thread has been let go; without it records are written directly.
    bool m_writerStarted = false;
    LogRecord m_current;
    LogRing m_ring;
    // Records of threads that must not wait, each after the count of main entries queued before it, so
    // that the writer puts it back in its place; guarded by the ring lock, like the counts.
    LogRing m_sideRing;
    uint32_t m_mainQueued = 0;
    uint32_t m_mainTaken = 0;
    PlatformDeviceFacts m_platformFacts;
    CDeviceReport m_platformReport;
    CDeviceReport* const m_report;
};

// Printf on the utility module's log manager; nothing while there is none.
int LogPrintf(int32_t category, uint32_t level, const char* sourceFile, int32_t line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

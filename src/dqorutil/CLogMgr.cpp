#include "dqorutil/CLogMgr.h"

#include <cstdio>
#include <cstring>
#include <thread>

#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/TimeHelpers.h"
#include "platform/kernel/Clock.h"

namespace {

constexpr char kThreadName[] = "CLogMgr";
constexpr int kPriorityClass = 2;
constexpr uint32_t kStackBytes = 8192;
constexpr char kAllSinkName[] = "all";
constexpr char kGeneralName[] = "GENERAL";
constexpr char kUnknownName[] = "UNKNOWN";
// A caller whose record did not fit waits for room, so the main ring's overflow loses nothing; only
// the side ring, whose callers must not wait, drops a record when it is full.
constexpr char kOverflowMessage[] = "The log was full: callers waited, nothing was dropped.";
constexpr char kSideOverflowMessage[] = "An overflow occurred.  At least one message was dropped.";
constexpr char kOverflowCategoryName[] = "LOGMGR";
constexpr char kOverflowLevelName[] = "!OVERFLOW!";
// Side-ring entries the writer takes in one pass; more wait for the next pass, so that a sink that
// logs on every write cannot keep the writer in one pass for ever.
constexpr int kSideEntriesPerPass = 16;
// Entries taken by one drain outside the writer's loop; bounds a drain that keeps producing.
constexpr int kFinalDrainLimit = 2 * LogRing::kMaxSizeSlots;
// A side-ring entry begins with the count of main entries queued before it.
constexpr uint32_t kStampBytes = 4;

struct FixedCategory {
    const char* name;
    int32_t id;
};
constexpr FixedCategory kFixedCategories[] = {
    {"memory", CLogMgr::kCategoryMemory},
    {"startup", CLogMgr::kCategoryStartup},
    {"applayer", CLogMgr::kCategoryAppLayer},
    {"poi", CLogMgr::kCategoryPoi},
    {"ui", CLogMgr::kCategoryUi},
    {"language", CLogMgr::kCategoryLanguage},
    {"assert", CLogMgr::kCategoryAssert},
    {"multitouch", CLogMgr::kCategoryMultitouch},
    {"geocode", CLogMgr::kCategoryGeocode},
    {"otadata", CLogMgr::kCategoryOtaData},
    {"sdkmessage", CLogMgr::kCategorySdkMessage},
};

// The manager whose writer runs on this thread.
thread_local const CLogMgr* t_writerOf = nullptr;
// Depth of exclusive holds of a category lock on this thread.
thread_local int t_exclusiveDepth = 0;
// The record of a log call that must not wait (see the note in the header).
thread_local LogRecord t_asideRecord;

class Exclusive {
public:
    explicit Exclusive(CReadWriteLock& lock) : m_lock(lock) {
        m_lock.LockExclusive();
        ++t_exclusiveDepth;
    }
    ~Exclusive() {
        --t_exclusiveDepth;
        m_lock.Unlock();
    }
    Exclusive(const Exclusive&) = delete;
    Exclusive& operator=(const Exclusive&) = delete;

private:
    CReadWriteLock& m_lock;
};

class Shared {
public:
    explicit Shared(CReadWriteLock& lock) : m_lock(lock) { m_lock.LockShared(); }
    ~Shared() { m_lock.Unlock(); }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

private:
    CReadWriteLock& m_lock;
};

void ClearRecord(LogRecord& record) {
    std::memset(&record, 0, sizeof(record));
    record.entry.category = kOverflowCategory;
}

void PrepareOverflowNotice(LogRecord& record, const char* message) {
    ClearRecord(record);
    record.entry.kind = kRecordOverflowNotice;
    record.PackText(message);
    record.PackText(kOverflowCategoryName);
    record.PackText(kOverflowLevelName);
    record.PackText("");
}

// Marks the calling thread as one that writes the manager's records, for as long as it lives, so that
// a record logged meanwhile goes aside instead of back into the write under way.
class WritingThread {
public:
    explicit WritingThread(const CLogMgr* log) : m_previous(t_writerOf) { t_writerOf = log; }
    ~WritingThread() { t_writerOf = m_previous; }
    WritingThread(const WritingThread&) = delete;
    WritingThread& operator=(const WritingThread&) = delete;

private:
    const CLogMgr* m_previous;
};

// Takes element i out of the array without deleting it.
void* TakeAt(CPtrArray& array, uint32_t i) {
    CDynArray<void*>& items = array.Items();
    void* element = items[i];
    std::memmove(static_cast<void*>(items.Data() + i), items.Data() + i + 1,
                 (items.Count() - i - 1) * sizeof(void*));
    items.SetCount(items.Count() - 1);
    return element;
}

} // namespace

CLogMgr::Category::~Category() {
    ProgramFree(name);
}

CLogMgr::CLogMgr(CDeviceReport* report, CDevicePlatform* platform)
    : CWorkerThread(kThreadName, kPriorityClass, kStackBytes), m_lastFlushTick(platform::GetTickCount()),
      m_ring(m_ringStorage, kRingBytes, m_ringStorage + kRingBytes, kOverflowEntryBytes),
      m_sideRing(m_sideStorage, kSideRingBytes, m_sideOverflowEntry, kOverflowEntryBytes),
      m_platformFacts(platform), m_platformReport(&m_platformFacts),
      m_report(report ? report : &m_platformReport) {
    ClearRecord(m_current);
    PrepareOverflowNotice(m_overflowRecord, kSideOverflowMessage);
    std::memcpy(m_sideOverflowEntry, &m_overflowRecord.entry, kOverflowEntryBytes);
    PrepareOverflowNotice(m_overflowRecord, kOverflowMessage);
    std::memcpy(m_ringStorage + kRingBytes, &m_overflowRecord.entry, kOverflowEntryBytes);

    AddFileSink(kAllSinkName, kAllCategories);
    for (const FixedCategory& fixed : kFixedCategories) {
        m_nextCategoryId = fixed.id;
        GetCategory(fixed.name);
    }
    m_nextCategoryId = kCategoryGeneral;
    FindOrAddCategory(kGeneralName);
    m_nextCategoryId = kFirstFreeCategory;

    TakeGate();
    WakeEvent().Set();
    m_writerStarted = EnsureRunning();
    ReleaseGate();
}

// The writer writes what is queued before it ends; what came after its last pass is written here.
CLogMgr::~CLogMgr() {
    Stop(true);
    {
        CLockGuard guard(m_directLock);
        WritingThread writing(this);
        DrainQueued();
    }
    CloseSinks();
}

bool CLogMgr::WriterGone() {
    return !m_writerStarted || EndedEvent().IsSet();
}

// The direct lock keeps two callers from writing at once; it is only taken once the writer has ended,
// so the writer's own takes never run beside these.
void CLogMgr::WriteDirect(const LogRecord* record) {
    CLockGuard guard(m_directLock);
    WritingThread writing(this);
    DrainQueued();
    if (record == nullptr) return;
    LogRecord copy = *record;
    Dispatch(copy);
    DrainQueued();
}

void CLogMgr::DrainQueued() {
    for (int i = 0; i < kFinalDrainLimit; ++i) {
        DrainSideRing(MainTaken());
        if (TakeAndDispatch()) continue;
        // The main ring is empty: whatever is left aside goes out now.
        if (!DrainSideRing(MainTaken() + LogRing::kMaxSizeSlots)) break;
    }
}

void CLogMgr::CloseSinks() {
    Exclusive guard(m_categoryLock);
    for (uint32_t i = 0; i < m_sinks.Count(); ++i)
        m_sinks.GetAt(i)->Close();
}

bool CLogMgr::MustNotWait() const {
    return t_writerOf == this || t_exclusiveDepth > 0;
}

LogRecord& CLogMgr::CallRecord() {
    return MustNotWait() ? t_asideRecord : m_current;
}

void CLogMgr::BeginCall() {
    if (!MustNotWait()) m_callLock.Lock();
}

void CLogMgr::EndCall() {
    if (!MustNotWait()) m_callLock.Unlock();
}

const char* CLogMgr::FormatV(const char* format, va_list arguments) {
    char* text = CallRecord().entry.texts;
    std::vsnprintf(text, kLogTextBytes, format ? format : "", arguments);
    text[kLogTextBytes - 1] = '\0';
    return text;
}

const char* CLogMgr::Format(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const char* text = FormatV(format, arguments);
    va_end(arguments);
    return text;
}

int CLogMgr::Printf(int32_t category, uint32_t level, const char* sourceFile, int32_t line,
                    const char* format, ...) {
    BeginCall();
    va_list arguments;
    va_start(arguments, format);
    const char* text = FormatV(format, arguments);
    va_end(arguments);
    int size = Log(category, level, sourceFile, line, text);
    EndCall();
    return size;
}

int LogPrintf(int32_t category, uint32_t level, const char* sourceFile, int32_t line, const char* format,
              ...) {
    CLogMgr* manager = GetLogMgr();
    if (manager == nullptr) return 0;
    manager->BeginCall();
    va_list arguments;
    va_start(arguments, format);
    const char* text = manager->FormatV(format, arguments);
    va_end(arguments);
    int size = manager->Log(category, level, sourceFile, line, text);
    manager->EndCall();
    return size;
}

void CLogMgr::Build(LogRecord& record, int32_t category, uint32_t level, const char* sourceFile, int32_t line,
                    const char* message) {
    LogEntry& e = record.entry;
    CalendarTime now{};
    GetLocalTimeFields(&now);
    const uint16_t fields[8] = {now.year, now.month,  now.dayOfWeek, now.day,
                                now.hour, now.minute, now.second,    now.millisecond};
    std::memcpy(e.time, fields, sizeof(e.time));
    e.tick = platform::GetTickCount();
    const char* categoryName = kUnknownName;
    {
        Shared guard(m_categoryLock);
        Category* c = FindCategory(category);
        e.sinceLast = c ? e.tick - c->lastTick.exchange(e.tick) : 0;
        if (c) categoryName = c->name;
    }
    e.kind = kRecordOrdinary;
    e.reserved = 0;
    e.category = category;
    e.level = level;
    e.line = line;
    e.textLength = 0;
    const char* texts[kLogTextCount] = {message, categoryName, LogLevelName(level), sourceFile};
    for (const char* text : texts)
        if (!record.PackText(text)) break;
    std::memset(e.texts + e.textLength, 0, kLogEntryExtraBytes);
}

int CLogMgr::Log(int32_t category, uint32_t level, const char* sourceFile, int32_t line,
                 const char* message) {
    LogRecord& record = CallRecord();
    Build(record, category, level, sourceFile, line, message);
    if (MustNotWait())
        QueueAside(record);
    else
        Queue(record);
    return int(record.EntrySize());
}

void CLogMgr::Queue(const LogRecord& record) {
    if (WriterGone()) {
        WriteDirect(&record);
        return;
    }
    const uint32_t size = record.EntrySize();
    m_ringLock.Lock();
    bool written = !m_ring.overflowed && m_ring.Write(&record.entry, size);
    if (written) {
        m_ring.markerPending = false;
        ++m_mainQueued;
    }
    Interrupt();
    while (!written) {
        m_spaceEvent.Reset();
        m_ringLock.Unlock();
        m_callerWaiting.Set();
        platform::WaitObject* waits[] = {&m_spaceEvent, &EndedEvent()};
        platform::WaitForMultipleObjects(2, waits, false, platform::kInfinite);
        // A writer that has ended will never make room: the record is written here, after the rest.
        if (WriterGone()) {
            WriteDirect(&record);
            return;
        }
        m_ringLock.Lock();
        if (!m_ring.overflowed) {
            written = m_ring.Write(&record.entry, size);
            if (written) {
                m_ring.markerPending = false;
                ++m_mainQueued;
            } else if (!m_ring.markerPending) {
                m_ring.PushMarker();
                m_ring.markerPending = true;
                m_ring.overflowed = true;
            }
        }
        Interrupt();
    }
    m_ringLock.Unlock();
}

void CLogMgr::QueueAside(const LogRecord& record) {
    uint8_t stamped[kStampBytes + kLogMaxEntryBytes];
    uint32_t size = record.EntrySize();
    {
        CLockGuard guard(m_ringLock);
        std::memcpy(stamped, &m_mainQueued, kStampBytes);
        std::memcpy(stamped + kStampBytes, &record.entry, size);
        if (m_sideRing.Write(stamped, kStampBytes + size)) {
            m_sideRing.markerPending = false;
        } else if (!m_sideRing.markerPending) {
            m_sideRing.PushMarker();
            m_sideRing.markerPending = true;
        }
    }
    Interrupt();
}

void CLogMgr::Interrupt() {
    m_writerSignal.Release(1);
}

// Waits for a posted entry, but only until the next periodic flush is due: the pass that follows a
// time-out takes nothing and flushes. The deadline is read on the program's clock; the wait itself
// runs in real time, so that the writer, which outlives any test's clock, never waits inside one.
void CLogMgr::Prepare() {
    uint32_t elapsed = platform::GetTickCount() - m_lastFlushTick;
    m_writerSignal.Acquire(elapsed >= kFlushIntervalMs ? 0 : kFlushIntervalMs - elapsed);
}

void CLogMgr::Dispatch(LogRecord& record) {
    if (record.entry.textLength > kLogTextBytes) record.entry.textLength = kLogTextBytes;
    record.entry.texts[record.entry.textLength] = '\0';
    record.ReadTexts();
    Shared guard(m_categoryLock);
    for (uint32_t i = 0; i < m_sinks.Count(); ++i) {
        LogSink* sink = m_sinks.GetAt(i);
        if (sink->Accepts(record.entry.category)) sink->Write(record.entry);
    }
}

bool CLogMgr::TakeAndDispatch() {
    LogRecord record;
    uint32_t n;
    {
        CLockGuard guard(m_ringLock);
        int32_t next = m_ring.NextSize();
        n = m_ring.Take(&record.entry, kLogMaxEntryBytes);
        if (next > 0) ++m_mainTaken;
        m_spaceEvent.Set();
    }
    if (n == 0) return false;
    Dispatch(record);
    return true;
}

bool CLogMgr::DrainSideRing(uint32_t taken) {
    bool any = false;
    for (int i = 0; i < kSideEntriesPerPass; ++i) {
        LogRecord record;
        uint32_t n = 0;
        {
            CLockGuard guard(m_ringLock);
            int32_t next = m_sideRing.NextSize();
            if (next == LogRing::kMarker) {
                n = m_sideRing.Take(&record.entry, kLogMaxEntryBytes);
            } else if (next > int32_t(kStampBytes)) {
                uint32_t stamp;
                m_sideRing.Peek(&stamp, kStampBytes);
                // Stamps count on from where the main count stood; the difference survives its wrap.
                if (int32_t(stamp - taken) > 0) return any;
                uint8_t stamped[kStampBytes + kLogMaxEntryBytes];
                n = m_sideRing.Take(stamped, sizeof(stamped));
                n = n > kStampBytes ? n - kStampBytes : 0;
                std::memcpy(&record.entry, stamped + kStampBytes, n);
            }
        }
        if (n == 0) return any;
        Dispatch(record);
        any = true;
    }
    return any;
}

void CLogMgr::FlushAll() {
    Shared guard(m_categoryLock);
    for (uint32_t i = 0; i < m_sinks.Count(); ++i)
        m_sinks.GetAt(i)->Flush();
}

uint32_t CLogMgr::MainTaken() {
    CLockGuard guard(m_ringLock);
    return m_mainTaken;
}

// A side record goes out once every main entry queued before it has; those queued after it wait.
void CLogMgr::DoWork() {
    DrainSideRing(MainTaken());
    if (TakeAndDispatch()) DrainSideRing(MainTaken());
    uint32_t now = platform::GetTickCount();
    if (now - m_lastFlushTick < kFlushIntervalMs) return;
    m_lastFlushTick = now;
    FlushAll();
}

int CLogMgr::OnThreadStart() {
    t_writerOf = this;
    m_spaceEvent.Set();
    return 1;
}

// Whatever is still queued is written before the thread ends; the files stay open for the records
// that are written directly from now on.
int CLogMgr::OnThreadEnd() {
    DrainQueued();
    return 1;
}

void CLogMgr::PauseBetweenPasses() {
    std::this_thread::yield();
}

CLogMgr::Category* CLogMgr::FindCategory(int32_t id) const {
    for (uint32_t i = 0; i < m_categories.Count(); ++i)
        if (m_categories.GetAt(i)->id == id) return m_categories.GetAt(i);
    return nullptr;
}

CLogMgr::Category* CLogMgr::FindCategoryByName(const char* name) const {
    for (uint32_t i = 0; i < m_categories.Count(); ++i)
        if (std::strcmp(m_categories.GetAt(i)->name, name) == 0) return m_categories.GetAt(i);
    return nullptr;
}

LogFileSink* CLogMgr::FindSinkByName(const char* name) const {
    for (uint32_t i = 0; i < m_sinks.Count(); ++i) {
        // Every sink the manager makes is a file sink.
        LogFileSink* sink = static_cast<LogFileSink*>(m_sinks.GetAt(i));
        if (sink->HasName(name)) return sink;
    }
    return nullptr;
}

int32_t CLogMgr::SinkIndex(int32_t sinkId) const {
    for (uint32_t i = 0; i < m_sinks.Count(); ++i)
        if (m_sinks.GetAt(i)->Id() == sinkId) return int32_t(i);
    return -1;
}

int32_t CLogMgr::AddCategoryLocked(const char* name) {
    if (Category* existing = FindCategoryByName(name)) return existing->id;
    char* copy = StrDup(name);
    if (copy == nullptr) return kNoCategory;
    Category* category = HeapNew<Category>(m_nextCategoryId, copy, platform::GetTickCount());
    if (category == nullptr) {
        ProgramFree(copy);
        return kNoCategory;
    }
    if (m_categories.Append(category) == CPtrArray::kFailed) {
        HeapDelete(category);
        return kNoCategory;
    }
    return m_nextCategoryId++;
}

int32_t CLogMgr::AddSinkLocked(const char* name, int32_t category) {
    LogFileSink* sink = HeapNew<LogFileSink>(name, m_nextSinkId, category, m_report);
    if (sink == nullptr) return -1;
    if (m_sinks.Append(sink) == CPtrArray::kFailed) {
        HeapDelete(sink);
        return -1;
    }
    return m_nextSinkId++;
}

int32_t CLogMgr::FindOrAddCategory(const char* name) {
    if (name == nullptr) return kNoCategory;
    Exclusive guard(m_categoryLock);
    return AddCategoryLocked(name);
}

int32_t CLogMgr::AddFileSink(const char* name, int32_t category) {
    if (name == nullptr) return -1;
    Exclusive guard(m_categoryLock);
    return AddSinkLocked(name, category);
}

int32_t CLogMgr::GetCategory(const char* name) {
    if (name == nullptr) return kNoCategory;
    Exclusive guard(m_categoryLock);
    int32_t id = AddCategoryLocked(name);
    if (id == kNoCategory) return kNoCategory;
    int32_t sinkId;
    if (LogFileSink* shared = FindSinkByName(name)) {
        shared->AddCategory(id);
        sinkId = shared->Id();
    } else {
        sinkId = AddSinkLocked(name, id);
    }
    Pair* pair = HeapNew<Pair>(Pair{id, sinkId});
    if (pair == nullptr) return kNoCategory;
    if (m_pairs.Append(pair) == CPtrArray::kFailed) {
        HeapDelete(pair);
        return kNoCategory;
    }
    return id;
}

// A sink still named by a pair, and the manager's "all" sink, stay.
LogSink* CLogMgr::DetachSinkIfUnused(int32_t sinkId) {
    for (uint32_t i = 0; i < m_pairs.Count(); ++i)
        if (m_pairs.GetAt(i)->sinkId == sinkId) return nullptr;
    int32_t at = SinkIndex(sinkId);
    if (at < 0 || m_sinks.GetAt(uint32_t(at))->AcceptsAll()) return nullptr;
    LogSink* sink = static_cast<LogSink*>(TakeAt(m_sinks, uint32_t(at)));
    sink->Detach();
    return sink;
}

void CLogMgr::ReleaseCategory(int32_t id) {
    LogSink* dead = nullptr;
    {
        Exclusive guard(m_categoryLock);
        for (uint32_t i = 0; i < m_pairs.Count(); ++i) {
            if (m_pairs.GetAt(i)->category != id) continue;
            int32_t sinkId = m_pairs.GetAt(i)->sinkId;
            m_pairs.RemoveAt(i);
            dead = DetachSinkIfUnused(sinkId);
            break;
        }
    }
    // Deleted outside the lock: closing the file may take a while, and the writer no longer sees it.
    HeapDelete(dead);
}

void CLogMgr::RemoveSink(int32_t sinkId) {
    LogSink* dead = nullptr;
    {
        Exclusive guard(m_categoryLock);
        int32_t at = SinkIndex(sinkId);
        if (at >= 0) dead = static_cast<LogSink*>(TakeAt(m_sinks, uint32_t(at)));
    }
    HeapDelete(dead);
}

const char* CLogMgr::GetCategoryName(int32_t id) {
    Shared guard(m_categoryLock);
    Category* category = FindCategory(id);
    return category ? category->name : kUnknownName;
}

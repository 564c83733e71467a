/*
 * Runs CLogMgr against files in a temporary folder and compares what ends up in them, record by
 * record, while the test controls the pace of the writer thread. The fixture installs
 * TestFileSystem as the file source, whose TestStream objects report record lines and flushes and
 * can hold the writer at a gate. A stalling test closes the gate, logs, waits for atGate and then
 * hands out permits. The globals carry the current log, file system and failing thread into plain
 * function hooks, so each is set before its hook or callback is installed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dqorutil/CDeviceReport.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CLogMgr.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/FileFunctions.h"
#include "dqorutil/ProgramDirectory.h"
#include "platform/fs/DeviceFiles.h"
#include "testsupport/FakeClock.h"
#include "testsupport/TempDir.h"

namespace {

// Upper bound of a wait, 20 seconds: a lost signal fails the test instead of hanging it, and a
// signal that comes ends the wait at once.
constexpr uint32_t kGenerousMs = 20000;
// The date, tick and difference columns of a line: what follows them is the same in every run.
constexpr size_t kVaryingColumns = 47;

// Streams that tell the test what the writer does with them: each flush is counted, and while the
// gate is closed every record line (they begin with the date's digits) waits for one permit.
class TestStream;

// Meeting point of the test thread and the writer: the streams it makes hold a pointer back to it.
// The map is guarded by the lock, the flags and the flush counter are atomic, and the rest are
// wait objects, because both threads use them at the same time.
class TestFileSystem final : public CFileSystem {
public:
    CFileStream* NewStream(const CWideString& path, int mode, int kind, uint32_t flags,
                           const uint32_t* sizes) override;
    CFileStream* OpenFileW(const char16_t* path, int mode, int kind, uint32_t flags,
                           const uint32_t* sizes) override {
        CWideString text;
        text.Assign(path);
        {
            std::lock_guard<std::mutex> guard(lock);
            // Counted before the file is opened, so an attempt that fails counts too. The lock is
            // let go before the real open.
            ++opens[text.GetNarrowText()];
        }
        return CFileSystem::OpenFileW(path, mode, kind, flags, sizes);
    }
    int Opens(const std::string& path) {
        std::lock_guard<std::mutex> guard(lock);
        // A path that was never opened gives 0, since the map creates the missing entry with that
        // value.
        return opens[path];
    }

    std::mutex lock;
    std::map<std::string, int> opens;
    std::atomic<int> flushes{0};
    platform::KernelEvent flushed{false, false};
    // Opening the gate does not free a line already waiting there: that line still needs a permit.
    // A test therefore clears this flag first and then releases one permit.
    std::atomic<bool> gateClosed{false};
    // One-shot: the next record line to pass the gate takes the flag and sends the event.
    std::atomic<bool> pressureOnNextLine{false};
    platform::KernelEvent atGate{false, false};
    CEventHandle permits{0, CEventHandle::kNoBound};
    // One count per record line written.
    CEventHandle linesWritten{0, CEventHandle::kNoBound};
};

class TestStream final : public CFileStream {
public:
    TestStream(TestFileSystem* fs, const CWideString& path, int mode, int kind, uint32_t flags,
               const uint32_t* sizes)
        : CFileStream(path, mode, kind, flags, sizes), m_fs(fs) {}
    uint32_t Write(const void* buffer, uint32_t count, uint32_t size) override {
        // The size is tested first because an empty write has no first byte to look at. The
        // overflow notice also counts as a record line, as its date is made of zeros.
        bool recordLine = count * size > 0 && std::isdigit(static_cast<const unsigned char*>(buffer)[0]);
        if (recordLine && m_fs->gateClosed.load()) {
            // Announced before waiting, so a test woken by atGate knows that this line is not yet
            // in the file.
            m_fs->atGate.Set();
            m_fs->permits.Acquire();
        }
        // Sent on the writer thread, as an allocation failing in the file code would.
        if (recordLine && m_fs->pressureOnNextLine.exchange(false))
            GetEventBus()->Send(CHeap::kMemoryPressureEvent, nullptr);
        uint32_t written = CFileStream::Write(buffer, count, size);
        // Released after the write, so a test that acquires it knows the line has reached the
        // stream, though not that it is on disk.
        if (recordLine) m_fs->linesWritten.Release(1);
        return written;
    }
    int Flush() override {
        int r = CFileStream::Flush();
        ++m_fs->flushes;
        // Set after the count and the real flush, so whoever is woken sees both done.
        m_fs->flushed.Set();
        return r;
    }

private:
    TestFileSystem* m_fs;
};

CFileStream* TestFileSystem::NewStream(const CWideString& path, int mode, int kind, uint32_t flags,
                                       const uint32_t* sizes) {
    return HeapNew<TestStream>(this, path, mode, kind, flags, sizes);
}

TestFileSystem* g_fs = nullptr;

CLogMgr* g_listenerLog = nullptr;
int32_t LogUnderPressure(uint32_t, CEventPayload*) {
    // Runs on whichever thread sends the event: the writer in one test, the thread registering a
    // category in another.
    g_listenerLog->Printf(CLogMgr::kCategoryMemory, kLogStatus, "Listener.cpp", 7, "memory is short");
    return 0;
}

std::thread::id g_failingThread;
std::atomic<bool> g_failOnce{false};
bool FailOnceOnThisThread(size_t) {
    // True lets the allocation go ahead. Other threads stop at the first comparison and so cannot
    // use up the flag; on the chosen thread the first call clears it and returns false, and later
    // calls return true.
    return std::this_thread::get_id() != g_failingThread || !g_failOnce.exchange(false);
}

std::string g_heapDirectory;
size_t TestHeapDirectory(char* buffer, size_t size) {
    // The terminator needs room too: a directory of 10 characters takes a buffer of 11, and with
    // 10 the answer is 0 and the buffer is left alone. On success the length is returned without
    // the terminator.
    if (g_heapDirectory.size() >= size) return 0;
    std::memcpy(buffer, g_heapDirectory.c_str(), g_heapDirectory.size() + 1);
    return g_heapDirectory.size();
}
CFileSystem* TestFileSystemSource() {
    return g_fs;
}

std::string Separator() {
    return std::string(80, '+') + "\r\n";
}

bool Waited(platform::WaitObject* object) {
    // A timeout gives false, as does any result other than the object being signalled.
    return platform::WaitForSingleObject(object, kGenerousMs) == platform::kWaitObject0;
}

// Each test makes its own CLogMgr as a local, so the log is destroyed, with its files closed,
// before TearDown removes the file system it writes through.
class CLogMgrConcurrent : public testing::Test {
protected:
    void SetUp() override {
        // Logs go to the program's folder, which the device mounts from the test's folder; the device
        // root lies elsewhere.
        platform::fs::SetDeviceRoot(dir.File("device"));
        SetProgramFileName(dir.File("trovela").c_str());
        g_fs = &fs;
        File_SetFileSystemSource(TestFileSystemSource);
    }
    void TearDown() override {
        // The source is removed before the pointer it hands out is cleared, and both before the
        // members of the fixture are destroyed.
        File_SetFileSystemSource(nullptr);
        g_fs = nullptr;
        SetProgramFileName(nullptr);
        platform::fs::SetDeviceRoot("");
    }

    // Rebuilds the text expected at the top of a log file from the fixture's own report, so it
    // fits only logs made with that report.
    std::string Header() {
        CWideString text;
        report.BuildDeviceReport(text);
        return std::string(text.GetNarrowText()) + "\r\n" + Separator() + BuildIdentificationText() + "\r\n" +
               Separator() + "\r\n";
    }
    // The record lines of a log file, each without its varying columns and its line end.
    std::vector<std::string> Records(const std::string& name) {
        std::string text = dir.Read(name + ".log");
        std::string header = Header();
        // A mismatch is reported but reading goes on, since a fatal assertion cannot be used in a
        // function that returns a value.
        EXPECT_EQ(text.compare(0, header.size(), header), 0) << name << ": the header comes first";
        std::vector<std::string> records;
        // A text no longer than the header gives an empty list. A last line without a line end is
        // still taken, and stepping 2 past its end finishes the loop.
        for (size_t at = header.size(); at < text.size();) {
            size_t end = text.find("\r\n", at);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(at, end - at);
            // A line too short to have all the columns is kept whole, so it shows up in the
            // comparison instead of throwing from substr.
            records.push_back(line.size() > kVaryingColumns ? line.substr(kVaryingColumns) : line);
            at = end + 2;
        }
        return records;
    }
    // A file without content counts as absent.
    bool Exists(const std::string& name) { return dir.Read(name + ".log").size() > 0; }
    // The device path a log file is opened by.
    static std::string DevicePath(const std::string& name) {
        char folder[kProgramDirectorySlashBytes];
        GetProgramDirectorySlash(folder);
        return folder + name + ".log";
    }

    testsupport::TempDir dir;
    TestFileSystem fs;
    CDeviceReport report{nullptr};
};

} // namespace

TEST_F(CLogMgrConcurrent, RecordsReachAllAndTheirCategorysFileOnly) {
    // Both runs write to the same folder; only the second run's text, "run 1 planned", may remain.
    for (int run = 0; run < 2; ++run) {
        CLogMgr log(&report);
        int32_t route = log.GetCategory("route");
        EXPECT_EQ(route, CLogMgr::kFirstFreeCategory);
        EXPECT_EQ(log.GetCategory("traffic"), CLogMgr::kFirstFreeCategory + 1);
        EXPECT_EQ(log.GetCategory("ui"), CLogMgr::kCategoryUi) << "a fixed name keeps its id";
        EXPECT_STREQ(log.GetCategoryName(CLogMgr::kCategoryGeneral), "GENERAL");
        EXPECT_STREQ(log.GetCategoryName(77), "UNKNOWN");

        log.Printf(route, kLogInfo, "src/trip/Planner.cpp", 40, "run %d planned", run);
        log.Printf(route, kLogBrief, nullptr, 0, "brief");
        log.Printf(route, 6, "Planner.cpp", 41, "level six");
        // Level 6 has no name but is written as UNKNOWN, while 7 is dropped: the limit lies
        // between them.
        log.Printf(route, 7, "Planner.cpp", 42, "level seven is not written");
        log.Printf(77, kLogError, "Planner.cpp", 43, "unknown category");
        log.Printf(CLogMgr::kCategoryGeneral, kLogWarning, "Planner.cpp", 44, "general");
    }
    // Category and level are each padded to 14 characters: "[route]" has 7 and gets 7 spaces,
    // "<BRIEF>" likewise. The source path is cut to its last part, and a null file leaves out the
    // place altogether.
    std::vector<std::string> route = {
        "[route]       <INFO>        \"run 1 planned\" (@ Planner.cpp:40)",
        "[route]       <BRIEF>       \"brief\"",
        "[route]       <UNKNOWN>     \"level six\" (@ Planner.cpp:41)",
    };
    EXPECT_EQ(Records("route"), route) << "the second run truncated the first run's file";
    std::vector<std::string> all = route;
    all.push_back("[UNKNOWN]     <ERROR>       \"unknown category\" (@ Planner.cpp:43)");
    all.push_back("[GENERAL]     <WARNING>     \"general\" (@ Planner.cpp:44)");
    EXPECT_EQ(Records("all"), all);
    EXPECT_FALSE(Exists("traffic")) << "a sink that never had a record leaves no file";
    EXPECT_FALSE(Exists("GENERAL"));
    EXPECT_FALSE(Exists("memory"));
}

TEST_F(CLogMgrConcurrent, TwoRegistrationsOfOneNameWriteOneFileUntruncated) {
    {
        CLogMgr log(&report);
        int32_t first = log.GetCategory("WebService");
        log.Printf(first, kLogInfo, "Weather.cpp", 1, "weather request");
        // Waits until the writer has begun on the first record before the name is registered
        // again. A second registration that reopened the file would then show as two opens or a
        // lost first line.
        ASSERT_TRUE(fs.linesWritten.Acquire(kGenerousMs));
        int32_t second = log.GetCategory("WebService");
        EXPECT_EQ(second, first);
        log.Printf(second, kLogInfo, "Fuel.cpp", 2, "fuel request");
        log.ReleaseCategory(second); // the other registration still uses the file
        log.Printf(first, kLogInfo, "Weather.cpp", 3, "weather reply");
    }
    EXPECT_EQ(fs.Opens(DevicePath("WebService")), 1);
    std::vector<std::string> expected = {
        "[WebService]  <INFO>        \"weather request\" (@ Weather.cpp:1)",
        "[WebService]  <INFO>        \"fuel request\" (@ Fuel.cpp:2)",
        "[WebService]  <INFO>        \"weather reply\" (@ Weather.cpp:3)",
    };
    EXPECT_EQ(Records("WebService"), expected);
}

TEST_F(CLogMgrConcurrent, ReleasingTheLastRegistrationClosesTheFile) {
    CLogMgr log(&report);
    int32_t id = log.GetCategory("download");
    log.Printf(id, kLogInfo, "Http.cpp", 1, "started");
    ASSERT_TRUE(fs.linesWritten.Acquire(kGenerousMs));
    log.ReleaseCategory(id);
    // The file is read while the log still lives, so ReleaseCategory must have closed it by the
    // time it returns.
    EXPECT_EQ(Records("download").size(), 1u) << "closed, so everything is on disk";
    log.Printf(id, kLogInfo, "Http.cpp", 2, "only in all");
    ASSERT_TRUE(fs.linesWritten.Acquire(kGenerousMs));
    EXPECT_EQ(Records("download").size(), 1u);
    // Logging with the released id must not open the file again, which would also have truncated
    // it.
    EXPECT_EQ(fs.Opens(DevicePath("download")), 1);
}

namespace {

// A device with a name outside ASCII, whose report therefore has fewer characters than UTF-8 bytes.
class AccentedDevice final : public DeviceFacts {
public:
    void GetAppVersion(CWideString& version) override { version.Assign(u"1.0"); }
    bool GetPlatformType(char16_t*, int32_t) override { return false; }
    bool GetDeviceName(char16_t* buffer, int32_t size) override {
        const std::u16string name = u"Gerät für Küche";
        // The size counts UTF-16 units with the terminator: this name of 15 needs at least 16. It
        // takes 18 bytes in UTF-8, because three of its letters need two bytes each.
        if (int32_t(name.size()) >= size) return false;
        std::memcpy(buffer, name.c_str(), (name.size() + 1) * sizeof(char16_t));
        return true;
    }
    bool GetDeviceId(char*, int32_t) override { return false; }
    int32_t GetCpuInfo(uint32_t*, uint32_t*, uint32_t*, uint32_t*) override { return -1; }
    int32_t GetOsName(int32_t*, char*, int32_t) override { return -1; }
    bool GetMemorySizes(uint64_t*, uint64_t*) override { return false; }
    int32_t GetDisplayMetrics(int32_t*, int32_t*, int32_t*) override { return 0; }
};

} // namespace

// The header holds the whole UTF-8 form of the report: as many bytes as it has characters would cut
// off the end of its lower frame.
TEST_F(CLogMgrConcurrent, AReportOutsideAsciiIsWrittenWhole) {
    AccentedDevice device;
    CDeviceReport accented(&device);
    {
        CLogMgr log(&accented);
        log.Printf(CLogMgr::kCategoryGeneral, kLogInfo, "a.cpp", 1, "one");
    }
    CWideString report;
    accented.BuildDeviceReport(report);
    const std::string whole = report.GetNarrowText();
    // Makes sure the two lengths really differ; with equal ones the test could not tell a cut
    // header from a whole one.
    ASSERT_GT(whole.size(), size_t(report.GetLength()));
    ASSERT_NE(whole.find("DeviceName = Gerät für Küche\r\n"), std::string::npos);
    // Built by hand because Header() uses the fixture's report, not the one of this device.
    const std::string header = whole + "\r\n" + Separator();
    EXPECT_EQ(dir.Read("all.log").compare(0, header.size(), header), 0);
}

// The writer is held at the first record's line while the ring is filled; then one caller's record is
// too big for the room the writer makes by taking one entry. The writer is let on one entry at a
// time, so each retry of the caller is seen.
TEST_F(CLogMgrConcurrent, AStalledWriterBlocksTheCallerAndTheOverflowNoticeLandsInOrder) {
    constexpr int32_t kGeneral = CLogMgr::kCategoryGeneral;
    const std::string small(80, 's'); // entries of 152 bytes
    const std::string big(492, 'B');  // the largest entry, 564 bytes
    std::vector<std::string> expected;
    {
        CLogMgr log(&report);
        // Closed before the first record is logged, so the writer cannot slip past it.
        fs.gateClosed = true;
        int size = log.Printf(kGeneral, kLogInfo, "t.cpp", 1, "%s", small.c_str());
        // Printf returns the bytes the entry takes in the ring, here 72 more than its text; the
        // counts below rest on that.
        ASSERT_EQ(size, 152);
        expected.push_back(small);
        ASSERT_TRUE(Waited(&fs.atGate)) << "the writer has taken the first record and waits";

        int fitting = int(CLogMgr::kRingBytes - 1) / size;
        for (int i = 0; i < fitting; ++i) {
            // The four digits replace four letters, so the text stays 80 long and the entry 152
            // bytes, while each record can be told apart when the order is checked.
            std::string text = std::to_string(1000 + i) + small.substr(4);
            log.Printf(kGeneral, kLogInfo, "t.cpp", 1, "%s", text.c_str());
            expected.push_back(text);
        }
        // A marker for the place of the notice: after the records that fitted and before the one
        // that had to wait.
        expected.push_back("NOTICE");
        expected.push_back(big);

        // Cleared before the thread starts, so the wait below can only see the big record's
        // caller.
        log.CallerWaitingEvent().Reset();
        // Manual reset: it has to stay set after the wait on both objects, because the loop
        // condition reads it again.
        platform::KernelEvent bigDone(true, false);
        std::thread caller([&] {
            log.Printf(kGeneral, kLogInfo, "t.cpp", 1, "%s", big.c_str());
            bigDone.Set();
        });
        ASSERT_TRUE(Waited(&log.CallerWaitingEvent())) << "the full ring blocks the caller";
        int steps = 0;
        while (!bigDone.IsSet()) {
            // Must come before the permit. Cleared afterwards, it could wipe out the signal of a
            // retry that had already happened.
            log.CallerWaitingEvent().Reset();
            // GENERAL records go to all.log alone, so one permit lets through one entry; the
            // writer then takes the next one and stops at the gate again.
            fs.permits.Release(1);
            ASSERT_TRUE(Waited(&fs.atGate));
            platform::WaitObject* either[] = {&log.CallerWaitingEvent(), &bigDone};
            // Either the caller found the room still too small and waits again, or its record went
            // in.
            ASSERT_NE(platform::WaitForMultipleObjects(2, either, false, kGenerousMs),
                      platform::kWaitTimeout);
            ++steps;
        }
        caller.join();
        // Two entries free 304 bytes, and with the less than 152 left over at the end that stays
        // below the 564 needed. The third brings the freed room to 456, which is enough together
        // with that remainder.
        EXPECT_EQ(steps, 3) << "three entries taken before the big one fits";
        // Cleared before the permit is released, or the writer could stop at the next line with no
        // permit left for it.
        fs.gateClosed = false;
        fs.permits.Release(1); // for the line waiting at the gate
        log.Printf(kGeneral, kLogInfo, "t.cpp", 1, "after");
        expected.push_back("after");
    }
    std::vector<std::string> records = Records("all");
    ASSERT_EQ(records.size(), expected.size());
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        if (expected[i] == "NOTICE") {
            EXPECT_EQ(records[i],
                      "[LOGMGR]      <!OVERFLOW!>  \"The log was full: callers waited, nothing was "
                      "dropped.\" (@ :0)")
                << "every record is there, so the notice claims no loss";
            continue;
        }
        EXPECT_EQ(records[i], "[GENERAL]     <INFO>        \"" + expected[i] + "\" (@ t.cpp:1)");
    }
    std::string text = dir.Read("all.log");
    EXPECT_NE(text.find("00/00/0000 00:00:00.000           0          0 [LOGMGR]"), std::string::npos)
        << "the notice carries no time";
}

// Once the writer has ended, a record is written on the caller's thread, after what was queued, into
// the files the writer had open.
TEST_F(CLogMgrConcurrent, RecordsLoggedAfterTheWriterEndedAreWrittenByTheCaller) {
    {
        CLogMgr log(&report);
        log.Printf(CLogMgr::kCategoryUi, kLogInfo, "t.cpp", 1, "queued");
        // True means the writer has ended, so the next record cannot be picked up by it.
        ASSERT_TRUE(log.Stop(true));
        log.Printf(CLogMgr::kCategoryUi, kLogInfo, "t.cpp", 2, "after the writer");
    }
    std::vector<std::string> expected = {
        "[ui]          <INFO>        \"queued\" (@ t.cpp:1)",
        "[ui]          <INFO>        \"after the writer\" (@ t.cpp:2)",
    };
    EXPECT_EQ(Records("ui"), expected);
    EXPECT_EQ(Records("all"), expected);
    EXPECT_EQ(fs.Opens(DevicePath("all")), 1) << "the file stays open rather than being truncated";
}

// A manager whose writer thread could not be made writes every record itself, also when there are
// more than the ring holds.
TEST_F(CLogMgrConcurrent, WithoutAWriterThreadNoRecordIsDropped) {
    bool pools = CHeap::PoolsInUse();
    // The fault hook sits on the process heap; the pools are switched off so that allocations go
    // there.
    CHeap::SetPoolsInUse(false);
    const std::string text(80, 'r');
    int logged = 0;
    {
        g_failingThread = std::this_thread::get_id();
        g_failOnce = true;
        // The writer's thread object is the first thing the manager allocates.
        CHeap::SetProcessHeapFaultHook(FailOnceOnThisThread);
        CLogMgr log(&report);
        // Taken out right after construction, so the hook covers the constructor and nothing
        // later.
        CHeap::SetProcessHeapFaultHook(nullptr);
        ASSERT_EQ(log.Thread(), nullptr);
        int size = log.Printf(CLogMgr::kCategoryGeneral, kLogInfo, "t.cpp", 1, "%s", text.c_str());
        // The first call has already logged one record and given the size, so the loop starts at 1
        // and the total is this number.
        logged = 2 * int(CLogMgr::kRingBytes) / size;
        for (int i = 1; i < logged; ++i)
            log.Printf(CLogMgr::kCategoryGeneral, kLogInfo, "t.cpp", 1, "%s", text.c_str());
    }
    CHeap::SetPoolsInUse(pools);
    std::vector<std::string> records = Records("all");
    EXPECT_EQ(records.size(), size_t(logged)) << "twice what the ring holds";
    for (const std::string& record : records)
        EXPECT_EQ(record, "[GENERAL]     <INFO>        \"" + text + "\" (@ t.cpp:1)");
}

// A record logged on the writer thread while the ring is full would wait for the writer itself: here
// a memory-pressure listener logs while the writer's file code runs it.
TEST_F(CLogMgrConcurrent, TheWriterThreadLogsIntoAFullRingWithoutWaiting) {
    constexpr int32_t kGeneral = CLogMgr::kCategoryGeneral;
    CEventBus* bus = GetEventBus();
    ASSERT_NE(bus, nullptr);
    const uint32_t pressure = CHeap::kMemoryPressureEvent;
    int fitting = 0;
    {
        CLogMgr log(&report);
        g_listenerLog = &log;
        // Added once g_listenerLog points to the log, since the callback uses that pointer without
        // a check.
        bus->AddCallback(LogUnderPressure, &pressure, 1);
        fs.gateClosed = true;
        int size = log.Printf(kGeneral, kLogInfo, "t.cpp", 1, "first");
        // The first record has left the ring by now, so the ones that follow fill it completely.
        ASSERT_TRUE(Waited(&fs.atGate));
        fitting = int(CLogMgr::kRingBytes - 1) / size;
        for (int i = 0; i < fitting; ++i)
            log.Printf(kGeneral, kLogInfo, "t.cpp", 1, "first");
        // Set while the writer waits inside Write: it reads this flag directly after getting its
        // permit, so the flag has to be there before the permit is released.
        fs.pressureOnNextLine = true;
        fs.gateClosed = false;
        fs.permits.Release(1);
    }
    // Removed after the log's scope, because the writer may still be sending the event while the
    // log is being destroyed.
    bus->RemoveCallback(LogUnderPressure);
    std::vector<std::string> records = Records("all");
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records.back(), "[memory]      <STATUS>      \"memory is short\" (@ Listener.cpp:7)")
        << "after every record queued before it";
    // The records in the ring, the one held at the gate and the listener's own make the 2 extra.
    EXPECT_EQ(records.size(), size_t(fitting + 2)) << "nothing lost";
}

// Registration holds the categories exclusively while it allocates; an allocation failing there runs
// the memory-pressure listeners on that thread, and their log call must not wait for the writer.
TEST_F(CLogMgrConcurrent, AMemoryPressureListenerLogsDuringRegistration) {
    CEventBus* bus = GetEventBus();
    ASSERT_NE(bus, nullptr);
    g_heapDirectory = dir.Path() + "/";
    // Sends the heap's failure report, MemCover.txt, into the test's folder, where it is read at
    // the end.
    CHeap::SetProgramDirectorySource(TestHeapDirectory);
    const uint32_t pressure = CHeap::kMemoryPressureEvent;
    bool pools = CHeap::PoolsInUse();
    CHeap::SetPoolsInUse(false);
    {
        CLogMgr log(&report);
        g_listenerLog = &log;
        bus->AddCallback(LogUnderPressure, &pressure, 1);
        g_failingThread = std::this_thread::get_id();
        g_failOnce = true;
        // Installed after the log is built and removed before the last Printf, so the failure can
        // fall only inside GetCategory.
        CHeap::SetProcessHeapFaultHook(FailOnceOnThisThread);
        int32_t id = log.GetCategory("pressure");
        CHeap::SetProcessHeapFaultHook(nullptr);
        bus->RemoveCallback(LogUnderPressure);
        EXPECT_FALSE(g_failOnce) << "an allocation failed inside the registration";
        // The registration still succeeds, and with the first free id: the failed allocation costs
        // neither the category nor a number.
        EXPECT_EQ(id, CLogMgr::kFirstFreeCategory);
        log.Printf(id, kLogInfo, "t.cpp", 2, "registered");
    }
    CHeap::SetPoolsInUse(pools);
    CHeap::SetProgramDirectorySource(nullptr);
    std::vector<std::string> expected = {
        "[memory]      <STATUS>      \"memory is short\" (@ Listener.cpp:7)",
        "[pressure]    <INFO>        \"registered\" (@ t.cpp:2)",
    };
    EXPECT_EQ(Records("all"), expected);
    EXPECT_NE(dir.Read("MemCover.txt").find("General Alloc Failure"), std::string::npos);
}

TEST_F(CLogMgrConcurrent, FilesAreFlushedOnceTheFlushIntervalHasPassed) {
    // Declared outside the log's scope so that it outlives the writer thread, which takes its time
    // from it.
    testsupport::FakeClock clock;
    {
        CLogMgr log(&report);
        log.Printf(CLogMgr::kCategoryUi, kLogInfo, "t.cpp", 1, "one");
        ASSERT_TRUE(fs.linesWritten.Acquire(kGenerousMs));
        ASSERT_TRUE(fs.linesWritten.Acquire(kGenerousMs)) << "in all.log and ui.log";
        // One millisecond short of the interval: writing the second record must not cause a flush
        // yet.
        clock.Advance(CLogMgr::kFlushIntervalMs - 1);
        log.Printf(CLogMgr::kCategoryUi, kLogInfo, "t.cpp", 2, "two");
        // Both lines of the second record are awaited before the flush count is read, so the
        // writer has had its chance to flush too early.
        ASSERT_TRUE(fs.linesWritten.Acquire(kGenerousMs));
        ASSERT_TRUE(fs.linesWritten.Acquire(kGenerousMs));
        EXPECT_EQ(fs.flushes.load(), 0) << "not yet due";
        clock.Advance(1); // due now: the writer flushes without waiting for another record
        ASSERT_TRUE(Waited(&fs.flushed));
        EXPECT_EQ(Records("all").size(), 2u) << "on disk before the files close";
    }
}

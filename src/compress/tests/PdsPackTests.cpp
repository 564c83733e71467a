#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestData.h"
#include "compress/EntryWriter.h"
#include "compress/PackServices.h"
#include "compress/api/CompressBuffer.h"
#include "compress/api/PdsPack.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/FileFunctions.h"
#include "dqorutil/ProgressHandle.h"
#include "platform/fs/DeviceFiles.h"
#include "testsupport/ModuleLog.h"
#include "testsupport/TempDir.h"

namespace {

const std::string kSignature = "\xCF\xAE\x99\xE4\x01\x20\xB0\xCE\x16\x16\x88";
// The functions take device paths, resolved under the test's folder with names matched ignoring case:
// the pack is written on the host as "downloads/in.pds" and named differently here.
const std::string kPackHostName = "downloads/in.pds";
const std::string kPackDevicePath = "\\Downloads\\IN.pds";
const std::string kOut = "\\out";

// Application events the unpacking sent through event 1 of the bus.
std::vector<uint32_t> g_events;
int32_t RecordAppEvent(uint32_t id, CEventPayload* payload) {
    if (id == kEventToApplication && payload && payload->kind == kPayloadAppEvent)
        g_events.push_back(static_cast<AppEventPayload*>(payload)->code);
    return 0;
}

std::string U32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

struct Entry {
    std::string name;
    std::string data;
};

// A pack made by hand from its format, so the reader is not tested only against our own writer.
std::string MakePack(const std::vector<Entry>& entries) {
    std::string body;
    for (const Entry& e : entries)
        body += U32(uint32_t(e.name.size())) + e.name + U32(uint32_t(e.data.size())) + e.data;
    const std::string pack = kSignature + body + kSignature;
    return pack + U32(uint32_t(pack.size() + 4));
}

CWideString Wide(const std::string& s) {
    CWideString w;
    w.AssignNarrow(s.c_str(), int32_t(s.size()));
    return w;
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// What the unpacking reports through its handle's callback, which also answers the cancel question.
struct Reports {
    std::vector<int32_t> ranges;
    std::vector<int32_t> advances;
    std::vector<std::u16string> titles;
    size_t cancelAfterAdvances = 0;
    bool cancelled = false;
};
Reports g_reports;

int32_t Report(int32_t code, int32_t value, const char16_t* text) {
    switch (code) {
    case kProgressRangeSet:
        g_reports.ranges.push_back(value);
        break;
    case kProgressAdvanced:
        g_reports.advances.push_back(value);
        if (g_reports.cancelAfterAdvances > 0 && g_reports.advances.size() >= g_reports.cancelAfterAdvances)
            g_reports.cancelled = true;
        break;
    case kProgressTitle:
        g_reports.titles.emplace_back(text);
        break;
    case kProgressAskCancelled:
        return g_reports.cancelled ? 1 : 0;
    default:
        break;
    }
    return 0;
}

class PdsPack : public testing::Test {
protected:
    void SetUp() override {
        g_events.clear();
        g_reports = Reports{};
        platform::fs::SetDeviceRoot(dir.Path());
        File_SetFileSystemSource(&Files);
    }
    void TearDown() override {
        if (CEventBus* bus = GetEventBus()) bus->SetAppHook(nullptr);
        File_SetFileSystemSource(nullptr);
        platform::fs::SetDeviceRoot("");
    }
    static CFileSystem* Files() {
        static CFileSystem fs;
        return &fs;
    }
    // The unpacking's log lines go to the utility module's log manager, from here on in the test's
    // folder, which stays the device root.
    void WatchLog() {
        log = std::make_unique<testsupport::ModuleLog>(dir);
        CEventBus* bus = GetEventBus();
        ASSERT_NE(bus, nullptr);
        bus->SetAppHook(RecordAppEvent);
    }
    // The messages of the file "otadata.log", after checking that each is an error record of the
    // category "otadata" and that the file of "all" has it too.
    std::vector<std::string> OtaLog() {
        std::vector<std::string> messages;
        for (const testsupport::LogLine& line : log->Lines("otadata")) {
            EXPECT_EQ(line.category, "otadata");
            EXPECT_EQ(line.level, "ERROR");
            messages.push_back(line.message);
        }
        std::vector<std::string> inAll;
        for (const testsupport::LogLine& line : log->Lines("all"))
            if (line.category == "otadata") inAll.push_back(line.message);
        EXPECT_EQ(inAll, messages);
        return messages;
    }
    int Unpack(const std::string& packBytes, const ProgressHandle& progress = ProgressHandle()) {
        packPath = dir.Write(kPackHostName, packBytes);
        return Comp_UnpackFiles(Wide(kPackDevicePath), Wide(kOut), progress);
    }
    int Pack(const std::vector<std::string>& names) {
        std::vector<std::unique_ptr<CWideString>> owned;
        CDynArray<CWideString*> list;
        for (const std::string& n : names) {
            owned.push_back(std::make_unique<CWideString>(Wide(n)));
            list.Append(owned.back().get());
        }
        return Comp_PackFiles(Wide("src"), list, Wide("\\Made\\pack.pds"));
    }

    testsupport::TempDir dir;
    std::unique_ptr<testsupport::ModuleLog> log;
    std::string packPath;
};

} // namespace

TEST_F(PdsPack, PacksAndUnpacksAFolderWithSubfolders) {
    const std::string big(2500000, 'x');
    dir.Write("src/top.txt", "top");
    dir.Write("src/maps/eu/de.bin", big);
    dir.Write("src/empty", "");
    ASSERT_EQ(Pack({"top.txt", "Maps\\EU\\de.bin", "empty"}), 1);
    const std::string pack = dir.Read("Made/pack.pds");
    EXPECT_EQ(pack, MakePack({{"top.txt", "top"}, {"Maps\\EU\\de.bin", big}, {"empty", ""}}))
        << "names as listed, sources found ignoring case";

    WatchLog();
    {
        ProgressHandle progress("unpack", &Report);
        // The title is the content-update screen's: the unpacking shares its progress and leaves it.
        progress.SetTitle(u"Content update");
        g_reports.titles.clear();
        ASSERT_EQ(Unpack(pack, progress), 1);
        EXPECT_EQ(dir.Read("out/top.txt"), "top");
        EXPECT_TRUE(dir.Read("out/Maps/EU/de.bin") == big) << "2500000 bytes in sub-folders";
        EXPECT_TRUE(Exists(dir.File("out/empty")));
        EXPECT_FALSE(Exists(packPath)) << "an unpacked pack is deleted";
        EXPECT_EQ(g_events, std::vector<uint32_t>{packservices::kEventUnpackStarted});
        EXPECT_EQ(g_reports.ranges, std::vector<int32_t>{int32_t(pack.size())});
        EXPECT_EQ(progress.GetPosition(), int32_t(pack.size() - 1)) << "the caller's progress object";
        // 2500000 bytes in chunks of 131072: 19 whole ones and 9632 bytes.
        std::vector<int32_t> expected(1, 3);
        expected.insert(expected.end(), 19, 131072);
        expected.push_back(9632);
        EXPECT_EQ(g_reports.advances, expected);
        EXPECT_TRUE(g_reports.titles.empty());
        EXPECT_TRUE(progress.GetProgress()->Title().EqualsText(u"Content update"));
    }
    EXPECT_EQ(OtaLog(), std::vector<std::string>{"Comp_UnpackFiles: " + kPackDevicePath + " Successful"});
}

// Names are bounded only by the pack's entry area, when packing and when unpacking: whatever we pack
// we can unpack. This one is over 1 KB long, in folders of ordinary length.
TEST_F(PdsPack, ALongNameThatPacksAlsoUnpacks) {
    std::string name;
    while (name.size() < 1500)
        name += "folder" + std::to_string(name.size()) + "/";
    name += "file";
    dir.Write("src/" + name, "deep");
    ASSERT_EQ(Pack({name}), 1);
    const std::string pack = dir.Read("Made/pack.pds");
    EXPECT_EQ(pack, MakePack({{name, "deep"}}));
    EXPECT_EQ(Unpack(pack), 1);
    EXPECT_EQ(dir.Read("out/" + name), "deep");
    EXPECT_FALSE(Exists(packPath));
}

TEST_F(PdsPack, EmptyListAndMissingFile) {
    ASSERT_EQ(Pack({}), 1);
    const std::string empty = dir.Read("Made/pack.pds");
    EXPECT_EQ(empty, kSignature + kSignature + U32(26));
    EXPECT_EQ(Unpack(empty), 1);
    EXPECT_FALSE(Exists(packPath));

    dir.Write("src/a", "A");
    dir.Write("src/c", "C");
    EXPECT_EQ(Pack({"a", "missing", "c"}), 0);
    EXPECT_EQ(dir.Read("Made/pack.pds"), MakePack({{"a", "A"}}))
        << "finished and valid up to the missing file";
}

TEST_F(PdsPack, InvalidPacksAreRejectedAndDeleted) {
    const std::string good = MakePack({{"a", "A"}});
    std::string badSize = good;
    badSize[badSize.size() - 1] ^= 1;
    std::string badHeader = good;
    badHeader[0] ^= 1;
    std::string badTrailer = good;
    badTrailer[badTrailer.size() - 6] ^= 1;
    struct Case {
        std::string bytes;
        const char* text;
    } cases[] = {{badHeader, "header mismatch"},
                 {badTrailer, "trailer mismatch"},
                 {badSize, "size mismatch"},
                 {kSignature + "short", "trailer mismatch"}};
    WatchLog();
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        EXPECT_EQ(Unpack(c.bytes), 0) << c.text;
        expected.push_back("UnPack: Invalid PDS File - " + kPackDevicePath + " - " + c.text);
        expected.push_back("Comp_UnpackFiles: " + kPackDevicePath + " Failed");
        EXPECT_FALSE(Exists(dir.File("out/a"))) << c.text;
        EXPECT_FALSE(Exists(packPath)) << c.text;
    }
    EXPECT_TRUE(g_events.empty()) << "an invalid pack is not announced";
    EXPECT_EQ(OtaLog(), expected);
}

// Names are outside input: nothing may land outside the destination folder.
TEST_F(PdsPack, UnsafeNamesAreRefused) {
    const char* names[] = {"../escape", "a/../../escape",      "/abs", "\\abs",
                           "c:escape",  "dir\\..\\..\\escape", "",     "trailing/"};
    for (const char* name : names) {
        EXPECT_EQ(Unpack(MakePack({{"ok", "1"}, {name, "bad"}})), 0) << name;
        EXPECT_FALSE(Exists(dir.File("escape"))) << name;
        EXPECT_FALSE(Exists(packPath)) << name;
    }
    EXPECT_EQ(Unpack(MakePack({{std::string("a\0b", 3), "bad"}})), 0) << "a NUL byte";
    EXPECT_FALSE(Exists(dir.File("out/a")));
    char out[16];
    EXPECT_TRUE(CheckEntryName("a\\b..c/..d", 10, out, sizeof out));
    EXPECT_STREQ(out, "a/b..c/..d");

    // The program's own paths are device paths too: none reaches above the device root.
    CDynArray<CWideString*> none;
    EXPECT_EQ(Comp_PackFiles(Wide("src"), none, Wide("..\\outside.pds")), 0);
    EXPECT_FALSE(Exists(dir.Path() + "/../outside.pds"));
    dir.Write(kPackHostName, MakePack({{"a", "A"}}));
    EXPECT_EQ(Comp_UnpackFiles(Wide(kPackDevicePath), Wide("..\\outside"), ProgressHandle()), 0);
    EXPECT_FALSE(Exists(dir.Path() + "/../outside"));
}

// Links in the destination, however named (the folder's names match ignoring case), and a link planted
// at the temporary name, are never written through.
TEST_F(PdsPack, NeverWritesThroughASymbolicLink) {
    const std::string victim = dir.Write("victim/file", "keep");
    mkdir(dir.File("out").c_str(), 0755);
    ASSERT_EQ(symlink(dir.File("victim").c_str(), dir.File("out/linkdir").c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), dir.File("out/linkfile").c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), dir.File("out/planted.unpacking").c_str()), 0);
    for (const char* name : {"linkdir/file", "LinkDir/file", "linkdir/sub/file"}) {
        EXPECT_EQ(Unpack(MakePack({{name, "evil"}})), 0) << name;
        EXPECT_EQ(dir.Read("victim/file"), "keep") << name;
        EXPECT_FALSE(Exists(dir.File("victim/sub"))) << name;
    }
    EXPECT_EQ(Unpack(MakePack({{"LINKFILE", "new"}, {"planted", "also new"}})), 1)
        << "the links themselves are replaced";
    EXPECT_EQ(dir.Read("victim/file"), "keep");
    EXPECT_EQ(dir.Read("out/linkfile"), "new");
    EXPECT_EQ(dir.Read("out/planted"), "also new");
    EXPECT_FALSE(Exists(dir.File("out/planted.unpacking")));
}

// On the device names that differ only in case name one file: an entry replaces the file that is there
// and lands in the folders that are there, instead of beside them.
TEST_F(PdsPack, EntriesReplaceFilesNamedIgnoringCase) {
    dir.Write("out/Maps/de.bin", "old");
    EXPECT_EQ(Unpack(MakePack({{"maps/DE.BIN", "new"}})), 1);
    EXPECT_EQ(dir.Read("out/Maps/de.bin"), "new");
    EXPECT_FALSE(Exists(dir.File("out/maps")));
    EXPECT_FALSE(Exists(dir.File("out/Maps/DE.BIN")));
}

// A cancelled unpack is a failure, says so, keeps the pack, and leaves no half-written file in place of
// the one that was there.
TEST_F(PdsPack, CancellationFailsAndKeepsOldFiles) {
    WatchLog();
    dir.Write("out/big", "old contents");
    {
        ProgressHandle progress("unpack", &Report);
        g_reports.cancelAfterAdvances = 1;
        EXPECT_EQ(Unpack(MakePack({{"big", std::string(300000, 'n')}}), progress), 0);
        EXPECT_EQ(dir.Read("out/big"), "old contents");
        EXPECT_FALSE(Exists(dir.File("out/big.unpacking")));
        EXPECT_TRUE(Exists(packPath));

        g_reports = Reports{};
        g_reports.cancelled = true;
        EXPECT_EQ(Unpack(MakePack({{"x", "1"}}), progress), 0);
        EXPECT_TRUE(Exists(packPath));
        EXPECT_FALSE(Exists(dir.File("out/x")));
        EXPECT_TRUE(g_reports.ranges.empty()) << "cancelled before it began";
    }
    EXPECT_EQ(OtaLog(), (std::vector<std::string>{"Comp_UnpackFiles: " + kPackDevicePath + " Cancelled",
                                                  "Comp_UnpackFiles: " + kPackDevicePath + " Cancelled"}));
}

// The user interface holds the unpacking paused while it asks whether to cancel, then cancels through
// its own handle on the same progress. Whether the cancel comes before the unpacking starts to wait
// or while it waits, nothing is unpacked and the pack stays.
TEST_F(PdsPack, ConcurrentCancelOfAPausedUnpackingKeepsThePack) {
    WatchLog();
    {
        ProgressHandle screen("content update");
        ASSERT_NE(screen.GetProgress(), nullptr);
        screen.GetProgress()->ResumeEvent().Reset();
        const std::string pack = MakePack({{"x", "1"}});
        int result = -1;
        std::thread worker([&] { result = Unpack(pack, ProgressHandle("content update")); });
        screen.Cancel();
        worker.join();
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(Exists(packPath));
        EXPECT_FALSE(Exists(dir.File("out/x")));
        EXPECT_TRUE(g_events.empty());
    }
    EXPECT_EQ(OtaLog(), std::vector<std::string>{"Comp_UnpackFiles: " + kPackDevicePath + " Cancelled"});
}

TEST_F(PdsPack, EntryLengthsPastTheAreaFail) {
    std::string pack = MakePack({{"a", "AAAA"}});
    pack[kSignature.size() + 4 + 1] = 100; // data length 100 in an area of 9 bytes
    EXPECT_EQ(Unpack(pack), 0);
    EXPECT_FALSE(Exists(dir.File("out/a")));
}

namespace {

std::string Record(const std::string& name, const std::string& data, bool corrupt = false) {
    std::vector<uint8_t> area(data.size() + 64);
    const uint32_t p =
        Comp_CompressBuffer(area.data(), uint32_t(area.size()), reinterpret_cast<const uint8_t*>(data.data()),
                            uint32_t(data.size()));
    std::string packed(reinterpret_cast<const char*>(area.data()), p);
    if (corrupt) packed[6] = 0x07; // block type 3
    return U32(uint32_t(data.size())) + U32(p) + U32(uint32_t(name.size())) + name + packed;
}

} // namespace

TEST_F(PdsPack, FileSetSkipsBadRecords) {
    const std::string set = Record("one", "first file") + Record("two", "second file", true) +
                            Record("sub\\three", std::string(50000, 't')) + Record("../escape", "x") +
                            // Claims 4 GB from a few bytes: skipped before anything is allocated.
                            U32(0xFFFFFFF0u) + U32(8) + U32(1) + "h" +
                            std::string("\x08\x00\x00\x00\x00\x00\x03\x00", 8);
    const std::string path = dir.Write("import/set.bin", set);
    uint32_t count = 99;
    uint32_t total = 99;
    EXPECT_EQ(Comp_DecompressFile("\\Import\\SET.bin", "\\dest", &count, &total), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(total, 10u + 50000u);
    EXPECT_EQ(dir.Read("dest/one"), "first file");
    EXPECT_EQ(dir.Read("dest/sub/three"), std::string(50000, 't'));
    EXPECT_FALSE(Exists(dir.File("dest/two")));
    EXPECT_FALSE(Exists(dir.File("dest/h")));
    EXPECT_FALSE(Exists(dir.File("escape")));
    EXPECT_FALSE(Exists(path));

    const std::string torn = dir.Write("torn.bin", Record("a", "A").substr(0, 14));
    EXPECT_EQ(Comp_DecompressFile("torn.bin", "dest2", &count, &total), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(Exists(torn));
}

// Writes that fail (here: the file size limit of a child process) fail the operation: a partial pack is
// deleted, and an entry that could not be written whole does not replace the file that was there.
TEST_F(PdsPack, FailedWritesFailAndLeaveNothingHalfDone) {
    dir.Write("src/big", std::string(20000, 'b'));
    dir.Write("out/big", "old contents");
    const std::string pack = MakePack({{"big", std::string(20000, 'n')}});
    dir.Write(kPackHostName, pack);
    auto child = [&] {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {8000, 8000};
        setrlimit(RLIMIT_FSIZE, &limit);
        const bool packFailed = Pack({"big"}) == 0 && !Exists(dir.File("Made/pack.pds"));
        GetEventBus()->SetAppHook(RecordAppEvent);
        const bool unpackFailed =
            Comp_UnpackFiles(Wide(kPackDevicePath), Wide(kOut), ProgressHandle()) == 0 &&
            dir.Read("out/big") == "old contents" && !Exists(dir.File("out/big.unpacking")) &&
            g_events == std::vector<uint32_t>{86, 88};
        std::_Exit(packFailed && unpackFailed ? 0 : 1);
    };
    EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
}

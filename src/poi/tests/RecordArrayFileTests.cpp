/*
 * Runs RecordArrayFile and the version and set files of POISetInfo against real files in a
 * temporary folder, and compares both the answers and the bytes on disk. The tests write files
 * through the host path and let the classes open them as \set. Two kinds of failure are brought
 * about: UnopenableFiles makes opens fail while it exists, and a hook in ConfigFileIo makes a save
 * fail before its rename. Both act through global state, so they have to be taken back before the
 * next test.
 */
#include "poi/RecordArrayFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "POITestSupport.h"
#include "config/ConfigFileIo.h"
#include "poi/POIGnxRecord.h"
#include "poi/POIInfRecord.h"
#include "poi/POILocRecord.h"
#include "poi/POISetFiles.h"
#include "poi/POISetInfo.h"

namespace {

using poitest::U;
using poitest::W;

// Read by the hook at each save, so a test can let one save fail and the next succeed without
// changing the hook.
bool g_fail = false;
bool FailBeforeRename(const char*) {
    return g_fail;
}

// Opens of this file system fail while it stands, as a file the user may not read does.
class UnopenableFiles final : public CFileSystem {
public:
    UnopenableFiles() {
        // The source is a plain function without captures, so it finds the object through the
        // static s_current. Only one such object may exist at a time.
        File_SetFileSystemSource([]() -> CFileSystem* { return s_current; });
        s_current = this;
    }
    ~UnopenableFiles() override {
        // The source is removed before s_current is cleared, so it is not asked while it would
        // answer null.
        File_SetFileSystemSource(nullptr);
        s_current = nullptr;
    }
    CFileStream* OpenFileW(const char16_t*, int, int, uint32_t, const uint32_t*) override { return nullptr; }

private:
    static inline UnopenableFiles* s_current = nullptr;
};

class RecordFileTest : public poitest::PlacesFixture {
protected:
    // The fault hook is global and would reach the saves of later tests, also when a test ended
    // early at an ASSERT.
    void TearDown() override {
        ConfigFileIo::SetSaveFaultHook(nullptr);
        g_fail = false;
        PlacesFixture::TearDown();
    }
    std::string Host(const std::string& name) const { return m_dir.File("set/" + name); }
    std::string Read(const std::string& name) const {
        std::ifstream in(Host(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void Write(const std::string& name, const std::string& bytes) const { m_dir.Write("set/" + name, bytes); }
    // One record in its stored form of 12 bytes. Only the first field varies, so it tells which
    // record was read.
    static std::string Gnx(int32_t first) {
        uint8_t b[12];
        POIGnxRecord{first, 0, 1, 1}.Write(b);
        return std::string(reinterpret_cast<char*>(b), 12);
    }
    // Init only names the file and SetWritable decides about edits; neither loads the records, so
    // the tests start with an unloaded object.
    template <class T> void Open(RecordArrayFile<T>& file, const char16_t* name, bool writable = true) {
        file.Init(W(u"\\set"), W(name));
        file.SetWritable(writable);
    }
};

TEST_F(RecordFileTest, ReadsGoThroughAWindowAndIgnoreATailShorterThanARecord) {
    std::string bytes;
    for (int i = 0; i < 40; ++i)
        bytes += Gnx(i);
    // 100 bytes are 8 records of 12 bytes and a tail of 4 bytes, which is not counted.
    Write("poi.gnx", bytes.substr(0, 100));
    RecordArrayFile<POIGnxRecord> short100;
    Open(short100, u"poi.gnx");
    EXPECT_EQ(short100.GetCount(), 8u);
    short100.Destroy();

    Write("poi.gnx", bytes);
    RecordArrayFile<POIGnxRecord> file;
    Open(file, u"poi.gnx");
    POIGnxRecord r;
    // The last argument is the size of the window: reading record 3 brings in 3 to 22, which
    // Refills counts as one read.
    ASSERT_EQ(file.ReadAt(3, r, 20), 1);
    EXPECT_EQ(r.firstPOI, 3);
    EXPECT_EQ(file.Refills(), 1u);
    ASSERT_EQ(file.ReadAt(22, r, 20), 1);
    EXPECT_EQ(file.Refills(), 1u) << "inside the window [3, 23)";
    ASSERT_EQ(file.ReadAt(25, r, 20), 1);
    EXPECT_EQ(r.firstPOI, 25);
    EXPECT_EQ(file.Refills(), 2u) << "refilled at 25";
    ASSERT_EQ(file.ReadAt(26, r, 20), 1);
    EXPECT_EQ(r.firstPOI, 26);
    EXPECT_EQ(file.Refills(), 2u) << "26 reads nothing new";
    // An unloaded object answers 1 past the end and hands out a default record. Once loaded it
    // answers 0, as the last check of this test shows with index 40.
    ASSERT_EQ(file.ReadAt(45, r, 20), 1);
    EXPECT_EQ(r.firstPOI, 0) << "past the end: the default record";

    ASSERT_TRUE(file.Load());
    const uint32_t refills = file.Refills();
    ASSERT_EQ(file.ReadAt(3, r, 20), 1);
    EXPECT_EQ(r.firstPOI, 3);
    EXPECT_EQ(file.Refills(), refills) << "a loaded object never reads";
    EXPECT_EQ(file.ReadAt(40, r, 20), 0);
}

TEST_F(RecordFileTest, AMissingFileIsNotLookedForUntilAWriteCreatesIt) {
    RecordArrayFile<POILocRecord> file;
    file.Init(W(u"\\set\\new"), W(u"poi.loc"));
    file.SetWritable(true);
    POILocRecord r;
    EXPECT_EQ(file.ReadAt(0, r, 20), 0);
    EXPECT_FALSE(file.IsAvailable());
    // The file appears behind the object's back. The failed first read is remembered, so the count
    // stays 0.
    m_dir.Write("set/new/poi.loc", std::string(8, '\0'));
    EXPECT_EQ(file.GetCount(), 0u) << "not tried again";
    // File and folder both go, so the append below has to create the folder as well.
    std::filesystem::remove(m_dir.File("set/new/poi.loc"));
    std::filesystem::remove(m_dir.File("set/new"));
    EXPECT_EQ(file.Append(POILocRecord{5, -1}), 1);
    ASSERT_EQ(file.ReadAt(0, r, 20), 1);
    EXPECT_EQ(r.x, 5);
    EXPECT_EQ(r.y, -1) << "y goes through the shifted word and back";
    EXPECT_EQ(file.GetCount(), 1u);
}

// A file that is there but does not open is no empty file: an append and a save must not replace it.
TEST_F(RecordFileTest, AFileThatDoesNotOpenIsNeverSavedOver) {
    std::string bytes;
    for (int i = 0; i < 40; ++i)
        bytes += Gnx(i);
    Write("poi.gnx", bytes);
    RecordArrayFile<POIGnxRecord> file;
    Open(file, u"poi.gnx");
    {
        // The braces set how long opens fail: the load and the append happen inside, the save
        // after files open again.
        UnopenableFiles refuse;
        EXPECT_FALSE(file.Load());
        EXPECT_EQ(file.GetCount(), 0u);
        file.Append(POIGnxRecord{99, 0, 0, 0});
    }
    file.Save(true);
    EXPECT_EQ(Read("poi.gnx"), bytes);
    // 40 and not 41: the record appended while the file could not be opened is not kept.
    EXPECT_EQ(file.GetCount(), 40u) << "tried again once it opens";

    m_dir.Write("set/version.dat", "Data Version: 0.9\nNotes: kept\n");
    POISetInfo info(kPOISetKindMain, 0);
    info.SetDirectory(W(u"\\set"));
    info.dataVersion = W(u"2.0");
    {
        // WriteVersionFile has to read the old lines to keep them, so it must give up when it
        // cannot open the file, or the Notes line would be lost.
        UnopenableFiles refuse;
        EXPECT_FALSE(info.WriteVersionFile());
    }
    EXPECT_EQ(Read("version.dat"), "Data Version: 0.9\nNotes: kept\n");
}

TEST_F(RecordFileTest, EditsOnUnloadedAndReadOnlyObjects) {
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes += Gnx(i);
    Write("poi.gnx", bytes);
    RecordArrayFile<POIGnxRecord> readOnly;
    Open(readOnly, u"poi.gnx", false);
    POIGnxRecord r{9, 9, 9, 9};
    EXPECT_FALSE(readOnly.Clear());
    EXPECT_EQ(readOnly.Insert(0, &r, 1), -1);
    EXPECT_EQ(readOnly.Remove(0, 1), -1);
    EXPECT_EQ(readOnly.Append(r), -1);
    ASSERT_TRUE(readOnly.Load());
    // Saving a read-only object succeeds as long as there is nothing to write.
    EXPECT_TRUE(readOnly.Save(true)) << "nothing modified";
    readOnly.Destroy();

    RecordArrayFile<POIGnxRecord> file;
    Open(file, u"poi.gnx");
    // On an unloaded object an edit is complete in itself: load, insert, save, unload. The 4
    // records become 5, which makes 60 bytes.
    EXPECT_EQ(file.Insert(1, &r, 1), 1) << "loaded, changed and saved at once";
    EXPECT_FALSE(file.IsLoaded());
    EXPECT_EQ(Read("poi.gnx").size(), 60u);
    // The answer is the number of records removed.
    EXPECT_EQ(file.Remove(0, 5), 5);
    EXPECT_FALSE(std::filesystem::exists(Host("poi.gnx"))) << "a file whose records all went is deleted";
    EXPECT_EQ(file.Remove(0, 1), -1) << "nothing left to remove";
}

TEST_F(RecordFileTest, AWriteThatFailsLeavesTheOldFileAndTheObjectModified) {
    Write("poi.gnx", Gnx(1) + Gnx(2));
    const std::string before = Read("poi.gnx");
    RecordArrayFile<POIGnxRecord> file;
    Open(file, u"poi.gnx");
    ASSERT_TRUE(file.Load());
    // On a loaded object the append stays in memory until Save, so the file still holds 2 records
    // here.
    ASSERT_EQ(file.Append(POIGnxRecord{3, 0, 0, 0}), 1);
    // The hook is called just before the rename, the last moment at which the old file is still in
    // place under its name.
    ConfigFileIo::SetSaveFaultHook(FailBeforeRename);
    g_fail = true;
    EXPECT_FALSE(file.Save(true));
    EXPECT_EQ(Read("poi.gnx"), before);
    EXPECT_TRUE(file.IsModified());
    EXPECT_TRUE(file.IsLoaded());
    g_fail = false;
    // The object kept its records and its modified mark, so the same call can simply be repeated:
    // 3 records of 12 bytes are 36.
    EXPECT_TRUE(file.Save(true));
    EXPECT_EQ(Read("poi.gnx").size(), 36u);
}

TEST_F(RecordFileTest, VersionLinesAreReplacedInPlaceOrPutInFront) {
    struct Case {
        std::u16string text;
        std::u16string result;
    };
    // The three cases: no such line, so it goes in front; a line in the middle, replaced where it
    // stands; and a last line without a line break, which gets one.
    const Case cases[] = {
        {u"Other: x\n", u"Grid Data: G\nOther: x\n"},
        {u"A: 1\nGrid Data: old\nB: 2\n", u"A: 1\nGrid Data: G\nB: 2\n"},
        {u"A: 1\nGrid Data: old", u"A: 1\nGrid Data: G\n"},
    };
    for (const Case& c : cases) {
        CWideString text = W(c.text.c_str());
        POISetInfo_ReplaceLine(text, u"Grid Data:", W(u"G"));
        EXPECT_EQ(U(text), c.result);
    }
    m_dir.Write("set/version.dat", "Data Version: 0.9\nNotes: kept\n");
    POISetInfo info(kPOISetKindMain, 0);
    info.SetDirectory(W(u"\\set"));
    info.dataVersion = W(u"2.0");
    info.gridData = W(u"A.B.C.D.2");
    ASSERT_TRUE(info.WriteVersionFile());
    // The data version is replaced in place and Notes is kept. The lines the file did not have
    // come in front, with an empty value where the info has none.
    EXPECT_EQ(Read("version.dat"), "Product Name: \nData Format: \nGrid Data: A.B.C.D.2\nData Version: 2.0\nNotes: kept\n");
    POISetInfo back(kPOISetKindMain, 0);
    back.SetDirectory(W(u"\\set"));
    back.ReadVersionFile();
    EXPECT_EQ(U(back.gridData), u"A.B.C.D.2");
    EXPECT_EQ(U(back.dataVersion), u"2.0");
}

TEST_F(RecordFileTest, TheSetFileRoundTripsAndOtherVersionsAreIgnored) {
    POISetInfo info(kPOISetKindMain, 0);
    info.SetDirectory(W(u"\\set"));
    info.type = 2;
    info.editable = 1;
    info.keyCategory = 700;
    info.storedValue = 0x01020304;
    // Each of these letters takes 2 bytes in UTF-8, so the 300 letters need 600 bytes, far more
    // than the name field holds.
    info.displayName = W(std::u16string(300, u'\u00fc').c_str());
    ASSERT_TRUE(info.WriteSetFile());
    const std::string bytes = Read("poi.set");
    ASSERT_EQ(bytes.size(), 281u);
    // The lowest byte comes first: of 0x01020304 the byte at offset 15 is 0x04.
    EXPECT_EQ(bytes[15], '\x04') << "the stored value at its unaligned offset";
    POISetInfo back(kPOISetKindNone, -1);
    back.SetDirectory(W(u"\\set"));
    ASSERT_TRUE(back.ReadSetFile());
    EXPECT_EQ(back.kind, kPOISetKindMain);
    EXPECT_EQ(back.keyCategory, 700);
    EXPECT_EQ(U(back.displayName), std::u16string(129, u'\u00fc')) << "258 bytes: 259 would cut a character";

    std::string v4 = bytes;
    // The first byte of the file is its version.
    v4[0] = 4;
    for (const std::string& bad : {v4, std::string()}) {
        Write("poi.set", bad);
        POISetInfo ignored(kPOISetKindNone, -1);
        ignored.SetDirectory(W(u"\\set"));
        EXPECT_FALSE(ignored.ReadSetFile());
        // A refused file leaves the object as it was.
        EXPECT_EQ(ignored.kind, kPOISetKindNone);
    }
    Write("poi.set", bytes.substr(0, 280)); // the last name byte missing: read as zero
    POISetInfo cut(kPOISetKindNone, -1);
    cut.SetDirectory(W(u"\\set"));
    EXPECT_TRUE(cut.ReadSetFile());

    // The stored number has 16 bits. Values that do not fit, such as 70000 or -1, become 0xFFFF
    // instead of being cut to another house number.
    EXPECT_EQ(POIInfRecord::StoredHouseNumber(70000), 0xFFFF);
    EXPECT_EQ(POIInfRecord::StoredHouseNumber(-1), 0xFFFF);
    EXPECT_EQ(POIInfRecord::StoredHouseNumber(12), 12);
    // The key holds the first two letters in upper case, the first in the high byte: "ab" gives
    // 0x41 and 0x42. A missing letter counts as zero.
    EXPECT_EQ(POINameKey("ab"), 0x4142u);
    EXPECT_EQ(POINameKey("z"), 0x5A00u);
    EXPECT_EQ(POINameKey(""), 0u);
}

} // namespace

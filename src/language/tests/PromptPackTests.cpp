/*
 * Builds small prompt packs in a temporary device root and checks how PromptPack opens them, finds
 * names and reads bytes, with ClipHash tested on its own at the end. A test hands entries to
 * Write, or raw index and data images to WriteFiles; both leave an index and a data file under the
 * base path that Open takes. Reads then come from the data image in memory or from the file, and a
 * result with owned set must be given back with ReleaseBytes. The device root and the shared
 * DQorUtil reference must be in place before a pack is opened, so the fixture sets them up and
 * undoes them.
 */
#include "language/PromptPack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dqorutil/DQorUtil.h"
#include "dqorutil/MemoryBudget.h"
#include "dqorutil/WideLiteral.h"
#include "platform/fs/DeviceFiles.h"
#include "testsupport/TempDir.h"
#include "tools/packwriter/PackWriter.h"

namespace {

using packwriter::Entry;
using packwriter::IndexRecord;

// The record with another size field, its bytes unchanged.
std::string WithSizeField(std::string record, uint32_t size) {
    // The size field is the record's first four bytes, lowest byte first: 400 is 0x190 and becomes
    // 90 01 00 00.
    for (int i = 0; i < 4; ++i)
        record[size_t(i)] = char((size >> (8 * i)) & 0xFF);
    return record;
}

// A null result and an empty entry both give "", so tests that must see a refused read compare
// bytes with nullptr instead.
std::string Text(const PromptPackData& data) {
    return data.bytes != nullptr ? std::string(reinterpret_cast<const char*>(data.bytes), data.length) : "";
}

using wideliteral::Wide;

class PromptPackTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::fs::SetDeviceRoot(m_dir.Path());
        DQorUtil::Instance().AddRef();
    }
    void TearDown() override {
        // The budget belongs to the shared instance, so sizes set by one test are put back to 0
        // before the reference goes; otherwise they could reach the next test.
        if (MemoryBudget* budget = DQorUtil::Instance().GetMemoryBudget()) budget->SetConfiguredSizes(0, 0);
        DQorUtil::Instance().Release();
        platform::fs::SetDeviceRoot("");
    }

    // The pack "\voice\Standard" (device path) from the images given.
    void WriteFiles(const std::string& index, const std::string& data) {
        // This file comes first so that the directory "voice" is there when the pack files are
        // written into it.
        m_dir.Write("voice/keep", "");
        // A failed ASSERT leaves only this helper; the test that called it runs on.
        ASSERT_TRUE(packwriter::WritePackFiles(m_dir.File("voice/Standard"), index, data));
    }
    void Write(const std::vector<Entry>& entries) {
        std::string index;
        std::string data;
        packwriter::BuildPack(entries, &index, &data);
        WriteFiles(index, data);
    }

    // The base path has no extension: the pack adds its own for each of its two files, such as
    // ".dat" for the data.
    const CWideString m_base = Wide(u"\\voice\\Standard");
    testsupport::TempDir m_dir;
};

TEST_F(PromptPackTest, EntriesAreFoundInAnyCaseFromMemoryOrFromTheFile) {
    Write({{"leftturn.ogg", "LEFT"}, {"Then.ogg", "then-bytes"}, {"empty.ogg", ""}});
    // Both ways of reading must give the same answers; only DataInMemory and owned may differ
    // between the passes.
    for (bool noMemory : {false, true}) {
        PromptPack pack;
        ASSERT_TRUE(pack.Open(m_base, noMemory));
        EXPECT_EQ(pack.RecordCount(), 3u);
        EXPECT_EQ(pack.DataInMemory(), !noMemory);
        for (const char* name : {"leftturn.ogg", "LEFTTURN.OGG", "LeftTurn.ogg"}) {
            ASSERT_NE(pack.Find(name), nullptr) << name;
            EXPECT_EQ(pack.Find(name), pack.Find("leftturn.ogg")) << "the same record";
        }
        PromptPackData then = pack.Read("then.OGG");
        EXPECT_EQ(Text(then), "then-bytes");
        EXPECT_EQ(then.owned, noMemory) << "a block of its own only when read from the file";
        then.ReleaseBytes();
        EXPECT_EQ(pack.Read("empty.ogg").length, 0u);
        EXPECT_EQ(pack.Read("leftturn").length, 0u) << "names carry their extension";
        EXPECT_EQ(pack.Find("missing.ogg"), nullptr);
    }
}

TEST_F(PromptPackTest, AfterReleasingTheDataImageReadsComeFromTheFile) {
    Write({{"a.ogg", "first"}, {"b.ogg", "second"}});
    PromptPack pack;
    ASSERT_TRUE(pack.Open(m_base, false));
    // This result is not owned, so its text is compared before ReleaseData drops the image and is
    // not touched afterwards.
    PromptPackData before = pack.Read("b.ogg");
    EXPECT_FALSE(before.owned);
    EXPECT_EQ(Text(before), "second");
    pack.ReleaseData();
    EXPECT_FALSE(pack.DataInMemory());
    PromptPackData after = pack.Read("b.ogg");
    EXPECT_TRUE(after.owned);
    EXPECT_EQ(Text(after), "second");
    after.ReleaseBytes();
}

TEST_F(PromptPackTest, TheSmallestDevicesReadEveryEntryFromTheFile) {
    Write({{"a.ogg", "first"}});
    // A device of 1 MB is of tier 0.
    DQorUtil::Instance().GetMemoryBudget()->SetConfiguredSizes(1024, 1024);
    PromptPack pack;
    ASSERT_TRUE(pack.Open(m_base, false));
    // Open was called with noMemory false, yet the data stays in the file: the small budget
    // overrules the caller. The sizes must therefore be set before Open.
    EXPECT_FALSE(pack.DataInMemory());
    PromptPackData data = pack.Read("a.ogg");
    EXPECT_EQ(Text(data), "first");
    data.ReleaseBytes();
}

// Index images that come with content updates: each keeps the names before its fault.
TEST_F(PromptPackTest, TheIndexWalkStopsOrSkipsAtBadRecords) {
    // Both good records lie within these ten bytes, a on 0 to 1 and b on 2 to 4, so a name that is
    // not found is down to the index alone.
    const std::string data = "0123456789";
    const std::string a = IndexRecord("a.ogg", 0, 2);
    const std::string b = IndexRecord("b.ogg", 2, 3);
    struct Case {
        const char* what;
        std::string index;
        std::vector<const char*> found;
        std::vector<const char*> missing;
    };
    // The 16-byte record keeps four characters of its name, "unte", after 12 bytes of header. Read
    // on, the name would take in the low byte of b's size, 0x14 or 20, and end at the zero after
    // it; that is why "unte\x14" must be missing too. An 8-byte record cannot even hold the
    // header. A wrong size that still leads to the next record costs one name, while a size of 0
    // or one past the end leaves no next record to go to.
    const Case cases[] = {
        {"a record running past the end ends the walk", a + WithSizeField(b, 400), {"a.ogg"},
         {"b.ogg"}},
        {"the index cut inside a record", a + b.substr(0, b.size() - 2), {"a.ogg"}, {"b.ogg"}},
        {"a record size of 0 ends the walk", a + WithSizeField(IndexRecord("x", 0, 0), 0) + b,
         {"a.ogg"}, {"b.ogg"}},
        // Without the skip the name would read on into the size field of the record after it.
        {"a name without its terminator inside the record is skipped",
         a + IndexRecord("unterminated.ogg", 0, 1, 16) + b, {"a.ogg", "b.ogg"}, {"unterminated.ogg", "unte\x14"}},
        {"a record too short for its header is skipped", a + IndexRecord("", 0, 0, 8) + b,
         {"a.ogg", "b.ogg"}, {""}},
        {"fewer than four bytes left", a + std::string("\x10\0", 2), {"a.ogg"}, {}},
        {"an empty index", "", {}, {"a.ogg"}},
    };
    for (const Case& c : cases) {
        WriteFiles(c.index, data);
        PromptPack pack;
        // Open succeeds for every case, even the empty index: a bad record costs names, not the
        // pack.
        ASSERT_TRUE(pack.Open(m_base, false)) << c.what;
        for (const char* name : c.found)
            EXPECT_NE(pack.Find(name), nullptr) << c.what << ": " << name;
        for (const char* name : c.missing)
            EXPECT_EQ(pack.Find(name), nullptr) << c.what << ": " << name;
    }
}

TEST_F(PromptPackTest, AnEntryWhoseRangeLeavesTheDataAnswersNothing) {
    // With ten bytes of data, inside.ogg ends at 6 + 4 = 10, exactly the end, and is allowed;
    // past.ogg would end at 12. The end of far.ogg, 0xFFFFFFF0 + 0x20, does not fit 32 bits and
    // wraps to 0x10.
    const std::string index = IndexRecord("inside.ogg", 6, 4) + IndexRecord("past.ogg", 8, 4) +
                              IndexRecord("far.ogg", 0xFFFFFFF0u, 0x20) + IndexRecord("huge.ogg", 0, 0xF0000000u);
    WriteFiles(index, "0123456789");
    for (bool noMemory : {false, true}) {
        PromptPack pack;
        ASSERT_TRUE(pack.Open(m_base, noMemory));
        PromptPackData inside = pack.Read("inside.ogg");
        EXPECT_EQ(Text(inside), "6789");
        inside.ReleaseBytes();
        EXPECT_EQ(pack.Read("past.ogg").bytes, nullptr) << noMemory;
        EXPECT_EQ(pack.Read("far.ogg").bytes, nullptr) << noMemory;
        // No block of nearly 4 GB is taken for it first.
        EXPECT_EQ(pack.Read("huge.ogg").bytes, nullptr) << noMemory;
    }
}

TEST_F(PromptPackTest, WithoutItsIndexThePackIsInvalidAndWithoutItsDataReadsNothing) {
    // Nothing has been written yet, so there is no index to open; Find on such a pack answers
    // null.
    PromptPack missing;
    EXPECT_FALSE(missing.Open(m_base, false));
    EXPECT_FALSE(missing.IsValid());
    EXPECT_EQ(missing.Find("a.ogg"), nullptr);

    WriteFiles(IndexRecord("a.ogg", 0, 1), "x");
    // Only the data file goes. The index alone keeps the pack valid and its names found, and the
    // missing data shows first in Read.
    std::remove(m_dir.File("voice/Standard.dat").c_str());
    PromptPack noData;
    EXPECT_TRUE(noData.Open(m_base, false));
    EXPECT_NE(noData.Find("a.ogg"), nullptr);
    EXPECT_EQ(noData.Read("a.ogg").bytes, nullptr);
    noData.Close();
    EXPECT_FALSE(noData.IsValid());
    EXPECT_EQ(noData.Find("a.ogg"), nullptr);
}

// The places expected fit 0, n/3, 2n/3 and n - 1 in whole division: for n = 7 they are 0, 2, 4 and
// 6, so the dots of "x.y.z.w" do not count.
TEST(ClipHashTest, MixesTheLengthWithUpToFourCharacters) {
    EXPECT_EQ(ClipHash(Wide(u"")), 0u);
    // n = 1: c(0) stands at all three places, and there is no last-character term.
    EXPECT_EQ(ClipHash(Wide(u"a")), 1u ^ 0x61u ^ 0x6100u ^ 0x610000u);
    // n = 2: c(0), c(0) << 8, c(1) << 16, c(1) << 24.
    EXPECT_EQ(ClipHash(Wide(u"ab")), 2u ^ 0x61u ^ 0x6100u ^ 0x620000u ^ 0x62000000u);
    // n = 7: c(0) 'x', c(2) 'y', c(4) 'z', c(6) 'w'.
    EXPECT_EQ(ClipHash(Wide(u"x.y.z.w")), 7u ^ 0x78u ^ 0x7900u ^ 0x7A0000u ^ 0x77000000u);
}

} // namespace

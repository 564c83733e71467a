// Image packs read back from index and data files written byte by byte here or by the imagepack writer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ImagePackBuild.h"
#include "SurfaceMgrTestRig.h"
#include "dqorutil/CHeap.h"
#include "grfxengine/ImageCache.h"
#include "grfxengine/ImagePack.h"
#include "testsupport/ImageFixtures.h"

using namespace mgrtest;

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the low bytes of value with the least significant first, so Le(out, 0x0104, 2) adds 04
// 01. Bits above the requested byte count are dropped.
void Le(Bytes& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// One record; length 0 means the record's own size, and a name without its terminator leaves it off.
Bytes Record(const std::string& name, uint32_t offset, uint32_t size, uint16_t flags = 0, uint8_t cls = 0,
             uint32_t length = 0, bool terminated = true) {
    Bytes r;
    // The fields written below come to 20 bytes before the name, so this sum is the true size as
    // long as kNameOffset is 20. "alpha" with its terminator gives 20 + 5 + 1 = 26.
    const uint32_t own = uint32_t(ImagePack::kNameOffset + name.size() + (terminated ? 1 : 0));
    // Because 0 selects the computed size, a record whose length field really holds 0 cannot be
    // made here and has to be spelled out as bytes.
    Le(r, length ? length : own, 4);
    Le(r, offset, 4);
    Le(r, size, 4);
    Le(r, flags, 2);
    r.push_back(cls);
    // This zero byte fills offset 15, which puts the two 16-bit sizes at offsets 16 and 18 and the
    // name at 20.
    r.push_back(0);
    // Every record made here is 16 wide and 24 high; the first test reads the pair back to see
    // that the two are not swapped.
    Le(r, 16, 2);
    Le(r, 24, 2);
    r.insert(r.end(), name.begin(), name.end());
    if (terminated) r.push_back(0);
    return r;
}

// The parts follow each other without padding, so a reader can find the next record only through
// the length of the one before.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Write() puts files below the settings device's directory, and Base() names the same pair as a
// device path without extension. Each test gets a fresh fixture and so starts without pack files
// of its own.
class ImagePackTest : public ::testing::Test {
protected:
    // A null data pointer leaves p.dat unwritten instead of writing it empty. Call this before
    // constructing a pack on Base(), as the tests query the pack straight after its construction.
    void Write(const Bytes& index, const Bytes* data) {
        m_settings.Dir().Write("skin/p.inx", std::string(index.begin(), index.end()));
        if (data) m_settings.Dir().Write("skin/p.dat", std::string(data->begin(), data->end()));
    }
    static CWideString Base() {
        CWideString base;
        base.AssignNarrow("\\skin\\p");
        return base;
    }
    // The lookup key is the name together with flags and class. The defaults ask for 0 and 0, so a
    // record stored with other values is not found through them.
    static const PackIndexRecord* Find(const ImagePack& pack, const char* name, int16_t flags = 0, uint8_t cls = 0) {
        PackIndexRecord key;
        key.name = name;
        key.flags = flags;
        key.displayClass = cls;
        return pack.Find(key);
    }
    SettingsDevice m_settings;
};

} // namespace

TEST_F(ImagePackTest, ALastRecordRunningPastTheEndIsSkippedAndEarlierOnesFound) {
    const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8};
    Bytes last = Record("gamma", 0, 1);
    // "gamma" announces 26 bytes, and 23 are left after the cut.
    last.resize(last.size() - 3); // cut short: its length field says more than is there
    Write(Join({Record("alpha", 0, 4), Record("beta", 4, 4, 0x04, 1), last}), &data);
    ImagePack pack(Base());
    ASSERT_TRUE(pack.Loaded());
    EXPECT_EQ(pack.RecordCount(), 2u);
    EXPECT_NE(Find(pack, "alpha"), nullptr);
    const PackIndexRecord* beta = Find(pack, "beta", 0x04, 1);
    ASSERT_NE(beta, nullptr);
    EXPECT_EQ(beta->dataOffset, 4u);
    EXPECT_EQ(beta->width, 16);
    EXPECT_EQ(beta->height, 24);
    EXPECT_EQ(Find(pack, "beta"), nullptr) << "flags and class are part of the key";
    EXPECT_EQ(Find(pack, "gamma"), nullptr);
}

TEST_F(ImagePackTest, TheLaterOfTwoEqualKeysWinsAndOtherCasesAreFound) {
    const Bytes data(16, 0);
    // The names differ only in case and the data offsets are 0 and 8, so the offset tells which of
    // the two records was kept.
    Write(Join({Record("Arrow", 0, 4), Record("arrow", 8, 4)}), &data);
    ImagePack pack(Base());
    for (const char* asked : {"arrow", "ARROW", "aRrOw"}) {
        const PackIndexRecord* found = Find(pack, asked);
        ASSERT_NE(found, nullptr) << asked;
        EXPECT_EQ(found->dataOffset, 8u) << asked;
    }
    // A lookup that ignores case works only if the bucket does too; otherwise "ARROW" would be
    // searched for in a bucket that never held "arrow".
    EXPECT_EQ(ImagePack::BucketOf("ARROW", 0, 0), ImagePack::BucketOf("arrow", 0, 0));
}

TEST_F(ImagePackTest, ReadDataGivesExactlyTheBytesThereAndNothingBeyond) {
    const Bytes data = {10, 20, 30, 40, 50};
    // The record claims one byte, yet the reads below ask for other ranges: ReadData is bounded by
    // the data file's five bytes, not by the records. Offset 3 with length 2 ends exactly at 5 and
    // succeeds, while length 3 would end at 6.
    Write(Record("a", 0, 1), &data);
    ImagePack pack(Base());
    const uint8_t* tail = pack.ReadData(3, 2);
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(tail[0], 40);
    EXPECT_EQ(tail[1], 50);
    pack.FreeData(tail);
    EXPECT_EQ(pack.ReadData(3, 3), nullptr);
    // In 32 bits 0xFFFFFFFF + 2 comes to 1, which a plain comparison of the sum with the file size
    // would let through.
    EXPECT_EQ(pack.ReadData(0xFFFFFFFF, 2), nullptr) << "an offset that would wrap";

    // With the second argument true the data is held in memory. Callers still pair ReadData with
    // FreeData, so they need not know which kind of pack they have.
    ImagePack inMemory(Base(), true);
    const uint8_t* held = inMemory.ReadData(3, 2);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held[1], 50);
    inMemory.FreeData(held); // a pointer into the held data: nothing to free
    EXPECT_EQ(inMemory.ReadData(4, 2), nullptr);
}

TEST_F(ImagePackTest, WithoutTheDataFileRecordsAreListedButNothingLoads) {
    Write(Join({Record("a", 0, 1), Record("b", 1, 1)}), nullptr);
    ImagePack pack(Base());
    ASSERT_TRUE(pack.Loaded());
    int listed = 0;
    // The callback captures nothing, so the counter travels through the void pointer and must be
    // an int, as the cast expects.
    pack.ForEachRecord([](const PackIndexRecord&, void* n) { ++*static_cast<int*>(n); }, &listed);
    EXPECT_EQ(listed, 2);
    EXPECT_EQ(pack.ReadData(0, 1), nullptr);
    ImagePackList packs;
    packs.Append(HeapNew<ImagePack>(Base()));
    EXPECT_EQ(packs.GetAt(0)->RecordCount(), 2u);

    CWideString none;
    none.AssignNarrow("\\skin\\none");
    // There is no index under this base, yet the object must still answer: not loaded, and zero
    // records.
    ImagePack missing(none);
    EXPECT_FALSE(missing.Loaded());
    EXPECT_EQ(missing.RecordCount(), 0u);
}

TEST_F(ImagePackTest, UnsoundLengthsAndUnterminatedNamesEndTheWalk) {
    // Each bad record breaks the walk differently. Length 0 would never advance and length 1 would
    // step into the record's own fields. Length 20 covers the fixed fields but leaves no room for
    // a terminator, 0xFFFFFFFF reaches past the end, and "abc" without its NUL fills its 23 bytes
    // with no end to the name.
    struct Case {
        const char* what;
        Bytes bad;
    } cases[] = {
        {"length 0", Join({Bytes{0, 0, 0, 0}, Bytes(20, 0)})},
        {"length 1", Join({Bytes{1, 0, 0, 0}, Bytes(20, 0)})},
        {"length 20", Record("", 0, 1, 0, 0, 20, false)},
        {"length 0xFFFFFFFF", Record("x", 0, 1, 0, 0, 0xFFFFFFFF)},
        {"a name without its NUL", Record("abc", 0, 1, 0, 0, 0, false)},
    };
    const Bytes data(4, 0);
    for (const Case& c : cases) {
        // "after" is a whole, valid record, so its absence shows that the walk stopped at the bad
        // one instead of resuming behind it.
        Write(Join({Record("kept", 0, 1), c.bad, Record("after", 1, 1)}), &data);
        ImagePack pack(Base());
        EXPECT_EQ(pack.RecordCount(), 1u) << c.what;
        EXPECT_NE(Find(pack, "kept"), nullptr) << c.what;
        EXPECT_EQ(Find(pack, "after"), nullptr) << c.what;
    }
}

TEST(ImageFileName, SuffixesAreReadByTheCataloguesRules) {
    // Suffixes are taken off the end, a class first and then flags. "arrow_pressed_ls" therefore
    // loses both, but "arrow_ls_pressed" loses only "_pressed" and keeps "_ls" in its base name.
    // Flags add up: disabled 0x01 and toggled 0x08 make 0x09. "d.PNG" shows that the extension is
    // matched by case; unmatched, it stays in the base and yields 5.
    struct Case {
        const char16_t* file;
        const char16_t* base;
        uint16_t flags, cls, ext;
    } cases[] = {
        {u"arrow_pressed_ls.png", u"arrow", 0x04, 1, 0},
        {u"arrow_ls_pressed.png", u"arrow_ls", 0x04, 0, 0},
        {u"splash_vga_xw.jpg", u"splash", 0x20, 8, 1},
        {u"b_disabled_toggled.tiff", u"b", 0x09, 0, 4},
        {u"c_ws.png", u"c", 0, 3, 0},
        {u"d.PNG", u"d.PNG", 0, 0, 5},
    };
    for (const Case& c : cases) {
        CWideString base;
        // Starting at 99, a value no case expects, proves that every output is written even where
        // the answer is 0.
        uint16_t flags = 99, cls = 99, ext = 99;
        ImageCache::ParseImageFileName(c.file, &base, &flags, &cls, &ext);
        EXPECT_EQ(std::u16string(base.GetBuffer()), std::u16string(c.base));
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(cls, c.cls);
        EXPECT_EQ(ext, c.ext);
    }
}

TEST_F(ImagePackTest, TheWriterRoundTripsNamesFlagsClassesAndSizes) {
    const std::string folder = m_settings.Dir().Path() + "/art";
    struct Picture {
        const char* file;
        uint32_t w, h;
    } pictures[] = {{"button.png", 3, 2}, {"button_pressed.png", 3, 2}, {"button_disabled_ls.png", 5, 4},
                    {"splash_xw.png", 8, 6}};
    for (const Picture& p : pictures) {
        testsupport::PngSpec spec;
        spec.width = p.w;
        spec.height = p.h;
        spec.rows.assign(size_t(p.w) * p.h, 0x80);
        const Bytes png = testsupport::EncodePng(spec);
        m_settings.Dir().Write(std::string("art/") + p.file, std::string(png.begin(), png.end()));
    }
    // No Write() into skin has run in this test, so the folder is made before the writer puts its
    // files there.
    std::filesystem::create_directories(m_settings.Dir().Path() + "/skin");
    std::string error;
    // The writer takes a host path and the pack below a device path; both lead to the same p
    // files.
    ASSERT_TRUE(imagepack::Build(folder, m_settings.Dir().Path() + "/skin/p", &error)) << error;
    {
        ImagePack pack(Base());
        ASSERT_EQ(pack.RecordCount(), 4u);
        // Three of the four pictures share the name "button", and only flags and class keep them
        // apart. "button_disabled_ls" becomes flag 0x01 with class 1.
        const PackIndexRecord* disabled = Find(pack, "button", 0x01, 1);
        ASSERT_NE(disabled, nullptr);
        EXPECT_EQ(disabled->width, 5);
        EXPECT_EQ(disabled->height, 4);
        const PackIndexRecord* splash = Find(pack, "splash", 0, 8);
        ASSERT_NE(splash, nullptr);
        EXPECT_EQ(splash->width, 8);
        const uint8_t* bytes = pack.ReadData(splash->dataOffset, splash->dataLength);
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(bytes[1], 'P') << "the PNG file itself";
        pack.FreeData(bytes);
        ASSERT_NE(Find(pack, "button", 0x04, 0), nullptr);
        ASSERT_NE(Find(pack, "button"), nullptr);
    }
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    ASSERT_TRUE(imagepack::List(m_settings.Dir().Path() + "/skin/p", out));
    // The stream's text and size are reliable only after a flush or close, so the close comes
    // before the copy. The buffer is malloc memory that the caller frees.
    std::fclose(out);
    const std::string listed(text, size);
    std::free(text);
    platform::fs::SetDeviceRoot(m_settings.Dir().Path()); // the lister borrowed the device root
    // The space at the end of the pattern keeps "5 x 4" from matching a longer height such as 40.
    EXPECT_NE(listed.find("button 0x01 1 5 x 4 "), std::string::npos) << listed;
    EXPECT_NE(listed.find("button 0x04 0 3 x 2 "), std::string::npos) << listed;
    EXPECT_NE(listed.find("splash 0x00 8 8 x 6 "), std::string::npos) << listed;
}

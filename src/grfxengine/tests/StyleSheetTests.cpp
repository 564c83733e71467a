/*
 * Builds style sheets byte by byte in memory or in a temporary device folder, loads them as
 * reference-counted tables and checks what the entries read back. A sheet is a fixed-size header
 * followed by fixed-size records, with no stored count. Pen and Sheet make the bytes, FromText
 * turns them into a table, and ToDrawStyle turns an entry into a style, with sizes stretched by
 * the table's scaling. An index made from a table finds entries by name. Tables and indexes each
 * have to be released by whoever created them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "SurfaceMgrTestRig.h"
#include "grfxengine/StyleSheet.h"

namespace {

constexpr size_t kHeader = StyleSheetHeader::kBytes;
constexpr size_t kRecord = StyleEntry::kBytes;

struct Record {
    std::string name;
    DrawStyle style;
};

// The entry starts zeroed, so a short name is padded with zeros. A name of kNameBytes or more
// fills its field and has no terminator.
std::string RecordBytes(const Record& r) {
    StyleEntry entry{};
    std::memcpy(entry.bytes, r.name.data(), std::min(r.name.size(), StyleEntry::kNameBytes));
    entry.FromDrawStyle(r.style);
    return std::string(reinterpret_cast<const char*>(entry.bytes), kRecord);
}

// A sheet whose header starts with the tag.
std::string Sheet(const std::vector<Record>& records, const std::string& tag = "sheet") {
    std::string bytes(kHeader, '\0');
    // Replacing as many bytes as the tag has keeps the header's length, and the zeros after it let
    // tests read the tag back as a C string.
    bytes.replace(0, tag.size(), tag);
    for (const Record& r : records) bytes += RecordBytes(r);
    return bytes;
}

DrawStyle Pen(int8_t width, uint32_t colour) {
    DrawStyle s{};
    s.lineWidth = width;
    s.lineKind = kLineSolidRound;
    s.lineColour = colour;
    return s;
}

// Releases the table at the end of the scope.
struct TableRef {
    StyleTable* table;
    // Takes over the one reference the caller holds. Null is accepted, so a test can wrap the
    // result first and assert on it afterwards.
    explicit TableRef(StyleTable* t) : table(t) {}
    ~TableRef() {
        if (table) table->Release();
    }
    StyleTable* operator->() const { return table; }
};

StyleTable* FromText(const std::string& bytes, const StyleScaling& scaling = {}) {
    // Callers pass temporary strings that are gone before the entries are read, so the table has
    // to keep its own copy of the bytes. The returned reference belongs to the caller.
    return StyleTable::FromBytes("test", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), scaling);
}

StyleScaling ScalingFor(int32_t width, int32_t height, const char* baseLayout = "") {
    StyleScaling s;
    DisplaySettings settings;
    settings.baseLayout = baseLayout;
    // One call fills both halves of the scaling, the display record and the stretch axis, so the
    // two agree.
    ComputeDisplayInfo(&s.info, width, height, true, kNativeRotation0, settings, &s.stretchAxis);
    return s;
}

} // namespace

TEST(StyleSheet, EntriesFollowFromTheSizeAndOnlyWholeRecordsCount) {
    const std::string two = Sheet({{"A", Pen(1, 1)}, {"B", Pen(2, 2)}});
    // Input shorter than a header, or a header with less than one record after it, still gives a
    // table, just one without entries. A partial record at the end is ignored: two records plus
    // kRecord - 1 bytes count as 2.
    struct Case {
        std::string bytes;
        uint32_t entries;
    } cases[] = {
        {std::string(), 0},
        {std::string(100, 'x'), 0},
        {std::string(kHeader, '\0'), 0},
        {std::string(kHeader + kRecord - 1, '\0'), 0},
        {two, 2},
        {two + std::string(kRecord - 1, '\x7f'), 2},
    };
    for (const Case& c : cases) {
        TableRef t(FromText(c.bytes));
        ASSERT_NE(t.table, nullptr);
        EXPECT_EQ(t->EntryCount(), c.entries) << c.bytes.size() << " bytes";
        EXPECT_EQ(t->GetEntry(int32_t(c.entries)), nullptr);
        if (c.entries == 0) {
            EXPECT_EQ(t->GetEntry(-1), nullptr);
        }
    }
    TableRef t(FromText(two));
    // Index -1 stands for the first entry. It gives null if the table is empty, and -2 gives null
    // even when there are entries.
    EXPECT_EQ(t->GetEntry(-1), t->GetEntry(0));
    EXPECT_EQ(t->GetEntry(-2), nullptr);
    EXPECT_STREQ(t->GetEntry(1)->Name(), "B");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t->Header().bytes)), "sheet");
}

TEST(StyleSheet, RecordGroupsBecomeTheStyleInItsOwnOrder) {
    StyleEntry e{};
    // Byte i holds the value i, so a byte in the output names the record offset it came from.
    for (size_t i = 0; i < kRecord; ++i) e.bytes[i] = uint8_t(i);
    std::string bytes = std::string(kHeader, '\0') + std::string(reinterpret_cast<char*>(e.bytes), kRecord);
    TableRef t(FromText(bytes));
    DrawStyle s{};
    t->GetEntry(0)->ToDrawStyle(&s);
    uint8_t out[DrawStyle::kHashedBytes];
    s.ToBytes(out);
    // Record bytes 44 to 51 come first in the style, then 52 to 107, and 36 to 43 go last.
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(out[i], 44 + i) << i;
    for (size_t i = 8; i < 64; ++i) EXPECT_EQ(out[i], 52 + (i - 8)) << i;
    for (size_t i = 64; i < 72; ++i) EXPECT_EQ(out[i], 36 + (i - 64)) << i;
    // Colours are read low byte first: 0x30 to 0x33 are record offsets 48 to 51, and the text
    // colour comes from offsets 40 to 43.
    EXPECT_EQ(s.lineColour, 0x33323130u);
    EXPECT_EQ(s.textColour, 0x2B2A2928u);
    // The image name points into the table's own memory here, so the style must not be used after
    // the table is released.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(s.imageName), t->GetEntry(0)->bytes + 32);
}

TEST(StyleSheet, NamesWithoutTerminatorEndWithTheirFieldOrRecord) {
    StyleEntry full{};
    std::memset(full.bytes, 'n', StyleEntry::kNameBytes);
    std::memset(full.bytes + 32, 'i', kRecord - 32);
    // Two such records: the first one's image name must not run into the second's name.
    std::string one(reinterpret_cast<char*>(full.bytes), kRecord);
    TableRef t(FromText(std::string(kHeader, '\0') + one + one));
    ASSERT_EQ(t->EntryCount(), 2u);
    DrawStyle s{};
    t->GetEntry(0)->ToDrawStyle(&s);
    EXPECT_EQ(std::string(s.imageName), std::string(kRecord - 32, 'i'));
    EXPECT_EQ(t->GetEntry(0)->NameLength(), 32u);
    StyleIndex* index = StyleIndex::Create(*t.table);
    ASSERT_NE(index, nullptr);
    // The name fills its 32 bytes, so the lookup has to stop at the field's end and not at a zero
    // byte. Both records have this name, which is why the index counts one.
    EXPECT_EQ(index->FindNarrow(std::string(32, 'n').c_str()), 0);
    EXPECT_EQ(index->Count(), 1u);
    index->Release();
}

TEST(StyleIndex, FirstOfEqualNamesWinsAndCaseMatters) {
    TableRef t(FromText(Sheet({{"Road", Pen(1, 1)},
                               {"ArrowOuter", Pen(2, 2)},
                               {"Road", Pen(3, 3)},
                               {"arrowouter", Pen(4, 4)},
                               {"", Pen(5, 5)}})));
    StyleIndex* index = StyleIndex::Create(*t.table);
    ASSERT_NE(index, nullptr);
    struct Case {
        const char* name;
        int32_t entry;
    } cases[] = {{"Road", 0}, {"ArrowOuter", 1}, {"arrowouter", 3}, {"ARROWOUTER", -1}, {"Roa", -1}, {"", 4}};
    for (const Case& c : cases) EXPECT_EQ(index->FindNarrow(c.name), c.entry) << c.name;
    // An added reference and its release leave the creator's reference in place, so the index must
    // still answer.
    index->AddRef();
    index->Release();
    EXPECT_EQ(index->FindNarrow("Road"), 0);
    index->Release();
}

TEST(StyleSheet, SizesAreStretchedForTheDisplayAndKeptWithinAByte) {
    DrawStyle s = Pen(3, 0);
    s.fontSize = 16;
    s.cornerRadius = 4;
    DrawStyle wide = Pen(70, 0);
    wide.fontSize = 100;
    wide.cornerRadius = -100;
    const std::string sheet = Sheet({{"s", s}, {"wide", wide}});
    // Line width follows the horizontal factor, font size the vertical one and corner radius the
    // smaller of the two. In the last case a width of 3 * 1.5 = 4.5 drops to 4 and the font gets
    // 16 * 2 = 32. Results stop at the limits of a signed byte: 70 * 2 = 140 becomes 127, and -100
    // * 1.5 = -150 becomes -128.
    struct Case {
        const char* what;
        StyleScaling scaling;
        int8_t width, font, radius, wideWidth, wideFont, wideRadius;
    } cases[] = {
        {"none", StyleScaling{}, 3, 16, 4, 70, 100, -100},
        {"240x320", ScalingFor(240, 320), 3, 16, 4, 70, 100, -100},
        {"480x640", ScalingFor(480, 640), 6, 32, 8, 127, 127, -128},
        // Widths 2x, heights 1.5x: the vertical factor is the smaller one, corners follow it.
        {"480x480 pt", ScalingFor(480, 480, "pt"), 6, 24, 6, 127, 127, -128},
        // Widths 1.5x, heights 2x: corners follow the horizontal factor.
        {"480x480 ls", ScalingFor(480, 480, "ls"), 4, 32, 6, 105, 127, -128},
    };
    // Checks the setup first: if these two displays did not stretch along different axes, the
    // expected sizes below would be testing something else.
    ASSERT_EQ(cases[3].scaling.stretchAxis, 1);
    ASSERT_EQ(cases[4].scaling.stretchAxis, 2);
    for (const Case& c : cases) {
        TableRef t(FromText(sheet, c.scaling));
        DrawStyle a{}, b{};
        t->GetEntry(0)->ToDrawStyle(&a);
        t->GetEntry(1)->ToDrawStyle(&b);
        EXPECT_EQ(a.lineWidth, c.width) << c.what;
        EXPECT_EQ(a.fontSize, c.font) << c.what;
        EXPECT_EQ(a.cornerRadius, c.radius) << c.what;
        EXPECT_EQ(b.lineWidth, c.wideWidth) << c.what;
        EXPECT_EQ(b.fontSize, c.wideFont) << c.what;
        EXPECT_EQ(b.cornerRadius, c.wideRadius) << c.what;
    }
    // A negative size is a damaged sheet's: read as no text, whatever the display.
    DrawStyle negative = Pen(1, 0);
    negative.fontSize = -4;
    for (const StyleScaling& scaling : {StyleScaling{}, ScalingFor(480, 640)}) {
        TableRef t(FromText(Sheet({{"n", negative}}), scaling));
        DrawStyle n{};
        t->GetEntry(0)->ToDrawStyle(&n);
        EXPECT_EQ(n.fontSize, 0);
    }
}

// Drawing and user-interface threads take and drop references while reading the entries; the last
// release, on whichever thread, frees the table and the index.
TEST(StyleSheetConcurrent, ReferencesTakenAndDroppedOnSeveralThreads) {
    StyleTable* table = FromText(Sheet({{"Road", Pen(2, 0x123456)}, {"Rail", Pen(1, 2)}}));
    ASSERT_NE(table, nullptr);
    StyleIndex* index = StyleIndex::Create(*table);
    ASSERT_NE(index, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The worker's references are taken here, before its thread starts. Taken inside the
        // thread, they could come after the releases below had already freed both objects.
        table->AddRef();
        index->AddRef();
        threads.emplace_back([table, index] {
            for (int i = 0; i < 500; ++i) {
                table->AddRef();
                index->AddRef();
                DrawStyle s{};
                table->GetEntry(index->FindNarrow("Rail"))->ToDrawStyle(&s);
                EXPECT_EQ(s.lineColour, 2u);
                index->Release();
                table->Release();
            }
            index->Release();
            table->Release();
        });
    }
    // The creator's references go before the join, so the final release can fall on a worker,
    // which is the case under test.
    index->Release();
    table->Release();
    for (std::thread& t : threads) t.join();
}

// The settings device points the device root at a temporary folder and resets it when destroyed,
// so each test sees just the files it has put there.
class StyleSheetFiles : public ::testing::Test {
protected:
    mgrtest::SettingsDevice device;
    void Put(const std::string& path, const std::string& bytes) { device.Dir().Write(path, bytes); }
};

TEST_F(StyleSheetFiles, LoadLooksInTheProgramsMapsFolderThenInTheSkin) {
    // The tag in the header tells which folder a table came from: "both" exists in the two
    // folders, and the answer "maps" shows that the maps folder is searched first.
    Put("maps/day.stb", Sheet({{"Road", Pen(2, 0x123456)}}, "maps"));
    Put("maps/both.stb", Sheet({}, "maps"));
    Put("trovela/skin/both.stb", Sheet({}, "skin"));
    Put("trovela/skin/night.stb", Sheet({{"Road", Pen(1, 1)}, {"Rail", Pen(1, 2)}}, "skin"));
    struct Case {
        const char* name;
        const char* header; // null: no table
        // "../maps/day" would lead back to an existing file if it were joined to the folder path,
        // so a null result shows that names with path parts are refused.
        uint32_t entries;
    } cases[] = {{"day", "maps", 1},     {"both", "maps", 0},    {"night", "skin", 2},
                 {"missing", nullptr, 0}, {"../maps/day", nullptr, 0}, {"", nullptr, 0}};
    for (const Case& c : cases) {
        StyleTable* t = StyleTable::Load(c.name, StyleScaling{});
        if (c.header == nullptr) {
            EXPECT_EQ(t, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(t, nullptr) << c.name;
        EXPECT_STREQ(reinterpret_cast<const char*>(t->Header().bytes), c.header) << c.name;
        EXPECT_EQ(t->EntryCount(), c.entries) << c.name;
        EXPECT_TRUE(t->Name().EqualsText(std::u16string(c.name, c.name + std::strlen(c.name)).c_str()));
        // Load hands over one reference. The extra one taken here needs its own release, and the
        // second release below gives up the table.
        t->AddRef();
        t->Release();
        t->Release();
    }
    // Without a surface manager nothing is stretched.
    TableRef day(StyleTable::Load("day"));
    ASSERT_NE(day.table, nullptr);
    DrawStyle s{};
    day->GetEntry(0)->ToDrawStyle(&s);
    EXPECT_EQ(s.lineWidth, 2);
    EXPECT_EQ(s.lineColour, 0x123456u);
}

TEST_F(StyleSheetFiles, MapStylesAreListedFromBothFoldersWithTheirNames) {
    Put("maps/international.stb", Sheet({{"Road", Pen(1, 1)}}, "day"));
    Put("maps/autumn.stb", Sheet({}, "night"));
    Put("maps/guistyles.stb", Sheet({}, "gui"));
    // One byte short of a header, so it must be left out of the list, as must guistyles.stb and
    // the file with another extension.
    Put("maps/short.stb", std::string(kHeader - 1, 'x'));
    Put("maps/notes.txt", Sheet({}, "text"));
    Put("trovela/addon/mapstyles/extra.stb", Sheet({}, "addon"));
    CDynArray<StyleSheetHeader> list;
    ListMapStyles(&list);
    std::vector<std::pair<std::string, std::string>> got;
    for (uint32_t i = 0; i < list.Count(); ++i) {
        const uint8_t* h = list[i].bytes;
        // The listed header carries the file's name without its extension at kNameOffset, while
        // the tag at its start is still the one from the file.
        got.emplace_back(reinterpret_cast<const char*>(h + StyleSheetHeader::kNameOffset),
                         reinterpret_cast<const char*>(h));
    }
    // Sorted because the order in which a folder's files are found is not fixed.
    std::sort(got.begin(), got.end());
    const std::vector<std::pair<std::string, std::string>> want = {
        {"autumn", "night"}, {"extra", "addon"}, {"international", "day"}};
    EXPECT_EQ(got, want);
}

/*
 * Checks the exit wording drawn from a signpost record, first with texts passed in by hand, then
 * from packed description bytes in a small grid. The first fixture owns the language and the
 * region tables, and the second inherits both, so its grid tests use the same US English words.
 * Tests that depend on the region or on another language set it before they format, because both
 * change the wording.
 */
#include "link/ExitText.h"

#include <gtest/gtest.h>

#include <string>

#include "LinkTestSupport.h"
#include "language/LanguageTable.h"
#include "region/RegionCodes.h"

namespace {

using linktest::Build;
using linktest::Narrow;

constexpr uint32_t kGrid = 0x00000456;
// RoadExit supplies the exit word and "and" the word between two sign texts, so German gives
// "Ausfahrt 3 (A und B)".
constexpr const char16_t* kTexts =
    u"Key=RoadExit\nUS=Exit\nGer=Ausfahrt\nFre=Sortie\nKey=and\nUS=And\nGer=und\nFre=et\n";

class ExitTextTest : public ::testing::Test {
protected:
    void SetUp() override { linktest::UseLanguage(m_language, kLanguageUsEnglish, kTexts); }

    std::string Format(int16_t exit, int16_t former, const char16_t* prefix, const char16_t* suffix,
                       const char16_t* first, const char16_t* second, int32_t flags, int32_t length = 63,
                       int* answer = nullptr) {
        LinkSignPostRecord s{0, exit, former, 1, 0, 0};
        char16_t out[64];
        // The x filling exposes a missing terminator: leftover characters would join the text and
        // break the comparison.
        std::fill(std::begin(out), std::end(out), u'x');
        const int r = FormatExitText(s, prefix, suffix, first, second, out, length, flags, &m_language,
                                     nullptr, &m_tables);
        if (answer) *answer = r;
        return r ? Narrow(out) : std::string("<none>");
    }

    Language m_language{nullptr};
    region::RegionTables m_tables;
};

TEST_F(ExitTextTest, NumbersSignTextsAndTheFormerNumber) {
    m_tables.currentRegion = region::kRegionEurope;
    struct Case {
        int16_t exit, former;
        const char16_t *prefix, *suffix, *first, *second;
        // In the rows below, 4 adds the former number, 3 shows the sign text without it, and 8
        // shows the second text but not the first.
        int32_t flags;
        const char* expected;
    };
    const Case cases[] = {
        {12, -1, u"", u"a", u"Main Street", u"", 7, "Exit 12A (Main Street)"},
        {12, -1, u"", u"", u"Main Street", u"Oak Road", 7, "Exit 12 (Main Street and Oak Road)"},
        {12, -1, u"", u"", u"Main Street", u"", 4, "Exit 12"}, // neither sign flag: no parentheses
        {-1, -1, u"", u"", u"Main Street", u"", 7, "Main Street Exit"},
        {-1, -1, u"", u"", u"", u"", 7, "<none>"},
        {-1, -1, u"N", u"", u"", u"", 7, "Exit N"},
        {12, 11, u"", u"", u"Main Street", u"", 7, "Exit 12 (Main Street) (formerly 11)"},
        {12, 11, u"", u"", u"Main Street", u"", 3, "Exit 12 (Main Street)"},
        {0, -1, u"", u"", u"", u"", 7, "<none>"}, // exit 0 outside region 4
        {12, -1, u"", u"", u"", u"Oak Road", 8, "Exit 12 (Oak Road)"},
        {-1, -1, u"", u"", u"", u"Oak Road", 8, "Oak Road Exit"},
        {-1, -1, u"", u"", u"Main Street", u"", 8, "<none>"},
        {12, -1, u"ABCDEFGHIJKLMNOPQ", u"", u"", u"", 7, "Exit ABCDEFGHIJKLMNO12"}, // affixes: 15 characters
    };
    for (const Case& c : cases)
        EXPECT_EQ(Format(c.exit, c.former, c.prefix, c.suffix, c.first, c.second, c.flags), c.expected)
            << c.expected;
    // The length includes the terminator: of 8 characters 7 are text, so "Exit 12" stays and the
    // suffix A is cut.
    EXPECT_EQ(Format(12, -1, u"", u"a", u"Main Street", u"", 7, 8), "Exit 12")
        << "cut to the caller's length";
}

TEST_F(ExitTextTest, WithoutANumberTheExitWordFollowsTheLanguage) {
    struct Case {
        int32_t language;
        const char* expected;
    };
    const Case cases[] = {{kLanguageUsEnglish, "Main Street Exit"},
                          {kLanguageFrench, "Sortie Main Street"},
                          {kLanguageGerman, "Main Street"}};
    for (const Case& c : cases) {
        linktest::UseLanguage(m_language, c.language, kTexts);
        EXPECT_EQ(Format(-1, -1, u"", u"", u"Main Street", u"", 7), c.expected) << c.language;
    }
    // German is also the last row above; setting it again keeps this check independent of the row
    // order. Once there is a number, German does write its exit word.
    linktest::UseLanguage(m_language, kLanguageGerman, kTexts);
    EXPECT_EQ(Format(3, -1, u"", u"", u"A", u"B", 7), "Ausfahrt 3 (A und B)");
}

TEST_F(ExitTextTest, ExitZeroCountsOnlyInRegionFour) {
    m_tables.currentRegion = region::kRegionNorthAmerica;
    EXPECT_EQ(Format(0, -1, u"", u"", u"", u"", 7), "Exit 0");
    m_tables.currentRegion = region::kRegionEurope;
    EXPECT_EQ(Format(0, -1, u"", u"", u"", u"", 7), "<none>");
}

// Entries as the map data stores them: type, sub-type, length, value.
std::string Entry(uint8_t type, uint8_t subType, const std::string& value) {
    // The braces list single characters, so a zero sub-type stays in the string as a byte.
    // Entry(4, 0, "E") gives the bytes 4, 0, 1 and 'E'.
    return std::string{char(type), char(subType), char(value.size())} + value;
}

class SignPostTest : public ExitTextTest {
protected:
    // The count argument goes into the record, while the description brings its own leading count
    // byte, so a test can make the two disagree.
    GridRef Grid(uint8_t count, const std::string& description, uint8_t flag = 1, int16_t exit = 7) {
        GridBlobBuilder b(kGrid);
        // Three filler bytes put the description at offset 3, the record's last field; its entries
        // begin at 4, behind the count byte.
        const std::string bytes = "pad" + description;
        b.AppendBytes(GridTableId::kSignPostDescription, reinterpret_cast<const uint8_t*>(bytes.data()),
                      uint32_t(bytes.size()));
        b.Append(LinkSignPostRecord{0, exit, -1, flag, count, 3});
        return Build(b);
    }
    std::string Exit(const GridRef& grid, int* answer = nullptr) {
        char16_t out[63];
        const int r = Link_GetExitText(grid, 0, out, 63, 7, &m_language, &m_tables);
        if (answer) *answer = r;
        return r ? Narrow(out) : "<none>";
    }
};

TEST_F(SignPostTest, EntriesDecodeIntoTheJunctionRecord) {
    // Types 1 and 3 become sign texts, 4 the prefix, 5 the suffix and 6 a raw value. Type 9 is
    // dropped, but its length still has to be stepped over, or the entries behind it would be
    // misread.
    const std::string entries = Entry(1, 2, "A 7") + Entry(4, 0, "E") + Entry(9, 0, "skipped") +
                                Entry(5, 0, "b") + Entry(6, 0, "12345678") + Entry(3, 1, "Hamburg") +
                                Entry(6, 0, "abc");
    const GridRef grid = Grid(7, std::string(1, char(7)) + entries);
    JunctionLanes lanes;
    SignPost_DecodeEntries(SignPostDescriptionView(grid), 4, 7, lanes);
    EXPECT_EQ(lanes.signPostFlag, 1);
    EXPECT_EQ(std::u16string(lanes.exitPrefix), u"E");
    EXPECT_EQ(std::u16string(lanes.exitSuffix), u"b");
    ASSERT_EQ(lanes.signTexts.Count(), 2u);
    EXPECT_EQ(lanes.signTexts.GetAt(0)->type, 1);
    EXPECT_EQ(lanes.signTexts.GetAt(0)->subType, 2);
    EXPECT_EQ(Narrow(lanes.signTexts.GetAt(0)->text.GetBuffer()), "A 7");
    EXPECT_EQ(Narrow(lanes.signTexts.GetAt(1)->text.GetBuffer()), "Hamburg");
    ASSERT_EQ(lanes.signValues.Count(), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(lanes.signValues[0].bytes), 8), "12345678");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(lanes.signValues[1].bytes), 8),
              std::string("abc\0\0\0\0\0", 8));
    // Prefix, number and capitalised suffix run together as E7B; of the two sign texts only the
    // one of type 1 appears.
    EXPECT_EQ(Exit(grid), "Exit E7B (A 7)");
}

TEST_F(SignPostTest, ValuesRunningPastTheTableReadZeros) {
    // The last entry says 200 bytes; only 3 are there.
    const std::string entries = Entry(1, 0, "Main") + std::string{char(1), 0, char(200)} + "Oak";
    const GridRef grid = Grid(2, std::string(1, char(2)) + entries);
    JunctionLanes lanes;
    SignPost_DecodeEntries(SignPostDescriptionView(grid), 4, 2, lanes);
    ASSERT_EQ(lanes.signTexts.Count(), 2u);
    EXPECT_EQ(Narrow(lanes.signTexts.GetAt(1)->text.GetBuffer()), "Oak");
    JunctionLanes far;
    // The offset lies 16 below the 32-bit limit. 255 entries with 3 header bytes apiece would
    // carry a plain 32-bit sum past it and back to the real bytes at the start of the table.
    SignPost_DecodeEntries(SignPostDescriptionView(grid), 0xFFFFFFF0u, 255, far);
    EXPECT_EQ(far.signTexts.Count(), 0u) << "type 0 past the table: nothing";
    EXPECT_EQ(Exit(grid), "Exit 7 (Main and Oak)");
}

TEST_F(SignPostTest, ACountMismatchLeavesTheTextsEmpty) {
    const GridRef grid = Grid(1, std::string(1, char(2)) + Entry(1, 0, "Main") + Entry(1, 0, "Oak"));
    EXPECT_EQ(Exit(grid), "Exit 7");
    int answer = 1;
    EXPECT_EQ(Exit(Grid(1, std::string(1, char(2)) + Entry(1, 0, "Main"), 1, -1), &answer), "<none>");
    EXPECT_EQ(answer, 0);
    GridBlobBuilder b(kGrid);
    b.ListTable(GridTableId::kLinkSignPost);
    EXPECT_EQ(Exit(Build(b), &answer), "<none>") << "no signpost record";
    EXPECT_EQ(answer, 0);
    char narrow[6];
    EXPECT_EQ(Link_GetExitTextNarrow(grid, 0, narrow, sizeof narrow, 7, &m_language, &m_tables), 1);
    // Six characters hold "Exit " and the terminator; the 7 is cut, and the answer is still 1.
    EXPECT_STREQ(narrow, "Exit ");
}

} // namespace

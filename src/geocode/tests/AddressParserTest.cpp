// The place line of a typed address: postcode, place, state and further part by the rules of the map's
// region, over the small world's region tables.
#include "geocode/address/AddressParser.h"

#include <gtest/gtest.h>

#include <string>

#include "dqorutil/EncodingConversion.h"
#include "geocode/tests/AddressWorld.h"

namespace {

std::string Utf8(const CWideString& text) {
    char out[1024] = {};
    WideToNarrow(text.GetBuffer(), int32_t(text.GetLength()), out, sizeof out);
    return out;
}

CWideString Wide(const std::u16string& text) {
    CWideString out;
    out.Assign(text.c_str(), int32_t(text.size()));
    return out;
}

CWideString Wide(const char* text) {
    CWideString out;
    out.AssignNarrow(text);
    return out;
}

// The parser is given the addresses of m_options and the region tables, so a test changes the
// options by assigning m_options; the new value counts from the next Parse.
class AddressParserTest : public ::testing::Test {
protected:
    AddressParserTest()
        : m_regions(addressworld::SmallAddressRegions()), m_parser(&m_options, nullptr, m_regions.get()) {}

    // Must stay declared before m_parser: members are initialised in this order and destroyed in
    // reverse, so the tables and the options exist for as long as the parser does.
    std::unique_ptr<region::RegionTables> m_regions;
    uint32_t m_options = 0;
    AddressParser m_parser;
};

TEST_F(AddressParserTest, PlaceLinesSplitByTheRegionsRules) {
    struct Case {
        const char* region;
        uint32_t options;
        const char* text;
        // In the table below, 1 goes with the rows that yield no postcode; the rows with other
        // kinds all yield one.
        int16_t kind;
        const char* postcode;
        const char* place;
        const char* state;
        const char* extra;
        uint32_t flags;
    };
    // The region decides what the same shape means. "1234 Springfield" keeps its digits in the
    // place under NA, while EU takes 9494 and AU takes 2000 as a postcode, and AU leaves the three
    // digits of "200 Sydney" in the place. Postcodes are also rewritten: nine digits are cut to
    // 12345 unless SPLC precedes them, K1A0B1 gains a blank and "12345, PL" becomes 12-345.
    const Case cases[] = {
        {"NA", 0, "Springfield, IL.", 1, "", "Springfield", "IL", "", 0},
        {"NA", 0, "Springfield IL", 1, "", "Springfield", "IL", "", 0},
        {"NA", 0, "Springfield 12", 1, "", "Springfield 12", "", "", 0},
        {"NA", 0, "Springfield, XY", 1, "", "Springfield", "", "", AddressParser::kUnknownState},
        {"NA", 0, "Springfield, IL, Sangamon", 1, "", "Springfield", "IL", "Sangamon", 0},
        {"NA", 0, "Springfield, IL, 2nd floor", 1, "", "Springfield", "IL", "", 0},
        {"NA", 0, "12345 Springfield", 2, "12345", "Springfield", "", "", 0},
        {"NA", 0, "12345-6789 Springfield", 2, "12345", "", "", "", 0},
        {"NA", 0, "123456789", 2, "12345", "", "", "", 0},
        {"NA", 0, "SPLC 123456789", 2, "123456789", "", "", "", 0},
        {"NA", 0, "1234 Springfield", 1, "", "1234 Springfield", "", "", 0},
        {"NA", 0, "K1A0B1", 5, "K1A 0B1", "", "", "", 0},
        {"NA", 0, "K1A 0B1 Ottawa", 5, "K1A 0B1", "Ottawa", "", "", 0},
        {"NA", 0, "K1A", 4, "K1A", "", "", "", 0},
        {"NA", 0, "Ab", 1, "", "", "", "", 0},
        {"NA", 0, "Town, nl", 1, "", "Town", "", "", AddressParser::kUnknownState},
        {"NA", AddressParser::kOptionNlIsNx, "Town, nl", 1, "", "Town", "NX", "", 0},
        {"EU", 0, "SW1A1AA", 16, "SW1A1AA", "", "GB", "", 0},
        {"EU", 0, "SW1A 1AA London", 16, "SW1A 1AA", "London", "GB", "", 0},
        {"EU", 0, "M1 1AA", 16, "M1 1AA", "", "GB", "", 0},
        {"EU", 0, "1234 AB Amsterdam", 16, "1234AB", "Amsterdam", "", "", 0},
        {"EU", 0, "12345, PL", 8, "12-345", "", "PL", "", 0},
        {"EU", 0, "9494 Schaan", 8, "9494", "Schaan", "", "", 0},
        {"EU", 0, "98000 Monaco", 8, "98000", "Monaco", "", "", 0},
        {"EU", 0, "Vaduz", 1, "", "Vaduz", "", "", 0},
        {"EU", 0, "Vaduz, LI", 1, "", "Vaduz", "LI", "", 0},
        {"EU", 0, "6 Dublin", 8, "6", "", "", "", 0},
        {"AU", 0, "2000 Sydney", 8, "2000", "Sydney", "", "", 0},
        {"AU", 0, "200 Sydney", 1, "", "200 Sydney", "", "", 0},
    };
    for (const Case& c : cases) {
        // Set before Parse, since "Town, nl" gives state NX with kOptionNlIsNx and an unknown
        // state without it.
        m_options = c.options;
        m_parser.SetRegion(c.region);
        CWideString text = Wide(c.text);
        EXPECT_EQ(m_parser.Parse(text), c.kind) << c.region << " " << c.text;
        EXPECT_EQ(m_parser.kind, c.kind) << c.text;
        EXPECT_EQ(Utf8(m_parser.postcode), c.postcode) << c.text;
        EXPECT_EQ(Utf8(m_parser.place), c.place) << c.text;
        EXPECT_EQ(Utf8(m_parser.state), c.state) << c.text;
        EXPECT_EQ(Utf8(m_parser.extra), c.extra) << c.text;
        EXPECT_EQ(m_parser.flags, c.flags) << c.text;
    }
}

// No SetRegion call is made here, so these texts are read in the region state the parser is
// constructed with.
TEST_F(AddressParserTest, CoordinatesNotesAndThePrefix) {
    CWideString pair = Wide("  45.5,-73.6 ");
    EXPECT_EQ(m_parser.Parse(pair), AddressParser::kCoordinate);
    EXPECT_EQ(Utf8(pair), "45.5,-73.6") << "trimmed in place";
    // The pair is swapped and scaled to micro-degrees: the second number, -73.6, becomes
    // coordinateA and the first, 45.5, coordinateB.
    EXPECT_EQ(m_parser.coordinateA, -73600000);
    EXPECT_EQ(m_parser.coordinateB, 45500000);
    EXPECT_TRUE(m_parser.place.IsEmpty());

    CWideString noted = Wide("splc Springfield IL; back door");
    EXPECT_EQ(m_parser.Parse(noted), AddressParser::kPlace);
    // The prefix is accepted in lower case, reported in parseFlags and left out of the place; the
    // text after the semicolon goes to the note without its leading blank.
    EXPECT_EQ(m_parser.parseFlags, AddressParser::kSplcGiven);
    EXPECT_EQ(Utf8(m_parser.note), "back door");
    EXPECT_EQ(Utf8(m_parser.place), "Springfield");
    EXPECT_EQ(Utf8(m_parser.state), "IL");

    CWideString next = Wide("Vaduz");
    m_parser.Parse(next);
    EXPECT_EQ(m_parser.parseFlags, 0) << "every parse starts from a reset";
    EXPECT_TRUE(m_parser.note.IsEmpty());
}

// Calls the classifier by itself. It returns -1 for a text that is no postcode and rewrites the
// candidate in place, so both have to be checked: "1234 ABC" is classified as 8 and cut to "1234".
TEST_F(AddressParserTest, PostcodeCandidatesAsTheRulesRewriteThem) {
    struct Case {
        const char* region;
        const char* candidate;
        int16_t kind;
        const char* rewritten;
    };
    const Case cases[] = {
        {"EU", "1234 AB", 16, "1234AB"},
        {"EU", "1234 A", 16, "1234A"},
        {"EU", "1234 ABC", 8, "1234"}, // letters running on are a word, not the pair
        {"EU", "SW1A1AA", 16, "SW1A1AA"},
        {"EU", "EC1", 8, "EC1"},
        {"EU", "London", -1, "London"},
        {"EU", "*", -1, "*"},
        {"NA", "K1A0B", 4, "K1A 0B"},
        {"NA", "K1A 0", 4, "K1A 0"},
        {"NA", "1234-", -1, "1234-"},
        {"NA", "A", -1, "A"},
        {"", "12a", -1, "12"},
    };
    for (const Case& c : cases) {
        m_parser.SetRegion(c.region);
        CWideString candidate = Wide(c.candidate);
        EXPECT_EQ(m_parser.ClassifyPostcode(candidate), c.kind) << c.region << " " << c.candidate;
        EXPECT_EQ(Utf8(candidate), c.rewritten) << c.candidate;
    }
}

// Feeds in texts unlike a normal address. Parse must return for each of them with a bounded
// postcode, in each of three regions.
TEST_F(AddressParserTest, UserTextOfAnyShapeGivesAKindAndBoundedFields) {
    std::u16string huge(10000, u'a');
    huge[5000] = u',';
    // Three halves of surrogate pairs, none next to its partner. The five digits are still read,
    // which gives kind 2 under NA.
    std::u16string surrogates = u"12345 \xD800Town\xDC00, \xDBFF";
    std::u16string controls = u"\x01\x02 12345\x7F\x1B, \x07";
    struct Case {
        std::u16string text;
        int16_t kind;
        uint32_t flags;
    };
    // A lone comma counts as empty text just as blanks do, whereas 30 commas give kind 1 without a
    // flag.
    const Case cases[] = {
        {u"", -1, AddressParser::kEmptyText},
        {u"   \t ", -1, AddressParser::kEmptyText},
        {u",", -1, AddressParser::kEmptyText},
        {u"SPLC", 1, 0},
        {std::u16string(30, u','), 1, 0},
        {huge, 1, AddressParser::kUnknownState},
        {surrogates, 2, AddressParser::kUnknownState},
        {controls, 1, AddressParser::kUnknownState},
    };
    for (const char* region : {"NA", "EU", "XX"}) {
        m_parser.SetRegion(region);
        for (const Case& c : cases) {
            CWideString text = Wide(c.text);
            const int16_t kind = m_parser.Parse(text);
            EXPECT_LE(m_parser.postcode.GetLength(), uint32_t(AddressParser::kPostcodeCandidateChars))
                << region;
            // The expected kinds and flags hold for NA; in the other regions the bound on the
            // postcode is the one thing checked.
            if (std::string(region) != "NA") continue;
            EXPECT_EQ(kind, c.kind) << Utf8(Wide(c.text)).substr(0, 20);
            EXPECT_EQ(m_parser.flags, c.flags) << Utf8(Wide(c.text)).substr(0, 20);
        }
    }
}

} // namespace

// The readings of a street text: words, house numbers, affixes, intersections and route numbers, and
// the other spellings of a name's first and last words, over word lists written by the map-set writer
// and the small world's region tables.
#include "geocode/address/AddressParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "dqorutil/EncodingConversion.h"
#include "geocode/address/SynonymTables.h"
#include "geocode/tests/AddressWorld.h"
#include "link/LinkListCache.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "tools/mapset/MapSetWriter.h"

namespace {

// Checks how AddressParser turns typed street text into a list of possible readings, each with
// house number, name and affix codes. The suite builds one small map set whose word lists feed the
// shared synonym tables, while each test gets its own parser and options. Parse runs ParseStreet
// and returns the variants as plain strings; tokens, flags and crossVariants stay in m_parser and
// describe the latest parse only, so they have to be read before the next one. List order matters,
// since several tests address readings from the front or the back.
constexpr uint16_t kBefore = 0x01 | 0x08;
constexpr uint16_t kAfter = 0x02;
// The attached form adds 0x04 to the bit for "after the name", so one word can be listed once as a
// separate word and once as an ending of the name.
constexpr uint16_t kAttachedAfter = 0x02 | 0x04;

std::string Utf8(const CWideString& text) {
    // The buffer is zeroed and returned as a C string, so the result ends at the first zero byte
    // and an empty text gives an empty string.
    char out[4096] = {};
    WideToNarrow(text.GetBuffer(), int32_t(text.GetLength()), out, sizeof out);
    return out;
}

CWideString Wide(const char* text) {
    CWideString out;
    out.AssignNarrow(text);
    return out;
}

// One reading as the tests compare it: house number, name, and the words of its prefix, type (with
// '+' when attached) and suffix records.
struct Reading {
    std::string house;
    std::string name;
    std::string prefix;
    std::string type;
    std::string suffix;
    bool operator<(const Reading& o) const {
        return std::tie(house, name, prefix, type, suffix) <
               std::tie(o.house, o.name, o.prefix, o.type, o.suffix);
    }
    // The defaulted comparison covers all five fields, so a reading with the right name but the
    // wrong affix does not match.
    bool operator==(const Reading& o) const = default;
};

// GoogleTest prints readings through this operator on failure, for example {123|MAIN|N|ST|}; the
// empty last part means no suffix.
std::ostream& operator<<(std::ostream& os, const Reading& r) {
    return os << "{" << r.house << "|" << r.name << "|" << r.prefix << "|" << r.type << "|" << r.suffix
              << "}";
}

// A map whose lists hold the prefix N, the suffix E and the types ST, AVE and STRASSE after the name
// (STRASSE also attached) and AVENUE before it; the type aliases ST, AVE, and an 11- and a 12-character
// alias.
class StreetParserTest : public ::testing::Test {
protected:
    // Runs once for the suite, and the order is fixed: the list cache takes the installed set's
    // registry, and the synonym tables take the list cache. A failed ASSERT returns early and
    // leaves the later pointers null.
    static void SetUpTestSuite() {
        RoadNetwork n;
        n.AddNode(7000000, 46000000);
        n.AddNode(7001000, 46000000);
        n.AddPrefix({"N", "N", 0});
        n.AddSuffix({"E", "E", 0});
        n.AddStreetType({"St", "ST", kAfter});
        n.AddStreetType({"Ave", "AVE", kAfter});
        n.AddStreetType({"Av.", "AVENUE", kBefore});
        n.AddStreetType({"Str.", "STRASSE", kAfter});
        // STRASSE is entered twice, separate and attached, and gets two entries. Tests tell them
        // apart as "STRASSE" and "STRASSE+".
        n.AddStreetType({"Str.", "STRASSE", kAttachedAfter});
        // One link between the two nodes gives the map-set builder a road to store; the parser
        // tests use the word lists rather than this geometry.
        RoadLinkSpec l;
        l.from = 0, l.to = 1;
        n.AddLink(l);
        MapSetBuild build;
        ASSERT_EQ(BuildMapSetGrids(n, MapSetBuildOptions(), &build), MapSetBuildResult::kOk);
        s_set = new testsupport::InstalledMapSet();
        ASSERT_EQ(s_set->Install(build), MapSetResult::kOk);
        s_lists = new LinkListCache(&s_set->Registry());
        s_tables = new SynonymTables(s_lists);
        using addressworld::AliasLine;
        // In each line the full word comes first and its alias second. PARKWAYSTRT has 11
        // characters and ALLEYWAYSTRT 12, one on each side of the alias lookup's length limit.
        const std::string aliases = AliasLine("STREET", "ST") + AliasLine("AVENUE", "AVE") +
                                    AliasLine("PARKWAY", "PARKWAYSTRT") + AliasLine("ALLEY", "ALLEYWAYSTRT");
        s_tables->TypeSynonyms.LoadImage(reinterpret_cast<const uint8_t*>(aliases.data()), aliases.size());
        // release() hands the tables over to the raw static pointer, so TearDownTestSuite has to
        // delete them.
        s_regions = addressworld::SmallAddressRegions().release();
    }
    // The tables go before the list cache and the cache before the installed set, the reverse of
    // their construction, so nothing outlives what it was built on. Deleting a pointer that setup
    // never reached is harmless because it is still null.
    static void TearDownTestSuite() {
        delete s_regions;
        delete s_tables;
        delete s_lists;
        delete s_set;
    }

    // The parser receives the address of m_options, not its value, so a test can change the
    // options after construction and the next parse sees them.
    StreetParserTest() : m_parser(&m_options, s_tables, s_regions) {}

    std::string TypeWord(int16_t code) const { return Word(s_tables->TypeNames, code); }
    // Turns an affix code back into its word. Code 0 means no affix and gives an empty string; a
    // code missing from the list gives "?", which makes the comparison fail visibly instead of
    // passing as "no affix".
    static std::string Word(const AffixNameList& list, int16_t code) {
        if (code == 0) return "";
        for (uint32_t i = 0; i < list.Count(); ++i)
            if (list.GetAt(i)->recordIndex == code)
                return std::string(list.GetAt(i)->name.GetBuffer()) + (list.GetAt(i)->attached ? "+" : "");
        return "?";
    }
    // Keeps the list's order, so index i here is the same reading as GetAt(i) in the parser's
    // list. Tests that mix the two depend on this.
    std::vector<Reading> Readings(const OwnedPtrArray<StreetVariant>& list) const {
        std::vector<Reading> out;
        for (uint32_t i = 0; i < list.Count(); ++i) {
            const StreetVariant* v = list.GetAt(i);
            out.push_back({Utf8(v->houseNumber), Utf8(v->displayName),
                           Word(s_tables->PrefixNames, v->prefixCode), TypeWord(v->typeCode),
                           Word(s_tables->SuffixNames, v->suffixCode)});
        }
        return out;
    }
    std::vector<Reading> Parse(const char* text, const char* country = "NA", const char* state = "") {
        m_parser.ParseStreet(Wide(text), country, Wide(state));
        return Readings(m_parser.variants);
    }
    static bool Has(const std::vector<Reading>& readings, const Reading& r) {
        return std::find(readings.begin(), readings.end(), r) != readings.end();
    }
    // Gives the parser's tokens in the order it holds them, which can differ from the typed order
    // when a trailing house number is moved to the front.
    std::vector<std::string> Words() const {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < m_parser.tokens.Count(); ++i)
            out.push_back(m_parser.tokens.GetAt(i)->text.GetBuffer());
        return out;
    }

    static testsupport::InstalledMapSet* s_set;
    static LinkListCache* s_lists;
    static SynonymTables* s_tables;
    static region::RegionTables* s_regions;
    uint32_t m_options = 0;
    AddressParser m_parser;
};

testsupport::InstalledMapSet* StreetParserTest::s_set = nullptr;
LinkListCache* StreetParserTest::s_lists = nullptr;
SynonymTables* StreetParserTest::s_tables = nullptr;
region::RegionTables* StreetParserTest::s_regions = nullptr;

TEST_F(StreetParserTest, AHouseNumberPrefixAndTypeGiveEveryPlausibleSplit) {
    const std::vector<Reading> r = Parse("123 N Main St");
    ASSERT_FALSE(r.empty());
    for (const Reading& reading : r)
        EXPECT_EQ(reading.house, "123") << reading;
    // The first four are the combinations of reading N as a prefix or not and ST as a type or not,
    // 2 x 2. The other three keep all words in the name and respell one end: N as NORTH or N., and
    // ST as STREET.
    for (const Reading& expected : std::vector<Reading>{{"123", "N MAIN ST", "", "", ""},
                                                        {"123", "MAIN ST", "N", "", ""},
                                                        {"123", "N MAIN", "", "ST", ""},
                                                        {"123", "MAIN", "N", "ST", ""},
                                                        {"123", "NORTH MAIN ST", "", "", ""},
                                                        {"123", "N. MAIN ST", "", "", ""},
                                                        {"123", "N MAIN STREET", "", "", ""}})
        EXPECT_TRUE(Has(r, expected)) << expected;
    // The single letter N after the number also starts a set of its own, from MAIN ST alone; it was
    // built last, so its last reading leads the list, and the first reading built ends it.
    EXPECT_EQ(r.front(), (Reading{"123", "MAIN", "", "ST", ""}));
    EXPECT_EQ(r.back(), (Reading{"123", "NORTH MAIN ST", "", "", ""}));
    EXPECT_EQ(m_parser.noHouseNumber, 0);
    EXPECT_EQ(m_parser.noType, 0);
    EXPECT_EQ(m_parser.streetCount, 1);
    for (uint32_t i = 0; i < m_parser.variants.Count(); ++i) {
        const StreetVariant* v = m_parser.variants.GetAt(i);
        EXPECT_TRUE(v->flags & StreetVariant::kSingleStreet);
        // The search name is the display name without spaces and punctuation, so "N. MAIN ST" must
        // give "NMAINST". The cast to uint8_t is needed because isalnum is undefined for negative
        // char values.
        EXPECT_EQ(Utf8(v->searchName), [&] {
            std::string key;
            for (char c : Utf8(v->displayName))
                if (std::isalnum(uint8_t(c))) key += c;
            return key;
        }()) << "the name's letters and digits";
    }
    // A type and a suffix after the name; the leading names are the name without its last words.
    const std::vector<Reading> plain = Parse("Main St E");
    EXPECT_TRUE(Has(plain, {"", "MAIN", "", "ST", "E"}));
    EXPECT_TRUE(Has(plain, {"", "MAIN ST", "", "", "E"}));
    // Points into the parser's own list, so it has to be used before the next Parse call.
    const StreetVariant* whole = nullptr;
    for (uint32_t i = 0; i < m_parser.variants.Count(); ++i) {
        const StreetVariant* v = m_parser.variants.GetAt(i);
        // Taking ST as the type and ignoring E yields MAIN with no suffix. That reading drops a
        // typed word and must say so through the flag, while "MAIN ST E" uses all three words and
        // must not.
        if (Utf8(v->displayName) == "MAIN" && v->typeCode != 0 && v->suffixCode == 0) {
            EXPECT_TRUE(v->flags & StreetVariant::kWordsLeftOut) << "the word after the type is left out";
        }
        if (Utf8(v->displayName) == "MAIN ST E" && v->typeCode == 0 && v->suffixCode == 0) whole = v;
    }
    ASSERT_NE(whole, nullptr);
    EXPECT_FALSE(whole->flags & StreetVariant::kWordsLeftOut);
    // Leading names drop one word at a time from the end, longest first: MAIN ST E gives MAIN ST,
    // then MAIN.
    ASSERT_EQ(whole->leadingNames.Count(), 2u);
    EXPECT_EQ(Utf8(*whole->leadingNames.GetAt(0)), "MAIN ST");
    EXPECT_EQ(Utf8(*whole->leadingNames.GetAt(1)), "MAIN");
}

TEST_F(StreetParserTest, WordsAndHouseNumbersOfAText) {
    struct Case {
        const char* text;
        const char* country;
        const char* state;
        std::vector<std::string> words;
        std::set<std::string> houses;
    };
    // With EU, or NA with state JA, a trailing number is moved to the front and read as the house
    // number; 045 loses its leading zero. The 20-digit number exceeds 64 bits yet comes back digit
    // for digit, so it is kept as text. 12-34 stays one word but gives two houses, 1234 and 12.
    // 12AB is split in front, while 21st and a trailing 12A stay whole.
    const Case cases[] = {
        {"Main St 45", "EU", "", {"45", "Main", "St"}, {"45"}},
        {"Main St 045", "EU", "", {"45", "Main", "St"}, {"45"}},
        {"Main St 45", "NA", "", {"Main", "St", "45"}, {""}},
        {"Main St 45", "NA", "JA", {"45", "Main", "St"}, {"45"}}, // Mexico writes the number after
        {"Main St 99999999999999999999",
         "EU",
         "",
         {"99999999999999999999", "Main", "St"},
         {"99999999999999999999"}},
        {"12-34 Elm", "NA", "", {"12-34", "Elm"}, {"1234", "12"}},
        {"21st Ave", "NA", "", {"21st", "Ave"}, {""}},
        {"12AB Main", "NA", "", {"12", "AB", "Main"}, {"12"}},
        {"Main 12A", "NA", "", {"Main", "12A"}, {""}},
        {"St.Mary", "NA", "", {"St", "Mary"}, {""}},
        {"#12, Main St.", "NA", "", {"12", "Main", "St."}, {"12"}},
        {"\"Main\" St", "NA", "", {"Main", "St"}, {""}},
        {"twenty Main", "NA", "", {"twenty", "Main"}, {"20"}},
        {"A12 Main", "NA", "", {"A12", "Main"}, {"12"}},
    };
    for (const Case& c : cases) {
        const std::vector<Reading> r = Parse(c.text, c.country, c.state);
        EXPECT_EQ(Words(), c.words) << c.text;
        // Collecting into a set folds readings with the same house number, and comparing whole
        // sets catches unexpected numbers as well as missing ones. An empty string stands for
        // readings without a number.
        std::set<std::string> houses;
        for (const Reading& reading : r)
            houses.insert(reading.house);
        EXPECT_EQ(houses, c.houses) << c.text;
    }
    EXPECT_TRUE(Has(Parse("St.Mary"), {"", "ST.MARY", "", "", ""})) << "the name keeps its '.'";
    EXPECT_TRUE(Has(Parse("Hauptstrasse 5", "EU"), {"5", "HAUPT", "", "STRASSE", ""}))
        << "an attached type is split off, and its separate entry's reading comes with the attached one";
    EXPECT_TRUE(Has(Parse("Hauptstrasse 5", "EU"), {"5", "HAUPT", "", "STRASSE+", ""}));
}

TEST_F(StreetParserTest, OptionEightLeavesEveryReadingWithoutAHouseNumber) {
    m_options = AddressParser::kOptionNoHouseNumbers;
    // The texts cover a plain number, a dashed one, a spelt one and a trailing one. With EU, the
    // last would otherwise be moved to the front and read as house number 45.
    for (const char* text : {"123 Main St", "12-34 Elm", "twenty Main", "Main St 45"}) {
        for (const Reading& r : Parse(text, "EU"))
            EXPECT_EQ(r.house, "") << text << " " << r;
        EXPECT_EQ(m_parser.noHouseNumber, 1) << text;
    }
}

TEST_F(StreetParserTest, AnIntersectionFillsBothListsAsOneCrossing) {
    const std::vector<Reading> main = Parse("Main St & Oak Ave");
    // The second street's readings sit in a separate list of the same parse, so they are copied
    // out before another text is parsed.
    const std::vector<Reading> oak = Readings(m_parser.crossVariants);
    EXPECT_EQ(m_parser.streetCount, 2);
    EXPECT_TRUE(Has(main, {"", "MAIN", "", "ST", ""}));
    EXPECT_TRUE(Has(oak, {"", "OAK", "", "AVE", ""}));
    EXPECT_FALSE(Has(main, {"", "OAK", "", "AVE", ""}));
    for (const OwnedPtrArray<StreetVariant>* list : {&m_parser.variants, &m_parser.crossVariants})
        for (uint32_t i = 0; i < list->Count(); ++i)
            EXPECT_FALSE(list->GetAt(i)->flags & StreetVariant::kSingleStreet);
    // The option word belongs to the test and the parser reaches it through a pointer, so a bit
    // left set would carry over into the next parse.
    EXPECT_EQ(m_options & AddressParser::kOptionIntersection, 0u) << "the option is put back";

    // '&' must have a street before it and at most 255 characters after it, and stand before 256.
    struct Case {
        std::string text;
        int16_t streets;
    };
    // The limits are tried on both sides. 255 letters put '&' at index 255, which still splits,
    // and 256 letters put it at index 256, which does not. 255 letters after it are accepted and
    // 256 are not. With nothing on one side of it the text remains a single street.
    const Case cases[] = {{"& Oak", 1},
                          {std::string(255, 'a') + "&b", 2},
                          {std::string(256, 'a') + "&b", 1},
                          {"a&" + std::string(255, 'b'), 2},
                          {"a&" + std::string(256, 'b'), 1},
                          {"Oak &", 1}};
    for (const Case& c : cases) {
        Parse(c.text.c_str());
        EXPECT_EQ(m_parser.streetCount, c.streets) << c.text.size();
    }
}

TEST_F(StreetParserTest, RouteNumbersOfNumberedNames) {
    Parse("101");
    const StreetVariant* route = m_parser.variants.GetAt(0);
    ASSERT_NE(route, nullptr);
    ASSERT_GE(route->extraRouteNumbers.Count(), 6u);
    // The route types are 10000 apart, so 101 gives 101, 10101, 20101 up to 50101. That spacing
    // leaves four digits for the number itself, which is why 99999 below gets none.
    for (uint32_t k = 0; k < 6; ++k)
        EXPECT_EQ(*route->extraRouteNumbers.GetAt(k), 101 + 10000 * k) << "the number under each route type";

    const std::vector<Reading> r = Parse("Hwy 12");
    // The size check must come first: n is unsigned, and n - 4 would wrap to a huge index with
    // fewer than four readings.
    ASSERT_GE(r.size(), 4u);
    const size_t n = r.size();
    EXPECT_EQ(r[n - 3].name, "US HIGHWAY 12");
    EXPECT_EQ(r[n - 2].name, "COUNTY HIGHWAY 12");
    EXPECT_EQ(r[n - 1].name, "ROUTE 12");
    EXPECT_EQ(r[n - 4].name, "HIGHWAY 12") << "the reading that was last stays before them";
    // The coder's built-in words hold no HIGHWAY or ROUTE (a synonym file may add them): the readings
    // carry no route code of their own.
    for (size_t i = n - 3; i < n; ++i) {
        // r was copied from this list in order and nothing has been parsed since, so index i names
        // the same reading in both.
        const StreetVariant* v = m_parser.variants.GetAt(uint32_t(i));
        EXPECT_EQ(v->alwaysTry, 1);
        EXPECT_EQ(v->routeNumber, 0u) << r[i].name;
    }
    EXPECT_EQ(Words(), (std::vector<std::string>{"Hwy", "12"})) << "the words are put back";
    Parse("A7");
    // The number sits in the low 16 bits and the code for the letter above them: 30 << 16 is
    // 1966080, plus 7 makes 1966087.
    EXPECT_EQ(m_parser.variants.GetAt(0)->routeNumber, 7u | 30u << 16) << "suffix A before the number";
    Parse("99999");
    EXPECT_EQ(m_parser.variants.GetAt(0)->extraRouteNumbers.Count(), 0u) << "no route has five digits";
}

TEST_F(StreetParserTest, StateNamesInARouteAreReadAsStateRoutes) {
    // Both the abbreviation and the full state name are replaced by STATE, and the character
    // before the number is kept, '-' or a space. The last case shows that the replacement depends
    // on the state passed in: with an empty state, California stays an ordinary word.
    EXPECT_TRUE(Has(Parse("CA-1", "NA", "CA"), {"", "STATE-1", "", "", ""}));
    EXPECT_TRUE(Has(Parse("California 1", "NA", "CA"), {"", "STATE 1", "", "", ""}));
    EXPECT_FALSE(Has(Parse("California 1", "NA", ""), {"", "STATE 1", "", "", ""}));
}

TEST_F(StreetParserTest, FirstAndLastWordsSpeltOtherwise) {
    struct Case {
        const char* text;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // Position decides the meaning: St becomes SAINT as the first word but STREET as the last, and
    // never SAINT there. Ordinals go both ways, 1ST to FIRST and FIRST to 1ST. The absent column
    // holds spellings that must not appear in any reading.
    const Case cases[] = {
        {"1st Ave", {"FIRST AVE", "1ST AVENUE"}, {}},
        {"First Ave", {"1ST AVE"}, {}},
        {"St Mary", {"SAINT MARY"}, {}},
        {"Mary St", {"MARY STREET"}, {"MARY SAINT"}},
        {"Oak Hwy", {}, {"OAK HIGHWAY"}}, // the highway words are read as first words only
        {"Hwy Oak", {"HIGHWAY OAK"}, {}},
        {"Oak Parkwaystrt", {"OAK PARKWAY"}, {}},
        {"Oak Alleywaystrt", {}, {"OAK ALLEY"}}, // twelve characters are not looked up
        {"Interstate 5", {"I 5"}, {}},
    };
    for (const Case& c : cases) {
        const std::vector<Reading> r = Parse(c.text);
        std::set<std::string> names;
        for (const Reading& reading : r)
            names.insert(reading.name);
        for (const std::string& name : c.present)
            EXPECT_TRUE(names.count(name)) << c.text << " -> " << name;
        for (const std::string& name : c.absent)
            EXPECT_FALSE(names.count(name)) << c.text << " -> " << name;
    }
    // The ordinal spellings are tried even after a perfect match.
    Parse("1st Ave");
    for (uint32_t i = 0; i < m_parser.variants.Count(); ++i) {
        const StreetVariant* v = m_parser.variants.GetAt(i);
        // FIRST AVE is a respelling and so carries alwaysTry, while 1ST AVE is what was typed and
        // does not need it.
        if (Utf8(v->displayName) == "FIRST AVE") {
            EXPECT_EQ(v->alwaysTry, 1);
        }
        if (Utf8(v->displayName) == "1ST AVE") {
            EXPECT_EQ(v->alwaysTry, 0);
        }
    }
}

TEST_F(StreetParserTest, AnAbbreviatedStrasseReadsAsItsType) {
    EXPECT_TRUE(Has(Parse("Hauptstr. 7", "EU"), {"7", "HAUPT", "", "STRASSE+", ""}));
    // Without an attached strasse type in the lists the name is read without a type.
    SynonymTables bare(s_lists);
    // Find returns an index into the list, or a negative value when there is no match. The
    // assertion has to come before the cast, since a negative value would turn into a huge index.
    const int16_t attached = AffixNameList::Find("STRASSE", bare.TypeNames, 0, 1);
    ASSERT_GE(attached, 0);
    bare.TypeNames.RemoveAt(uint32_t(attached));
    // This parser is given no option word at all, so a null options pointer has to be accepted.
    AddressParser parser(nullptr, &bare, s_regions);
    parser.ParseStreet(Wide("Hauptstr."), "EU", CWideString());
    bool found = false;
    for (uint32_t i = 0; i < parser.variants.Count(); ++i) {
        const StreetVariant* v = parser.variants.GetAt(i);
        // Other readings are passed over; each one named HAUPT must have type code 0. The separate
        // STRASSE entry is still listed, so this shows that the abbreviation depends on the
        // attached entry.
        if (Utf8(v->displayName) != "HAUPT") continue;
        found = true;
        EXPECT_EQ(v->typeCode, 0);
    }
    EXPECT_TRUE(found);
    EXPECT_FALSE(Has(Parse("Str.", "EU"), {"", "", "", "STRASSE+", ""})) << "no empty name";
}

TEST(HouseNumberWords, SpeltAndLetteredNumbers) {
    const struct {
        const char16_t* word;
        const char* house;
    } cases[] = {{u"twenty", "20"},
                 {u"One", "1"},
                 {u"TEN", "10"},
                 {u"A12", "12"},
                 {u"12B", ""},
                 {u"1-2", ""},
                 {u"ABC", ""},
                 {u"", ""},
                 {u"\u0100"
                  "1",
                  "1"},
                 {u"\u0101"
                  "1",
                  ""}};
    // HouseNumberFromWord is static and needs no word lists. It returns 1 and fills houseNumber on
    // success; on failure it returns 0 and leaves the number of the new variant empty. U+0100 and
    // U+0101 are the capital and small form of one letter, and only the capital is accepted before
    // the digit.
    for (const auto& c : cases) {
        StreetVariant v;
        CWideString word;
        word.Assign(c.word);
        EXPECT_EQ(AddressParser::HouseNumberFromWord(word, v), c.house[0] ? 1 : 0) << c.house;
        EXPECT_EQ(Utf8(v.houseNumber), c.house);
    }
    // A null narrow text counts as equal to an empty wide one.
    EXPECT_EQ(NarrowEqualsText(nullptr, CWideString()), 1);
    EXPECT_EQ(NarrowEqualsText("", Wide("a")), 0);
    // The narrow side holds one code-page byte, C4, and the wide side is made from the two UTF-8
    // bytes C3 84; both stand for U+00C4. The literals are split because a hex escape takes all
    // the hex digits that follow, and B is one.
    EXPECT_EQ(NarrowEqualsText("\xC4"
                               "B",
                               Wide("\xC3\x84"
                                    "B")),
              1)
        << "8-bit text in the code page";
    EXPECT_EQ(NarrowEqualsText("AB", Wide("ABC")), 0) << "a prefix of the text";
    EXPECT_EQ(NarrowEqualsText("ABC", Wide("AB")), 0) << "longer than the text";
    EXPECT_EQ(NarrowEqualsText("AB", Wide("Ab")), 0) << "case counts";
}

TEST_F(StreetParserTest, UserTextOfAnyShapeGivesBoundedReadings) {
    std::string many;
    // Two words 2500 times makes 5000 words, and each is also a suffix or a type, so the number of
    // possible splits would explode without a cap.
    for (int i = 0; i < 2500; ++i)
        many += "St E ";
    // The text mixes in lone surrogates, D800 and DBFF without a low half and DFFF without a high
    // one, and the control characters 01 and 7F.
    std::u16string odd = u"12 \xD800 Main\x01\x7F St \xDFFF&\xDBFF Oak";
    const std::vector<std::u16string> texts = {
        u"", u"   ", u",", u"&", u"&Oak", u"#", u"\"\"", u"...", std::u16string(10000, u'x'), odd};
    std::vector<CWideString> inputs;
    for (const std::u16string& t : texts) {
        CWideString w;
        // The length is passed explicitly instead of leaving Assign to find the end of the text.
        w.Assign(t.c_str(), int32_t(t.size()));
        inputs.push_back(w);
    }
    inputs.push_back(Wide(many.c_str()));
    for (const CWideString& text : inputs) {
        for (const char* country : {"NA", "EU", ""}) {
            const int32_t words = m_parser.ParseStreet(text, country, Wide("CA"));
            EXPECT_LE(m_parser.tokens.Count(), uint32_t(AddressParser::kMaxStreetWords));
            // An intersection has two streets, so the returned count may reach twice the
            // per-street word limit, while the token list alone must stay within one limit.
            EXPECT_LE(words, 2 * AddressParser::kMaxStreetWords);
            // Both lists are added together, so a text that splits at '&' cannot get round the
            // bound by spreading its readings over the two.
            EXPECT_LT(m_parser.variants.Count() + m_parser.crossVariants.Count(), 20000u);
        }
    }
    EXPECT_EQ(m_parser.ParseStreet(Wide("   "), "NA", CWideString()), 0);
    // Blank text is reported in two ways, a word count of 0 and this flag as the only one set.
    EXPECT_EQ(m_parser.streetFlags, AddressParser::kNoStreetWord);
}

} // namespace

/*
 * Checks the look-ups of RegionTables against a small world of files written by RegionFolder:
 * codes to texts, texts to codes, conversions between kinds of code, conventions of a country, and
 * access rules. For each test the fixture writes the files and loads the tables anew, so a test
 * may change the current region without harming another. The larger tests are tables of named
 * calls that one of the two Check functions runs and compares. The remaining tests call the tables
 * directly where the order of calls matters, as with the cached state, or where the bytes past the
 * end of a buffer do.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "RegionTestFiles.h"
#include "dqorutil/EncodingConversion.h"
#include "region/RegionTables.h"

using namespace region;
using regiontest::RegionFolder;

namespace {

// Reads up to the terminating 0, so it can be used only on a buffer that a look-up has terminated.
std::string Narrow(const char16_t* text) {
    char out[512];
    WideToNarrow(text, -1, out, sizeof out);
    return out;
}

// Two regions (3 Europe, 4 North America, the current one), five countries, six states; countries'
// abbreviations in their alpha-2 form.
class RegionLookupTest : public ::testing::Test {
protected:
    // Both the region files and the access rules must be in the folder before Load reads them.
    void SetUp() override {
        m_folder.PutSmallWorld();
        // Each line is a code, the rule's number and three values. The values are chosen for the
        // conversion to thousandths: fractions to be cut off, a negative one, one too large for 32
        // bits, and one that is no number.
        m_folder.Put(kAccessRuleFile, "A 1 0.0015 -0.0005 -0.5\nB 2 1e9 nan 2.9999\n");
        m_tables.Load(RegionFolder::Settings());
    }

    // A text look-up run into a buffer; the text and the answer.
    using TextCall = std::function<int32_t(char16_t*, int32_t)>;
    // The answer means different things for different look-ups: the length of the text, 1 or 0 for
    // found, or the number of a region. Each case therefore states it apart from the text.
    struct TextCase {
        const char* what;
        TextCall call;
        int32_t answer;
        const char* text;
    };
    // Runs each look-up on a fresh buffer, so no case can pass on the text of the one before it.
    void Check(const std::vector<TextCase>& cases) {
        for (const TextCase& k : cases) {
            char16_t out[64];
            // An expected empty text is met only when the look-up writes the terminator itself; an
            // untouched buffer would still begin with '#'.
            std::fill(std::begin(out), std::end(out), u'#');
            int32_t answer = k.call(out, 64);
            EXPECT_EQ(Narrow(out), k.text) << k.what;
            EXPECT_EQ(answer, k.answer) << k.what;
        }
    }

    struct IntCase {
        const char* what;
        std::function<int32_t()> call;
        int32_t expected;
    };
    // Shares its name with the text version and is chosen by the type of the vector. That is why
    // each caller spells out the vector type before its braces.
    void Check(const std::vector<IntCase>& cases) {
        for (const IntCase& k : cases)
            EXPECT_EQ(k.call(), k.expected) << k.what;
    }

    // Declared before the tables, so the folder is made first and is destroyed only after them.
    RegionFolder m_folder;
    RegionTables m_tables;
};

// "CA" is in the small world three times: as state 5 of country 224, as state 120 in Europe, and
// as country 37. With North America current, the automatic form finds state 5, and asked for its
// country gives 224. With "EU" named, the automatic form searches countries and gives 37, although
// that country is not in Europe. Only the state form with "EU" reaches state 120.
TEST_F(RegionLookupTest, FindJurisdiction) {
    // The look-ups are const although the state search keeps its last answer, so even a const
    // table changes inside.
    const RegionTables& t = m_tables;
    // The arguments are the region, the text, the form the text is in and the kind of code wanted.
    // Kinds 3 and 5 both ask for the numeric code, but an alpha-3 text answers only to kind 5 and
    // a short code to kind 3. FindJurisdiction gives 0 for nothing found, while FindStateIndex
    // gives kNotFound, since 0 could be an index.
    Check(std::vector<IntCase>{
        {"automatic, no code: the state first", [&] { return t.FindJurisdiction(nullptr, u"CA", 0, 7); }, 5},
        {"automatic, no code: the state's country", [&] { return t.FindJurisdiction(nullptr, u"CA", 0, 2); },
         224},
        {"automatic, no code: then the countries", [&] { return t.FindJurisdiction(nullptr, u"de", 0, 2); },
         80},
        {"automatic in a country region asks the countries",
         [&] { return t.FindJurisdiction("EU", u"CA", 0, 2); }, 37},
        {"countries give no state code", [&] { return t.FindJurisdiction("EU", u"CA", 0, 7); }, 0},
        {"automatic in NA asks the states", [&] { return t.FindJurisdiction("NA", u"CA", 0, 7); }, 5},
        {"state in the named region", [&] { return t.FindJurisdiction("EU", u"CA", 7, 7); }, 120},
        {"a country abbreviation names its region", [&] { return t.FindJurisdiction("FR", u"CA", 7, 7); },
         120},
        {"state outside the current region", [&] { return t.FindJurisdiction(nullptr, u"BY", 7, 7); }, 0},
        {"state's region", [&] { return t.FindJurisdiction(nullptr, u"ON", 7, 1); }, 4},
        {"state's numeric code", [&] { return t.FindJurisdiction(nullptr, u"ON", 7, 3); }, 124},
        {"region by folded code", [&] { return t.FindJurisdiction(nullptr, u"na", 1, 1); }, 4},
        {"region asked for another kind", [&] { return t.FindJurisdiction(nullptr, u"EU", 1, 2); }, 0},
        {"alpha-3", [&] { return t.FindJurisdiction(nullptr, u"DEU", 3, 0); }, 80},
        {"alpha-3 to region", [&] { return t.FindJurisdiction(nullptr, u"DEU", 3, 1); }, 3},
        {"alpha-3 to numeric, kind 5", [&] { return t.FindJurisdiction(nullptr, u"DEU", 3, 5); }, 276},
        {"alpha-3 gives no numeric of kind 3", [&] { return t.FindJurisdiction(nullptr, u"DEU", 3, 3); }, 0},
        {"short code to numeric, kind 3", [&] { return t.FindJurisdiction(nullptr, u"D", 4, 3); }, 276},
        {"EU code", [&] { return t.FindJurisdiction(nullptr, u"UK", 5, 2); }, 212},
        {"configured form", [&] { return t.FindJurisdiction(nullptr, u"gb", 2, 6); }, 212},
        {"form 6", [&] { return t.FindJurisdiction(nullptr, u"CA", 6, 0); }, 0},
        {"form 9", [&] { return t.FindJurisdiction(nullptr, u"CA", 9, 0); }, 0},
        {"empty text", [&] { return t.FindJurisdiction(nullptr, u"", 0, 0); }, 0},
        {"no text", [&] { return t.FindJurisdiction(nullptr, nullptr, 0, 0); }, 0},
        {"state index", [&] { return t.FindStateIndex(nullptr, u"tx"); }, 44},
        {"state index elsewhere", [&] { return t.FindStateIndex("EU", u"TX"); }, kNotFound},
        {"state index of nothing", [&] { return t.FindStateIndex(nullptr, u""); }, kNotFound},
        {"country by name", [&] { return t.FindCountryByName("united KINGDOM"); }, 212},
        {"country by unknown name", [&] { return t.FindCountryByName("Atlantis"); }, 0},
    });
}

// The cache of the state search was keyed by name and result kind only, so a second region asking for
// the same abbreviation got the first region's state.
TEST_F(RegionLookupTest, StateCacheKeepsRegionsApart) {
    // Puts state 5 in the cache under "CA"; the next call differs in nothing but the region.
    EXPECT_EQ(m_tables.FindJurisdiction(nullptr, u"CA", 7, 7), 5);
    EXPECT_EQ(m_tables.FindJurisdiction("EU", u"CA", 7, 7), 120);
    // The lower-case spelling must lead to the same state, whether the answer comes from the cache
    // or from a new search.
    EXPECT_EQ(m_tables.FindJurisdiction("EU", u"ca", 7, 7), 120) << "the cached answer";
    EXPECT_EQ(m_tables.FindJurisdiction("NA", u"CA", 7, 7), 5);
    // Set directly, without a reload. A null region stands for the current one, so a cached answer
    // for null must not outlive this change.
    m_tables.currentRegion = kRegionEurope;
    // The same arguments as in the first call of this test, which gave 5.
    EXPECT_EQ(m_tables.FindJurisdiction(nullptr, u"CA", 7, 7), 120) << "another current region";
}

// A reload emptied the cached answer but kept its name, and the automatic kind is 0: the first state
// asked for again after the reload was then "not found" from the cache.
TEST_F(RegionLookupTest, AReloadForgetsTheCachedState) {
    // Fills the cache. The call after the reload has to repeat the same name and form, with no
    // other look-up in between, or it would not meet the cached entry.
    EXPECT_EQ(m_tables.FindJurisdiction("NA", u"TX", kFormAutomatic, kSpaceAutomatic), 44);
    m_tables.Load(RegionFolder::Settings());
    EXPECT_EQ(m_tables.FindJurisdiction("NA", u"TX", kFormAutomatic, kSpaceAutomatic), 44);
}

TEST_F(RegionLookupTest, UsesCountryJurisdictions) {
    // A named region wins over the current one: "NA" gives false even while Europe (3) is current.
    // Null takes the current region, but an empty text does not and gives false. For Oceania, "oc"
    // or 5, the answer is whatever ignoreOc says.
    struct Case {
        const char* code;
        int32_t current;
        bool ignoreOc;
        bool expected;
    } cases[] = {{"oc", 4, false, false},   {"oc", 4, true, true},      {"NA", 3, true, false},
                 {"", 3, true, false},      {"EU", 4, false, true},     {nullptr, 4, true, false},
                 {nullptr, 3, false, true}, {nullptr, 5, false, false}, {nullptr, 5, true, true}};
    for (const Case& k : cases) {
        // Both settings are assigned on every pass, so the order of the cases does not matter.
        m_tables.currentRegion = k.current;
        m_tables.ignoreOcJurisdictions = k.ignoreOc;
        EXPECT_EQ(m_tables.UsesCountryJurisdictions(k.code), k.expected)
            << (k.code ? k.code : "null") << " " << k.current << " " << k.ignoreOc;
    }
}

// GetJurisdictionText, GetJurisdictionName and ConvertTextInRegion answer with the length of the
// text, GetNameForText with 1 or 0, and the two ...AndRegion calls with the region's number. So
// country 80 gives 3 with "DEU" because the text has three letters, but 3 with "Germany" because
// its region is 3.
TEST_F(RegionLookupTest, TextsOfCodes) {
    const RegionTables& t = m_tables;
    using W = char16_t*;
    // Two results need care in callers. GetNameForText in the automatic form fills in "Texas" and
    // still answers 0, so its answer does not say whether there is a text. Form 8, alpha-2, gives
    // nothing when GetJurisdictionText or GetTextAndRegion is asked for it, yet
    // ConvertTextInRegion does give it; the other two reach "DE" through the configured form.
    Check(std::vector<TextCase>{
        {"region code", [&](W o, int32_t n) { return t.GetJurisdictionText(nullptr, 4, 1, 1, o, n); }, 2,
         "NA"},
        {"region in form 2", [&](W o, int32_t n) { return t.GetJurisdictionText(nullptr, 4, 1, 2, o, n); }, 0,
         ""},
        {"configured form", [&](W o, int32_t n) { return t.GetJurisdictionText(nullptr, 80, 2, 0, o, n); }, 2,
         "DE"},
        {"alpha-2 is not asked directly",
         [&](W o, int32_t n) { return t.GetJurisdictionText(nullptr, 80, 6, 8, o, n); }, 0, ""},
        {"country's region", [&](W o, int32_t n) { return t.GetJurisdictionText(nullptr, 80, 2, 1, o, n); },
         2, "EU"},
        {"alpha-3", [&](W o, int32_t n) { return t.GetJurisdictionText(nullptr, 80, 2, 3, o, n); }, 3, "DEU"},
        {"EU code", [&](W o, int32_t n) { return t.GetJurisdictionText(nullptr, 212, 6, 5, o, n); }, 2, "UK"},
        {"by numeric code", [&](W o, int32_t n) { return t.GetJurisdictionText(nullptr, 276, 3, 4, o, n); },
         1, "D"},
        {"state", [&](W o, int32_t n) { return t.GetJurisdictionText(nullptr, 5, 7, 7, o, n); }, 2, "CA"},
        {"state's country", [&](W o, int32_t n) { return t.GetJurisdictionText(nullptr, 5, 7, 2, o, n); }, 2,
         "US"},
        {"automatic in NA", [&](W o, int32_t n) { return t.GetJurisdictionText(nullptr, 5, 0, 0, o, n); }, 2,
         "CA"},
        {"automatic in EU", [&](W o, int32_t n) { return t.GetJurisdictionText("EU", 80, 0, 0, o, n); }, 2,
         "DE"},
        {"no such code", [&](W o, int32_t n) { return t.GetJurisdictionText(nullptr, 81, 2, 3, o, n); }, 0,
         ""},
        {"region name", [&](W o, int32_t n) { return t.GetJurisdictionName(nullptr, 3, 1, 1, o, n); }, 6,
         "Europe"},
        {"country name", [&](W o, int32_t n) { return t.GetJurisdictionName(nullptr, 80, 2, 2, o, n); }, 7,
         "Germany"},
        {"country's region name",
         [&](W o, int32_t n) { return t.GetJurisdictionName(nullptr, 80, 6, 1, o, n); }, 6, "Europe"},
        {"name by numeric code",
         [&](W o, int32_t n) { return t.GetJurisdictionName(nullptr, 276, 5, 2, o, n); }, 7, "Germany"},
        {"state name", [&](W o, int32_t n) { return t.GetJurisdictionName(nullptr, 100, 7, 7, o, n); }, 6,
         "Bayern"},
        {"state's country name",
         [&](W o, int32_t n) { return t.GetJurisdictionName(nullptr, 100, 7, 2, o, n); }, 7, "Germany"},
        {"name of region by code",
         [&](W o, int32_t n) { return t.GetNameForText(nullptr, u"EU", 1, 1, o, n); }, 1, "Europe"},
        {"region text, other result",
         [&](W o, int32_t n) { return t.GetNameForText(nullptr, u"EU", 1, 2, o, n); }, 0, ""},
        {"country name of text", [&](W o, int32_t n) { return t.GetNameForText(nullptr, u"de", 2, 2, o, n); },
         1, "Germany"},
        {"region name of country text",
         [&](W o, int32_t n) { return t.GetNameForText(nullptr, u"DE", 8, 1, o, n); }, 1, "Europe"},
        {"region name by region code",
         [&](W o, int32_t n) { return t.GetNameForText(nullptr, u"UK", 5, 1, o, n); }, 1, "Europe"},
        {"unknown country text", [&](W o, int32_t n) { return t.GetNameForText(nullptr, u"XX", 3, 2, o, n); },
         0, ""},
        {"state name of text", [&](W o, int32_t n) { return t.GetNameForText(nullptr, u"TX", 7, 7, o, n); },
         1, "Texas"},
        {"state's country name of text",
         [&](W o, int32_t n) { return t.GetNameForText(nullptr, u"TX", 7, 2, o, n); }, 1, "United States"},
        {"automatic fills but answers 0",
         [&](W o, int32_t n) { return t.GetNameForText(nullptr, u"TX", 0, 0, o, n); }, 0, "Texas"},
        {"automatic in EU", [&](W o, int32_t n) { return t.GetNameForText("EU", u"DE", 0, 0, o, n); }, 0,
         "Germany"},
        {"state's country short code",
         [&](W o, int32_t n) { return t.ConvertTextInRegion("NA", u"CA", 7, 4, o, n); }, 3, "USA"},
        {"no region code", [&](W o, int32_t n) { return t.ConvertTextInRegion(nullptr, u"CA", 7, 2, o, n); },
         0, ""},
        {"state's country in EU",
         [&](W o, int32_t n) { return t.ConvertTextInRegion("EU", u"CA", 7, 2, o, n); }, 2, "FR"},
        {"country in its region",
         [&](W o, int32_t n) { return t.ConvertTextInRegion("eu", u"DEU", 3, 8, o, n); }, 2, "DE"},
        {"country outside the region",
         [&](W o, int32_t n) { return t.ConvertTextInRegion("NA", u"DEU", 3, 8, o, n); }, 0, ""},
        {"the same form", [&](W o, int32_t n) { return t.ConvertTextInRegion("EU", u"DEU", 3, 3, o, n); }, 0,
         ""},
        {"region of a country text",
         [&](W o, int32_t n) { return t.ConvertTextInRegion(nullptr, u"DEU", 3, 1, o, n); }, 2, "EU"},
        {"configured form both ways",
         [&](W o, int32_t n) { return t.ConvertTextInRegion("EU", u"DE", 2, 4, o, n); }, 1, "D"},
        {"region of a country", [&](W o, int32_t n) { return t.GetNameAndRegion(80, 2, o, n); }, 3,
         "Germany"},
        {"region of a state", [&](W o, int32_t n) { return t.GetNameAndRegion(5, 7, o, n); }, 4,
         "California"},
        {"region itself", [&](W o, int32_t n) { return t.GetNameAndRegion(4, 1, o, n); }, 4, "North America"},
        {"no country", [&](W o, int32_t n) { return t.GetNameAndRegion(9, 2, o, n); }, 0, ""},
        {"text and region", [&](W o, int32_t n) { return t.GetTextAndRegion(80, 2, 0, o, n); }, 3, "DE"},
        {"region code and region", [&](W o, int32_t n) { return t.GetTextAndRegion(80, 2, 1, o, n); }, 3,
         "EU"},
        {"alpha-2 not asked directly", [&](W o, int32_t n) { return t.GetTextAndRegion(80, 2, 8, o, n); }, 0,
         ""},
        {"state text and region", [&](W o, int32_t n) { return t.GetTextAndRegion(5, 7, 7, o, n); }, 4, "CA"},
        {"state's country text", [&](W o, int32_t n) { return t.GetTextAndRegion(5, 7, 2, o, n); }, 4, "US"},
        {"state in form 3", [&](W o, int32_t n) { return t.GetTextAndRegion(5, 7, 3, o, n); }, 0, ""},
    });
}

// Whatever form is asked for, the abbreviation has two letters: form 3 gives "DE" for Germany, not
// the alpha-3 "DEU". Names are matched without regard to case, and a name that is not found, or a
// form that does not suit the kind, gives an empty text.
TEST_F(RegionLookupTest, AbbreviationsOfNamesHaveTwoCharacters) {
    struct Case {
        const char* name;
        int32_t space, form;
        const char* expected;
    } cases[] = {{"germany", 2, 3, "DE"},       {"Germany", 2, 0, "DE"}, {"United Kingdom", 2, 3, "GB"},
                 {"United States", 2, 4, "US"}, {"europe", 1, 1, "EU"},  {"Bayern", 7, 7, "BY"},
                 {"Atlantis", 2, 0, ""},        {"Europe", 1, 2, ""},    {"", 2, 0, ""}};
    for (const Case& k : cases) {
        // One byte more than the call may write, so that a write past the third byte shows.
        char out[4] = {'#', '#', '#', '#'};
        m_tables.GetAbbrevForName(k.name, k.space, k.form, out);
        EXPECT_STREQ(out, k.expected) << k.name;
        // Holds for the empty results too, so the third byte is set to 0 even when there is no
        // abbreviation to end.
        EXPECT_EQ(out[2], 0);
        EXPECT_EQ(out[3], '#') << "three bytes only";
    }
}

// ConvertCode takes the wanted kind before the kind of the code given: (224, 1, 2) turns country
// 224 into region 4, and (840, 2, 3) turns numeric code 840 into country 224. Swapped arguments
// still compile, as all of them are integers.
TEST_F(RegionLookupTest, CodesConversionsAndConventions) {
    const RegionTables& t = m_tables;
    // CheckCode answers with the table's own code, not with the one passed in: numeric 124 gives
    // country 37. A pair that ConvertCode does not support gives 0, whereas CheckCode gives
    // kNotFound for a missing code. The conventions have defaults for an unknown country: the
    // route prefix is shown for 999.
    Check(std::vector<IntCase>{
        {"country to region", [&] { return t.ConvertCode(nullptr, 224, 1, 2); }, 4},
        {"country to numeric", [&] { return t.ConvertCode(nullptr, 224, 3, 6); }, 840},
        {"numeric to country", [&] { return t.ConvertCode(nullptr, 840, 2, 3); }, 224},
        {"numeric to region", [&] { return t.ConvertCode(nullptr, 276, 1, 3); }, 3},
        {"state to region", [&] { return t.ConvertCode(nullptr, 100, 1, 7); }, 3},
        {"state to country", [&] { return t.ConvertCode(nullptr, 100, 6, 7); }, 80},
        {"automatic in NA is a state", [&] { return t.ConvertCode(nullptr, 5, 2, 0); }, 224},
        {"automatic in EU is a country", [&] { return t.ConvertCode("EU", 80, 1, 0); }, 3},
        {"unsupported pair", [&] { return t.ConvertCode(nullptr, 224, 7, 2); }, 0},
        {"check country", [&] { return t.CheckCode(80, 2); }, 80},
        {"check missing country", [&] { return t.CheckCode(81, 2); }, kNotFound},
        {"check numeric", [&] { return t.CheckCode(124, 3); }, 37},
        {"check automatic in NA", [&] { return t.CheckCode(5, 0); }, 5},
        {"check region", [&] { return t.CheckCode(3, 1); }, 3},
        {"check missing region", [&] { return t.CheckCode(2, 1); }, kNotFound},
        {"state's country", [&] { return t.GetStateCountry(61); }, 37},
        {"no state", [&] { return t.GetStateCountry(999); }, kNotFound},
        {"state with abbreviation", [&] { return t.StateHasAbbrev(5); }, 1},
        {"negative state", [&] { return t.StateHasAbbrev(-1); }, 0},
        {"prefix hidden", [&] { return t.ShowsRoutePrefix(80); }, 0},
        {"prefix shown", [&] { return t.ShowsRoutePrefix(224); }, 1},
        {"prefix without country", [&] { return t.ShowsRoutePrefix(999); }, 1},
        {"number after street", [&] { return t.IsNumberAfterStreet(80); }, 1},
        {"number before street", [&] { return t.IsNumberAfterStreet(224); }, 0},
        {"postcode first", [&] { return t.IsPostcodeFirst(76); }, 1},
        {"truck default", [&] { return t.GetTruckDefault(224, 0); }, 48},
        {"truck default of Canada", [&] { return t.GetTruckDefault(37, 3); }, 8708},
        {"truck index past the dimensions", [&] { return t.GetTruckDefault(224, 4); }, kNoTruckLimit},
        {"truck default elsewhere", [&] { return t.GetTruckDefault(80, 0); }, kNoTruckLimit},
    });
}

TEST_F(RegionLookupTest, AccessRuleValuesInThousandths) {
    const RegionTables& t = m_tables;
    // The first argument is the rule's number from the file, not its position; the second counts
    // the values from 1 to 3.
    Check(std::vector<IntCase>{
        {"1.5 thousandths", [&] { return t.GetAccessRuleValue(1, 1); }, 1},
        {"minus half a thousandth", [&] { return t.GetAccessRuleValue(1, 2); }, 0},
        {"below -1", [&] { return t.GetAccessRuleValue(1, 3); }, 5000},
        {"no fourth value", [&] { return t.GetAccessRuleValue(1, 4); }, kNotFound},
        {"no rule", [&] { return t.GetAccessRuleValue(3, 1); }, kNotFound},
        {"too large saturates", [&] { return t.GetAccessRuleValue(2, 1); }, 2147483647},
        {"not a number", [&] { return t.GetAccessRuleValue(2, 2); }, 0},
        {"truncated", [&] { return t.GetAccessRuleValue(2, 3); }, 2999},
    });
}

// Country 76 puts the postcode before the city; 224 and the unknown 999 put it last. The comma
// stands only between city and state, and a part that is null or empty takes its separator with
// it, so no line starts or ends with one.
TEST_F(RegionLookupTest, PlaceLinesInBothOrders) {
    struct Case {
        int32_t country;
        const char16_t *city, *state, *postcode;
        const char* expected;
    } cases[] = {
        {76, u"Paris", u"IDF", u"75001", "75001 Paris, IDF"},
        {76, u"Paris", u"", u"75001", "75001 Paris"},
        {76, u"", u"", u"75001", "75001"},
        {76, u"Paris", u"IDF", nullptr, "Paris, IDF"},
        {224, u"Austin", u"TX", u"78701", "Austin, TX 78701"},
        {224, u"Austin", nullptr, u"78701", "Austin 78701"},
        {224, u"", u"TX", u"78701", "TX 78701"},
        {224, nullptr, nullptr, nullptr, ""},
        {999, u"Nowhere", u"", u"1", "Nowhere 1"},
    };
    for (const Case& k : cases) {
        CWideString out;
        // The call must replace the old text, even in the case where every part is null and the
        // line is empty.
        out.Assign(u"old text");
        m_tables.FormatPlaceLine(out, k.country, k.city, k.state, k.postcode);
        EXPECT_EQ(Narrow(out.GetBuffer()), k.expected);
    }
}

// The sizes passed are smaller than the real arrays, so the bytes behind them can be looked at.
// Most of these calls end the text within the size, but not GetCurrentRegionCode, which fills
// exactly the length given.
TEST_F(RegionLookupTest, SmallBuffersStayTerminated) {
    char16_t out[3] = {u'#', u'#', u'#'};
    // Size 1 has room for the terminator only. The answer is the length written, 0, and not the 3
    // of "DEU".
    EXPECT_EQ(m_tables.GetJurisdictionText(nullptr, 80, 2, 3, out, 1), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], u'#');
    // One letter of "Germany" and the 0 fit, and the answer counts just that letter.
    EXPECT_EQ(m_tables.GetJurisdictionName(nullptr, 80, 2, 2, out, 2), 1);
    EXPECT_EQ(out[0], u'G');
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], u'#');
    // The answer here is the region, so it stays 3 although no letter of the text fits.
    EXPECT_EQ(m_tables.GetTextAndRegion(80, 2, 3, out, 1), 3);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(m_tables.GetNameForText(nullptr, u"DE", 8, 2, out, 1), 1);
    EXPECT_EQ(out[0], 0);
    // With size 0 there is no room even for the terminator, so a caller must not read the buffer
    // afterwards.
    EXPECT_EQ(m_tables.GetJurisdictionText(nullptr, 80, 2, 3, out, 0), 0);

    char code[3] = {'#', '#', '#'};
    EXPECT_EQ(m_tables.GetCurrentRegionCode(code, 3), 1);
    EXPECT_STREQ(code, "NA");
    code[2] = '#';
    // Writes the 'N' and no terminator. The 'A' seen afterwards is left from the call before, so
    // with a length below 3 the result is not a C string.
    m_tables.GetCurrentRegionCode(code, 1);
    EXPECT_EQ(code[0], 'N');
    EXPECT_EQ(code[1], 'A') << "only the length given is written";
    EXPECT_EQ(m_tables.GetCurrentRegionCode(code, 0), 0);
    EXPECT_EQ(m_tables.GetCurrentRegionCode(nullptr, 3), 0);

    // The current country's name: terminated within the size, empty (0) without a current region.
    char name[3] = {'#', '#', '#'};
    // Gives the text "NA", which is the current region's code, and answers with the number of
    // characters that fitted: 2 here and 1 with a size of 2.
    EXPECT_EQ(m_tables.GetCurrentCountryName(name, 3), 2);
    EXPECT_STREQ(name, "NA");
    EXPECT_EQ(m_tables.GetCurrentCountryName(name, 2), 1);
    EXPECT_STREQ(name, "N");
    EXPECT_EQ(m_tables.GetCurrentCountryName(name, 0), 0);
    // Tables that were never loaded have no current region. The '#' put back in front shows that
    // the call itself writes the empty text.
    RegionTables empty;
    name[0] = '#';
    EXPECT_EQ(empty.GetCurrentCountryName(name, 3), 0);
    EXPECT_EQ(name[0], 0);
}

} // namespace

/*
 * Checks that packed route numbers turn into the right road text and split into fields and back,
 * and that a coder's word lists are filled from built-in entries, state abbreviations and a
 * synonym file. The text and field tests pack a value by hand with Value and Code and compare the
 * coder's answer with literals, so the bit layout is stated here independently of the coder. The
 * fixture writes and loads the small region files before a test hands the tables to a coder. The
 * last two tests go through a RouteCoderSlot instead, with a settings store and a RegionModule
 * reference set up first.
 */
#include "region/RouteCoder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "RegionTestFiles.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"

using namespace region;
using regiontest::RegionFolder;
using regiontest::StoreFolder;

namespace {

// The low 16 bits hold type * 10000 + number, the suffix starts at bit 16, the three order bits
// sit at 25 to 27 and the direction fills the top four bits.
constexpr uint32_t kDirectionShift = 28;
constexpr uint32_t kSuffixShift = 16;

RouteNumber Value(const char* prefix, uint32_t code) {
    RouteNumber value;
    // strncpy fills unused bytes with zeros, which the memcmp of whole prefixes depends on. It
    // writes no terminator when the text fills the array, so a raw prefix has to be read with a
    // length.
    std::strncpy(value.prefix, prefix, sizeof value.prefix);
    value.code = code;
    return value;
}

uint32_t Code(uint32_t type, uint32_t number, uint32_t suffix = 0, uint32_t direction = 0,
              uint32_t order = 0) {
    // Code(2, 1, 3) is 20001 + 3 * 65536 = 216609. Order bits come in already shifted, and nothing
    // is clamped, so a case can pass a suffix of 200 or a direction of 12 on purpose.
    return type * 10000 + number + (suffix << kSuffixShift) + (direction << kDirectionShift) + order;
}

std::vector<std::string> Texts(const RouteTokenTable& table) {
    std::vector<std::string> texts;
    for (uint32_t i = 0; i < table.Count(); ++i)
        texts.push_back(table.GetAt(i)->text.GetBuffer());
    return texts;
}

const RouteToken* Find(const RouteTokenTable& table, const char* text) {
    for (uint32_t i = 0; i < table.Count(); ++i)
        if (std::strcmp(table.GetAt(i)->text.GetBuffer(), text) == 0) return table.GetAt(i);
    return nullptr;
}

class RouteCoderTest : public ::testing::Test {
protected:
    // The files must exist before Load reads them. m_folder is declared ahead of m_tables, so the
    // device root is set before the tables are constructed and stays set until they are destroyed.
    void SetUp() override {
        m_folder.PutSmallWorld();
        m_tables.Load(RegionFolder::Settings());
    }

    std::string Text(const RouteCoder& coder, RouteNumber value, int32_t country, const char* extra = nullptr,
                     int32_t* result = nullptr) {
        CNarrowString out;
        // Old content shows whether CodeToText really replaces the output: the zero value must
        // give an empty text, not "stale".
        out.Assign("stale");
        int32_t r = coder.CodeToText(value, out, country, extra);
        if (result) *result = r;
        return out.GetBuffer();
    }

    RegionFolder m_folder;
    RegionTables m_tables;
};

TEST_F(RouteCoderTest, DisplayTexts) {
    RouteCoder coder("", &m_tables, false);
    // Germany hides prefixes, the United Kingdom shows them.
    struct Case {
        // The raw 60005 splits into type 6 and number 5; type 6 has no word, so only "5" is shown.
        // A prefix with code 0 depends on the country: "A0" for 212, just "A" for 224.
        RouteNumber value;
        int32_t country;
        // A non-null extra changes the text: "x" only turns "I 95" into "I-95", "SR" takes the
        // place of "Hwy", and for kCountryLetteredRouteTypes "US" and "I" choose between "AC 7"
        // and "AP 7".
        const char* extra;
        const char* expected;
    } cases[] = {
        {Value("", Code(1, 95)), 224, nullptr, "I 95"},
        {Value("", Code(1, 95)), 224, "x", "I-95"},
        {Value("", Code(2, 1, 3, 0, kRouteSuffixAfterBit)), 224, nullptr, "US 1 Business"},
        {Value("A", Code(0, 7)), 212, nullptr, "A7"},
        {Value("A", Code(0, 7)), 80, nullptr, "7"},
        {Value("A", 0), 212, nullptr, "A0"},
        {Value("A", 0), 224, nullptr, "A"},
        {Value("", Code(3, 12)), 224, "SR", "SR-12"},
        {Value("", Code(3, 12)), 224, nullptr, "Hwy 12"},
        {Value("", Code(4, 3)), 80, nullptr, "3"},
        {Value("", Code(1, 95, 0, 1)), 224, nullptr, "North I 95"},
        {Value("", Code(1, 95, 0, 1, kRouteDirectionAfterBit)), 224, nullptr, "I 95 North"},
        // Out-of-range pieces give no text.
        {Value("", Code(1, 10, 200, 12)), 224, nullptr, "I 10"},
        {Value("", 60005), 224, nullptr, "5"},
        {Value("ABCD", Code(0, 9)), 212, nullptr, "ABCD9"},
        {Value("", Code(0, 45)), kCountryExtraTextIsType, "E", "E-45"},
        {Value("A", Code(3, 7)), kCountryLetteredRouteTypes, "US", "AC 7"},
        {Value("A", Code(3, 7)), kCountryLetteredRouteTypes, "I", "AP 7"},
        {Value("A", Code(0, 7)), kCountryLetteredRouteTypes, nullptr, "A 7"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(Text(coder, k.value, k.country, k.extra), k.expected) << k.expected;

    // Starts at 1 so that the 0 expected below must come from the call.
    int32_t result = 1;
    EXPECT_EQ(Text(coder, Value("", 0), 224, nullptr, &result), "");
    EXPECT_EQ(result, 0);
}

TEST_F(RouteCoderTest, EightLayouts) {
    RouteCoder coder("", &m_tables, false);
    // The index is the three order bits: 1 puts the suffix after the number, 2 the prefix, 4 the
    // direction. Index 5 is 4 + 1, so suffix and direction follow while X stays in front: "US X7
    // Business North".
    const char* expected[] = {"North Business US X7",  "North US X7 Business", "North Business US 7 X",
                              "North US 7 X Business", "Business US X7 North", "US X7 Business North",
                              "Business US 7 X North", "US 7 X Business North"};
    for (uint32_t layout = 0; layout < 8; ++layout) {
        RouteNumber value = Value("X", Code(2, 7, 3, 1, layout << 25));
        EXPECT_EQ(Text(coder, value, 224), expected[layout]) << layout;
    }
}

TEST_F(RouteCoderTest, WithoutTablesThePrefixShows) {
    // Null tables are accepted: with no country row to hide it, the prefix shows even for 80, and
    // no state route types are added.
    RouteCoder coder("", nullptr, false);
    EXPECT_EQ(Text(coder, Value("A", Code(0, 7)), 80), "A7");
    EXPECT_EQ(Find(coder.routeTypes, "CA"), nullptr);
}

TEST_F(RouteCoderTest, DecodeFields) {
    RouteCoder coder("", nullptr, false);
    RouteFields fields;
    coder.DecodeFields(fields, Value("ABCD", Code(2, 9999, 66, 8, kRouteOrderMask)));
    EXPECT_EQ(fields.type, 2);
    EXPECT_EQ(fields.number, 9999);
    EXPECT_EQ(fields.suffix, 66);
    EXPECT_EQ(fields.direction, 8);
    EXPECT_STREQ(fields.prefix, "ABCD");
    EXPECT_EQ(fields.directionAfter, 1);
    EXPECT_EQ(fields.suffixAfter, 1);
    EXPECT_EQ(fields.prefixAfter, 1);
}

TEST_F(RouteCoderTest, EncodeFieldsGivesBackTheDecodedValue) {
    RouteCoder coder("", nullptr, false);
    for (const RouteNumber& value : {Value("ABCD", Code(2, 9999, 66, 8, kRouteOrderMask)), Value("E", Code(0, 45)),
                                     Value("", Code(5, 1, 3, 2, kRouteSuffixAfterBit))}) {
        RouteFields fields;
        coder.DecodeFields(fields, value);
        RouteNumber back;
        EXPECT_TRUE(RouteCoder::EncodeFields(back, fields));
        EXPECT_EQ(back.code, value.code);
        EXPECT_EQ(std::memcmp(back.prefix, value.prefix, sizeof back.prefix), 0);
    }
    RouteFields wild;
    // Type 9 is cut to 5 and 123456 to 9999, giving 59999. That is below 65536, so the suffix bits
    // stay untouched.
    wild.type = 9;
    wild.number = 123456;
    RouteNumber cut;
    RouteCoder::EncodeFields(cut, wild);
    EXPECT_EQ(cut.code, Code(5, 9999)) << "fields are cut to their ranges, never spill into the next";
    EXPECT_FALSE(RouteCoder::EncodeFields(cut, RouteFields()));
}

TEST_F(RouteCoderTest, BuiltInListsAndStateRouteTypes) {
    RouteCoder coder("", &m_tables, false);
    // Six built-in entries, the empty one included, plus the two states of country 224. The states
    // of other countries add nothing, so Cantal causes no second CA.
    EXPECT_EQ(Texts(coder.routeTypes),
              (std::vector<std::string>{"", "CA", "COUNTY", "INTERSTATE", "LOCAL", "STATE", "TX", "US"}));
    const RouteToken* texas = Find(coder.routeTypes, "TX");
    ASSERT_NE(texas, nullptr);
    EXPECT_EQ(texas->index, 3);
    EXPECT_STREQ(texas->shortText.GetBuffer(), "HWY");
    EXPECT_EQ(coder.directions.Count(), 17u);
    EXPECT_EQ(Find(coder.directions, "NORTHWEST")->index, 5);
    EXPECT_STREQ(Find(coder.directions, "NORTHWEST")->shortText.GetBuffer(), "NW");
    EXPECT_EQ(coder.suffixes.Count(), 67u);
    EXPECT_EQ(Find(coder.suffixes, "DIRAMAZIONE")->index, 60);

    // Must come before the next coder is constructed, as that is when its route types are filled.
    m_tables.currentRegion = kRegionEurope;
    RouteCoder europe("", &m_tables, false);
    EXPECT_EQ(Find(europe.routeTypes, "CA"), nullptr) << "state route types only in North America";
}

TEST_F(RouteCoderTest, SynonymFile) {
    // A table word stands before the colon and its synonym after it. Letter case, outer blanks and
    // a CR make no difference, and a repeated line adds nothing.
    m_folder.Put(kRouteSynonymFile, "# INTERSTATE: comment\n"
                                    "interstate : i\r\n"
                                    "INTERSTATE:I\n"
                                    "\n"
                                    "NORTH:Nord\n"
                                    "business :  bus route \n"
                                    "unknown: foo\n"
                                    "no colon here\n"
                                    "STATE:   \n"
                                    "NE: SHORT FORMS ARE NO KEYS\n");
    RouteCoder coder("\\grid\\routecod.syn", &m_tables, false);
    const RouteToken* i = Find(coder.routeTypes, "I");
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->index, 1);
    EXPECT_STREQ(i->shortText.GetBuffer(), "I");
    EXPECT_EQ(coder.routeTypes.Count(), 9u) << "six built in, two states, one synonym once";
    const RouteToken* nord = Find(coder.directions, "NORD");
    ASSERT_NE(nord, nullptr);
    EXPECT_EQ(nord->index, 1);
    EXPECT_STREQ(nord->shortText.GetBuffer(), "N");
    const RouteToken* bus = Find(coder.suffixes, "BUS ROUTE");
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(bus->index, 3);
    // Counts the words after the first, so "BUS ROUTE" has one.
    EXPECT_EQ(bus->extraWords, 1);
    EXPECT_EQ(coder.directions.Count(), 18u);
    EXPECT_EQ(coder.suffixes.Count(), 68u);
    // Synonyms have to land in sorted position rather than at the end: NORD belongs before NORTH.
    for (const RouteTokenTable* table : {&coder.routeTypes, &coder.directions, &coder.suffixes}) {
        std::vector<std::string> texts = Texts(*table);
        EXPECT_TRUE(std::is_sorted(texts.begin(), texts.end()));
    }
}

TEST(RouteCoderSlotTest, GetReadsTheSettings) {
    StoreFolder folder;
    RegionModule::Instance().AddRef();
    // Here the synonyms come from the info folder, not from grid. File and setting must be in
    // place before the first Get, which builds the coder.
    folder.PutInfo(kRouteSynonymFile, "SOUTH:SUD\n");
    folder.Store()->SetInt("user\\RouteCoder", "BuildData", 1);
    RouteCoderSlot slot;
    RouteCoder* coder = RouteCoder::Get(slot);
    ASSERT_NE(coder, nullptr);
    EXPECT_TRUE(coder->buildData);
    EXPECT_NE(Find(coder->directions, "SUD"), nullptr);
    EXPECT_EQ(RouteCoder::Get(slot), coder);
    RouteCoder::DeleteFromSlot(slot);
    EXPECT_EQ(slot.coder.load(), nullptr);
    RegionModule::Instance().Release();
}

TEST(RouteCoderConcurrentTest, ThreadsAskingAtOnceGetOneCoder) {
    StoreFolder folder;
    RegionModule::Instance().AddRef();
    RouteCoderSlot slot;
    constexpr int kThreads = 8;
    // A starting gate: each thread counts itself in and spins until the count reaches zero, so the
    // eight calls to Get overlap as closely as possible on an empty slot.
    std::atomic<int> waiting{kThreads};
    // Sized in advance so that each thread writes only its own element without a lock; the joins
    // come before the reads.
    std::vector<RouteCoder*> got(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0)
                std::this_thread::yield();
            got[i] = RouteCoder::Get(slot);
        });
    }
    for (std::thread& t : threads)
        t.join();
    // Without this check, eight null results would pass as equal.
    ASSERT_NE(got[0], nullptr);
    for (RouteCoder* coder : got)
        EXPECT_EQ(coder, got[0]);
    RouteCoder::DeleteFromSlot(slot);
    RegionModule::Instance().Release();
}

} // namespace

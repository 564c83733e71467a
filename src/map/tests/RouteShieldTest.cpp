/*
 * Checks route shields from the record of a road's numbers to the call that paints them. The first
 * tests build reference-counted records and compare the composed texts, kind and style name, then
 * the rule for which links may carry a shield. The next ones exercise the keyed record table, with
 * its use counts and trimming, and the key's hash. The last ones send a packed route number
 * through Map_DrawRouteShield and capture what reaches the installed painter. That painter is
 * shared state, so each of those tests installs its own before drawing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dqorutil/CHeap.h"
#include "grfxengine/GraphicsContext.h"
#include "grfxengine/StyleSheet.h"
#include "grid/RouteNumRecord.h"
#include "map/RouteShield.h"
#include "region/RegionRecords.h"
#include "region/RegionTables.h"
#include "region/RouteCoder.h"

namespace {

// Indexes of the route coder's suffix words used below.
constexpr uint8_t kBusiness = 3;
constexpr uint8_t kFarm = 9;
constexpr uint8_t kLetterM = 42;
constexpr uint8_t kLetterA = 30;

// One route as the test tables write it. The defaults let a row stop after the number, giving
// class 0, suffix index 0 and the prefix ahead of the number.
struct Route {
    const char* prefix;
    int16_t number;
    uint16_t routeClass = 0;
    uint8_t suffix = 0;
    bool suffixAfter = false;
    bool numberFirst = false;
};

// Builds a record holding one or two routes; a second route whose number is 0 counts as absent and
// gets code 0 in the key. The caller owns the returned reference and must release it.
RouteShieldRecord* Make(uint8_t jurisdiction, const Route& a, const Route& b = {"", 0}) {
    RouteShieldRecord* r = RouteShieldRecord::New();
    // A key code packs class and number as class * 10000 + number, so class 2 with number 1 gives
    // 20001 and class 1 with number 95 gives 10095. The plain numbers are stored separately below.
    r->InitKey(uint32_t(a.routeClass) * 10000 + uint32_t(a.number), a.prefix,
               b.number ? uint32_t(b.routeClass) * 10000 + uint32_t(b.number) : 0, b.prefix);
    r->jurisdiction = jurisdiction;
    r->numberA = a.number;
    r->routeClassA = a.routeClass;
    r->suffixIndexA = a.suffix;
    r->suffixAfterA = a.suffixAfter;
    r->numberFirstA = a.numberFirst;
    r->numberB = b.number;
    r->suffixIndexB = b.suffix;
    r->suffixAfterB = b.suffixAfter;
    r->numberFirstB = b.numberFirst;
    return r;
}

TEST(RouteShield, TextsKindsAndStyles) {
    // The indexes are positions in the coder's own word list, so they are pinned first; if that
    // list shifted, the expected texts further down would fail for a misleading reason.
    ASSERT_STREQ(region::RouteCoder::SuffixText(kBusiness), "Business");
    ASSERT_STREQ(region::RouteCoder::SuffixText(kFarm), "Farm");
    ASSERT_STREQ(region::RouteCoder::SuffixText(kLetterM), "M");
    ASSERT_STREQ(region::RouteCoder::SuffixText(kLetterA), "A");
    struct Case {
        const char* what;
        uint8_t jurisdiction;
        Route a, b;
        int32_t level;
        const char *text1, *text2, *text3;
        int32_t kind;
        const char* style;
    };
    // Rows come in near pairs that differ in one input, so each pair shows one rule. Level 8 shows
    // the suffix abbreviation or the second route and level 7 drops them. M25 is a motorway while
    // M250 falls to tertiary, and A1 changes kind between jurisdictions 80 and 37. E45 with A45
    // shows one text because the numbers are equal, although the prefixes differ. A letter suffix
    // M on a bare 25 reads M25 and gets the same kind as a prefix of M.
    const Case cases[] = {
        {"interstate", 224, {"I", 95, 1}, {"US", 1, 2}, 12, "I95", "", "", 2, "InterstateBlue"},
        {"US business, detailed", 224, {"US", 1, 2, kBusiness}, {"", 0}, 8, "Bus", "US1", "", 1, "USRoad"},
        {"US business with a second route", 224, {"US", 1, 2, kBusiness}, {"SR", 7}, 8, "Bus", "US1", "SR7", 1,
         "USRoad"},
        {"US business, not detailed", 224, {"US", 1, 2, kBusiness}, {"", 0}, 7, "US1", "", "", 1, "USRoad"},
        {"US word without abbreviation", 224, {"SR", 12, 3, kFarm}, {"", 0}, 12, "SR12", "", "", 0, "StateRoad"},
        {"motorway", 80, {"M", 25}, {"", 0}, 12, "M25", "", "", 4, "EuropeMotorway"},
        {"motorway number too high", 80, {"M", 250}, {"", 0}, 12, "M250", "", "", 6, "EuropeTertiary"},
        {"state road", 80, {"A", 1}, {"", 0}, 12, "A1", "", "", 5, "EuropeState"},
        {"state road in 37", 37, {"A", 1}, {"", 0}, 12, "A1", "", "", 6, "EuropeTertiary"},
        {"number first", 80, {"I", 95, 0, 0, false, true}, {"", 0}, 12, "95I", "", "", 6, "EuropeTertiary"},
        {"second route detailed", 80, {"E", 45}, {"A", 7}, 8, "E45", "A7", "", 5, "EuropeState"},
        {"second route hidden", 80, {"E", 45}, {"A", 7}, 7, "E45", "", "", 5, "EuropeState"},
        {"same number twice", 80, {"E", 45}, {"A", 45}, 12, "E45", "", "", 5, "EuropeState"},
        {"letter suffix before", 80, {"", 25, 0, kLetterM}, {"", 0}, 12, "M25", "", "", 4, "EuropeMotorway"},
        {"letter suffix, not detailed", 80, {"", 25, 0, kLetterM}, {"", 0}, 5, "M25", "", "", 4, "EuropeMotorway"},
        {"letter suffix, not detailed, 37", 37, {"", 7, 0, kLetterA}, {"", 0}, 5, "7", "", "", 6, "EuropeTertiary"},
        {"long word before", 80, {"B", 3, 0, kFarm}, {"", 0}, 12, "Farm B3", "", "", 6, "EuropeTertiary"},
        {"word after", 80, {"B", 3, 0, kFarm, true}, {"", 0}, 12, "B3 Farm", "", "", 6, "EuropeTertiary"},
        {"second suffix", 80, {"B", 3}, {"C", 4, 0, kFarm, true}, 12, "B3", "C4 Farm", "", 6, "EuropeTertiary"},
    };
    for (const Case& c : cases) {
        RouteShieldRecord* r = Make(c.jurisdiction, c.a, c.b);
        const ShieldText t = ComposeShieldText(*r, c.level);
        EXPECT_STREQ(t.text1, c.text1) << c.what;
        EXPECT_STREQ(t.text2, c.text2) << c.what;
        EXPECT_STREQ(t.text3, c.text3) << c.what;
        EXPECT_EQ(t.kind, c.kind) << c.what;
        EXPECT_STREQ(t.style, c.style) << c.what;
        r->Release();
    }
}

// The first text lands exactly on the limit: 4 characters of prefix, 6 for -32768, a space and 4
// for Farm make 15. The second needs 4 + 1 + 4 + 4 = 13.
TEST(RouteShield, TextsStayWithinFifteenCharacters) {
    RouteShieldRecord* r = Make(80, {"ABCD", 9999, 0, kFarm, true}, {"WXYZ", 8888, 0, kFarm});
    // The lowest 16-bit value has the longest decimal form. It is set after Make, so the key still
    // carries 9999 and the expected text shows that the number comes from numberA.
    r->numberA = -32768;
    const ShieldText t = ComposeShieldText(*r, 12);
    EXPECT_EQ(std::string(t.text1), "ABCD-32768 Farm");
    EXPECT_EQ(std::string(t.text2), "Farm WXYZ8888");
    r->Release();
}

TEST(RouteShield, OnlyLongEnoughLinksOfShieldClassesQualify) {
    struct Case {
        uint32_t level, roadClass, length;
        bool qualifies;
    };
    // The columns are level, road class and length. The pairs 1999 and 2000 at level 2, and 99 and
    // 100 at level 0, show that the minimum length itself qualifies. Class 8 passes at level 0 but
    // fails at level 1 even with 9999, so there the class decides and not the length. In the last
    // two rows the masked lengths are 50 and 100.
    const Case cases[] = {{2, 3, 1999, false}, {2, 3, 2000, true}, {0, 8, 100, true},  {0, 8, 99, false},
                          {1, 6, 250, true},   {1, 8, 9999, false}, {3, 2, 5000, true}, {3, 3, 9999, false},
                          {0, 5, 9999, false}, {0, 7, 9999, false}, {0, 9, 9999, false},
                          // the top bit of the length word is not part of the length
                          {0, 1, 0x80000000u | 50, false}, {0, 1, 0x80000000u | 100, true}};
    for (const Case& c : cases)
        EXPECT_EQ(RouteShield_LinkQualifies(c.level, c.roadClass, c.length), c.qualifies)
            << c.level << "/" << c.roadClass << "/" << c.length;
}

TEST(RouteShield, TableFindsByKeyAndTrimsToTheMostRecent) {
    RouteHash table;
    // One probe record is re-keyed for each insertion and lookup. That works because InsertCopy
    // stores a copy, so changing the probe leaves the table's records alone.
    RouteShieldRecord* probe = RouteShieldRecord::New();
    for (uint32_t i = 1; i <= 1000; ++i) {
        // Each seventh record also gets a second route code, i + 1. A later lookup has to repeat
        // this expression, since both codes are part of the key.
        probe->InitKey(i, "A", i % 7 ? 0 : i + 1, "B");
        ASSERT_NE(table.InsertCopy(*probe), nullptr);
    }
    ASSERT_EQ(table.Count(), 1000u);

    // Same key, same record; another prefix, none.
    probe->InitKey(5, "A", 0, "B");
    RouteShieldRecord* five = table.FindAndTouch(probe->Key());
    ASSERT_NE(five, nullptr);
    EXPECT_TRUE(five->SameRoute(*probe));
    EXPECT_EQ(five->useCount, 2); // inserted, then found
    probe->InitKey(5, "AX", 0, "B");
    EXPECT_EQ(table.FindAndTouch(probe->Key()), nullptr);

    // A link holds record 5; touching the first 300 keeps them among the 700 most recent.
    five->AddRef();
    // This refreshes records 1 to 300. Trimming to 700 then leaves room for the 400 newest of the
    // others, 601 to 1000.
    for (uint32_t i = 1; i <= 300; ++i) {
        probe->InitKey(i, "A", i % 7 ? 0 : i + 1, "B");
        table.FindAndTouch(probe->Key());
    }
    // The two single lookups above plus 300 in the loop make 302, so the miss on prefix AX counts
    // too.
    EXPECT_EQ(table.Lookups(), 302u);
    table.TrimIfDue();
    EXPECT_EQ(table.Count(), 700u);
    EXPECT_EQ(table.InUseCount(), 700u);
    EXPECT_EQ(table.Lookups(), 0u);
    probe->InitKey(1, "A", 0, "B");
    EXPECT_NE(table.FindAndTouch(probe->Key()), nullptr);
    probe->InitKey(301, "A", 0, "B");
    EXPECT_EQ(table.FindAndTouch(probe->Key()), nullptr); // inserted before the touched ones, dropped
    probe->InitKey(1000, "A", 0, "B");
    EXPECT_NE(table.FindAndTouch(probe->Key()), nullptr);

    // Emptying drops the table's references; the link's record lives on.
    table.Empty();
    EXPECT_EQ(table.Count(), 0u);
    // The remaining reference is the one added through five->AddRef() above; the table's own went
    // with Empty. The record stays readable until the Release below.
    EXPECT_EQ(five->RefCount(), 1);
    EXPECT_EQ(five->codeA, 5u);
    five->Release();
    probe->Release();
}

TEST(RouteShield, KeyHashAndRectangles) {
    RouteShieldKey key{0x11112222u, RouteShield_PrefixWord("I"), 0x0000FFFFu, RouteShield_PrefixWord("US")};
    EXPECT_EQ(key.prefixA, 0x49u);
    EXPECT_EQ(key.prefixB, 0x5355u);
    // The second route enters the hash in the upper half: 0xFFFF ^ 0x5355 = 0xACAA, seen here as
    // 0xACAA0000. Codes and prefixes of the two routes therefore do not simply cancel out when
    // they are alike.
    EXPECT_EQ(key.Hash(), 0x49u ^ 0x11112222u ^ 0xACAA0000u);
    EXPECT_EQ(RectsDiffer({1, 2, 3, 4}, {1, 2, 3, 4}), 0);
    EXPECT_EQ(RectsDiffer({1, 2, 3, 4}, {1, 2, 3, 5}), 1);
}

// One captured shield. The texts are copied into strings, so they can be compared after the
// painter call has returned.
struct Painted {
    int32_t x, y, kind, style;
    std::string text1, text2, text3;
};
// Global because the painter is installed as a plain function without captures, which leaves it no
// other place to put its results.
std::vector<Painted> g_painted;

TEST(RouteShield, OneShieldForARouteNumRecordAtFullLevel) {
    RouteShield_SetPainter([](GraphicsContext*, int32_t x, int32_t y, int32_t kind, int32_t style, const char* t1,
                              const char* t2, const char* t3) { g_painted.push_back({x, y, kind, style, t1, t2, t3}); });
    // The sheet is assembled by hand: a zeroed header followed by one zeroed entry per name. The
    // order fixes the style numbers expected below: Base 0, InterstateBlue 1, USRoad 2,
    // EuropeTertiary 3.
    std::string bytes(StyleSheetHeader::kBytes, '\0');
    for (const char* name : {"Base", "InterstateBlue", "USRoad", "EuropeTertiary"}) {
        StyleEntry entry{};
        std::memcpy(entry.bytes, name, std::strlen(name));
        bytes.append(reinterpret_cast<const char*>(entry.bytes), StyleEntry::kBytes);
    }
    StyleTable* table = StyleTable::FromBytes("shields", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), {});
    ASSERT_NE(table, nullptr);
    StyleIndex* names = StyleIndex::Create(*table);
    GraphicsContext gc;
    gc.SetStyleTable(table, names);

    region::RegionTables tables;
    auto* country = HeapNew<region::CountryRecord>();
    country->code = 80;
    // Country 80 hides prefixes, so its M25 is drawn as plain 25 and becomes kind 6. Country 81 is
    // left out of the tables, and there the prefix stays.
    country->showsRoutePrefix = false;
    tables.countries.SetAt(80, country);

    struct Case {
        const char* what;
        RouteNumRecord route;
        uint8_t jurisdiction;
        int32_t kind, style;
        const char *text1, *text2;
    };
    // The packed number holds class * 10000 + number in its low 16 bits and the suffix index above
    // them: 20001 with index 3 is 20001 + 196608 = 216609. The last row expects style -1 because
    // its motorway style is not among the four names in the sheet.
    const Case cases[] = {
        {"interstate", {{'I', 0, 0, 0}, 10095}, 224, 2, 1, "I95", ""},
        {"unclassed in 224 counts as interstate", {{'I', 0, 0, 0}, 95}, 224, 2, 1, "I95", ""},
        {"US business: full level shows the abbreviation",
         {{'U', 'S', 0, 0}, int32_t(20001 | (uint32_t(kBusiness) << 16))}, 224, 1, 2, "Bus", "US1"},
        {"prefix hidden by the country", {{'M', 0, 0, 0}, 25}, 80, 6, 3, "25", ""},
        {"a country the tables do not list shows it", {{'M', 0, 0, 0}, 25}, 81, 4, -1, "M25", ""},
    };
    for (const Case& c : cases) {
        // Cleared for each case so that a size of 1 proves this call painted exactly one shield.
        g_painted.clear();
        Map_DrawRouteShield(&gc, c.route, c.jurisdiction, 30, 40, &tables);
        ASSERT_EQ(g_painted.size(), 1u) << c.what;
        const Painted& p = g_painted[0];
        EXPECT_EQ(p.x, 30);
        EXPECT_EQ(p.y, 40);
        EXPECT_EQ(p.kind, c.kind) << c.what;
        EXPECT_EQ(p.style, c.style) << c.what;
        EXPECT_EQ(p.text1, c.text1) << c.what;
        EXPECT_EQ(p.text2, c.text2) << c.what;
    }
    RouteShield_SetPainter(nullptr);
    // The context is detached from the table and index before their references are dropped, so it
    // is not left pointing at released objects.
    gc.SetStyleTable(nullptr, nullptr);
    names->Release();
    table->Release();
}

// The shields Map_DrawRouteShield hands the graphics context.
class ShieldRecordingContext final : public GraphicsContext {
public:
    // Takes the place of real drawing and records the arguments. Null texts are stored as empty
    // strings, because building a std::string from a null pointer is undefined.
    int DrawRouteShield(const Point& centre, int32_t kind, int32_t n, const char* text1, const char* text2,
                        const char* text3, bool bigFont, bool scaledFont, int32_t fontScale) override {
        shields.push_back(
            {centre.x, centre.y, kind, n, text1 ? text1 : "", text2 ? text2 : "", text3 ? text3 : ""});
        EXPECT_FALSE(bigFont);
        EXPECT_FALSE(scaledFont);
        EXPECT_EQ(fontScale, 256);
        return 1;
    }
    std::vector<Painted> shields;
};

TEST(RouteShield, TheContextDrawsTheShieldThroughTheInstalledPainter) {
    // This painter forwards to the context's virtual DrawRouteShield, which is how the shield
    // reaches the recording override.
    RouteShield_SetPainter(&RouteShield_ContextPainter);
    ShieldRecordingContext gc;
    region::RegionTables tables;
    Map_DrawRouteShield(&gc, RouteNumRecord{{'M', 0, 0, 0}, 25}, 81, 12, 34, &tables);
    ASSERT_EQ(gc.shields.size(), 1u);
    EXPECT_EQ(gc.shields[0].x, 12);
    EXPECT_EQ(gc.shields[0].y, 34);
    EXPECT_EQ(gc.shields[0].kind, 4);
    EXPECT_EQ(gc.shields[0].style, -1); // no sheet
    EXPECT_EQ(gc.shields[0].text1, "M25");
    // Without a context nothing is drawn and nothing fails.
    Map_DrawRouteShield(nullptr, RouteNumRecord{{'M', 0, 0, 0}, 25}, 81, 12, 34, &tables);
}

} // namespace

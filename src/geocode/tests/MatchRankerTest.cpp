// The street ranking: the match records and their copies, the levels and trust of the scoring, the
// ranking's filters and orders, the debug dumps and the assembled results, over a small map written by
// the map-set writer and over the imported Liechtenstein extract.
#include "geocode/MatchRanker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dqorutil/EncodingConversion.h"
#include "geocode/GeoContext.h"
#include "geocode/GeoModule.h"
#include "geocode/NameIndexReaders.h"
#include "geocode/PhoneticKeys.h"
#include "geocode/address/SynonymTables.h"
#include "geocode/tests/GeoTestText.h"
#include "geocode/tests/ImportedGeoSet.h"
#include "grid/GridBlob.h"
#include "grid/GridBlobBuilder.h"
#include "grid/GridDataHeap.h"
#include "grid/LinkInfoRecord.h"
#include "grid/LinkJurisdictionRecord.h"
#include "grid/NameInfoRecord.h"
#include "grid/PostalCodeRecord.h"
#include "grid/ShortLinkAddressRecord.h"
#include "language/Language.h"
#include "link/LinkListCache.h"
#include "link/NearestLink.h"
#include "link/StreetNames.h"
#include "region/RegionCodes.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "testsupport/ReproInput.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "tools/mapset/MapSetWriter.h"
#include "tools/mapset/OsmImport.h"
#include "tools/mapset/tests/OsmExtracts.h"

namespace {

using geotest::Deg;
using geotest::Utf8;

CWideString Wide(const char* text) {
    // Zero-filled, so that the text is terminated for `Assign`; a test text has to fit in 256
    // units with its terminator.
    char16_t buffer[256] = {};
    NarrowToWide(text, -1, buffer, 256);
    CWideString s;
    s.Assign(buffer);
    return s;
}

// Builds one interpretation of a typed street, as the parser would hand it to the ranker. The
// search name is derived from the display name, which therefore has to be set first. An empty
// number means none was typed, type 0 means no street type, and a route number is added by the
// callers that need one.
StreetVariant Reading(const char* name, const char* number = "", int16_t type = 0) {
    StreetVariant v;
    v.displayName = Wide(name);
    v.searchName = MakeCompactKey(v.displayName);
    v.houseNumber = Wide(number);
    v.typeCode = type;
    return v;
}

// ---- records, levels and trust without a map ----

TEST(MatchRecords, ACopyKeepsNinePostcodeAndFiftyStreetCharacters) {
    MatchRecord source;
    source.grid = 77;
    source.shadow = 1;
    source.longitude = 5;
    source.latitude = 6;
    // The copy has to cut the text and end it itself. `strlen` on the copy further down is defined
    // only because of that.
    std::memset(source.streetText, 'S', sizeof source.streetText); // no terminator of its own
    std::memset(source.zip, '1', sizeof source.zip);
    std::memset(source.zipLeft, '2', sizeof source.zipLeft);
    std::memset(source.zipRight, '3', sizeof source.zipRight);
    source.crossCount = 9; // more than there are entries
    source.crossStreets[5].shortName = Wide("OAK");
    MatchRecord copy;
    MatchRecord::CopyFrom(copy, source);
    EXPECT_EQ(copy.grid, 77);
    // The shadow mark and the coordinates are not carried over: the source holds 1, 5 and 6, the
    // copy 0 in all three.
    EXPECT_EQ(copy.shadow, 0);
    EXPECT_EQ(copy.longitude, 0);
    EXPECT_EQ(copy.latitude, 0);
    EXPECT_EQ(std::strlen(copy.streetText), 50u);
    EXPECT_STREQ(copy.zip, "111111111");
    EXPECT_STREQ(copy.zipLeft, "222222222");
    EXPECT_STREQ(copy.zipRight, "333333333");
    // The count of 9 is cut to the six entries that exist, so a loop up to `crossCount` stays
    // inside the array. Entry 5, the last one, still arrives.
    EXPECT_EQ(copy.crossCount, 6);
    EXPECT_EQ(Utf8(copy.crossStreets[5].shortName.GetBuffer()), "OAK");
}

// A closer value replaces what its side holds, an equally close one is added, and a farther one is
// ignored. With target 10, the 4 gives way to the 7 at index 3, the 7 at index 4 joins it, and the
// 3 is dropped. Above, 12 gives way to the 10 at index 2, the 10 at index 6 joins, and 11 is
// dropped.
TEST(MatchRecords, NearestNumbersKeepTheClosestOnEachSide) {
    CDynArray<NearestNumberEntry> below, above;
    NearestNumbers::Start(below, above);
    // Target 10: values offered in order, with their index.
    const int32_t values[] = {4, 12, 10, 7, 7, 3, 10, 11};
    for (int32_t i = 0; i < int32_t(std::size(values)); ++i)
        NearestNumbers::Offer(10, values[i], i, below, above);
    ASSERT_EQ(below.Count(), 2u);
    EXPECT_EQ(below[0].index, 3);
    EXPECT_EQ(below[1].index, 4);
    ASSERT_EQ(above.Count(), 2u) << "a value equal to the target is above";
    EXPECT_EQ(above[0].index, 2);
    EXPECT_EQ(above[1].index, 6);

    GeoPoint p{3, -3};
    // 3 x 0.5 = 1.5 becomes 2 and -1.5 becomes -2; plain truncation would give 1 and -1.
    ScalePoint(&p, 0.5, 0.5);
    EXPECT_EQ(p.x, 2) << "halves away from zero";
    EXPECT_EQ(p.y, -2);
}

TEST(MatchScoring, StreetNameLevels) {
    uint32_t options = 0;
    // The ranker keeps the address of `options`, so a later assignment to the variable changes how
    // this same ranker scores.
    MatchRanker ranker(nullptr, &options);
    struct Case {
        const char* input;
        const char* candidate;
        // 255 stands for no match seen yet. A candidate's acceptance depends on this value, not on
        // the two names alone: ELMS against ELM is accepted at 255 and refused at 0.
        uint8_t bestLevel; // the best name match seen so far
        uint32_t bestSoundex;
        bool accepted;
        int32_t level;
        bool prefixHit;
    } cases[] = {
        {"MAIN", "MAIN ST", 0, 4, true, 1, true}, // a prefix hit, accepted even after a better level
        {"MAINST", "MAIN ST", 0, 4, true, 0, false},
        {"MAIN ST", "MAINST", 0, 4, true, 0, false}, // the input's extra space
        {"EL M", "ELM", 255, 0, true, 0, false},
        {"ELMS", "ELM", 255, 0, true, 1, false},     // a trailing S
        {"ELMS", "ELM", 0, 4, false, 1, false},      // but not after an exact name
        {"MAPLE", "MAPEL", 255, 0, true, 2, false},  // 1 + 3 x (1 - (0 + 6) / 10) = 2.2
        {"MAIN", "MOIN", 255, 0, false, 255, false}, // one common character only, whatever its Soundex
        {"AB", "X", 255, 0, false, 255, false},
    };
    for (const Case& c : cases) {
        // The best level and best Soundex are state of the ranker that `CompareStreetName`
        // consults, so they are set again before each call; otherwise a row would depend on the
        // rows before it.
        ranker.bestLevel = c.bestLevel;
        ranker.bestSoundex = c.bestSoundex;
        const CWideString input = Wide(c.input);
        // Room for the four characters of a Soundex code and a terminator.
        char16_t key[5] = {};
        SoundexKeyWide(input.GetBuffer(), int32_t(input.GetLength()), key);
        // Values no row expects. The level is checked for refused candidates too, so the call has
        // to write it even when it returns false.
        int32_t level = -1, q = -1;
        bool prefixHit = false;
        const bool accepted = ranker.CompareStreetName(input.GetBuffer(), key, Wide(c.candidate).GetBuffer(),
                                                       &level, &q, &prefixHit);
        EXPECT_EQ(accepted, c.accepted) << c.input << " / " << c.candidate;
        EXPECT_EQ(level, c.level) << c.input << " / " << c.candidate;
        EXPECT_EQ(prefixHit, c.prefixHit) << c.input << " / " << c.candidate;
    }
    // With option bit 0 a proper prefix is scored as any other difference.
    options = RankOptions::kPrefixHitsPlain;
    int32_t level = 0, q = 0;
    // Starts as true, so the check below shows that the call really clears it.
    bool prefixHit = true;
    char16_t key[5] = {};
    SoundexKeyWide(u"MAIN", 4, key);
    // The ranker still has level 255 and Soundex 0 from the last row, as if nothing had matched
    // before. MAIN against MAIN ST gave level 1 as a prefix hit; scored as an ordinary difference
    // it comes out worse.
    ranker.CompareStreetName(u"MAIN", key, u"MAIN ST", &level, &q, &prefixHit);
    EXPECT_FALSE(prefixHit);
    EXPECT_GT(level, 1);
}

// A name level says how much of two names agrees, which a long shared beginning satisfies; a spelling
// of a name is a slip away from it.
TEST(MatchScoring, TheTypingToleranceOfANameIsItsSlips) {
    struct Case {
        const char16_t* typed;
        const char16_t* name;
        bool spelt;
    } cases[] = {
        {u"FELDKIRCHR", u"FELDKIRCHER", true},  // a letter left out
        {u"FELDKIRCEHR", u"FELDKIRCHER", true}, // two swapped
        {u"LANDSTRASSSE", u"LANDSTRASSE", true},
        {u"MAPLE", u"MAPEL", true},
        {u"ELM", u"ELK", false},               // short names have no slip
        {u"LANDGASSE", u"LANDSTRASSE", false}, // name level 2
        {u"GROSSSTEG", u"GRUESCHAWEG", false},
        {u"PETERKAISERPLATZ", u"PETERKAISERSTRASSE", false},
    };
    for (const Case& c : cases) {
        // The tolerance check takes explicit lengths, so the terminated literals are measured
        // here.
        const auto n = [](const char16_t* s) { return int32_t(std::char_traits<char16_t>::length(s)); };
        EXPECT_EQ(MatchRanker::WithinTypingTolerance(c.typed, n(c.typed), c.name, n(c.name)), c.spelt)
            << Utf8(c.typed) << " / " << Utf8(c.name);
        // The answer must not depend on which text was typed: a letter left out of one is a letter
        // too many in the other.
        EXPECT_EQ(MatchRanker::WithinTypingTolerance(c.name, n(c.name), c.typed, n(c.typed)), c.spelt);
    }
}

TEST(MatchScoring, AddressLevelsAndRanges) {
    uint32_t options = 0;
    MatchRanker ranker(nullptr, &options);
    // Level 0 is in range with the right parity, 1 in range with the wrong parity, 3 outside both
    // ranges. Side 0 is left and 1 is right. The position is the way along the range in
    // ten-thousandths, counted from its `from` end: 8 in 2-10 gives (8 - 2) / 8 = 7500, and 3 in
    // 9-1 gives (9 - 3) / 8 = 7500. A number outside both is put in the middle, 5000.
    struct Case {
        int32_t h, leftFrom, leftTo, rightFrom, rightTo;
        int32_t level, side, position;
    } cases[] = {
        {5, 1, 9, 2, 10, 0, 0, 5000}, // right gives parity level 1: left wins
        {6, 1, 9, 0, 0, 1, 0, 5000},  // right 0/0 out of range; left wrong parity, placed as 5
        {8, 1, 9, 2, 10, 0, 1, 7500},
        {50, 1, 9, 2, 10, 3, 1, 5000}, // out of both: equal levels, no postcodes, right
        {3, 9, 1, 0, 0, 0, 0, 7500},   // a descending range
    };
    for (const Case& c : cases) {
        int32_t position = -1, side = -1;
        EXPECT_EQ(
            ranker.AddressLevel(c.h, c.leftFrom, c.leftTo, c.rightFrom, c.rightTo, "", "", &position, &side),
            c.level)
            << c.h;
        EXPECT_EQ(side, c.side) << c.h;
        EXPECT_EQ(position, c.position) << c.h;
    }
    int32_t position = 0;
    // One variable serves as both outputs because just the returned level is of interest here; the
    // call after it uses two, to read the side.
    EXPECT_EQ(ranker.AddressLevel(50, 1, 9, 2, 10, "62701", "", &position, &position), 3);
    int32_t side = -1;
    ranker.AddressLevel(50, 1, 9, 2, 10, "62701", "", &position, &side);
    // The same number without postcodes went to the right side in the table above, so the postcode
    // alone turns the choice.
    EXPECT_EQ(side, 0) << "equal levels: the side with a postcode";

    // A 0 at one end means that end is unknown. The low end is then taken as 1 or 2, whichever has
    // the parity of the known end: 0-7 becomes 1-7 and 8-0 becomes 2-8. With both ends 0 there is
    // no range, and a descending range is turned round.
    struct Range {
        int32_t from, to, low, high;
    } ranges[] = {{0, 0, 0, 0}, {0, 7, 1, 7}, {8, 0, 2, 8}, {9, 1, 1, 9}};
    for (const Range& r : ranges) {
        int32_t low = -1, high = -1;
        MatchRanker::OrderRange(r.from, r.to, &low, &high);
        EXPECT_EQ(low, r.low) << r.from << "-" << r.to;
        EXPECT_EQ(high, r.high) << r.from << "-" << r.to;
    }
}

// Trust starts at 100 and loses points for each level that is off. Address level 1 costs 3, and
// level 2 costs 5, so with zip level 2 costing 2 more the third row ends at 93. Address level 3
// starts from 90 instead, and its row comes to 90 - 18 = 72. Levels of 255 bring the result down
// to 0.
TEST(MatchScoring, TrustTable) {
    uint32_t options = 0;
    MatchRanker ranker(nullptr, &options);
    struct Case {
        int32_t address;
        uint8_t zip, name, type, prefix, suffix;
        uint32_t options;
        bool ignoreAll;
        uint16_t trust;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, 0, false, 100},
        {1, 0, 0, 0, 0, 0, 0, false, 97},
        {2, 2, 0, 0, 0, 0, 0, false, 93},
        // A typed number out of every range: the street, not the house.
        {3, 3, 1, 1, 2, 4, 0, false, 90 - 5 - 5 - 2 - 2 - 4},
        {0, 0, 16, 1, 4, 4, 0, false, 100 - 10 - 2 - 8},
        {3, 3, 0, 1, 4, 4, RankOptions::kNoAddressPenalty, true, 100}, // every penalty switched off
        {0, 0, 4, 255, 255, 255, 0, false, 0},
    };
    for (const Case& c : cases) {
        // Has to be set before `Trust` is called, which reads it through the pointer given to the
        // ranker. The option lifts the address penalty alone; the four flags lift the others, so
        // the row expecting 100 needs both.
        options = c.options;
        MatchRecord m;
        m.addressLevel = c.address;
        m.zipLevel = c.zip;
        m.nameLevel = c.name;
        m.typeLevel = c.type;
        m.prefixLevel = c.prefix;
        m.suffixLevel = c.suffix;
        EXPECT_EQ(ranker.Trust(m, c.ignoreAll, c.ignoreAll, c.ignoreAll, c.ignoreAll), c.trust) << c.address;
    }
    // A name the typed one does not spell is another street, whatever its level: never accepted.
    options = 0;
    MatchRecord other;
    other.addressLevel = 0;
    other.zipLevel = other.typeLevel = other.prefixLevel = other.suffixLevel = 0;
    // Level 0 is in the list on purpose: with all levels at 0 the trust would be 100, so the
    // result comes from the flag and not from a penalty.
    for (uint8_t level : {0, 1, 2, 16}) {
        other.nameLevel = level;
        other.flags = MatchFlags::kNameNotFound;
        EXPECT_EQ(ranker.Trust(other, false, false, false, false), kWrongNameTrust) << int(level);
    }
}

TEST(MatchRanking, OrdersAndTheFinalFilter) {
    uint32_t options = 0;
    MatchRanker ranker(nullptr, &options);
    // The two records tie in everything except the field being changed, and each step levels that
    // field before the next one is tried. The order of the assignments therefore matters for what
    // each comparison proves.
    MatchRecord a, b;
    a.nameLevel = b.nameLevel = 0;
    a.zipLevel = b.zipLevel = 1;
    a.prefixLevel = b.prefixLevel = a.suffixLevel = b.suffixLevel = a.typeLevel = b.typeLevel = 0;
    a.addressLevel = 2;
    b.addressLevel = 0;
    EXPECT_EQ(CompareMatchLevel(a, b), 1) << "address level 0 first";
    b.addressLevel = 2;
    a.hasRanges = 1;
    EXPECT_EQ(CompareMatchLevel(a, b), -1) << "ranges first";
    // Both have ranges now, so the decision falls to `minAddress`, where 0 means no number.
    b.hasRanges = 1;
    a.minAddress = 0;
    b.minAddress = 10;
    EXPECT_EQ(CompareMatchFinal(a, b), 1) << "a number before none";
    b.zipLevel = 0;
    EXPECT_EQ(CompareMatchFinal(a, b), 1);
    // The postcode levels still differ here, but this order skips them; `b` comes first because it
    // has the number 10 and `a` has none.
    EXPECT_EQ(CompareMatchNoZip(a, b), 1) << "decided by the address now";

    // Link 65535 is never taken, and a grid, link and street index only once.
    MatchPtrList source{8};
    // Four candidates go in and two come out: 65535 is refused, and the second 7 repeats the grid,
    // link and street index of the first.
    for (uint16_t link : {7, 65535, 7, 8}) {
        MatchRecord* m = HeapNew<MatchRecord>();
        m->grid = 3;
        m->link = link;
        m->nameLevel = m->zipLevel = m->typeLevel = m->prefixLevel = m->suffixLevel = 0;
        m->trust = 100;
        m->flags = link == 8 ? MatchFlags::kTypeDiffers : 0;
        source.Append(m);
    }
    uint16_t top = 0;
    // Starts at a value the call must overwrite with 0.
    uint8_t allowed = 9;
    EXPECT_EQ(ranker.FilterAndOrder(source, &top, 0, &allowed), 2u);
    ASSERT_EQ(ranker.matches.Count(), 2u);
    EXPECT_EQ(ranker.matches.At(0).link, 7);
    EXPECT_EQ(ranker.matches.At(1).link, 8);
    EXPECT_EQ(top, 100);
    EXPECT_EQ(allowed, 0);
    // The flag was carried by link 8 alone, so flags of a taken match reach the ranker even when
    // it is not the best one.
    EXPECT_EQ(ranker.resultFlags, MatchFlags::kTypeDiffers);
    MatchPtrList none{8};
    // The match list is emptied before another filtering, so that its count speaks for that call
    // alone.
    ranker.matches.SetCount(0);
    ranker.FilterAndOrder(none, &top, 0, &allowed);
    EXPECT_TRUE(ranker.resultFlags & MatchFlags::kNameNotExact);

    // A damaged grid may name every link of its range: the whole grid's links, each met twice, are taken
    // once each (the check for a repeat used to compare with every match taken, minutes for such a grid).
    MatchPtrList many{1024};
    // Two rounds over links 0 to 65534 offer 131,070 matches. Link 65535 is left out because it is
    // never taken, which leaves 65,535 as the expected count.
    for (uint32_t round = 0; round < 2; ++round)
        for (uint32_t link = 0; link < 65535; ++link) {
            MatchRecord* m = HeapNew<MatchRecord>();
            m->grid = 3;
            m->link = uint16_t(link);
            // Depends on the link alone, so the second round yields the same grid, link and street
            // index and counts as a repeat.
            m->streetIndex = uint16_t(link % 7);
            m->trust = 90;
            many.Append(m);
        }
    ranker.matches.SetCount(0);
    EXPECT_EQ(ranker.FilterAndOrder(many, &top, 0, &allowed), 65535u);
    EXPECT_EQ(ranker.matches.Count(), 65535u);

    // Ambiguity over the results' trusts.
    struct Case {
        // Ambiguous means that the best trust is shared and is at least 97. In {100, 97, 97} the
        // best stands alone, so the tie below it does not matter; {96, 96} ties too low.
        std::vector<uint16_t> trusts;
        bool ambiguous;
    } cases[] = {
        {{100, 100}, true}, {{100, 97, 97}, false}, {{97, 97}, true}, {{97}, false}, {{96, 96}, false}};
    for (const Case& c : cases) {
        ranker.results.Clear();
        // Cleared so that an ambiguity found for one row cannot still be set when the next is
        // checked.
        ranker.resultFlags = 0;
        for (uint16_t t : c.trusts) {
            GeoResult* r = HeapNew<GeoResult>();
            r->match = HeapNew<MatchRecord>();
            r->match->trust = t;
            ranker.results.Append(r);
        }
        ranker.CheckAmbiguity();
        EXPECT_EQ((ranker.resultFlags & MatchFlags::kAmbiguous) != 0, c.ambiguous) << c.trusts.size();
    }
    // The first text is searched for the second, not the other way round, as the next check shows.
    EXPECT_TRUE(ContainsNoCase(u"SPRINGFIELD", u"spring"));
    EXPECT_FALSE(ContainsNoCase(u"SPRING", u"Springfield"));
}

// ---- over a small map ----

constexpr uint8_t kUs = 224;
constexpr uint8_t kIllinois = 14;
// Must equal the number that `AddStreetType` hands out for the first type, because the readings
// below pass it as their type code. `Springfield` checks this when it builds the map.
constexpr uint16_t kTypeSt = 1;

// The values double as link numbers of the network: `Springfield` adds its links in this order and
// the tests look them up with `LinksOf(0, link)`. A new link goes before `kLinks` and needs its
// own pair of nodes.
enum Link : uint32_t {
    kMain,    // Main St, 1-9 / 2-10, postcodes 62701 / 62702
    kElm,     // Elm, no numbers
    kRoute,   // route 10095
    kOak,     // Oak St, 1-99 / 2-100, postcodes 12345 / 12346
    kFarMain, // Main St in Shelbyville, 1-9 / 2-10, 62565
    kLinks,
};

// Builds five separate streets in two towns. Two of them are called Main St with the same house
// numbers, so that just place and postcode tell them apart; the others cover a street without
// numbers, a route without a name, and a street with longer ranges.
RoadNetwork Springfield() {
    RoadNetwork n;
    const uint16_t st = uint16_t(n.AddStreetType({"St", "ST", 0x02}));
    EXPECT_EQ(st, kTypeSt);
    // Taken in pairs: link i runs from node 2i to node 2i + 1. No node is shared, so no link
    // touches another.
    const GeoPoint nodes[] = {Deg(-89.650, 39.800), Deg(-89.648, 39.800), Deg(-89.650, 39.802),
                              Deg(-89.648, 39.802), Deg(-89.650, 39.804), Deg(-89.648, 39.804),
                              Deg(-89.646, 39.800), Deg(-89.646, 39.802), Deg(-89.640, 39.806),
                              Deg(-89.638, 39.806)};
    for (const GeoPoint& p : nodes)
        n.AddNode(p);
    auto named = [](const char* text, uint16_t type) {
        RoadName name(text, 0);
        name.streetType = type;
        return name;
    };
    for (uint32_t i = 0; i < kLinks; ++i) {
        RoadLinkSpec l;
        l.from = 2 * i;
        l.to = 2 * i + 1;
        l.country = kUs;
        l.jurisdiction = kIllinois;
        switch (i) {
        case kMain:
            l.names = {named("Main", st)};
            l.address = {1, 9, 2, 10, "62701", "62702"};
            break;
        case kElm:
            l.names = {named("Elm", 0)};
            break;
        case kRoute:
            // The ten-thousands digit carries the kind of route and the rest its number: 10095 is
            // shown as "I 95" by the route test.
            l.routeNumbers = {RoadRouteNumber{"", 10095}};
            break;
        case kOak:
            l.names = {named("Oak", st)};
            l.address = {1, 99, 2, 100, "12345", "12346"};
            break;
        case kFarMain:
            l.names = {named("Main", st)};
            l.address = {1, 9, 2, 10, "62565", "62565"};
            break;
        }
        n.AddLink(l);
    }
    RoadPlace spring;
    spring.names = {RoadName("Springfield", 0)};
    spring.point = Deg(-89.649, 39.801);
    spring.sizeClass = 3;
    spring.country = kUs;
    spring.state = kIllinois;
    spring.postcodes = {"62701", "62702", "12345", "12346"};
    // Copied to inherit the country and state; what differs is set again below, including the
    // postcodes, which must not overlap with those of Springfield.
    RoadPlace shelby = spring;
    shelby.names = {RoadName("Shelbyville", 0)};
    shelby.point = Deg(-89.639, 39.8065);
    shelby.sizeClass = 1;
    shelby.postcodes = {"62565"};
    n.places = {spring, shelby};
    // The codes link the three tables: the country names the region by "NA" and the state names
    // its country by `kUs`. The links and places above use the same country and state codes.
    n.regions.regions = {{4, "North America", "NA", true, true}};
    n.regions.countries = {{kUs, "United States", "USA", "US", "US", "US", "NA", 840, 'R', true}};
    n.regions.states = {{kIllinois, "Illinois", "IL", kUs}};
    return n;
}

// Ranks typed streets against the small map. The map is built and installed once for the suite and
// shared, while each test gets a new context with one grid to search, five candidate postcodes and
// Springfield as the place. Tests then replace the readings with `Readings`, the place with
// `Place`, call `Rank`, and look at the ranker's matches and results.
class RankerMap : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_set = new testsupport::InstalledMapSet;
        s_build = new MapSetBuild;
        MapSetBuildOptions options;
        options.cities = {Geo_SanitizeCities() != 0, Geo_SanitizeZips() != 0};
        ASSERT_EQ(BuildMapSetGrids(Springfield(), options, s_build), MapSetBuildResult::kOk);
        // The searched cell again in the shadow layer.
        for (size_t i = 0, n = s_build->grids.size(); i < n; ++i)
            if (s_build->grids[i].gridId == Grid()) {
                // Copied before the append, since `push_back` may move the vector's elements. The
                // loop bound was read beforehand too, so the added shadow grid is not visited.
                MapSetGrid shadow = s_build->grids[i];
                shadow.gridId |= kShadowLayer;
                s_build->grids.push_back(shadow);
            }
        ASSERT_EQ(s_set->Install(*s_build), MapSetResult::kOk);
    }
    static void TearDownTestSuite() {
        delete s_set;
        delete s_build;
    }
    void SetUp() override {
        GetRegionTables()->Load(region::RegionSettings::FromConfigStore());
        // Assigning a new cache destroys the previous one. A test that calls `SetUp` again
        // therefore has to drop its context first, because that context was built from sources
        // pointing at the old cache.
        m_lists = std::make_unique<LinkListCache>(&s_set->Registry());
        m_sources.registry = &s_set->Registry();
        m_sources.links = {&s_set->Indexes(), &s_set->Manager(), GetRegionTables()};
        m_sources.names.lists = m_lists.get();
        m_context = std::make_unique<GeoContext>(m_sources);
        m_context->grids.Append(Grid());
        m_context->parser.streetCount = 1;
        m_context->parser.noType = m_context->parser.noPrefix = m_context->parser.noSuffix = 0;
        m_context->parser.noHouseNumber = 0;
        for (const char* zip : {"62701", "62702", "12345", "12346", "62565"}) {
            // Zero-initialised, and `strncpy` stops one short of the array, so the text stays
            // terminated.
            PostcodeText t{};
            std::strncpy(t.text, zip, sizeof t.text - 1);
            m_context->postcodes.Append(t);
        }
        Place(u"Springfield", u"IL", u"");
    }

    // The writer files the short links near Springfield in two cells; the one all of them are in is
    // searched.
    static uint32_t Grid() { return s_build->layout.LinksOf(0, kFarMain).front().gridId; }
    // A link may be filed in several cells under a different number in each. This picks the entry
    // of the searched cell, whose link number is the one matches report; if the link is not filed
    // there, the result is a default reference.
    static MapSetLinkRef Piece(uint32_t link) {
        for (const MapSetLinkRef& p : s_build->layout.LinksOf(0, link))
            if (p.gridId == Grid()) return p;
        return {};
    }

    // Makes the given place the sole place result, with the postcode as typed. The point is put in
    // the middle of Springfield whatever the city, so a test that needs another point sets it
    // after this call.
    void Place(const char16_t* city, const char16_t* state, const char16_t* zip) {
        StopRecord stop;
        ResetStopRecord(&stop);
        // `copy` writes no terminator and stops at the given count, so the text ends where the
        // reset record is still zero.
        std::u16string(city).copy(stop.City, 31);
        std::u16string(state).copy(stop.State, 3);
        std::u16string(zip).copy(stop.Zip, 11);
        m_context->placeResults.Clear();
        m_context->placeResults.AppendCopy(&stop);
        m_context->postcodeIn.Assign(zip);
        m_context->placeLongitude = Deg(-89.649, 39.801).x;
        m_context->placeLatitude = Deg(-89.649, 39.801).y;
    }
    // Replaces the typed readings and keeps their order, which matters because a perfect match in
    // an early one can keep a later one from being tried.
    void Readings(std::vector<StreetVariant> items) {
        m_context->parser.variants.Clear();
        for (StreetVariant& v : items)
            m_context->parser.variants.AppendCopy(&v);
    }
    uint16_t Rank() { return m_context->ranker.Rank("NA", Wide("IL")); }
    // Lists the cities in result order, so that comparing with a list checks the ranking as well
    // as the selection.
    std::vector<std::string> ResultCities() {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < m_context->ranker.results.Count(); ++i)
            out.push_back(Utf8(m_context->ranker.results.GetAt(i)->city));
        return out;
    }

    static inline testsupport::InstalledMapSet* s_set = nullptr;
    static inline MapSetBuild* s_build = nullptr;
    // Members are destroyed in reverse order, so the context goes first and the cache that its
    // sources point at goes last. Keep `m_context` as the last one.
    std::unique_ptr<LinkListCache> m_lists;
    GeoPlaceSources m_sources;
    std::unique_ptr<GeoContext> m_context;
};

// Later tests build on these values: city relaxation 2 lets Shelbyville's street appear for a
// search in Springfield, and `dumpLog` 0 keeps rankings from writing files.
TEST_F(RankerMap, TheBuiltInDefaultsRelaxZipAndCity) {
    const MatchRanker& r = m_context->ranker;
    EXPECT_EQ(r.relaxZipMatch, 3);
    EXPECT_EQ(r.relaxCityMatch, 2);
    EXPECT_EQ(r.dumpLog, 0);
    EXPECT_EQ(r.refinedZipLevels, 0);
    EXPECT_EQ(r.shadowPass, 0);
    EXPECT_EQ(r.perfectTrust, 100u);
}

// A typed 95 finds 10095 because the kind of route was not typed. Once a kind is given it has to
// agree, so 20095 fails, and 195 is simply another number.
TEST_F(RankerMap, RouteNumbersMatchUnderEveryRouteType) {
    MatchRanker& r = m_context->ranker;
    const MapSetLinkRef route = Piece(kRoute);
    struct Case {
        uint32_t number;
        bool hit;
    } cases[] = {{95, true}, {10095, true}, {20095, false}, {195, false}};
    for (const Case& c : cases) {
        // `ScoreGrid` adds to these lists, so hits of the previous number would otherwise still be
        // there.
        r.matches.SetCount(0);
        r.routeHits.SetCount(0);
        StreetVariant item = Reading("");
        item.routeNumber = c.number;
        uint8_t found = 0;
        r.ScoreGrid(route.gridId, item, &found);
        bool hit = false;
        for (uint32_t i = 0; i < r.matches.Count(); ++i)
            hit = hit || r.matches.At(i).link == route.link;
        EXPECT_EQ(hit, c.hit) << c.number;
    }
    // A route without a street name is named by its route number.
    StreetVariant item = Reading("");
    item.routeNumber = 95;
    Readings({item});
    ASSERT_GE(Rank(), 1);
    AddressParts parts;
    int32_t point = 0;
    StopRecord stop;
    ResetStopRecord(&stop);
    r.GetResult(0, &parts, &point, &stop);
    EXPECT_EQ(Utf8(parts.streetName), "I 95");
    EXPECT_EQ(Utf8(parts.typeWord), "");
    // A match found by route number alone has this value in place of the index of a street name.
    EXPECT_EQ(uint32_t(r.ResultMatch(0)->nameIndex), 0x800000u);
}

TEST_F(RankerMap, AStreetReadingScoresItsLinks) {
    MatchRanker& r = m_context->ranker;
    Readings({Reading("MAIN", "5", kTypeSt)});
    EXPECT_GE(Rank(), 1);
    ASSERT_GE(r.results.Count(), 1u);
    const MatchRecord& best = *r.results.GetAt(0)->match;
    EXPECT_EQ(best.link, Piece(kMain).link);
    EXPECT_EQ(best.nameLevel, 0);
    EXPECT_EQ(best.addressLevel, 0);
    // 5 lies halfway along 1-9: (5 - 1) / (9 - 1) = 0.5, or 5000 ten-thousandths.
    EXPECT_EQ(best.position, 5000);
    // Level 1 and not 0, yet the trust is still 100: this postcode level costs nothing.
    EXPECT_EQ(best.zipLevel, 1);
    EXPECT_STREQ(best.zip, "62701");
    EXPECT_STREQ(best.zipLeft, "62701");
    EXPECT_EQ(best.trust, 100);
    EXPECT_EQ(Utf8(r.results.GetAt(0)->city), "Springfield");
    EXPECT_EQ(Utf8(r.results.GetAt(0)->state), "IL");

    // Fetched: the number texts, the words and the stop.
    AddressParts parts;
    int32_t point = -1;
    StopRecord stop;
    ResetStopRecord(&stop);
    EXPECT_EQ(r.GetResult(0, &parts, &point, &stop), 100);
    EXPECT_STREQ(parts.houseNumberText, "5");
    // Lowest and highest number over both sides of the street: 1 from the left range 1-9 and 10
    // from the right range 2-10.
    EXPECT_STREQ(parts.minAddressText, "1");
    EXPECT_STREQ(parts.maxAddressText, "10");
    EXPECT_EQ(Utf8(parts.streetName), "Main");
    EXPECT_EQ(Utf8(parts.typeWord), "ST");
    EXPECT_EQ(point, 1);
    EXPECT_EQ(stop.Type, 4);
    EXPECT_EQ(stop.Grid[0], best.grid);
    EXPECT_EQ(stop.Percent[0], 5000);
    EXPECT_EQ(Utf8(stop.Zip), "62701");
    EXPECT_NE(stop.Longitude, 0);
    // Index and outputs checked first; the outputs stay as they were.
    stop.Type = 9;
    EXPECT_EQ(r.GetResult(-1, &parts, &point, &stop), 0);
    // The count itself is the first index past the end, the edge most easily let through.
    EXPECT_EQ(r.GetResult(int32_t(r.results.Count()), &parts, &point, &stop), 0);
    EXPECT_EQ(r.GetResult(0, nullptr, &point, &stop), 0);
    EXPECT_EQ(stop.Type, 9);
    EXPECT_EQ(r.ResultMatch(-1), nullptr);

    // A level-0 match without ranges competes in the second level and is not lost.
    Readings({Reading("ELM", "5")});
    ASSERT_GE(Rank(), 1);
    EXPECT_EQ(r.results.GetAt(0)->match->link, Piece(kElm).link);
    // Level 2 marks a typed number on a street that has no numbers at all, unlike level 3, where
    // ranges exist and do not contain it.
    EXPECT_EQ(r.results.GetAt(0)->match->addressLevel, 2);

    // Without a house number: no point, numbers flagged.
    Readings({Reading("ELM")});
    ASSERT_GE(Rank(), 1);
    EXPECT_EQ(r.GetResult(0, &parts, &point, &stop), 93)
        << "no numbers on Elm (95), no postcode (zip level 2)";
    EXPECT_EQ(point, 0);
}

TEST_F(RankerMap, APerfectMatchEndsTheSearchUnlessAskedToGoOn) {
    MatchRanker& r = m_context->ranker;
    StreetVariant second = Reading("OAK", "5", kTypeSt);
    Readings({Reading("MAIN", "5", kTypeSt), second});
    // A nonzero option word is needed here: with 0 the ranker goes on searching, as the two option
    // values tried below show.
    m_context->options = RankOptions::kPrefixHitsPlain; // bit 2 stays clear
    Rank();
    for (uint32_t i = 0; i < r.results.Count(); ++i)
        EXPECT_NE(r.results.GetAt(i)->match->link, Piece(kOak).link) << "the second reading is not scored";
    EXPECT_EQ(m_context->options & RankOptions::kKeepSearching, 0u);

    // Nor the reading's other grids (the cell beside holds a Main too), unless option bit 2 is set.
    const uint32_t beside = s_build->layout.LinksOf(0, kMain).front().gridId;
    // The test needs two cells that both hold a Main; if the writer filed them in one, the check
    // of the other grid would prove nothing.
    ASSERT_NE(beside, Grid());
    m_context->grids.Append(beside);
    for (uint32_t options : {RankOptions::kPrefixHitsPlain, 0u}) {
        m_context->options = options;
        Readings({Reading("MAIN", "5", kTypeSt)});
        Rank();
        bool besideScored = false;
        // Looks at the matches rather than the results, because a match can be scored and still
        // not become a result.
        for (uint32_t i = 0; i < r.matches.Count(); ++i)
            besideScored = besideScored || uint32_t(r.matches.At(i).grid) == beside;
        EXPECT_EQ(besideScored, options == 0) << options;
    }
    m_context->grids.SetCount(1);

    m_context->options = RankOptions::kPrefixHitsPlain;
    // The first reading is perfect again and the options still say to stop, so Oak can be scored
    // just because of this mark.
    second.alwaysTry = 1;
    Readings({Reading("MAIN", "5", kTypeSt), second});
    Rank();
    bool oak = false;
    for (uint32_t i = 0; i < r.matches.Count(); ++i)
        oak = oak || r.matches.At(i).link == Piece(kOak).link;
    EXPECT_TRUE(oak) << "a reading always tried";
}

TEST_F(RankerMap, TheSameLinkFromTwoReadingsIsOneResult) {
    MatchRanker& r = m_context->ranker;
    Readings({Reading("MAIN", "5", kTypeSt), Reading("MAIN", "5", kTypeSt)});
    Rank();
    uint32_t main = 0;
    // Counted by link and grid together, as a link number means something within its own grid
    // alone.
    for (uint32_t i = 0; i < r.results.Count(); ++i)
        main += r.results.GetAt(i)->match->link == Piece(kMain).link &&
                uint32_t(r.results.GetAt(i)->match->grid) == Piece(kMain).gridId;
    EXPECT_EQ(main, 1u);
}

// A context keeps the names of the grids it compared from one ranking to the next: every ranking
// answers what a new context answers, whatever was ranked before it (a short reading, one of another
// first letter, the first again).
TEST_F(RankerMap, RankingsAfterOthersAnswerAsTheFirst) {
    // Reduces a ranking to link and trust pairs in result order, so that two rankings can be
    // compared as plain values.
    auto results = [](const MatchRanker& r) {
        std::vector<std::pair<uint16_t, uint16_t>> out; // link, trust
        for (uint32_t i = 0; i < r.results.Count(); ++i)
            out.push_back({r.results.GetAt(i)->match->link, r.results.GetAt(i)->match->trust});
        return out;
    };
    // The last reading repeats the first, after others have used the context, and "M" is a short
    // one that finds nothing. Both could go wrong if names kept from an earlier ranking were taken
    // for the current one.
    const std::vector<StreetVariant> readings = {Reading("MAIN", "5", kTypeSt), Reading("M"),
                                                 Reading("OAK", "5", kTypeSt), Reading("ELM", "5"),
                                                 Reading("MAIN", "5", kTypeSt)};
    std::vector<std::vector<std::pair<uint16_t, uint16_t>>> alone;
    for (const StreetVariant& v : readings) {
        // The context has to go before `SetUp` replaces the cache it uses.
        m_context.reset();
        SetUp();
        Readings({v});
        Rank();
        alone.push_back(results(m_context->ranker));
    }
    EXPECT_FALSE(alone[0].empty());
    EXPECT_TRUE(alone[1].empty()) << "a single letter is no street";
    m_context.reset();
    SetUp();
    // The same readings one after another in a single context, compared with what each gave in a
    // context of its own.
    for (size_t k = 0; k < readings.size(); ++k) {
        Readings({readings[k]});
        Rank();
        EXPECT_EQ(results(m_context->ranker), alone[k]) << "reading " << k;
    }
}

// 501 is outside 1-99 and 2-100, so the match gets level 3 but is still returned. The flag saying
// that the number was of no use is found both on the match and in the context's flags.
TEST_F(RankerMap, AnOutOfRangeNumberStillReachesTheResults) {
    MatchRanker& r = m_context->ranker;
    Readings({Reading("OAK", "501", kTypeSt)});
    ASSERT_GE(Rank(), 1);
    const MatchRecord& m = *r.results.GetAt(0)->match;
    EXPECT_EQ(m.link, Piece(kOak).link);
    EXPECT_EQ(m.addressLevel, 3);
    EXPECT_TRUE(m.flags & MatchFlags::kNoUsableNumber);
    EXPECT_TRUE(m_context->rankResultFlags & MatchFlags::kNoUsableNumber);
}

// Both numbers fit the street, whose left side has the odd ones 1-99 and the right side the even
// ones 2-100. So 40 takes the right postcode and 41 the left.
TEST_F(RankerMap, TheSideOfTheNumbersParityGivesThePostcode) {
    MatchRanker& r = m_context->ranker;
    Readings({Reading("OAK", "40", kTypeSt)});
    ASSERT_GE(Rank(), 1);
    EXPECT_STREQ(r.results.GetAt(0)->match->zip, "12346");
    Readings({Reading("OAK", "41", kTypeSt)});
    ASSERT_GE(Rank(), 1);
    EXPECT_STREQ(r.results.GetAt(0)->match->zip, "12345");
}

// The two Main streets match equally well by name and number, so the city options and the distance
// decide which are returned and in what order.
TEST_F(RankerMap, OtherCitiesByTheRelaxOptions) {
    MatchRanker& r = m_context->ranker;
    Readings({Reading("MAIN", "5", kTypeSt)});
    // Both Main streets: Springfield's inside the city, Shelbyville's outside.
    Rank();
    EXPECT_EQ(ResultCities(), (std::vector<std::string>{"Springfield", "Shelbyville"}));
    r.relaxCityMatch = 0;
    Rank();
    EXPECT_EQ(ResultCities(), std::vector<std::string>{"Springfield"});
    Place(u"Springfield", u"IL", u"62701");
    Rank();
    EXPECT_EQ(ResultCities(), std::vector<std::string>{"Springfield"}) << "RelaxZipMatch 3 adds none";
    // No city entered: every result outside, ordered by distance.
    r.relaxCityMatch = 2;
    Place(u"", u"IL", u"");
    Rank();
    EXPECT_EQ(ResultCities(), (std::vector<std::string>{"Springfield", "Shelbyville"}));
    ASSERT_EQ(r.results.Count(), 2u);
    EXPECT_LT(r.results.GetAt(0)->distance, r.results.GetAt(1)->distance);
    // The point moves to the middle of Shelbyville's Main street. Nothing else changes, so the
    // reversed order comes from the distances.
    m_context->placeLongitude = Deg(-89.639, 39.806).x;
    m_context->placeLatitude = Deg(-89.639, 39.806).y;
    Rank();
    EXPECT_EQ(ResultCities(), (std::vector<std::string>{"Shelbyville", "Springfield"}));
}

TEST_F(RankerMap, ResultsOfTheEnteredPostcodeComeFirst) {
    MatchRanker& r = m_context->ranker;
    Place(u"", u"IL", u"");
    Readings({Reading("MAIN", "5", kTypeSt)});
    Rank();
    // Both streets must be present before the second assembly, which works on these same matches
    // without scoring again.
    ASSERT_EQ(r.matches.Count(), 2u);
    // The same ranked matches assembled again, now with a postcode entered: the nearer result moves
    // back, outside the typed postcode, where no answer is accepted while the street is found inside.
    m_context->postcodeIn.Assign(u"62565");
    // Emptied first, as the results of the ranking would otherwise stand beside the newly
    // assembled ones.
    r.results.Clear();
    r.AssembleResults(CWideString());
    ASSERT_EQ(r.results.Count(), 2u);
    EXPECT_STREQ(r.results.GetAt(0)->match->zip, "62565");
    EXPECT_STREQ(r.results.GetAt(1)->match->zip, "62701");
    EXPECT_EQ(r.results.GetAt(0)->match->flags & MatchFlags::kOutsidePlace, 0);
    EXPECT_NE(r.results.GetAt(1)->match->flags & MatchFlags::kOutsidePlace, 0);
    // The match had a higher trust as a good answer; being outside the typed postcode caps it, so
    // the flag and the trust both tell the caller.
    EXPECT_LE(r.results.GetAt(1)->match->trust, kOutsidePlaceTrust);
}

TEST_F(RankerMap, CanadianAddressesOfNorthAmericaCompareNoPostcodes) {
    MatchRanker& r = m_context->ranker;
    Readings({Reading("MAIN", "5", kTypeSt)});
    r.Rank("NA", Wide("ON")); // not a state of the United States
    // With the check off, zip level 0 means not compared rather than equal, and no difference of
    // postcodes may be reported.
    EXPECT_EQ(r.zipCheck, 0);
    // Without a match the loop below would pass without checking anything.
    ASSERT_GE(r.matches.Count(), 1u);
    for (uint32_t i = 0; i < r.matches.Count(); ++i)
        EXPECT_EQ(r.matches.At(i).zipLevel, 0);
    EXPECT_EQ(m_context->rankResultFlags & MatchFlags::kZipDiffers, 0);
}

// The reason tells how the postcode of the chosen side compares with the candidates and the typed
// one; a second function reduces it to a level. 99999 is the one code here that is not a
// candidate. For example, left 62701 with 62702 typed gives reason 3, the typed postcode belonging
// to the other side, while left 99999 with nothing typed gives reason 8.
TEST_F(RankerMap, RefinedZipReasons) {
    MatchRanker& r = m_context->ranker;
    struct Case {
        const char* left;
        const char* right;
        int32_t side;
        const char* entered;
        bool noCandidates;
        bool noCheck;
        int16_t reason;
    } cases[] = {
        {"62701", "62702", 0, "62701", false, false, 0},
        {"62701", "", 0, "", false, true, 1},
        {"62701", "99999", 0, "", false, false, 2},
        {"62701", "62702", 0, "62702", false, false, 3},
        {"", "62702", 0, "", false, false, 4},
        {"", "62702", 0, "12345", false, false, 5},
        {"62701", "", 0, "", true, false, 6},
        {"", "", 1, "62701", false, false, 7},
        {"99999", "62701", 0, "", false, false, 8},
        {"99999", "62701", 0, "12345", false, false, 9},
    };
    for (const Case& c : cases) {
        Place(u"Springfield", u"IL", Wide(c.entered).GetBuffer());
        // The count is remembered and put back after the call, since the following rows need the
        // candidates again.
        const uint32_t kept = m_context->postcodes.Count();
        if (c.noCandidates) m_context->postcodes.SetCount(0);
        r.zipCheck = c.noCheck ? 0 : 1;
        const int16_t reason = r.RefinedZipLevel(c.left, c.right, c.side);
        EXPECT_EQ(reason, c.reason) << c.left << "/" << c.right << " " << c.entered;
        // Indexed by the reason: 0 and 1 give level 0, 2 to 6 give 1, 7 gives 2, and 8 and 9 give
        // 3.
        static constexpr uint8_t kLevels[] = {0, 0, 1, 1, 1, 1, 1, 2, 3, 3};
        EXPECT_EQ(MatchRanker::RefinedZipLevelOf(reason), kLevels[c.reason]);
        if (c.noCandidates) m_context->postcodes.SetCount(kept);
    }
    r.zipCheck = 1;
}

TEST_F(RankerMap, ShadowMatchesBelowCertainAreDropped) {
    MatchRanker& r = m_context->ranker;
    const uint32_t shadow = Grid() | kShadowLayer;
    struct Case {
        const char* number;
        uint16_t trust;
        bool kept;
    } cases[] = {{"5", 100, true}, {"11", 90, false}};
    // Each number is scored in the ordinary grid first, to show its trust, and then in the shadow
    // copy with the same streets. House number 11 lies outside 1-9 and 2-10 and gets 90, which the
    // ordinary grid keeps and the shadow layer drops.
    for (const Case& c : cases) {
        r.matches.SetCount(0);
        r.candidates.SetCount(0);
        uint8_t found = 0;
        r.ScoreGrid(Grid(), Reading("MAIN", c.number, kTypeSt), &found);
        ASSERT_GE(r.matches.Count(), 1u);
        EXPECT_EQ(r.matches.At(0).trust, c.trust);
        EXPECT_EQ(r.matches.At(0).shadow, 0);
        r.matches.SetCount(0);
        r.ScoreGrid(shadow, Reading("MAIN", c.number, kTypeSt), &found);
        bool inShadow = false;
        for (uint32_t i = 0; i < r.matches.Count(); ++i)
            inShadow = inShadow || (r.matches.At(i).shadow && uint32_t(r.matches.At(i).grid) == shadow);
        EXPECT_EQ(inShadow, c.kept) << c.number;
    }
    // The second pass over the shadow layer, for US addresses of "NA" only with the option exactly 1 (a
    // reading that found a perfect match is tried there only when always tried).
    StreetVariant always = Reading("MAIN", "5", kTypeSt);
    always.alwaysTry = 1;
    // 2 is tried as well, to show that the option is compared with 1 and not merely tested for
    // being nonzero.
    for (uint8_t option : {0, 1, 2}) {
        r.shadowPass = option;
        Readings({always});
        Rank();
        bool inShadow = false;
        for (uint32_t i = 0; i < r.matches.Count(); ++i)
            inShadow = inShadow || uint32_t(r.matches.At(i).grid) == shadow;
        EXPECT_EQ(inShadow, option == 1) << int(option);
    }
    r.shadowPass = 0;
}

TEST_F(RankerMap, APostcodePointSearchKeepsTheLinksNearThePoint) {
    MatchRanker& r = m_context->ranker;
    Place(u"", u"IL", u"62701");
    // Stays set for the rest of the test, as `Place` does not touch the search mode.
    m_context->searchMode = GeoMode::kPostcodePoint;
    Readings({Reading("MAIN", "5", kTypeSt)});
    // Main passes within 1000 µdeg of the point, the far Main some 9000 away.
    Rank();
    ASSERT_EQ(r.results.Count(), 1u);
    EXPECT_EQ(r.results.GetAt(0)->match->link, Piece(kMain).link);
    EXPECT_STREQ(r.results.GetAt(0)->match->zip, "62701") << "the point's postcode";
    Place(u"", u"IL", u"62565");
    // Set after `Place`, which has just put the point back to Springfield.
    m_context->placeLongitude = Deg(-89.639, 39.8045).x;
    m_context->placeLatitude = Deg(-89.639, 39.8045).y; // 1500 µdeg south of the far Main: within the reach
    Rank();
    ASSERT_EQ(r.results.Count(), 1u);
    EXPECT_EQ(r.results.GetAt(0)->match->link, Piece(kFarMain).link);
    m_context->placeLatitude = Deg(-89.639, 39.8035).y; // 2500 µdeg: beyond it
    // Just the latitude changed since the last hit, so the limit of the reach lies between 1500
    // and 2500 µdeg.
    EXPECT_EQ(Rank(), 0);
}

// Returns the whole content, or an empty text when the file cannot be opened. The dump test relies
// on the latter to show that nothing was written. Binary mode keeps the line ends as they are.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(RankerMap, DumpsOfTheMatchLists) {
    MatchRanker& r = m_context->ranker;
    r.dumpLog = 1;
    MatchArray empty;
    r.DumpMatches("DumpMatches_A_Before_Sort.txt", empty);
    EXPECT_EQ(ReadFile(s_set->Root() + "/DumpMatches_A_Before_Sort.txt"),
              "\n***** DumpMatches_A_Before_Sort.txt *****\n");

    MatchArray one;
    // Fields not assigned below keep their defaults, and the expected text shows them: 65535 for
    // the street index, prefix and suffix, -1 for the numbers of the right side.
    MatchRecord m;
    m.grid = int32_t(Piece(kMain).gridId);
    m.link = uint16_t(Piece(kMain).link);
    m.trust = 97;
    std::strcpy(m.zipLeft, "62701");
    m.nameLevel = 0;
    m.zipLevel = 1;
    m.addressLevel = 1;
    m.typeLevel = m.prefixLevel = m.suffixLevel = 0;
    m.flags = 0x10;
    m.minLeft = 1;
    m.maxLeft = 9;
    m.typeId = kTypeSt;
    one.Append(&m, 1);
    r.DumpMatches("DumpMatches_F_After_Sort.txt", one);
    // The whole text is compared, so the blanks before the line ends and the spelling "Preffix"
    // are part of the format. The flags 0x10 are printed in decimal as 16. The street name is not
    // in the record: it is read from the map through the grid and link.
    const std::string block =
        "\nMatch: 0 \nGrid:" + std::to_string(m.grid) + " \nLink:" + std::to_string(m.link) +
        " \nTrust: 97 \nStreet Index:65535 \nZip Code Left:62701 \nZip Code Right: \nName Match "
        "Level:0 \nZip Match Level:1 \nZip Match Level Reason Code -1 \nAddress Match Level:1 "
        "\nType Match Level:0 \nPreffix Match Level:0 \nSuffix Match Level:0 \nError Value:16 "
        "\nMin Left Address:1 \nMax Left Address:9 \nMin Right Address:-1 \nMax Right "
        "Address:-1 \nMin Address:-1 \nMax Address:-1 \nStreet Prefix:65535 \nStreet "
        "Suffix:65535 \nStreet Name:Main ST \nStreet Type:ST\n";
    EXPECT_EQ(ReadFile(s_set->Root() + "/DumpMatches_F_After_Sort.txt"),
              "\n***** DumpMatches_F_After_Sort.txt *****\n" + block);

    // The pointer lists: two spaces after the name level; a type not in the list prints nothing.
    one.At(0).typeId = 65535;
    MatchPtrList pointers{4};
    // The record lives in `one`, so the list must not free it as it would its own elements.
    pointers.SetOwnsElements(false);
    pointers.Append(&one.At(0));
    r.DumpMatches("DumpMatches_B_First_Level.txt", pointers);
    const std::string text = ReadFile(s_set->Root() + "/DumpMatches_B_First_Level.txt");
    EXPECT_NE(text.find("Name Match Level:0  \nZip"), std::string::npos);
    EXPECT_NE(text.find("\nStreet Type:\n"), std::string::npos);

    // A ranking writes every stage.
    Readings({Reading("MAIN", "5", kTypeSt)});
    Rank();
    for (const char* name : {"A_Before_Sort", "B_First_Level", "C_Second_Level", "D_Third_Level",
                             "E_First_Level_Qsorted", "E1_Before_Sort", "F_After_Sort"}) {
        const std::string file = std::string("DumpMatches_") + name + ".txt";
        // `rfind` with position 0 finds the text at the very start or not at all, so this checks
        // the heading and leaves the rest open.
        EXPECT_EQ(ReadFile(s_set->Root() + "/" + file).rfind("\n***** " + file + " *****\n", 0), 0u) << file;
        // Removing the files also prepares the last check: with the file of the second level gone,
        // an empty text proves that the dump wrote none.
        std::remove((s_set->Root() + "/" + file).c_str());
    }
    r.dumpLog = 0;
    r.DumpMatches("DumpMatches_C_Second_Level.txt", pointers);
    EXPECT_EQ(ReadFile(s_set->Root() + "/DumpMatches_C_Second_Level.txt"), "")
        << "nothing without the option";
}

} // namespace

// ---- the imported Liechtenstein extract ----

namespace {

// Runs a complete search on a real extract: the city is looked up, its grids are collected, the
// street text is parsed, and the ranker works on what these steps left in the context. The tests
// are skipped where the extract is not present.
class ImportedRanking : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string path = mapsettest::OsmExtract("liechtenstein-latest.osm.pbf");
        // Skipping here also keeps the test body from running, which would otherwise use members
        // that were never set.
        if (!mapsettest::HaveOsmExtract(path)) GTEST_SKIP() << "no extract at " << path;
        m_imported = std::make_unique<geotest::ImportedGeoSet>();
        ASSERT_TRUE(m_imported->Open(path));
        m_sources = m_imported->sources;
        m_tables = std::make_unique<SynonymTables>(m_imported->lists.get());
    }

    // cityLink: the streets of the city's admin areas, in the grids of those areas.
    GeoContext& Search(const char16_t* city, const char* street, bool cityLink) {
        // Replaces the context of the previous search, so the reference returned by an earlier
        // call is no longer valid after this one.
        m_context = std::make_unique<GeoContext>(m_sources);
        GeoContext& g = *m_context;
        EXPECT_GE(g.SearchText(city), 1);
        StopRecord stop;
        ResetStopRecord(&stop);
        g.CopyCityResult(0, &stop);
        g.FillRegionAndState(&stop);
        g.placeResults.AppendCopy(&stop);
        char country[16] = {};
        WideToNarrow(g.countryCode.GetBuffer(), -1, country, sizeof country);
        if (cityLink) {
            g.cityExact = 1;
            CDynArray<uint32_t> areas(8);
            Geo_FindCityAreas(0, Utf8(stop.City).c_str(), "", areas, &m_imported->set.Registry());
            EXPECT_GT(areas.Count(), 0u);
            // The area numbers go to the context to limit the streets, and the same areas then
            // give the grids to search. Both must come from one lookup, or streets would be sought
            // in grids that do not hold them.
            for (uint32_t i = 0; i < areas.Count(); ++i)
                g.areaIds.Append(int32_t(areas[i]));
            Geo_AreasToGrids(areas, g.grids, &m_imported->set.Registry());
        } else {
            // Besides the grids this fills the candidate postcodes, which the other branch leaves
            // empty; hence the different zip levels the test expects.
            Geo_CollectSearchGrids(
                g.placeResults, country, g.postcodes, g.grids, false,
                SearchAreaSources{&m_imported->set.Indexes(), &m_imported->set.Registry()});
        }
        EXPECT_GT(g.grids.Count(), 0u);
        AddressParser parser(nullptr, m_tables.get(), GetRegionTables());
        CWideString text;
        text.AssignNarrow(street);
        EXPECT_GT(parser.ParseStreet(text, country, CWideString()), 0);
        // The parser used here is local, while the ranker reads the one inside the context. So the
        // readings go over, and with them the street count and the flags below that tell which
        // parts were not typed.
        g.parser.variants.Clear();
        for (uint32_t i = 0; i < parser.variants.Count(); ++i)
            g.parser.variants.AppendCopy(parser.variants.GetAt(i));
        g.parser.streetCount = parser.streetCount;
        g.parser.noType = parser.noType;
        g.parser.noPrefix = parser.noPrefix;
        g.parser.noSuffix = parser.noSuffix;
        g.parser.noHouseNumber = parser.noHouseNumber;
        CWideString state;
        state.Assign(stop.State);
        g.ranker.Rank(country, state);
        return g;
    }

    // Reads the name from the map by the grid and link of the match, independently of what the
    // ranker compared. If the grid cannot be opened the result is empty, and a search for a name
    // in it fails.
    std::string StreetOf(const MatchRecord& m) {
        char name[128] = {};
        const GridRef grid = Link_OpenGrid(m_sources.links, uint32_t(m.grid));
        if (grid.HasGrid()) Link_GetStreetName(grid, m.link, name, sizeof name, {}, m_sources.names);
        return name;
    }

    std::unique_ptr<geotest::ImportedGeoSet> m_imported;
    std::unique_ptr<SynonymTables> m_tables;
    GeoPlaceSources m_sources;
    std::unique_ptr<GeoContext> m_context;
};

TEST_F(ImportedRanking, StreetsOfSchaanAndVaduz) {
    struct Case {
        const char16_t* city;
        const char* street;
        const char* name; // part of the first result's street name
        const char* resultCity;
        const char* zip;
    } cases[] = {
        {u"Schaan", "Feldkircher Strasse 13", "Feldkircher Strasse", "Schaan", "9494"},
        {u"Schaan", "Landstrasse 19", "Landstrasse", "Schaan", "9494"},
        {u"Vaduz", "Landstrasse 117", "Landstrasse", "Vaduz", "9490"},
    };
    for (const Case& c : cases)
        for (bool cityLink : {false, true}) {
            // `g` and what is taken from it last for this round alone, since the next search
            // destroys the context.
            GeoContext& g = Search(c.city, c.street, cityLink);
            const MatchRanker& r = g.ranker;
            ASSERT_GE(r.results.Count(), 1u)
                << c.street << " flags " << g.rankResultFlags << " city link " << cityLink;
            const GeoResult& first = *r.results.GetAt(0);
            EXPECT_NE(StreetOf(*first.match).find(c.name), std::string::npos)
                << c.street << ": " << StreetOf(*first.match);
            EXPECT_EQ(Utf8(first.city), c.resultCity) << c.street;
            EXPECT_STREQ(first.match->zip, c.zip) << c.street;
            EXPECT_EQ(first.match->nameLevel, 0) << c.street;
            EXPECT_EQ(first.match->addressLevel, 0) << c.street;
            // The city-link search collects no postcodes to compare with: zip level 3 for every link.
            EXPECT_EQ(first.match->trust, cityLink ? 95 : 100) << c.street;
            // Level 1 costs no trust and level 3 costs 5, which accounts for the 100 and the 95
            // above.
            EXPECT_EQ(first.match->zipLevel, cityLink ? 3 : 1) << c.street;
        }
}

} // namespace

// ---- a grid whose tables point past themselves ----

namespace {

TEST(MatchScoringDamagedGrid, RowsPastTheirTablesReadAsNothing) {
    constexpr uint32_t kGridId = 0; // the north-western quarter of the world at level 0
    GridBlobBuilder b(kGridId);
    b.ListAllTables();
    // 255 characters is the most that the one-byte length of an entry can state. The name begins
    // with MAIN, so the typed MAIN can still match it after it has been cut.
    std::string longName(255, 'X');
    longName.replace(0, 4, "MAIN");
    // Lays out one street name entry: four zero bytes, the length, then the text without a
    // terminator.
    auto entry = [](const std::string& text) {
        std::vector<uint8_t> bytes = {0, 0, 0, 0, uint8_t(text.size())};
        bytes.insert(bytes.end(), text.begin(), text.end());
        return bytes;
    };
    const std::vector<uint8_t> main = entry(longName);
    // The position returned is what a name row has to hold to refer to this text; a negative one
    // means the append failed.
    const int64_t mainAt = b.AppendBytes(GridTableId::kStreetNames, main.data(), uint32_t(main.size()));
    ASSERT_GE(mainAt, 0);
    // Name row 0 points past the street names; row 1 is the long MAIN.
    b.Append(NameInfoRecord{5000, 0, 0, 0, 0});
    b.Append(NameInfoRecord{uint32_t(mainAt), 0, 0, 0, 0});
    // Link 0 claims 31 names from row 1 (two rows exist); link 1 has no names.
    b.Append(LinkInfoRecord{1, 31, 0, 100});
    b.Append(LinkInfoRecord{0, 0, 0, 100});
    // Its postcode rows lie past the Postal Code table (one row); its numbers 1-9 / 2-10.
    b.Append(PostalCodeRecord{"62701"});
    // 200 and 201 are the postcode rows of the two sides, while the table has row 0 alone. The
    // link's other data is sound, so the rest of the scoring can still be checked.
    b.Append(LinkJurisdictionRecord{kUs, kIllinois, 200, 201});
    b.Append(ShortLinkAddressRecord{0, {1, 9, 2, 10}});
    // The size is asked for after the last append, because every row adds to it.
    std::vector<uint8_t> blob(b.BlobSize());
    ASSERT_EQ(b.Write(blob.data(), uint32_t(blob.size())), blob.size());
    testsupport::InstalledMapSet set;
    ASSERT_EQ(set.Install({MapSetGrid{kGridId, 1, blob}}), MapSetResult::kOk);

    GeoPlaceSources sources;
    sources.registry = &set.Registry();
    sources.links = {&set.Indexes(), &set.Manager(), nullptr};
    GeoContext context(sources);
    context.parser.streetCount = 1;
    MatchRanker& r = context.ranker;
    uint8_t found = 0;
    r.ScoreGrid(kGridId, Reading("MAIN", "5"), &found);
    // Of the 31 names claimed, row 1 alone can be read; the others must neither give a match nor
    // end the scoring of the link.
    ASSERT_EQ(r.matches.Count(), 1u) << "one link, its one readable name";
    const MatchRecord& m = r.matches.At(0);
    EXPECT_EQ(m.link, 0);
    EXPECT_EQ(m.nameLevel, 1) << "MAIN is a prefix of the name cut to 50 characters";
    // The damaged postcode rows do not spoil the house number: 5 is still found in 1-9.
    EXPECT_EQ(m.addressLevel, 0);
    EXPECT_STREQ(m.zipLeft, "");
    EXPECT_STREQ(m.zipRight, "");
    EXPECT_EQ(m.zipLevel, 2) << "no postcodes to compare with";
}

// An 860-byte damaged grid found by match_scoring_fuzz, whose route rows name 64,767 links of a grid
// with three: the scoring made a match for each, and ranked them for seconds. Read with the fuzz
// target's layout: a 12-byte head (name length, options, house number, route number, spare), the name,
// then the grid.
TEST(MatchScoringDamagedGrid, RouteRowsPastTheLinksGiveNoMatchesAndOneGridGivesFew) {
    const std::vector<uint8_t> input = testsupport::ReadReproHex(TROVELA_REPRO_DIR, "match_scoring_slow_860b.hex");
    // The head has to be there before its bytes are read, and the sizes below subtract 12 from the
    // input's size. An input that could not be read ends here as well.
    if (input.size() < 12) GTEST_SKIP() << "no " << TROVELA_REPRO_DIR << "/match_scoring_slow_860b.hex";
    // Puts four bytes together with the lowest first. Done byte by byte, it works at any position,
    // such as 2 and 6 below, and on any byte order.
    const auto word = [&](size_t at) {
        return uint32_t(input[at]) | uint32_t(input[at + 1]) << 8 | uint32_t(input[at + 2]) << 16 |
               uint32_t(input[at + 3]) << 24;
    };
    // At most 39 characters, and never more than follow the head, so the blob size below cannot
    // wrap round.
    const size_t nameBytes = std::min<size_t>(input[0] % 40, input.size() - 12);
    std::string name;
    // Turns any byte into a letter from A to Z, so the name is always readable text.
    for (size_t i = 0; i < nameBytes; ++i) name.push_back(char('A' + input[12 + i] % 26));
    const size_t blobSize = input.size() - 12 - nameBytes;
    // The grid is built over this buffer from the grid data heap, not over `input`.
    auto* bytes = static_cast<uint8_t*>(ProgramGridDataHeap().Alloc(blobSize));
    ASSERT_NE(bytes, nullptr);
    std::memcpy(bytes, input.data() + 12 + nameBytes, blobSize);
    GridRef grid;
    grid.Adopt(GridBlob::Create(0x00001234, bytes, uint32_t(blobSize)));
    ASSERT_TRUE(grid.HasGrid());

    // Built without sources, and the grid is in no registry. That is why `ScoreGrid` gets the grid
    // itself below instead of a grid number.
    GeoContext context;
    context.options = uint32_t(input[1]) & 0x0F;
    context.parser.streetCount = 1;
    StreetVariant item = Reading(name.c_str(), std::to_string(word(2) % 100000).c_str());
    // Masked to two bytes: the four bytes read at 6 reach into the spare ones of the head.
    item.routeNumber = word(6) & 0xFFFF;
    MatchRanker& r = context.ranker;
    const auto began = std::chrono::steady_clock::now();
    uint8_t found = 0;
    r.ScoreGrid(grid, item, &found);
    // Taken before the ranking, which filters the matches, so that it measures the scoring alone.
    const uint32_t made = r.matches.Count();
    r.RankMatches();
    // Covers scoring and ranking together. A steady clock does not jump when the system time is
    // set.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const GridTableView links(GridTableId::kLinkInfo, 8, grid);
    // `MaxIndex` is the last row, so one more is the number of links: a grid of three links may
    // give three matches at most.
    EXPECT_LE(made, uint32_t(links.MaxIndex() + 1)) << "a match for each route row that names a link at most";
    uint32_t pastTheLinks = 0;
    // The link is widened to a signed number, so the comparison stays correct even for a negative
    // last index.
    for (uint32_t i = 0; i < r.matches.Count(); ++i) pastTheLinks += int32_t(r.matches.At(i).link) > links.MaxIndex();
    EXPECT_EQ(pastTheLinks, 0u);
    // Generous for a loaded machine under the sanitizers; the unbounded scoring took 20 s there.
    EXPECT_LT(seconds, 5.0);
}

} // namespace

// Maneuvers made for the first link of a stretch: the display name and street name a road's route number
// and street name give, the record a maneuver starts as, the road identity, and the order of route
// numbers.
#include <gtest/gtest.h>

#include <cstring>

#include "DirectionsFixture.h"
#include "dqorutil/CNarrowString.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "region/RouteCoder.h"
#include "tools/mapset/RoadNetwork.h"

using namespace directionstest;
using testsupport::MapSketch;

namespace {

// The three links lie on one straight line, so what sets them apart in these tests is the class,
// name and ref that SetUp gives each.
const char* const kRoads = R"(
A----B----C----D
)";

class MakeManeuverTest : public DirectionsTest {
protected:
    // BC sits between two near matches: it shares its ref with AB and its street name with CD.
    // That lets one test tell a route number's effect from a street name's, and another compare
    // identities. The ways must be set before Install takes the sketch.
    void SetUp() override {
        m_sketch.Way("AB", {{"class", "3"}, {"name", "A 7"}, {"ref", "A7"}});
        m_sketch.Way("BC", {{"class", "3"}, {"name", "Main Street"}, {"ref", "A7"}});
        m_sketch.Way("CD", {{"class", "5"}, {"name", "Main Street"}});
        Install(m_sketch);
    }

    // Builds a maneuver from the first segment of one link. The caller owns the result and frees
    // it with HeapDelete, since it is not appended to m_list.
    Maneuver* Make(const std::string& link, uint32_t routeNumber, const char* routeText) {
        const RouteSegment s = Segments({link}).front();
        // The fixed arguments 2, "XY" and 1 come back as direction, countryText and toll, which
        // the test checks. Changing one here means changing its expectation too.
        return m_list.MakeManeuver(ManeuverReason::kStreetName, 2, false, "XY", 0, 0, 1, s.roadClass, 0,
                                   routeNumber, routeText, s.gridId, s.link);
    }

    // The coder's display text of route A7 (its spelling is the coder's own).
    std::u16string RouteText() {
        region::RouteCoder* coder = m_list.Coder();
        if (coder == nullptr) return u"";
        region::RouteNumber value;
        // Copies the letter without its terminating zero, so the rest of prefix stays as
        // RouteNumber initialises it.
        std::memcpy(value.prefix, "A", 1);
        value.code = 7;
        CNarrowString text;
        coder->CodeToText(value, text, 0, "");
        std::u16string out;
        // Widens one byte to one UTF-16 unit, which fits as long as the coder's text is ASCII.
        for (const char* p = text.GetBuffer(); *p; ++p)
            out += char16_t(*p);
        return out;
    }

    MapSketch m_sketch{kRoads, {.metresPerCell = 200}};
    ManeuverList m_list{nullptr};
};

} // namespace

TEST_F(MakeManeuverTest, TheRouteNumberNamesTheRoadAndTheStreetNameStaysWhenItSaysMore) {
    // Without a coder RouteText gives an empty string and the expected names below would mean
    // nothing, so the test stops here.
    ASSERT_NE(m_list.Coder(), nullptr);
    const std::u16string route = RouteText();
    ASSERT_FALSE(route.empty());
    struct Case {
        const char* link;
        uint32_t routeNumber;
        std::u16string name;
        std::u16string street;
    };
    const Case cases[] = {
        {"AB", 7, route, u""},                     // the street name is the route number itself
        {"BC", 7, route, u"Main Street"},          // a town's main street on the route
        {"CD", 0, u"Main Street", u""},            // no route number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        // The text passed is the bare prefix "A" and the number goes separately. The expected name
        // is the coder's text for both together, so "A" with 7 must give the same as RouteText.
        // Number 0 goes with a null text.
        Maneuver* m = Make(c.link, c.routeNumber, c.routeNumber ? "A" : nullptr);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(Text(m->name), c.name);
        EXPECT_EQ(Text(m->streetName), c.street);
        EXPECT_EQ(m->routeNumber, c.routeNumber);
        EXPECT_EQ(m->reasons, ManeuverReason::kStreetName);
        EXPECT_EQ(m->direction, 2);
        EXPECT_EQ(m->toll, 1);
        EXPECT_STREQ(m->countryText, "XY");
        EXPECT_EQ(m->heightLimit, Maneuver::kNoLimit);
        EXPECT_EQ(m->accessDistance, -1) << "no truck pass has set it";
        EXPECT_EQ(m->signPost.exitNumber, -1) << "only ramps and roundabouts read signs";
        HeapDelete(m);
    }
}

TEST(MakeManeuverInit, InitGivesBackEveryInitialValue) {
    Maneuver m;
    m.accessDistance = 5000;
    m.legIndex = 3;
    m.stopNumber = 2;
    m.bounds[0] = 7;
    m.firstSegment = 9;
    m.name[0] = u'X';
    m.truckFlags = TruckFlag::kNot53Foot;
    m.signPost.exitNumber = 12;
    m.links.Append(ManeuverLink{1.0, 4, 5, 1});
    m.Init();
    EXPECT_EQ(m.accessDistance, -1);
    EXPECT_EQ(m.legIndex, -1);
    EXPECT_EQ(m.stopNumber, -1);
    // The box starts inside out, lowest x at INT_MAX and highest x at INT_MIN, so the first point
    // added replaces both.
    EXPECT_EQ(m.bounds[0], INT_MAX);
    EXPECT_EQ(m.bounds[2], INT_MIN);
    EXPECT_EQ(m.firstSegment, -1);
    EXPECT_EQ(m.lastSegment, -1);
    EXPECT_EQ(m.name[0], 0);
    EXPECT_EQ(m.truckFlags, 0u);
    EXPECT_EQ(m.signPost.exitNumber, -1);
    EXPECT_EQ(m.signPost.formerExitNumber, -1);
    EXPECT_EQ(m.signPost.descriptionOffset, -1);
    EXPECT_EQ(m.links.Count(), 0u);
}

TEST(MakeManeuverLinks, ShrinkingFitsTheStorageToTheLinks) {
    Maneuver m;
    for (uint16_t i = 0; i < 3; ++i)
        m.links.Append(ManeuverLink{1.0, i, 5, 1});
    // Spare capacity has to exist first, or the shrink below would have nothing to show.
    ASSERT_GT(m.links.Capacity(), 3u);
    m.ShrinkLinks();
    EXPECT_EQ(m.links.Capacity(), 3u);
    // The last link appended must survive the move to smaller storage.
    EXPECT_EQ(m.links[2].link, 2);
    // An empty list is the edge case: shrinking it must give up its storage entirely, not keep a
    // minimum.
    m.links.SetCount(0);
    m.ShrinkLinks();
    EXPECT_EQ(m.links.Capacity(), 0u);
}

TEST_F(MakeManeuverTest, OneNamedRoadHasOneIdentityAndNoGridHasNone) {
    const RouteSegment ab = Segments({"AB"}).front();
    const RouteSegment bc = Segments({"BC"}).front();
    const RouteSegment cd = Segments({"CD"}).front();
    NameInfoRecord a{}, b{}, c{};
    EXPECT_EQ(GetRoadIdentity(a, ab.gridId, ab.link), 1);
    EXPECT_EQ(GetRoadIdentity(b, bc.gridId, bc.link), 1);
    EXPECT_EQ(GetRoadIdentity(c, cd.gridId, cd.link), 1);
    // AB and BC share the ref A7 yet differ here, so the reference follows the street name and not
    // the route number.
    EXPECT_NE(a.NameReference(), b.NameReference());
    EXPECT_EQ(b.NameReference(), c.NameReference()) << "both are Main Street";
    NameInfoRecord none{};
    // Preset values show what a failed lookup touches. The top byte 0x23 is the language and the 5
    // below it is the reference: the reference is replaced by kGlobalReference, while the language
    // and the phoneme stay.
    none.name = 0x23000005;
    none.phoneme = 0x123;
    EXPECT_EQ(GetRoadIdentity(none, GridRef::kNoGrid, 0), 0);
    EXPECT_EQ(none.NameReference(), NameInfoRecord::kGlobalReference);
    EXPECT_EQ(none.name >> 24, 0x23u) << "its language byte stays";
    EXPECT_EQ(none.phoneme, 0x123u);
}

TEST(MakeManeuverRouteNumbers, SortingOrdersByNumberAndDropsRepeats) {
    // n goes in as the number of values in use and comes back as count. It need not cover the
    // slots up to the last value: in the final row n is 2 while the values sit in slots 0 and 2.
    struct Case {
        int32_t n;
        uint32_t in[3];
        uint32_t out[3];
        int32_t count;
        const char* firstText;
    };
    const Case cases[] = {
        {3, {10095, 10010, 10080}, {10010, 10080, 10095}, 3, "b"},
        {3, {10080, 10080, 10010}, {10010, 10080, 0}, 2, "c"},
        {3, {95, 10, 80}, {95, 10, 80}, 3, "a"},           // a first number part below 10000: untouched
        {1, {10095, 10010, 0}, {10095, 10010, 0}, 1, "a"}, // one number: untouched
        {2, {10095, 0, 10010}, {10010, 10095, 0}, 2, "c"}, // an empty value goes last
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in[0]);
        int32_t n = c.n;
        // Sorting works in place, so each row is copied first.
        uint32_t values[3] = {c.in[0], c.in[1], c.in[2]};
        char texts[3][kRouteTextBytes] = {"a", "b", "c"};
        SortRouteNumbers(n, values, texts);
        EXPECT_EQ(n, c.count);
        // Slots past the returned count are compared too. In the second row 10080, 10080, 10010
        // becomes 10010, 10080, and the slot freed by the repeat must read 0.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(values[i], c.out[i]) << i;
        EXPECT_STREQ(texts[0], c.firstText) << "the texts move with their numbers";
    }
}

namespace {

class RoadPhonemeTest : public DirectionsTest {
protected:
    // One link with two names: the first in another language than the current one, the second in it.
    void Declare(int32_t current) {
        RoadNetwork network;
        const uint32_t a = network.AddNode(0, 0);
        const uint32_t b = network.AddNode(3000, 0);
        RoadLinkSpec spec;
        spec.from = a;
        spec.to = b;
        // Picks an id that can never equal the current one: 1 gives 2, anything else gives 1.
        RoadName other("Hauptstrasse", uint8_t(current == 1 ? 2 : 1));
        other.phoneme = "HAUPT";
        RoadName own("Main Street", uint8_t(current));
        own.phoneme = "MAYN STREET";
        // The foreign name goes first on purpose: a lookup that simply took the first name would
        // return HAUPT and fail.
        spec.names = {other, own};
        m_link = network.AddLink(spec);
        Install(network);
    }
    uint32_t m_link = 0;
};

} // namespace

TEST_F(RoadPhonemeTest, TheNameInTheCurrentLanguageGivesTheIdentityAndThePhoneme) {
    // Without the language object (its module released by another test) the current language is 0.
    const Language* language = GetLanguage();
    const int32_t current = language ? language->CurrentLanguageId() : 0;
    // Declare narrows the id to one byte, so a negative value must not reach it.
    ASSERT_GE(current, 0);
    Declare(current);
    const MapSetLinkRef r = DeclaredLink(m_link);
    NameInfoRecord identity{};
    ASSERT_EQ(GetRoadIdentity(identity, r.gridId, r.link), 1);
    EXPECT_EQ(int32_t(identity.Language()), current);
    // The preset text tells a buffer that was written from one left alone. The second call,
    // without a grid, must leave its buffer as it was.
    char phoneme[Maneuver::kPhonemeBytes] = "unchanged";
    GetRoadNamePhoneme(r.gridId, r.link, phoneme, Maneuver::kPhonemeBytes - 1);
    EXPECT_STREQ(phoneme, "MAYN STREET");
    char none[Maneuver::kPhonemeBytes] = "unchanged";
    GetRoadNamePhoneme(GridRef::kNoGrid, 0, none, Maneuver::kPhonemeBytes - 1);
    EXPECT_STREQ(none, "unchanged");
}

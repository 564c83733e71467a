// The importer's reading of OpenStreetMap tags, on plain key/value tables. The tag meanings are those of
// the OpenStreetMap wiki (Key:highway, Key:oneway, Key:maxspeed, Key:maxweight, Key:maxheight, Key:hazmat,
// Key:access).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "tools/mapset/OsmTags.h"
#include "tools/mapset/tests/OsmTagTable.h"

namespace {

using mapsettest::Tags;

} // namespace

// A highway value or a ferry route makes a way drivable. A junction tag with no highway does not,
// and area=yes takes drivability away from a service road. The one-way default comes with
// motorways, their links and roundabouts, but not with trunk links.
TEST(OsmTags, RoadKindsFromHighwayJunctionAndRoute) {
    // In rows where drivable is false the last three fields only fill the row, since the loop
    // stops before comparing them.
    struct Case {
        Tags tags;
        bool drivable;
        uint8_t roadClass;
        RoadForm form;
        bool impliedOneway;
    };
    const Case cases[] = {
        {{{"highway", "motorway"}}, true, OsmRoadClass::kMotorway, RoadForm::kPlain, true},
        {{{"highway", "motorway_link"}}, true, OsmRoadClass::kMotorway, RoadForm::kRamp, true},
        {{{"highway", "trunk_link"}}, true, OsmRoadClass::kTrunk, RoadForm::kRamp, false},
        {{{"highway", "primary"}}, true, OsmRoadClass::kPrimary, RoadForm::kPlain, false},
        {{{"highway", "tertiary"}}, true, OsmRoadClass::kTertiary, RoadForm::kPlain, false},
        {{{"highway", "unclassified"}}, true, OsmRoadClass::kLocal, RoadForm::kPlain, false},
        {{{"highway", "residential"}}, true, OsmRoadClass::kLocal, RoadForm::kPlain, false},
        {{{"highway", "service"}}, true, OsmRoadClass::kLocal, RoadForm::kPlain, false},
        {{{"highway", "secondary"}, {"junction", "roundabout"}},
         true,
         OsmRoadClass::kSecondary,
         RoadForm::kRoundabout,
         true},
        {{{"route", "ferry"}}, true, OsmRoadClass::kLocal, RoadForm::kFerry, false},
        {{{"highway", "footway"}}, false, 0, RoadForm::kPlain, false},
        {{{"highway", "track"}}, false, 0, RoadForm::kPlain, false},
        {{{"highway", "construction"}}, false, 0, RoadForm::kPlain, false},
        {{{"highway", "service"}, {"area", "yes"}}, false, 0, RoadForm::kPlain, false},
        {{{"junction", "roundabout"}}, false, 0, RoadForm::kPlain, false},
        {{{"building", "yes"}}, false, 0, RoadForm::kPlain, false},
    };
    for (const Case& c : cases) {
        const OsmRoadKind k = ReadOsmRoadKind(c.tags);
        const char* highway = c.tags.Get("highway");
        // The ferry, bare junction and building rows have no highway tag, so Get returns null and
        // the trace needs a text of its own.
        SCOPED_TRACE(highway ? highway : "(no highway)");
        // A mismatch here ends the whole test, because class and form mean nothing once the two
        // sides disagree on drivability.
        ASSERT_EQ(k.drivable, c.drivable);
        if (!c.drivable) continue;
        EXPECT_EQ(k.roadClass, c.roadClass);
        EXPECT_EQ(k.form, c.form);
        // The data's ramp and ferry classes come with their forms only.
        if (k.form == RoadForm::kPlain || k.form == RoadForm::kRoundabout) {
            EXPECT_NE(k.roadClass, kRoadClassRamp);
            EXPECT_NE(k.roadClass, kRoadClassFerry);
        }
        EXPECT_EQ(k.impliedOneway, c.impliedOneway);
    }
}

// An explicit oneway value wins over the implied one: "no" on an implied one-way road gives both
// directions, and "-1" gives backward. The implied flag decides when the tag is absent. Values
// must match whole, so "Yes please" does not count as "yes", and "reversible" is no fixed
// direction.
TEST(OsmTags, DirectionsFromOneway) {
    struct Case {
        // Null stands for a way without the tag.
        const char* oneway;
        bool implied;
        RoadDirection direction;
    };
    const Case cases[] = {
        {nullptr, false, RoadDirection::kBoth},      {"yes", false, RoadDirection::kForward},
        {"true", false, RoadDirection::kForward},    {"1", false, RoadDirection::kForward},
        {"-1", false, RoadDirection::kBackward},     {"reverse", false, RoadDirection::kBackward},
        {nullptr, true, RoadDirection::kForward},    {"no", true, RoadDirection::kBoth},
        {"-1", true, RoadDirection::kBackward},      {"reversible", false, RoadDirection::kBoth},
        {"Yes please", false, RoadDirection::kBoth},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadOsmDirection(c.oneway, c.implied), c.direction)
            << (c.oneway ? c.oneway : "(none)") << " implied " << c.implied;
}

TEST(OsmTags, SpeedsInKilometresMilesAndCountryForms) {
    const std::pair<const char*, uint16_t> cases[] = {
        {"50", 50},
        {"50 km/h", 50},
        {"50km/h", 50},
        {"30 mph", 48},
        {"10 knots", 19},
        {"70;50", 70},
        {"FR:urban", 50},
        {"FR:rural", 80},
        {"DE:rural", 100},
        {"IT:rural", 90},
        {"IT:motorway", 130},
        {"CH:motorway", 120},
        {"GB:nsl_single", 97},
        {"DE:zone30", 30},
        {"DE:zone:20", 20},
        {"walk", 5},
        {"RU:living_street", 20},
        {"none", 0},
        {"signals", 0},
        {"50 furlongs", 0},
        {"", 0},
        {"999", 0},
        {"99999999999999999999", 0},
        {"FR:moon", 0},
    };
    for (const auto& [text, kph] : cases)
        EXPECT_EQ(ParseOsmSpeedKph(text), kph) << text;
}

// The limit a link stores, in whole mph; the driving screen rounds a metric limit up to the next 10 km/h,
// which must give the posted km/h back.
TEST(OsmTags, PostedLimitsInWholeMilesThatRoundBackToTheirKilometres) {
    // Here 0 means no usable limit and 255 means explicitly unlimited, so "none" and "abc" differ,
    // while ParseOsmSpeedKph gives 0 for "none". Metric values are rounded down: 130 km/h is 80.78
    // mph and is stored as 80.
    const std::pair<const char*, int> cases[] = {
        {"30", 18},  {"50", 31},   {"110", 68},  {"130", 80},  {"30 mph", 30}, {"70 mph", 70},
        {"none", 255}, {"abc", 0}, {"", 0},      {"50;30", 31}, {"walk", 3},   {"RU:urban", 31},
        {"999", 0},  {"signals", 0}, {"0 mph", 0}, {"300 mph", 0},
    };
    for (const auto& [text, mph] : cases)
        EXPECT_EQ(ParseOsmSpeedLimitMph(text), mph) << text;
    // Rounding down is what makes the way back work. 130 km/h stored as 80 mph is 128.7 km/h,
    // which rounds up to 130; stored as 81 it would be 130.4 and show as 140. The loss is under
    // one mile per hour, about 1.6 km/h, so it does not reach the ten below.
    for (int kph : {30, 50, 80, 90, 110, 130}) {
        const int mph = ParseOsmSpeedLimitMph(std::to_string(kph));
        EXPECT_EQ(10 * int(std::ceil(mph * 1.609344 / 10)), kph) << kph;
    }
}

// A bare number is tonnes for a weight and metres for a length, and a decimal comma works like a
// point. Results are rounded to the nearest unit: 10 st are short tons, 9071.8 kg, giving 9072,
// and 13' 6" is 162 inches or 411.48 cm, giving 411.
TEST(OsmTags, WeightsAndLengthsInTheirUnits) {
    const std::pair<const char*, uint32_t> weights[] = {
        {"3.5", 3500},     {"3.5 t", 3500}, {"3,5 t", 3500},
        {"7500 kg", 7500}, {"10 st", 9072}, {"12000 lbs", 5443},
    };
    for (const auto& [text, kg] : weights) {
        uint32_t v = 0;
        EXPECT_TRUE(ParseOsmWeightKg(text, &v)) << text;
        EXPECT_EQ(v, kg) << text;
    }
    const std::pair<const char*, uint32_t> lengths[] = {
        {"3.5", 350},    {"4 m", 400}, {"350 cm", 350},  {"12 ft", 366},
        {"12'6\"", 381}, {"12'", 366}, {"13' 6\"", 411},
    };
    for (const auto& [text, cm] : lengths) {
        uint32_t v = 0;
        EXPECT_TRUE(ParseOsmLengthCm(text, &v)) << text;
        EXPECT_EQ(v, cm) << text;
    }
    // Both parsers must refuse each of these texts. Trailing words, zero, negative numbers and
    // exponents are not accepted, and "12'6" fails because its inches lack the closing mark.
    for (const char* bad :
         {"", "none", "default", "below_default", "3.5 tons of bricks", "0", "-3", "12'6", "1e9"}) {
        // Starting from a value other than zero shows up a parser that clears its output before it
        // fails. Callers can thus keep a default in the variable and ignore a refusal.
        uint32_t v = 77;
        EXPECT_FALSE(ParseOsmWeightKg(bad, &v)) << bad;
        EXPECT_FALSE(ParseOsmLengthCm(bad, &v)) << bad;
        EXPECT_EQ(v, 77u) << "left as it was: " << bad;
    }
}

// The order from general to specific is access, motor_vehicle, then the single kinds such as
// motorcar, hgv and psv, with bus above psv. Each tag overrides only the bits it covers:
// motor_vehicle=no with hgv=designated clears cars, buses and trucks, then gives trucks back,
// while the bit for others stays set. Values such as destination, private, delivery and official
// count as closed.
TEST(OsmTags, AccessBitsFollowTheMostSpecificTag) {
    // This has to be a constant expression: kAll & ~bit is computed in a wider type, and a braced
    // initializer accepts it as uint16_t only when the value is known at compile time to fit.
    constexpr uint16_t kAll = kRoadAccessAll;
    struct Case {
        Tags tags;
        uint16_t access;
    };
    const Case cases[] = {
        {{}, kAll},
        {{{"access", "no"}}, 0},
        {{{"access", "private"}}, 0},
        {{{"access", "destination"}}, 0},
        {{{"motor_vehicle", "destination"}}, kOsmAccessOthers},
        {{{"access", "delivery"}, {"motorcar", "yes"}}, kOsmAccessCars},
        {{{"motorcar", "official"}}, kAll & ~kOsmAccessCars},
        {{{"access", "permissive"}}, kAll},
        {{{"access", "no"}, {"motor_vehicle", "yes"}}, kOsmAccessCars | kOsmAccessBuses | kOsmAccessTrucks},
        {{{"access", "no"}, {"motorcar", "yes"}}, kOsmAccessCars},
        {{{"motor_vehicle", "no"}}, kOsmAccessOthers},
        {{{"hgv", "no"}}, kAll & ~kOsmAccessTrucks},
        {{{"motor_vehicle", "no"}, {"hgv", "designated"}}, kOsmAccessOthers | kOsmAccessTrucks},
        // Bus-only roads: open to buses, closed to cars and trucks.
        {{{"access", "no"}, {"bus", "yes"}}, kOsmAccessBuses},
        {{{"access", "no"}, {"psv", "yes"}}, kOsmAccessBuses},
        {{{"access", "psv"}}, kOsmAccessBuses},
        {{{"motor_vehicle", "no"}, {"bus", "designated"}}, kOsmAccessOthers | kOsmAccessBuses},
        {{{"psv", "yes"}, {"bus", "no"}}, kAll & ~kOsmAccessBuses},
        {{{"access", "private"}, {"psv", "destination"}}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadOsmAccess(c.tags), c.access) << std::hex << c.access;
}

TEST(OsmTags, LinkTagsNamesRouteNumbersSpeedAndToll) {
    const Tags tags{{"highway", "primary"},
                    {"name", "Boulevard Albert 1er"},
                    {"ref", "M 6007; D 6007;M6007"},
                    {"int_ref", "E 80"},
                    {"maxspeed", "50"},
                    {"toll", "yes"},
                    {"oneway", "yes"}};
    // The same spec is filled a second time further down, so the later checks also show that
    // names, route numbers and speed from the first way do not linger.
    RoadLinkSpec spec;
    ReadOsmLinkTags(tags, ReadOsmRoadKind(tags), &spec);
    EXPECT_EQ(spec.roadClass, OsmRoadClass::kPrimary);
    EXPECT_EQ(spec.direction, RoadDirection::kForward);
    EXPECT_EQ(spec.speedKph, 50);
    EXPECT_TRUE(spec.toll);
    // The refs were all accepted as route numbers, so none of them joins the name list.
    ASSERT_EQ(spec.names.size(), 1u);
    EXPECT_EQ(spec.names[0].text, "Boulevard Albert 1er");
    // Repeated numbers are kept once, and a link has room for three. A lone letter before the number
    // is its suffix (index 30 + the letter).
    const auto letterBefore = [](char letter, uint32_t number) {
        // The shift binds tighter than the bitwise or, so the number sits in the low 16 bits and
        // the letter index above it. For M 6007 the index is 30 + 12 = 42, giving 6007 | 42 << 16,
        // with an empty prefix.
        return RoadRouteNumber{"", number | uint32_t(30 + letter - 'A') << 16};
    };
    // The two ref numbers come before the one from int_ref. "M6007" without the space codes to the
    // same value as "M 6007" and is dropped, which leaves room for E 80.
    ASSERT_EQ(spec.routeNumbers.size(), 3u);
    EXPECT_EQ(spec.routeNumbers[0], letterBefore('M', 6007));
    EXPECT_EQ(spec.routeNumbers[1], letterBefore('D', 6007));
    EXPECT_EQ(spec.routeNumbers[2], letterBefore('E', 80));

    // The literals are separate because b is a hex digit and would be read as part of the escape
    // before it. The text is 257 bytes long, and cutting in the middle of the two-byte character
    // would leave broken UTF-8.
    const std::string longName = std::string(254, 'a') + "\xC3\xA9" + "b"; // é straddles the limit
    const Tags named{{"highway", "residential"}, {"name", longName}};
    ReadOsmLinkTags(named, ReadOsmRoadKind(named), &spec);
    ASSERT_EQ(spec.names.size(), 1u);
    EXPECT_EQ(spec.names[0].text, std::string(254, 'a')) << "cut before the character that does not fit";
    EXPECT_TRUE(spec.routeNumbers.empty());
    EXPECT_EQ(spec.speedKph, 0) << "no maxspeed: the class's speed";
}

// A refused ref becomes a name unless the link already has that name. In the second row the
// refused piece equals the name tag, so nothing is added or counted; in the third "303 01" appears
// twice and is kept once, so the count is 2 with "D 2204 A". A list of blanks and separators
// yields no pieces at all.
TEST(OsmTags, RefsTheRouteCoderRefusesStayAsNames) {
    struct Case {
        Tags tags;
        std::vector<std::string> names;
        std::vector<RoadRouteNumber> routes;
        uint64_t kept;
    };
    const Case cases[] = {
        {{{"highway", "service"}, {"ref", "Bretelle Vistaero"}}, {"Bretelle Vistaero"}, {}, 1},
        {{{"highway", "primary"}, {"name", "Rue du Mont Agel"}, {"ref", "Rue du Mont Agel;GR 653A"}},
         {"Rue du Mont Agel"},
         {RoadRouteNumber{"GR", 653 | 30u << 16 | 1u << 25}},
         0},
        {{{"highway", "tertiary"}, {"ref", "D 2204 A"}, {"int_ref", "303 01;303 01"}},
         {"D 2204 A", "303 01"},
         {},
         2},
        {{{"highway", "tertiary"}, {"ref", " ; ;"}}, {}, {}, 0},
    };
    for (const Case& c : cases) {
        // A fresh report for each row keeps the counts from adding up across rows.
        OsmRouteReport report;
        const OsmRouteRefs refs(1, &report);
        RoadLinkSpec spec;
        // The fourth argument brings in the route coder's settings and the report; the counters
        // checked below are filled through it.
        ReadOsmLinkTags(c.tags, ReadOsmRoadKind(c.tags), &spec, &refs);
        std::vector<std::string> names;
        for (const RoadName& n : spec.names)
            names.push_back(n.text);
        // Each row has a ref tag, so Get does not return null here.
        EXPECT_EQ(names, c.names) << c.tags.Get("ref");
        EXPECT_EQ(spec.routeNumbers, c.routes) << c.tags.Get("ref");
        EXPECT_EQ(report.refsKeptAsNames, c.kept);
        EXPECT_EQ(report.routeNumbers, c.routes.size());
    }
}

// Values that cannot be used leave their field at its default, as "none" does for maxlength and
// "x" for lanes:backward. Destinations are split at semicolons and trimmed, and the blank piece
// after the last one is dropped.
TEST(OsmTags, WayAttributesTruckLimitsLanesAndDestinations) {
    const Tags tags{{"maxweight", "7.5"},
                    {"maxheight", "12'6\""},
                    {"maxwidth", "2.2 m"},
                    {"maxlength", "none"},
                    {"lanes", "3"},
                    {"lanes:forward", "2"},
                    {"lanes:backward", "x"},
                    {"destination", "Nice;Menton; "},
                    {"destination:ref", "A 8"}};
    // Only the fields that should change are set. The comparison covers the whole struct, so a
    // field filled by mistake fails as well.
    OsmWayAttributes expected;
    expected.maxWeightKg = 7500;
    expected.maxHeightCm = 381;
    expected.maxWidthCm = 220;
    expected.lanes = 3;
    expected.lanesForward = 2;
    expected.destinations = {"Nice", "Menton"};
    expected.destinationRefs = {"A 8"};
    EXPECT_EQ(ReadOsmWayAttributes(tags), expected);
    EXPECT_EQ(ReadOsmWayAttributes(Tags{}), OsmWayAttributes{});
}

// When both tags are present, hazmat=no wins with 4, then hazmat:water=no with 6, and only then
// hazmat=designated with 3. Permissive values give 0, the same as no restriction.
TEST(OsmTags, HazmatTagsBecomeTheTruckRouteType) {
    struct Case {
        Tags tags;
        uint8_t routeType;
    } const cases[] = {
        {{{"hazmat", "no"}}, 4},
        {{{"hazmat", "designated"}}, 3},
        {{{"hazmat:water", "no"}}, 6},
        {{{"hazmat", "designated"}, {"hazmat:water", "no"}}, 6},
        {{{"hazmat", "no"}, {"hazmat:water", "no"}}, 4},
        {{{"hazmat", "yes"}}, 0},
        {{{"hazmat:water", "permissive"}}, 0},
    };
    for (const Case& c : cases) {
        const OsmWayAttributes a = ReadOsmWayAttributes(c.tags);
        EXPECT_EQ(a.hazmatRouteType, c.routeType);
        RoadLinkSpec spec;
        // The type must survive both steps, from tags to attributes and from attributes to the
        // link.
        ApplyOsmWayAttributes(a, &spec);
        EXPECT_EQ(spec.truck.routeType, c.routeType);
    }
}

// Zero means no limit in both forms, so a real limit smaller than one unit becomes 1 instead of
// vanishing. Values too large for the field are held at its maximum: 400000 kg is about 88184 tens
// of pounds, above the 65535 that 16 bits can hold.
TEST(OsmTags, TruckLimitsGoToTheLinkInTheDataUnitsRoundedDown) {
    // Link Truck: length in feet, width and height in inches, weight in tens of pounds.
    struct Case {
        // The rows are filled by position, so inputs and expected values must keep the same order:
        // weight, height, width, length.
        uint32_t weightKg, heightCm, widthCm, lengthCm;
        uint16_t weight;
        uint8_t height, width, length;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 0, 0},                               // no limits stay none
        {7500, 381, 220, 1200, 1653, 150, 86, 39},              // 16 534.7 lb, 150 in, 86.6 in, 39.4 ft
        {1, 1, 1, 1, 1, 1, 1, 1},                               // a limit below one unit is not "none"
        {400000, 100000, 100000, 100000, 65535, 255, 255, 255}, // beyond the fields: their largest
    };
    for (const Case& c : cases) {
        // The attributes are set directly, which keeps tag parsing out of this test.
        OsmWayAttributes a;
        a.maxWeightKg = c.weightKg;
        a.maxHeightCm = c.heightCm;
        a.maxWidthCm = c.widthCm;
        a.maxLengthCm = c.lengthCm;
        RoadLinkSpec spec;
        ApplyOsmWayAttributes(a, &spec);
        EXPECT_EQ(spec.truck.weight, c.weight) << c.weightKg;
        EXPECT_EQ(spec.truck.height, c.height) << c.heightCm;
        EXPECT_EQ(spec.truck.width, c.width) << c.widthCm;
        EXPECT_EQ(spec.truck.length, c.length) << c.lengthCm;
    }
}

namespace {

// The result is how many numbers were found, at most two. A second number counts only as a plain
// range end: "12/1" and "1a-c" give one. Numbers must fit int32_t, so 2147483647 passes and
// 2147483648 does not, while an oversized range end in "7-99999999999" still leaves the first
// number valid.
TEST(OsmAddressTags, HouseNumbersAndPostcodes) {
    struct {
        const char* text;
        int count;
        int32_t first, second;
    } numbers[] = {
        {"13", 1, 13, 0},
        {"4-6", 2, 4, 6},
        {"4 - 6", 2, 4, 6},
        {"5b", 1, 5, 0},
        {"4bis", 1, 4, 0},
        {"12/1", 1, 12, 0},
        {"1a-c", 1, 1, 0},
        {"\xC2\xBD", 0, 0, 0},
        {"", 0, 0, 0},
        {"2147483647", 1, 2147483647, 0},
        {"2147483648", 0, 0, 0},
        {"99999999999999999999", 0, 0, 0},
        {"7-99999999999", 1, 7, 0},
    };
    for (auto& n : numbers) {
        int32_t first = 0, second = 0;
        EXPECT_EQ(ParseOsmHouseNumber(n.text, &first, &second), n.count) << n.text;
        // Outputs are compared only as far as the expected count reaches; the zeros in the other
        // columns are fillers.
        if (n.count > 0) {
            EXPECT_EQ(first, n.first) << n.text;
        }
        if (n.count > 1) {
            EXPECT_EQ(second, n.second) << n.text;
        }
    }
    // A null postcode marks text that must be refused. Outer spaces are trimmed and inner ones
    // kept, but a tab inside, blank text or twenty characters are refused.
    struct {
        const char* text;
        const char* postcode;
    } postcodes[] = {{"9494", "9494"},
                     {" 9494 ", "9494"},
                     {"SW1A 1AA", "SW1A 1AA"},
                     {"", nullptr},
                     {"12345678901234567890", nullptr},
                     {"12\t34", nullptr},
                     {"   ", nullptr}};
    for (auto& p : postcodes) {
        // The old content must be gone even after a refusal, when the string has to be empty. This
        // differs from the weight and length parsers, which leave their output alone on failure.
        std::string out = "x";
        EXPECT_EQ(ReadOsmPostcode(p.text, &out), p.postcode != nullptr) << p.text;
        EXPECT_EQ(out, p.postcode ? p.postcode : "") << p.text;
    }
}

} // namespace

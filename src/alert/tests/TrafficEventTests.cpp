// The traffic event record and its texts: distances in the user's units, the rewrite of a
// description's distances and speeds into them, the incident summary, the record's identity.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "alert/AlertUnits.h"
#include "alert/TrafficEvent.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/DQorUtil.h"
#include "testsupport/UtilityModuleKeeper.h"

namespace {

// Held outside the fixture because the units source is a plain function pointer and can capture
// nothing. In these cases 0 gives miles and 1 kilometres.
int32_t g_units = 0;
int32_t Units() {
    return g_units;
}

class TrafficEventTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::KeepUtilityModuleUp();
        AlertMgr_SetDistanceUnitsSource(Units);
        g_units = 0;
    }
    // Takes the source away again, so that no later test in the program reads its units from
    // g_units.
    void TearDown() override { AlertMgr_SetDistanceUnitsSource(nullptr); }

    static std::string Narrow(const CWideString& text) { return text.GetNarrowText(); }
    // An incidentId of 0 leaves the text open to the unit rewrite; any test of a final text must
    // pass another number.
    static TrafficEvent Described(const char* text, int32_t incidentId = 0) {
        TrafficEvent event;
        event.descriptionText.AssignNarrow(text);
        event.incidentId = incidentId;
        return event;
    }
};

TEST_F(TrafficEventTest, TextsComeInTheUsersUnits) {
    struct Case {
        int32_t units;
        double miles;
        const char* text;
    };
    // The distance is handed over in miles whatever the units: 0.05 with units 1 is 0.08 km and so
    // falls below the 0.1 limit.
    const Case distances[] = {
        {0, 0.05, "< .1 mile"}, {0, 0.5, "0.5 mile"},
        {0, 1.2, "1.2 miles"},  {0, 1.04, "1.0 mile"}, // the singular is chosen before rounding
        {1, 0.08, "0.1 km"},                           // 0.128 km is not below 0.1
        {1, 0.05, "< .1 km"},
    };
    for (const Case& c : distances) {
        g_units = c.units;
        char text[32];
        AlertMgr_WriteDistanceText(c.miles, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.miles;
    }
    g_units = 0;
    // Room for four characters and the terminator, so "1.2 miles" ends after its space.
    char small[5];
    AlertMgr_WriteDistanceText(1.2, small, sizeof small);
    EXPECT_STREQ(small, "1.2 ") << "cut to the buffer";

    // The miles field has no part in these cases. Each row pairs by index with the same row of
    // rewritten, so the two arrays must grow together.
    const Case descriptions[] = {
        {0, 0, "5 km"},
        {0, 0, "100 km/h"},
        {1, 0, "3 mi queue"},
        {0, 0, "km first"},
        {0, 0, "1234567890123456789012345678901234567890 km"},
        {0, 0, "ten km"},
        {0, 0, "jam  of 2  KM/stop"},
    };
    // Converted numbers lose their fraction and are not rounded: 3 mi is 4.83 km and gives 4, 2 km
    // is 1.24 mi and gives 1. Every word comes out followed by one space, which also folds runs of
    // spaces. A unit with no usable number before it stays as it was.
    const char* rewritten[] = {
        "3 mi ",
        "62 mi/h ",
        "4 km queue ",
        "km first ",
        "1234567890123456789012345678901234567890 km ",
        "ten km ",
        "jam of 1 mi stop ",
    };
    for (size_t i = 0; i < std::size(descriptions); ++i) {
        g_units = descriptions[i].units;
        EXPECT_EQ(Narrow(AlertMgr_FormatEventText(Described(descriptions[i].text))), rewritten[i])
            << descriptions[i].text;
    }
    g_units = 0;
    // The same "5 km" became "3 mi " above; here even the trailing space is missing, which shows
    // that the text was not taken apart at all.
    EXPECT_EQ(Narrow(AlertMgr_FormatEventText(Described("5 km", 77))), "5 km")
        << "an incident's text is final";
    g_units = 1;
    EXPECT_DOUBLE_EQ(DistanceToUserUnits(2.0), 2.0 * kKilometresPerMile);
}

// Plays the provider of UI texts. The cast is unchecked and holds only because the callback is
// subscribed to the one event id whose payload is a TextKeyPayload. The "##" in the answer is
// where the summary puts its count.
int32_t IncidentTexts(uint32_t, CEventPayload* payload) {
    auto* request = static_cast<TextKeyPayload*>(payload);
    const std::u16string key = request->key;
    const std::u16string section = request->input.GetBuffer();
    if (section == u"text" && key == u"trafficincident") request->output.Assign(u"## incident");
    if (section == u"text" && key == u"trafficincidents") request->output.Assign(u"## incidents");
    return 0;
}

TEST_F(TrafficEventTest, TheIncidentSummaryCountsWithTheUiText) {
    const uint32_t id = 11;
    GetEventBus()->AddCallback(IncidentTexts, &id, 1);
    TrafficIncidentSummary summary;
    summary.incidentCount = 1;
    EXPECT_EQ(Narrow(TrafficEvent_GetIncidentText(summary)), "(1 incident)");
    summary.incidentCount = 2;
    EXPECT_EQ(Narrow(TrafficEvent_GetIncidentText(summary)), "(2 incidents)");
    // The bus outlives this test, so the callback has to go before other tests ask for texts.
    GetEventBus()->RemoveCallback(IncidentTexts);
}

TEST_F(TrafficEventTest, EventsAreTheSameByTheirProducersIdentityAndCopiesOwnTheirArrays) {
    TrafficEvent a = Described("queue");
    a.roadText.AssignNarrow("A7");
    a.x = 10;
    a.locationPoints.Append(GeoPoint{1, 2});
    a.linkSpan.Append(LinkRef{5, 6, 1, 0, 0});
    a.listChanged = 1;
    TrafficEvent b = a;
    // The copy is taken while listChanged is 1, so a 0 in b can only come from the copying itself.
    EXPECT_EQ(b.listChanged, 0) << "not copied";
    b.state = AlertState::kAvoided;
    b.distance = 3;
    b.locationPoints.SetCount(0);
    EXPECT_TRUE(a.Equals(b)) << "states, distances and arrays do not count";
    EXPECT_EQ(a.locationPoints.Count(), 1u) << "the copy's array is its own";
    EXPECT_EQ(a.linkSpan.DefaultItem().link, LinkRef::kNoLink);
    // Bearing is part of the identity, unlike the fields changed before it, so this one difference
    // is enough.
    b.bearing = 90;
    EXPECT_FALSE(a.Equals(b));

    TrafficEvent placed;
    placed.remainingAtEvent = 4;
    placed.offRouteDistance = 0.1;
    placed.UpdateRouteDistance(10);
    EXPECT_EQ(placed.distance, 0) << "not on the route: unchanged";
    placed.onRoute = 1;
    placed.UpdateRouteDistance(10);
    // The vehicle has 10 left and the event lies where 4 are left: 10 - 4 = 6, plus 0.1 off the
    // route. Below, 3 - 4 = -1 becomes -1.1, so the off-route part adds to the size and keeps the
    // sign.
    EXPECT_DOUBLE_EQ(placed.distance, 6.1);
    placed.UpdateRouteDistance(3);
    EXPECT_DOUBLE_EQ(placed.distance, -1.1) << "behind the vehicle";
}

TEST_F(TrafficEventTest, OutsideValuesAreHeldToTheirRange) {
    TrafficEvent event;
    event.descriptionText.AssignNarrow(std::string(5000, 'x').c_str());
    // Two full turns and 5 degrees. A negative bearing is not wrapped in the same way: -40 becomes
    // -1, not 320.
    event.bearing = 725;
    event.Sanitize();
    EXPECT_EQ(event.descriptionText.GetLength(), uint32_t(TrafficEvent::kMaxDescription));
    EXPECT_EQ(event.bearing, 5);
    event.bearing = -40;
    event.Sanitize();
    EXPECT_EQ(event.bearing, -1);

    int32_t value = 0;
    EXPECT_TRUE(AlertMgr_ParseWholeNumber("270", &value));
    EXPECT_EQ(value, 270);
    // The all-digit entry is refused because it does not fit in 32 bits; the others are not whole
    // numbers from end to end.
    for (const char* junk : {"270abc", "", "NW", "99999999999", "fast"})
        EXPECT_FALSE(AlertMgr_ParseWholeNumber(junk, &value)) << junk;

    // A place approached within its direction is ahead; one left behind is not.
    TrafficEvent place;
    place.x = 0;
    place.y = 10000;
    place.bearing = 10;
    // The distance doubles as the last known one, which a new reading must undercut. The first
    // call lowers it, so the same position fails the second time.
    place.distance = 1.0;
    bool changed = false;
    EXPECT_TRUE(place.UpdateDirectDistance(0, 0, 0, &changed));
    EXPECT_TRUE(changed);
    EXPECT_FALSE(place.UpdateDirectDistance(0, 0, 0, &changed)) << "not nearer than before";
    // Put back to 1.0 so that only the heading can refuse the place: 90 against its bearing of 10.
    place.distance = 1.0;
    EXPECT_FALSE(place.UpdateDirectDistance(0, 0, 90, &changed)) << "heading 80 degrees off its direction";
}

} // namespace

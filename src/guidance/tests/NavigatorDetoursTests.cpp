// Detours: the stretch of road ahead and the maneuver walk that choose the links to avoid, the junction
// test at a segment's end, the added distance in kilometres, and detours made and undone on sketched
// towns with the real trip manager, route engine and avoid store.
#include <cstring>
#include <string>
#include <vector>

#include "RoutedTownFixture.h"
#include "alert/AlertMgr.h"
#include "alert/AlertMgrTraffic.h"
#include "dqorutil/CEventListener.h"
#include "dqorutil/CHeap.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "link/NearestLink.h"
#include "trip/AvoidFavorStore.h"
#include "trip/RecordArrays.h"
#include "trip/directions/ManeuverList.h"
#include "trip/route/RouteLeg.h"

namespace {

using namespace guidancetest;

class DetourEvents final : public CEventListener {
public:
    DetourEvents() : CEventListener(kIds, 1) { Subscribe(); }
    ~DetourEvents() override { Unsubscribe(); }
    int32_t OnEvent(uint32_t, CEventPayload*) override {
        ++count;
        return 0;
    }
    int count = 0;

private:
    static constexpr uint32_t kIds[] = {Navigator::kEventRerouted};
};

// A segment of a whole link of the given length (thousandths of a mile); grid 1, link = its number.
RouteSegment Segment(uint16_t link, uint32_t length) {
    RouteSegment s{};
    s.gridId = 1;
    s.link = link;
    s.forward = 1;
    s.entryPosition = 0;
    s.exitPosition = 10000;
    s.linkLength = length;
    return s;
}

// The junction ends of the synthetic legs: the links listed in the context.
bool JunctionAtListed(const RouteSegment& segment, void* context) {
    const std::vector<uint16_t>& ends = *static_cast<const std::vector<uint16_t>*>(context);
    for (uint16_t link : ends)
        if (segment.link == link) return true;
    return false;
}

std::vector<uint16_t> Links(const LinkRefList& list) {
    std::vector<uint16_t> out;
    for (uint32_t i = 0; i < list.Count(); ++i)
        out.push_back(list[i].link);
    return out;
}

// The stretch ahead: a quarter of what is left (12 miles: 3) or 5 miles at most (40 miles left), from
// the first junction at or after the vehicle's link; segments are taken while less than the limit is
// collected, so the last one may carry past it.
TEST(DetourStretchTest, LimitAndStartOfTheStretchAhead) {
    const struct {
        const char* name;
        std::vector<uint32_t> lengths; // segment i is link i
        uint16_t fixLink;
        std::vector<uint16_t> junctions;
        std::vector<uint16_t> avoided;
        int32_t collected;
    } cases[] = {
        // 12 miles after the fix's segment: limit 3000; 1000 + 1500 = 2500 < 3000, the third (800) carries
        // the stretch to 3300.
        {"12 miles left", {1000, 500, 1000, 1500, 800, 8200}, 1, {1}, {2, 3, 4}, 3300},
        // 40 miles left: limit 5000.
        {"40 miles left", {0, 2000, 2000, 2000, 34000}, 0, {0}, {1, 2, 3}, 6000},
        // The fix's link ends without a junction: the stretch starts after the next one.
        {"junction after the fix's link", {500, 500, 700, 300, 6000}, 0, {1}, {2, 3, 4}, 7000},
        // Segments before the fix are not what is left: 20 miles behind, 12 ahead still gives 3 miles.
        {"segments behind the fix", {20000, 0, 2900, 200, 8900}, 1, {1}, {2, 3}, 3100},
        {"the fix's link not on the leg", {1000, 1000, 1000}, 7, {0, 1, 2}, {}, 0},
        {"no junction ahead", {1000, 1000, 1000}, 0, {}, {}, 0},
    };
    for (const auto& c : cases) {
        std::vector<RouteSegment> segments;
        int32_t total = 0;
        for (size_t i = 0; i < c.lengths.size(); ++i) {
            segments.push_back(Segment(uint16_t(i), c.lengths[i]));
            total += int32_t(c.lengths[i]);
        }
        std::vector<uint16_t> junctions = c.junctions;
        LinkRefList out;
        const int32_t collected =
            Navigator::CollectStretchAhead(segments.data(), uint32_t(segments.size()), 1, c.fixLink, total,
                                           JunctionAtListed, &junctions, out);
        EXPECT_EQ(Links(out), c.avoided) << c.name;
        EXPECT_EQ(collected, c.collected) << c.name;
    }
}

// Only the driven part of a link counts: the vehicle's segment entered half way.
TEST(DetourStretchTest, PartsOfLinksCountAsDriven) {
    std::vector<RouteSegment> segments = {Segment(0, 2000), Segment(1, 1000), Segment(2, 1000),
                                          Segment(3, 30000)};
    segments[0].entryPosition = 5000;
    std::vector<uint16_t> junctions = {0};
    LinkRefList out;
    // 33000 left after the fix's segment: 5 miles; the segments are 1000, 1000, 30000.
    EXPECT_EQ(Navigator::CollectStretchAhead(segments.data(), 4, 1, 0, 33000 + 1000, JunctionAtListed,
                                             &junctions, out),
              32000);
    EXPECT_EQ(Links(out), (std::vector<uint16_t>{1, 2, 3}));
}

// Kilometres truncate toward zero with the sign kept; "not computed" passes through.
TEST(DetourDistanceTest, KilometresOfTheAddedDistance) {
    EXPECT_EQ(Navigator::MilesToKilometres(2500), 4023);
    EXPECT_EQ(Navigator::MilesToKilometres(-2500), -4023);
    EXPECT_EQ(Navigator::MilesToKilometres(0), 0);
    EXPECT_EQ(Navigator::MilesToKilometres(Navigator::kNotComputed), Navigator::kNotComputed);
}

// A maneuver with its links' lengths in miles; reasons 0x1 (a state line) keep it on the stretch of the
// one before, 0x10 (a new street name) start a new one.
Maneuver* MakeManeuver(const char16_t* name, uint32_t reasons, std::vector<double> miles,
                       uint16_t firstLink) {
    Maneuver* m = HeapNew<Maneuver>();
    m->reasons = reasons;
    std::memcpy(m->name, name, (std::char_traits<char16_t>::length(name) + 1) * sizeof(char16_t));
    for (size_t i = 0; i < miles.size(); ++i) {
        ManeuverLink link{};
        link.distance = miles[i];
        link.gridId = 1;
        link.link = uint16_t(firstLink + i);
        m->links.Append(link);
    }
    return m;
}

// The maneuver walk: links while no more than 5 miles are collected; a new stretch ends the walk and
// the detour takes that maneuver's name.
TEST(DetourManeuverWalkTest, ExitLinksAndTheManeuverNamed) {
    ManeuverList list(nullptr);
    list.Append(MakeManeuver(u"Start", 0, {0.5}, 0));
    list.Append(MakeManeuver(u"Long Road", 0x10, {3.0, 2.5, 1.0}, 10));
    list.Append(MakeManeuver(u"Next", 0x10, {0.2}, 20));
    list.Append(MakeManeuver(u"Short", 0x10, {0.5}, 30));
    list.Append(MakeManeuver(u"Same Stretch", 0x1, {0.5, 0.5}, 40));
    list.Append(MakeManeuver(u"New Stretch", 0x10, {0.5}, 50));

    LinkRefList out;
    EXPECT_EQ(Navigator::CollectManeuverLinks(list, 1, out), 1) << "the sum passed 5.0 on maneuver 1";
    EXPECT_EQ(Links(out), (std::vector<uint16_t>{10, 11}));

    out.SetCount(0);
    EXPECT_EQ(Navigator::CollectManeuverLinks(list, 3, out), 5) << "maneuver 5 starts a new stretch";
    EXPECT_EQ(Links(out), (std::vector<uint16_t>{30, 40, 41}));

    out.SetCount(0);
    EXPECT_EQ(Navigator::CollectManeuverLinks(list, 5, out), 5) << "the list ends";
    EXPECT_EQ(Links(out), (std::vector<uint16_t>{50}));

    for (int32_t bad : {-1, 6, 1000}) {
        out.SetCount(0);
        EXPECT_EQ(Navigator::CollectManeuverLinks(list, bad, out), -1) << bad;
        EXPECT_EQ(out.Count(), 0u);
    }
    char16_t name[Navigator::kDetourNameChars + 1] = {};
    EXPECT_EQ(list.GetDetourName(5, name, Navigator::kDetourNameChars, false), 11);
    EXPECT_EQ(std::u16string(name), u"New Stretch");
    EXPECT_EQ(list.GetDetourName(6, name, Navigator::kDetourNameChars, false), 0);
    EXPECT_EQ(list.GetDetourName(1, name, 4, false), 4) << "cut to the limit";
    EXPECT_EQ(std::u16string(name), u"Long");
}

// Two T junctions: at B a motorway meets a ramp, at F a motorway meets a class-3 road; G and A are
// dead ends.
testsupport::MapSketch Junctions() {
    testsupport::MapSketch sketch(
        R"(
        A----B----C
             |
             D

        E----F----G
             |
             H
    )",
        {.metresPerCell = 100, .origin = {7420000, 43730000}, .originLine = 1, .originColumn = 8});
    sketch.Way("AB", {{"class", "1"}});
    sketch.Way("BC", {{"class", "1"}});
    sketch.Way("BD", {{"class", "7"}});
    sketch.Way("EF", {{"class", "1"}});
    sketch.Way("FG", {{"class", "1"}});
    sketch.Way("FH", {{"class", "3"}});
    return sketch;
}

class DetourJunctionTest : public NavigatorMapTest {
protected:
    testsupport::MapSketch Sketch() const override { return Junctions(); }
    // The segment driving the sketch link from its first letter to its last, with the class given.
    RouteSegment Driving(const std::string& link, uint8_t roadClass) const {
        const MapSetLinkRef ref = Ref(link);
        RouteSegment s{};
        s.gridId = ref.gridId;
        s.link = ref.link;
        s.forward = ref.reversed ? 0 : 1;
        s.roadClass = roadClass;
        return s;
    }
};

// Ferries never end at a junction, classes 6 and 8 always do; other roads where three links meet, a
// motorway only where one of them is a ramp.
TEST_F(DetourJunctionTest, WhatEndsAtAJunction) {
    NearestLinkSources sources{&m_installed->Indexes(), &m_installed->Manager(), nullptr};
    const struct {
        const char* link;
        uint8_t roadClass;
        bool junction;
    } cases[] = {
        {"AB", 1, true}, {"EF", 1, false}, {"EF", 3, true},  {"AB", 5, false}, {"EF", 5, false},
        {"FG", 6, true}, {"FG", 8, true},  {"FG", 3, false}, {"BA", 3, false}, {"FG", 1, false},
    };
    for (const auto& c : cases) {
        const std::string name = c.link;
        const bool reversed = name == "BA";
        RouteSegment s = Driving(reversed ? "AB" : name, c.roadClass);
        if (reversed) s.forward = s.forward ? 0 : 1;
        EXPECT_EQ(Navigator::IsDetourJunction(s, &sources), c.junction)
            << c.link << " class " << int(c.roadClass);
    }
}

// Main Street (A-B, west), Second Street (B-D, south) and Third Street (D-F, east), a turn at each
// end of Second Street, and a way round B-C-E-D. X-Y lies apart.
testsupport::MapSketch Bypass() {
    testsupport::MapSketch sketch(
        R"(
        C----B----A
        |    |
        |    |
        E----D----F

        X----Y
    )",
        {.metresPerCell = 100, .origin = {7420000, 43730000}, .originLine = 1, .originColumn = 8});
    sketch.Way("AB", {{"class", "4"}, {"name", "Main Street"}});
    sketch.Way("BD", {{"class", "4"}, {"name", "Second Street"}});
    sketch.Way("DF", {{"class", "4"}, {"name", "Third Street"}});
    sketch.Way("BCED", {{"class", "4"}, {"name", "Round Road"}});
    sketch.Way("XY", {{"class", "4"}});
    return sketch;
}

class DetourMapTest : public NavigatorMapTest {
protected:
    testsupport::MapSketch Sketch() const override { return Bypass(); }
    void RouteToF() {
        CTrip* trip = navigator->GetTrip();
        trip->AppendStop(StopOn("AB", 0.1));
        trip->AppendStop(StopOn("DF", 0.9));
        ASSERT_EQ(trip->RunRoute(nullptr, false, false), 0);
        ASSERT_EQ(trip->BuildDirections(TripDirections::kGuidanceKind), 1);
        ASSERT_TRUE(OnRoute("BD"));
        ASSERT_FALSE(OnRoute("BC"));
    }
    int32_t LegLength() const { return navigator->GetTrip()->GetLeg(0)->distance; }
    // The maneuver whose first link is the sketch link.
    int32_t ManeuverOn(const std::string& link) const {
        const ManeuverList& list = navigator->GetTrip()->Directions()->Maneuvers();
        const MapSetLinkRef ref = Ref(link);
        for (uint32_t i = 0; i < list.Count(); ++i)
            if (list.GetAt(i)->links.Count() && list.GetAt(i)->links[0].link == ref.link &&
                list.GetAt(i)->links[0].gridId == ref.gridId)
                return int32_t(i);
        return -1;
    }
    uint32_t Groups() const { return Trip_GetAvoidFavorStore()->GroupCount(); }
};

// A detour at Second Street's maneuver: its link avoided (the walk stops at Third Street, a new stretch,
// whose name the detour takes), the route goes round by C and E, the added distance is the way round's
// extra; undoing more detours than there are empties the list and gives the route back.
TEST_F(DetourMapTest, DetourAtAManeuverAndItsUndo) {
    Start();
    RouteToF();
    const int32_t original = LegLength();
    const int32_t second = ManeuverOn("BD");
    ASSERT_GE(second, 0);
    const uint32_t groups = Groups();
    DetourEvents events;
    const int32_t added = navigator->MakeDetourAtManeuver(nullptr, second);
    EXPECT_EQ(events.count, 1);
    ASSERT_GT(added, 0);
    EXPECT_FALSE(OnRoute("BD"));
    EXPECT_TRUE(OnRoute("BC"));
    EXPECT_EQ(added, LegLength() - original);
    EXPECT_EQ(navigator->GetDetourAddedDistance(), added);
    ASSERT_EQ(navigator->DetourCount(), 1u);
    EXPECT_STREQ(navigator->DetourAt(0)->name, "Third Street");
    EXPECT_EQ(Groups(), groups + 1);
    EXPECT_EQ(navigator->CurrentManeuverIndex(), -1) << "the tracking starts over on the new route";
    EXPECT_NE(navigator->GetTrip()->LinkBounds()[0], 0) << "the preview covers both routes";

    SetUser("User Settings", "DistUnits", 1);
    EXPECT_EQ(navigator->GetDetourAddedDistance(), Navigator::MilesToKilometres(added));
    SetUser("User Settings", "DistUnits", 0);

    navigator->RemoveDetours(5, true);
    EXPECT_EQ(events.count, 2);
    EXPECT_EQ(navigator->DetourCount(), 0u);
    EXPECT_EQ(Groups(), groups);
    EXPECT_EQ(navigator->GetDetourAddedDistance(), Navigator::kNotComputed);
    EXPECT_TRUE(OnRoute("BD"));
    EXPECT_EQ(LegLength(), original);
}

// Bad indexes and a vehicle off the route: -1, no group, no record, the route as it was.
TEST_F(DetourMapTest, FailuresChangeNothing) {
    Start();
    RouteToF();
    const int32_t original = LegLength();
    const uint32_t groups = Groups();
    const int32_t count = int32_t(navigator->GetTrip()->Directions()->Maneuvers().Count());
    for (int32_t bad : {-1, count, count + 100, INT32_MIN, INT32_MAX})
        EXPECT_EQ(navigator->MakeDetourAtManeuver(nullptr, bad), -1) << bad;
    const PositionFix apart = MatchedFix("XY", 0.5, 30.0);
    int32_t minutes = 7;
    EXPECT_EQ(navigator->MakeDetourAhead(&apart, &minutes), -1);
    EXPECT_EQ(minutes, -1);
    EXPECT_EQ(navigator->MakeDetourAhead(nullptr, &minutes), -1);
    EXPECT_EQ(navigator->DetourAheadGroup(), Navigator::kNoGroup);
    EXPECT_EQ(navigator->DetourCount(), 0u);
    EXPECT_EQ(Groups(), groups);
    EXPECT_EQ(LegLength(), original);
    EXPECT_TRUE(OnRoute("BD"));
    // No traffic on the route: the re-plan around it has nothing to go round.
    int32_t out = 0;
    EXPECT_EQ(Guidance_ReplanAroundTraffic(&out), Navigator::kNotComputed);
    EXPECT_EQ(out, Navigator::kNotComputed);
    EXPECT_EQ(Groups(), groups);
    navigator->RemoveDetours(-3, false);
    navigator->RemoveDetours(0, false);
    EXPECT_EQ(navigator->DetourCount(), 0u);
}

// The road ahead from Main Street: B is a junction (three links meet) and a quarter of what is left is
// less than Second Street, so Second Street alone is avoided; a second detour ahead replaces the first.
TEST_F(DetourMapTest, DetourOfTheRoadAhead) {
    Start();
    RouteToF();
    const int32_t original = LegLength();
    const uint32_t groups = Groups();
    const PositionFix fix = MatchedFix("AB", 0.3, 30.0);
    int32_t minutes = 0;
    const int32_t added = navigator->MakeDetourAhead(&fix, &minutes);
    ASSERT_GT(added, 0);
    EXPECT_GE(minutes, 0);
    EXPECT_EQ(navigator->DetourAddedMinutes(), minutes);
    EXPECT_NE(navigator->DetourAheadGroup(), Navigator::kNoGroup);
    EXPECT_EQ(Groups(), groups + 1);
    EXPECT_FALSE(OnRoute("BD"));
    // A second one replaces the group of the first.
    EXPECT_GT(navigator->MakeDetourAhead(&fix, nullptr), 0);
    EXPECT_EQ(Groups(), groups + 1);
    navigator->RemoveDetourAhead();
    EXPECT_EQ(Groups(), groups);
    navigator->RecalculateRoute(true);
    EXPECT_TRUE(OnRoute("BD"));
    EXPECT_EQ(LegLength(), original);
}

// Second Street leaves Main Street at B and meets Round Road at J, one cell (20 m) on; the way round
// by J, K, L and N is much shorter than the one by G and H that leaves Second Street alone. The stop
// lies on Third Street (E-F).
testsupport::MapSketch ShortFirstLink() {
    testsupport::MapSketch sketch(
        R"(
        A-----B--------------------------G
              J-------K                  |
              |       |                  |
              |       |                  |
              D--E--F |                  |
                 |    |                  |
                 N----L------------------H
    )",
        {.metresPerCell = 20, .origin = {7420000, 43730000}, .originLine = 1, .originColumn = 8});
    sketch.Way("ABG", {{"class", "4"}, {"name", "Main Street"}});
    sketch.Way("BJD", {{"class", "4"}, {"name", "Second Street"}});
    sketch.Way("DEF", {{"class", "4"}, {"name", "Third Street"}});
    sketch.Way("JKLNE", {{"class", "4"}, {"name", "Round Road"}});
    sketch.Way("GHL", {{"class", "4"}, {"name", "Far Road"}});
    return sketch;
}

class DetourAvoidsTest : public DetourMapTest {
protected:
    testsupport::MapSketch Sketch() const override { return ShortFirstLink(); }
};

// A detour's new route drives none of the links it avoids, though the first of them costs little even
// at the detour's factor: Second Street's detour goes round by G, not onto B-J and off at J. Where the
// route must drive one (the stop lies on Third Street) the navigator says why.
TEST_F(DetourAvoidsTest, ADetoursRouteDrivesNoneOfItsLinksOrSaysWhy) {
    Start();
    CTrip* trip = navigator->GetTrip();
    trip->AppendStop(StopOn("AB", 0.1));
    trip->AppendStop(StopOn("EF", 0.5));
    ASSERT_EQ(trip->RunRoute(nullptr, false, false), 0);
    ASSERT_EQ(trip->BuildDirections(TripDirections::kGuidanceKind), 1);
    ASSERT_TRUE(OnRoute("BJ"));
    ASSERT_TRUE(OnRoute("JD"));

    ASSERT_GT(navigator->MakeDetourAtManeuver(nullptr, ManeuverOn("BJ")), 0);
    EXPECT_FALSE(OnRoute("BJ"));
    EXPECT_FALSE(OnRoute("JD"));
    EXPECT_TRUE(OnRoute("GH"));
    EXPECT_EQ(navigator->DetourKeptReason(), Navigator::kKeptNone);
    navigator->RemoveDetours(1, true);
    ASSERT_TRUE(OnRoute("BJ"));

    ASSERT_GE(navigator->MakeDetourAtManeuver(nullptr, ManeuverOn("DE")), 0);
    EXPECT_TRUE(OnRoute("EF")) << "the stop's road";
    EXPECT_EQ(navigator->DetourKeptReason(), Navigator::kKeptStop);
    navigator->RemoveDetours(1, true);
}

class DetourEndTest : public DetourMapTest {
};

// A route discarded from outside guidance ends the detours at the next fix while the route is followed:
// their groups leave the store, the route goes back to Second Street and the mark is cleared; not
// following, or without the mark, the detours stay.
TEST_F(DetourEndTest, ADiscardedRouteEndsTheDetoursAtTheNextFix) {
    Start();
    RouteToF();
    GpsManager* manager = Guidance_GetGpsManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->GetTrip(), navigator->GetTrip());
    const uint32_t groups = Groups();
    const int32_t second = ManeuverOn("BD");
    ASSERT_GE(second, 0);
    ASSERT_GT(navigator->MakeDetourAtManeuver(nullptr, second), 0);
    const PositionFix fix = MatchedFix("AB", 0.3, 30.0);
    ASSERT_NE(navigator->MakeDetourAhead(&fix, nullptr), -1);
    ASSERT_EQ(Groups(), groups + 2);
    CTrip* trip = navigator->GetTrip();

    NewFix(At("AB", 0.3), 90.0);
    EXPECT_EQ(navigator->DetourCount(), 1u) << "no mark: the detours stay";

    trip->SetRouteDiscardedMark(true);
    manager->SetFollowRoute(false);
    NewFix(At("AB", 0.35), 90.0);
    EXPECT_EQ(navigator->DetourCount(), 1u) << "not following the route";
    EXPECT_TRUE(trip->RouteDiscardedMark());

    manager->SetFollowRoute(true);
    NewFix(At("AB", 0.4), 90.0);
    EXPECT_EQ(navigator->DetourCount(), 0u);
    EXPECT_EQ(navigator->DetourAheadGroup(), Navigator::kNoGroup);
    EXPECT_EQ(Groups(), groups);
    EXPECT_EQ(navigator->GetDetourAddedDistance(), Navigator::kNotComputed);
    EXPECT_FALSE(trip->RouteDiscardedMark());
    ASSERT_TRUE(trip->IsRouted());
    EXPECT_TRUE(OnRoute("BD"));
    EXPECT_FALSE(OnRoute("BC"));
}

class TrafficReplanTest : public DetourMapTest {
protected:
    void TearDown() override {
        if (AlertMgrTraffic* type = AlertMgr_GetTrafficType()) {
            type->ClearEvents();
            type->SetMode(kAlertModeSeen);
            type->enabled.store(false);
        }
        DetourMapTest::TearDown();
    }
    AlertMgrTraffic* Traffic() {
        AlertMgrTraffic* type = AlertMgr_GetTrafficType();
        EXPECT_NE(type, nullptr);
        if (type == nullptr) return nullptr;
        type->enabled.store(true);
        type->pathWidth = 0.25;
        type->lookAhead = 5;
        return type;
    }
    // A traffic event half way along the sketch link, its road links resolved to that link (as the
    // traffic worker leaves them), handed to the alert manager, which places it on the route.
    TrafficEvent Event(const std::string& link, int32_t kind, int32_t eventState, bool withLinks = true) {
        TrafficEvent event;
        event.roadText.AssignNarrow(link.c_str());
        event.descriptionText.AssignNarrow("queue");
        event.kind = kind;
        event.state = eventState;
        const GeoPoint p = At(link, 0.5);
        event.x = p.x;
        event.y = p.y;
        if (withLinks) {
            const MapSetLinkRef ref = Ref(link);
            LinkRef span = LinkRefList::DefaultRef();
            span.gridId = int32_t(ref.gridId);
            span.link = ref.link;
            event.linkSpan.Append(span);
        }
        AlertMgr_AddTrafficEvent(navigator->GetTrip()->Id(), event);
        return event;
    }
};

// An avoided jam on Second Street: the re-plan goes round it by C and E, reports the way round's extra
// and keeps the jam in the traffic alert's avoid group.
TEST_F(TrafficReplanTest, AnAvoidedJamOnTheRouteIsDrivenRound) {
    Start();
    RouteToF();
    AlertMgrTraffic* traffic = Traffic();
    ASSERT_NE(traffic, nullptr);
    const int32_t original = LegLength();
    const uint32_t groups = Groups();
    ASSERT_EQ(Event("BD", AlertKind::kTrafficGraded, AlertState::kAvoided).onRoute, 1);
    DetourEvents events;
    int32_t out = 0;
    const int32_t added = Guidance_ReplanAroundTraffic(&out);
    EXPECT_EQ(out, Navigator::kNotComputed);
    ASSERT_GT(added, 0);
    EXPECT_FALSE(OnRoute("BD"));
    EXPECT_TRUE(OnRoute("BC"));
    EXPECT_EQ(added, LegLength() - original);
    EXPECT_EQ(navigator->GetDetourAddedDistance(), added);
    EXPECT_GE(navigator->DetourAddedMinutes(), 0);
    EXPECT_EQ(events.count, 1);
    EXPECT_EQ(Groups(), groups + 1);
    EXPECT_NE(traffic->AvoidGroupId(), -1);
    EXPECT_EQ(state->busyPlanning, 0);
    EXPECT_EQ(navigator->DetourCount(), 0u) << "the traffic group is the alert's, not a detour record";
}

// In the automatic mode an obstructing event on the route is gone round without the driver's choice,
// and becomes avoided.
TEST_F(TrafficReplanTest, TheAutomaticModeGoesRoundAnObstruction) {
    Start();
    RouteToF();
    AlertMgrTraffic* traffic = Traffic();
    ASSERT_NE(traffic, nullptr);
    traffic->SetMode(kAlertModeAuto);
    Event("BD", AlertKind::kObstructing, AlertState::kNew);
    int32_t out = 0;
    EXPECT_GT(Guidance_ReplanAroundTraffic(&out), 0);
    EXPECT_FALSE(OnRoute("BD"));
    TrafficEvent stored;
    ASSERT_TRUE(AlertMgr_GetTrafficEvent(0, &stored));
    EXPECT_EQ(stored.state, AlertState::kAvoided);
}

// Nothing on the route to go round: 0x80000000, the route, the store and the added distance as they were.
TEST_F(TrafficReplanTest, WithoutTrafficToGoRoundNothingChanges) {
    const struct {
        const char* name;
        const char* link;
        int32_t kind;
        int32_t state;
        bool withLinks;
        int32_t mode;
    } cases[] = {
        {"no events", nullptr, 0, 0, true, kAlertModeSeen},
        {"a jam on the route the driver did not avoid", "BD", AlertKind::kTrafficGraded, AlertState::kSeen,
         true, kAlertModeSeen},
        {"an obstruction outside the automatic mode", "BD", AlertKind::kObstructing, AlertState::kNew, true,
         kAlertModeSeen},
        {"an avoided jam away from the route", "XY", AlertKind::kTrafficGraded, AlertState::kAvoided, true,
         kAlertModeSeen},
        {"an avoided jam whose road is not resolved", "BD", AlertKind::kTrafficGraded, AlertState::kAvoided,
         false, kAlertModeSeen},
        {"a jam in the automatic mode", "BD", AlertKind::kTrafficGraded, AlertState::kNew, true,
         kAlertModeAuto},
    };
    Start();
    RouteToF();
    AlertMgrTraffic* traffic = Traffic();
    ASSERT_NE(traffic, nullptr);
    const int32_t original = LegLength();
    const uint32_t groups = Groups();
    for (const auto& c : cases) {
        traffic->ClearEvents();
        traffic->SetMode(c.mode);
        if (c.link) Event(c.link, c.kind, c.state, c.withLinks);
        DetourEvents events;
        int32_t out = 0;
        EXPECT_EQ(Guidance_ReplanAroundTraffic(&out), Navigator::kNotComputed) << c.name;
        EXPECT_EQ(out, Navigator::kNotComputed) << c.name;
        EXPECT_EQ(LegLength(), original) << c.name;
        EXPECT_TRUE(OnRoute("BD")) << c.name;
        EXPECT_EQ(Groups(), groups) << c.name;
        EXPECT_EQ(traffic->AvoidGroupId(), -1) << c.name;
        EXPECT_EQ(navigator->GetDetourAddedDistance(), Navigator::kNotComputed) << c.name;
        EXPECT_EQ(events.count, 0) << c.name;
    }
}

} // namespace

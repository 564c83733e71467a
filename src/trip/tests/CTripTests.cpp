/*
 * Drives CTrip through its stops, legs, directions, options, copying, maneuver icons and monument
 * lookup, and checks what an edit leaves standing. A typical test appends stops, gives the trip a
 * straight route, changes one thing and then reads the legs, the routed state, the change flags or
 * the event counts. Appending a stop clears the routed state, so routing comes after the last
 * append. Construction raises flags and sends an event too, so tests clear these first or include
 * them in their counts. Region tables and the grid opener are put in through global setters.
 */
#include <gtest/gtest.h>

#include "TripFixture.h"
#include "grid/GridBlobBuilder.h"
#include "grid/MonumentRecord.h"
#include "trip/CTrip.h"
#include "trip/TripGrid.h"
#include "trip/directions/TripDirections.h"
#include "trip/route/RouteCostParams.h"
#include "trip/route/RouteLeg.h"

using namespace triptest;

namespace {

class CTripTest : public TripTest {
protected:
    // A routed trip of n stops, one leg between each pair of neighbours.
    void Route(CTrip& trip) { GiveStraightRoute(trip); }
    // A new trip starts with both flags raised, so a test lowers them to see which ones the next
    // call raises.
    static void ClearChangeFlags(CTrip& trip) {
        trip.SetStopsChangedFlag(false);
        trip.SetRouteChangedFlag(false);
    }
    // Identifies stops by longitude, so tests give each stop its own nonzero value; an empty slot
    // reads as 0.
    static std::vector<int32_t> Longitudes(const CTrip& trip) {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < trip.GetStopCount(); ++i)
            out.push_back(trip.GetStop(i) ? trip.GetStop(i)->stop.Longitude : 0);
        return out;
    }
};

} // namespace

TEST_F(CTripTest, ANewTripHasDefaultsAndTellsThatItChanged) {
    CTrip trip(0);
    EXPECT_EQ(Events().Count(kEventTripChanged), 1);
    EXPECT_TRUE(trip.StopsChangedFlag());
    EXPECT_TRUE(trip.RouteChangedFlag());
    EXPECT_FALSE(trip.IsRouted());
    EXPECT_EQ(trip.GetOption(TripOption::kTollAdjust), 175);
    EXPECT_EQ(trip.GetOption(TripOption::kRestrTrucksOnly), 0);
    EXPECT_EQ(trip.GetOption(TripOption::kWeight), -1);
    ASSERT_NE(trip.CostParams(), nullptr);
    EXPECT_EQ(trip.CostParams()->SearchMode(), RouteCostParams::kSearchBackward);
    ASSERT_NE(trip.TrackWriter(), nullptr);
}

TEST_F(CTripTest, OnlyChangesAfterTheFirstStopCountForGuidance) {
    CTrip trip(0);
    ClearChangeFlags(trip);
    trip.SetRouted(true);
    EXPECT_EQ(trip.AppendStop(Stop(1, 1)), 0);
    EXPECT_FALSE(trip.StopsChangedFlag()) << "the origin moves as the vehicle drives";
    EXPECT_FALSE(trip.RouteChangedFlag());
    EXPECT_FALSE(trip.IsRouted());
    EXPECT_EQ(trip.AppendStop(Stop(2, 2)), 1);
    EXPECT_TRUE(trip.StopsChangedFlag());
    EXPECT_TRUE(trip.RouteChangedFlag());
    // One event from construction and one from each append: the first stop leaves the flags down
    // but is still announced.
    EXPECT_EQ(Events().Count(kEventTripChanged), 3);
}

TEST_F(CTripTest, LegCountFollowsStopsAndRoundTrip) {
    struct Case {
        int stops;
        int roundTrip;
        int legs;
    };
    // Legs are the gaps between stops, so 3 stops give 2, and a round trip adds the way back and
    // gives 3. A single stop has no leg even as a round trip.
    for (const Case& c : {Case{0, 0, 0}, Case{1, 1, 0}, Case{2, 0, 1}, Case{3, 0, 2}, Case{3, 1, 3}}) {
        CTrip trip(0);
        for (int i = 0; i < c.stops; ++i)
            trip.AppendStop(Stop(i + 1, 1));
        trip.StoreOption(TripOption::kRoundTrip, c.roundTrip);
        EXPECT_EQ(trip.GetLegCount(), c.legs) << c.stops << " stops, round trip " << c.roundTrip;
    }
}

TEST_F(CTripTest, InsertRenumbersAndShowsBothEnds) {
    CTrip trip(0);
    trip.AppendStop(Stop(1, 1));
    StopRecord waypoint = Stop(2, 2);
    waypoint.Show = 0;
    trip.AppendStop(waypoint);
    StopRecord first = Stop(9, 9);
    first.Show = 0;
    // The answer is the new stop count. Stop 9 is passed with Show 0 but becomes the first stop,
    // so it reads back as 1.
    EXPECT_EQ(trip.InsertStop(0, first), 3);
    EXPECT_EQ(Longitudes(trip), (std::vector<int32_t>{9, 1, 2}));
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(trip.GetStop(i)->stop.Sequence, i);
    EXPECT_EQ(trip.GetStop(0)->stop.Show, 1);
    EXPECT_EQ(trip.GetStop(1)->stop.Show, 1) << "the old first stop keeps its Show";
    EXPECT_EQ(trip.GetStop(2)->stop.Show, 1) << "the last stop is shown";
    EXPECT_EQ(trip.InsertStop(7, Stop(5, 5)), 4) << "past the end goes to the end";
    EXPECT_EQ(trip.InsertStop(-1, Stop(6, 6)), -1);
}

TEST_F(CTripTest, ReplacePastTheEndLeavesEmptySlots) {
    CTrip trip(0);
    trip.AppendStop(Stop(1, 1));
    trip.AppendStop(Stop(2, 2));
    // Index 5 on a trip of two makes the count 6: slots 2, 3 and 4 exist but hold no stop, so code
    // that walks the stops must expect null.
    EXPECT_EQ(trip.ReplaceStop(5, Stop(6, 6)), 6);
    for (int32_t i = 2; i < 5; ++i)
        EXPECT_EQ(trip.GetStop(i), nullptr);
    EXPECT_EQ(trip.GetStop(5)->stop.Sequence, 5);
    EXPECT_EQ(trip.GetStopOption(3, CTrip::kStopCost), -1) << "an empty slot has no options";
    EXPECT_EQ(trip.ReplaceStop(0, Stop(7, 7)), 6);
    EXPECT_EQ(trip.GetStop(0)->stop.Longitude, 7);
}

TEST_F(CTripTest, MoveStopExchangesOrFillsAnEmptySlot) {
    CTrip trip(0);
    trip.AppendStop(Stop(1, 1));
    trip.AppendStop(Stop(2, 2));
    // Two refusals: a move onto itself, then a target of 2 where only 0 and 1 exist.
    EXPECT_EQ(trip.MoveStop(1, 1), -1);
    EXPECT_EQ(trip.MoveStop(0, 2), -1);
    EXPECT_EQ(trip.MoveStop(0, 1), 2);
    EXPECT_EQ(Longitudes(trip), (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(trip.GetStop(0)->stop.Sequence, 0);
    EXPECT_EQ(trip.GetStop(1)->stop.Sequence, 1);

    trip.ReplaceStop(3, Stop(4, 4)); // 2, 1, empty, 4
    // Filling the empty slot 2 removes slot 3, so the count falls from 4 to 3, whereas an exchange
    // keeps it.
    EXPECT_EQ(trip.MoveStop(3, 2), 3) << "the stop takes the empty slot and its own slot goes";
    EXPECT_EQ(Longitudes(trip), (std::vector<int32_t>{2, 1, 4}));
    EXPECT_EQ(trip.GetStop(2)->stop.Sequence, 2);
}

TEST_F(CTripTest, DeleteRemovesExactlyTheLegsAtTheStop) {
    CTrip trip(0);
    for (int i = 1; i <= 4; ++i)
        trip.AppendStop(Stop(i, i));
    Route(trip);
    ASSERT_EQ(trip.GetLeg(2)->distance, 3000);
    // Stop 1 ends leg 0 and begins leg 1, so both go. The list closes up, and the old leg 2, known
    // by its 3000, is then read at index 0.
    EXPECT_EQ(trip.DeleteStop(1), 3);
    EXPECT_EQ(trip.GetLeg(0)->distance, 3000) << "the leg that did not touch the stop is kept";
    EXPECT_EQ(trip.GetLeg(1), nullptr);
    EXPECT_EQ(Longitudes(trip), (std::vector<int32_t>{1, 3, 4}));
    EXPECT_EQ(trip.DeleteStop(3), -1);

    CTrip three(0);
    for (int i = 1; i <= 3; ++i)
        three.AppendStop(Stop(i, i));
    Route(three);
    three.DeleteStop(1);
    EXPECT_EQ(three.GetLeg(0), nullptr) << "both legs of the middle stop go";
    EXPECT_EQ(three.GetLeg(1), nullptr);
}

TEST_F(CTripTest, StopOptionsByKind) {
    CTrip trip(0);
    trip.AppendStop(Stop(1, 1));
    // GetStop hands out the stored record, so values written through it are what GetStopOption
    // reads. The 0 for Loaded is a real setting, distinct from the -1 that means no option.
    trip.GetStop(0)->Cost = 12;
    trip.GetStop(0)->Time = 34;
    trip.GetStop(0)->Loaded = 0;
    EXPECT_EQ(trip.GetStopOption(0, CTrip::kStopCost), 12);
    EXPECT_EQ(trip.GetStopOption(0, CTrip::kStopTime), 34);
    EXPECT_EQ(trip.GetStopOption(0, CTrip::kStopLoaded), 0);
    EXPECT_EQ(trip.GetStopOption(0, CTrip::kStopOnDuty), 1) << "built-in default";
    EXPECT_EQ(trip.GetStopOption(0, 4), -1);
    EXPECT_EQ(trip.GetStopOption(1, CTrip::kStopCost), -1);
}

TEST_F(CTripTest, InvalidateActsOnItsWeightiestBit) {
    struct Case {
        int32_t mask;
        bool legsStay;
        bool directionsStay;
        bool guidanceFlag;
    };
    // One action is taken per mask. 3 acts like 2 and drops legs and directions; 5 acts like 1 and
    // drops the directions only, leaving the guidance flag that 4 alone would lower; 0 does
    // nothing.
    const Case cases[] = {{1, true, false, true}, {2, false, false, true}, {3, false, false, true},
                          {4, true, true, false}, {5, true, false, true},  {0, true, true, true}};
    for (const Case& c : cases) {
        CTrip trip(0);
        trip.AppendStop(Stop(1, 1));
        trip.AppendStop(Stop(2, 2));
        Route(trip);
        ASSERT_EQ(trip.BuildDirections(0), 1);
        trip.SetGuidanceFlag(true);
        ClearChangeFlags(trip);
        trip.Invalidate(c.mask);
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(trip.GetLeg(0) != nullptr, c.legsStay);
        EXPECT_EQ(trip.IsRouted(), c.legsStay);
        EXPECT_EQ(trip.StopsChangedFlag(), !c.legsStay);
        EXPECT_EQ(trip.Directions() != nullptr, c.directionsStay);
        EXPECT_EQ(trip.DirectionsBuilt(0), c.directionsStay);
        EXPECT_EQ(trip.GuidanceFlag(), c.guidanceFlag);
    }
}

TEST_F(CTripTest, DirectionsAreBuiltOncePerKindUntilDropped) {
    CTrip trip(0);
    trip.AppendStop(Stop(1, 1));
    trip.AppendStop(Stop(2, 2));
    EXPECT_EQ(trip.BuildDirections(0), 0) << "not routed";
    Route(trip);
    EXPECT_EQ(trip.BuildDirections(0), 1);
    EXPECT_EQ(trip.BuildDirections(0), 1);
    EXPECT_EQ(trip.Directions()->BuildCount(), 1u);
    // The next build works on a new object, so its BuildCount is 1 again and not 2.
    trip.Invalidate(kChangeDirections);
    EXPECT_EQ(trip.BuildDirections(0), 1);
    EXPECT_EQ(trip.Directions()->BuildCount(), 1u) << "a fresh directions object built once";
    EXPECT_EQ(trip.BuildDirections(8), 0);
}

TEST_F(CTripTest, SumLegTotalsNeedsARoute) {
    CTrip trip(0);
    for (int i = 1; i <= 3; ++i)
        trip.AppendStop(Stop(i, i));
    EXPECT_EQ(trip.SumLegTotals(), -1);
    Route(trip);
    EXPECT_EQ(trip.SumLegTotals(), 3000);
}

TEST_F(CTripTest, CopyOfSettingsLeavesTheStopsButDiscardsTheRoute) {
    CTrip source(0);
    source.SetMemo(W(u"memo"));
    source.SetDefaultTrip(W(u"Truck"));
    source.StoreOption(TripOption::kVehicleType, 3);
    source.AppendStop(Stop(7, 7));
    CTrip target(0);
    target.AppendStop(Stop(1, 1));
    target.AppendStop(Stop(2, 2));
    Route(target);
    ClearChangeFlags(target);
    // Memo, default trip and options arrive, the source's stop 7 does not. The target loses its
    // legs even though its own stops stay.
    EXPECT_EQ(target.CopyFrom(source, CTrip::kCopySettings), 0);
    EXPECT_EQ(U(target.Memo()), u"memo");
    EXPECT_EQ(U(target.DefaultTrip()), u"Truck");
    EXPECT_EQ(target.GetOption(TripOption::kVehicleType), 3);
    EXPECT_EQ(Longitudes(target), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(target.GetLeg(0), nullptr);
    EXPECT_TRUE(target.StopsChangedFlag());

    target.CopyFrom(source, CTrip::kCopyStops);
    EXPECT_EQ(Longitudes(target), (std::vector<int32_t>{7}));
    // A copy onto the same object has to be caught: one that emptied the target first would lose
    // stop 7.
    EXPECT_EQ(target.CopyFrom(target, CTrip::kCopyStops), 0);
    EXPECT_EQ(target.GetStopCount(), 1) << "a copy onto itself does nothing";
}

TEST_F(CTripTest, SetOptionAnswersItsMaskAndAlwaysTells) {
    CTrip trip(0);
    trip.AppendStop(Stop(1, 1));
    trip.AppendStop(Stop(2, 2));
    Route(trip);
    Events().Clear();
    // The answer tells what had to be discarded, here nothing, yet the event is sent. The same
    // holds for the unknown option 999, whose number arrives as the event's value.
    EXPECT_EQ(trip.SetOption(TripOption::kRouteType, 0), 0);
    EXPECT_EQ(Events().Count(kEventTripOptionChanged), 1);
    EXPECT_NE(trip.GetLeg(0), nullptr);
    EXPECT_EQ(trip.SetOption(TripOption::kDistUnits, 1), kChangeDirections);
    EXPECT_TRUE(trip.IsRouted());
    // Taken as a base, so that the vehicle type must add exactly one derivation whatever came
    // before.
    const uint32_t derived = trip.CostParams()->DeriveCount();
    EXPECT_EQ(trip.SetOption(TripOption::kVehicleType, 3), kChangeRoute);
    EXPECT_EQ(trip.CostParams()->VehicleType(), 3u);
    EXPECT_EQ(trip.CostParams()->DeriveCount(), derived + 1);
    EXPECT_EQ(trip.GetLeg(0), nullptr);
    EXPECT_EQ(trip.SetOption(999, 1), 0);
    EXPECT_EQ(Events().Count(kEventTripOptionChanged), 4);
    EXPECT_EQ(Events().lastValue[kEventTripOptionChanged], 999);
}

TEST_F(CTripTest, ManeuverIconsFromTheTurnAndItsSurroundings) {
    FakeRegions regions;
    regions.leftCountry = 44;
    Trip_SetRegionTables(&regions);
    CTrip trip(0);
    EXPECT_EQ(trip.GetManeuverText(0, nullptr, 0, nullptr, 0, nullptr, nullptr), 0) << "no directions";
    // GetDirections gives an object although the call above found no directions, so the list can
    // be filled by hand without a route.
    ManeuverList& list = trip.GetDirections()->Maneuvers();
    struct Made {
        uint8_t turn;
        uint8_t roadClass;
        uint8_t linkForm;
        int32_t country;
    };
    for (const Made& m : {Made{9, 1, 0, 1}, Made{7, 7, 0, 44}, Made{4, 2, 4, 44}, Made{12, 3, 0, 1}}) {
        Maneuver* maneuver = HeapNew<Maneuver>();
        maneuver->turnCode = m.turn;
        maneuver->roadClass = m.roadClass;
        maneuver->linkForm = m.linkForm;
        maneuver->country = m.country;
        // This code makes each maneuver an instruction of its own, so the summary is found at the
        // index asked for.
        maneuver->reportTag = u'A';
        list.Append(maneuver);
    }
    // Written as sums to keep the parts apart. The 32 appears in just the two rows whose country
    // is 44, the one given as leftCountry, and the 16 only in the row with linkForm 4.
    const int32_t expected[] = {1 + 128, 67 + 32, 4 + 16 + 32, 8};
    for (int32_t n = 0; n < 4; ++n) {
        int32_t icon = -1;
        char16_t text[32];
        EXPECT_EQ(trip.GetManeuverText(n, text, 32, nullptr, 0, &icon, nullptr), ManeuverList::kSummaryFound);
        EXPECT_EQ(icon, expected[n]) << n;
    }
}

TEST_F(CTripTest, CollectAllLegLinksInLegOrder) {
    CTrip trip(0);
    for (int i = 1; i <= 3; ++i)
        trip.AppendStop(Stop(i, i));
    Route(trip);
    RouteSegment segment{};
    segment.gridId = 7;
    segment.link = 1;
    trip.GetLeg(0)->AppendSegment(segment, false);
    segment.link = 2;
    trip.GetLeg(1)->AppendSegment(segment, true);
    trip.GetLeg(1)->AppendSegment(segment, true);
    LinkRefList links;
    trip.CollectAllLegLinks(links);
    ASSERT_EQ(links.Count(), 2u) << "an equal segment merged";
    EXPECT_EQ(links[0].link, 1);
    EXPECT_EQ(links[1].link, 2);
    EXPECT_EQ(links[1].flag, 1);
    EXPECT_EQ(links[5].link, LinkRef::kNoLink) << "out of range reads the default entry";
}

namespace {

// Borrowed: the test's GridRef holds the blob, and this pointer serves the opener, which has no
// context parameter. The test clears it before the blob goes.
GridBlob* g_monumentGrid = nullptr;

int OpenMonumentGrid(uint32_t gridId, GridRef& ref) {
    if (g_monumentGrid == nullptr || gridId != g_monumentGrid->GridId()) return kGridNotDone;
    ref.SetBlob(g_monumentGrid);
    return kGridDone;
}

MonumentRecord Monument(int32_t id, uint32_t grid, uint16_t link, uint16_t position) {
    MonumentRecord m{};
    m.id = id;
    m.grid = grid;
    m.link = link;
    m.position = position;
    return m;
}

} // namespace

TEST_F(CTripTest, FindMonumentNearestOnEitherSide) {
    constexpr uint32_t kGrid = 0x40000012;
    GridBlobBuilder builder(kGrid);
    // Row 2 is on another link. Row 4 is in another grid, though at position 4000 it would be the
    // nearest; both must be passed over. Rows 3 and 5 share position 6000 to settle the tie.
    for (const MonumentRecord& m :
         {Monument(1, kGrid, 5, 2000), Monument(2, kGrid, 6, 3000), Monument(3, kGrid, 5, 6000),
          Monument(4, kGrid + 1, 5, 4000), Monument(5, kGrid, 5, 6000)})
        ASSERT_EQ(builder.Append(m), kGridDone);
    GridRef held;
    held.Adopt(builder.Build());
    g_monumentGrid = held.Blob();
    Trip_SetGridOpener(OpenMonumentGrid);
    CTrip trip(0);
    // From 4000 the search runs forward to 6000 or, with true, back to 2000.
    EXPECT_EQ(trip.FindMonument(5, kGrid, 4000, false), 5) << "the later of two rows at 6000";
    EXPECT_EQ(trip.FindMonument(5, kGrid, 4000, true), 1);
    EXPECT_EQ(trip.FindMonument(5, kGrid, 2000, true), 1) << "at the position counts";
    EXPECT_EQ(trip.FindMonument(5, kGrid, 7000, false), -1);
    EXPECT_EQ(trip.FindMonument(7, kGrid, 0, false), -1);
    EXPECT_EQ(trip.FindMonument(5, kGrid + 2, 0, false), -1) << "no such grid";
    // The opener is global, so it is taken out before the grid pointer is cleared, and the next
    // lookup shows the answer without one.
    Trip_SetGridOpener(nullptr);
    EXPECT_EQ(trip.FindMonument(5, kGrid, 4000, false), -1) << "without grids nothing is found";
    g_monumentGrid = nullptr;
}

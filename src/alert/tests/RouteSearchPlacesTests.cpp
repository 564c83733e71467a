// The route search over a real place set: camera and truck-warning places written into a main POI set
// over the sketch street's grids and registered with the POI module, found along the routed trip's
// corridor, placed on the route and tested against their direction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AlertTestType.h"
#include "RoutedSketchFixture.h"
#include "alert/RouteAlertTypes.h"
#include "dqorutil/CEventBus.h"
#include "poi/MainPOISet.h"
#include "poi/POICategory.h"
#include "poi/POIRecords.h"
#include "poi/POISetManager.h"
#include "trip/TripOptions.h"

using namespace alerttest;

namespace {

constexpr uint16_t kCameraCategory = 370;

struct Place {
    const char* name;
    uint16_t category;
    GeoPoint point;
    const char* direction; // attribute text
    const char* speed;     // second text
};

int32_t g_cameraCodes = 0;
int32_t CountCameraCodes(uint32_t, CEventPayload* payload) {
    if (payload && payload->kind == kPayloadValue &&
        static_cast<ValueEventPayload*>(payload)->value == uint32_t(AlertCode::kCamerasAhead))
        ++g_cameraCodes;
    return 0;
}

class RouteSearchPlacesTest : public RoutedSketchTest {
protected:
    CWideString W(const char* text) {
        CWideString s;
        s.AssignNarrow(text);
        return s;
    }
    // The places as the POI set of the data set, registered with the POI module's manager.
    void InstallPlaces(const std::vector<Place>& places) {
        POISetManager* manager = POISetManager_Get();
        ASSERT_NE(manager, nullptr);
        auto* set = static_cast<MainPOISet*>(
            CreateMainPOISet(W("Places"), manager->TakeSetId(), W("\\sets\\P"), manager));
        ASSERT_NE(set, nullptr);
        ASSERT_EQ(set->State(), kPOISetOpen);
        CDynArray<uint32_t> ids;
        for (uint32_t id : m_map->GridIds(0))
            ids.Append(id);
        set->SetLevelGridIds(ids);
        for (const auto& [id, name, key, bits] :
             {std::tuple{kCameraCategory, "Safety Camera", "safetycam", kSafetyCameraTypeBits},
              {kTruckWarningCategory, "Truck Warning", "truck_warning", 0}}) {
            POICategoryRef category;
            POICategory::Create(category, id, 2, W(name), W(key), {6, 10}, 0);
            if (bits) POICategory::SetTypeBits(category, bits, true, true);
            ASSERT_TRUE(set->AddCategory(category));
        }
        ASSERT_TRUE(set->BeginBulkAdd(int32_t(places.size()), nullptr));
        set->SetBulkAdding(true);
        for (const Place& p : places) {
            POIDetailRecord record(0, 0);
            record.typeCode = p.category;
            record.x = p.point.x;
            record.y = p.point.y;
            POINameEntry entry;
            entry.text = POIDuplicateText(p.name, -1);
            record.names.AppendCopy(&entry);
            if (*p.direction) record.SetField('M', p.direction, int32_t(std::strlen(p.direction)));
            if (*p.speed) record.SetField('P', p.speed, int32_t(std::strlen(p.speed)));
            ASSERT_EQ(set->AddPOI(record), 1) << p.name;
        }
        ASSERT_EQ(set->EndBulkAdd(nullptr), 1);
        set->SetBulkAdding(false);
        ASSERT_GE(manager->RegisterSet(set), 0);
    }
    std::vector<std::string> Descriptions(AlertType& type) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < type.EventCount(); ++i) {
            TrafficEvent event;
            if (type.GetEventCopy(i, &event)) out.push_back(event.descriptionText.GetNarrowText());
        }
        return out;
    }
};

TEST_F(RouteSearchPlacesTest, CamerasAndTruckPlacesAlongTheRouteAreFoundPlacedAndTestedForDirection) {
    const int32_t tripId = RouteAlongMainStreet();
    // The route runs east: a vehicle on AB sees places on BC and CD at bearing 90.
    InstallPlaces({{"Camera east", kCameraCategory, At("BC", 0.5, 10), "90", "50 km/h"},
                   {"Camera turned", kCameraCategory, At("CD", 0.3, 10), "140", ""},
                   {"Camera anyway", kCameraCategory, At("CD", 0.6, 10), "", ""},
                   {"Camera far", kCameraCategory, At("BE", 0.9), "", ""},
                   {"Low bridge", kTruckWarningCategory, At("BC", 0.3, 10), "95", ""},
                   {"Low gate", kTruckWarningCategory, At("CD", 0.5, 10), "99", ""}});
    const GeoPoint vehicle = At("AB", 0.2);
    const MapSetLinkRef ab = Ref("AB");
    const double remaining = Trip_GetManager()->GetTrip(tripId)->SumLegTotals() / 1000.0;

    SafetyCamAlerts cameras;
    cameras.enabled.store(true);
    cameras.SetLookaheadLevel(2);
    cameras.pathWidth = 0.1;
    SubscribeEventCallback(CountCameraCodes, kEventAlertStatus);
    g_cameraCodes = 0;
    cameras.Update(tripId, remaining, int32_t(ab.gridId), ab.link, 0.8, vehicle.x, vehicle.y, 90);
    cameras.Update(tripId, remaining, int32_t(ab.gridId), ab.link, 0.8, vehicle.x, vehicle.y, 90);
    GetEventBus()->RemoveCallback(CountCameraCodes);
    std::vector<std::string> found = Descriptions(cameras);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"Camera anyway", "Camera east 50 km/h"}))
        << "50 degrees off its direction, or off the route: not alerted";
    EXPECT_EQ(g_cameraCodes, 2) << "code 1 on every update while a new camera is ahead";
    TrafficEvent camera;
    for (int32_t i = 0; i < cameras.EventCount(); ++i)
        if (cameras.GetEventCopy(i, &camera) && camera.bearing == 90) break;
    EXPECT_EQ(camera.kind, AlertKind::kSafetyCamera);
    EXPECT_EQ(camera.speedValue, 50);
    EXPECT_EQ(camera.speedIsKmh, 1);
    EXPECT_EQ(camera.onRoute, 1);
    EXPECT_GT(camera.distance, 0.0);

    TruckWarningAlerts truck;
    truck.enabled.store(true);
    truck.SetLookaheadLevel(2);
    truck.pathWidth = 0.1;
    Trip_GetManager()->GetTrip(tripId)->StoreOption(TripOption::kVehicleType, 3);
    truck.Update(tripId, remaining, int32_t(ab.gridId), ab.link, 0.8, vehicle.x, vehicle.y, 90);
    EXPECT_EQ(Descriptions(truck), std::vector<std::string>{"Low bridge"})
        << "9 degrees off is too far for a truck place";
}

// A road of 20 km east, B half way: its ends lie cells apart (a level-0 cell is about 7 km wide here).
testsupport::MapSketch LongRoad() {
    testsupport::MapSketch sketch(
        R"(
        A----B----C
    )",
        {.metresPerCell = 2000, .origin = {7420000, 43730000}, .originLine = 1, .originColumn = 8});
    sketch.Way("ABC", {{"class", "4"}, {"name", "Long Road"}});
    return sketch;
}

class LongRoadTest : public RouteSearchPlacesTest {
protected:
    testsupport::MapSketch Sketch() const override { return LongRoad(); }
    uint32_t CellAt(const GeoPoint& p) const {
        return GetGridIndexes()->ForLevel(0)->GridIdAtPoint(p.x, p.y);
    }
    // A stop near the end of a grid link of the sketch (the coordinate only shows where).
    StopRecord StopOnPiece(const MapSetLinkRef& piece, const GeoPoint& near) const {
        StopRecord r;
        ResetStopRecord(&r);
        r.Longitude = near.x;
        r.Latitude = near.y;
        r.Grid[0] = int32_t(piece.gridId);
        r.Link[0] = int16_t(piece.link);
        r.Percent[0] = int16_t(near.x == m_sketch->Point('A').x ? 500 : 9500);
        if (piece.reversed) r.Percent[0] = int16_t(10000 - r.Percent[0]);
        r.Direction = 3;
        return r;
    }
    // The last grid link of a sketch link (the writer cuts a long one at cell borders).
    MapSetLinkRef LastPiece(const std::string& link) const {
        const std::vector<MapSetLinkRef> refs = m_map->Links(link);
        return refs.empty() ? MapSetLinkRef{} : refs.back();
    }
};

// The corridor takes the cells along the route up to one and a half look-aheads past the vehicle: of its
// own segment only the share ahead counts, so a vehicle near the end of A-B's first piece reaches C's
// cell, one at its start does not.
TEST_F(LongRoadTest, TheCorridorReachesAsFarPastTheVehicleWhereverItIsOnItsSegment) {
    TripManager* manager = Trip_GetManager();
    const int32_t tripId = manager->CreateTrip();
    CTrip* trip = manager->GetTrip(tripId);
    trip->AppendStop(StopOnPiece(m_map->Links("AB").front(), m_sketch->Point('A')));
    trip->AppendStop(StopOnPiece(LastPiece("BC"), m_sketch->Point('C')));
    ASSERT_EQ(trip->RunRoute(nullptr, false, false), 0);
    const MapSetLinkRef own = m_map->Links("AB").front();
    const uint32_t farCell = CellAt(m_sketch->Point('C'));
    ASSERT_NE(farCell, CellAt(m_sketch->Point('B')));

    TestAlertType type;
    type.lookAhead = 2.0; // the corridor's extent 3 miles
    type.pathWidth = 0.25;
    CDynArray<uint32_t> grids;
    // A-B's first piece runs from A to a cell border (2.5 miles), its second on to B (2 miles); the
    // first piece of B-C ends at C's cell 2.4 miles on.
    ASSERT_GT(type.BuildCorridor(tripId, int32_t(own.gridId), own.link, 0.1, grids), 0);
    EXPECT_GE(grids.Find(farCell), 0) << "0.25 and 2 miles to B: the extent goes on to C's cell";
    ASSERT_GT(type.BuildCorridor(tripId, int32_t(own.gridId), own.link, 1.0, grids), 0);
    EXPECT_LT(grids.Find(farCell), 0) << "2.5 and 2 miles to B: the extent ends there";
    manager->DeleteTrip(tripId);
}

// The search around a vehicle without a route takes the places of the cells around it; the cells it
// left, and their places, are forgotten, so coming back finds the places again.
TEST_F(LongRoadTest, TheSearchAroundTheVehicleForgetsTheCellsItLeft) {
    InstallPlaces({{"Camera west", kCameraCategory, At("AB", 0.05, 10), "", ""},
                   {"Camera east", kCameraCategory, At("BC", 0.95, 10), "", ""}});
    SafetyCamAlerts cameras;
    cameras.enabled.store(true);
    cameras.lookAhead = 0.5;
    const GeoPoint west = At("AB", 0.05);
    const GeoPoint east = At("BC", 0.95);
    for (const auto& [name, at, seen] :
         {std::tuple{"at A", west, "Camera west"}, {"at C", east, "Camera east"}, {"back at A", west, "Camera west"}}) {
        int32_t removed = 0;
        cameras.SearchAroundVehicle(AlertTypeIndex::kSafetyCamera, at.x, at.y, 90, &removed, nullptr);
        EXPECT_EQ(Descriptions(cameras), std::vector<std::string>{seen}) << name;
    }
}

} // namespace

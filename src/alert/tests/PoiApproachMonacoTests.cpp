// An approached place of the Monaco import (OpenStreetMap data (c) OpenStreetMap contributors, Open
// Database License 1.0) taken as the next stop of a trip from the Casino: the stop lies on the road
// beside the place and carries that road as its address.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "AlertTestType.h"
#include "alert/TrafficEvent.h"
#include "alert/RouteAlertTypes.h"
#include "dqorutil/EncodingConversion.h"
#include "tools/dataset/ToolTripSet.h"
#include "tools/tests/ImportedMonaco.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"

namespace {

// Place du Casino and the Larvotto beach, degrees.
constexpr double kCasinoLat = 43.7394, kCasinoLon = 7.4276;
constexpr double kLarvottoLat = 43.7445, kLarvottoLon = 7.4335;
// A pharmacy of the import (tools/poi --near the Casino --category pharmacy), micro-degrees.
constexpr int32_t kPharmacyLat = 43741706, kPharmacyLon = 7425070;

std::string Utf8(const char16_t* text) {
    char out[256] = {};
    WideToNarrow(text, -1, out, sizeof out);
    return out;
}

class PoiApproachMonacoTest : public tooltest::ImportedMonacoTest {};

TEST_F(PoiApproachMonacoTest, AnApproachedPharmacyBecomesStopOneOnItsStreet) {
    ToolTripSet data(ToolDataFolder(s_dir->File("monaco")));
    ASSERT_TRUE(data.HasGrids());
    TripManager* manager = Trip_GetManager();
    ASSERT_NE(manager, nullptr);
    const int32_t tripId = manager->CreateTrip();
    CTrip* trip = manager->GetTrip(tripId);
    ASSERT_NE(trip, nullptr);
    StopRecord from, to;
    ASSERT_TRUE(data.Snap(kCasinoLat, kCasinoLon, &from));
    ASSERT_TRUE(data.Snap(kLarvottoLat, kLarvottoLon, &to));
    trip->AppendStop(from);
    trip->AppendStop(to);
    ASSERT_EQ(trip->RunRoute(nullptr, false, false), 0);

    PoiApproachAlerts places;
    places.enabled.store(true);
    places.AddEvent(alerttest::Report(kPharmacyLon, kPharmacyLat, "Pharmacie Azurea", AlertKind::kPlace));
    ASSERT_EQ(places.FilterEvents(true, AlertState::kNew, false), 1);
    places.ActOnEvent(tripId, 0);

    ASSERT_EQ(trip->GetStopCount(), 3);
    const StopRecord& stop = trip->GetStop(1)->stop;
    EXPECT_EQ(Utf8(stop.Name), "Pharmacie Azurea");
    EXPECT_GE(stop.Grid[0], 0);
    EXPECT_GE(stop.Link[0], 0);
    EXPECT_LT(std::abs(stop.Latitude - kPharmacyLat) + std::abs(stop.Longitude - kPharmacyLon), 1000)
        << "on the road beside the place";
    EXPECT_EQ(Utf8(stop.Address), "Avenue Camille Blanc") << "the street beside it";
    EXPECT_FALSE(trip->IsRouted()) << "the route changes";
    manager->DeleteTrip(tripId);
}

} // namespace

// (After the other suites: the imported set takes the process's settings store and device root.)
// The turn list and the info bar's road fields over the imported Monaco set: the route from the
// Casino to Avenue Albert II in Fontvieille routed on the GPS manager's trip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app_windows/driving/DrivingEngines.h"
#include "app_windows/driving/DrivingInfoEngines.h"
#include "app_windows/driving/InfoBarFields.h"
#include "app_windows/driving/NavScreenController.h"
#include "app_windows/driving/TurnListModel.h"
#include "dqorutil/CHeap.h"
#include "gpsdata/GPSData.h"
#include "guidance/GuidanceModule.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "platform/kernel/Clock.h"
#include "testsupport/NoWaitClock.h"
#include "trip/CTrip.h"
#include "trip/directions/ManeuverList.h"
#include "trip/directions/TripDirections.h"
#include "trip/route/RouteLeg.h"
#include "trip/tests/MonacoFixture.h"

namespace {

constexpr double kCasinoLat = 43.7393, kCasinoLon = 7.4277;
constexpr double kAlbertLat = 43.7295, kAlbertLon = 7.4165;

std::string Narrow(const CWideString& text) {
    return text.GetNarrowText();
}

// Each test starts with the two-stop trip already routed. The trip is borrowed from the GPS
// manager, not owned, so the fixture empties it again instead of deleting it.
class TurnsMonacoTest : public routetest::MonacoLinkTest {
protected:
    void SetUp() override {
        routetest::MonacoLinkTest::SetUp();
        // The base set-up can skip or fail. Leaving here keeps m_referenced false and trip null,
        // and TearDown, which still runs, then neither clears a trip nor releases a reference that
        // was not taken.
        if (IsSkipped() || HasFatalFailure()) return;
        GuidanceModule::Instance().AddRef();
        m_referenced = true;
        GpsManager* gps = Guidance_GetGpsManager();
        ASSERT_NE(gps, nullptr);
        trip = gps->GetTrip();
        ASSERT_NE(trip, nullptr);
        StopRecord from, to;
        ASSERT_TRUE(Snap(kCasinoLat, kCasinoLon, &from));
        ASSERT_TRUE(Snap(kAlbertLat, kAlbertLon, &to));
        trip->ClearStops();
        trip->AppendStop(from);
        trip->AppendStop(to);
        ASSERT_EQ(trip->RunRoute(nullptr, false, false), 0);
    }
    void TearDown() override {
        // The stops go while the module is still referenced, since the trip was obtained through
        // its GPS manager.
        if (trip != nullptr) trip->ClearStops();
        if (m_referenced) GuidanceModule::Instance().Release();
        routetest::MonacoLinkTest::TearDown();
    }
    CTrip* trip = nullptr;
    bool m_referenced = false;
};

TEST_F(TurnsMonacoTest, TheTurnListNamesTheRouteInDrivingOrderAndAddsUpToItsLength) {
    TurnListModel model;
    model.Build();
    const ManeuverList& list = trip->Directions()->Maneuvers();
    ASSERT_GE(model.RowCount(), 3u);
    const TurnRow* first = model.Row(0);
    const TurnRow* last = model.Row(int32_t(model.RowCount()) - 1);
    EXPECT_EQ(first->stopIndex, 0);
    // The two stop rows bracket the maneuvers: the start carries -1 and the destination the list's
    // count, so with 5 maneuvers the turns lie in 0 to 4 and the destination has 5.
    EXPECT_EQ(first->maneuverIndex, -1);
    EXPECT_EQ(Narrow(first->distance), "0.0");
    EXPECT_EQ(last->stopIndex, 1);
    EXPECT_EQ(last->maneuverIndex, int32_t(list.Count()));

    // The rows' roads come in the order the directions drive them.
    std::vector<std::string> roads;
    for (uint32_t i = 0; i < list.Count(); ++i) {
        CWideString name;
        name.Assign(list.GetAt(i)->name);
        roads.push_back(Narrow(name));
    }
    // This cursor into the directions' roads only moves forward, and it stays on a match.
    // Maneuvers without a row of their own are skipped, and two rows in a row may share a name,
    // but a road listed too early runs the cursor off the end.
    size_t at = 0;
    std::vector<std::string> named;
    double sum = 0.0;
    DrivingInfoEngines& info = GetDrivingInfoEngines();
    for (uint32_t i = 0; i < model.RowCount(); ++i) {
        const TurnRow* row = model.Row(int32_t(i));
        // Added before stop rows are skipped, because the row of the destination carries a
        // distance too.
        sum += std::atof(row->distance.GetNarrowText());
        if (row->IsStop()) continue;
        const std::string name = Narrow(row->name);
        named.push_back(name);
        while (at < roads.size() && roads[at] != name)
            ++at;
        EXPECT_LT(at, roads.size()) << name << " is not next along the route";
        // The row's place is the turn the previous maneuver's shape ends in.
        GeoPoint shape[8];
        // The shape is read from its end, so point 0 is the last point of the previous maneuver:
        // the row of maneuver 1 must lie where maneuver 0 ends.
        ASSERT_GT(info.ManeuverShapeBackwards(row->maneuverIndex - 1, shape, 8), 0) << i;
        EXPECT_EQ(shape[0].x, row->x) << i;
        EXPECT_EQ(shape[0].y, row->y) << i;
    }
    EXPECT_EQ(named.front(), "Boulevard des Moulins");
    EXPECT_NE(std::find(named.begin(), named.end(), "Avenue Albert II"), named.end());
    // The factor takes the leg total to the rows' unit. Rows show one decimal, so each may be off
    // by up to 0.1, and a list of 5 rows may differ by 0.5.
    EXPECT_NEAR(sum, trip->SumLegTotals() * 0.001, 0.1 * model.RowCount());
}

// Frames an NMEA sentence: the checksum is the XOR of the characters between "$" and "*", as two
// hex digits. A body of "AB" gives 0x41 ^ 0x42 = 0x03, hence "$AB*03" and the line end.
std::string Sentence(const std::string& body) {
    unsigned sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

// Degrees and minutes as an RMC writes them (micro-degrees, east and north only).
std::string Minutes(int32_t micro, int degreeDigits) {
    // With 3 degree digits 7427700 gives 7 degrees and 427700 * 60 / 1e6 = 25.662 minutes, written
    // "00725.6620"; with 2 digits 43739300 becomes "4344.3580".
    const int32_t degrees = micro / 1000000;
    const double minutes = (micro - degrees * 1000000) * 60.0 / 1e6;
    char text[32];
    std::snprintf(text, sizeof text, "%0*d%07.4f", degreeDigits, int(degrees), minutes);
    return text;
}

void Feed(const std::string& body) {
    const std::string s = Sentence(body);
    GPSData::Instance().FeedSentence(s.c_str(), int32_t(s.size()));
}

class ReceiverOpenEngines final : public DrivingEngines {
public:
    bool ReceiverOpen() override { return true; }
    int32_t ShowMessage(const CWideString&, const char*, uint32_t) override { return 2; }
};

TEST_F(TurnsMonacoTest, DuringADriveTheRoadAndTownFieldsNameWhereTheCarIs) {
    ReceiverOpenEngines engines;
    SetDrivingEngines(&engines);
    platform::SetClock(&testsupport::NoWaitClock::Instance());
    GPSData::Instance().MarkSdkFed();
    Guidance_GetGpsManager()->tick.reopenReceiver = 0;
    NavScreenController* controller = HeapNew<NavScreenController>(nullptr);
    ASSERT_NE(controller, nullptr);
    // Copied: guidance rebuilds the leg's shape while it follows the route.
    const RoutePoint* shape = nullptr;
    const uint32_t count = trip->GetLeg(0)->GetShapePoints(&shape, RouteLeg::kShapePoints);
    ASSERT_GT(count, 20u);
    const std::vector<RoutePoint> points(shape, shape + count);
    NavPanelInfo panel;
    // Over the Place du Casino into Boulevard des Moulins, one fix a second along the route's shape.
    std::vector<std::string> roads;
    std::string town;
    // The bound on i + 1 keeps the next point, needed for the course, inside the shape. As i stays
    // below 30 it also serves as the seconds of the fix time, "100002" to "100029".
    for (uint32_t i = 2; i < 30 && i + 1 < count; ++i) {
        char time[16];
        std::snprintf(time, sizeof time, "1000%02u", i);
        const double course =
            GeoBearing(GeoPoint{points[i].x, points[i].y}, GeoPoint{points[i + 1].x, points[i + 1].y}, 0);
        char tail[64];
        // The speed is in knots and the course is zero-padded, so 87.5 degrees is sent as "087.5".
        std::snprintf(tail, sizeof tail, ",E,015.0,%05.1f,010101,,", course);
        Feed("GPGSA,A,3,,,,,,,,,,,,,1.71,0.97,1.41");
        Feed("GPRMC," + std::string(time) + ",A," + Minutes(points[i].y, 2) + ",N," +
             Minutes(points[i].x, 3) + tail);
        // The clock moves on by the same second that separates the time stamps of two fixes.
        testsupport::NoWaitClock::Instance().SleepMs(1000);
        controller->OnGuidanceTick(&panel);
        const std::string road = Narrow(controller->GetFieldText(InfoBarKind::kCurrentRoad));
        // The first fix is still being placed on the route.
        if (road.rfind("Determining", 0) == 0) continue;
        // Only changes are kept: fixes on A, A, B, B leave A, B. Flickering back to an earlier
        // road would add a third entry and fail the comparison below.
        if (roads.empty() || roads.back() != road) roads.push_back(road);
        town = Narrow(controller->GetFieldText(InfoBarKind::kNearestTown));
    }
    // The streets the route drives there, in its order.
    const ManeuverList& list = trip->Directions()->Maneuvers();
    std::vector<std::string> driven;
    // The fixes are expected to cross just the first two maneuvers' roads.
    for (uint32_t i = 0; i < 2; ++i) {
        CWideString name;
        name.Assign(list.GetAt(i)->name);
        driven.push_back(Narrow(name));
    }
    EXPECT_EQ(roads, driven);
    EXPECT_EQ(driven, (std::vector<std::string>{"Place du Casino", "Boulevard des Moulins"}));
    EXPECT_EQ(town.rfind("Monaco, ", 0), 0u) << town;
    // The controller goes first, while the clock and engines it ran with are still installed.
    HeapDelete(controller);
    platform::SetClock(nullptr);
    SetDrivingEngines(nullptr);
}

} // namespace

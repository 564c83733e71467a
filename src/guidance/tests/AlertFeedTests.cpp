// The position pipeline hands every new fix to the alert manager: a traffic event handed in on the
// route ahead comes nearer fix by fix as the vehicle drives the sketched town's route towards it.
#include <gtest/gtest.h>

#include <vector>

#include "RoutedTownFixture.h"
#include "alert/AlertMgr.h"
#include "alert/PlainAlertType.h"
#include "guidance/gpsmanager/GpsManager.h"

using namespace guidancetest;

namespace {

// Records what each update was given.
class RecordingType : public PlainAlertType {
public:
    RecordingType() : PlainAlertType(AlertTypeIndex::kTruck, u"alerts_truck", nullptr, false) {}
    void LoadSettings() override {}
    void SaveSettings() override {}
    // Appends one entry to each of the four vectors per call, so the same index in all of them
    // belongs to the same update.
    void Update(int32_t tripId, double remaining, int32_t gridId, uint16_t, double fractionAhead, int32_t,
                int32_t, int32_t) override {
        trips.push_back(tripId);
        remainings.push_back(remaining);
        grids.push_back(gridId);
        fractions.push_back(fractionAhead);
    }
    std::vector<int32_t> trips;
    std::vector<double> remainings;
    std::vector<int32_t> grids;
    std::vector<double> fractions;
};

class AlertFeedTest : public NavigatorMapTest {
};

// The stored event is read back after each driven fix, so a falling distance shows that the fix
// itself brought the event up to date, with no further call to the alert manager.
TEST_F(AlertFeedTest, EachNewFixUpdatesTheAlertsAndAnEventAheadComesNearer) {
    Start();
    RouteToC();
    const int32_t tripId = navigator->GetTrip()->Id();
    auto* recording = HeapNew<RecordingType>();
    // The type installed until now is kept so that the end of the test can put it back.
    AlertType* truck = AlertMgr_ReplaceAlertType(AlertTypeIndex::kTruck, recording);
    AlertType* traffic = AlertMgr_GetAlertType(AlertTypeIndex::kTraffic);
    ASSERT_NE(traffic, nullptr);
    traffic->enabled.store(true);
    traffic->pathWidth = 0.25;
    traffic->lookAhead = 5;

    NewFix(At("AB", 0.3), 90.0);
    GeoPoint jam = At("BC", 0.7);
    // Shifts the event sideways, as BC is driven south: x counts millionths of a degree, so 300 is
    // 0.0003 degrees east. The event must still count as on the route.
    jam.x += 300;
    TrafficEvent event;
    event.roadText.AssignNarrow("South Road");
    event.descriptionText.AssignNarrow("queue");
    event.kind = AlertKind::kTrafficGraded;
    event.x = jam.x;
    event.y = jam.y;
    AlertMgr_AddTrafficEvent(tripId, event);
    ASSERT_EQ(event.onRoute, 1);

    std::vector<double> distances;
    // Taken after the first fix, so that only the driven ones are counted.
    const size_t before = recording->trips.size();
    // Each fix lies further along the route than the one before; the last, at 0.4 of BC, is still
    // short of the event at 0.7.
    const struct {
        const char* link;
        double share;
        double course;
    } drive[] = {{"AB", 0.5, 90}, {"AB", 0.7, 90}, {"AB", 0.9, 90}, {"BC", 0.2, 180}, {"BC", 0.4, 180}};
    for (const auto& d : drive) {
        NewFix(At(d.link, d.share), d.course);
        TrafficEvent stored;
        ASSERT_TRUE(AlertMgr_GetTrafficEvent(0, &stored)) << d.link << " " << d.share;
        distances.push_back(stored.distance);
    }
    EXPECT_EQ(recording->trips.size() - before, std::size(drive)) << "one update a fix";
    for (size_t i = before; i < recording->trips.size(); ++i) {
        EXPECT_EQ(recording->trips[i], tripId);
        EXPECT_GT(recording->remainings[i], 0.0);
        EXPECT_NE(recording->grids[i], -1);
        EXPECT_GE(recording->fractions[i], 0.0);
        EXPECT_LE(recording->fractions[i], 1.0);
    }
    for (size_t i = 1; i < distances.size(); ++i)
        EXPECT_LT(distances[i], distances[i - 1]) << "fix " << i;
    EXPECT_GT(distances.back(), 0.0) << "still ahead";

    // The swap must hand back the recording type, which shows it is no longer installed; only then
    // is it freed.
    EXPECT_EQ(AlertMgr_ReplaceAlertType(AlertTypeIndex::kTruck, truck), recording);
    HeapDelete(recording);
}

} // namespace

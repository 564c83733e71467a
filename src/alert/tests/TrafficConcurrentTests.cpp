// The receiver's thread hands traffic in and takes incidents out while the worker resolves stretches
// on the route and a screen reads the shown list: every read is whole or missing, and the worker ends
// with its queue empty.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "AlertTestType.h"
#include "RoutedSketchFixture.h"
#include "alert/AlertMgrTraffic.h"
#include "testsupport/PassCount.h"

using namespace alerttest;

namespace {

constexpr int32_t kAll = AlertState::kNew | AlertState::kSeen | AlertState::kAvoided;
constexpr uint32_t kGenerousMs = 120000;
constexpr int kReports = 60;

class TrafficConcurrentTest : public RoutedSketchTest {};

TEST_F(TrafficConcurrentTest, TheReceiverTheWorkerAndAScreenShareTheTrafficType) {
    const int32_t tripId = RouteAlongMainStreet();
    AlertMgrTraffic* traffic = AlertMgr_GetTrafficType();
    ASSERT_NE(traffic, nullptr);
    traffic->tripId.store(tripId);
    for (const char* link : {"AB", "BC", "CD"}) {
        TrafficEvent stretch = Report(0, 0, link);
        const GeoPoint from = At(link, 0.3), to = At(link, 0.7);
        stretch.x = from.x;
        stretch.y = from.y;
        stretch.locationPoints.Append(from);
        stretch.locationPoints.Append(to);
        traffic->AddEvent(stretch);
    }
    traffic->FilterEvents(true, kAll, false);
    traffic->ShowOnMap();

    std::atomic<bool> done{false};
    std::atomic<int> received{0};
    testsupport::PassCount passes;
    // Each report after a pass of the screen, so that the two interleave.
    std::thread receiver([&] {
        int seen = 0;
        for (int i = 0; i < kReports && passes.WaitPast(&seen); ++i, ++received) {
            const GeoPoint p = At("BC", 0.5, 20);
            TrafficEvent report = Report(p.x, p.y + i * 1000, ("report " + std::to_string(i)).c_str());
            report.incidentId = 1000 + i;
            AlertMgr_AddTrafficEvent(-1, report);
            if (i % 4 == 3) traffic->RemoveByIncidentId(1000 + i - 2);
        }
    });
    std::thread screen([&] {
        TrafficEvent out;
        while (!done.load()) {
            traffic->FilterEvents(true, kAll, false);
            for (int32_t i = 0; i <= traffic->ShownCount(); ++i)
                if (traffic->GetEvent(i, &out)) EXPECT_FALSE(out.descriptionText.IsEmpty());
            traffic->CountEventsAhead();
            passes.Add();
        }
    });
    receiver.join();
    EXPECT_EQ(received.load(), kReports) << "the screen stopped reading";
    EXPECT_TRUE(traffic->WaitUntilIdle(kGenerousMs));
    done.store(true);
    screen.join();
    EXPECT_GE(traffic->EventCount(), 3);
}

} // namespace

// The route tool on Monaco from and to a point beside the slip road between the A8 and the Moyenne
// Corniche, 20 m from the ramp and farther from every other road: the stop is on the ramp and the route
// drives its own continuation, not the motorway beside it to the next exit and back.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tools/tests/ImportedMonaco.h"
#include "tools/tests/ToolRun.h"

namespace {

class RouteRampTest : public tooltest::ImportedMonacoTest {
protected:
    static tooltest::Outcome Route(const std::string& stops) {
        return tooltest::RunCommand(std::string(ROUTE_PATH) + " " + s_dir->File("monaco") + " " + stops);
    }
    static double TripKilometres(const std::string& output) {
        const size_t at = output.find("\nTrip: ");
        double km = -1;
        if (at == std::string::npos || std::sscanf(output.c_str() + at, "\nTrip: %lf km", &km) != 1) return -1;
        return km;
    }
    // The road class of the leg's first (or last) link line.
    static int EndClass(const std::string& output, bool last) {
        const std::string mark = "  class ";
        const size_t at = last ? output.rfind(mark, output.find("  Maneuvers:")) : output.find(mark);
        int roadClass = -1;
        if (at == std::string::npos || std::sscanf(output.c_str() + at, "  class %d", &roadClass) != 1) return -1;
        return roadClass;
    }
};

TEST_F(RouteRampTest, AStopBesideARampIsOnTheRamp) {
    constexpr const char* kByRamp = "43.76026,7.44560";
    constexpr const char* kTown = "43.7575849,7.4488780"; // Avenue Notre-Dame Bon Voyage
    constexpr int kRampClass = 7;
    const struct {
        std::string stops;
        bool rampLast;
        const char* what;
    } cases[] = {
        {std::string(kByRamp) + " " + kTown, false, "from the ramp: once a route not found"},
        {std::string(kTown) + " " + kByRamp, true, "to the ramp: once 8.0 km by the motorway"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const tooltest::Outcome run = Route(c.stops);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(EndClass(run.output, c.rampLast), kRampClass) << run.output;
        EXPECT_LT(TripKilometres(run.output), 5.0) << run.output;
    }
}

} // namespace

// The route tool's --optimize on six Monaco stops given in a poor order: the cheaper order is routed.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "tools/tests/ImportedMonaco.h"
#include "tools/tests/ToolRun.h"

namespace {

// The test reads the tool's printed lines back as numbers: a run without options gives the trip's
// length in the given order, and each optimizing run is then held against it. Route puts the same
// stops into each command, so the runs differ only in their options.
class RouteOptimizeTest : public tooltest::ImportedMonacoTest {
protected:
    // The leading space parts the first stop from the data set's path, as Route joins the strings
    // without adding one; options passed as extra bring their own space for the same reason.
    static constexpr const char* kStops =
        " 43.7384,7.4246 43.7306,7.4210 43.7470,7.4330 43.7280,7.4150 43.7400,7.4290 43.7330,7.4190";
    static tooltest::Outcome Route(const std::string& extra) {
        return tooltest::RunCommand(std::string(ROUTE_PATH) + " " + s_dir->File("monaco") + kStops + extra);
    }
    // The trip's routed miles, from its "Trip:" line; -1 without one.
    static double TripMiles(const std::string& output) {
        const size_t at = output.find("\nTrip: ");
        double km = 0, miles = -1;
        // The npos test comes first so that sscanf never starts from a bad offset. Both numbers
        // must be read: "Trip: 10.0 km (6.2 mi)" gives 6.2, while a line without the miles gives
        // -1.
        if (at == std::string::npos ||
            std::sscanf(output.c_str() + at, "\nTrip: %lf km (%lf mi)", &km, &miles) != 2)
            return -1;
        return miles;
    }
};

TEST_F(RouteOptimizeTest, StraightLineAndRoadCostsShortenTheTrip) {
    const tooltest::Outcome plain = Route("");
    ASSERT_EQ(plain.status, 0) << plain.output;
    const double before = TripMiles(plain.output);
    ASSERT_GT(before, 0) << plain.output;
    for (const char* extra : {" --optimize", " --optimize --road-costs 50"}) {
        const tooltest::Outcome optimized = Route(extra);
        ASSERT_EQ(optimized.status, 0) << optimized.output;
        int result = 0, passes = 0, first = -1;
        const size_t at = optimized.output.find("optimize ");
        ASSERT_NE(at, std::string::npos) << optimized.output;
        // Only the first number after "order" is read, which is enough to check where the trip
        // starts.
        ASSERT_EQ(std::sscanf(optimized.output.c_str() + at, "optimize %d passes %d order %d", &result,
                              &passes, &first),
                  3);
        EXPECT_EQ(result, 1) << extra;
        EXPECT_GE(passes, 1) << extra;
        long long from = 0, to = 0;
        // The search goes on from the optimize line, so an earlier " total " cannot be taken for
        // it. A text such as " total 900 -> 700" gives from 900 and to 700.
        const size_t total = optimized.output.find(" total ", at);
        ASSERT_EQ(std::sscanf(optimized.output.c_str() + total, " total %lld -> %lld", &from, &to), 2);
        EXPECT_LT(to, from) << extra;
        EXPECT_EQ(first, 0) << extra; // the first stop stays first
        // The optimizer's own total must fall strictly, but the routed miles may stay equal, since
        // they are measured on the finished route and not in the optimizer's costs.
        EXPECT_LE(TripMiles(optimized.output), before) << extra;
        // Both sides are yes-or-no values, so the mark must be printed with --road-costs and must
        // be absent without it.
        EXPECT_EQ(optimized.output.find("(road costs)") != std::string::npos,
                  std::string(extra).find("--road-costs") != std::string::npos)
            << optimized.output;
    }
}

} // namespace

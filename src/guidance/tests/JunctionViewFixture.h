// A motorway fork with lanes for the junction view's tests: AB (three lanes) forks at B into BC (two
// lanes) and the ramp BeF of exit 56 "Monaco"; BC forks again at C into CD and CG.
#pragma once

#include <set>
#include <string>

#include "guidance/TurnView.h"
#include "guidance/tests/RoutedTownFixture.h"

namespace guidancetest {

class JunctionViewTest : public NavigatorMapTest {
protected:
    // With the ramp: lane 1 of AB leads onto it (its row first) as well as on into BC, and BC forks at
    // C; without: every lane goes on into BC and nothing more.
    static testsupport::MapSketch Fork(bool ramp, const char* roadClass = "motorway",
                                       const char* form = "plain") {
        testsupport::MapSketch sketch(
            R"(
        A----------------------------------------B----------C----------D
                                                  e          \
                                                   \          G
                                                    F
    )",
            {.metresPerCell = 100, .origin = {7420000, 43730000}, .originLine = 1, .originColumn = 8});
        sketch.Way("AB", {{"class", roadClass},
                          {"form", form},
                          {"oneway", "yes"},
                          {"lanes", "3"},
                          {"ref", "A8"},
                          {"country", "3"}});
        sketch.Way("BC", {{"class", "motorway"}, {"oneway", "yes"}, {"lanes", "2"}, {"ref", "A8"}});
        sketch.Way("BeF", {{"class", "motorway"},
                           {"form", "ramp"},
                           {"oneway", "yes"},
                           {"exit", "56"},
                           {"sign", "2:Monaco"}});
        sketch.Way("CD", {{"class", "motorway"}, {"oneway", "yes"}, {"ref", "A8"}});
        sketch.Way("CG", {{"class", "motorway"}, {"form", "ramp"}, {"oneway", "yes"}});
        if (ramp) sketch.Lane("AB", 1, "BeF", 1).Sign("AB", "BeF");
        sketch.Lane("AB", 3, "BC", 2).Lane("AB", 2, "BC", 1).Lane("AB", 1, "BC", 1);
        if (ramp) sketch.Lane("BC", 2, "CD", 1).Lane("BC", 1, "CG", 1);
        return sketch;
    }
    testsupport::MapSketch Sketch() const override { return Fork(true); }

    void RouteTo(const std::string& link) {
        CTrip* trip = navigator->GetTrip();
        trip->AppendStop(StopOn("AB", 0.02));
        trip->AppendStop(StopOn(link, 0.9));
        ASSERT_EQ(trip->RunRoute(nullptr, false, false), 0);
        ASSERT_EQ(trip->BuildDirections(TripDirections::kGuidanceKind), 1);
        ASSERT_TRUE(OnRoute(link));
        view = Guidance_GetTurnView();
        ASSERT_NE(view, nullptr);
        next = link;
    }
    void DriveTo(double share) {
        for (double s = m_driven + 0.05; s < share; s += 0.05)
            Drive(At("AB", s), 90.0, 60.0);
        Drive(At("AB", share), 90.0, 60.0);
        m_driven = share;
    }
    double DistanceToB() const {
        return state->GetRouteDistanceToLink(int32_t(Ref(next).gridId), Ref(next).link, true);
    }

    TurnView* view = nullptr;
    std::string next;

private:
    double m_driven = 0.0;
};

} // namespace guidancetest

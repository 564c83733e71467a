/*
 * Checks how a NavScreenController finds a demonstration trip, starts, resumes and stops it, and
 * makes one up from candidate endpoints when no file serves. The tests script the fake engines
 * through their fields, call the controller and compare what the engines recorded. TakeCalls() and
 * TakeEvents() hand over the record and empty it, so a test calls them once before a step to drop
 * older entries and again after it to see that step alone. The list of loaded files is separate
 * and is cleared by hand. The last test needs no controller and checks the table of region names.
 */
#include <gtest/gtest.h>

#include <memory>

#include "DrivingFixture.h"
#include "dqorutil/CHeap.h"

using drivingtest::DrivingTest;

namespace {

// The controller comes from HeapNew, so it has to go back through HeapDelete; the default deleter
// of unique_ptr would use plain delete.
struct ControllerDeleter {
    void operator()(NavScreenController* c) const { HeapDelete(c); }
};
using ControllerPtr = std::unique_ptr<NavScreenController, ControllerDeleter>;

class RouteDemoTest : public DrivingTest {
protected:
    // The root is made before the controller. The calls recorded up to here are then dropped, so
    // each test starts with an empty record.
    RouteDemoTest() {
        RootWith({});
        controller.reset(HeapNew<NavScreenController>(nullptr));
        engines.TakeCalls();
    }
    ControllerPtr controller;
};

TEST_F(RouteDemoTest, OnlyTheUkInstalledTriesItsCodeFirstAndLoadsItsFile) {
    engines.groups = {3};
    engines.countries = {223};
    // The file is listed with its .trp ending, but the load is recorded without it.
    engines.files = {"\\demos\\demo_uk.trp"};
    EXPECT_TRUE(controller->FindDemoTrip());
    EXPECT_EQ(engines.loads, std::vector<std::string>({"\\demos\\demo_uk"}));
    EXPECT_EQ(controller->DemoStart().Latitude, 1);
    EXPECT_EQ(controller->DemoEnd().Latitude, 2);
}

TEST_F(RouteDemoTest, GroupsFallThroughToTheirFileOrTheNextGroup) {
    // The files are those the engine has, and unplaceable names the ones that load but whose stops
    // cannot be placed. The loads are compared in order and include failed tries: in the third
    // case demo_uk is loaded, rejected, and followed by demo_dach.
    const struct {
        std::vector<int32_t> groups;
        std::vector<int32_t> countries;
        std::vector<std::string> files;
        std::vector<std::string> unplaceable;
        std::vector<std::string> loads;
        bool found;
    } cases[] = {
        // Group 2's countries have no file and it has no group file: group 7's file.
        {{2, 7}, {207, 210}, {"\\demos\\demo_africa.trp"}, {}, {"\\demos\\demo_africa"}, true},
        {{1}, {145}, {"\\demos\\demo_africa.trp"}, {}, {"\\demos\\demo_africa"}, true},
        // A file whose stops cannot be placed is skipped.
        {{3},
         {223, 78},
         {"\\demos\\demo_uk.trp", "\\demos\\demo_dach.trp"},
         {"\\demos\\demo_uk"},
         {"\\demos\\demo_uk", "\\demos\\demo_dach"},
         true},
        // A country not present, a group not present: nothing.
        {{3}, {}, {"\\demos\\demo_uk.trp"}, {}, {}, false},
        {{}, {223}, {"\\demos\\demo_uk.trp"}, {}, {}, false},
        {{4}, {}, {}, {}, {}, false},
    };
    for (const auto& c : cases) {
        // One controller serves all the cases, so every input is set again each time and a trip
        // found earlier must not turn a later false into true.
        engines.groups = c.groups;
        engines.countries = c.countries;
        engines.files = c.files;
        engines.unplaceable = c.unplaceable;
        engines.loads.clear();
        EXPECT_EQ(controller->FindDemoTrip(), c.found);
        EXPECT_EQ(engines.loads, c.loads);
    }
    // Without a demonstration folder nothing is searched.
    engines.demoDir.clear();
    engines.groups = {1};
    engines.countries = {145};
    engines.loads.clear();
    EXPECT_FALSE(controller->FindDemoTrip());
    EXPECT_TRUE(engines.loads.empty());
}

TEST_F(RouteDemoTest, TheStatesOfADemonstration) {
    engines.groups = {3};
    engines.countries = {223};
    engines.files = {"\\demos\\demo_uk.trp"};
    EXPECT_EQ(controller->DemoStateValue(), DemoState::kNone);
    // Resuming works from the paused state alone: it is refused here with no demonstration, and
    // again below while one is running.
    EXPECT_FALSE(controller->ResumeDemo());
    ASSERT_TRUE(controller->StartDemo(1));
    EXPECT_EQ(controller->DemoStateValue(), DemoState::kRunning);
    EXPECT_TRUE(controller->IsDemonstrationActive());
    EXPECT_FALSE(controller->ResumeDemo());
    controller->SetDemoState(DemoState::kPaused);
    EXPECT_TRUE(controller->ResumeDemo());
    EXPECT_EQ(controller->DemoStateValue(), DemoState::kRunning);
    // Drops what the start recorded, so that the lists below hold the work of StopDemo() alone.
    engines.TakeCalls();
    engines.TakeEvents();
    controller->StopDemo();
    EXPECT_EQ(controller->DemoStateValue(), DemoState::kNone);
    EXPECT_FALSE(controller->IsDemonstrationActive());
    // The order is part of the check: the GPS is closed before the trip is cleared, and the
    // receiver is restored last.
    EXPECT_EQ(engines.TakeCalls(),
              std::vector<std::string>({"close gps", "clear trip", "remove 7", "restore receiver"}));
    EXPECT_EQ(engines.TakeEvents(), std::vector<std::string>({"50 0"}));
    // A player that cannot start leaves the state as it was.
    engines.playerStarts = false;
    EXPECT_FALSE(controller->StartDemo(1));
    EXPECT_EQ(controller->DemoStateValue(), DemoState::kNone);
    EXPECT_FALSE(controller->StartDemo(5));
}

TEST_F(RouteDemoTest, TheCurrentRoutesDemonstrationShowsItsViewUnlessTheButtonsShow) {
    const struct {
        int32_t buttons;
        int32_t view;
    } cases[] = {{1, 9}, {0, 14}};
    for (const auto& c : cases) {
        // The new controller is built before reset() deletes the old one, so for a moment both
        // exist. A new one is needed because the previous case leaves its demonstration running.
        controller.reset(HeapNew<NavScreenController>(nullptr));
        Config_SetUserInt("Internal", "DisplayDemoButtons", c.buttons);
        // Drops the calls of the construction, so that calls[0] below is the first call of
        // StartDemo().
        engines.TakeCalls();
        ASSERT_TRUE(controller->StartDemo(2));
        EXPECT_EQ(controller->ViewState(), c.view);
        EXPECT_EQ(controller->DemoKind(), DemoKind::kCurrentRoute);
        const std::vector<std::string> calls = engines.TakeCalls();
        // Checked before the list is indexed. Just the first two calls are fixed; the later ones
        // are left open.
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(calls[0], "demo file");
        EXPECT_EQ(calls[1], "mode 0");
    }
}

TEST_F(RouteDemoTest, NothingFoundSaysSoOnce) {
    engines.settingsEndpoints = true;
    engines.stopListEndpoints = true;
    engines.gridPicks = {0, 3, 6, 9, 12, -1};
    EXPECT_FALSE(controller->StartDemo(1));
    // A search without result ends in kNotFound, unlike a player that cannot start, which leaves
    // kNone.
    EXPECT_EQ(controller->DemoStateValue(), DemoState::kNotFound);
    EXPECT_EQ(engines.messages,
              std::vector<std::string>({"Play Demo 48 No demonstration was found for the installed map."}));
    // Every candidate was routed once: settings, stop lists, six picks.
    int routed = 0;
    // Counts the calls that begin with "route from": one for the settings, one for the stop lists
    // and six for the picks make 8.
    for (const std::string& call : engines.TakeCalls())
        if (call.rfind("route from", 0) == 0) ++routed;
    EXPECT_EQ(routed, 8);
}

TEST_F(RouteDemoTest, MadeTripsTakeTheFirstPairThatRoutes) {
    engines.settingsEndpoints = false;
    engines.stopListEndpoints = true;
    engines.gridPicks = {3};
    // The answers are used up in order: the stop list's pair, from 20, does not route, and the
    // pair of pick 3, from 33, does.
    engines.pairRoutes = {false, true};
    EXPECT_TRUE(controller->MakeDemoTrip());
    EXPECT_TRUE(controller->DemoEndpointsChosen());
    EXPECT_EQ(controller->DemoStart().Latitude, 33);
    EXPECT_EQ(engines.TakeCalls(), std::vector<std::string>({"route from 20", "route from 33"}));
    // The chosen endpoints are tried first next time.
    engines.pairRoutes = {true};
    // Without the remembered endpoints the stop list's pair from 20 would come first again; the
    // single call from 33 shows that it was not tried.
    EXPECT_TRUE(controller->MakeDemoTrip());
    EXPECT_EQ(engines.TakeCalls(), std::vector<std::string>({"route from 33"}));
}

// Several codes may share a region, as 223 and 99 both give "uk". A code without a region gives
// null, be it negative or, like 141, between codes that have one.
TEST(RouteDemoRegions, CountryCodesHaveTheirRegionNames) {
    const struct {
        int32_t code;
        const char* name;
    } cases[] = {{223, "uk"},          {99, "uk"},       {13, "alps"}, {205, "alps"}, {197, "Africa"},
                 {188, "SaudiArabia"}, {222, "mideast"}, {1, nullptr}, {-5, nullptr}, {141, nullptr}};
    for (const auto& c : cases) {
        const char16_t* name = DemoRegionName(c.code);
        if (c.name == nullptr) {
            EXPECT_EQ(name, nullptr) << c.code;
            // A null name has been checked in full and must not reach Assign() below.
            continue;
        }
        ASSERT_NE(name, nullptr) << c.code;
        CWideString text;
        text.Assign(name);
        EXPECT_EQ(text.GetNarrowText(), std::string(c.name));
    }
}

} // namespace

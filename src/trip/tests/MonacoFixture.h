// OpenStreetMap extracts in the project's shared data (monaco.osm.pbf as published in the test data of a
// public routing engine, liechtenstein-latest.osm.pbf as published by a public extract service;
// OpenStreetMap data (c) OpenStreetMap contributors, Open Database License 1.0), imported with the
// map-set importer (once per test executable, testsupport/SharedImport.h) and installed for a suite, its
// region tables loaded. While a test runs the trip's grid opener and the Grid module read it; a test is
// skipped when the extract is not there.
// One suite's set lives at a time (the installed set takes the process's settings store and device root).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "grid/GridModule.h"
#include "link/LinkModule.h"
#include "link/NearestLink.h"
#include "region/RegionTables.h"
#include "testsupport/TempDir.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "testsupport/mapsketch/SharedOsmImport.h"
#include "tools/mapset/OsmImport.h"
#include "trip/TripGrid.h"
#include "tools/mapset/tests/OsmExtracts.h"

namespace routetest {

// Extract names the fixture is made for.
struct MonacoExtract {
    static constexpr const char* kFile = "monaco.osm.pbf";
};
struct LiechtensteinExtract {
    static constexpr const char* kFile = "liechtenstein-latest.osm.pbf";
};

template <typename Extract> class ExtractTest : public ::testing::Test {
public:
    static inline const std::string kExtract = mapsettest::OsmExtract(Extract::kFile);

    static void SetUpTestSuite() {
        if (!std::filesystem::exists(kExtract)) return;
        s_set = new testsupport::InstalledMapSet;
        // Imported and written once for every suite of the test executable (testsupport/SharedImport.h).
        if (!testsupport::InstallOsmExtractShared(*s_set, kExtract, OsmImportOptions(), &s_error)) {
            s_error = "import: " + s_error;
            return;
        }
        s_tables = new region::RegionTables;
        s_tables->Load(region::RegionSettings::FromConfigStore());
    }
    static void TearDownTestSuite() {
        delete s_tables;
        delete s_set;
        s_tables = nullptr;
        s_set = nullptr;
        s_error.clear();
    }

    static int Open(uint32_t gridId, GridRef& ref) {
        ref = s_set->Grid(gridId);
        return ref.Blob() ? kGridDone : kGridNotDone;
    }

    // A stop at the point in degrees, snapped to its nearest level-0 road of the installed set.
    static bool Snap(double lat, double lon, StopRecord* out) {
        ResetStopRecord(out);
        out->Longitude = int32_t(lon * 1e6);
        out->Latitude = int32_t(lat * 1e6);
        const NearestLinkSources sources{&s_set->Indexes(), &s_set->Manager(), s_tables};
        return Link_GetNearestGridAndLinkDefault(*out, NearestLink::kLevel0, false, 0, false, sources) ==
               NearestLink::kFound;
    }

    static inline testsupport::InstalledMapSet* s_set = nullptr;
    static inline region::RegionTables* s_tables = nullptr;
    static inline std::string s_error;

protected:
    // A derived SetUp goes on only when this one neither skipped nor failed (IsSkipped, HasFatalFailure).
    void SetUp() override {
        if (!std::filesystem::exists(kExtract)) GTEST_SKIP() << "the extract is not at " << kExtract;
        ASSERT_TRUE(s_error.empty()) << s_error;
        Trip_SetGridOpener(Open);
        Grid_SwapIndexes(&s_set->Indexes());
        Grid_SwapDataMgr(&s_set->Manager());
    }
    void TearDown() override {
        Trip_SetGridOpener(nullptr);
        Grid_SwapIndexes(nullptr);
        Grid_SwapDataMgr(nullptr);
    }
};

using MonacoTest = ExtractTest<MonacoExtract>;

// As ExtractTest, with the street names and road identities read through the Link module's registry
// (a name's street type is a row of the set's word lists, which only the registry finds).
template <typename Extract> class ExtractLinkTest : public ExtractTest<Extract> {
protected:
    using Base = ExtractTest<Extract>;
    void SetUp() override {
        Base::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure()) return;
        LinkModule::Instance().UseDataRegistry(&Base::s_set->Registry());
    }
    void TearDown() override {
        LinkModule::Instance().UseDataRegistry(nullptr);
        Base::TearDown();
    }
};

using MonacoLinkTest = ExtractLinkTest<MonacoExtract>;

} // namespace routetest

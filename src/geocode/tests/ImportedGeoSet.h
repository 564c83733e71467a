// An OpenStreetMap extract imported, written as a map set, installed and opened for the geocoder's
// tests: the region tables loaded from it, a language started, its word lists, and the place sources
// (city files, grids, region tables, street names) a context reads through. One per test (the installed
// set keeps its settings store while it lives); the import behind it is shared (Open).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "geocode/GeoModule.h"
#include "geocode/address/PlaceText.h"
#include "language/Language.h"
#include "link/LinkListCache.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "testsupport/mapsketch/SharedOsmImport.h"
#include "tools/mapset/MapSetWriter.h"
#include "tools/mapset/OsmImport.h"
#include "tools/mapset/tests/OsmExtracts.h"

namespace geotest {

struct ImportedGeoSet {
    OsmRoadNetwork osm;
    MapSetBuild build;
    testsupport::InstalledMapSet set;
    Language language{nullptr};
    std::unique_ptr<LinkListCache> lists;
    GeoPlaceSources sources;

    // The extract's path; false (with a failure recorded) when a step failed. Call through ASSERT_TRUE.
    // The set is imported and written once for every test of the executable that opens the extract with
    // the same city options (testsupport/SharedImport.h): osm and build stay empty.
    bool Open(const std::string& path) {
        const MapSetBuildOptions options = Options();
        const auto import = [&](MapSetBuild* out, std::string* why) {
            OsmRoadNetwork network;
            OsmImportReport report;
            if (ReadOsmRoadNetwork(path, OsmImportOptions(), &network, &report, why) != OsmImportResult::kOk)
                return false;
            if (BuildMapSetGrids(network.network, options, out) == MapSetBuildResult::kOk) return true;
            *why = "the grids of " + path + " were not built";
            return false;
        };
        const std::string tag = "geotest " + testsupport::MapSetBuildTag(options);
        std::string why;
        const bool installed = set.InstallShared(path, tag, import, &why);
        EXPECT_TRUE(installed) << why;
        return installed && Finish();
    }

    // As Open, imported in this process, with the road network read and the build kept in osm and build.
    bool OpenKeepingImport(const std::string& path) {
        OsmImportReport report;
        std::string error;
        EXPECT_EQ(ReadOsmRoadNetwork(path, OsmImportOptions(), &osm, &report, &error), OsmImportResult::kOk)
            << error;
        if (BuildMapSetGrids(osm.network, Options(), &build) != MapSetBuildResult::kOk) return false;
        if (set.Install(build) != MapSetResult::kOk) return false;
        return Finish();
    }

private:
    static MapSetBuildOptions Options() {
        MapSetBuildOptions options;
        options.cities = {Geo_SanitizeCities() != 0, Geo_SanitizeZips() != 0};
        return options;
    }

    // The rest of the opening, over the installed set.
    bool Finish() {
#ifdef TROVELA_SOURCE_DIR
        // The street-word abbreviations an import puts beside its grids.
        std::error_code ec;
        const std::filesystem::path data = std::filesystem::path(set.Root()) / "NA" / "data";
        for (const char* name : {"synonym.typ", "synonym.afx"})
            std::filesystem::copy_file(std::filesystem::path(TROVELA_SOURCE_DIR) / "content" / "geocode" /
                                           name,
                                       data / name, std::filesystem::copy_options::overwrite_existing, ec);
#endif
        GetRegionTables()->Load(region::RegionSettings::FromConfigStore());
        language.StartUp();
        lists = std::make_unique<LinkListCache>(&set.Registry());
        sources.registry = &set.Registry();
        sources.links = {&set.Indexes(), &set.Manager(), GetRegionTables()};
        sources.names.lists = lists.get();
        sources.names.language = &language;
        sources.language = &language;
        return !::testing::Test::HasFailure();
    }
};

} // namespace geotest

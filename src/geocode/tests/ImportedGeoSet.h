// An OpenStreetMap extract imported, written as a map set, installed and opened for the geocoder's
// tests: the region tables loaded from it, a language started, its word lists, and the place sources
// (city files, grids, region tables, street names) a context reads through. One per test (the installed
// set keeps its settings store while it lives).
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

    // The extract's file name under the extracts folder; false (with a failure recorded) when a step
    // failed. Call through ASSERT_TRUE.
    bool Open(const std::string& path) {
        OsmImportReport report;
        std::string error;
        EXPECT_EQ(ReadOsmRoadNetwork(path, OsmImportOptions(), &osm, &report, &error), OsmImportResult::kOk)
            << error;
        MapSetBuildOptions options;
        options.cities = {Geo_SanitizeCities() != 0, Geo_SanitizeZips() != 0};
        if (BuildMapSetGrids(osm.network, options, &build) != MapSetBuildResult::kOk) return false;
        if (set.Install(build) != MapSetResult::kOk) return false;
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

// A suite over Monaco (OpenStreetMap data (c) OpenStreetMap contributors, Open Database License 1.0;
// monaco.osm.pbf of the project's shared data) imported by the map-set command, as a user imports it
// (once per build tree, testsupport/SharedImport.h), and copied into a temporary folder of the suite. Its tests are skipped when the extract is not there.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "testsupport/ChildProcess.h"
#include "testsupport/SharedImport.h"
#include "testsupport/TempDir.h"

namespace tooltest {

class ImportedMonacoTest : public ::testing::Test {
protected:
    static constexpr uint32_t kGenerousMs = 300000;
    // The folder the TROVELA_OSM_DIR environment variable names, else the build's TROVELA_OSM_DIR cache
    // entry, else the shared data beside the tree.
    static std::string ExtractFolder() {
        if (const char* dir = std::getenv("TROVELA_OSM_DIR"); dir && *dir) return dir;
#ifdef TROVELA_OSM_DIR
        if (*TROVELA_OSM_DIR) return TROVELA_OSM_DIR;
#endif
        return std::string(TROVELA_SOURCE_DIR) + "/../shared/data/osm";
    }
    static inline const std::string kExtract = ExtractFolder() + "/monaco.osm.pbf";

    static void SetUpTestSuite() {
        s_error.clear();
        if (!std::filesystem::exists(kExtract)) return;
        s_dir = new testsupport::TempDir;
        std::string why;
        if (!testsupport::ImportThroughCache(MAPSET_PATH, kExtract, s_dir->File("monaco"), kGenerousMs, &why))
            s_error = why;
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override {
        if (!std::filesystem::exists(kExtract)) GTEST_SKIP() << "the Monaco extract is not at " << kExtract;
        ASSERT_TRUE(s_error.empty()) << s_error;
    }

    // The imported set's folder, and the temporary folder that holds it (null when skipped).
    static inline testsupport::TempDir* s_dir = nullptr;
    static inline std::string s_error;
};

} // namespace tooltest

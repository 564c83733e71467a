// The device of a program test that drives on Monaco: the installed content, the Monaco extract of the
// shared data imported into it (OpenStreetMap data (c) OpenStreetMap contributors, Open Database License
// 1.0) and the last position at the Casino. A test skips itself when the extract is not there
// (HaveMonacoExtract) before it calls this.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/tests/ProgramHarness.h"
#include "testsupport/mapsketch/SharedOsmImport.h"
#include "tools/mapset/OsmImport.h"
#include "tools/mapset/tests/OsmExtracts.h"

namespace apptest {

inline std::string MonacoExtract() {
    return mapsettest::OsmExtract("monaco.osm.pbf");
}

inline ::testing::AssertionResult InstallMonacoAtTheCasino(ProgramHarness& run) {
    if (::testing::AssertionResult installed = run.Install(); !installed) return installed;
    // Imported once for every test of the executable (testsupport/mapsketch/SharedOsmImport.h).
    std::string error;
    if (!testsupport::ImportOsmExtractShared(MonacoExtract(), OsmImportOptions(), run.DeviceFile("trovela"), &error))
        return ::testing::AssertionFailure() << "the Monaco import: " << error;
    run.WriteLastPosition("N43.739300", "E7.427700");
    return ::testing::AssertionSuccess();
}

} // namespace apptest

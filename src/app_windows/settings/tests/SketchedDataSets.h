// Small installed data sets for the data-region tests: one sketched road network written as Europe's
// data sets root/EU/<subfolder>, the device folder "\maps" made the data root and the first set the
// active one.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/ConfigStore.h"
#include "config/DataSetInfo.h"
#include "testsupport/mapsketch/MapSketch.h"

namespace settingstest {

// hostRoot is the host folder of the device folder "\maps".
inline void InstallSketchedDataSets(const std::string& hostRoot, const std::vector<std::string>& subfolders) {
    testsupport::MapSketch sketch("A----B\n|\nC");
    sketch.Way("AB").Way("AC");
    testsupport::SketchMapSet set(sketch);
    ASSERT_EQ(set.Result(), testsupport::SketchResult::kOk) << set.Error();
    for (const std::string& subfolder : subfolders) {
        MapSetFileOptions options;
        options.regionCode = "EU";
        options.subfolder = subfolder;
        options.productName = "Trovela Synthetic.EU-Sketch-3";
        ASSERT_EQ(set.Write(hostRoot, options), 0);
    }
    Config_SetUserString("Directories", "RootDir", "\\maps");
    ASSERT_EQ(Config_SetRegionDirectories("EU", subfolders.front().c_str()), 1);
}

} // namespace settingstest

// The region list over the imported Monaco extract (OpenStreetMap data (c) OpenStreetMap contributors,
// Open Database License 1.0; the project's shared extract): the data set's version file names map set
// 3, so the one row is Europe.
#include <gtest/gtest.h>

#include <string>

#include "app_windows/destinations/PlaceSources.h"
#include "config/DataSetInfo.h"
#include "dqorutil/CHeap.h"
#include "testsupport/mapsketch/SharedOsmImport.h"
#include "tools/mapset/OsmImport.h"
#include "tools/mapset/tests/OsmExtracts.h"
#include "widgets/tests/UICfgFixture.h"

namespace {

DataSetInfo* g_info = nullptr;

DataSetInfo* TheInfo() {
    return g_info;
}

class MonacoRegionList : public uitest::UICfgTest {};

TEST_F(MonacoRegionList, TheImportedSetIsOneRowEuropeWithItsMapSetId) {
    const std::string path = mapsettest::OsmExtract("monaco.osm.pbf");
    if (!mapsettest::HaveOsmExtract(path)) GTEST_SKIP() << "no extract at " << path;
    std::string error;
    ASSERT_TRUE(testsupport::ImportOsmExtractShared(path, OsmImportOptions(), m_dir.File("maps"), &error))
        << error;
    // The data-set search of a new object settles its own root first; the list's rescan reads this one.
    DataSetInfo info;
    Config_SetUserString("Directories", "RootDir", "\\maps");
    g_info = &info;
    DataSetDS::SetInfoSource(&TheInfo);
    UIDataSource* regions = HeapNew<DataSetDS>(90u, true);
    ASSERT_EQ(regions->GetCount(), 1u);
    DSItem row;
    regions->FillRow(0, row);
    EXPECT_EQ(uitest::Narrow(row.text[0]), "Europe");
    EXPECT_EQ(row.value, 3);
    DSItem past;
    past.text[0] = uitest::W(u"kept");
    regions->FillRow(1, past);
    EXPECT_EQ(uitest::Narrow(past.text[0]), "kept") << "a missing region leaves the row alone";
    HeapDelete(regions);
    DataSetDS::SetInfoSource(nullptr);
    g_info = nullptr;
}

} // namespace

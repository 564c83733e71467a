// The street list of the address wizard fed by the street type-ahead over the imported Monaco extract
// (OpenStreetMap data (c) OpenStreetMap contributors, Open Database License 1.0; the project's shared
// extract): the rows are the list's view, in its order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_windows/destinations/AddressSources.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CResultList.h"
#include "geocode/StreetSearchJob.h"
#include "geocode/tests/ImportedGeoSet.h"

namespace {

CResultList* g_streets = nullptr;

CResultList* Streets(uint32_t id) {
    return id == 92 ? g_streets : nullptr;
}

bool Listening() {
    return true;
}

TEST(MonacoStreetList, TheStreetsOfMonacoForPrincComeInTheTypeAheadsOrder) {
    const std::string path = mapsettest::OsmExtract("monaco.osm.pbf");
    if (!mapsettest::HaveOsmExtract(path)) GTEST_SKIP() << "no extract at " << path;
    geotest::ImportedGeoSet imported;
    ASSERT_TRUE(imported.Open(path));
    StreetSearchJob::DropCached();
    StopRecord place{};
    ASSERT_EQ(StreetSearch::FindPlaceStop("Monaco", imported.sources, &place), 1);
    {
        CResultList list(CResultList::kSilent);
        StreetSearchJob* job = StreetSearchJob::Acquire(place, false, imported.sources);
        ASSERT_NE(job, nullptr);
        list.AddSource(job);
        list.SetPreloadNeeded();
        CWideString text;
        text.Assign(u"Princ");
        list.StartSearch(text, true, false);
        g_streets = &list;
        SetAddressResultLists(&Streets);
        // Listening, so that the rows need nothing of the wizard manager's documents.
        SetListeningTest(&Listening);
        UIDataSource* streets = HeapNew<AddressListDS>(92u, DSClass::kTAStreet);
        ASSERT_GE(streets->GetCount(), 2u);
        std::vector<std::string> rows;
        for (uint32_t i = 0; i < 2; ++i) {
            DSItem row;
            streets->FillRow(i, row);
            rows.push_back(row.text[0].GetNarrowText());
        }
        EXPECT_EQ(rows, (std::vector<std::string>{"Avenue Prince Pierre", "Avenue Princesse Alice"}));
        HeapDelete(streets);
        SetListeningTest(nullptr);
        SetAddressResultLists(nullptr);
        g_streets = nullptr;
        list.CancelSearch();
    }
    StreetSearchJob::DropCached();
}

} // namespace

// The street search job as a source of a type-ahead list on the list's two workers: cancelled in the
// middle of its preparation or of a search, the job the list releases is the one the next search of
// the place gets back, and that search lists the place whole.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dqorutil/CResultList.h"
#include "geocode/GeoModule.h"
#include "geocode/StreetSearchJob.h"
#include "geocode/tests/StreetTown.h"
#include "link/LinkListCache.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "tools/mapset/MapSetWriter.h"

namespace {

std::string Utf8(const CWideString& text) {
    char out[256] = {};
    WideToNarrow(text.GetBuffer(), int32_t(text.GetLength()), out, sizeof out);
    return out;
}

CWideString Wide(const char* text) {
    CWideString w;
    w.AssignNarrow(text);
    return w;
}

class StreetSearchConcurrentTest : public ::testing::Test {
protected:
    void SetUp() override {
        streettown::Town town;
        ASSERT_EQ(BuildMapSetGrids(town.network, streettown::GeoBuildOptions(), &m_build),
                  MapSetBuildResult::kOk);
        ASSERT_TRUE(m_installed.Install(m_build));
        ASSERT_EQ(StreetSearch::FindPlaceStop("Testburg", m_sources, &m_place), 1);
        StreetSearchJob::DropCached();
    }
    void TearDown() override { StreetSearchJob::DropCached(); }

    MapSetBuild m_build;
    streettown::InstalledSources m_installed;
    const GeoPlaceSources& m_sources = m_installed.sources;
    StopRecord m_place{};
};

TEST_F(StreetSearchConcurrentTest, ACancelledListLeavesTheJobReusable) {
    for (int round = 0; round < 6; ++round) {
        StreetSearchJob* job = StreetSearchJob::Acquire(m_place, false, m_sources);
        ASSERT_NE(job, nullptr);
        {
            CResultList list(CResultList::kSilent);
            list.AddSource(job);
            list.SetPreloadNeeded();
            // Even rounds cancel while the place is being gathered, odd ones while it is searched.
            if (round % 2) list.StartSearch(Wide("Ma"), true, false);
            list.StartSearch(Wide("M"), false, false);
            list.CancelSearch();
        }
        EXPECT_EQ(StreetSearchJob::Cached(), job) << "round " << round;

        StreetSearchJob* again = StreetSearchJob::Acquire(m_place, false, m_sources);
        EXPECT_EQ(again, job);
        CResultList list(CResultList::kSilent);
        list.AddSource(again);
        list.SetPreloadNeeded();
        list.StartSearch(Wide("Ma"), true, false);
        std::vector<std::string> items;
        for (uint32_t i = 0; i < list.Items().Count(); ++i)
            items.push_back(Utf8(list.Items().GetAt(i)->text));
        EXPECT_EQ(items, (std::vector<std::string>{"Main Street", "Maple Avenue", "Market"}))
            << "round " << round;
        list.CancelSearch();
    }
}

} // namespace

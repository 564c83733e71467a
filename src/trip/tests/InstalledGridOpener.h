// The trip's grid opener over the map set a test installed: the fixture names its set through
// Installed() while it runs (null when it ends) and hands Open wherever a grid opener is asked for.
// Without a set every grid is missing.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "grid/GridRef.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "testsupport/mapsketch/MapSketch.h"
#include "trip/TripGrid.h"

namespace routetest {

struct InstalledGridOpener {
    static testsupport::InstalledMapSet*& Installed() {
        static testsupport::InstalledMapSet* installed = nullptr;
        return installed;
    }
    static int Open(uint32_t gridId, GridRef& ref) {
        if (!Installed()) return kGridNotDone;
        ref = Installed()->Grid(gridId);
        return ref.HasGrid() ? kGridDone : kGridNotDone;
    }
};

// What of a sketch's build is installed: its grids alone, or with the name files, word lists and
// region files beside them (for the readers of names and road identities).
enum class SketchFiles { kGrids, kWholeBuild };

// A fixture whose test writes a sketch with the map-set writer and reads it through the trip's grid
// opener. Base is the fixture it extends (::testing::Test unless the tests share more). The opener is
// cleared when the fixture ends, after the derived fixture's own clean-up and its members are gone.
template <class Base = ::testing::Test> class InstalledSketchFixture : public Base {
protected:
    InstalledSketchFixture() { Installed() = &m_installed; }
    ~InstalledSketchFixture() override {
        Trip_SetGridOpener(nullptr);
        Installed() = nullptr;
    }

    // Writes the sketch, installs it and serves its grids through the trip's opener. The sketch must
    // outlive the map set's use of it. Its assertions end only this call: callers return on
    // HasFatalFailure().
    void WriteSketch(testsupport::MapSketch& sketch, SketchFiles files = SketchFiles::kGrids) {
        m_set = std::make_unique<testsupport::SketchMapSet>(sketch);
        ASSERT_EQ(m_set->Result(), testsupport::SketchResult::kOk) << m_set->Error();
        const int installed = files == SketchFiles::kWholeBuild ? m_installed.Install(m_set->Build())
                                                                : m_installed.Install(m_set->Build().grids);
        ASSERT_EQ(installed, MapSetResult::kOk);
        Trip_SetGridOpener(Open);
    }

    static int Open(uint32_t gridId, GridRef& ref) { return InstalledGridOpener::Open(gridId, ref); }
    static testsupport::InstalledMapSet*& Installed() { return InstalledGridOpener::Installed(); }

    testsupport::InstalledMapSet m_installed;
    std::unique_ptr<testsupport::SketchMapSet> m_set;
};

using InstalledSketchTest = InstalledSketchFixture<>;

} // namespace routetest

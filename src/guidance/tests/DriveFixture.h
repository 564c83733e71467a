// Whole drives over a real extract through the guidance tick, as tools/drive drives them: the extract
// (of the shared test data; OpenStreetMap data (c) OpenStreetMap contributors, Open Database License 1.0)
// imported with the map-set importer once per extract and test suite, the navigator's trip routed between
// two places, a simulated car's sentences (testsupport/NoisyTrack.h, noisy when asked) fed to the fix
// store as an SDK client feeds them, ten ticks per fix second on a clock that moves only when told.
// Tests skip when the extract is not there.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "config/DataSetInfo.h"
#include "dqorutil/CEventListener.h"
#include "dqorutil/CEventPayload.h"
#include "gpsdata/GPSData.h"
#include "grid/GridModule.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceState.h"
#include "guidance/Navigator.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "link/NearestLink.h"
#include "region/RegionTables.h"
#include "testsupport/NoWaitClock.h"
#include "testsupport/NoisyTrack.h"
#include "testsupport/TempDir.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "testsupport/mapsketch/SharedOsmImport.h"
#include "tools/mapset/OsmImport.h"
#include "tools/mapset/tests/OsmExtracts.h"
#include "trip/CTrip.h"
#include "trip/TripGrid.h"

namespace guidancetest {

// An extract imported and installed, kept for the process.
struct ImportedExtract {
    std::unique_ptr<testsupport::TempDir> dir;
    std::unique_ptr<testsupport::InstalledMapSet> set;
    std::unique_ptr<region::RegionTables> tables;
    std::string error;
};

inline ImportedExtract*& CurrentExtract() {
    static ImportedExtract* current = nullptr;
    return current;
}

inline int OpenCurrentExtract(uint32_t gridId, GridRef& ref) {
    if (CurrentExtract() == nullptr) return kGridNotDone;
    ref = CurrentExtract()->set->Grid(gridId);
    return ref.Blob() ? kGridDone : kGridNotDone;
}

// The extracts imported so far, freed at the end of the test suite (before the modules go at exit).
inline std::map<std::string, std::unique_ptr<ImportedExtract>>& ImportedExtracts() {
    static std::map<std::string, std::unique_ptr<ImportedExtract>> imported;
    return imported;
}

// Null when the extract is not there; otherwise the import, with its error when it failed.
inline ImportedExtract* ImportExtract(const std::string& fileName) {
    auto& imported = ImportedExtracts();
    auto found = imported.find(fileName);
    if (found != imported.end()) return found->second.get();
    const std::string extract = mapsettest::OsmExtract(fileName);
    if (!std::filesystem::exists(extract)) return nullptr;
    auto set = std::make_unique<ImportedExtract>();
    set->dir = std::make_unique<testsupport::TempDir>();
    set->set = std::make_unique<testsupport::InstalledMapSet>();
    if (!testsupport::InstallOsmExtractShared(*set->set, extract, OsmImportOptions(), &set->error)) {
        set->error = "import: " + set->error;
    } else {
        if (DataSetInfo* data = ConfigModule::Instance().GetDataSetInfo()) (void)data->DataState();
        for (const char* folder : {"save", "info", "gps"}) {
            std::filesystem::create_directories(std::filesystem::path(set->set->Root()) / folder);
            CWideString path;
            path.AssignNarrow((std::string("\\") + folder + "\\").c_str());
            GetConfigStore()->SetUserDirectory(folder == std::string("save")   ? "LRSaveDir"
                                               : folder == std::string("info") ? "LRInfoDir"
                                                                               : "LRGPSSaveDir",
                                               path);
        }
        set->tables = std::make_unique<region::RegionTables>();
        set->tables->Load(region::RegionSettings::FromConfigStore());
    }
    ImportedExtract* raw = set.get();
    imported[fileName] = std::move(set);
    return raw;
}

// The stop notices of the tick (event 40): an arrival, a waypoint reached or passed.
class StopNoticeLog final : public CEventListener {
public:
    static constexpr uint32_t kEventStopNotice = 40;
    static constexpr uint32_t kNoticeApproach = 4;
    StopNoticeLog() : CEventListener(kIds, 1) { Subscribe(); }
    ~StopNoticeLog() override { Unsubscribe(); }
    int32_t OnEvent(uint32_t, CEventPayload* payload) override {
        if (payload && payload->kind == kPayloadCodeValue)
            values.push_back(static_cast<CodeValueEventPayload*>(payload)->value);
        return 0;
    }
    bool Arrived() const {
        for (uint32_t v : values)
            if (v == kNoticeApproach) return true;
        return false;
    }
    std::vector<uint32_t> values;

private:
    static constexpr uint32_t kIds[] = {kEventStopNotice};
};

class DriveTest : public ::testing::Test {
public:
    static void TearDownTestSuite() { ImportedExtracts().clear(); }

protected:
    // The extract's file name in the shared data; the test skips without it.
    void UseExtract(const std::string& fileName) {
        m_extract = ImportExtract(fileName);
        if (m_extract == nullptr) GTEST_SKIP() << "no " << fileName;
        ASSERT_TRUE(m_extract->error.empty()) << m_extract->error;
        CurrentExtract() = m_extract;
        Grid_SwapIndexes(&m_extract->set->Indexes());
        Grid_SwapDataMgr(&m_extract->set->Manager());
        Trip_SetGridOpener(OpenCurrentExtract);
        platform::SetClock(&testsupport::NoWaitClock::Instance());
        GPSData::Instance().MarkSdkFed();
        m_swapped = true;
    }
    void StartGuidance() {
        GuidanceModule::Instance().AddRef();
        m_started = true;
        manager = Guidance_GetGpsManager();
        navigator = Guidance_GetNavigator();
        ASSERT_NE(manager, nullptr);
        ASSERT_NE(navigator, nullptr);
        manager->tick.reopenReceiver = 0;
        manager->Update(&report); // what earlier tests left in the store goes
    }
    void StopGuidance() {
        if (m_started) GuidanceModule::Instance().Release();
        m_started = false;
        manager = nullptr;
        navigator = nullptr;
    }
    void TearDown() override {
        StopGuidance();
        if (!m_swapped) return;
        platform::SetClock(nullptr);
        Trip_SetGridOpener(nullptr);
        Grid_SwapIndexes(nullptr);
        Grid_SwapDataMgr(nullptr);
        CurrentExtract() = nullptr;
    }

    bool Snap(double lat, double lon, StopRecord* out) const {
        ResetStopRecord(out);
        out->Longitude = int32_t(lon * 1e6);
        out->Latitude = int32_t(lat * 1e6);
        const NearestLinkSources sources{&m_extract->set->Indexes(), &m_extract->set->Manager(),
                                         m_extract->tables.get()};
        return Link_GetNearestGridAndLinkDefault(*out, NearestLink::kLevel0, false, 0, false, sources) ==
               NearestLink::kFound;
    }

    // The navigator's trip routed between the two places, followed; the simulated car's track over the
    // same route (noisy with metres above 0).
    void Route(double fromLat, double fromLon, double toLat, double toLon, double metres = 0.0,
               uint32_t seed = 1) {
        CTrip* trip = navigator->GetTrip();
        StopRecord from, to;
        ASSERT_TRUE(Snap(fromLat, fromLon, &from));
        ASSERT_TRUE(Snap(toLat, toLon, &to));
        CTrip driven(2);
        for (CTrip* t : {trip, &driven}) {
            ASSERT_GE(t->AppendStop(from), 0);
            ASSERT_GE(t->AppendStop(to), 0);
            ASSERT_EQ(t->RunRoute(nullptr, false, false), 0);
        }
        trip->SetGuidanceFlag(true);
        manager->SetGuidanceMode(GpsManager::kModeFollow);
        track = testsupport::SimulateTrack(driven, metres, 0.95, seed);
        ASSERT_GT(track.fixes.size(), 40u);
    }

    // Fix n fed, then its ten ticks; each tick goes to the observer.
    template <class Observer> void FeedFix(size_t n, Observer&& observe) {
        const std::string& rmc = track.fixes[n].rmc;
        GPSData::Instance().FeedSentence(track.gsa.c_str(), int32_t(track.gsa.size()));
        GPSData::Instance().FeedSentence(rmc.c_str(), int32_t(rmc.size()));
        for (int t = 0; t < kTicksPerFix; ++t) {
            testsupport::NoWaitClock::Instance().SleepMs(kTickMs);
            manager->Update(&report);
            observe(report);
        }
    }
    template <class Observer> void DriveAll(Observer&& observe) {
        for (size_t n = 0; n < track.fixes.size(); ++n)
            FeedFix(n, observe);
    }
    void DriveAll() {
        DriveAll([](const GuidanceTick&) {});
    }

    static constexpr int kTicksPerFix = 10;
    static constexpr uint32_t kTickMs = 100;

    GpsManager* manager = nullptr;
    Navigator* navigator = nullptr;
    GuidanceTick report{};
    testsupport::SimulatedTrack track;

private:
    ImportedExtract* m_extract = nullptr;
    bool m_started = false;
    bool m_swapped = false;
};

} // namespace guidancetest

// The flow-traffic service over a written map set with a TMC link table of its own: its life cycle,
// the queue's trimming, the request times, the route's codes, the conversion of flow answers into
// link overrides read back through the Grid module, the expiry, and the live-service calls against a
// canned HTTP peer on 127.0.0.1.
#include "traffic/FlowTrafficService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "config/DataSetInfo.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventListener.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/ProgramDirectory.h"
#include "dqorutil/ProgressHandle.h"
#include "dqorutil/StopRecord.h"
#include "grid/GridBlobBuilder.h"
#include "grid/GridModule.h"
#include "grid/GridOverrideSets.h"
#include "grid/GridRef.h"
#include "grid/LinkTravelTimeRecord.h"
#include "grid/ovrdfile/GridOverrides.h"
#include "platform/fs/DeviceFiles.h"
#include "platform/shell/SpecialFolders.h"
#include "qorwebservices/TrovelaWebServiceProxy.h"
#include "region/RegionModule.h"
#include "testsupport/FakeClock.h"
#include "testsupport/HttpTestServer.h"
#include "testsupport/TempDir.h"
#include "tools/mapset/MapSetFiles.h"
#include "trip/CTrip.h"
#include "trip/TripEvents.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/route/RouteLeg.h"
#include "trip/route/RouteSegment.h"

namespace {

// Bit 28 is clear here as well, yet the conversion test expects this grid to take flow, so the bit
// alone does not decide and this exact id is the exception.
constexpr uint32_t kLevel1 = 0x40000000u;
constexpr uint32_t kLevel1Plain = 0x40000001u; // bit 28 clear: never takes flow
constexpr uint32_t kLevel1Layer = 0x50000001u;
// Speeds in the travel time records are in tenths: an answer's speed of 20 is read back as 200, so
// this map value stands for 60.
constexpr int32_t kFreeTenths = 600;

// The link table: key -> links {grid, link, along the link's positive direction}.
struct Link {
    uint32_t grid;
    uint16_t link;
    bool positive;
};
// Keys are nine characters long. Grid 1 link 0 is listed under a plus and a minus key, one for
// each direction, and "950+00004" covers two links with opposite directions. Several tests count
// on both facts, so a change here moves their expected codes and record counts.
const std::vector<std::pair<std::string, std::vector<Link>>> kLocations = {
    {"950+00001", {{1, 0, true}}},
    {"950+00002", {{kLevel1, 1, true}}},
    {"950+00003", {{kLevel1Plain, 0, true}}},
    {"950+00004", {{2, 1, true}, {2, 2, false}}},
    {"950+00005", {{kLevel1Layer, 0, true}}},
    {"950-00001", {{1, 0, false}}},
};

// Low byte first, so the tables are written the same way whatever the byte order of the machine
// running the test.
void PutU16(std::string& out, uint16_t v) {
    out.push_back(char(v & 0xFF));
    out.push_back(char(v >> 8));
}
void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(char((v >> (8 * i)) & 0xFF));
}

// Gives links 0 to 3 the same free speed in both directions. A value other than 600 read back
// later must therefore come from an override, and link 4 or above has no record at all.
MapSetGrid GridWithTravelTimes(uint32_t gridId) {
    GridBlobBuilder builder(gridId);
    for (uint16_t link = 0; link < 4; ++link) {
        LinkTravelTimeRecord r{};
        r.link = link;
        r.a1 = r.a0 = kFreeTenths;
        r.b1 = r.b0 = kFreeTenths;
        builder.Append(r);
    }
    std::vector<uint8_t> blob(builder.BlobSize());
    builder.Write(blob.data(), uint32_t(blob.size()));
    return MapSetGrid{gridId, 2, blob};
}

// Reads through the Grid module rather than from the written blob, so overrides stored by the
// service show up in the result. A failed open is reported here, but the helper still goes on to
// read.
LinkTravelTimeRecord ReadBack(uint32_t gridId, uint16_t link) {
    GridRef ref;
    EXPECT_EQ(ref.Open(gridId), 1) << std::hex << gridId;
    return LinkTravelTimeView(ref).Get(link);
}

// GetFlowClass reads the packed form of a record, so the record is written out first. Direction 1
// is the positive direction of the link and 0 the negative. The start value of -1 matches none of
// the classes expected by the tests, should no class be stored.
int32_t FlowClass(const LinkTravelTimeRecord& r, int direction) {
    uint8_t bytes[LinkTravelTimeRecord::kSize];
    r.Write(bytes);
    int32_t flowClass = -1;
    TravelTime::GetFlowClass(bytes, direction, &flowClass);
    return flowClass;
}

// Application notifications (event 9) and events 60 as they are sent.
class Notices final : public CEventListener {
public:
    static constexpr uint32_t kIds[] = {9, kEventFlowTrafficState, kEventRouteFlowBars};
    // The 3 is the length of kIds and has to follow it. Subscribing in the constructor body means
    // the lock and the counters already exist when the first event comes in, and the destructor
    // unsubscribes before they go.
    Notices() : CEventListener(kIds, 3) { Subscribe(); }
    ~Notices() override { Unsubscribe(); }
    // Runs on whichever thread sends the event, hence the lock. The payload is cast only after its
    // kind has been checked, and code and value are copied out, so nothing here refers to the
    // payload after the return.
    int32_t OnEvent(uint32_t id, CEventPayload* payload) override {
        std::lock_guard<std::mutex> hold(lock);
        if (id == kEventFlowTrafficState) {
            ++stateEvents;
        } else if (id == kEventRouteFlowBars) {
            ++barEvents;
        } else if (payload && payload->kind == kPayloadAppEvent) {
            auto* p = static_cast<AppEventPayload*>(payload);
            seen.emplace_back(p->code, int32_t(p->param));
            arrived.notify_all();
        }
        return 0;
    }
    // Waits (real time, generously) until the notification was seen.
    bool WaitFor(uint32_t code) {
        // The predicate is checked before the first wait, so a notification that came in before
        // this call counts too. On a timeout the result is false and the test fails instead of
        // hanging.
        std::unique_lock<std::mutex> hold(lock);
        return arrived.wait_for(hold, std::chrono::seconds(60), [&] {
            for (auto& s : seen)
                if (s.first == code) return true;
            return false;
        });
    }
    // Looks at what has arrived so far without waiting, so it suits notifications sent on the
    // test's own thread.
    int Count(uint32_t code) {
        std::lock_guard<std::mutex> hold(lock);
        int n = 0;
        for (auto& s : seen)
            n += s.first == code;
        return n;
    }
    // Returns a copy taken under the lock, which the caller can walk through while further events
    // arrive.
    std::vector<std::pair<uint32_t, int32_t>> Seen() {
        std::lock_guard<std::mutex> hold(lock);
        return seen;
    }

    std::mutex lock;
    std::condition_variable arrived;
    std::vector<std::pair<uint32_t, int32_t>> seen;
    // Event 60 comes from the worker's thread too.
    std::atomic<int> stateEvents{0};
    std::atomic<int> barEvents{0};
};

// A flow answer built in memory, as the proxy would have read it.
class Answer {
public:
    // A null key gives a flow whose Tmc is null, for the case of an answer without the attribute.
    // The empty text stored for it merely keeps the lists in step.
    void Add(const char* tmc, int spd, int refSpd, float len = 0.5f) {
        auto flow = std::make_unique<qor3__Flow>();
        flow->Start = flow->End = nullptr;
        flow->Spd = spd;
        flow->RefSpd = refSpd;
        // The text sits behind a pointer because a short string keeps its characters inside
        // itself. Were the strings held directly in the vector, growth would move them and leave
        // the Tmc pointers of earlier flows dangling.
        m_texts.push_back(std::make_unique<std::string>(tmc ? tmc : ""));
        flow->Tmc = tmc ? m_texts.back()->data() : nullptr;
        flow->Len = len;
        flow->soap = nullptr;
        m_flows.push_back(std::move(flow));
    }
    // The pointer array is rebuilt on each call, so flows added after it are missing until Results
    // is called again. The result points into this object and must not outlive it.
    const qor3__FlowResults* Results() {
        m_pointers.clear();
        for (auto& f : m_flows)
            m_pointers.push_back(f.get());
        m_results.__sizeFlows = int(m_pointers.size());
        m_results.Flows = m_pointers.data();
        m_results.Time = nullptr;
        m_results.soap = nullptr;
        return &m_results;
    }

private:
    std::vector<std::unique_ptr<std::string>> m_texts;
    std::vector<std::unique_ptr<qor3__Flow>> m_flows;
    std::vector<qor3__Flow*> m_pointers;
    qor3__FlowResults m_results;
};

// Replaces the service's yield hook so that a conversion run on the test's thread does not pause
// between flows.
void NoWait(FlowTrafficService&, void*) {}

// Turns the bars into rows of length, end position and level, so that a whole list can be
// compared, and printed on a mismatch, in one expectation.
std::vector<std::vector<int32_t>> Flat(const CDynArray<RouteFlowBar>& bars) {
    std::vector<std::vector<int32_t>> out;
    for (uint32_t i = 0; i < bars.Count(); ++i)
        out.push_back({bars[i].length, bars[i].endPosition, bars[i].level});
    return out;
}

// Each test gets its own device folder, map set and link table. The service is not created in
// SetUp, because its constructor reads settings and removes old override files, and some tests
// have to prepare both beforehand.
class FlowTrafficServiceConcurrentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fake clock goes in before anything else and comes out last, so no part of the
        // fixture sees the real time. Tests move it by hand to age requests and overrides.
        platform::SetClock(&m_clock);
        m_clock.SetUtcSeconds(1766145600); // a Friday noon in December, local time whatever the zone
        DQorUtil::Instance().AddRef();
        platform::fs::SetDeviceRoot(m_device.Path());
        platform::fs::SetStorageCards({});
        platform::SetProgramFilesFolder("\\Program Files");
        std::filesystem::create_directories(m_program.File("navigator"));
        SetProgramFileName(m_program.File("navigator/trovela").c_str());
        DataSetInfo::ResetSearchCounters();
        m_device.Write("trovela/info/routecod.syn", "r");
        m_device.Write("trovela/info/synonym.afx", "s");
        std::vector<MapSetGrid> grids;
        // Grids 0 to 3 are at level 0; the three ids added after them are at level 1. A flow
        // request's mask tells these levels apart.
        for (uint32_t cell = 0; cell < 4; ++cell)
            grids.push_back(GridWithTravelTimes(cell));
        for (uint32_t id : {kLevel1, kLevel1Plain, kLevel1Layer})
            grids.push_back(GridWithTravelTimes(id));
        ASSERT_EQ(WriteMapSet(m_device.File("trovela"), grids, MapSetFileOptions{}), MapSetResult::kOk);
        // The map set and the link table are on disk before the configuration and grid modules
        // take their references, so whatever those read as they start is there.
        WriteLinkTable(m_device.File("trovela/NA/data/"));
        ConfigModule::Instance().AddRef();
        GridModule::Instance().AddRef();
    }
    void TearDown() override {
        // The service goes before the modules are released, as it works with overrides and
        // settings that belong to them. The releases then run in the reverse order of SetUp.
        delete m_service;
        m_service = nullptr;
        GridModule::Instance().Release();
        ConfigModule::Instance().Release();
        SetProgramFileName(nullptr);
        platform::SetProgramFilesFolder("");
        platform::fs::SetDeviceRoot("");
        DQorUtil::Instance().Release();
        platform::SetClock(nullptr);
    }

    // Writes three linked tables. A tmc.loc record holds the key, a link count and the number of
    // its first link in tmc.dat. The tmc.idx table goes the other way, from grid and link to the
    // location's number. For example, "950+00004" is location 3 with a count of 2 and first link
    // 3, since the three locations before it have one link each.
    static void WriteLinkTable(const std::string& folder) {
        std::string loc, dat, idx;
        std::vector<std::pair<std::pair<uint32_t, uint16_t>, uint32_t>> index;
        uint32_t first = 0;
        for (uint32_t n = 0; n < kLocations.size(); ++n) {
            std::string key = kLocations[n].first;
            // Pads the nine characters with a zero byte to the fixed ten, which makes a tmc.loc
            // record 16 bytes: 10 for the key, 2 for the count and 4 for the first link.
            key.resize(10, '\0');
            loc += key;
            PutU16(loc, uint16_t(kLocations[n].second.size()));
            PutU32(loc, first);
            for (const Link& l : kLocations[n].second) {
                PutU32(dat, l.grid);
                PutU16(dat, l.link);
                PutU16(dat, l.positive ? 1 : 0);
                // Stored under the location's number n, not the link's, so both links of
                // "950+00004" lead back to location 3.
                index.push_back({{l.grid, l.link}, n});
                ++first;
            }
        }
        // The index is ordered by grid, then link, then location number. Grid 1 link 0 appears
        // twice in a row, for locations 0 and 5.
        std::sort(index.begin(), index.end());
        for (auto& e : index) {
            PutU32(idx, e.first.first);
            PutU16(idx, e.first.second);
            PutU16(idx, 0);
            PutU32(idx, e.second);
        }
        std::filesystem::create_directories(folder);
        // The file name is appended straight to the folder, so the folder passed in has to end
        // with a slash.
        for (auto [name, bytes] : {std::pair{"tmc.loc", &loc}, {"tmc.dat", &dat}, {"tmc.idx", &idx}}) {
            std::FILE* f = std::fopen((folder + name).c_str(), "wb");
            std::fwrite(bytes->data(), 1, bytes->size(), f);
            std::fclose(f);
        }
    }

    // Writes to the user part of the configuration, while the tests read values back without that
    // prefix. A setting the constructor looks at must be set before the first call of Service().
    void Set(const char* key, int32_t value) { GetConfigStore()->SetInt("user\\FlowTraffic", key, value); }
    // Creates the service on first use and again after a test has deleted it and cleared the
    // pointer. Depending on the settings, the service returned may already be running.
    FlowTrafficService& Service() {
        if (m_service == nullptr) {
            m_service = new FlowTrafficService;
            m_service->SetYieldHook(NoWait, nullptr);
        }
        return *m_service;
    }
    // The service running with its worker held, so that what is queued stays queued.
    FlowTrafficService& HeldService() {
        // With the worker paused, the tests can count queued requests, and can run conversions on
        // their own thread through the service's writer without the worker doing the same.
        FlowTrafficService& service = Service();
        service.Start();
        service.Worker().Pause();
        return service;
    }
    std::string OverrideFile(uint32_t level) {
        return m_device.File(std::string("trovela/info/flow") + std::to_string(level) + ".ovr");
    }

    testsupport::FakeClock m_clock;
    testsupport::TempDir m_device;
    testsupport::TempDir m_program;
    FlowTrafficService* m_service = nullptr;
};

TEST_F(FlowTrafficServiceConcurrentTest, LifeCycleStartsOnlyWhenEnabledAndLeavesNoFlowBehind) {
    // A set left by an earlier run.
    GridOverrides* sets = GetGridOverrides()->List();
    ASSERT_NE(sets, nullptr);
    // Opened through the grid module's own list before the service exists, so the file looks like
    // one an earlier run left behind. Constructing the service has to remove it even though flow
    // is not enabled.
    ASSERT_GE(sets->OpenSet(GetOverrideDirectory().GetBuffer(), "flow0.ovr", 0), 0);
    ASSERT_TRUE(std::filesystem::exists(OverrideFile(0)));

    Notices notices;
    FlowTrafficService& service = Service();
    EXPECT_FALSE(service.Running());
    EXPECT_FALSE(std::filesystem::exists(OverrideFile(0))) << "flow of an earlier run is gone";
    // Grid -1 with link 8191 stands for no position, meaning the route from its start. Both kinds
    // of request return 0 while the service is stopped.
    EXPECT_EQ(service.RequestRouteFlow(1, -1, 8191, 0), 0);
    EXPECT_EQ(service.RequestBoxFlowAt(0, 0, 10, 10), 0);

    service.Start();
    ASSERT_TRUE(service.Running());
    EXPECT_EQ(GetConfigStore()->GetInt("FlowTraffic", "FlowTrafficEnabled"), 1);
    int32_t handles[4];
    for (uint32_t level = 0; level < 4; ++level) {
        // The handles are kept to show that a second Start neither reopens nor replaces the four
        // override files.
        handles[level] = service.OverrideFile(level).handle;
        EXPECT_GE(handles[level], 0);
        EXPECT_TRUE(std::filesystem::exists(OverrideFile(level))) << level;
    }
    service.Start();
    for (uint32_t level = 0; level < 4; ++level)
        EXPECT_EQ(service.OverrideFile(level).handle, handles[level]) << "a second Start changes nothing";

    CTrip planned(1), plain(2);
    for (CTrip* trip : {&planned, &plain}) {
        trip->SetLeg(0, HeapNew<RouteLeg>(nullptr, nullptr));
        trip->SetRouted(true);
    }
    planned.SetPlannedWithFlow(true);
    // Counted as a difference, so that state events sent by the earlier Start do not matter.
    const int before = notices.stateEvents;
    service.Stop(-1, 1);
    EXPECT_FALSE(service.Running());
    EXPECT_EQ(notices.stateEvents, before + 1);
    EXPECT_EQ(GetConfigStore()->GetInt("FlowTraffic", "FlowTrafficEnabled"), 0);
    // A countdown of -1 means not armed, as opposed to 0, which means run out.
    EXPECT_EQ(service.RouteRerequestCountdown(), -1);
    EXPECT_EQ(service.GriddedCleanupCountdown(), -1);
    for (uint32_t level = 0; level < 4; ++level)
        EXPECT_FALSE(std::filesystem::exists(OverrideFile(level))) << level;
    service.Stop(-1, 1);
    EXPECT_EQ(notices.stateEvents, before + 1) << "Stop when stopped sends nothing";

    // Only a trip planned with flow is planned again (trips come from the trip manager by id).
    TripManager* trips = Trip_GetManager();
    ASSERT_NE(trips, nullptr);
    const int32_t withFlow = trips->CreateTrip(), without = trips->CreateTrip();
    for (int32_t id : {withFlow, without}) {
        CTrip* trip = trips->GetTrip(id);
        ASSERT_NE(trip, nullptr);
        trip->SetLeg(0, HeapNew<RouteLeg>(nullptr, nullptr));
        trip->SetRouted(true);
    }
    trips->GetTrip(withFlow)->SetPlannedWithFlow(true);
    // Each trip needs its own Start, because Stop does its work only on a running service. The
    // trip planned without flow goes first and must still be routed at the end.
    for (int32_t id : {without, withFlow}) {
        service.Start();
        service.Stop(id, 1);
    }
    EXPECT_FALSE(trips->GetTrip(withFlow)->IsRouted());
    EXPECT_FALSE(trips->GetTrip(withFlow)->PlannedWithFlow());
    EXPECT_TRUE(trips->GetTrip(without)->IsRouted());
    trips->DeleteTrip(withFlow);
    trips->DeleteTrip(without);
}

TEST_F(FlowTrafficServiceConcurrentTest, EnabledOrMigratedServiceStartsAtConstruction) {
    // Set before Service() is called, as the constructor decides from it whether to start.
    Set("FlowTrafficEnabled", 1);
    EXPECT_TRUE(Service().Running());
    delete m_service;
    m_service = nullptr;

    Set("FlowTrafficEnabled", 0);
    // The value 3 has the bits 1 and 2 set. The migration takes out bit 2 and leaves bit 1, hence
    // the 1 expected at the end.
    GetConfigStore()->SetInt("user\\Messenger", "EnabledServices", 3);
    GetRegionTables()->currentRegion.store(3);
    // This construction must also leave the earlier switch untouched, since the next one, in
    // region 4, starts from that same stored value.
    EXPECT_FALSE(Service().Running()) << "the earlier switch counts only in region 4";
    delete m_service;
    m_service = nullptr;
    GetRegionTables()->currentRegion.store(4);
    EXPECT_TRUE(Service().Running());
    EXPECT_EQ(GetConfigStore()->GetInt("Messenger", "EnabledServices"), 1) << "the earlier switch is cleared";
}

TEST_F(FlowTrafficServiceConcurrentTest, RouteFlowOnlyInRegionFourAndBoxesReplaceOnlyProperSubsets) {
    FlowTrafficService& service = HeldService();
    CTrip trip(1);
    GetRegionTables()->currentRegion.store(3);
    EXPECT_EQ(service.RequestRouteFlow(1, -1, 8191, 0), 0);
    GetRegionTables()->currentRegion.store(4);

    CDynArray<uint32_t> grids(4);
    grids.Append(1);
    const int32_t all = FlowRequestKind::kAll;
    // The mask alone decides what is replaced. 3 lies within 7 and is smaller, so the second
    // request takes the first one's place and one is left. The second 7 equals the first and both
    // stay, making two. 9 shares only bit 0 with 7, so nothing goes and there are three.
    ASSERT_EQ(service.RequestBoxFlow(grids, 0, 0, 10, 10, 3), 1);
    ASSERT_EQ(service.RequestBoxFlow(grids, 50, 50, 60, 60, 7), 1);
    EXPECT_EQ(service.CountPending(all, false), 1) << "mask 3 is a proper subset of 7, whatever the area";
    ASSERT_EQ(service.RequestBoxFlow(grids, 0, 0, 10, 10, 7), 1);
    EXPECT_EQ(service.CountPending(all, false), 2) << "an equal mask is no subset";
    ASSERT_EQ(service.RequestBoxFlow(grids, 0, 0, 10, 10, 9), 1);
    EXPECT_EQ(service.CountPending(all, false), 3) << "7 is not within 9";

    // A route request empties the queue of everything but cleanup requests.
    service.QueueCleanup();
    // The three box requests go, and the cleanup request and the new route request remain, which
    // makes two. Asking for the route also disarms the countdown to the next route request.
    EXPECT_EQ(service.RequestRouteFlow(1, -1, 8191, 0), 1);
    EXPECT_EQ(service.CountPending(FlowRequestKind::kAll, false), 2);
    EXPECT_EQ(service.RouteRerequestCountdown(), -1);
    EXPECT_EQ(service.RouteTripId(), 1);
}

TEST_F(FlowTrafficServiceConcurrentTest, RecentGridsAreDroppedByMaskAndAge) {
    FlowTrafficService& service = HeldService();
    CDynArray<uint32_t> all127(2), all7(2);
    all127.Append(1);
    all7.Append(2);
    // Asking is enough for a grid to count as recent. With the worker held, neither request is
    // ever answered.
    service.RequestBoxFlow(all127, 0, 0, 1, 1, 127);
    service.RequestBoxFlow(all7, 0, 0, 1, 1, 7);
    m_clock.SetUtcSeconds(1766145600 + 180);

    // A grid is dropped when the mask wanted now lies within the mask asked for before. Grid 2 was
    // asked for with 7, so 7 is covered but 127 wants more and keeps it. Grid 3 was not asked for
    // at all.
    struct Case {
        uint32_t grid;
        uint8_t mask;
        bool dropped;
    } cases[] = {{1, 7, true}, {1, 127, true}, {2, 127, false}, {2, 7, true}, {3, 1, false}};
    for (const Case& c : cases) {
        CDynArray<uint32_t> list(4);
        CDynArray<uint64_t> parallel(4);
        // Grid 9 was not asked for and stays in front in every case. With 90 as its partner, it
        // shows that both lists lose the same position.
        list.Append(9);
        list.Append(c.grid);
        parallel.Append(90);
        parallel.Append(uint64_t(c.grid) * 10);
        service.DropRecentGrids(list, c.mask, &parallel);
        ASSERT_EQ(list.Count(), c.dropped ? 1u : 2u) << c.grid << " mask " << int(c.mask);
        EXPECT_EQ(parallel.Count(), list.Count());
        EXPECT_EQ(list[0], 9u);
        EXPECT_EQ(parallel[0], 90u);
    }
    CDynArray<uint32_t> list(2);
    CDynArray<uint64_t> shorter(2);
    list.Append(1);
    // Grid 1 with mask 7 would be dropped by its age and mask. It stays because the parallel list
    // has no entries while this one has one, so removing by position could not keep them in step.
    service.DropRecentGrids(list, 7, &shorter);
    EXPECT_EQ(list.Count(), 1u) << "a parallel list of another length changes nothing";

    m_clock.SetUtcSeconds(1766145600 + 301);
    // The same list without a parallel one is accepted, so this time it is the age of 301 seconds
    // that keeps the grid.
    service.DropRecentGrids(list, 7, nullptr);
    EXPECT_EQ(list.Count(), 1u) << "older than the override life";

    // A cancelled box lets its grid be asked for again at once.
    m_clock.SetUtcSeconds(1766145600);
    service.RequestBoxFlow(all7, 0, 0, 1, 1, 7);
    // Both box requests for grid 2 are still queued here. Cancelling has to forget that the grid
    // was asked for as well as remove the requests; otherwise the check below would drop it, as it
    // did for mask 7 above.
    service.CancelQueued(FlowRequestKind::kBox);
    CDynArray<uint32_t> again(2);
    again.Append(2);
    service.DropRecentGrids(again, 7, nullptr);
    EXPECT_EQ(again.Count(), 1u);
}

TEST_F(FlowTrafficServiceConcurrentTest, RouteCodesFollowThePositionAndTheBudget) {
    FlowTrafficService& service = Service();
    CTrip trip(1);
    // Lengths are in thousandths of a mile, so the first leg is 3 and 2 miles long and the second
    // 1 and 1. The leg boundary falls between two links that share the key "950+00004".
    const std::vector<std::vector<std::pair<std::pair<uint32_t, uint16_t>, uint32_t>>> legs = {
        {{{1, 0}, 3000}, {{2, 1}, 2000}}, {{{2, 2}, 1000}, {{kLevel1, 1}, 1000}}};
    for (int i = 0; i < 3; ++i) {
        StopRecord stop;
        ResetStopRecord(&stop);
        stop.Latitude = 43730000 + i * 1000;
        stop.Longitude = 7420000;
        trip.AppendStop(stop);
    }
    for (size_t l = 0; l < legs.size(); ++l) {
        RouteLeg* leg = HeapNew<RouteLeg>(nullptr, nullptr);
        for (auto& s : legs[l]) {
            RouteSegment segment{};
            segment.gridId = s.first.first;
            segment.link = s.first.second;
            segment.linkLength = s.second;
            leg->AppendSegment(segment, false);
        }
        trip.SetLeg(int32_t(l), leg);
    }
    const auto codes = [&](int32_t budget, int32_t grid, uint16_t link) {
        CDynArray<FlowTmcCode> out(8);
        // A budget of -1 means no limit, otherwise it is in miles. Grid and link give the position
        // from which the route still counts.
        service.CollectRouteTmcCodes(&trip, budget, grid, link, out);
        std::vector<std::string> texts;
        for (uint32_t i = 0; i < out.Count(); ++i)
            texts.emplace_back(out[i].text);
        return texts;
    };
    EXPECT_TRUE(codes(-1, -1, 8191).empty()) << "nothing before the route is calculated";
    trip.SetRouted(true);
    // The codes come sorted by text and without repeats: "950+00004" is met on two segments and
    // listed once. Grid 1 link 0 gives both its plus and its minus key, and plus sorts before
    // minus.
    const std::vector<std::string> every = {"950+00001", "950+00002", "950+00004", "950-00001"};
    EXPECT_EQ(codes(-1, -1, 8191), every);
    EXPECT_EQ(codes(-1, 99, 0), every) << "a position on no leg: each leg from its start";
    // Starting at grid 2 link 1 leaves the first segment behind, and with it both keys of grid 1
    // link 0. The second leg is still included.
    EXPECT_EQ(codes(-1, 2, 1), (std::vector<std::string>{"950+00002", "950+00004"}));
    // The first segment's 3000 use up the 3 miles, so neither the rest of that leg nor the second
    // leg adds a code. Two codes come from the one segment, one for each direction.
    EXPECT_EQ(codes(3, -1, 8191), (std::vector<std::string>{"950+00001", "950-00001"}))
        << "3 miles: one segment";
    EXPECT_TRUE(codes(0, -1, 8191).empty());
}

TEST_F(FlowTrafficServiceConcurrentTest, FlowAnswersBecomeOverridesByTheRules) {
    FlowTrafficService& service = HeldService();
    FlowOverrideWriter& writer = service.Writer();
    {
        Answer answer;
        answer.Add("950+00001", 20, 50); // grid 1 link 0, positive
        answer.Add("950-00001", 40, 50); // its negative direction
        answer.Add("950+0000", 1, 50);   // 8 characters
        // Its first nine characters are a known key. If it were cut to that length instead of
        // skipped, grid 2 would gain records and the count of three at the end of this block would
        // not hold.
        answer.Add("950+000040", 1, 50); // 10 characters
        answer.Add(nullptr, 1, 50);
        // 300 would be 3000 tenths. The stored speed stops at 2550, which is 255.
        answer.Add("950+00002", 300, 400); // level 1 at 0x40000000, capped
        answer.Add("950+00003", 10, 50);   // level 1 without the layer bit
        answer.Add("950+00005", -5, 50);   // negative speed: closed
        FlowBoxRequest request;
        // This mask lets level 1 through but not level 0. The mask 0x7F further down takes in
        // both, and only then does grid 1 change.
        request.frcMask = 0x07;
        EXPECT_EQ(service.StoreFlowResults(request, answer.Results(), writer, false), 1);
        EXPECT_EQ(ReadBack(1, 0).b1, kFreeTenths) << "mask 7 leaves level 0 alone";
        const LinkTravelTimeRecord level1 = ReadBack(kLevel1, 1);
        EXPECT_EQ(level1.b1, 2550);
        EXPECT_EQ(level1.a1, 2550);
        EXPECT_EQ(ReadBack(kLevel1Plain, 0).b1, kFreeTenths);
        EXPECT_EQ(FlowClass(ReadBack(kLevel1Layer, 0), 1), TravelTime::kClassClosed);

        FlowBoxRequest everything;
        // A fresh request, because the records gathered by a conversion are kept in the request
        // itself.
        everything.frcMask = 0x7F;
        EXPECT_EQ(service.StoreFlowResults(everything, answer.Results(), writer, true), 1);
        const LinkTravelTimeRecord both = ReadBack(1, 0);
        EXPECT_EQ(both.b1, 200);
        EXPECT_EQ(both.b0, 400) << "two directions, one record";
        EXPECT_EQ(FlowClass(both, 1), TravelTime::kClassLight);
        EXPECT_EQ(FlowClass(both, 0), TravelTime::kClassFree);
        EXPECT_EQ(everything.records.Count(), 3u) << "grid 1 link 0, level 1, the layer grid";
    }
    // Up to 2500 flows all are converted. Above that, a flow is dropped when its speed is over 70
    // percent of the reference speed. With a reference of 70 the limit is 49, so 50 goes at 2501
    // flows while 49 stays in both rounds.
    for (const int32_t flows : {2500, 2501}) {
        Answer answer;
        answer.Add("950+00004", 50, 70); // 70 x 70 / 100 = 49 < 50
        answer.Add("950+00001", 49, 70);
        // The link table does not have this key, so these flows produce no override and serve only
        // to bring the total to exactly the wanted number.
        for (int32_t i = 2; i < flows; ++i)
            answer.Add("999+99999", 1, 2, NAN);
        FlowRouteRequest request;
        ASSERT_EQ(service.StoreFlowResults(request, answer.Results(), writer, true), 1);
        const bool kept50 = ReadBack(2, 1).b1 == 500;
        EXPECT_EQ(kept50, flows == 2500) << flows << " flows";
        EXPECT_EQ(ReadBack(1, 0).b1, 490) << flows << " flows";
        // Stopping removes the overrides of this round; otherwise the 500 stored with 2500 flows
        // would still be read in the second round. The worker has to be paused again after the
        // restart.
        service.Stop(-1, 1);
        service.Start();
        service.Worker().Pause();
    }
}

TEST_F(FlowTrafficServiceConcurrentTest, AConversionBrokenOffGoesOnWhereItStopped) {
    FlowTrafficService& service = HeldService();
    FlowOverrideWriter& writer = service.Writer();
    Answer answer;
    // The speeds rise from 10 to 29. All flows share one key except number 16, which is the first
    // one after the break and has a speed of 26.
    for (int i = 0; i < 20; ++i)
        answer.Add(i == 16 ? "950+00004" : "950+00001", 10 + i, 50);
    struct Abort {
        int calls = 0;
    } abort;
    // The hook is a plain function pointer, so the counter travels in the context. Testing for
    // exactly 2 makes the abort happen once, and the second conversion runs through although it
    // goes on counting.
    service.SetYieldHook(
        [](FlowTrafficService& s, void* context) {
            if (++static_cast<Abort*>(context)->calls == 2) s.RequestAbort();
        },
        &abort);
    FlowRouteRequest request;
    EXPECT_EQ(service.StoreFlowResults(request, answer.Results(), writer, true), 0);
    EXPECT_EQ(request.resumeIndex, 16) << "the second yield is after flow 15";
    EXPECT_EQ(ReadBack(1, 0).b1, kFreeTenths) << "nothing written before the end";
    // Passing the same request matters, as it carries both the resume index and the records
    // gathered so far. Flow 0 with speed 10 is read only in the first run, yet it supplies the 100
    // expected below.
    EXPECT_EQ(service.StoreFlowResults(request, answer.Results(), writer, true), 1);
    EXPECT_EQ(request.resumeIndex, 0);
    EXPECT_EQ(ReadBack(1, 0).b1, 100)
        << "the slowest first: records of one link and direction keep the first";
    EXPECT_EQ(ReadBack(2, 1).b1, 260) << "a flow after the break";
}

TEST_F(FlowTrafficServiceConcurrentTest, BoxFlowExpiresRouteFlowStays) {
    FlowTrafficService& service = HeldService();
    FlowOverrideWriter& writer = service.Writer();
    Notices notices;
    Answer boxAnswer;
    boxAnswer.Add("950+00004", 20, 50);
    FlowBoxRequest box;
    box.frcMask = 127;
    box.grids.Append(2);
    // Asked for now (the request stays queued behind the held worker), answered below.
    ASSERT_EQ(service.RequestBoxFlow(box.grids, 0, 0, 1, 1, 127), 1);
    ASSERT_EQ(service.StoreFlowResults(box, boxAnswer.Results(), writer, true), 1);
    service.MarkBoxGridsAnswered(box);
    Answer routeAnswer;
    routeAnswer.Add("950+00001", 20, 50);
    FlowRouteRequest route;
    ASSERT_EQ(service.StoreFlowResults(route, routeAnswer.Results(), writer, true), 1);
    service.MarkRouteGridsAnswered(route);
    {
        // The entry is used only while the set's lock is held, and the block gives the lock back
        // before the expiry pass runs.
        CLockGuard hold(service.GridSet());
        const FlowGridEntry* entry = service.GridSet().Find(2);
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->holdsBoxFlow);
        EXPECT_EQ(entry->frcMask, 127);
    }
    service.RunGriddedExpiry();
    EXPECT_EQ(ReadBack(2, 1).b1, 200) << "young box flow stays";
    EXPECT_EQ(notices.Count(FlowNotice::kGridsRemoved), 0);

    m_clock.SetUtcSeconds(1766145600 + 360);
    service.RunGriddedExpiry();
    EXPECT_EQ(ReadBack(2, 1).b1, kFreeTenths) << "six minutes old";
    EXPECT_EQ(ReadBack(1, 0).b1, 200) << "route flow never expires by time";
    EXPECT_EQ(notices.Count(FlowNotice::kGridsRemoved), 1);
    // Expiry notes the grids whose overrides it removed. Refreshing empties that note, and
    // ChangedGrids replaces the caller's list rather than adding to it, so the second call leaves
    // none.
    CDynArray<uint32_t> changed(2);
    service.ChangedGrids(changed);
    ASSERT_EQ(changed.Count(), 1u);
    EXPECT_EQ(changed[0], 2u);
    service.RefreshChangedGrids();
    service.ChangedGrids(changed);
    EXPECT_EQ(changed.Count(), 0u);
}

TEST_F(FlowTrafficServiceConcurrentTest, TheCalculationEventCancelsOnlyTheRouteTripsDetours) {
    FlowTrafficService& service = HeldService();
    ASSERT_EQ(service.RequestRouteFlow(5, -1, 8191, 0), 1);
    ASSERT_EQ(service.RouteTripId(), 5);
    service.QueueRequest(HeapNew<FlowDetourRequest>());
    // The payload lives on the stack, which works because the event is handled before Send
    // returns. The counts can be checked right afterwards for the same reason.
    const auto send = [](uint32_t phase, uint32_t trip) {
        CodeValueEventPayload payload(phase, trip);
        GetEventBus()->Send(kEventTripCalculation, &payload);
    };
    // Each of these two events meets only half of the condition: phase 0 for another trip, then
    // another phase for the route's trip. The queue keeps both requests until phase 0 and trip 5
    // come together.
    send(0, 6);
    send(1, 5);
    EXPECT_EQ(service.CountPending(FlowRequestKind::kAll, false), 2);
    send(0, 5);
    EXPECT_EQ(service.CountPending(FlowRequestKind::kAll, false), 1) << "the route request stays";
}

TEST_F(FlowTrafficServiceConcurrentTest, TheTickCountsDownAndQueuesTheCleanup) {
    Set("GriddedFlowCleanupSecs", 2);
    FlowTrafficService& service = HeldService();
    service.ArmRouteRerequest();
    service.StartCleanupCountdownIfIdle();
    EXPECT_EQ(service.GriddedCleanupCountdown(), 2);
    service.SetRouteRerequestCountdown(2);
    // The route countdown goes 2, 1, 0 and stays there. The cleanup countdown goes from 2 to 1,
    // runs out on the second tick, where it queues the cleanup and starts again at 2, and is at 1
    // after the third.
    service.OnTick();
    EXPECT_EQ(service.RouteRerequestCountdown(), 1);
    EXPECT_EQ(service.CountPending(FlowRequestKind::kCleanup, false), 0);
    service.OnTick();
    service.OnTick();
    EXPECT_EQ(service.RouteRerequestCountdown(), 0) << "it stays at 0 for the driving screen";
    EXPECT_EQ(service.CountPending(FlowRequestKind::kCleanup, false), 1);
    EXPECT_EQ(service.GriddedCleanupCountdown(), 1) << "restarted while running";
}

// ---- against a canned peer ----

std::string Envelope(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap:Envelope "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>" +
           body + "</soap:Body></soap:Envelope>";
}

const char kBoxReply[] =
    "<TrafficFlowBoxResponse xmlns=\"http://services.trovela.invalid/TrovelaWebService/\">"
    "<TrafficFlowBoxResult Time=\"now\"><Flows Spd=\"10\" RefSpd=\"50\" Tmc=\"950+00004\" Len=\"0.5\"/>"
    "</TrafficFlowBoxResult></TrafficFlowBoxResponse>";
const char kFaultReply[] = "<soap:Fault><faultcode>soap:Client</faultcode><faultstring>Authentication failed"
                           "</faultstring></soap:Fault>";

TEST_F(FlowTrafficServiceConcurrentTest, BoxRequestsGoToTheLiveServiceAndReportAsTheyEnd) {
    testsupport::HttpTestServer peer;
    ASSERT_TRUE(peer.IsRunning());
    peer.Serve("/ok", {Envelope(kBoxReply), "", 200, true, false, testsupport::HttpTestServer::kWholeBody,
                       "text/xml; charset=utf-8"});
    // Status 500 goes with a SOAP 1.1 fault, so the client has to read the fault from a reply that
    // HTTP already marks as failed.
    peer.Serve("/fault", {Envelope(kFaultReply), "", 500, true, false,
                          testsupport::HttpTestServer::kWholeBody, "text/xml; charset=utf-8"});
    Set("UseBoxSnapshot", 1);
    // The failing case expects the error notification, so errors must not be suppressed.
    Set("SuppressFlowErrors", 0);
    GetConfigStore()->SetString("user\\TrovelaWebService", "Username", "driver");
    FlowTrafficService& service = HeldService();
    FlowOverrideWriter& writer = service.Writer();
    Notices notices;

    // The order of the cases matters. The first runs before an endpoint has been set and must fail
    // without a call or a notification. The call counts are running totals of the peer, not calls
    // per case.
    struct Case {
        const char* path;
        int32_t result;
        std::vector<uint32_t> notices;
        size_t calls;
    } cases[] = {
        {nullptr, -1, {}, 0},
        {"/fault", -1, {108, 106, 71}, 1},
        {"/ok", 1, {108, 106, 109}, 2},
    };
    for (const Case& c : cases) {
        if (c.path)
            GetConfigStore()->SetString("user\\FlowTraffic", "SoapEndpointUrl", peer.Url(c.path).c_str());
        notices.seen.clear();
        FlowBoxRequest request;
        // The request is run directly on this thread instead of going through the queue, so the
        // test fills in the service itself.
        request.service = &service;
        request.grids.Append(2);
        request.frcMask = 127;
        EXPECT_EQ(request.Execute(writer), c.result) << (c.path ? c.path : "no endpoint");
        EXPECT_EQ(peer.RequestCount(), c.calls);
        std::vector<uint32_t> codes;
        for (auto& [code, value] : notices.Seen()) {
            codes.push_back(code);
            if (code == FlowNotice::kError) EXPECT_NE(value, 0) << "the runtime's error number";
        }
        EXPECT_EQ(codes, c.notices) << (c.path ? c.path : "no endpoint");
        for (auto& [code, value] : notices.Seen())
            if (code == FlowNotice::kRequestEnded || code == FlowNotice::kBoxDone) EXPECT_EQ(value, c.result);
    }
    // The last request is the one that went to "/ok".
    const std::string body = peer.Requests().back().body;
    EXPECT_NE(body.find("snapshotId=\"0\""), std::string::npos) << "SnapshotID -1 is not sent";
    EXPECT_NE(body.find("units=\"English\""), std::string::npos);
    EXPECT_NE(body.find("<qor3:Username>driver</qor3:Username>"), std::string::npos) << body;
    EXPECT_EQ(ReadBack(2, 1).b1, 100);
    CLockGuard hold(service.GridSet());
    const FlowGridEntry* entry = service.GridSet().Find(2);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->holdsBoxFlow);
    // This request did not pass through RequestBoxFlow, so running it must have noted the time for
    // the grid.
    EXPECT_NE(entry->requestedAt.time, kPackedUnset);
    EXPECT_EQ(service.GriddedCleanupCountdown(), 300) << "the first box answer starts the expiry passes";
}

TEST_F(FlowTrafficServiceConcurrentTest, BarsFollowTheFlowOfTheRouteAhead) {
    FlowTrafficService& service = HeldService();
    Answer answer;
    answer.Add("950+00001", 50, 50); // grid 1 link 0 driven forward: free
    answer.Add("950+00004", 10, 50); // grid 2 link 1 forward: heavy; link 2 forward: as the map has it, free
    FlowRouteRequest stored;
    ASSERT_EQ(service.StoreFlowResults(stored, answer.Results(), service.Writer(), true), 1);
    TripManager* trips = Trip_GetManager();
    const int32_t id = trips->CreateTrip();
    CTrip* trip = trips->GetTrip(id);
    for (int i = 0; i < 2; ++i) {
        StopRecord stop;
        ResetStopRecord(&stop);
        trip->AppendStop(stop);
    }
    struct Piece {
        uint32_t grid;
        uint16_t link;
        uint32_t length;
        bool forward;
    };
    // Calling this again replaces leg 0, which lets one trip serve several routes within the test.
    const auto route = [&](const std::vector<Piece>& pieces) {
        RouteLeg* leg = HeapNew<RouteLeg>(nullptr, nullptr);
        for (const Piece& p : pieces) {
            RouteSegment segment{};
            segment.gridId = p.grid;
            segment.link = p.link;
            segment.linkLength = p.length;
            segment.entryPosition = 0;
            segment.exitPosition = 10000;
            segment.forward = p.forward;
            leg->AppendSegment(segment, false);
        }
        trip->SetLeg(0, leg);
        trip->SetRouted(true);
    };
    Set("FlowBarNormalizeTo", 3);
    route({{1, 0, 3000, true}, {2, 1, 1000, true}, {2, 2, 2000, true}});
    Notices notices;
    service.BuildRouteFlowBars(id, -1, 8191, 0);
    // Three bars over 6000 are 2000 long each. The second covers the last 1000 of the free link
    // and the 1000 of the heavy one, and takes the worse level. Level 1 is heavy and 3 is free.
    EXPECT_EQ(Flat(service.Bars()),
              (std::vector<std::vector<int32_t>>{{2000, 2000, 3}, {2000, 4000, 1}, {2000, 6000, 3}}));
    EXPECT_EQ(service.BarTotal(), 6000);
    EXPECT_EQ(notices.barEvents, 1);

    // From a quarter of the way into the heavy link on: 0.75 mile of it, then the free 2 miles; the
    // heavy level holds for every group the free segment fills in one go.
    service.BuildRouteFlowBars(id, 2, 1, 0.75f);
    // Ahead lie 750 of the heavy link and 2000 of the free one, 2750 in all, split into 917, 917
    // and 916. End positions count from the route's start: the position is 6000 less 2750, which
    // is 3250, so the first bar ends at 4167.
    EXPECT_EQ(Flat(service.Bars()),
              (std::vector<std::vector<int32_t>>{{917, 4167, 1}, {917, 5084, 1}, {916, 6000, 3}}));

    // Guidance drops the bars passed.
    notices.barEvents = 0;
    // The first bar ends at 4167, so at 4000 none has been passed. This call removes nothing and
    // sends no bar event, which is why the count below is 1.
    EXPECT_EQ(service.TrimPassedBars(4000), 0);
    // The argument is the distance left in miles: 6 less 0.9 is 5.1, or 5100, which is past the
    // second bar's end at 5084.
    EXPECT_EQ(service.TrimPassedBarsAt(0.9), 2) << "5.1 of 6 miles travelled";
    EXPECT_EQ(Flat(service.Bars()), (std::vector<std::vector<int32_t>>{{916, 6000, 3}}));
    EXPECT_EQ(service.BarTotal(), 916);
    EXPECT_EQ(notices.barEvents, 1);

    // No bars: no look-ahead, or nothing ahead holds flow (a quarter of the last link, no flow there).
    Set("FlowRouteLookAheadMiles", 0);
    service.BuildRouteFlowBars(id, -1, 8191, 0);
    EXPECT_EQ(service.Bars().Count(), 0u);
    Set("FlowRouteLookAheadMiles", 60);
    route({{1, 0, 3000, true}, {3, 7, 1000, true}}); // grid 3 has no record of link 7
    service.BuildRouteFlowBars(id, 3, 7, 0.25f);
    EXPECT_EQ(service.Bars().Count(), 0u);
    EXPECT_EQ(service.BarTotal(), 0);
    // An unknown trip also clears the bars and sends the event. With the one from trimming, the
    // three builds since then make four.
    service.BuildRouteFlowBars(999, -1, 8191, 0);
    EXPECT_EQ(service.Bars().Count(), 0u);
    EXPECT_EQ(notices.barEvents, 4) << "event 134 every time";
    trips->DeleteTrip(id);
}

TEST_F(FlowTrafficServiceConcurrentTest, DetourTimesAndTheSearchsEnds) {
    // Turns minutes into thousandths of an hour, the unit of the route times: 10 times 1000 / 60
    // is 166.67, cut to 166.
    EXPECT_EQ(FlowTrafficService::DetourThreshold(10), 166);
    FlowTrafficService& service = HeldService();
    Answer answer;
    answer.Add("950+00001", 10, 50);  // grid 1 link 0: 10 mph measured
    // 250 stays below the cap of 255, so the case tests the comparison with the free time and not
    // the cap.
    answer.Add("950+00002", 250, 50); // level 1 link 1: faster than any profile speed
    FlowRouteRequest stored;
    ASSERT_EQ(service.StoreFlowResults(stored, answer.Results(), service.Writer(), true), 1);
    TripManager* trips = Trip_GetManager();
    const int32_t id = trips->CreateTrip();
    CTrip* trip = trips->GetTrip(id);
    for (int i = 0; i < 2; ++i) {
        StopRecord stop;
        ResetStopRecord(&stop);
        trip->AppendStop(stop);
    }
    const auto route = [&](uint32_t grid, uint16_t link) {
        RouteLeg* leg = HeapNew<RouteLeg>(nullptr, nullptr);
        RouteSegment segment{};
        segment.gridId = grid;
        segment.link = link;
        segment.linkLength = 10000;
        segment.exitPosition = 10000;
        segment.forward = 1;
        segment.roadClass = 2;
        segment.linkTime = 200;
        leg->AppendSegment(segment, false);
        trip->SetLeg(0, leg);
        trip->SetRouted(true);
    };
    uint32_t free = 0, flow = 0;
    route(1, 0);
    ASSERT_EQ(service.ComputeRouteTimes(id, -1, 8191, 0, &free, &flow), 1);
    EXPECT_GT(free, 0u);
    // 10 miles at 10 mph take one hour, which is 1000 in thousandths of an hour.
    EXPECT_EQ(flow, 1000u) << "10 miles at 10 mph";
    route(kLevel1, 1);
    ASSERT_EQ(service.ComputeRouteTimes(id, -1, 8191, 0, &free, &flow), 1);
    EXPECT_EQ(flow, free) << "flow faster than the profile is raised to the free time";
    int32_t minutes = 0;
    EXPECT_EQ(service.RemainingRouteMinutes(id, -1, 8191, &minutes), 1);
    // The 200 given as linkTime is a fifth of an hour, which is 12 minutes.
    EXPECT_EQ(minutes, 12);
    EXPECT_EQ(service.ComputeRouteTimes(999, -1, 8191, 0, &free, &flow), 0);

    // No detour trip: nothing runs.
    const RouteSignature current = trip->GetLeg(0)->GetSignature();
    EXPECT_EQ(service.SearchFlowDetour(current, 100, 200, -1, 8191, 0, nullptr), 0);
    EXPECT_EQ(service.DetourState(), FlowTrafficService::kDetourIdle);
    // Accepting without a detour found changes nothing.
    ASSERT_EQ(service.CreateDetourTrip(id), 1);
    const int32_t detour = service.DetourTripId();
    ASSERT_GE(detour, 0);
    // The refusal must leave things as they were: the detour trip still exists for a later search,
    // and the original trip keeps its route.
    EXPECT_EQ(service.AcceptFlowDetour(id, -1, 8191, 0), 0);
    EXPECT_EQ(service.DetourTripId(), detour);
    EXPECT_TRUE(trips->GetTrip(id)->IsRouted());

    // A current flow time the detour cannot beat by the threshold: state 1 after the first pass.
    EXPECT_EQ(service.SearchFlowDetour(current, 100, 100, -1, 8191, 0, nullptr), 0);
    EXPECT_EQ(service.DetourState(), FlowTrafficService::kDetourNone);
    // A search that ends without a detour deletes the trip it worked on and resets the id, so a
    // new one has to be created before the next search.
    EXPECT_EQ(service.DetourTripId(), -1);
    EXPECT_EQ(trips->GetTrip(detour), nullptr) << "the detour trip is deleted";
    EXPECT_TRUE(service.DetourDone().IsSet());

    // Cancelled: state 0, the trip deleted, the search's end told.
    ASSERT_EQ(service.CreateDetourTrip(id), 1);
    const int32_t cancelledTrip = service.DetourTripId();
    ProgressHandle cancel;
    cancel.Copy(nullptr);
    // Cancelled before the search begins, so the outcome does not depend on timing.
    cancel.Cancel();
    EXPECT_EQ(service.SearchFlowDetour(current, 100, 5000, -1, 8191, 0, &cancel), 0);
    EXPECT_EQ(service.DetourState(), FlowTrafficService::kDetourIdle);
    EXPECT_EQ(trips->GetTrip(cancelledTrip), nullptr);
    // The end is signalled after a cancelled search too, so that code waiting for it does not wait
    // forever.
    EXPECT_TRUE(service.DetourDone().IsSet());
    trips->DeleteTrip(id);
}

const char kRouteReply[] =
    "<TrafficFlowRouteResponse xmlns=\"http://services.trovela.invalid/TrovelaWebService/\">"
    "<TrafficFlowRouteResult Time=\"now\"><Flows Spd=\"15\" RefSpd=\"50\" Tmc=\"950+00004\" Len=\"0.5\"/>"
    "</TrafficFlowRouteResult></TrafficFlowRouteResponse>";

TEST_F(FlowTrafficServiceConcurrentTest, TheWorkerAsksForTheRoutesFlowAndArmsTheNextRequest) {
    testsupport::HttpTestServer peer;
    ASSERT_TRUE(peer.IsRunning());
    peer.Serve("/route", {Envelope(kRouteReply), "", 200, true, false,
                          testsupport::HttpTestServer::kWholeBody, "text/xml; charset=utf-8"});
    // The worker runs freely in this test, so the endpoint, the trip and its route are in place
    // before the request is queued.
    GetConfigStore()->SetString("user\\FlowTraffic", "SoapEndpointUrl", peer.Url("/route").c_str());
    TripManager* trips = Trip_GetManager();
    ASSERT_NE(trips, nullptr);
    const int32_t id = trips->CreateTrip();
    CTrip* trip = trips->GetTrip(id);
    ASSERT_NE(trip, nullptr);
    for (int i = 0; i < 2; ++i) {
        StopRecord stop;
        ResetStopRecord(&stop);
        stop.Latitude = 43730000 + i * 1000;
        stop.Longitude = 7420000;
        trip->AppendStop(stop);
    }
    RouteLeg* leg = HeapNew<RouteLeg>(nullptr, nullptr);
    RouteSegment segment{};
    segment.gridId = 2;
    segment.link = 1;
    segment.linkLength = 500;
    leg->AppendSegment(segment, false);
    trip->SetLeg(0, leg);
    trip->SetRouted(true);

    Notices notices;
    FlowTrafficService& service = Service();
    service.Start();
    GetRegionTables()->currentRegion.store(4);
    ASSERT_EQ(service.RequestRouteFlow(id, -1, 8191, 0), 1);
    // The answer is fetched and stored on the worker's thread. Peer, overrides and countdown are
    // looked at only after these notifications have arrived.
    ASSERT_TRUE(notices.WaitFor(FlowNotice::kRouteDone));
    EXPECT_TRUE(notices.WaitFor(FlowNotice::kRequestEnded));
    ASSERT_EQ(peer.RequestCount(), 1u);
    EXPECT_NE(peer.Requests()[0].body.find("950+00004"), std::string::npos) << "the route's key is asked for";
    // The canned speed of 15 in tenths, which shows that the route's answer reached the map data.
    EXPECT_EQ(ReadBack(2, 1).b1, 150);
    EXPECT_EQ(service.RouteRerequestCountdown(), 300);
    {
        CLockGuard hold(service.GridSet());
        const FlowGridEntry* entry = service.GridSet().Find(2);
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->holdsRouteFlow);
    }
    // Stopped while the trip still exists, as the service's route request and countdown belong to
    // it.
    service.Stop(id, 1);
    trips->DeleteTrip(id);
}

} // namespace

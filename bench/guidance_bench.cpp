// The navigator's re-route from the vehicle's place (StartReroute: the start stop from the matched fix,
// the route-less copy swapped into the trip manager, CTrip::RunRoute, the directions, then the swap
// back on the next state update) over the Monaco extract imported by the map-set importer, from 200
// off-route places: on each of the first random pairs (bench::RandomPairs) that route, the vehicle has
// left the route at its middle junction onto another road. Beside it Routino's route for the same
// pair, from the off-route place to the destination, between the points it snapped before (ours
// starts from the matched fix and ends at the stop snapped before: neither snaps in the timed loop). And
// Navigator::TrackManeuvers, a fix located on the route's maneuvers, over the fixes of one route.
// At the end the run prints "reroute/routino = <ratio>" (wall time).
// And the whole guidance tick per fix over a simulated drive across Monaco (the Stade Louis II to the
// Casino, fed to the GPS store as the drive tool feeds it), with the stages of a fix timed apart on the
// same fix after its tick: matching it to the roads again, locating it on the route, the driving
// screen's texts and the instruction engine. No outside library runs a guidance tick: the goal is the
// 100 ms period the tick must fit (mean under 1 ms, worst, a re-route included, under 100 ms), printed
// as "tick mean = <us>, max = <us>"; the drive takes a detour off the navigator's route, so that a
// re-route runs inside it. BM_NoisyDriveTick/0 and /1 run the whole tick over drives of
// Monaco (the same trip) and Liechtenstein (Balzers to Schaan) with 10 m of receiver noise
// (testsupport/NoisyTrack.h, correlation 0.95, seed 1), printed as "noisy <place>: tick mean = <us>,
// max = <us>, reroutes <n>".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ImportedSetBench.h"
#include "MapSetBench.h"
#include "PairedRatios.h"
#include "gpsdata/GPSData.h"
#include "gpsdata/GpsSimulator.h"
#include "grid/GridModule.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceSpeech.h"
#include "guidance/GuidanceState.h"
#include "guidance/Navigator.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "platform/kernel/Clock.h"
#include "link/ConnectedLinks.h"
#include "link/LinkEnds.h"
#include "link/NearestLink.h"
#include "region/RegionTables.h"
#include "routino_reference.h"
#include "testsupport/NoisyTrack.h"
#include "trip/CTrip.h"
#include "trip/TripGrid.h"
#include "trip/directions/TripDirections.h"
#include "trip/route/RouteLeg.h"

namespace {

constexpr size_t kPairs = 1000;
constexpr size_t kPlaces = 200;
constexpr uint64_t kCacheBytes = 1024ull << 20;
constexpr double kMicroDegrees = 1e6;
constexpr double kDrivingMph = 30.0;
// The tick must fit its 100 ms period: a mean under 1 ms, the worst, a re-route included, under 100 ms.
constexpr double kTickMeanGoalUs = 1000.0;
constexpr double kTickWorstGoalUs = 100000.0;
constexpr double kRerouteGoal = 1.5;
// The drive's detour: up to Monaco-Ville, off the navigator's route from the stadium to the casino, so
// that the vehicle leaves the route and the navigator re-routes inside the measured drive.
constexpr double kDetourLat = 43.7310, kDetourLon = 7.4215;

struct OffRoute {
    StopRecord start, end;
    PositionFix fix;
    bench::GeoPair fromFix; // the off-route place and the destination
};

struct Setting {
    mapbench::DataSet* map = nullptr;
    region::RegionTables tables;
    Navigator* navigator = nullptr;
    std::vector<OffRoute> places;
    std::vector<PositionFix> alongRoute; // fixes on one route, in driving order
    std::vector<StopRecord> alongStops;

    ~Setting() {
        if (navigator) GuidanceModule::Instance().Release();
        Trip_SetGridOpener(nullptr);
        Grid_SwapIndexes(nullptr);
        Grid_SwapDataMgr(nullptr);
    }
};

bool Snap(Setting& s, double lat, double lon, StopRecord* out) {
    ResetStopRecord(out);
    out->Latitude = int32_t(std::lround(lat * kMicroDegrees));
    out->Longitude = int32_t(std::lround(lon * kMicroDegrees));
    const NearestLinkSources sources{s.map->indexes.get(), s.map->manager.get(), &s.tables};
    return Link_GetNearestGridAndLinkDefault(*out, NearestLink::kLevel0, false, 0, false, sources) ==
           NearestLink::kFound;
}

bool RouteTrip(CTrip& trip, const StopRecord& a, const StopRecord& b) {
    trip.ClearStops();
    trip.AppendStop(a);
    trip.AppendStop(b);
    return trip.RunRoute(nullptr, false, false) == 0;
}

PositionFix FixOn(int32_t gridId, uint16_t link, GeoPoint at, int32_t direction, float fraction) {
    PositionFix fix(at.y / kMicroDegrees, at.x / kMicroDegrees, kDrivingMph, 0.0, 161226, 120000, nullptr);
    fix.match.gridId = gridId;
    fix.match.link = link;
    fix.match.x = at.x;
    fix.match.y = at.y;
    fix.match.direction = direction;
    fix.match.fraction = fraction;
    return fix;
}

// The place just past the middle junction of the route on a road the route does not take.
bool LeaveAtMiddle(const CTrip& trip, OffRoute* out) {
    const RouteLeg* leg = trip.GetLeg(0);
    const RouteSegment* segments = nullptr;
    const uint32_t n = leg ? leg->GetSegments(&segments) : 0;
    if (n < 3) return false;
    const RouteSegment& here = segments[n / 2];
    const RouteSegment& next = segments[n / 2 + 1];
    GeoPoint from{0, 0}, to{0, 0};
    uint16_t fromKey = 0, toKey = 0;
    if (!Link_GetEndPoints(here.gridId, here.link, &from, &to, &fromKey, &toKey)) return false;
    ConnectedLinkArray connected;
    Link_GetConnectedLinks(here.gridId, here.link, here.forward ? toKey : fromKey, connected, true);
    for (uint32_t i = 0; i < connected.Count(); ++i) {
        const ConnectedLink c = connected.At(i);
        if ((uint32_t(c.grid) == here.gridId && c.link == here.link) ||
            (uint32_t(c.grid) == next.gridId && c.link == next.link))
            continue;
        const GeoPoint at{c.near.x + (c.far.x - c.near.x) / 4, c.near.y + (c.far.y - c.near.y) / 4};
        out->fix = FixOn(c.grid, c.link, at, c.startsHere ? 1 : 0, c.startsHere ? 0.25f : 0.75f);
        return true;
    }
    return false;
}

Setting* Prepare() {
    static std::unique_ptr<Setting> setting = [] {
        auto s = std::make_unique<Setting>();
        s->map = mapbench::Serve("monaco", [] {
            std::string error;
            std::unique_ptr<mapbench::DataSet> set = mapbench::ImportMonaco("monaco", &error);
            if (!set) std::fprintf(stderr, "guidance_bench: Monaco not imported: %s\n", error.c_str());
            if (set) set->cacheBytes = kCacheBytes;
            return set;
        });
        if (s->map == nullptr) return std::unique_ptr<Setting>();
        s->tables.Load(region::RegionSettings::FromConfigStore());
        Grid_SwapIndexes(s->map->indexes.get());
        Grid_SwapDataMgr(s->map->manager.get());
        Trip_SetGridOpener(mapbench::OpenServed);
        GuidanceModule::Instance().AddRef();
        s->navigator = Guidance_GetNavigator();
        CTrip* trip = s->navigator ? s->navigator->GetTrip() : nullptr;
        if (trip == nullptr) return std::unique_ptr<Setting>();
        const std::vector<bench::GeoPair> pairs = bench::RandomPairs(kPairs);
        for (size_t i = 0; i < pairs.size() && s->places.size() < kPlaces; ++i) {
            OffRoute place;
            if (!Snap(*s, pairs[i].lat1, pairs[i].lon1, &place.start) ||
                !Snap(*s, pairs[i].lat2, pairs[i].lon2, &place.end) || !RouteTrip(*trip, place.start, place.end) ||
                !LeaveAtMiddle(*trip, &place))
                continue;
            place.fromFix = {place.fix.latitude, place.fix.longitude, pairs[i].lat2, pairs[i].lon2};
            if (s->alongRoute.empty()) {
                // The fixes of this route: one at the middle of every segment, driven as the route does.
                const RouteLeg* leg = trip->GetLeg(0);
                const RouteSegment* segments = nullptr;
                const uint32_t n = leg->GetSegments(&segments);
                for (uint32_t k = 0; k < n; ++k) {
                    GeoPoint from{0, 0}, to{0, 0};
                    uint16_t fromKey = 0, toKey = 0;
                    if (!Link_GetEndPoints(segments[k].gridId, segments[k].link, &from, &to, &fromKey, &toKey)) continue;
                    const float f = (segments[k].entryPosition + segments[k].exitPosition) / 20000.0f;
                    s->alongRoute.push_back(FixOn(int32_t(segments[k].gridId), segments[k].link,
                                                  {(from.x + to.x) / 2, (from.y + to.y) / 2},
                                                  segments[k].forward ? 1 : 0, f));
                }
                s->alongStops = {place.start, place.end};
            }
            s->places.push_back(place);
        }
        return s;
    }();
    return setting.get();
}

void BM_Reroute(benchmark::State& state) {
    Setting* s = Prepare();
    if (s == nullptr || s->places.empty()) {
        state.SkipWithError("Monaco is not available");
        return;
    }
    Navigator& navigator = *s->navigator;
    size_t i = 0, failed = 0;
    for (auto _ : state) {
        const OffRoute& place = s->places[i++ % s->places.size()];
        state.PauseTiming();
        CTrip* trip = navigator.GetTrip();
        trip->ClearStops();
        trip->AppendStop(place.start);
        trip->AppendStop(place.end);
        const int32_t status = navigator.GetDestinationStatus();
        state.ResumeTiming();
        navigator.StartReroute(place.fix, status, false);
        if (navigator.UpdateRerouteState(status) != Navigator::kRouteInstalled) ++failed;
    }
    state.counters["failed"] = double(failed) / double(state.iterations());
    state.counters["places"] = double(s->places.size());
}
BENCHMARK(BM_Reroute)->Iterations(kPlaces)->Unit(benchmark::kMicrosecond);

bench::RoutinoReference* Routino() {
    static std::unique_ptr<bench::RoutinoReference> reference = [] {
        auto r = std::make_unique<bench::RoutinoReference>(mapbench::MonacoExtract());
        if (!r->Ready()) std::fprintf(stderr, "Routino: %s\n", r->Error().c_str());
        return r;
    }();
    return reference->Ready() ? reference.get() : nullptr;
}

void BM_RoutinoReroute(benchmark::State& state) {
    Setting* s = Prepare();
    bench::RoutinoReference* r = Routino();
    if (s == nullptr || s->places.empty() || r == nullptr) {
        state.SkipWithError("Monaco or Routino is not available");
        return;
    }
    // Ours starts from the matched fix and ends at the stop snapped before, so Routino routes between
    // the points it snapped before, outside the timed loop: like with like. A first pass, so that it
    // starts as warm as ours did after its preparation.
    std::vector<std::pair<void*, void*>> points;
    for (const OffRoute& place : s->places) {
        points.emplace_back(r->Snap(place.fromFix.lat1, place.fromFix.lon1),
                            r->Snap(place.fromFix.lat2, place.fromFix.lon2));
        r->Calculate(points.back().first, points.back().second, bench::RoutinoReference::Kind::kQuickest);
    }
    size_t i = 0, failed = 0;
    for (auto _ : state) {
        const auto& [from, to] = points[i++ % points.size()];
        if (from == nullptr || to == nullptr ||
            !r->Calculate(from, to, bench::RoutinoReference::Kind::kQuickest).found)
            ++failed;
    }
    state.counters["failed"] = double(failed) / double(state.iterations());
    for (auto& [from, to] : points) {
        r->FreeWaypoint(from);
        r->FreeWaypoint(to);
    }
}
BENCHMARK(BM_RoutinoReroute)->Iterations(kPlaces)->Unit(benchmark::kMicrosecond);

void BM_TrackManeuvers(benchmark::State& state) {
    Setting* s = Prepare();
    if (s == nullptr || s->alongRoute.empty()) {
        state.SkipWithError("Monaco is not available");
        return;
    }
    Navigator& navigator = *s->navigator;
    CTrip* trip = navigator.GetTrip();
    if (!RouteTrip(*trip, s->alongStops[0], s->alongStops[1]) ||
        trip->BuildDirections(TripDirections::kGuidanceKind) != 1) {
        state.SkipWithError("no route");
        return;
    }
    size_t i = 0, found = 0;
    for (auto _ : state) {
        if (i % s->alongRoute.size() == 0) navigator.SetCurrentManeuverIndex(-1);
        found += navigator.TrackManeuvers(s->alongRoute[i++ % s->alongRoute.size()]);
    }
    state.counters["located"] = double(found) / double(state.iterations());
    state.counters["fixes"] = double(s->alongRoute.size());
}
BENCHMARK(BM_TrackManeuvers)->Unit(benchmark::kNanosecond);

// ---- the guidance tick over a drive ----

// Time per stage: the sum and the worst, microseconds.
struct StageTimes {
    double sum = 0.0;
    double worst = 0.0;
    long count = 0;
    void Add(double us) {
        sum += us;
        worst = std::max(worst, us);
        ++count;
    }
    double Mean() const { return count ? sum / double(count) : 0.0; }
};

StageTimes g_tick;
int32_t g_tickReroutes = 0;

template <class F> double Micros(F f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

// Time moves only when the benchmark says so, as in the drive tool.
class StepClock final : public platform::Clock {
public:
    uint32_t NowMs() override { return m_now; }
    void SleepMs(uint32_t ms) override { m_now += ms; }
    void Advance(uint32_t ms) { m_now += ms; }

private:
    uint32_t m_now = 0;
};

// Nothing is said: the speech module is not what is measured.
class Silent final : public GuidanceSpeech {
public:
    bool IsReady() override { return false; }
};

std::vector<std::string> SimulatedSentences(CTrip& driven) {
    std::vector<std::string> lines;
    GpsSimulator simulator(&driven, nullptr, nullptr);
    CWideString line;
    simulator.GetGsaSentence(line);
    const std::string gsa = line.GetNarrowText();
    while (simulator.GetNextRmcSentence(line)) {
        lines.push_back(gsa);
        lines.push_back(line.GetNarrowText());
    }
    return lines;
}

void BM_GuidanceTick(benchmark::State& state) {
    Setting* s = Prepare();
    GpsManager* manager = Guidance_GetGpsManager();
    GuidanceState* guidance = Guidance_GetState();
    if (s == nullptr || manager == nullptr || guidance == nullptr) {
        state.SkipWithError("Monaco is not available");
        return;
    }
    Navigator& navigator = *s->navigator;
    CTrip* trip = navigator.GetTrip();
    StopRecord from, to, detour;
    CTrip driven(2);
    if (!Snap(*s, 43.7276, 7.4155, &from) || !Snap(*s, 43.7393, 7.4277, &to) ||
        !Snap(*s, kDetourLat, kDetourLon, &detour) || !RouteTrip(*trip, from, to)) {
        state.SkipWithError("no route");
        return;
    }
    driven.ClearStops();
    driven.AppendStop(from);
    driven.AppendStop(detour);
    driven.AppendStop(to);
    if (driven.RunRoute(nullptr, false, false) != 0) {
        state.SkipWithError("no route through the detour");
        return;
    }
    const int32_t reroutesBefore = navigator.RerouteCount();
    trip->SetGuidanceFlag(true);
    manager->SetGuidanceMode(GpsManager::kModeFollow);
    const std::vector<std::string> lines = SimulatedSentences(driven);
    Silent silent;
    Guidance_SetSpeech(&silent);
    StepClock clock;
    platform::SetClock(&clock);
    GPSData& store = GPSData::Instance();
    store.MarkSdkFed();
    StageTimes matching, locating, texts, instructions;
    GuidanceTick report;
    for (auto _ : state) {
        for (size_t i = 0; i + 1 < lines.size(); i += 2) {
            store.FeedSentence(lines[i].c_str(), int32_t(lines[i].size()));
            store.FeedSentence(lines[i + 1].c_str(), int32_t(lines[i + 1].size()));
            for (int t = 0; t < 10; ++t) {
                clock.Advance(100);
                const double us = Micros([&] { manager->Update(&report); });
                if (!report.positionChanged) continue;
                g_tick.Add(us);
                const PositionFix* newest = guidance->GetLatestPosition();
                if (newest == nullptr) continue;
                matching.Add(Micros([&] { guidance->MatchToLinks(GuidanceState::kMatchRan, false); }));
                PositionFix copy = *newest;
                locating.Add(Micros([&] { navigator.TrackManeuvers(copy); }));
                texts.Add(Micros([&] {
                    char16_t a[64], b[64], c[64], road[64], stop[64];
                    char clockText[64];
                    manager->GetNextInstructionTexts(a, 64, true, false, true, b, 64, c, 64, nullptr);
                    navigator.GetCurrentRoadText(road, 64, 0, nullptr, nullptr);
                    manager->GetStopDistanceText(stop, 64, 0, false, nullptr, 0, nullptr, 0);
                    manager->GetArrivalTimeText(clockText, 64, false);
                }));
                instructions.Add(Micros([&] { manager->RunInstructions(); }));
            }
        }
    }
    g_tickReroutes = navigator.RerouteCount() - reroutesBefore;
    platform::SetClock(nullptr);
    Guidance_SetSpeech(nullptr);
    state.counters["fixes"] = double(g_tick.count);
    state.counters["reroutes"] = double(g_tickReroutes);
    state.counters["tick_mean_us"] = g_tick.Mean();
    state.counters["tick_max_us"] = g_tick.worst;
    state.counters["match_mean_us"] = matching.Mean();
    state.counters["match_max_us"] = matching.worst;
    state.counters["locate_mean_us"] = locating.Mean();
    state.counters["locate_max_us"] = locating.worst;
    state.counters["texts_mean_us"] = texts.Mean();
    state.counters["texts_max_us"] = texts.worst;
    state.counters["instructions_mean_us"] = instructions.Mean();
    state.counters["instructions_max_us"] = instructions.worst;
}
BENCHMARK(BM_GuidanceTick)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- the tick over noisy drives ----

struct NoisyDrive {
    const char* place;
    const char* extract;
    double fromLat, fromLon, toLat, toLon;
};
constexpr NoisyDrive kNoisyDrives[] = {
    {"Monaco", "monaco.osm.pbf", 43.7276, 7.4155, 43.7393, 7.4277},
    {"Liechtenstein", "liechtenstein-latest.osm.pbf", 47.0550, 9.5050, 47.1650, 9.5100},
};
constexpr double kNoiseMetres = 10.0;

struct NoisyResult {
    StageTimes tick;
    int32_t reroutes = 0;
};
NoisyResult g_noisy[std::size(kNoisyDrives)];

void BM_NoisyDriveTick(benchmark::State& state) {
    const size_t which = size_t(state.range(0));
    const NoisyDrive& drive = kNoisyDrives[which];
    mapbench::DataSet* map = mapbench::Serve(drive.extract, [&] {
        std::string error;
        std::unique_ptr<mapbench::DataSet> set = mapbench::ImportExtractSet(drive.extract, drive.place, &error);
        if (!set) std::fprintf(stderr, "guidance_bench: %s not imported: %s\n", drive.place, error.c_str());
        if (set) set->cacheBytes = kCacheBytes;
        return set;
    });
    if (map == nullptr) {
        state.SkipWithError("the extract is not available");
        return;
    }
    region::RegionTables tables;
    tables.Load(region::RegionSettings::FromConfigStore());
    Grid_SwapIndexes(map->indexes.get());
    Grid_SwapDataMgr(map->manager.get());
    Trip_SetGridOpener(mapbench::OpenServed);
    // A guidance of its own, so that nothing of another run is followed.
    GuidanceModule::Instance().AddRef();
    GpsManager* manager = Guidance_GetGpsManager();
    Navigator* navigator = Guidance_GetNavigator();
    CTrip* trip = navigator ? navigator->GetTrip() : nullptr;
    const auto snap = [&](double lat, double lon, StopRecord* out) {
        ResetStopRecord(out);
        out->Latitude = int32_t(std::lround(lat * kMicroDegrees));
        out->Longitude = int32_t(std::lround(lon * kMicroDegrees));
        const NearestLinkSources sources{map->indexes.get(), map->manager.get(), &tables};
        return Link_GetNearestGridAndLinkDefault(*out, NearestLink::kLevel0, false, 0, false, sources) ==
               NearestLink::kFound;
    };
    StopRecord from, to;
    CTrip driven(2);
    if (manager == nullptr || trip == nullptr || !snap(drive.fromLat, drive.fromLon, &from) ||
        !snap(drive.toLat, drive.toLon, &to) || !RouteTrip(*trip, from, to) || !RouteTrip(driven, from, to)) {
        GuidanceModule::Instance().Release();
        state.SkipWithError("no route");
        return;
    }
    // What an earlier drive left (its positions, its place on its route) goes first, as for a new trip.
    if (GuidanceState* state = Guidance_GetState()) state->ResetPositions();
    manager->ResetGuidance();
    trip->SetGuidanceFlag(true);
    manager->SetGuidanceMode(GpsManager::kModeFollow);
    const testsupport::SimulatedTrack track = testsupport::SimulateTrack(driven, kNoiseMetres, 0.95, 1);
    Silent silent;
    Guidance_SetSpeech(&silent);
    StepClock clock;
    platform::SetClock(&clock);
    GPSData& store = GPSData::Instance();
    store.MarkSdkFed();
    NoisyResult& result = g_noisy[which];
    const int32_t reroutesBefore = navigator->RerouteCount();
    GuidanceTick report;
    for (auto _ : state) {
        for (const testsupport::SimulatedFix& fix : track.fixes) {
            store.FeedSentence(track.gsa.c_str(), int32_t(track.gsa.size()));
            store.FeedSentence(fix.rmc.c_str(), int32_t(fix.rmc.size()));
            for (int t = 0; t < 10; ++t) {
                clock.Advance(100);
                result.tick.Add(Micros([&] { manager->Update(&report); }));
            }
        }
    }
    result.reroutes = navigator->RerouteCount() - reroutesBefore;
    platform::SetClock(nullptr);
    Guidance_SetSpeech(nullptr);
    GuidanceModule::Instance().Release();
    state.counters["ticks"] = double(result.tick.count);
    state.counters["tick_mean_us"] = result.tick.Mean();
    state.counters["tick_max_us"] = result.tick.worst;
    state.counters["reroutes"] = double(result.reroutes);
}
BENCHMARK(BM_NoisyDriveTick)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace


int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    PairedRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ours = reporter.times.find("BM_Reroute/iterations:200");
    const auto theirs = reporter.times.find("BM_RoutinoReroute/iterations:200");
    double reroute = 0;
    if (ours != reporter.times.end() && theirs != reporter.times.end() && theirs->second > 0) {
        reroute = ours->second / theirs->second;
        std::printf("reroute/routino = %.2f\n", reroute);
    }
    bench::PrintGoal("re-route / Routino, both from points snapped before", reroute, bench::Goal::kAtMost,
                     kRerouteGoal, " x");
    if (g_tick.count > 0)
        std::printf("tick mean = %.0f, max = %.0f, reroutes %d\n", g_tick.Mean(), g_tick.worst, g_tickReroutes);
    bench::PrintGoal("guidance tick, mean", g_tick.Mean(), bench::Goal::kAtMost, kTickMeanGoalUs, " us");
    // The worst tick is held to the period only when a re-route ran inside the drive.
    bench::PrintGoal("guidance tick, worst, a re-route included", g_tickReroutes > 0 ? g_tick.worst : 0,
                     bench::Goal::kAtMost, kTickWorstGoalUs, " us");
    for (size_t i = 0; i < std::size(kNoisyDrives); ++i)
        if (g_noisy[i].tick.count > 0) {
            std::printf("noisy %s: tick mean = %.0f, max = %.0f, reroutes %d\n", kNoisyDrives[i].place,
                        g_noisy[i].tick.Mean(), g_noisy[i].tick.worst, g_noisy[i].reroutes);
            const std::string what = std::string("guidance tick, worst, noisy ") + kNoisyDrives[i].place;
            bench::PrintGoal(what.c_str(), g_noisy[i].tick.worst, bench::Goal::kAtMost, kTickWorstGoalUs, " us");
        }
    benchmark::Shutdown();
    return 0;
}

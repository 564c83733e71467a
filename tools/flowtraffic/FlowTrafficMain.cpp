// flowtraffic <data set folder> --endpoint <url> [--user <u> --password-file <f>] [--region <n>]
//             (--box | --route) <lat,lon> <lat,lon> [--bars]
//
// Runs the flow-traffic service over a copy of the data set (its override files go there, the set
// itself stays as it was), queues one box or route request to the live service at the endpoint, waits
// for the request's end and prints what the answer left in the map, read back through the Grid module:
//   answered <n> flows, <m> links overridden
//   link <grid>/<link> dir <0|1> speed <mph> ref <mph> flow <0|35|70|100>
// (flow: the speed's class in per cent of the reference, 100 free-flowing, 0 standing)
// With --bars (routes) the route's flow bars follow: bar <i> <length mi> <end mi> <level 0-4>; with
// --detour the flow detour search runs as the driver's command and prints
//   detour state <0-3> saved <minutes> min extra <miles> mi
// Route flow is asked for only in region 4; --region sets the current region for the run.
// Exit status: 0 done, 1 the request failed or could not be made, 2 bad arguments.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventListener.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/StopRecord.h"
#include "grid/GridModule.h"
#include "grid/GridRef.h"
#include "grid/LinkTravelTimeRecord.h"
#include "qorwebservices/QorServiceCredentials.h"
#include "region/RegionModule.h"
#include "tools/dataset/ToolTripSet.h"
#include "traffic/FlowTrafficService.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/route/RouteLeg.h"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// The live service answers within its own time-outs (60 s each by default); this is only a backstop.
constexpr auto kRequestWait = std::chrono::seconds(600);
constexpr uint32_t kPostAppEvent = 9;
constexpr double kMicroDegrees = 1e6;
constexpr int32_t kTenthsPerUnit = 10;

struct Arguments {
    std::string folder;
    std::string endpoint;
    std::string user;
    std::string passwordFile;
    int region = -1;
    bool route = false;
    bool box = false;
    bool bars = false;
    bool detour = false;
    double lat[2] = {};
    double lon[2] = {};
};

int Usage() {
    std::fprintf(stderr,
                 "usage: flowtraffic <data set folder> --endpoint <url> [--user <u> --password-file <f>] "
                 "[--region <n>] (--box | --route <lat,lon> <lat,lon> [--bars] [--detour])\n");
    return kExitUsage;
}

bool Parse(int argc, char** argv, Arguments* args) {
    if (argc < 2) return false;
    args->folder = argv[1];
    int points = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--endpoint" && hasValue) {
            args->endpoint = argv[++i];
        } else if (a == "--user" && hasValue) {
            args->user = argv[++i];
        } else if (a == "--password-file" && hasValue) {
            args->passwordFile = argv[++i];
        } else if (a == "--region" && hasValue) {
            char* end = nullptr;
            const long region = std::strtol(argv[++i], &end, 10);
            if (end == nullptr || *end != 0 || region < 0 || region > 255) return false;
            args->region = int(region);
        } else if (a == "--bars") {
            args->bars = true;
        } else if (a == "--detour") {
            args->detour = true;
        } else if (a == "--box" || a == "--route") {
            (a == "--box" ? args->box : args->route) = true;
            for (points = 0; points < 2 && i + 1 < argc; ++points)
                if (!ToolParseStop(argv[++i], &args->lat[points], &args->lon[points])) return false;
        } else {
            return false;
        }
    }
    return !args->endpoint.empty() && args->box != args->route && points == 2 &&
           (!args->bars || args->route) && (!args->detour || args->route);
}

int32_t Micro(double degrees) {
    return int32_t(degrees * kMicroDegrees + (degrees < 0 ? -0.5 : 0.5));
}

// The end of the one request: notification 106 with its value.
class RequestEnd final : public CEventListener {
public:
    RequestEnd() : CEventListener(kPostAppEvent, 0) { Subscribe(); }
    ~RequestEnd() override { Unsubscribe(); }
    int32_t OnEvent(uint32_t, CEventPayload* payload) override {
        if (payload == nullptr || payload->kind != kPayloadAppEvent) return 0;
        const auto* notice = static_cast<AppEventPayload*>(payload);
        if (notice->code == FlowNotice::kError)
            std::fprintf(stderr, "flowtraffic: error %d\n", int32_t(notice->param));
        if (notice->code != FlowNotice::kRequestEnded) return 0;
        std::lock_guard<std::mutex> hold(m_lock);
        m_value = int32_t(notice->param);
        m_ended = true;
        m_changed.notify_all();
        return 0;
    }
    // The request's value, or 0 when it did not end in time.
    int32_t Wait() {
        std::unique_lock<std::mutex> hold(m_lock);
        m_changed.wait_for(hold, kRequestWait, [this] { return m_ended; });
        return m_ended ? m_value : 0;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_ended = false;
    int32_t m_value = 0;
};

struct GridCollector {
    std::vector<uint32_t> grids;
    static void Visit(const FlowGridEntry& entry, void* context) {
        if (entry.holdsBoxFlow || entry.holdsRouteFlow)
            static_cast<GridCollector*>(context)->grids.push_back(entry.gridId);
    }
};

// Every direction of every link of the answered grids that holds flow of an override.
uint32_t PrintOverriddenLinks(FlowTrafficService& service) {
    GridCollector collector;
    service.GridSet().Walk(GridCollector::Visit, &collector);
    std::sort(collector.grids.begin(), collector.grids.end());
    collector.grids.erase(std::unique(collector.grids.begin(), collector.grids.end()), collector.grids.end());
    std::vector<std::string> lines;
    uint32_t links = 0;
    for (uint32_t gridId : collector.grids) {
        GridRef grid;
        if (grid.Open(gridId) != 1) continue;
        const LinkTravelTimeView view(grid);
        for (int32_t row = 0; row <= view.MaxIndex(); ++row) {
            const uint8_t* bytes = view.GetItem(row);
            if (bytes == view.DefaultRecord()) continue;
            const LinkTravelTimeRecord record = LinkTravelTimeRecord::Read(bytes);
            if (record.mark14 != 0xFF || record.mark15 != 0xFF) continue;
            ++links;
            for (int direction = 1; direction >= 0; --direction) {
                int32_t flowClass = 0;
                if (TravelTime::GetFlowClass(bytes, direction, &flowClass) != kGridDone) continue;
                const int32_t speed = direction ? record.b1 : record.b0;
                const int32_t reference = direction ? record.a1 : record.a0;
                char line[160];
                std::snprintf(line, sizeof line, "link %08x/%u dir %d speed %d ref %d flow %d", gridId,
                              unsigned(record.link), direction, speed / kTenthsPerUnit,
                              reference / kTenthsPerUnit, flowClass);
                lines.push_back(line);
            }
        }
    }
    std::printf("answered %u flows, %u links overridden\n", service.Diagnostics().flowsReceived, links);
    for (const std::string& line : lines)
        std::printf("%s\n", line.c_str());
    return links;
}

// The route's flow bars from its start, as guidance has them after the route was calculated.
void PrintBars(FlowTrafficService& service, int32_t tripId) {
    service.BuildRouteFlowBars(tripId, FlowTrafficService::kNoGrid, FlowTrafficService::kNoLink, 0);
    const CDynArray<RouteFlowBar>& bars = service.Bars();
    for (uint32_t i = 0; i < bars.Count(); ++i)
        std::printf("bar %u %.3f %.3f %d\n", i, bars[i].length / 1000.0, bars[i].endPosition / 1000.0,
                    bars[i].level);
}

// The search as the driver's command runs it: on this thread, without a cancel token.
void PrintDetour(FlowTrafficService& service, int32_t tripId) {
    service.CancelQueued(FlowRequestKind::kDetour);
    TripManager* trips = Trip_GetManager();
    CTrip* trip = trips ? trips->GetTrip(tripId) : nullptr;
    RouteLeg* leg = trip ? trip->GetLeg(0) : nullptr;
    if (leg && (service.DetourState() == FlowTrafficService::kDetourIdle ||
                service.DetourState() == FlowTrafficService::kDetourNone)) {
        uint32_t free = 0, flow = 0;
        service.ComputeRouteTimes(tripId, FlowTrafficService::kNoGrid, FlowTrafficService::kNoLink, 0, &free,
                                  &flow);
        const RouteSignature current = leg->GetSignature();
        if (service.CreateDetourTrip(tripId))
            service.SearchFlowDetour(current, free, flow, FlowTrafficService::kNoGrid,
                                     FlowTrafficService::kNoLink, 0, nullptr);
    }
    const bool found = service.DetourState() == FlowTrafficService::kDetourFound;
    std::printf("detour state %d saved %d min extra %.3f mi\n", service.DetourState(),
                found ? service.minutesSaved.load() : 0, found ? service.extraMiles : 0.0);
}

bool SnapInto(ToolTripSet& data, CTrip& trip, double lat, double lon) {
    StopRecord stop;
    if (!data.Snap(lat, lon, &stop)) {
        std::fprintf(stderr, "flowtraffic: no road near %.6f,%.6f\n", lat, lon);
        return false;
    }
    return trip.AppendStop(stop) >= 0;
}

int Run(const Arguments& args, const std::string& copy) {
    ToolTripSet data(ToolDataFolder(copy));
    if (!data.HasGrids()) {
        std::fprintf(stderr, "flowtraffic: no grids in \"%s\"\n", args.folder.c_str());
        return kExitFailed;
    }
    // The Grid module's own grids, with its override sets, are the ones every reader sees.
    Grid_SwapDataMgr(nullptr);
    Grid_SwapIndexes(nullptr);
    ConfigStore& store = data.DataSet().Store();
    CWideString overrides;
    overrides.AssignNarrow(data.DataSet().GridFolder().c_str());
    store.SetUserDirectory("LRInfoDir", overrides);
    store.SetString("user\\FlowTraffic", "SoapEndpointUrl", args.endpoint.c_str());
    store.SetInt("user\\FlowTraffic", "SuppressFlowErrors", 0);
    if (!args.user.empty()) store.SetString("user\\TrovelaWebService", "Username", args.user.c_str());
    if (!args.passwordFile.empty()) {
        std::ifstream file(args.passwordFile);
        std::string password;
        if (!file || !std::getline(file, password)) {
            std::fprintf(stderr, "flowtraffic: cannot read the password file\n");
            return kExitFailed;
        }
        const int stored = QorService_StorePassword(kLiveServiceSection, password.c_str());
        std::fill(password.begin(), password.end(), '\0');
        if (!stored) {
            std::fprintf(stderr, "flowtraffic: the password could not be stored\n");
            return kExitFailed;
        }
    }
    region::RegionTables* tables = GetRegionTables();
    if (tables && args.region >= 0) tables->currentRegion.store(args.region);

    Trip_GetManager();
    int status = kExitFailed;
    {
        FlowTrafficService service;
        service.SetTmcRegistry(&data.DataSet().Registry());
        service.Start();
        RequestEnd end;
        int32_t queued = 0;
        int32_t tripId = -1;
        TripManager* trips = Trip_GetManager();
        if (args.box) {
            queued = service.RequestBoxFlowAt(
                Micro(std::min(args.lon[0], args.lon[1])), Micro(std::min(args.lat[0], args.lat[1])),
                Micro(std::max(args.lon[0], args.lon[1])), Micro(std::max(args.lat[0], args.lat[1])));
        } else if (tables == nullptr ||
                   tables->currentRegion.load() != FlowTrafficService::kRouteFlowRegion) {
            std::fprintf(stderr,
                         "flowtraffic: route flow needs region %d (the data set's is %d; --region sets it)\n",
                         FlowTrafficService::kRouteFlowRegion, tables ? tables->currentRegion.load() : -1);
        } else if (trips && (tripId = trips->CreateTrip()) >= 0) {
            CTrip* trip = trips->GetTrip(tripId);
            if (trip && SnapInto(data, *trip, args.lat[0], args.lon[0]) &&
                SnapInto(data, *trip, args.lat[1], args.lon[1])) {
                const int32_t routed = trip->RunRoute(nullptr, false, false);
                if (routed != 0)
                    std::fprintf(stderr, "flowtraffic: no route (result %d)\n", routed);
                else
                    queued = service.RequestRouteFlow(tripId, -1, FlowTrafficService::kNoLink, 0);
            }
        }
        if (queued) {
            const int32_t result = end.Wait();
            if (result == 1) {
                PrintOverriddenLinks(service);
                if (args.bars) PrintBars(service, tripId);
                if (args.detour) PrintDetour(service, tripId);
                status = kExitDone;
            } else {
                std::fprintf(stderr, "flowtraffic: the request ended with %d\n", result);
            }
        }
        service.Stop(tripId, 1);
        if (trips && tripId >= 0) trips->DeleteTrip(tripId);
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (!Parse(argc, argv, &args)) return Usage();
    namespace fs = std::filesystem;
    std::error_code error;
    if (!fs::is_directory(args.folder, error)) {
        std::fprintf(stderr, "flowtraffic: no folder \"%s\"\n", args.folder.c_str());
        return kExitFailed;
    }
    char pattern[] = "/tmp/flowtraffic.XXXXXX";
    const char* work = mkdtemp(pattern);
    if (work == nullptr) {
        std::fprintf(stderr, "flowtraffic: no temporary folder\n");
        return kExitFailed;
    }
    fs::path name = fs::path(args.folder).lexically_normal();
    if (name.filename().empty()) name = name.parent_path();
    const fs::path copy = fs::path(work) / name.filename();
    fs::copy(args.folder, copy, fs::copy_options::recursive, error);
    int status = kExitFailed;
    if (error) {
        std::fprintf(stderr, "flowtraffic: cannot copy \"%s\": %s\n", args.folder.c_str(),
                     error.message().c_str());
    } else {
        DQorUtil::Instance().AddRef();
        // Held for the run, so that its grid files close when it ends.
        GridModule::Instance().AddRef();
        status = Run(args, copy.string());
        GridModule::Instance().Release();
        DQorUtil::Instance().Release();
    }
    fs::remove_all(work, error);
    return status;
}

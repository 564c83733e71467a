// Drives the guidance tick over a simulated drive: routes the navigator's trip between two stops over
// an installed data set, simulates the track a car would drive (through the --via points, which may
// leave the route), plays it to the GPS data store and runs GpsManager::Update as the driving screen
// does, printing every tick that brought a new position.
//
// Usage: drive <data set> <lat,lon> <lat,lon> [--via lat,lon]... [--source playback|feed] [--factor n]
// --source feed (the default) puts each simulated sentence into the store as SDK-fed NMEA, ten
// ticks per fix second on the tool's own clock, so every run prints the same lines. --source playback
// plays the track file through the track playback receiver, with ticks every 1000 /
// GPS\NumExtrapolationPts ms divided by the factor (default 10) of real time.
// Each tick with a new position prints fix time, position, speed, the matched road (or "-"),
// grid:link, the maneuver m<i>/<n>, the distances to the next maneuver and to the next stop, "on" or
// "off" the route and the cursor; each re-route prints "REROUTE at <lat>,<lon>: state <s>, <ms> ms"
// (the fix it started from, the re-route state after it, the wall time of the tick that ran it). The
// run ends with "drive: <T> ticks, <F> fixes, <M>% matched, <R>% on the driven route, <N> reroutes,
// <D> mi to go" (R: fixes matched to a link of the route the track was simulated along; D: what the
// navigator had left to the next stop).
// Exit status: 0 driven, 1 no data set, no road near a stop or no route, 2 a wrong command line.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/ConfigStore.h"
#include "dqorutil/DQorUtil.h"
#include "gpsdata/GPSData.h"
#include "gpsdata/GpsSimulator.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceState.h"
#include "guidance/Navigator.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "link/StreetNames.h"
#include "gpsdata/GpsReceiver.h"
#include "platform/fs/DeviceFiles.h"
#include "platform/kernel/Clock.h"
#include "tools/dataset/ToolTripSet.h"
#include "trip/CTrip.h"
#include "trip/route/RouteLeg.h"
#include "trip/route/RouteSegment.h"
#include "trip/TripModule.h"
#include "trip/directions/TripDirections.h"

namespace {

constexpr int kUsage = 2;
constexpr int32_t kDefaultFactor = 10;
constexpr int32_t kFeedTicksPerFix = 10;
constexpr uint32_t kSecondMs = 1000;
// Ticks past the last sentence, so that the fix times out as a receiver that went quiet would.
constexpr int32_t kTrailingTicks = 20;
constexpr const char* kTrackFolder = "drive-track";
constexpr const char* kTrackName = "drive.gps";

struct Arguments {
    std::string folder;
    std::vector<std::pair<double, double>> stops; // latitude, longitude
    std::vector<std::pair<double, double>> via;
    bool feed = true;
    int32_t factor = kDefaultFactor;
};

bool ParsePoint(const char* text, std::vector<std::pair<double, double>>* out) {
    double lat = 0, lon = 0;
    if (!ToolParseStop(text, &lat, &lon)) {
        std::fprintf(stderr, "drive: \"%s\" is not a point (lat,lon in degrees)\n", text);
        return false;
    }
    out->emplace_back(lat, lon);
    return true;
}

bool Parse(int argc, char** argv, Arguments* args) {
    if (argc < 2) return false;
    args->folder = argv[1];
    for (int i = 2; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--via") == 0) {
            if (!hasValue || !ParsePoint(argv[++i], &args->via)) return false;
        } else if (std::strcmp(argv[i], "--source") == 0) {
            if (!hasValue) return false;
            const std::string source = argv[++i];
            if (source != "feed" && source != "playback") return false;
            args->feed = source == "feed";
        } else if (std::strcmp(argv[i], "--factor") == 0) {
            if (!hasValue) return false;
            char* end = nullptr;
            const long factor = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end || factor < 1 || factor > 1000) return false;
            args->factor = int32_t(factor);
        } else if (!ParsePoint(argv[i], &args->stops)) {
            return false;
        }
    }
    return args->stops.size() == 2;
}

std::string Narrow(const CWideString& text) {
    std::string s;
    for (const char16_t* p = text.GetBuffer(); *p; ++p)
        s += char(*p);
    return s;
}

bool SnapInto(ToolTripSet& data, CTrip& trip, double lat, double lon) {
    StopRecord stop;
    if (!data.Snap(lat, lon, &stop)) {
        std::fprintf(stderr, "drive: no road near %.6f,%.6f\n", lat, lon);
        return false;
    }
    return trip.AppendStop(stop) >= 0;
}

// The tool's own clock: time moves only when the tool says so.
class ToolClock final : public platform::Clock {
public:
    uint32_t NowMs() override { return m_now; }
    void SleepMs(uint32_t ms) override { m_now += ms; }
    void Advance(uint32_t ms) { m_now += ms; }

private:
    uint32_t m_now = 0;
};

struct Tally {
    long ticks = 0;
    int32_t reroutes = 0;
    long fixes = 0;
    long matched = 0;
    long onRoute = 0; // matched to a link of the route the track was driven along
    std::vector<std::pair<uint32_t, uint16_t>> routeLinks;
};

std::vector<std::pair<uint32_t, uint16_t>> RouteLinks(const CTrip& trip) {
    std::vector<std::pair<uint32_t, uint16_t>> links;
    for (int32_t i = 0; i < trip.GetLegCount(); ++i) {
        const RouteLeg* leg = trip.GetLeg(i);
        const RouteSegment* segments = nullptr;
        const uint32_t n = leg ? leg->GetSegments(&segments) : 0;
        for (uint32_t k = 0; k < n; ++k)
            links.emplace_back(segments[k].gridId, segments[k].link);
    }
    return links;
}

// The tick through the GPS manager, with the re-route it may have run.
void RunTick(GpsManager* manager, GuidanceTick* report, Tally* tally) {
    const auto start = std::chrono::steady_clock::now();
    manager->Update(report);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    const Navigator* navigator = Guidance_GetNavigator();
    if (navigator == nullptr || navigator->RerouteCount() == tally->reroutes) return;
    tally->reroutes = navigator->RerouteCount();
    const PositionFix& from = navigator->ReroutePosition();
    std::printf("REROUTE at %.6f,%.6f: state %d, %lld ms\n", from.latitude, from.longitude, navigator->RerouteState(),
                static_cast<long long>(ms.count()));
}

void PrintTick(const GuidanceTick& report, Tally* tally) {
    ++tally->ticks;
    if (!report.positionChanged) return;
    const GuidanceState* state = Guidance_GetState();
    const PositionFix* p = state ? state->GetLatestPosition() : nullptr;
    if (p == nullptr) return;
    ++tally->fixes;
    char16_t name[64] = {};
    std::string road = "-";
    if (p->match.gridId != GpsRoadMatch::kNoGrid) {
        ++tally->matched;
        for (const auto& [grid, link] : tally->routeLinks)
            if (grid == uint32_t(p->match.gridId) && link == p->match.link) {
                ++tally->onRoute;
                break;
            }
        Link_GetStreetNameW(uint32_t(p->match.gridId), p->match.link, name, 64, true, true, true, 0, 0, false,
                            nullptr);
        road.clear();
        for (const char16_t* c = name; *c; ++c)
            road += *c < 0x80 ? char(*c) : '?';
        if (road.empty()) road = "(unnamed)";
    }
    const Navigator* navigator = Guidance_GetNavigator();
    const CTrip* trip = navigator ? navigator->GetTrip() : nullptr;
    const TripDirections* directions = trip ? trip->Directions() : nullptr;
    const unsigned maneuvers = directions ? directions->Maneuvers().Count() : 0;
    std::printf("%06d %.6f,%.6f %5.1f mph %s %d:%u m%d/%u %.2f mi %.2f mi %s cursor %.6f,%.6f\n", p->time,
                p->latitude, p->longitude, p->speed, road.c_str(), p->match.gridId, unsigned(p->match.link),
                navigator ? navigator->CurrentManeuverIndex() : -1, maneuvers,
                navigator ? navigator->RouteDistance(Navigator::kNextManeuverDistance) : 0.0,
                navigator ? navigator->RouteDistance(Navigator::kNextStopDistance) : 0.0,
                p->match.handled ? "on" : "off", state->cursor.latitude, state->cursor.longitude);
}

// The simulated sentences of driving the trip, in order: the GSA, then one RMC per second.
std::vector<std::string> SimulateTrack(CTrip& driven) {
    std::vector<std::string> lines;
    GpsSimulator simulator(&driven, nullptr, nullptr);
    CWideString line;
    simulator.GetGsaSentence(line);
    const std::string gsa = Narrow(line);
    while (simulator.GetNextRmcSentence(line)) {
        lines.push_back(gsa);
        lines.push_back(Narrow(line));
    }
    return lines;
}

void DriveFed(const std::vector<std::string>& lines, Tally* tally) {
    ToolClock clock;
    platform::SetClock(&clock);
    GPSData& store = GPSData::Instance();
    store.MarkSdkFed();
    GpsManager* manager = Guidance_GetGpsManager();
    const uint32_t period = kSecondMs / kFeedTicksPerFix;
    GuidanceTick report;
    for (size_t i = 0; i + 1 < lines.size(); i += 2) {
        store.FeedSentence(lines[i].c_str(), int32_t(lines[i].size()));
        store.FeedSentence(lines[i + 1].c_str(), int32_t(lines[i + 1].size()));
        for (int32_t t = 0; t < kFeedTicksPerFix; ++t) {
            clock.Advance(period);
            RunTick(manager, &report, tally);
            PrintTick(report, tally);
        }
    }
    for (int32_t t = 0; t < kTrailingTicks; ++t) {
        clock.Advance(period);
        RunTick(manager, &report, tally);
        PrintTick(report, tally);
    }
    platform::SetClock(nullptr);
}

// The track as a file in a folder of its own beside the data set (written to a temporary file and
// renamed), played through the track playback receiver at the factor's pace while the tick runs on real
// time; the folder goes again afterwards.
bool DrivePlayback(const std::vector<std::string>& lines, int32_t factor, Tally* tally) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(platform::fs::DeviceRoot()) / kTrackFolder;
    std::error_code error;
    fs::create_directories(folder, error);
    const fs::path track = folder / kTrackName;
    const fs::path part = folder / (std::string(kTrackName) + ".part");
    {
        std::FILE* file = std::fopen(part.string().c_str(), "wb");
        bool ok = file != nullptr;
        for (size_t i = 0; ok && i < lines.size(); ++i) {
            // The GSA once, at the start: the track file's own form.
            if (i > 0 && i % 2 == 0) continue;
            ok = std::fwrite(lines[i].data(), 1, lines[i].size(), file) == lines[i].size();
        }
        if (file) ok = std::fclose(file) == 0 && ok;
        if (ok) fs::rename(part, track, error);
        if (!ok || error) {
            std::fprintf(stderr, "drive: cannot write the track into \"%s\"\n", folder.string().c_str());
            fs::remove_all(folder, error);
            return false;
        }
    }
    CWideString directory;
    directory.AssignNarrow((std::string("\\") + kTrackFolder + "\\").c_str());
    GetConfigStore()->SetUserDirectory("LRGPSSaveDir", directory);
    GPSData& store = GPSData::Instance();
    store.SetPlaybackSpeedFactor(double(factor));
    store.StartTrackPlayback(kTrackName);
    GpsManager* manager = Guidance_GetGpsManager();
    const int32_t points = manager->Settings().extrapolationPoints > 0 ? manager->Settings().extrapolationPoints
                                                                       : GpsManager::kDefaultExtrapolationPoints;
    const uint32_t periodMs = uint32_t(kSecondMs / points / factor) > 0 ? uint32_t(kSecondMs / points / factor) : 1;
    GuidanceTick report;
    bool started = false;
    for (int32_t quiet = 0; quiet < kTrailingTicks;) {
        platform::Sleep(periodMs);
        RunTick(manager, &report, tally);
        PrintTick(report, tally);
        const bool playing = store.GetReceiverState(kReceiverTrackPlayback) != 0;
        started = started || playing;
        if (started && !playing) ++quiet;
        // A track that never opens ends the run after its time-out's worth of ticks.
        if (!started && tally->ticks > long(kTrailingTicks) * points * 10) break;
    }
    store.CloseGps();
    fs::remove_all(folder, error);
    return started;
}

} // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (!Parse(argc, argv, &args)) {
        std::fprintf(stderr,
                     "usage: %s <data set> <lat,lon> <lat,lon> [--via lat,lon]... [--source playback|feed] "
                     "[--factor n]\n",
                     argv[0]);
        return kUsage;
    }
    const std::string folder = ToolDataFolder(args.folder);
    if (!std::filesystem::is_directory(folder)) {
        std::fprintf(stderr, "drive: no data set folder \"%s\"\n", args.folder.c_str());
        return 1;
    }
    DQorUtil::Instance().AddRef();
    int status = 1;
    {
        ToolTripSet data(folder);
        Trip_GetManager();
        GuidanceModule::Instance().AddRef();
        Navigator* navigator = Guidance_GetNavigator();
        GpsManager* manager = Guidance_GetGpsManager();
        CTrip* trip = navigator ? navigator->GetTrip() : nullptr;
        if (!data.HasGrids()) {
            std::fprintf(stderr, "drive: no grids in \"%s\"\n", folder.c_str());
        } else if (trip == nullptr || manager == nullptr) {
            std::fprintf(stderr, "drive: guidance did not start\n");
        } else {
            // The navigator's trip follows the stops; the driven trip goes through the via points.
            CTrip driven(2);
            bool ok = SnapInto(data, *trip, args.stops[0].first, args.stops[0].second) &&
                      SnapInto(data, *trip, args.stops[1].first, args.stops[1].second) &&
                      SnapInto(data, driven, args.stops[0].first, args.stops[0].second);
            for (size_t i = 0; ok && i < args.via.size(); ++i)
                ok = SnapInto(data, driven, args.via[i].first, args.via[i].second);
            ok = ok && SnapInto(data, driven, args.stops[1].first, args.stops[1].second);
            int32_t result = ok ? trip->RunRoute(nullptr, false, false) : -1;
            if (result == 0) result = driven.RunRoute(nullptr, false, false);
            if (ok && result != 0) std::fprintf(stderr, "drive: no route (result %d)\n", result);
            if (result == 0) {
                // A route made elsewhere for the navigator's trip: it installs it (and its directions)
                // with the first fix.
                trip->SetGuidanceFlag(true);
                manager->SetGuidanceMode(GpsManager::kModeFollow);
                const std::vector<std::string> lines = SimulateTrack(driven);
                Tally tally;
                tally.routeLinks = RouteLinks(driven);
                const bool played = args.feed ? (DriveFed(lines, &tally), true)
                                              : DrivePlayback(lines, args.factor, &tally);
                if (played) {
                    const auto percent = [&](long n) { return tally.fixes ? n * 100 / tally.fixes : 0; };
                    std::printf("drive: %ld ticks, %ld fixes, %ld%% matched, %ld%% on the driven route, %d "
                                "reroutes, %.2f mi to go\n",
                                tally.ticks, tally.fixes, percent(tally.matched), percent(tally.onRoute),
                                tally.reroutes, navigator->RouteDistance(Navigator::kNextStopDistance));
                    status = 0;
                }
            }
        }
        GuidanceModule::Instance().Release();
    }
    DQorUtil::Instance().Release();
    return status;
}

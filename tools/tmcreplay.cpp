// tmcreplay: RDS-TMC messages replayed onto a route over an installed data set, as the navigator takes
// them from its radio. The messages come from a readable list, become a file of RDS groups (ISO 14819-1
// single-group messages after the TMC announcement of IEC 62106's group 3A) that the simulated receiver
// replays, and the receiver's pass hands them to the traffic alerts of a trip routed between two points
// with the vehicle standing at its start.
//
// Usage: tmcreplay <data set folder> --events <list> --route <lat,lon> <lat,lon> [--km]
//
// The list, one command a line ('#' starts a comment):
//   add <event> <location> <+|-> <extent> [<minutes>]   a message (ALERT-C event code, extent 0-7)
//   wait <seconds>                                      the messages after it come that much later
// A location is a code of the set's table, "@lat,lon" (the nearest location of that direction) or
// "@route:<fraction>" (the location that far along the route, 0 its start, 1 its end).
//
// Prints "location <code> <+|-> <lat,lon>" for each location it chose, then each traffic event the
// alerts hold: "alert <i> kind <k> event <code> onroute <0|1> <distance> | <road> | <location> |
// <description>" (the distance in miles, or kilometres with --km) and "code <n>" for each alert status
// the stand at the start gave. Exit 0, 1 when the set, the list or the route fails, 2 on a usage error.
// Settings and the receiver's group file live in a temporary folder; nothing of the set is written.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "alert/AlertMgr.h"
#include "alert/AlertMgrTraffic.h"
#include "alert/AlertType.h"
#include "alert/AlertUnits.h"
#include "alert/TrafficEvent.h"
#include "config/ConfigStore.h"
#include "data/DataFileRegistry.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/StopRecord.h"
#include "guidance/GuidanceModule.h"
#include "guidance/Navigator.h"
#include "platform/fs/DeviceFiles.h"
#include "platform/kernel/WaitObjects.h"
#include "platform/registry/Registry.h"
#include "platform/tmcdriver/TmcSimulator.h"
#include "platform/window/MessageQueue.h"
#include "qortmc/TmcLocationTable.h"
#include "qortmc/TmcRecords.h"
#include "qortmc/receiver/QORTmc.h"
#include "tools/dataset/ToolDataSet.h"
#include "tools/dataset/ToolTripSet.h"
#include "trip/CTrip.h"
#include "trip/TripModule.h"
#include "trip/route/RouteLeg.h"
#include "trip/route/RouteSegment.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kUsage = 2;
// The table the importer gives a set: country 9 (the RDS programme identification's first digit),
// table 50, announced by group 3A with the application identification of ALERT-C.
constexpr uint16_t kPi = 0x9201;
constexpr int8_t kCountry = 9;
constexpr int16_t kTable = 50;
constexpr uint16_t kAlertCAid = 0xCD46;
constexpr uint16_t kGroup3A = 0x3000;
constexpr uint16_t kGroup8A = 0x8000;
constexpr uint16_t kSingleGroup = 0x0008; // F = 1: a message in one group
constexpr int kTableShift = 6;
constexpr int kDirectionShift = 14;
constexpr int kExtentShift = 11;
constexpr uint32_t kMaxEvent = 2047;
constexpr uint32_t kMaxExtent = 7;
constexpr uint32_t kMaxWaitSeconds = 3600;
constexpr uint32_t kReplayWaitMs = 30000 + kMaxWaitSeconds * 1000;
constexpr uint32_t kPassWaitMs = 30000;
constexpr double kKilometresPerMile = 1.609344;

struct Arguments {
    std::string folder;
    std::string events;
    double lat[2] = {0, 0};
    double lon[2] = {0, 0};
    bool kilometres = false;
};

bool ParsePoint(const char* text, double* lat, double* lon) {
    char* end = nullptr;
    *lat = std::strtod(text, &end);
    if (end == text || *end != ',') return false;
    const char* second = end + 1;
    *lon = std::strtod(second, &end);
    return end != second && *end == 0 && std::isfinite(*lat) && std::isfinite(*lon) &&
           std::fabs(*lat) <= 90 && std::fabs(*lon) <= 180;
}

bool Parse(int argc, char** argv, Arguments* args) {
    bool routed = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--events" && i + 1 < argc) {
            args->events = argv[++i];
        } else if (a == "--route" && i + 2 < argc) {
            if (!ParsePoint(argv[i + 1], &args->lat[0], &args->lon[0]) ||
                !ParsePoint(argv[i + 2], &args->lat[1], &args->lon[1]))
                return false;
            i += 2;
            routed = true;
        } else if (a == "--km") {
            args->kilometres = true;
        } else if (!a.empty() && a[0] != '-' && args->folder.empty()) {
            args->folder = a;
        } else {
            return false;
        }
    }
    return !args->folder.empty() && !args->events.empty() && routed;
}

// ---- the list ----

struct Message {
    uint32_t atSeconds = 0;
    uint32_t event = 0;
    std::string location; // as written
    int direction = 0;    // the message's direction bit: 0 for '+', 1 for '-'
    uint32_t extent = 0;
    uint32_t minutes = 0; // 0: the shortest persistence
    uint16_t code = 0;    // resolved
};

bool ReadNumber(const std::string& text, uint32_t max, uint32_t* out) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long value = std::stoul(text);
    if (value > max) return false;
    *out = uint32_t(value);
    return true;
}

bool ReadList(const std::string& path, std::vector<Message>* out) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "tmcreplay: cannot read \"%s\"\n", path.c_str());
        return false;
    }
    std::string line;
    uint32_t at = 0;
    for (int number = 1; std::getline(in, line); ++number) {
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        if (w.empty()) continue;
        uint32_t seconds = 0;
        if (w[0] == "wait" && w.size() == 2 && ReadNumber(w[1], kMaxWaitSeconds, &seconds) &&
            at + seconds <= kMaxWaitSeconds) {
            at += seconds;
            continue;
        }
        Message m;
        m.atSeconds = at;
        const bool added = w[0] == "add" && (w.size() == 5 || w.size() == 6) &&
                           ReadNumber(w[1], kMaxEvent, &m.event) && m.event != 0 &&
                           (w[3] == "+" || w[3] == "-") && ReadNumber(w[4], kMaxExtent, &m.extent) &&
                           (w.size() == 5 || ReadNumber(w[5], 24 * 60, &m.minutes));
        if (!added) {
            std::fprintf(stderr, "tmcreplay: %s:%d: not a command: %s\n", path.c_str(), number, line.c_str());
            return false;
        }
        m.location = w[2];
        m.direction = w[3] == "+" ? 0 : 1;
        out->push_back(m);
    }
    return true;
}

// ---- locations ----

// The direction key a message's direction bit looks up: 1 for bit 0, 0 for bit 1.
int8_t KeyOf(int directionBit) {
    return directionBit == 0 ? 1 : 0;
}

// Resolves the message's location to a code of the table; false with a message when there is none.
bool Resolve(TmcLocationTable& table, const std::vector<std::pair<uint32_t, uint16_t>>& route, Message* m) {
    const std::string& text = m->location;
    uint32_t code = 0;
    if (ReadNumber(text, 0xFFFF, &code)) {
        m->code = uint16_t(code);
        return true;
    }
    double lat = 0, lon = 0, fraction = -1;
    const bool byPoint = text.size() > 1 && text[0] == '@' && text.compare(0, 7, "@route:") != 0 &&
                         ParsePoint(text.c_str() + 1, &lat, &lon);
    if (!byPoint && text.compare(0, 7, "@route:") == 0) {
        char* end = nullptr;
        fraction = std::strtod(text.c_str() + 7, &end);
        if (end == text.c_str() + 7 || *end != 0 || !(fraction >= 0 && fraction <= 1)) fraction = -1;
    }
    if (!byPoint && fraction < 0) {
        std::fprintf(stderr, "tmcreplay: not a location: %s\n", text.c_str());
        return false;
    }
    const int8_t key = KeyOf(m->direction);
    double best = std::numeric_limits<double>::max();
    int32_t found = -1;
    // Along the route: the records of the direction whose link the route drives, by where the route
    // meets them.
    std::vector<std::pair<size_t, int32_t>> along;
    for (int32_t i = 0;; ++i) {
        TmcLocationRecord r;
        if (!table.Record(i, &r)) break;
        if (r.country != kCountry || r.tableNumber != kTable || r.directionKey != key) continue;
        if (byPoint) {
            int32_t y = 0, x = 0;
            if (!table.PointOf(i, &y, &x)) continue;
            const double dy = y / 1e6 - lat, dx = (x / 1e6 - lon) * std::cos(lat * M_PI / 180);
            const double d = dx * dx + dy * dy;
            if (d < best) best = d, found = i;
            continue;
        }
        for (size_t k = 0; k < route.size(); ++k)
            if (route[k].first == r.gridId && route[k].second == r.Link()) {
                along.emplace_back(k, i);
                break;
            }
    }
    if (!byPoint && !along.empty()) {
        std::sort(along.begin(), along.end());
        found = along[size_t(std::lround(fraction * double(along.size() - 1)))].second;
    }
    TmcLocationRecord r;
    if (found < 0 || !table.Record(found, &r)) {
        std::fprintf(stderr, "tmcreplay: no location of direction %c %s\n", m->direction == 0 ? '+' : '-',
                     byPoint ? "in the table" : "on the route");
        return false;
    }
    m->code = r.locationCode;
    int32_t y = 0, x = 0;
    table.PointOf(found, &y, &x);
    std::printf("location %u %c %.6f,%.6f\n", unsigned(m->code), m->direction == 0 ? '+' : '-', y / 1e6,
                x / 1e6);
    return true;
}

// ---- the groups ----

// The shortest persistence code that lasts the minutes (0, the shortest, for none).
uint16_t PersistenceOf(uint32_t minutes) {
    if (minutes == 0) return 0;
    for (uint16_t dp = 1; dp < 8; ++dp)
        if (platform::tmcdriver::DurationMinutes(dp) >= minutes) return dp;
    return 7;
}

std::string GroupLine(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    char line[32];
    std::snprintf(line, sizeof line, "%04X %04X %04X %04X\n", a, b, c, d);
    return line;
}

std::string GroupFile(const std::vector<Message>& messages) {
    std::string text = "# written by tmcreplay\n";
    text += GroupLine(kPi, uint16_t(kGroup3A | platform::tmcdriver::kTmcGroupCode),
                      uint16_t(kTable << kTableShift), kAlertCAid);
    uint32_t at = 0;
    for (const Message& m : messages) {
        if (m.atSeconds != at) {
            at = m.atSeconds;
            text += "@" + std::to_string(at) + "\n";
        }
        text +=
            GroupLine(kPi, uint16_t(kGroup8A | kSingleGroup | PersistenceOf(m.minutes)),
                      uint16_t(m.direction << kDirectionShift | m.extent << kExtentShift | m.event), m.code);
    }
    return text;
}

// ---- what the alerts say ----

std::mutex g_lock;
std::vector<uint32_t> g_codes;
platform::KernelEvent g_passDone{true, false};
uint32_t g_messages = 0;
std::map<int32_t, uint16_t> g_codesById;

int32_t OnAlertStatus(uint32_t, CEventPayload* payload) {
    if (payload && payload->kind == kPayloadValue) {
        std::lock_guard<std::mutex> hold(g_lock);
        g_codes.push_back(static_cast<ValueEventPayload*>(payload)->value);
    }
    return 0;
}

// The receiver's event 31 answers the message the tool queues behind the pass: the pass is over.
int32_t OnReceiver(uint32_t, CEventPayload*) {
    g_passDone.Set();
    return 0;
}

std::string Utf8(const CWideString& text) {
    std::string out;
    const char16_t* p = text.GetBuffer();
    for (uint32_t i = 0; p && i < text.GetLength(); ++i) {
        const uint32_t c = p[i];
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | c >> 12);
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool SnapInto(ToolTripSet& data, CTrip& trip, double lat, double lon) {
    StopRecord stop;
    if (!data.Snap(lat, lon, &stop)) {
        std::fprintf(stderr, "tmcreplay: no road near %.6f,%.6f\n", lat, lon);
        return false;
    }
    stop.Show = 1;
    return trip.AppendStop(stop) >= 0;
}

// The receiver replays the groups; its pass runs once they are handled and places the events.
int Replay(const std::string& groups, TmcReceiverTables tables) {
    namespace pr = platform::registry;
    namespace td = platform::tmcdriver;
    namespace pw = platform::window;
    if (!pr::SetString(pr::kLocalMachine, td::kSettingsKey, td::kGroupFileValue, groups)) {
        std::fprintf(stderr, "tmcreplay: cannot name the group file to the receiver\n");
        return kExitFailed;
    }
    td::TmcSimulator simulator;
    td::InstallDriver(&simulator);
    QORTmc_SetTables(&tables);
    QORTmcModule& module = QORTmcModule::Instance();
    module.AddRef();
    int status = kExitFailed;
    if (QORTmc_InitReceiver(8, 4800) != 1) {
        std::fprintf(stderr, "tmcreplay: the receiver did not open\n");
    } else if (platform::WaitForSingleObject(&simulator.Finished(), kReplayWaitMs) !=
               platform::kWaitObject0) {
        std::fprintf(stderr, "tmcreplay: the replay did not end\n");
    } else {
        // Behind the receiver's own messages: the pass, then a message whose answer says it ran.
        pw::PostMessage(module.Window(), pw::kWmTimer, QORTmcModule::kTimerId, 0);
        pw::PostMessage(module.Window(), td::kMsgReceiver, 0, 0);
        if (platform::WaitForSingleObject(&g_passDone, kPassWaitMs) != platform::kWaitObject0)
            std::fprintf(stderr, "tmcreplay: the receiver's pass did not run\n");
        else
            status = 0;
        // The ALERT-C code of each message the receiver holds, by its id (the events' incident id).
        for (int32_t id = 1; id <= int32_t(g_messages); ++id) {
            uint8_t bytes[td::kRecordBytes] = {};
            if (simulator.ReadTmcData(id, bytes) == 1)
                g_codesById[id] = TmcMessageRecord::Read(bytes).eventCodes[0];
        }
        if (simulator.Skipped() != 0)
            std::fprintf(stderr, "tmcreplay: %u group lines skipped\n", simulator.Skipped());
    }
    QORTmc_Disconnect();
    module.Release();
    QORTmc_SetTables(nullptr);
    td::InstallDriver(nullptr);
    return status;
}

void PrintAlerts() {
    for (int32_t i = 0;; ++i) {
        TrafficEvent e;
        if (!AlertMgr_GetTrafficEvent(i, &e)) break;
        const auto code = g_codesById.find(e.incidentId);
        std::printf("alert %d kind %d event %u onroute %u %.2f | %s | %s | %s\n", i, e.kind,
                    unsigned(code != g_codesById.end() ? code->second : 0), unsigned(e.onRoute),
                    DistanceToUserUnits(e.distance), Utf8(e.roadText).c_str(), Utf8(e.locationText).c_str(),
                    Utf8(e.descriptionText).c_str());
    }
    std::lock_guard<std::mutex> hold(g_lock);
    for (uint32_t code : g_codes)
        std::printf("code %u\n", code);
}

// The set's info folder: beside the given folder's region folders, or two up from its data folder.
std::filesystem::path InfoFolder(const std::string& given, const std::string& dataFolder) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path data = fs::path(dataFolder).lexically_normal();
    for (const fs::path& top : {fs::path(given), data.parent_path().parent_path(), data.parent_path()})
        if (fs::exists(top / "info" / "tmcevtcode.dat", error)) return fs::absolute(top / "info", error);
    return {};
}

int Run(const Arguments& args, const std::string& work) {
    std::vector<Message> messages;
    if (!ReadList(args.events, &messages)) return kExitFailed;
    const std::string folder = ToolDataFolder(args.folder);
    ToolTripSet data(folder);
    if (!data.HasGrids()) {
        std::fprintf(stderr, "tmcreplay: no grids in \"%s\"\n", args.folder.c_str());
        return kExitFailed;
    }
    ConfigStore* store = GetConfigStore();
    // The event list lies in the set's info folder, beside its region folder and outside the device the
    // data folder's parent makes: it is reached as the program's folder.
    const std::filesystem::path info = InfoFolder(args.folder, folder);
    if (info.empty()) {
        std::fprintf(stderr, "tmcreplay: no TMC event list (info/tmcevtcode.dat) in \"%s\"\n",
                     args.folder.c_str());
        return kExitFailed;
    }
    platform::fs::SetProgramHostFolder(info.parent_path().string());
    CWideString infoDir;
    infoDir.AssignNarrow((platform::fs::ProgramDevicePath() + "\\info\\").c_str());
    store->SetUserDirectory("LRInfoDir", infoDir);
    // The events' texts are the language's, installed beside its texts in the device's speech folder.
    CWideString speechDir;
    speechDir.AssignNarrow((platform::fs::ProgramDevicePath() + "\\speech\\").c_str());
    store->SetUserDirectory("SpeechDir", speechDir);
    store->SetInt("user\\TMC", "Enabled", 1);
    store->SetInt("user\\Traffic", "Enabled", 1);
    // The alerts give their distances in the user's units, as the driving screen shows them.
    if (args.kilometres) store->SetInt("user\\User Settings", "DistUnits", 1);
    AlertMgr_SetDistanceUnitsSource(
        [] { return GetConfigStore() ? GetConfigStore()->GetInt("User Settings", "DistUnits") : 0; });

    Trip_GetManager();
    GuidanceModule::Instance().AddRef();
    int status = kExitFailed;
    Navigator* navigator = Guidance_GetNavigator();
    CTrip* trip = navigator ? navigator->GetTrip() : nullptr;
    if (trip == nullptr) {
        std::fprintf(stderr, "tmcreplay: guidance did not start\n");
    } else if (SnapInto(data, *trip, args.lat[0], args.lon[0]) &&
               SnapInto(data, *trip, args.lat[1], args.lon[1])) {
        const int32_t routed = trip->RunRoute(nullptr, false, false);
        const std::vector<std::pair<uint32_t, uint16_t>> route = ToolRouteLinks(*trip);
        if (routed != 0 || route.empty()) {
            std::fprintf(stderr, "tmcreplay: no route (result %d)\n", routed);
        } else {
            trip->SetGuidanceFlag(true);
            TmcTableSources sources;
            sources.registry = &data.DataSet().Registry();
            sources.grids = &data.DataSet().Manager();
            TmcLocationTable table(sources);
            bool resolved = true;
            for (Message& m : messages)
                resolved = Resolve(table, route, &m) && resolved;
            const std::string groups = work + "/groups.txt";
            std::ofstream(groups) << GroupFile(messages);
            g_messages = uint32_t(messages.size());
            if (resolved) {
                CEventBus* bus = GetEventBus();
                const uint32_t statusIds[] = {kEventAlertStatus};
                const uint32_t receiverIds[] = {uint32_t(TmcBusEvent::kReceiver)};
                bus->AddCallback(OnAlertStatus, statusIds, 1);
                bus->AddCallback(OnReceiver, receiverIds, 1);
                // The set's registry took its paths before the info folder was set: the event list
                // gets a registry of its own.
                DataFileRegistry events;
                events.Register(TmcFileId::kEventCodes, "LRInfoDir", "tmcevtcode.dat");
                status = Replay(groups, TmcReceiverTables{&events, nullptr, sources});
                if (AlertMgrTraffic* traffic = AlertMgr_GetTrafficType()) traffic->WaitUntilIdle(kPassWaitMs);
                // The vehicle stands at the route's start.
                const TripStop* start = trip->GetStop(0);
                const double miles = trip->SumLegTotals() / 1000.0;
                const double remaining = AlertMgr_UnitsAreKilometres() ? miles * kKilometresPerMile : miles;
                if (status == 0 && start)
                    AlertMgr_UpdatePosition(trip->Id(), remaining, int32_t(route[0].first), route[0].second,
                                            0.0, start->stop.Longitude, start->stop.Latitude, 0);
                if (status == 0) PrintAlerts();
                bus->RemoveCallback(OnAlertStatus);
                bus->RemoveCallback(OnReceiver);
            }
        }
    }
    GuidanceModule::Instance().Release();
    AlertMgr_SetDistanceUnitsSource(nullptr);
    platform::fs::SetProgramHostFolder("");
    return status;
}

} // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (!Parse(argc, argv, &args)) {
        std::fprintf(stderr,
                     "usage: %s <data set folder> --events <list> --route <lat,lon> <lat,lon> [--km]\n",
                     argv[0]);
        return kUsage;
    }
    if (!std::filesystem::is_directory(ToolDataFolder(args.folder))) {
        std::fprintf(stderr, "tmcreplay: no data set folder \"%s\"\n", args.folder.c_str());
        return kExitFailed;
    }
    // The receiver's settings and its group file in a folder of the run's own.
    std::error_code error;
    const std::filesystem::path work =
        std::filesystem::temp_directory_path(error) / ("tmcreplay-" + std::to_string(getpid()));
    std::filesystem::create_directories(work, error);
    const std::string previousRegistry = platform::registry::CurrentFile();
    if (error || !platform::registry::UseFile((work / "registry").string())) {
        std::fprintf(stderr, "tmcreplay: cannot make a working folder in %s\n", work.parent_path().c_str());
        return kExitFailed;
    }
    DQorUtil::Instance().AddRef();
    const int status = Run(args, work.string());
    DQorUtil::Instance().Release();
    platform::registry::UseFile(previousRegistry);
    std::filesystem::remove_all(work, error);
    return status;
}

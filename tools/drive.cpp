// Drives the guidance tick over a simulated drive: routes the navigator's trip between two stops (and
// through the --waypoint stops, hidden ones the trip takes off once reached or passed) over an
// installed data set, simulates the track a car would drive (through the waypoints and the --via
// points, which may leave the route), plays it to the GPS data store and runs GpsManager::Update as
// the driving screen does, printing every tick that brought a new position and everything guidance
// said.
//
// Usage: drive <data set> <lat,lon> <lat,lon> [--via lat,lon]... [--waypoint lat,lon]...
//              [--source playback|feed|sdk|demo] [--factor n] [--repeat] [--km] [--fabricate] [--speak]
//              [--traffic lat,lon]... [--vehicle <type>] [--poi-alert <category id>] [--noise <m>] [--seed <n>]
//              [--frames <folder> [--size <w>x<h>] [--3d] [--view 0|1|2] [--north-up]]
//              [--junction-frames <folder> [--junction-size <w>x<h>]]
//              [--sdk <port> [--image-format gif|bmp] [--memory <name>] [--notifier <name>]]
//              [--detour-ahead <tick> | --detour-at <tick>:<maneuver>] [--undo-detours <tick>]
//              [--logs <folder>] [--position-log <port>]
//              [--skyhook <lat,lon>]
// --skyhook (feed source) has the Wi-Fi positioning kit's stand-in answer the point for the run
// (User Settings\Skyhook 1) and holds the receiver back for 10 s of fix time (positions without a
// fix); once the kit's thread has ended it prints "SKYHOOK <lat>,<lon>" when the last known position
// came from the kit, else "SKYHOOK none", and with --frames "SKYHOOK centred <lat>,<lon> radius <r>"
// (miles) for the guidance map, drawing a frame of it.
// --source feed (the default) puts each simulated sentence into the store as SDK-fed NMEA, ten
// ticks per fix second on the tool's own clock, so every run prints the same lines. --source sdk
// sends each sentence as an SDK client's NMEA message (Guidance_OnSdkNmea), read through the SDK-fed
// receiver; each tick waits for its sentences to be taken, so it prints the lines of feed. --source playback
// plays the track file through the track playback receiver, with ticks every 1000 /
// GPS\NumExtrapolationPts ms divided by the factor (default 10) of real time. --source demo plays the
// navigator's trip through the route demo's player, which puts the vehicle at the route's start, and
// guidance drives it on along the route at the road's speed times the playback factor (--factor,
// default 3), ten ticks a second on the tool's clock: it prints "DEMO start <lat>,<lon>, <m> m from the
// start stop" (from where the stop meets its road) for the player's fix and "DEMO progress <p>%" at
// each tenth of the demo's progress, and ends once less than 0.02 is left to go and the vehicle has
// reached the route's end (at most 20 ticks later); with --repeat it sends the vehicle back to the
// start there once ("DEMO repeat") and drives again. --km shows distances in kilometres (User
// Settings\DistUnits 1 for the run).
// --noise adds Gaussian noise of that many metres (east and north, each fix's error 0.95 of the one
// before plus fresh noise) to the simulated positions, the same for the same --seed (default 1), as a
// receiver in a town would give them.
// Each tick with a new position prints fix time, position, speed, the matched road (or "-"),
// grid:link, the maneuver m<i>/<n>, the distances to the next maneuver and to the next stop (in the
// display unit), "on" or "off" the route and the cursor; then the instruction shown in double quotes,
// its distance with unit and prompt kind, the road being driven, the distance to the next stop and the
// arrival time; a "NEXT" line carries the sentence of the turn after the next one when it comes close
// (or changes).
// Each change of the posted limit guidance tells (event 46) prints "LIMIT <mph>" (255 no limit, 0 none
// known), each welcome popup it opens at a border (event 2) "BORDER <country code>" of the new road.
// Every alert status the alert manager sends (event 29) prints "ALERT <code>"; the safety-camera and
// truck-warning alerts are on for the run. --vehicle gives the navigator's trip that vehicle type (trip
// option VehicleType; 3 a truck, 7 and 8 get no camera alerts) once its route is made, so the drive
// keeps its route; --poi-alert marks the POI category for approach alerts (type bit 0x20) and turns them
// on for the run. --traffic hands the
// traffic alerts an obstructing event ("Traffic jam", incident type 3, reported along the route's
// next 300 m from the point) at the point once the first fix has installed
// the route, and prints "TRAFFIC <lat>,<lon> on route <d> <unit>" or "TRAFFIC <lat>,<lon> off route".
// Each re-route prints "REROUTE at <lat>,<lon>: state <s>, <ms> ms" (the fix it started from, the
// re-route state after it, the wall time of the tick that ran it).
// The speech module runs with printing players: each sentence prints as SAY <prompt kind> <icon>
// "<sentence>", each recorded prompt as PROMPT <id>, each sound as SOUND <name>, in the order guidance
// posted them (the tool waits for each to be handled). --speak uses the sound players and the
// text-to-speech engine instead (into the WAV file TROVELA_AUDIO_WAV names, when set), waits for each
// to be said, and prints the same lines; the engine's voice and the texts come from the content
// installed in the folder that holds the data set's data folder (`content install content <folder>`).
// After routing and after each re-route the turn list prints "ITINERARY <n> rows" and a line
// "ROW <k> icon <kind> \"<distance>\" \"<second distance>\" \"<text>\"" per row; at each change of the
// current maneuver "NEXT icon <kind> \"<distance>\" \"<text>\"" gives its row 1 (live distances).
// A waypoint taken off prints WAYPOINT reached|passed "<name>", the arrival at a stop ARRIVAL "<text>";
// stops are named after the road they were snapped to.
// Every tick rebuilds the turn view's sign list as the driving screen's refresh does; when it differs
// from the list printed last it prints "SIGNS <n>" and per record SIGN "<exit text>" "<sign text>"
// angle <a>, with " route" on the record whose target is the route's next link. Heads-up lane assist
// and the lane instruction list are rebuilt too (as with both views on); when they changed it prints
// "LANES <n> shown|hidden: <lane>... | <divider kinds>" (each lane left to right: its arrows to take
// after '*', its other arrows after '/', '!' for a lane of two arrows, '-' for none; arrows S, KR, R,
// SR, U, KL, L, SL, MR, ML joined by '+') and "LANEINSTR <k> junctions: <lanes of each>". The junction
// view is asked for as the driving screen asks (GuidanceState::IsLaneAssistAvailable); when it changed
// it prints "JUNCTION <grid>:<link> lanes <n> arms <a>" and per arm "ARM <angle> fed <f> out <o> left
// <l>" with " route" and " sign "<exit text>" "<sign text>"" where they apply, or "JUNCTION none";
// --fabricate sets LaneAssistDebug\FabricateJunctions for the run, so each tick shows the map's next
// junction in the debug generator's order.
// The run ends with "drive: <T> ticks, <F> fixes, <M>% matched, <L>% on the true link, <R>% on the driven
// route, <N> reroutes, <D> mi to go, <S> spoken, tick mean <us> us, max <us> us, <W> waypoints taken off,
// arrived, <r> itinerary rows, <s> sign changes, <l> lane changes, <j> junction views" (or "not arrived";
// L: fixes matched to the link the simulated vehicle was on at that fix (the simulator knows it); R:
// fixes matched to a link of the route the track was simulated along; D: what the navigator had left to
// the next stop, in the display unit; S: the sentences said; r: the rows of the last list printed).
// --frames makes the driving screen's map ("GuidanceMap", content/map/driving.cfg, the day sheet and
// the skin beside the program; 480x272 unless --size says otherwise), hands it to guidance
// (GpsManager::AttachGuidanceMap) and, after every tick that marked it dirty, draws it into
// <folder>/frame-<nnnn>.png and prints "FRAME <n> centre <lat>,<lon> heading <h> level <z> trail <crumbs>
// corridor <events> icons <n>" (the breadcrumbs, traffic events and incident icons the frame drew) and
// "  vehicle <x>,<y> anchor <x>,<y> course <c> speed <mph>" (where the chevron was drawn, where
// guidance placed the vehicle, "-" when it framed a target instead, the newest fix's course and
// speed); the summary ends ", <f> frames" (and ", <j> junction frames" with --junction-frames).
// --trail shows the breadcrumb trail with its heading strokes (User Settings\DisplayBreadcrumbTrail and
// DisplayBreadcrumbHeading for the run). --3d pitches it (3d\3DPerspective), --view sets guidance's view mode (0 follow, 1 the next maneuver,
// 2 the next stop), --north-up keeps it north up in 2D.
// --sdk <port> starts the SDK library listening on 127.0.0.1 at that port, with the navigator's peers of
// guidance (its turn data and position reports go to the subscribed clients), prints "SDK listening on
// <port>" and waits (60 s at most) for a client's first subscription ("SDK subscribed") before it
// drives; every tick then waits until what it sent has been written to the clients.
// --image-format (User Settings\MapImageFormat for the run) with --frames: while a client is subscribed
// to "Guidance Map" through the shared memory (sdkclient mapimage), guidance renders the guidance map at
// its SDK size (SDK\GuidanceMapWidth x Height, 320x240 unless a client resized it) after every position,
// exports it into the shared block and sets the notifier, as the navigator does; --memory and --notifier
// name the block (SharedMem\Name, "QorSharedMem") and the notifier ("SharedMemNotifier").
// --junction-frames makes the junction picture's map ("mapview_lumivra" of content/map/mapviews.cfg,
// 480x272 unless --junction-size says otherwise) and, after every tick whose junction view changed and
// has arms, draws it into <folder>/junction-<nnnn>.png and prints "JUNCTIONPNG <file> branches <b> take
// <k>" (k counted from 0, left to right; -1 when no branch is taken); with --fabricate the map's
// junctions one by one.
// --detour-ahead plans a detour of the road ahead of the newest fix at that tick (counted from 1, as
// the summary counts them), --detour-at one around the maneuver's road (its index in the directions),
// and each prints "DETOUR ahead|maneuver <m> "<group>" <n> links avoided, added <d> <unit> <min> min,
// new route uses <k> of them" and, when k is not 0, why it must ("(its start lies on one)", "(its stop
// lies on one)", "(no road goes round them)"), or "DETOUR failed"; --undo-detours removes every detour at its tick and
// prints "DETOURS undone, route <length> <unit>".
// --logs points LRSaveDir and LRGPSSaveDir at the folder (made when missing) for the run: the trip log,
// the day's GPS track file and miles.dat go there (--source playback keeps reading its track from its
// own folder, and the track file then goes there too); the run ends with "LOGS trip <file> <n> lines,
// track <file> <bytes> bytes, mileage <n> records <miles> mi" (the trip log's lines with its header;
// "-" and 0 for a file not written).
// --position-log connects the run's messenger to a live server at 127.0.0.1:<port> (a server connection,
// logging in anonymously; sdkpeer --listen --ack-poslog plays one); its log-in makes the position log
// (Messenger\PositionLog) with 10 s records, 3 to a file, in LRSaveDir (--logs points it), which
// prints "POSLOG server logged in" before the drive; guidance's tick feeds it, and every closed file
// goes to the server until acknowledged. The run ends (after up to 30 s for the last
// acknowledgements) with "POSLOG <f> files sent, <a> acknowledged, <r> records" (files counted once
// however often sent, records written so far; the open file's last record is written as guidance stops).
// Exit status: 0 driven, 1 no data set, no road near a stop, no route or (--speak) no voice, 2 a wrong
// command line.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

#include "LiveMsg/Messenger/Messenger.h"
#include "alert/AlertMgr.h"
#include "app/AppSdkGuidance.h"
#include "alert/AlertUnits.h"
#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventListener.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/GeoMath.h"
#include "dqorutil/ProgressHandle.h"
#include "gpsdata/GPSData.h"
#include "gpsdata/GpsReceiver.h"
#include "gpsdata/GpsSimulator.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/StyleSheet.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "guidance/GuidanceMapDrawers.h"
#include "guidance/GpsDemoPlayer.h"
#include "guidance/GuidanceModule.h"
#include "guidance/PositionLog.h"
#include "guidance/GuidanceSdk.h"
#include "guidance/GuidanceSpeech.h"
#include "guidance/GuidanceState.h"
#include "guidance/TrafficCorridorDrawer.h"
#include "guidance/TrailDrawer.h"
#include "guidance/Itinerary.h"
#include "guidance/Navigator.h"
#include "guidance/TurnView.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "link/StreetNames.h"
#include "link/LinkShape.h"
#include "link/NearestLink.h"
#include "map/ChevronDrawer.h"
#include "map/MapContext.h"
#include "map/MapControl.h"
#include "map/MapDrawer.h"
#include "map/MapInstance.h"
#include "map/MapModule.h"
#include "map/MapView.h"
#include "msg/SdkCore.h"
#include "msg/SubscriptionList.h"
#include "platform/fs/DeviceFiles.h"
#include "platform/kernel/Clock.h"
#include "platform/loader/LibraryLoader.h"
#include "poi/POICategory.h"
#include "poi/POISetManager.h"
#include "qorsdk/MsgStartUp.h"
#include "speech/SoundPlayers.h"
#include "speech/SpeechMgr.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechPlayer.h"
#include "speech/SpeechSettings.h"
#include "testsupport/NoisyTrack.h"
#include "testsupport/ProgramDrive.h"
#include "tools/dataset/ToolTripSet.h"
#include "tools/mapsteps/MapToolSetup.h"
#include "tools/stylesheet/StyleSheetText.h"
#include "trip/AvoidFavorStore.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/MileageLog.h"
#include "trip/TripModule.h"
#include "trip/TripOptions.h"
#include "trip/directions/TripDirections.h"
#include "trip/route/RouteLeg.h"
#include "trip/route/RouteSegment.h"

namespace {

constexpr int kUsage = 2;
constexpr int32_t kDefaultFactor = 10;
constexpr int32_t kFeedTicksPerFix = 10;
// How long --source sdk waits for the SDK-fed receiver to open and to take each sentence.
constexpr uint32_t kSdkSentenceWaitMs = 20000;
constexpr uint32_t kSecondMs = 1000;
// Ticks past the last sentence, so that the fix times out as a receiver that went quiet would.
constexpr int32_t kTrailingTicks = 20;
// --skyhook: fix seconds without a fix before the drive's first.
constexpr int32_t kSkyhookHoldSeconds = 10;
constexpr double kMinDemoFactor = 0.1;
// The demo ends, or starts again with --repeat, with less than this left to go.
constexpr double kDemoEndDistance = 0.02;
// A demo that never gets there ends after this many ticks (the longest drive at the slowest factor).
constexpr long kMaxDemoTicks = 2000000;
constexpr int32_t kFullProgress = 100;
constexpr double kMetresPerMile = 1609.344;
// Real time: how long the player's reader thread may take to hand over the first fix.
constexpr uint32_t kDemoFixWaitMs = 20000;
constexpr const char* kTrackFolder = "drive-track";
constexpr const char* kTrackName = "drive.gps";
constexpr int32_t kTextBytes = 1024;
constexpr int32_t kShortChars = 63;
constexpr auto kHandledWait = std::chrono::seconds(10);
constexpr auto kIdlePoll = std::chrono::milliseconds(20);
constexpr int kIdlePolls = 5;
constexpr uint32_t kEventStopNotice = 40;
constexpr uint32_t kNoticeApproach = 4;
constexpr uint32_t kNoticeWaypointClose = 10;

struct Arguments {
    std::string folder;
    std::vector<std::pair<double, double>> stops; // latitude, longitude
    std::vector<std::pair<double, double>> via;
    std::vector<std::pair<double, double>> waypoints;
    std::vector<std::pair<double, double>> traffic;
    int32_t vehicle = -1;
    int32_t poiAlert = -1;
    bool feed = true;
    bool sdk = false;
    bool demo = false;
    bool repeat = false;
    int32_t factor = kDefaultFactor;
    // The demo's playback factor: --factor as given, else the store's own.
    double demoFactor = 0.0;
    bool kilometres = false;
    bool fabricate = false;
    bool speak = false;
    double noise = 0.0; // metres
    uint32_t seed = 1;
    // --frames: the guidance map drawn after every tick that moved it.
    std::string frames;
    // --skyhook: the kit's answer (at most one point).
    std::vector<std::pair<double, double>> skyhook;
    int32_t width = 480, height = 272;
    bool threeD = false;
    int32_t viewMode = 0;
    bool northUp = false;
    // --trail: the breadcrumb trail and its heading strokes shown for the run.
    bool trail = false;
    int32_t sdkPort = 0;
    // --image-format, --memory, --notifier: the guidance map exported for SDK clients.
    std::string imageFormat;
    std::string memory;
    std::string notifier;
    // --position-log: the live server's port (0 none).
    int32_t positionLogPort = 0;
    // --junction-frames: the junction picture drawn after every tick whose junction view changed.
    std::string junctionFrames;
    int32_t junctionWidth = 480, junctionHeight = 272;
    // --detour-ahead, --detour-at, --undo-detours: the ticks (0 none) and the maneuver.
    long detourTick = 0;
    int32_t detourManeuver = -1; // -1: the road ahead
    long undoTick = 0;
    // --logs: the host folder of the run's logs.
    std::string logs;
};

// A tick count from 1.
bool ParseTick(const char* text, long* out) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end || value < 1) return false;
    *out = value;
    return true;
}

bool ParsePoint(const char* text, std::vector<std::pair<double, double>>* out) {
    double lat = 0, lon = 0;
    if (!ToolParseStop(text, &lat, &lon)) {
        std::fprintf(stderr, "drive: \"%s\" is not a point (lat,lon in degrees)\n", text);
        return false;
    }
    out->emplace_back(lat, lon);
    return true;
}

// A loopback port, 1 to 65535.
bool ParsePort(const char* text, int32_t* port) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end || value < 1 || value > 65535) return false;
    *port = int32_t(value);
    return true;
}

bool Parse(int argc, char** argv, Arguments* args) {
    if (argc < 2) return false;
    args->folder = argv[1];
    for (int i = 2; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--via") == 0) {
            if (!hasValue || !ParsePoint(argv[++i], &args->via)) return false;
        } else if (std::strcmp(argv[i], "--waypoint") == 0) {
            if (!hasValue || !ParsePoint(argv[++i], &args->waypoints)) return false;
        } else if (std::strcmp(argv[i], "--vehicle") == 0 || std::strcmp(argv[i], "--poi-alert") == 0) {
            if (!hasValue) return false;
            const bool vehicle = argv[i][2] == 'v';
            char* end = nullptr;
            const long value = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end || value < 0 || value > (vehicle ? 11 : 65535)) return false;
            (vehicle ? args->vehicle : args->poiAlert) = int32_t(value);
        } else if (std::strcmp(argv[i], "--noise") == 0 || std::strcmp(argv[i], "--seed") == 0) {
            if (!hasValue) return false;
            const bool noise = argv[i][2] == 'n';
            char* end = nullptr;
            const double value = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end || !(value >= 0.0) || value > (noise ? 1000.0 : 4294967295.0)) return false;
            if (noise)
                args->noise = value;
            else
                args->seed = uint32_t(value);
        } else if (std::strcmp(argv[i], "--skyhook") == 0) {
            if (!hasValue || !args->skyhook.empty() || !ParsePoint(argv[++i], &args->skyhook)) return false;
        } else if (std::strcmp(argv[i], "--traffic") == 0) {
            if (!hasValue || !ParsePoint(argv[++i], &args->traffic)) return false;
        } else if (std::strcmp(argv[i], "--km") == 0) {
            args->kilometres = true;
        } else if (std::strcmp(argv[i], "--fabricate") == 0) {
            args->fabricate = true;
        } else if (std::strcmp(argv[i], "--speak") == 0) {
            args->speak = true;
        } else if (std::strcmp(argv[i], "--frames") == 0) {
            if (!hasValue || argv[i + 1][0] == 0) return false;
            args->frames = argv[++i];
        } else if (std::strcmp(argv[i], "--junction-frames") == 0) {
            if (!hasValue || argv[i + 1][0] == 0) return false;
            args->junctionFrames = argv[++i];
        } else if (std::strcmp(argv[i], "--junction-size") == 0) {
            if (!hasValue || !ParseSize(argv[++i], &args->junctionWidth, &args->junctionHeight)) return false;
        } else if (std::strcmp(argv[i], "--size") == 0) {
            if (!hasValue || !ParseSize(argv[++i], &args->width, &args->height)) return false;
        } else if (std::strcmp(argv[i], "--3d") == 0) {
            args->threeD = true;
        } else if (std::strcmp(argv[i], "--north-up") == 0) {
            args->northUp = true;
        } else if (std::strcmp(argv[i], "--trail") == 0) {
            args->trail = true;
        } else if (std::strcmp(argv[i], "--view") == 0) {
            if (!hasValue) return false;
            const std::string mode = argv[++i];
            if (mode != "0" && mode != "1" && mode != "2") return false;
            args->viewMode = mode[0] - '0';
        } else if (std::strcmp(argv[i], "--source") == 0) {
            if (!hasValue) return false;
            const std::string source = argv[++i];
            if (source != "feed" && source != "playback" && source != "demo" && source != "sdk") return false;
            args->feed = source == "feed" || source == "sdk";
            args->sdk = source == "sdk";
            args->demo = source == "demo";
        } else if (std::strcmp(argv[i], "--detour-ahead") == 0 ||
                   std::strcmp(argv[i], "--undo-detours") == 0) {
            const bool undo = argv[i][2] == 'u';
            if (!hasValue || !ParseTick(argv[++i], undo ? &args->undoTick : &args->detourTick)) return false;
            if (!undo) args->detourManeuver = -1;
        } else if (std::strcmp(argv[i], "--detour-at") == 0) {
            if (!hasValue) return false;
            std::string value = argv[++i];
            const size_t colon = value.find(':');
            if (colon == std::string::npos) return false;
            const std::string maneuver = value.substr(colon + 1);
            value.resize(colon);
            char* end = nullptr;
            const long m = std::strtol(maneuver.c_str(), &end, 10);
            if (maneuver.empty() || *end || m < 0 || m > INT32_MAX ||
                !ParseTick(value.c_str(), &args->detourTick))
                return false;
            args->detourManeuver = int32_t(m);
        } else if (std::strcmp(argv[i], "--logs") == 0) {
            if (!hasValue || argv[i + 1][0] == 0) return false;
            args->logs = argv[++i];
        } else if (std::strcmp(argv[i], "--repeat") == 0) {
            args->repeat = true;
        } else if (std::strcmp(argv[i], "--sdk") == 0 || std::strcmp(argv[i], "--position-log") == 0) {
            int32_t& port = argv[i][2] == 's' ? args->sdkPort : args->positionLogPort;
            if (!hasValue || !ParsePort(argv[++i], &port)) return false;
        } else if (std::strcmp(argv[i], "--image-format") == 0) {
            if (!hasValue || (std::strcmp(argv[i + 1], "gif") != 0 && std::strcmp(argv[i + 1], "bmp") != 0))
                return false;
            args->imageFormat = argv[++i];
        } else if (std::strcmp(argv[i], "--memory") == 0 || std::strcmp(argv[i], "--notifier") == 0) {
            if (!hasValue || argv[i + 1][0] == 0) return false;
            (argv[i][2] == 'm' ? args->memory : args->notifier) = argv[i + 1];
            ++i;
        } else if (std::strcmp(argv[i], "--factor") == 0) {
            if (!hasValue) return false;
            char* end = nullptr;
            const double factor = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end || !(factor >= kMinDemoFactor) || factor > 1000) return false;
            // The track playback paces by whole factors.
            args->factor = factor < 1.0 ? 1 : int32_t(std::lround(factor));
            args->demoFactor = factor;
        } else if (!ParsePoint(argv[i], &args->stops)) {
            return false;
        }
    }
    return args->stops.size() == 2;
}

// A wide text as UTF-8 for the printed lines.
std::string Utf8(const char16_t* text) {
    char narrow[kTextBytes] = {};
    if (text != nullptr) WideToNarrow(text, -1, narrow, kTextBytes);
    narrow[kTextBytes - 1] = 0;
    return narrow;
}

// The stop is named after the road it was snapped to.
bool SnapInto(ToolTripSet& data, CTrip& trip, double lat, double lon, int8_t show = 1) {
    StopRecord stop;
    if (!data.Snap(lat, lon, &stop)) {
        std::fprintf(stderr, "drive: no road near %.6f,%.6f\n", lat, lon);
        return false;
    }
    Link_GetStreetNameW(uint32_t(stop.Grid[0]), uint16_t(stop.Link[0]), stop.Name, StopRecord::kNameUnits,
                        true, true, true, 0, 0, false, nullptr);
    stop.Show = show;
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

// ---- what guidance says ----

// The requests the printing players have handled, so that the tool can wait for each it posted.
class Handled {
public:
    void Done() {
        std::lock_guard<std::mutex> lock(m_lock);
        ++m_count;
        m_changed.notify_all();
    }
    // Waits (generously) until n requests have been handled in all.
    bool WaitFor(long n) {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, kHandledWait, [&] { return m_count >= n; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    long m_count = 0;
};

Handled& HandledRequests() {
    static Handled handled;
    return handled;
}

std::string SayLine(const Utterance& u) {
    return "SAY " + std::to_string(u.param2) + " " + std::to_string(u.param1) + " \"" +
           Utf8(u.text.GetBuffer()) + "\"";
}

std::string SoundName(const char16_t* path) {
    std::string name = Utf8(path);
    const size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

// Prints what the speech thread hands it instead of sounding it.
class PrintingPlayer final : public SpeechPlayer {
public:
    explicit PrintingPlayer(int32_t id) : SpeechPlayer(id) {}

    int Speak(const Utterance& u) override { return Print(SayLine(u)); }
    int PlayPrompt(const Utterance& u) override { return Print("PROMPT " + std::to_string(u.promptId)); }
    int PlayFile(const char16_t* directory, const char16_t* name, int32_t) override {
        CWideString path;
        path.Assign(directory);
        path.Append(name);
        return Print("SOUND " + SoundName(path.GetBuffer()));
    }
    int IsAvailable(int32_t) override { return 0; }

private:
    static int Print(const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        HandledRequests().Done();
        return 1;
    }
};

template <int32_t Id> SpeechPlayer* MakePrinter() {
    return HeapNew<PrintingPlayer>(Id);
}

// Guidance's speech through the speech module, one request at a time: with the printing players the
// tool waits until each is printed, with the sound players until each has been said (and prints it).
class DriveSpeech final : public GuidanceSpeech {
public:
    explicit DriveSpeech(bool sound) : m_sound(sound) {}

    void Say(Utterance& utterance) override {
        if (!utterance.text.IsEmpty()) ++spoken;
        Post(SayLine(utterance), [&] { GuidanceSpeech::Say(utterance); });
    }
    void SayPrompt(int32_t promptId) override {
        Post("PROMPT " + std::to_string(promptId), [&] { GuidanceSpeech::SayPrompt(promptId); });
    }
    void PlayAudioFile(const char16_t* name, int32_t mode) override {
        Post("SOUND " + SoundName(name), [&] { GuidanceSpeech::PlayAudioFile(name, mode); });
    }

    long spoken = 0;

private:
    template <class F> void Post(const std::string& line, F post) {
        if (!IsReady()) return;
        if (m_sound) {
            std::printf("%s\n", line.c_str());
            post();
            WaitUntilSaid();
            return;
        }
        ++m_posted;
        post();
        if (!HandledRequests().WaitFor(m_posted)) {
            std::fprintf(stderr, "drive: the speech thread did not handle \"%s\"\n", line.c_str());
            m_posted = 0;
        }
    }
    static void WaitUntilSaid() {
        SpeechMgr* manager = Speech::Instance().SpeechMgrIfUp();
        for (int idle = 0; manager != nullptr && idle < kIdlePolls;) {
            std::this_thread::sleep_for(kIdlePoll);
            bool sounding = false;
            for (int32_t id : {kPlayerWav, kPlayerOgg, kPlayerTts, kPlayerVibration})
                if (SpeechPlayer* player = Speech::Instance().FindPlayer(id))
                    sounding = sounding || player->playing.load();
            idle = manager->Queue().Count() == 0 && !sounding ? idle + 1 : 0;
        }
    }

    bool m_sound;
    long m_posted = 0;
};

// The sound players find the voice list and the engine in the program's folder, which the data set's
// settings do not name: for --speak the run's settings are a store of the program's folder that keeps
// the data set's folders.
class SoundSettings {
public:
    ~SoundSettings() {
        if (m_previous) SetConfigStoreInstance(m_previous);
        m_store.reset();
        if (m_registered) ConfigDefaults::DestroyAll(m_defaults);
    }
    void Take() {
        m_previous = GetConfigStore();
        m_registered = ConfigDefaults::RegisterAll(m_defaults);
        platform::fs::SetProgramHostFolder(TROVELA_PROGRAM_FOLDER);
        m_store = std::make_unique<ConfigStore>(&m_defaults, platform::fs::ProgramDevicePath().c_str());
        m_store->SetAutoSave(false);
        for (const char* key : {"LRGridDir", "PolyDir", "CitiesDir"}) {
            CWideString path;
            if (m_previous && m_previous->GetDirectoryString(key, path, false))
                m_store->SetUserDirectory(key, path);
        }
        SetConfigStoreInstance(m_store.get());
    }

private:
    ConfigStore* m_previous = nullptr;
    ConfigDefaults::Tables m_defaults;
    bool m_registered = false;
    std::unique_ptr<ConfigStore> m_store;
};

// The speech module with the printing players, or with the sound players and the engine's voice.
bool StartSpeech(bool sound) {
    if (sound) {
        UseSpeechPlayers();
    } else {
        Speech::SetPlayerFactory(kPlayerWav, &MakePrinter<kPlayerWav>);
        Speech::SetPlayerFactory(kPlayerOgg, &MakePrinter<kPlayerOgg>);
        Speech::SetPlayerFactory(kPlayerTts, &MakePrinter<kPlayerTts>);
        Speech::SetPlayerFactory(kPlayerVibration, &MakePrinter<kPlayerVibration>);
    }
    Speech::Instance().AddRef();
    if (GetSpeechMgr() == nullptr) return false;
    if (!sound) Speech::Instance().SelectPlayer(kPlayerOgg);
    return true;
}

// The engine's voice, chosen once the language is in place (a language switch chooses its own voice).
// False when nothing could speak with it: the engine finds its lingware in the device's speech folder,
// which holds nothing until the content is installed there, and every sentence would go unheard.
bool SelectEngineVoice() {
    SpeechSettings* settings = GetSpeechSettings();
    if (settings == nullptr) return false;
    settings->ScanVoices();
    settings->MatchTtsVoices();
    CWideString voice;
    voice.AssignNarrow("Frank");
    settings->SelectVoice(voice, SpeechSettings::kVoiceByName);
    const SpeechPlayer* active = Speech::Instance().GetActivePlayer();
    return active != nullptr && active->Id() == kPlayerTts && Speech::Instance().ActivePlayerHandlesInstructions() &&
           settings->VoiceSpeaks(settings->VoiceName(), SpeechSettings::kVoiceTts);
}

// The stop notices of the tick: a waypoint reached or passed, an arrival.
class StopNotices final : public CEventListener {
public:
    StopNotices() : CEventListener(kIds, 1) { Subscribe(); }
    ~StopNotices() override { Unsubscribe(); }
    int32_t OnEvent(uint32_t, CEventPayload* payload) override {
        if (payload && payload->kind == kPayloadCodeValue)
            values.push_back(static_cast<CodeValueEventPayload*>(payload)->value);
        return 0;
    }
    std::vector<uint32_t> values;

private:
    static constexpr uint32_t kIds[] = {kEventStopNotice};
};

struct Tally {
    long ticks = 0;
    int32_t reroutes = 0;
    long fixes = 0;
    long matched = 0;
    long onRoute = 0; // matched to a link of the route the track was driven along
    long onTrueLink = 0; // matched to the link the simulated vehicle was on
    // The link the vehicle was really on at each fix fed (grid 0: between roads), and the fix taken last.
    std::vector<std::pair<uint32_t, uint16_t>> trueLinks;
    long fed = 0;
    std::vector<std::pair<uint32_t, uint16_t>> routeLinks;
    double tickMicros = 0.0;
    double maxTickMicros = 0.0;
    int32_t waypointsTakenOff = 0;
    bool arrived = false;
    int32_t itineraryRows = 0;
    int32_t shownManeuver = -1;
    std::string unit = "mi";
    long signChanges = 0;
    std::string signs = "SIGNS 0\n"; // the sign list as printed last (none before the first)
    long laneChanges = 0;
    long junctionViews = 0;
    std::string junction = "JUNCTION none\n";
    std::string lanes = "LANES 0 hidden:\nLANEINSTR 0 junctions:\n";
};

// The instruction as the driving screen shows it.
std::string ShownInstruction(const GpsManager* manager) {
    char16_t text[GpsManager::kTextChars] = {};
    manager->GetShownInstructionText(text, GpsManager::kTextChars);
    return Utf8(text);
}

// The turn list as the driving screen's itinerary shows it, row by row.
int32_t PrintItinerary() {
    Itinerary* itinerary = Guidance_GetItinerary();
    if (itinerary == nullptr) return 0;
    itinerary->Rebuild();
    const int32_t rows = itinerary->GetRowCount(false);
    std::printf("ITINERARY %d rows\n", int(rows));
    TurnListRow row;
    for (int32_t k = 0; k < rows; ++k) {
        itinerary->GetRow(k, &row, false);
        std::printf("ROW %d icon %d \"%s\" \"%s\" \"%s\"\n", int(k), int(row.iconKind),
                    Utf8(row.distanceText.GetBuffer()).c_str(), Utf8(row.secondDistanceText.GetBuffer()).c_str(),
                    Utf8(row.text.GetBuffer()).c_str());
    }
    return rows;
}

// Row 1 of the list, live, when the current maneuver changed.
void PrintNextRow(int32_t* shownManeuver) {
    const Navigator* navigator = Guidance_GetNavigator();
    Itinerary* itinerary = Guidance_GetItinerary();
    if (navigator == nullptr || itinerary == nullptr) return;
    const int32_t current = navigator->CurrentManeuverIndex();
    if (current == *shownManeuver || current < 0) return;
    *shownManeuver = current;
    TurnListRow row;
    if (!itinerary->GetRow(1, &row, false)) return;
    // Row 1's second distance is the live one: what is left to its maneuver.
    std::printf("NEXT icon %d \"%s\" \"%s\"\n", int(row.iconKind), Utf8(row.secondDistanceText.GetBuffer()).c_str(),
                Utf8(row.text.GetBuffer()).c_str());
}

std::string StopName(const TripStop* stop) {
    return stop ? Utf8(stop->stop.Name) : std::string();
}

// The tick through the GPS manager, with the re-route it may have run and the stops it took off.
// --sdk: the library listens for clients while the drive runs.
bool g_sdk = false;
constexpr auto kSdkSubscriptionWait = std::chrono::seconds(60);
constexpr auto kSdkDrainWait = std::chrono::seconds(10);
constexpr auto kSdkPoll = std::chrono::milliseconds(2);

void NoSdkStatus(int32_t, int32_t) {}

bool SdkPending() {
    Messenger* messenger = dynamic_cast<Messenger*>(SdkCore::GetMessenger());
    for (uint32_t slot = 0; messenger && slot < kMaxConnections; ++slot) {
        RefPtr<MsgConnection> c = messenger->GetConnectionAt(slot);
        if (c && c->Pending() > 0) return true;
    }
    return false;
}

// What a tick sent is written before the next tick runs, so that no connection's queue overflows on the
// tool's fast clock.
void SdkDrain() {
    const auto end = std::chrono::steady_clock::now() + kSdkDrainWait;
    while (g_sdk && SdkPending() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(kSdkPoll);
}

// --position-log: the run's messenger keeps a server connection, whose log-in makes the position log.
bool g_messenger = false;
constexpr auto kPositionLogWait = std::chrono::seconds(60);
constexpr auto kAckWait = std::chrono::seconds(30);
constexpr int32_t kPositionLogSecsPerRec = 10;
constexpr int32_t kPositionLogRecsPerFile = 3;

// A messenger thread's status change: the server connection's log-in makes the log, as in the navigator.
void OnMessengerStatus(int32_t state, int32_t id) {
    if (state != kStateLoggedIn) return;
    MessengerPort* messenger = SdkCore::GetMessenger();
    if (messenger && messenger->ConnectionTypeOf(id) == kConnectionServer) (void)Guidance_CreatePositionLog();
}

void Describe(int index, const char* type, bool listen, int32_t port) {
    const std::string section = "ConnectionInfo" + std::to_string(index);
    Config_SetUserInt(section.c_str(), "Enabled", 1);
    Config_SetUserInt(section.c_str(), "ListenForSockets", listen ? 1 : 0);
    Config_SetUserInt(section.c_str(), "Port", port);
    Config_SetUserInt(section.c_str(), "Port2", 0);
    Config_SetUserString(section.c_str(), "ConnectionType", type);
    Config_SetUserString(section.c_str(), "ListenerIP", "127.0.0.1");
}

// The navigator's side of the SDK on the loopback port (--sdk) and the server connection (--position-log);
// the waits for a first subscription and for the position log.
bool StartMessenger(int32_t sdkPort, int32_t positionLogPort) {
    int index = 0;
    if (sdkPort > 0) Describe(index++, "SDK", true, sdkPort);
    if (positionLogPort > 0) {
        Describe(index++, "LIVE", false, positionLogPort);
        Config_SetUserString("ClientInfo", "DeviceType", "Other");
        Config_SetUserString("ClientInfo", "LoginType", "Anon");
        Config_SetUserInt("Messenger", "PositionLog", 1);
        Config_SetUserInt("Messenger", "PositionLogSecsPerRec", kPositionLogSecsPerRec);
        Config_SetUserInt("Messenger", "PositionLogRecsPerSend", kPositionLogRecsPerFile);
    }
    if (Msg_StartUp(positionLogPort > 0 ? &OnMessengerStatus : &NoSdkStatus, nullptr, 0, 1, 1, 0) != 1) {
        std::fprintf(stderr, "drive: the SDK library did not start\n");
        return false;
    }
    g_messenger = true;
    if (sdkPort > 0) {
        App_JoinGuidanceToSdk();
        g_sdk = true;
        std::printf("SDK listening on %d\n", int(sdkPort));
        std::fflush(stdout);
        const auto end = std::chrono::steady_clock::now() + kSdkSubscriptionWait;
        SubscriptionList* list = SdkCore::GetSubscriptions();
        while ((list == nullptr || list->Count() == 0) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(kIdlePoll);
        if (list == nullptr || list->Count() == 0) {
            std::fprintf(stderr, "drive: no SDK client subscribed\n");
            return false;
        }
        std::printf("SDK subscribed\n");
        std::fflush(stdout);
    }
    if (positionLogPort > 0) {
        const auto end = std::chrono::steady_clock::now() + kPositionLogWait;
        while (Guidance_GetPositionLog() == nullptr && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(kIdlePoll);
        if (Guidance_GetPositionLog() == nullptr) {
            std::fprintf(stderr, "drive: no server log-in at port %d\n", int(positionLogPort));
            return false;
        }
        std::printf("POSLOG server logged in\n");
        std::fflush(stdout);
    }
    return true;
}

// Once driven: the files sent are given time to be acknowledged, then the totals.
void ReportPositionLog() {
    PositionLog* log = Guidance_GetPositionLog();
    if (log == nullptr) return;
    const auto end = std::chrono::steady_clock::now() + kAckWait;
    while (log->FilesAcknowledged() < log->FilesSent() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(kIdlePoll);
    std::printf("POSLOG %u files sent, %u acknowledged, %u records\n", unsigned(log->FilesSent()),
                unsigned(log->FilesAcknowledged()), unsigned(log->RecordsWritten()));
}

void StopMessenger() {
    if (!g_messenger) return;
    SdkDrain();
    g_messenger = false;
    if (g_sdk) App_LeaveGuidanceSdk();
    g_sdk = false;
    Msg_ShutDown();
}

// The display unit of the printed distances.
std::string g_unit = "mi";

// The detours of the command line, run after the guidance tick of their tick.
struct DetourPlan {
    long detourTick = 0;
    int32_t maneuver = -1;
    long undoTick = 0;
};
DetourPlan g_detour;

// The links of an avoid group, and how many of them the navigator's route drives.
void CountGroupLinks(int32_t groupId, const CTrip& trip, int32_t* links, int32_t* used, std::string* name) {
    *links = *used = 0;
    AvoidFavorStore* store = Trip_GetAvoidFavorStore();
    if (store == nullptr) return;
    for (uint32_t i = 0; i < store->GroupCount(); ++i) {
        AvoidGroup group{};
        if (store->GroupAt(i, &group) && group.groupId == groupId) *name = group.name;
    }
    for (uint32_t i = 0; i < store->EntryCount(); ++i) {
        AvoidEntry entry{};
        if (!store->EntryAt(i, &entry) || entry.groupId != groupId) continue;
        ++*links;
        bool driven = false;
        for (int32_t l = 0; l < trip.GetLegCount() && !driven; ++l) {
            const RouteLeg* leg = trip.GetLeg(l);
            const RouteSegment* segments = nullptr;
            const uint32_t n = leg ? leg->GetSegments(&segments) : 0;
            for (uint32_t k = 0; k < n && !driven; ++k)
                driven = segments[k].gridId == entry.gridId && segments[k].link == entry.link;
        }
        if (driven) ++*used;
    }
}

void RunDetours(long tick) {
    Navigator* navigator = Guidance_GetNavigator();
    GuidanceState* state = Guidance_GetState();
    const CTrip* trip = navigator ? navigator->GetTrip() : nullptr;
    if (trip == nullptr || state == nullptr) return;
    if (tick == g_detour.detourTick) {
        const bool ahead = g_detour.maneuver < 0;
        int32_t minutes = -1;
        const int32_t added =
            ahead ? state->PlanDetourForFix(&minutes) : state->PlanDetourByIndex(g_detour.maneuver);
        if (!ahead) minutes = navigator->DetourAddedMinutes();
        const int32_t group = ahead ? navigator->DetourAheadGroup()
                              : navigator->DetourCount()
                                  ? navigator->DetourAt(navigator->DetourCount() - 1)->groupId
                                  : Navigator::kNoGroup;
        if (added == -1 || group == Navigator::kNoGroup) {
            std::printf("DETOUR failed\n");
        } else {
            int32_t links = 0, used = 0;
            std::string name;
            CountGroupLinks(group, *trip, &links, &used, &name);
            const std::string kind =
                ahead ? std::string("ahead") : "maneuver " + std::to_string(g_detour.maneuver);
            const char* why[] = {"", " (its start lies on one)", " (its stop lies on one)",
                                 " (no road goes round them)"};
            std::printf(
                "DETOUR %s \"%s\" %d links avoided, added %.2f %s %d min, new route uses %d of them%s\n",
                kind.c_str(), name.c_str(), links, added * 0.001, g_unit.c_str(),
                minutes == Navigator::kNotComputed ? -1 : minutes, used,
                used ? why[navigator->DetourKeptReason()] : "");
        }
    }
    if (tick == g_detour.undoTick) {
        navigator->RemoveDetourAhead();
        navigator->ClearDetourAvoids(true);
        const int32_t length = navigator->GetRouteLengthDisplay();
        std::printf("DETOURS undone, route %.2f %s\n",
                    length == Navigator::kNoRouteLength ? -1.0 : length * 0.001, g_unit.c_str());
    }
}

void RunTick(GpsManager* manager, GuidanceTick* report, Tally* tally, StopNotices* notices) {
    const CTrip* trip = manager->GetTrip();
    const std::string waypoint = trip ? StopName(trip->GetStop(1)) : std::string();
    notices->values.clear();
    const auto start = std::chrono::steady_clock::now();
    manager->Update(report);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    SdkDrain();
    RunDetours(tally->ticks + 1);
    const double micros = std::chrono::duration<double, std::micro>(elapsed).count();
    tally->tickMicros += micros;
    if (micros > tally->maxTickMicros) tally->maxTickMicros = micros;
    for (uint32_t value : notices->values) {
        const std::string text = Utf8(manager->InstructionText());
        if (value == kNoticeWaypointClose) {
            ++tally->waypointsTakenOff;
            std::printf("WAYPOINT reached \"%s\"\n", waypoint.c_str());
        } else if (value == kNoticeApproach && manager->StopAdvanced() &&
                   text.find("<<") == std::string::npos) {
            ++tally->waypointsTakenOff;
            std::printf("WAYPOINT passed \"%s\"\n", waypoint.c_str());
        } else if (value == kNoticeApproach) {
            tally->arrived = true;
            std::printf("ARRIVAL \"%s\"\n", ShownInstruction(manager).c_str());
        }
    }
    const Navigator* navigator = Guidance_GetNavigator();
    if (navigator == nullptr || navigator->RerouteCount() == tally->reroutes) return;
    tally->reroutes = navigator->RerouteCount();
    const PositionFix& from = navigator->ReroutePosition();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed);
    std::printf("REROUTE at %.6f,%.6f: state %d, %lld ms\n", from.latitude, from.longitude,
                navigator->RerouteState(), static_cast<long long>(ms.count()));
    tally->itineraryRows = PrintItinerary();
    tally->shownManeuver = -1;
}

// The texts the driving screen shows for the tick.
void PrintTexts(GpsManager* manager, const GuidanceTick& report) {
    Navigator* navigator = Guidance_GetNavigator();
    char16_t distance[kShortChars + 1] = {};
    char16_t number[kShortChars + 1] = {};
    char16_t unit[kShortChars + 1] = {};
    const int32_t kind =
        manager->GetNextInstructionTexts(distance, kShortChars + 1, true, false, true, number,
                                         kShortChars + 1, unit, kShortChars + 1, nullptr);
    char16_t road[kShortChars + 1] = {};
    if (navigator) navigator->GetCurrentRoadText(road, kShortChars + 1, 0, nullptr, nullptr);
    char16_t stop[kShortChars + 1] = {};
    manager->GetStopDistanceText(stop, kShortChars + 1, 0, false, nullptr, 0, nullptr, 0);
    char arrival[kShortChars + 1] = {};
    manager->GetArrivalTimeText(arrival, kShortChars + 1, false);
    std::printf("  \"%s\" %s k%d road \"%s\" stop \"%s\" eta %s\n", ShownInstruction(manager).c_str(),
                Utf8(distance).c_str(), int(kind), Utf8(road).c_str(), Utf8(stop).c_str(),
                arrival[0] ? arrival : "-");
    static std::string shown;
    std::string next;
    if (report.nextTurn.nextTurnCode != -1) {
        char16_t sentence[Navigator::kInstructionChars + 1] = {};
        manager->GetNextTurnSentence(sentence);
        next = Utf8(sentence);
    }
    if (next == shown) return;
    shown = next;
    if (!next.empty()) std::printf("NEXT \"%s\"\n", next.c_str());
}

// The traffic events --traffic hands in once the route is installed.
std::vector<std::pair<double, double>> g_traffic;

int32_t PrintAlert(uint32_t, CEventPayload* payload) {
    if (payload && payload->kind == kPayloadValue)
        std::printf("ALERT %u\n", static_cast<ValueEventPayload*>(payload)->value);
    return 0;
}

constexpr uint32_t kEventShowPopup = 2;
constexpr uint32_t kEventSpeedLimit = 46;
constexpr uint32_t kRoadEvents[] = {kEventSpeedLimit, kEventShowPopup};

int32_t PrintRoadChange(uint32_t id, CEventPayload* payload) {
    static int64_t shownLimit = -1;
    if (id == kEventSpeedLimit && payload && payload->kind == kPayloadCodeValue) {
        const uint32_t limit = static_cast<CodeValueEventPayload*>(payload)->value;
        if (int64_t(limit) != shownLimit) std::printf("LIMIT %u\n", limit);
        shownLimit = limit;
    } else if (id == kEventShowPopup && payload && payload->kind == kPayloadText &&
               static_cast<TextEventPayload*>(payload)->text.EqualsText(u"popup_countryborder")) {
        const GuidanceState* state = Guidance_GetState();
        const PositionFix* newest = state ? state->GetLatestPosition() : nullptr;
        std::printf("BORDER %d\n", newest ? int(newest->match.words[2] & 0xFF) : -1);
    }
    return 0;
}

int32_t DriveUnits() {
    return GetConfigStore() ? GetConfigStore()->GetInt("User Settings", "DistUnits") : 0;
}

// The reported stretch of a --traffic event: the route's shape from its point nearest the event on,
// for about kTrafficStretchMetres (the corridor draws along these points).
constexpr double kTrafficStretchMetres = 300.0;

void StretchAlongRoute(int32_t tripId, TrafficEvent& event) {
    TripManager* trips = Trip_GetManager();
    CTrip* trip = trips ? trips->GetTrip(tripId) : nullptr;
    RouteLeg* leg = trip ? trip->GetLeg(0) : nullptr;
    const RoutePoint* shape = nullptr;
    const uint32_t n = leg ? leg->GetShapePoints(&shape, RouteLeg::kShapePoints) : 0;
    if (n == 0) return;
    const double cosLat = std::cos(event.y * 1e-6 * M_PI / 180.0);
    const auto metres = [&](GeoPoint a, GeoPoint b) {
        return std::hypot((a.x - b.x) * cosLat, double(a.y - b.y)) / GuidanceState::kMicroDegreesPerMetre;
    };
    uint32_t nearest = 0;
    for (uint32_t i = 1; i < n; ++i)
        if (metres({shape[i].x, shape[i].y}, {event.x, event.y}) < metres({shape[nearest].x, shape[nearest].y}, {event.x, event.y}))
            nearest = i;
    double along = 0;
    event.locationPoints.Append(GeoPoint{shape[nearest].x, shape[nearest].y});
    for (uint32_t i = nearest + 1; i < n && along < kTrafficStretchMetres; ++i) {
        along += metres({shape[i - 1].x, shape[i - 1].y}, {shape[i].x, shape[i].y});
        event.locationPoints.Append(GeoPoint{shape[i].x, shape[i].y});
    }
}

void HandTrafficIn(int32_t tripId) {
    for (const auto& [lat, lon] : g_traffic) {
        TrafficEvent event;
        event.kind = AlertKind::kObstructing;
        event.eventCode = 3; // a traffic jam
        event.descriptionText.AssignNarrow("Traffic jam");
        event.x = int32_t(std::lround(lon * 1e6));
        event.y = int32_t(std::lround(lat * 1e6));
        StretchAlongRoute(tripId, event);
        AlertMgr_AddTrafficEvent(tripId, event);
        if (event.onRoute)
            std::printf("TRAFFIC %.6f,%.6f on route %.2f %s\n", lat, lon, DistanceToUserUnits(event.distance),
                        g_unit.c_str());
        else
            std::printf("TRAFFIC %.6f,%.6f off route\n", lat, lon);
    }
    g_traffic.clear();
}

// A lane's arrows: those to take after '*', the others after '/', '!' for a lane of two arrows, '-' for
// none.
std::string LaneToken(uint16_t route, uint16_t other) {
    struct Arrow {
        uint16_t bit;
        const char* name;
    };
    static constexpr Arrow kArrows[] = {{0x001, "S"},  {0x002, "KR"}, {0x004, "R"}, {0x008, "SR"},
                                        {0x010, "U"},  {0x080, "KL"}, {0x040, "L"}, {0x020, "SL"},
                                        {0x100, "MR"}, {0x200, "ML"}};
    const auto names = [&](uint16_t bits) {
        std::string out;
        for (const Arrow& a : kArrows)
            if (bits & a.bit) out += (out.empty() ? "" : "+") + std::string(a.name);
        return out;
    };
    std::string token;
    if (names(route).size()) token += "*" + names(route);
    if (names(other).size()) token += "/" + names(other);
    if ((route | other) & TurnView::kTwoArrows) token += "!";
    return token.empty() ? "-" : token;
}

// Heads-up lane assist and the lane instruction list, as the driving screen builds them with both views
// on, printed when they changed.
void PrintLanes(TurnView* view, Tally* tally) {
    const bool shown = view->UpdateLaneAssist(view->routeArrows, view->otherArrows, view->dividers);
    std::string text =
        "LANES " + std::to_string(view->routeArrows.Count()) + (shown ? " shown:" : " hidden:");
    for (uint32_t i = 0; i < view->routeArrows.Count(); ++i)
        text += " " + LaneToken(view->routeArrows[i], view->otherArrows[i]);
    if (view->dividers.Count() > 0) {
        text += " |";
        for (uint32_t i = 0; i < view->dividers.Count(); ++i)
            text += " " + std::to_string(view->dividers[i]);
    }
    view->laneInstructions.ClearFrom(0);
    view->BuildLaneInstructions(view->laneInstructions);
    text += "\nLANEINSTR " + std::to_string(view->laneInstructions.Count()) + " junctions:";
    for (uint32_t i = 0; i < view->laneInstructions.Count(); ++i)
        text += " " + std::to_string(view->laneInstructions.GetAt(i)->lanes.Count());
    text += "\n";
    if (text == tally->lanes) return;
    tally->lanes = text;
    ++tally->laneChanges;
    std::printf("%s", text.c_str());
}

// Called with each changed junction view that has arms (the junction frames, when made).
void (*g_junctionChanged)(const JunctionView& junction) = nullptr;

// The junction view, asked for as the driving screen asks (GuidanceState::IsLaneAssistAvailable),
// printed when it changed.
void PrintJunction(TurnView* view, Tally* tally) {
    const GuidanceState* state = Guidance_GetState();
    if (state == nullptr) return;
    state->IsLaneAssistAvailable();
    const std::shared_ptr<const JunctionView> junction = view->GetJunctionView();
    std::string text;
    if (junction->arms.Count() == 0) {
        text = "JUNCTION none\n";
    } else {
        text = "JUNCTION " + std::to_string(junction->grid) + ":" + std::to_string(junction->link) +
               " lanes " + std::to_string(junction->laneCount) + " arms " +
               std::to_string(junction->arms.Count()) + "\n";
        for (uint32_t i = 0; i < junction->arms.Count(); ++i) {
            const JunctionArm* a = junction->arms.GetAt(i);
            text += "ARM " + std::to_string(a->angle) + " fed " + std::to_string(a->feedCount) + " out " +
                    std::to_string(a->laneCount) + " left " + std::to_string(a->leftmostFeed) +
                    (a->onRoute ? " route" : "");
            const JunctionLanes* sign = junction->signs.GetAt(i);
            if (sign && sign->signPostFlag) {
                char16_t exit[TurnView::kExitTextUnits];
                char16_t signText[TurnView::kSignTextUnits];
                TurnView::RecordTexts(*sign, exit, TurnView::kExitTextUnits, signText,
                                      TurnView::kSignTextUnits);
                text += " sign \"" + Utf8(exit) + "\" \"" + Utf8(signText) + "\"";
            }
            text += "\n";
        }
    }
    if (text == tally->junction) return;
    tally->junction = text;
    if (junction->arms.Count() > 0) ++tally->junctionViews;
    std::printf("%s", text.c_str());
    if (junction->arms.Count() > 0 && g_junctionChanged) g_junctionChanged(*junction);
}

// The turn view's sign list, rebuilt as the driving screen's refresh does, printed when it changed.
void PrintTurnView(Tally* tally) {
    TurnView* view = Guidance_GetTurnView();
    if (view == nullptr) return;
    view->UpdateSignPosts();
    std::string text = "SIGNS " + std::to_string(view->signPosts.Count()) + "\n";
    for (uint32_t i = 0; i < view->signPosts.Count(); ++i) {
        const JunctionLanes* r = view->signPosts.GetAt(i);
        char16_t exit[TurnView::kExitTextUnits];
        char16_t sign[TurnView::kSignTextUnits];
        TurnView::RecordTexts(*r, exit, TurnView::kExitTextUnits, sign, TurnView::kSignTextUnits);
        text += "SIGN \"" + Utf8(exit) + "\" \"" + Utf8(sign) + "\" angle " + std::to_string(r->angle) +
                (r->onRoute ? " route" : "") + "\n";
    }
    if (text != tally->signs) {
        tally->signs = text;
        ++tally->signChanges;
        std::printf("%s", text.c_str());
    }
    PrintLanes(view, tally);
    PrintJunction(view, tally);
}

void PrintTick(GpsManager* manager, const GuidanceTick& report, Tally* tally) {
    ++tally->ticks;
    if (!report.positionChanged) {
        PrintTurnView(tally);
        return;
    }
    if (!g_traffic.empty())
        if (const Navigator* navigator = Guidance_GetNavigator(); navigator && navigator->GetTrip())
            HandTrafficIn(navigator->GetTrip()->Id());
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
        // The link of this fix, or of the one before when the vehicle crossed a junction in between.
        for (long k = tally->fed - 1; k >= 0 && k >= tally->fed - 2 && size_t(k) < tally->trueLinks.size(); --k) {
            const auto& [grid, link] = tally->trueLinks[size_t(k)];
            if (grid == uint32_t(p->match.gridId) && link == p->match.link) {
                ++tally->onTrueLink;
                break;
            }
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
    const char* u = tally->unit.c_str();
    std::printf("%06d %.6f,%.6f %5.1f mph %s %d:%u m%d/%u %.2f %s %.2f %s %s cursor %.6f,%.6f\n", p->time,
                p->latitude, p->longitude, p->speed, road.c_str(), p->match.gridId, unsigned(p->match.link),
                navigator ? navigator->CurrentManeuverIndex() : -1, maneuvers,
                navigator ? navigator->RouteDistance(Navigator::kNextManeuverDistance) : 0.0, u,
                navigator ? navigator->RouteDistance(Navigator::kNextStopDistance) : 0.0, u,
                p->match.handled ? "on" : "off", state->cursor.latitude, state->cursor.longitude);
    PrintTexts(manager, report);
    PrintTurnView(tally);
    PrintNextRow(&tally->shownManeuver);
}

// ---- the Wi-Fi positioning kit's answer ----
// The stand-in's file for the run (a temporary file named by TROVELA_WPS_LOCATION, removed at the end),
// the stand-in loaded from the program's folder, and the fallback switched on.
class SkyhookAnswer {
public:
    explicit SkyhookAnswer(const Arguments& args) {
        if (args.skyhook.empty()) return;
        const auto [lat, lon] = args.skyhook.front();
        // The micro-degrees the program makes of it (truncated), to know the kit's answer again.
        point = {int32_t(lon * 1e6), int32_t(lat * 1e6)};
        char name[] = "/tmp/drive-wps-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) return;
        const std::string text = std::to_string(lat) + "," + std::to_string(lon) + "\n";
        const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
        close(fd);
        m_file = name;
        if (!written) return;
        setenv(kWpsFileVariable, name, 1);
        platform::SetLibraryFolderSource([] { return TROVELA_PROGRAM_FOLDER; });
        Config_SetUserInt("User Settings", "Skyhook", 1);
        m_asked = true;
    }
    ~SkyhookAnswer() {
        if (m_file.empty()) return;
        unlink(m_file.c_str());
        unsetenv(kWpsFileVariable);
        platform::SetLibraryFolderSource(nullptr);
    }
    SkyhookAnswer(const SkyhookAnswer&) = delete;
    SkyhookAnswer& operator=(const SkyhookAnswer&) = delete;
    bool Asked() const { return m_asked; }

    GeoPoint point{0, 0};

private:
    static constexpr const char* kWpsFileVariable = "TROVELA_WPS_LOCATION";
    std::string m_file;
    bool m_asked = false;
};

// ---- the guidance map's frames ----

constexpr const char* kGuidanceMapSection = "GuidanceMap";
constexpr uint32_t kEventMapDirty = 60;
constexpr double kStartRadius = 0.25; // miles, the follow mode's radius in 2D
constexpr int32_t kDefaultPerspective = 8;

// The guidance map marking itself for a redraw (event 60).
class DirtyMarks final : public CEventListener {
public:
    DirtyMarks() : CEventListener(kIds, 1) { Subscribe(); }
    ~DirtyMarks() override { Unsubscribe(); }
    int32_t OnEvent(uint32_t, CEventPayload*) override {
        ++count;
        return 0;
    }
    long count = 0;

private:
    static constexpr uint32_t kIds[] = {kEventMapDirty};
};

struct FrameStyles {
    StyleTable* table = nullptr;
    StyleIndex* index = nullptr;
};

void FrameStyle(void* ctx, StyleTable** table, StyleIndex** index) {
    *table = static_cast<FrameStyles*>(ctx)->table;
    *index = static_cast<FrameStyles*>(ctx)->index;
}

// A frame folder made, a map configuration's section read and the day sheet compiled into styles, with
// the program's skin: "" or what failed.
std::string PrepareFrames(const std::string& folder, const char* kind, const char* config, const char* section,
                          ToolDataSet& data, FrameStyles* styles) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder)) return std::string("cannot make the ") + kind + " folder \"" + folder + "\"";
    const std::string content = std::string(TROVELA_SOURCE_DIR) + "/content/";
    if (!LoadMapConfig(content + "map/" + config, data.Store(), section))
        return "cannot read " + content + "map/" + config;
    std::string text, sheet, message;
    if (!ReadWholeFile(content + "styles/international.txt", &text) || !stylesheet::Compile(text, &sheet, &message))
        return "the day sheet does not compile: " + message;
    styles->table = StyleTable::FromBytes("international", reinterpret_cast<const uint8_t*>(sheet.data()),
                                          sheet.size(), StyleScaling{});
    styles->index = styles->table ? StyleIndex::Create(*styles->table) : nullptr;
    UseProgramSkin();
    return std::string();
}

// The driving screen's map, made from content/map's driving section on the program's Map module and
// given to guidance; after every tick that marked it dirty it is drawn into the next frame-<nnnn>.png.
class GuidanceFrames {
public:
    ~GuidanceFrames() {
        if (m_map) m_map->Release();
        if (m_id > 0) Map_Destroy(m_id);
        if (m_moduleHeld) MapModule::Instance().Release();
        if (m_styles.index) m_styles.index->Release();
        if (m_styles.table) m_styles.table->Release();
    }

    // False with the message printed.
    bool Open(const Arguments& args, ToolDataSet& data, const StopRecord& start) {
        m_folder = args.frames;
        if (const std::string failed = PrepareFrames(m_folder, "frame", "driving.cfg", kGuidanceMapSection, data, &m_styles);
            !failed.empty())
            return Fail(failed);
        if (args.northUp) Config_SetUserInt("GPSInfo", "MapHeadingUp", 0);
        // Before the map is made: it shows its trail only when the setting is on then.
        if (args.trail) {
            Config_SetUserInt("User Settings", "DisplayBreadcrumbTrail", 1);
            Config_SetUserInt("User Settings", "DisplayBreadcrumbHeading", 1);
        }
        m_display = std::make_unique<EngineDisplay>(args.width, args.height);
        if (!m_display->IsOpen()) return Fail("the graphics engine's display does not open");

        MapModule::Instance().AddRef();
        m_moduleHeld = true;
        Guidance_RegisterMapDrawers();
        MapInstanceSources sources;
        sources.draw.ctx = &m_styles;
        sources.draw.makeSurface = &MakeEngineSurface;
        sources.draw.globalStyle = &FrameStyle;
        sources.regionType = 0; // the whole world's limits: the set's own region is not installed
        m_id = MapControl_Create(MapModule::Instance(), kGuidanceMapSection, &sources);
        m_map = m_id > 0 ? Map_AcquireInstance(m_id) : nullptr;
        if (m_map == nullptr || m_map->View() == nullptr) return Fail("the guidance map cannot be made");
        MapView& view = *m_map->View();
        m_map->Resize(args.width, args.height);
        const GeoPoint at{start.Longitude, start.Latitude};
        Map_SetCenter(m_id, &at, float(kStartRadius));
        if (args.threeD) {
            const int32_t perspective = data.Store().GetInt("3d", "3DPerspective");
            view.SetPerspective(perspective > 0 ? perspective : kDefaultPerspective);
        }
        if (MapDrawer* root = view.RootDrawer()) {
            root->LoadResources(nullptr);
            m_chevron = dynamic_cast<ChevronDrawer*>(root->FindChild(ChevronDrawer::kName));
            m_trail = dynamic_cast<TrailDrawer*>(root->FindChild(TrailDrawer::kName));
            m_corridor = dynamic_cast<TrafficCorridorDrawer*>(root->FindChild(TrafficCorridorDrawer::kName));
        }
        GuidanceState* state = Guidance_GetState();
        GpsManager* manager = Guidance_GetGpsManager();
        if (state == nullptr || manager == nullptr) return Fail("guidance did not start");
        if (args.northUp) state->headingUp = 0;
        manager->AttachGuidanceMap(m_id);
        state->SetViewMode(args.viewMode);
        return true;
    }

    // Draws the map when the tick marked it dirty.
    void AfterTick() {
        if (m_map == nullptr || m_marks.count == m_seen) return;
        m_seen = m_marks.count;
        MapView& view = *m_map->View();
        view.EnsureSurfaces();
        Surface* back = view.BackSurface();
        if (back == nullptr) return;
        FillGround(*back, m_styles.table);
        m_map->Redraw();
        back = view.BackSurface();
        // The sprites in their order: the trail under the vehicle.
        if (back && m_trail && m_trail->IsVisible() && m_trail->IsActiveInView())
            m_trail->DrawSprite(back, view.Context(), true);
        if (back && m_chevron) m_chevron->DrawSprite(back, view.Context(), true);
        char name[32];
        std::snprintf(name, sizeof name, "frame-%04d.png", m_frames + 1);
        const std::string path = (std::filesystem::path(m_folder) / name).string();
        if (back == nullptr || !WriteSurfacePng(*back, path)) {
            std::fprintf(stderr, "drive: cannot write \"%s\"\n", path.c_str());
            return;
        }
        ++m_frames;
        const GeoPoint centre = view.Center();
        double heading = 0;
        Map_GetHeading(m_id, &heading);
        int32_t level = 0, offset = 0;
        Map_GetZoomLevel(m_id, &level, &offset);
        std::printf("FRAME %d centre %.6f,%.6f heading %.1f level %d trail %u corridor %u icons %u\n", m_frames,
                    centre.y * 1e-6, centre.x * 1e-6, heading, int(level), m_trail ? m_trail->DrawnCrumbs() : 0u,
                    m_corridor ? m_corridor->DrawnEvents() : 0u, m_corridor ? m_corridor->DrawnIcons() : 0u);
        // Where the chevron stands and where guidance meant the vehicle to stand, and the course.
        const GuidanceState* state = Guidance_GetState();
        GeoPoint drawn{0, 0};
        const PositionFix* newest = state ? state->GetLatestPosition() : nullptr;
        if (state == nullptr || m_chevron == nullptr || !m_chevron->LastDrawn(&drawn)) return;
        const std::string anchor = state->anchorPlaced ? std::to_string(state->lastAnchor.x) + "," +
                                                             std::to_string(state->lastAnchor.y)
                                                       : std::string("-");
        std::printf("  vehicle %d,%d anchor %s course %.1f speed %.1f\n", int(drawn.x), int(drawn.y), anchor.c_str(),
                    newest ? newest->course : 0.0, newest ? newest->speed : 0.0);
    }

    int32_t Frames() const { return m_frames; }
    // Draws the map whether or not a tick marked it.
    void DrawNow() {
        m_seen = m_marks.count - 1;
        AfterTick();
    }
    bool View(GeoPoint* centre, int32_t* radiusx100) const {
        if (m_map == nullptr || m_map->View() == nullptr) return false;
        *centre = m_map->View()->Center();
        *radiusx100 = m_map->View()->GetZoomRadiusx100();
        return true;
    }

private:
    static bool Fail(const std::string& message) {
        std::fprintf(stderr, "drive: %s\n", message.c_str());
        return false;
    }

    std::string m_folder;
    FrameStyles m_styles;
    std::unique_ptr<EngineDisplay> m_display;
    bool m_moduleHeld = false;
    int32_t m_id = 0;
    MapInstance* m_map = nullptr;
    ChevronDrawer* m_chevron = nullptr;
    TrailDrawer* m_trail = nullptr;
    TrafficCorridorDrawer* m_corridor = nullptr;
    DirtyMarks m_marks;
    long m_seen = 0;
    int32_t m_frames = 0;
};

GuidanceFrames* g_frames = nullptr;

// The junction picture's map, made from content/map/mapviews.cfg's "mapview_lumivra" on the program's
// Map module; drawn into the next junction-<nnnn>.png for every changed junction view.
constexpr const char* kJunctionViewsRoot = "views";
constexpr const char* kJunctionMapSection = "views\\mapview_lumivra";

class JunctionFrames {
public:
    ~JunctionFrames() {
        if (g_current == this) g_current = nullptr;
        g_junctionChanged = nullptr;
        if (m_map) m_map->Release();
        if (m_id > 0) Map_Destroy(m_id);
        if (m_moduleHeld) MapModule::Instance().Release();
        if (m_styles.index) m_styles.index->Release();
        if (m_styles.table) m_styles.table->Release();
    }

    // False with the message printed. The display is the guidance frames' when they run.
    bool Open(const Arguments& args, ToolDataSet& data) {
        m_folder = args.junctionFrames;
        if (const std::string failed =
                PrepareFrames(m_folder, "junction", "mapviews.cfg", kJunctionViewsRoot, data, &m_styles);
            !failed.empty())
            return Fail(failed);
        if (args.frames.empty()) {
            m_display = std::make_unique<EngineDisplay>(args.junctionWidth, args.junctionHeight);
            if (!m_display->IsOpen()) return Fail("the graphics engine's display does not open");
        }
        MapModule::Instance().AddRef();
        m_moduleHeld = true;
        Guidance_RegisterMapDrawers();
        MapInstanceSources sources;
        sources.draw.ctx = &m_styles;
        sources.draw.makeSurface = &MakeEngineSurface;
        sources.draw.globalStyle = &FrameStyle;
        sources.regionType = 0;
        m_id = MapControl_Create(MapModule::Instance(), kJunctionMapSection, &sources);
        m_map = m_id > 0 ? Map_AcquireInstance(m_id) : nullptr;
        if (m_map == nullptr || m_map->View() == nullptr) return Fail("the junction map cannot be made");
        m_map->Resize(args.junctionWidth, args.junctionHeight);
        if (MapDrawer* root = m_map->View()->RootDrawer()) root->LoadResources(nullptr);
        g_current = this;
        g_junctionChanged = &Changed;
        return true;
    }

    int32_t Frames() const { return m_frames; }

private:
    static void Changed(const JunctionView& junction) {
        if (g_current) g_current->Draw(junction);
    }

    void Draw(const JunctionView& junction) {
        MapView& view = *m_map->View();
        view.EnsureSurfaces();
        m_map->Redraw();
        Surface* back = view.BackSurface();
        char name[32];
        std::snprintf(name, sizeof name, "junction-%04d.png", m_frames + 1);
        const std::string path = (std::filesystem::path(m_folder) / name).string();
        if (back == nullptr || !WriteSurfacePng(*back, path)) {
            std::fprintf(stderr, "drive: cannot write \"%s\"\n", path.c_str());
            return;
        }
        ++m_frames;
        int32_t take = -1;
        for (uint32_t i = 0; i < junction.arms.Count(); ++i)
            if (const JunctionArm* a = junction.arms.GetAt(i); a && a->onRoute == 1 && take < 0) take = int32_t(i);
        std::printf("JUNCTIONPNG %s branches %u take %d\n", path.c_str(), unsigned(junction.arms.Count()), int(take));
    }

    static bool Fail(const std::string& message) {
        std::fprintf(stderr, "drive: %s\n", message.c_str());
        return false;
    }

    static inline JunctionFrames* g_current = nullptr;
    std::string m_folder;
    FrameStyles m_styles;
    std::unique_ptr<EngineDisplay> m_display;
    bool m_moduleHeld = false;
    int32_t m_id = 0;
    MapInstance* m_map = nullptr;
    int32_t m_frames = 0;
};

// The simulated sentences of driving the trip, in order: the GSA, then one RMC per second (noisy with
// --noise); the links the vehicle was really on go into the tally.
std::vector<std::string> SimulateTrack(CTrip& driven, const Arguments& args, Tally* tally) {
    const testsupport::SimulatedTrack track = testsupport::SimulateTrack(driven, args.noise, 0.95, args.seed);
    std::vector<std::string> lines;
    for (const testsupport::SimulatedFix& fix : track.fixes) {
        lines.push_back(track.gsa);
        lines.push_back(fix.rmc);
        tally->trueLinks.emplace_back(fix.onRoad ? fix.gridId : 0u, fix.link);
    }
    return lines;
}

// One sentence as an SDK client sends it: the header (the message id first), then a 16-bit count of
// the text with its NUL, then the text. It is taken once the SDK-fed receiver's read loop has parsed it.
void SendSdkSentence(GPSData& store, const std::string& sentence) {
    std::vector<uint8_t> message(size_t(kSdkHeaderBytes), 0);
    for (int b = 0; b < 4; ++b)
        message[size_t(b)] = uint8_t(kSdkMsgNmea >> (8 * b));
    const size_t count = sentence.size() + 1;
    message.push_back(uint8_t(count));
    message.push_back(uint8_t(count >> 8));
    message.insert(message.end(), sentence.begin(), sentence.end());
    message.push_back(0);
    GpsReceiver* custom = store.FindReceiver(kReceiverCustom);
    if (custom) custom->DataEvent().Reset();
    Guidance_OnSdkNmea(message.data(), int32_t(message.size()));
    if (custom) platform::WaitForSingleObject(&custom->DataEvent(), kSdkSentenceWaitMs);
}

// Ten seconds of a receiver without a fix (the time of day of the first simulated fix, as in the
// track), then the Wi-Fi thread's outcome.
void HoldReceiverBack(const std::vector<std::string>& lines, ToolClock& clock, GpsManager* manager,
                      GuidanceTick* report, Tally* tally, StopNotices* notices, GeoPoint asked) {
    GPSData& store = GPSData::Instance();
    std::string time = "000000";
    if (lines.size() > 1) {
        const size_t comma = lines[1].find(',');
        if (comma != std::string::npos && lines[1].size() >= comma + 7) time = lines[1].substr(comma + 1, 6);
    }
    const std::string quiet[] = {testsupport::NmeaSentence("GPGGA," + time + ",,,,,0,00,99.9,,,,,,"),
                                 testsupport::NmeaSentence("GPGSA,A,1,,,,,,,,,,,,,99.9,99.9,99.9")};
    const uint32_t period = kSecondMs / kFeedTicksPerFix;
    for (int32_t second = 0; second < kSkyhookHoldSeconds; ++second) {
        for (const std::string& line : quiet)
            store.FeedSentence(line.c_str(), int32_t(line.size()));
        for (int32_t t = 0; t < kFeedTicksPerFix; ++t) {
            clock.Advance(period);
            RunTick(manager, report, tally, notices);
        }
    }
    manager->WaitForWifiPositioning();
    int32_t lon = 0, lat = 0;
    if (store.GetLastKnownPosition(&lon, &lat, nullptr) && lon == asked.x && lat == asked.y)
        std::printf("SKYHOOK %.6f,%.6f\n", lat * 1e-6, lon * 1e-6);
    else
        std::printf("SKYHOOK none\n");
    GeoPoint centre{0, 0};
    int32_t radius = 0;
    if (g_frames && g_frames->View(&centre, &radius)) {
        std::printf("SKYHOOK centred %.6f,%.6f radius %.2f\n", centre.y * 1e-6, centre.x * 1e-6, radius / 100.0);
        g_frames->DrawNow();
    }
}

void DriveFed(const std::vector<std::string>& lines, Tally* tally, StopNotices* notices, bool sdk,
              const GeoPoint* skyhook) {
    ToolClock clock;
    GPSData& store = GPSData::Instance();
    if (sdk) {
        // Opened before the clock is the tool's: the open thread's pause runs on real time.
        store.CloseGps();
        store.OpenCustomReceiver();
        if (GpsReceiver* custom = store.FindReceiver(kReceiverCustom)) custom->WaitOpened(kSdkSentenceWaitMs);
    }
    platform::SetClock(&clock);
    store.MarkSdkFed();
    GpsManager* manager = Guidance_GetGpsManager();
    const uint32_t period = kSecondMs / kFeedTicksPerFix;
    GuidanceTick report;
    if (skyhook) HoldReceiverBack(lines, clock, manager, &report, tally, notices, *skyhook);
    for (size_t i = 0; i + 1 < lines.size(); i += 2) {
        if (sdk) {
            SendSdkSentence(store, lines[i]);
            SendSdkSentence(store, lines[i + 1]);
        } else {
            store.FeedSentence(lines[i].c_str(), int32_t(lines[i].size()));
            store.FeedSentence(lines[i + 1].c_str(), int32_t(lines[i + 1].size()));
        }
        tally->fed = long(i / 2 + 1);
        for (int32_t t = 0; t < kFeedTicksPerFix; ++t) {
            clock.Advance(period);
            RunTick(manager, &report, tally, notices);
            PrintTick(manager, report, tally);
            if (g_frames) g_frames->AfterTick();
        }
    }
    for (int32_t t = 0; t < kTrailingTicks; ++t) {
        clock.Advance(period);
        RunTick(manager, &report, tally, notices);
        PrintTick(manager, report, tally);
        if (g_frames) g_frames->AfterTick();
    }
    platform::SetClock(nullptr);
}

// The track as a file in a folder of its own beside the data set (written to a temporary file and
// renamed), played through the track playback receiver at the factor's pace while the tick runs on real
// time; the folder goes again afterwards.
bool DrivePlayback(const std::vector<std::string>& lines, int32_t factor, Tally* tally,
                   StopNotices* notices) {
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
    const int32_t points = manager->Settings().extrapolationPoints > 0
                               ? manager->Settings().extrapolationPoints
                               : GpsManager::kDefaultExtrapolationPoints;
    const uint32_t periodMs =
        uint32_t(kSecondMs / points / factor) > 0 ? uint32_t(kSecondMs / points / factor) : 1;
    GuidanceTick report;
    bool started = false;
    for (int32_t quiet = 0; quiet < kTrailingTicks;) {
        platform::Sleep(periodMs);
        RunTick(manager, &report, tally, notices);
        PrintTick(manager, report, tally);
        if (g_frames) g_frames->AfterTick();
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

// Where a snapped stop meets its road: the point of its link at its share, else the stop's own place.
GeoPoint StopRoadPoint(const StopRecord& stop, const NearestLinkSources& sources) {
    CDynArray<GeoPoint> shape;
    if (stop.Grid[0] < 0 || Link_GetShapePoints(shape, Link_OpenGrid(sources, uint32_t(stop.Grid[0])),
                                                stop.Link[0], nullptr) == 0)
        return GeoPoint{stop.Longitude, stop.Latitude};
    double total = 0.0;
    for (uint32_t i = 1; i < shape.Count(); ++i)
        total += GeoDistance(shape[i - 1].x, shape[i - 1].y, shape[i].x, shape[i].y, 0);
    double wanted = total * std::clamp(stop.Percent[0] / 10000.0, 0.0, 1.0);
    for (uint32_t i = 1; i < shape.Count(); ++i) {
        const double piece = GeoDistance(shape[i - 1].x, shape[i - 1].y, shape[i].x, shape[i].y, 0);
        if (piece >= wanted || i + 1 == shape.Count()) {
            const double t = piece > 0.0 ? std::clamp(wanted / piece, 0.0, 1.0) : 0.0;
            return GeoPoint{int32_t(std::lround(shape[i - 1].x + (shape[i].x - shape[i - 1].x) * t)),
                            int32_t(std::lround(shape[i - 1].y + (shape[i].y - shape[i - 1].y) * t))};
        }
        wanted -= piece;
    }
    return GeoPoint{stop.Longitude, stop.Latitude};
}

// The navigator's trip as the route demo: the player's fix at the route's start, then guidance moving
// the vehicle along the route, tick after tick on the tool's clock.
bool DriveDemo(const Arguments& args, Tally* tally, StopNotices* notices) {
    GPSData& store = GPSData::Instance();
    if (args.demoFactor > 0.0) store.SetPlaybackSpeedFactor(args.demoFactor);
    GpsManager* manager = Guidance_GetGpsManager();
    const Navigator* navigator = Guidance_GetNavigator();
    GuidanceState* state = Guidance_GetState();
    GpsDemoPlayer* player = Guidance_GetDemoPlayer();
    const int32_t tripId = navigator && navigator->GetTrip() ? navigator->GetTrip()->Id() : -1;
    ProgressHandle* progress = store.GetPlaybackProgress();
    if (player == nullptr || state == nullptr || progress == nullptr ||
        !store.StartRouteDemo(tripId, args.repeat) || !player->WaitDelivered(1, kDemoFixWaitMs)) {
        std::fprintf(stderr, "drive: the route demo did not start\n");
        store.CloseGps();
        return false;
    }
    ToolClock clock;
    platform::SetClock(&clock);
    const uint32_t period = kSecondMs / kFeedTicksPerFix;
    GuidanceTick report;
    const auto tick = [&]() {
        clock.Advance(period);
        RunTick(manager, &report, tally, notices);
        PrintTick(manager, report, tally);
        if (g_frames) g_frames->AfterTick();
    };
    const auto printStart = [&]() {
        tick();
        const PositionFix* first = state->GetLatestPosition();
        const TripStop* stop = navigator->GetTrip() ? navigator->GetTrip()->GetStop(0) : nullptr;
        if (first == nullptr || stop == nullptr) return;
        const int32_t x = int32_t(std::lround(first->longitude * 1e6)),
                      y = int32_t(std::lround(first->latitude * 1e6));
        const GeoPoint road = StopRoadPoint(stop->stop, state->matchSources);
        const double metres = GeoDistance(x, y, road.x, road.y, 0) * kMetresPerMile;
        std::printf("DEMO start %.6f,%.6f, %.0f m from the start stop\n", first->latitude, first->longitude,
                    metres);
    };
    printStart();
    int32_t tenths = -1;
    bool repeated = false;
    int32_t trailing = -1;
    for (long n = 0; n < kMaxDemoTicks; ++n) {
        tick();
        const int32_t shown = progress->GetPosition() / 10;
        if (shown > tenths) {
            tenths = shown;
            std::printf("DEMO progress %d%%\n", int(tenths * 10));
        }
        if (trailing >= 0) {
            if (progress->GetPosition() >= kFullProgress || ++trailing >= kTrailingTicks) break;
            continue;
        }
        const double toGo = navigator->RouteDistance(Navigator::kNextStopDistance);
        if (!(toGo >= 0.0 && toGo < kDemoEndDistance)) continue;
        if (args.repeat && !repeated) {
            repeated = true;
            std::printf("DEMO repeat\n");
            if (!Guidance_RestartRouteDemo() || !player->WaitDelivered(1, kDemoFixWaitMs)) break;
            printStart();
            tenths = -1;
            continue;
        }
        trailing = 0;
    }
    platform::SetClock(nullptr);
    store.CloseGps();
    return true;
}

} // namespace

// --logs: the folder outside the device is reached through a link in the device's root, which goes
// with the run.
class RunLogs {
public:
    static constexpr const char* kLinkName = "drive-logs";

    ~RunLogs() {
        std::error_code error;
        if (!m_link.empty()) std::filesystem::remove(m_link, error);
    }
    // Before the Trip module starts: its mileage log reads miles.dat from LRSaveDir.
    bool Point(const std::string& folder) {
        namespace fs = std::filesystem;
        std::error_code error;
        fs::create_directories(folder, error);
        const fs::path target = fs::absolute(folder, error);
        m_link = fs::path(platform::fs::DeviceRoot()) / kLinkName;
        fs::remove(m_link, error);
        fs::create_directory_symlink(target, m_link, error);
        if (error) {
            std::fprintf(stderr, "drive: cannot reach the log folder \"%s\": %s\n", folder.c_str(),
                         error.message().c_str());
            m_link.clear();
            return false;
        }
        m_folder = target;
        CWideString directory;
        directory.AssignNarrow((std::string("\\") + kLinkName + "\\").c_str());
        GetConfigStore()->SetUserDirectory("LRSaveDir", directory);
        GetConfigStore()->SetUserDirectory("LRGPSSaveDir", directory);
        return true;
    }
    // While guidance runs: the names of the month's trip log and the day's track, the track written out,
    // the mileage saved and summed.
    void Collect(GpsManager* manager) {
        char path[256];
        manager->TripLogPath(path, sizeof path);
        m_tripName = BaseName(path);
        manager->TrackLogPath(path, sizeof path);
        m_trackName = BaseName(path);
        // The raw logger keeps what it was given in memory a while: closing the file writes it out.
        GPSData::Instance().OpenRawLog("");
        if (MileageLog* log = Trip_GetMileageLog()) {
            log->Save();
            m_records = log->Count();
            for (uint32_t i = 0; i < log->Count(); ++i) {
                const MileageRecord* r = log->Record(i);
                for (double miles : {r->toll, r->other, r->ferry})
                    if (std::isfinite(miles)) m_miles += miles;
            }
        }
    }
    // After guidance went (its end writes the last segment).
    void Print() const {
        namespace fs = std::filesystem;
        std::error_code error;
        long lines = 0;
        if (std::FILE* f = std::fopen((m_folder / m_tripName).string().c_str(), "rb")) {
            for (int c; (c = std::fgetc(f)) != EOF;)
                if (c == '\n') ++lines;
            std::fclose(f);
        }
        const uintmax_t bytes = fs::file_size(m_folder / m_trackName, error);
        std::printf("LOGS trip %s %ld lines, track %s %ju bytes, mileage %u records %.3f mi\n",
                    lines ? m_tripName.c_str() : "-", lines, error ? "-" : m_trackName.c_str(),
                    error ? uintmax_t(0) : bytes, m_records, m_miles);
    }
    bool Active() const { return !m_link.empty(); }

private:
    static std::string BaseName(const char* devicePath) {
        const char* slash = std::strrchr(devicePath, '\\');
        return slash ? slash + 1 : devicePath;
    }
    std::filesystem::path m_link;
    std::filesystem::path m_folder;
    std::string m_tripName, m_trackName;
    uint32_t m_records = 0;
    double m_miles = 0.0;
};

int main(int argc, char** argv) {
    Arguments args;
    if (!Parse(argc, argv, &args)) {
        std::fprintf(
            stderr,
            "usage: %s <data set> <lat,lon> <lat,lon> [--via lat,lon]... [--waypoint lat,lon]... "
            "[--source playback|feed|sdk|demo] [--factor n] [--repeat] [--km] [--fabricate] [--speak] "
            "[--traffic lat,lon]... [--vehicle <type>] "
            "[--poi-alert <category id>] [--noise <m>] [--seed <n>] [--frames <folder> "
            "[--size <w>x<h>] "
            "[--3d] [--view 0|1|2] [--north-up] [--trail]] [--junction-frames <folder> [--junction-size <w>x<h>]] "
            "[--sdk <port> [--image-format gif|bmp] [--memory <name>] [--notifier <name>]] [--detour-ahead <tick> | --detour-at <tick>:<maneuver>] "
            "[--undo-detours <tick>] [--logs <folder>] [--position-log <port>]\n",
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
        SoundSettings sound;
        if (args.speak) sound.Take();
        if (args.kilometres) GetConfigStore()->SetInt("user\\User Settings", "DistUnits", 1);
        if (args.fabricate) GetConfigStore()->SetInt("user\\LaneAssistDebug", "FabricateJunctions", 1);
        GetConfigStore()->SetInt("user\\Safetycam", "Enabled", 1);
        GetConfigStore()->SetInt("user\\TruckWarnings", "Enabled", 1);
        // The alerts find their places in the data set's POI sets, as the POI screens do.
        if (POISetManager* places = POISetManager_Get()) {
            CWideString folder;
            folder.Assign(u"\\places");
            places->ScanFolder(folder);
            if (args.poiAlert >= 0) {
                GetConfigStore()->SetInt("user\\POIApproach", "Enabled", 1);
                places->SetCategoryTypeBits(uint16_t(args.poiAlert), kApproachTypeBits, true);
            }
        }
        const bool speechUp = StartSpeech(args.speak);
        if (!speechUp) std::fprintf(stderr, "drive: the speech module did not start; nothing is said\n");
        DriveSpeech speech(args.speak);
        Guidance_SetSpeech(&speech);
        StopNotices notices;
        RunLogs logs;
        const bool logsReady = args.logs.empty() || logs.Point(args.logs);
        Trip_GetManager();
        // Set before the GPS manager is made: it reads the setting once.
        SkyhookAnswer skyhook(args);
        if (!args.imageFormat.empty())
            Config_SetUserString("User Settings", "MapImageFormat", args.imageFormat.c_str());
        if (!args.memory.empty()) Config_SetUserString("SharedMem", "Name", args.memory.c_str());
        if (!args.notifier.empty()) SdkCore::SetNotifierName(args.notifier.c_str());
        GuidanceModule::Instance().AddRef();
        AlertMgr_SetDistanceUnitsSource(DriveUnits);
        SubscribeEventCallback(PrintAlert, kEventAlertStatus);
        if (CEventBus* bus = GetEventBus()) bus->AddCallback(PrintRoadChange, kRoadEvents, 2);
        g_traffic = args.traffic;
        g_detour = DetourPlan{args.detourTick, args.detourManeuver, args.undoTick};
        if (args.kilometres) g_unit = "km";
        Navigator* navigator = Guidance_GetNavigator();
        GpsManager* manager = Guidance_GetGpsManager();
        CTrip* trip = navigator ? navigator->GetTrip() : nullptr;
        if (args.speak && (!speechUp || !SelectEngineVoice())) {
            std::fprintf(stderr,
                         "drive: no voice to speak with: the speech content is not installed in \"%s\" "
                         "(content install content <that folder>)\n",
                         platform::fs::DeviceRoot().c_str());
        } else if (!logsReady) {
        } else if (!data.HasGrids()) {
            std::fprintf(stderr, "drive: no grids in \"%s\"\n", folder.c_str());
        } else if (trip == nullptr || manager == nullptr) {
            std::fprintf(stderr, "drive: guidance did not start\n");
        } else {
            // The navigator's trip follows the stops and the hidden waypoints; the driven trip goes
            // through the via points, then the waypoints.
            CTrip driven(2);
            bool ok = SnapInto(data, *trip, args.stops[0].first, args.stops[0].second) &&
                      SnapInto(data, driven, args.stops[0].first, args.stops[0].second);
            for (size_t i = 0; ok && i < args.via.size(); ++i)
                ok = SnapInto(data, driven, args.via[i].first, args.via[i].second);
            for (size_t i = 0; ok && i < args.waypoints.size(); ++i)
                ok = SnapInto(data, *trip, args.waypoints[i].first, args.waypoints[i].second, 0) &&
                     SnapInto(data, driven, args.waypoints[i].first, args.waypoints[i].second);
            ok = ok && SnapInto(data, *trip, args.stops[1].first, args.stops[1].second) &&
                 SnapInto(data, driven, args.stops[1].first, args.stops[1].second);
            int32_t result = ok ? trip->RunRoute(nullptr, false, false) : -1;
            if (result == 0) result = driven.RunRoute(nullptr, false, false);
            if (ok && result != 0) std::fprintf(stderr, "drive: no route (result %d)\n", result);
            if (result == 0 && args.vehicle >= 0) trip->StoreOption(TripOption::kVehicleType, args.vehicle);
            if (result == 0) {
                // A route made elsewhere for the navigator's trip: it installs it (and its directions)
                // with the first fix.
                trip->SetGuidanceFlag(true);
                manager->SetGuidanceMode(GpsManager::kModeFollow);
                // The map goes before guidance does (its chevron reads guidance's objects).
                std::unique_ptr<GuidanceFrames> frames;
                bool framed = true;
                if (!args.frames.empty()) {
                    frames = std::make_unique<GuidanceFrames>();
                    framed = frames->Open(args, data.DataSet(), trip->GetStop(0)->stop);
                    if (framed) g_frames = frames.get();
                }
                std::unique_ptr<JunctionFrames> junctionFrames;
                if (framed && !args.junctionFrames.empty()) {
                    junctionFrames = std::make_unique<JunctionFrames>();
                    framed = junctionFrames->Open(args, data.DataSet());
                }
                Tally tally;
                const std::vector<std::string> lines = SimulateTrack(driven, args, &tally);
                if ((args.sdkPort > 0 || args.positionLogPort > 0) &&
                    !StartMessenger(args.sdkPort, args.positionLogPort))
                    framed = false;
                tally.itineraryRows = PrintItinerary();
                tally.routeLinks = ToolRouteLinks(driven);
                if (args.kilometres) tally.unit = "km";
                const bool played =
                    framed && (args.demo   ? DriveDemo(args, &tally, &notices)
                               : args.feed ? (DriveFed(lines, &tally, &notices, args.sdk,
                                                       skyhook.Asked() ? &skyhook.point : nullptr),
                                              true)
                                           : DrivePlayback(lines, args.factor, &tally, &notices));
                if (played) {
                    const auto percent = [&](long n) { return tally.fixes ? n * 100 / tally.fixes : 0; };
                    std::printf(
                        "drive: %ld ticks, %ld fixes, %ld%% matched, %ld%% on the true link, %ld%% on the driven route, %d "
                        "reroutes, %.2f %s to go, %ld spoken, tick mean %.0f us, max %.0f us, %d waypoints "
                        "taken off, %s, %d itinerary rows, %ld sign changes, %ld lane changes, %ld junction "
                        "views%s\n",
                        tally.ticks, tally.fixes, percent(tally.matched), percent(tally.onTrueLink),
                        percent(tally.onRoute), tally.reroutes, navigator->RouteDistance(Navigator::kNextStopDistance),
                        tally.unit.c_str(), speech.spoken,
                        tally.ticks ? tally.tickMicros / double(tally.ticks) : 0.0, tally.maxTickMicros,
                        tally.waypointsTakenOff, tally.arrived ? "arrived" : "not arrived", int(tally.itineraryRows),
                        tally.signChanges, tally.laneChanges, tally.junctionViews,
                        (std::string(frames ? ", " + std::to_string(frames->Frames()) + " frames" : "") +
                         (junctionFrames ? ", " + std::to_string(junctionFrames->Frames()) + " junction frames" : ""))
                            .c_str());
                    status = 0;
                    if (args.positionLogPort > 0) ReportPositionLog();
                    if (logs.Active()) logs.Collect(manager);
                }
                g_frames = nullptr;
                StopMessenger();
            }
        }
        if (CEventBus* bus = GetEventBus()) {
            bus->RemoveCallback(PrintAlert);
            bus->RemoveCallback(PrintRoadChange);
        }
        AlertMgr_SetDistanceUnitsSource(nullptr);
        GuidanceModule::Instance().Release();
        if (status == 0 && logs.Active()) logs.Print();
        Guidance_SetSpeech(nullptr);
        Speech::Instance().Release();
        for (int32_t id : {kPlayerWav, kPlayerOgg, kPlayerTts, kPlayerVibration})
            Speech::SetPlayerFactory(id, nullptr);
    }
    DQorUtil::Instance().Release();
    return status;
}

// A client program of the SDK, linking libtrovelasdk only: it starts the library with Msg_StartUp on a
// client settings folder and talks to the running navigator.
//
// Usage: sdkclient [--port <p>] [--wait <s>] [--timeout <s>] [--settings <folder>] [--name <n>] <command>
//   status                       prints "started <n> connected <n>" once linked (or after --wait)
//   watch <id>... [--count <n>]  subscribes to each id with -1 and prints "event 0x<id> <name> <v1> <v2>"
//                                per event until --count events came or --timeout passed
//   trip [--new] [--friend "<text>"] [--flags <f>] [--ref <r>] <stop>...
//                                sends a "Trip" ("Trip New", "Friend Trip") of the stops to -1 and prints
//                                "sent 0x<id> <n> stops <bytes> bytes"; a stop is written
//                                "name=..;house=..;street=..;city=..;state=..;zip=..;county=..;at=<lat>,<lon>
//                                [;grid=<letters>/<northing>/<easting>][;show=0]" (degrees)
//   text "<title>" "<body>" [--button <value>:<text>]...
//                                sends a text and prints the answer: "response 0x<id> ref <r> code <c>"
//   position                     asks the navigator's position and prints the first report:
//                                "position <lat>,<lon> speed <v> heading <h>"
//   fix <lat,lon> [--speed <knots>] [--course <deg>]
//                                sends the fix as a receiver's second of sentences: GGA, GSA (3D) and RMC
//   route "<street and number>, <postcode> <place>" "<...>"...
//                                has the navigator plan a trip of the addresses (Trip New 0x0502) and
//                                prints "stop <i> code <c> <lat>,<lon> <address> | <postcode> <city>" per
//                                stop, "leg <k> <distance> <elapsed> min arrival <hh:mm>" per leg and
//                                "route: <n> legs <distance>" (the navigator's distance unit)
//   stops                        prints the navigator's trip: "stop <i> <name> | <address> | <city> |
//                                <postcode> | <lat>,<lon>"
//   categories                   prints the navigator's place categories: "category <id> <name>"
//   poi <category name or id> [--name <text>] [--near <lat,lon>] [--radius <r>] [--page <n>]
//                                searches places (without --near around the navigator's position) and
//                                prints every page: "poi <i> <distance> <lat>,<lon> <name> | <address> |
//                                <city>", then "poi: <n> results in <p> pages"
//   reverse <lat,lon>            prints the address there: "address <house> <address> | <city> | <state> |
//                                <zip> | <county>"
//   geocode [--house <n>] [--name <t>] [--street <t>] [--city <t>] [--state <t>] [--zip <t>]
//                                prints where the address lies: "geocode code <c> <lat>,<lon> <name>"
//   search city|postcode|street|more <text or kind> [--state <t>] [--max <n>] [--choice <i>]
//                                one page of an address search: "result <i> <lat>,<lon> <address> |
//                                <city> | <zip> | <state>" per row, then "more <0|1>"
//   data, pan, infobar, detour, profile, truckprofile, version: see SdkClientControl.h
//   turns, mapimage: see SdkClientTurns.h
//   start, window, exit, guimode, windowmode, savetrip, loadtrip, guidancemap, playtrack, textdata:
//                                see SdkClientApp.h
// A reply missing after --timeout ends the client with status 1, naming it.
// Once linked the client sends its name (--name, default "sdkclient").
// Without --settings a folder of its own is written (ConnectionInfo0: SDK, 127.0.0.1, port 9878 or
// --port). With --verbose prints "state <s> connection 0x<id>" per status change. Exit status 0, 1 when the link or
// the events did not come in time, 2 on bad usage.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "LiveMsg/Messenger/Messenger.h"
#include "config/ConfigStore.h"
#include "msg/MsgApi.h"
#include "msg/MsgGenericData.h"
#include "msg/MsgNames.h"
#include "msg/MsgOptions.h"
#include "msg/MsgQueueExports.h"
#include "msg/MsgResultSets.h"
#include "msg/MsgText.h"
#include "msg/MsgTracking.h"
#include "msg/SdkCore.h"
#include "msg/TripMsg.h"
#include "platform/fs/DeviceFiles.h"
#include "qorsdk/MsgStartUp.h"
#include "tools/sdkclient/SdkClientApp.h"
#include "tools/sdkclient/SdkClientControl.h"
#include "tools/sdkclient/SdkClientPlaces.h"
#include "tools/sdkclient/SdkClientReplies.h"
#include "tools/sdkclient/SdkClientTurns.h"

namespace {

constexpr int kUsage = 2;
constexpr const char* kDeviceSettingsFolder = "/";
constexpr int kDefaultPort = 9878;
constexpr int kDefaultWaitSeconds = 10;
constexpr int kDefaultTimeoutSeconds = 30;
constexpr auto kPoll = std::chrono::milliseconds(20);
constexpr uint32_t kNameBytes = 64;
constexpr const char* kDefaultName = "sdkclient";
constexpr int32_t kTextReference = 1;
constexpr double kMicroDegrees = 1000000.0;
constexpr double kMinutesPerDegree = 60.0;
// What is sent is handed to the messenger's transmit thread; this gives it time to leave.
constexpr auto kSendGrace = std::chrono::milliseconds(500);

std::atomic<int> g_loggedIn{0};
// The link's state changes are printed only with --verbose: a command's output is its answer.
std::atomic<bool> g_verbose{false};
std::atomic<long> g_events{0};

void OnStatus(int32_t state, int32_t id) {
    if (g_verbose.load()) {
        std::printf("state %d connection 0x%08X\n", int(state), unsigned(id));
        std::fflush(stdout);
    }
    if (state == 1) g_loggedIn = 1;
}

int OnEvent(const uint8_t* message, uint32_t length) {
    if (message == nullptr || length < 16) return 0;
    const uint32_t id = uint32_t(message[0]) | uint32_t(message[1]) << 8 | uint32_t(message[2]) << 16 |
                        uint32_t(message[3]) << 24;
    int32_t a = 0, b = 0;
    if (id == MSG_ID_TruckWarning)
        Msg_GetTruckWarning(message, length, &a);
    else if (!Msg_GetRoutingEvent(message, length, &a, &b) && !Msg_GetGenericEvent(message, length, &a, &b) &&
             !Msg_GetSpeedLimitEvent(message, length, &a, &b) && !Msg_GetTruckAlert(message, length, &a, &b))
        return 0;
    char name[kNameBytes];
    MsgIdToName(id, name, sizeof name);
    std::printf("event 0x%08X %s %d %d\n", unsigned(id), name, int(a), int(b));
    std::fflush(stdout);
    ++g_events;
    return 0;
}

struct TripCommand {
    uint32_t id = MSG_ID_Trip;
    int32_t flags = kTripDefaultFlags;
    int32_t reference = 0;
    std::string friendText;
    std::vector<std::string> stops;
};

// "key=value;key=value..." into the stop's fields; false for an unknown key or a bad number.
bool AddStopText(int32_t handle, const std::string& text) {
    std::string name, house, street, city, state, zip, county, letters, northing, easting;
    double lat = 0, lon = 0;
    int show = 1;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find(';', at);
        if (end == std::string::npos) end = text.size();
        const std::string pair = text.substr(at, end - at);
        at = end + 1;
        if (pair.empty()) continue;
        const size_t eq = pair.find('=');
        if (eq == std::string::npos) return false;
        const std::string key = pair.substr(0, eq), value = pair.substr(eq + 1);
        if (key == "name")
            name = value;
        else if (key == "house")
            house = value;
        else if (key == "street")
            street = value;
        else if (key == "city")
            city = value;
        else if (key == "state")
            state = value;
        else if (key == "zip")
            zip = value;
        else if (key == "county")
            county = value;
        else if (key == "at") {
            if (std::sscanf(value.c_str(), "%lf,%lf", &lat, &lon) != 2) return false;
        } else if (key == "grid") {
            const size_t a = value.find('/'), b = a == std::string::npos ? a : value.find('/', a + 1);
            if (b == std::string::npos) return false;
            letters = value.substr(0, a);
            northing = value.substr(a + 1, b - a - 1);
            easting = value.substr(b + 1);
        } else if (key == "show") {
            show = std::atoi(value.c_str());
        } else {
            return false;
        }
    }
    return Msg_TripAddStopWithHouseNum(handle, name.c_str(), house.c_str(), street.c_str(), city.c_str(),
                                       state.c_str(), zip.c_str(), county.c_str(), MsgMicroDegrees(lat),
                                       MsgMicroDegrees(lon), 0, northing.c_str(), easting.c_str(),
                                       letters.c_str(), show) == 1;
}

// Whether a connection still holds messages to write.
bool AnyPending() {
    Messenger* messenger = dynamic_cast<Messenger*>(SdkCore::GetMessenger());
    for (uint32_t slot = 0; messenger && slot < kMaxConnections; ++slot) {
        RefPtr<MsgConnection> c = messenger->GetConnectionAt(slot);
        if (c && c->Pending() > 0) return true;
    }
    return false;
}

int SendTripCommand(const TripCommand& command, int timeoutSeconds) {
    const int32_t handle = Msg_TripLoad(command.flags, command.reference, command.id);
    TripMsg* trip = TripMsgOf(handle);
    if (trip == nullptr) return 1;
    SetTextField(trip->text, command.friendText.c_str());
    for (const std::string& stop : command.stops)
        if (!AddStopText(handle, stop)) {
            std::fprintf(stderr, "sdkclient: bad stop \"%s\"\n", stop.c_str());
            Msg_ParserDelete(handle);
            return kUsage;
        }
    const unsigned long long bytes = trip->WireLength();
    const unsigned stops = trip->StopCount();
    const int32_t sent = Msg_SendTrip(handle, -1, -1);
    Msg_ParserDelete(handle);
    if (sent != 1) {
        std::fprintf(stderr, "sdkclient: trip not sent\n");
        return 1;
    }
    // Written out before the library shuts the connection.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (AnyPending() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(kPoll);
    std::printf("sent 0x%08X %u stops %llu bytes\n", unsigned(command.id), stops, bytes);
    return AnyPending() ? 1 : 0;
}

int Usage() {
    std::fprintf(stderr, "usage: sdkclient [--port <p>] [--wait <s>] [--timeout <s>] [--settings <folder>] "
                         "[--name <n>] [--verbose] status | watch <id>... [--count <n>] | text <title> <body> "
                         "[--button <value>:<text>]... | position | fix <lat,lon> [--speed <knots>] "
                         "[--course <deg>] | trip [--new] [--friend <text>] [--flags <f>] [--ref <r>] "
                         "<stop>... | route <address> <address>... | stops | categories | "
                         "poi <category> [--name <t>] [--near <lat,lon>] [--radius <r>] [--page <n>] | "
                         "reverse <lat,lon> | geocode [--house <n>] [--street <t>] [--city <t>] ... | "
                         "search city|postcode|street|more <text> [--state <t>] [--max <n>] "
                         "[--choice <i>] | turns [--count <n>] | mapimage [--out <file>] [--memory <name>] "
                         "[--notifier <name>] | start <folder> [--hide] [--sip] [--arg <t>] [--arg2 <t>] | "
                         "window | exit [<flag>] | guimode <m> | windowmode <m> | savetrip <name> | "
                         "loadtrip <name> | guidancemap <w>x<h> <lat,lon> <half-size> [--out <file>] | "
                         "playtrack <name> | textdata <id> <value> [<text>]\n");
    return kUsage;
}

// "*hh" of the bytes between '$' and '*'.
std::string WithChecksum(const std::string& body) {
    unsigned sum = 0;
    for (char c : body)
        sum ^= uint8_t(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", sum);
    return "$" + body + tail;
}

// ddmm.mmmm (or dddmm.mmmm) and the hemisphere letter.
std::string NmeaAngle(double degrees, int degreeDigits, char positive, char negative) {
    const double a = std::fabs(degrees);
    const int whole = int(a);
    const double minutes = (a - whole) * kMinutesPerDegree;
    char text[32];
    std::snprintf(text, sizeof text, "%0*d%07.4f,%c", degreeDigits, whole, minutes,
                  degrees < 0 ? negative : positive);
    return text;
}

void SendFix(double latitude, double longitude, double knots, double course) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char time[16], date[16];
    std::snprintf(time, sizeof time, "%02d%02d%02d.00", utc.tm_hour, utc.tm_min, utc.tm_sec);
    std::snprintf(date, sizeof date, "%02d%02d%02d", utc.tm_mday, utc.tm_mon + 1, utc.tm_year % 100);
    const std::string lat = NmeaAngle(latitude, 2, 'N', 'S');
    const std::string lon = NmeaAngle(longitude, 3, 'E', 'W');
    char motion[32];
    std::snprintf(motion, sizeof motion, "%.1f,%.1f", knots, course);
    const std::string gga =
        WithChecksum("GPGGA," + std::string(time) + "," + lat + "," + lon + ",1,08,1.0,0.0,M,0.0,M,,");
    // A 3D fix of eight satellites, in the NMEA 4.10 form (GPS system id 1) whose satellites count.
    const std::string gsa = WithChecksum("GPGSA,A,3,01,02,03,04,05,06,07,08,,,,,1.8,1.0,1.5,1");
    const std::string rmc = WithChecksum("GPRMC," + std::string(time) + ",A," + lat + "," + lon + "," +
                                         motion + "," + date + ",,,A");
    // One second of a receiver, in its order: the navigator takes an RMC's position only once a GSA
    // (or a long run of GGAs) has told it the fix kind, so an RMC and a GGA alone move nothing.
    // Each sentence whole, with its line end: the navigator's receiver frames sentences at line ends.
    for (const std::string& sentence : {gga, gsa, rmc}) {
        Msg_SendNMEA((sentence + "\r\n").c_str(), -1, -1);
        std::printf("sent %s\n", sentence.c_str());
    }
}

bool Until(const std::atomic<int>& flag, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!flag.load()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(kPoll);
    }
    return true;
}

// Trip New flags of "route": imported by the SDK path, a result set per stop, the trip emptied first.
constexpr int32_t kRouteTripFlags = 0x0100 | 0x0400 | 0x0002;
constexpr int32_t kInfoLegs = 6;
constexpr int32_t kMinutesPerDay = 24 * 60;
constexpr uint32_t kReplyTextBytes = 256;

// "<street and number>, <postcode> <place>": false without the comma.
bool SplitAddress(const std::string& text, std::string* street, std::string* postcode, std::string* place) {
    const size_t comma = text.rfind(',');
    if (comma == std::string::npos) return false;
    *street = text.substr(0, comma);
    size_t at = text.find_first_not_of(' ', comma + 1);
    if (at == std::string::npos) return false;
    const size_t space = text.find(' ', at);
    *postcode = text.substr(at, space == std::string::npos ? std::string::npos : space - at);
    *place = space == std::string::npos ? "" : text.substr(text.find_first_not_of(' ', space));
    return true;
}

double HalvesToDouble(const int32_t* pair) {
    uint8_t bytes[8];
    std::memcpy(bytes, &pair[0], 4);
    std::memcpy(bytes + 4, &pair[1], 4);
    double value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

int RouteCommand(const std::vector<std::string>& addresses, int timeoutSeconds) {
    // The replies this client reads wait in its queue.
    Msg_UpdateOptions(MSG_ID_GeocodeResultSet, 1, 1, nullptr, 0);
    const int32_t trip = Msg_TripLoad(kRouteTripFlags, 0, MSG_ID_TripNew);
    for (const std::string& a : addresses) {
        std::string street, postcode, place;
        SplitAddress(a, &street, &postcode, &place);
        Msg_TripAddStopWithHouseNum(trip, a.c_str(), nullptr, street.c_str(), place.c_str(), "",
                                    postcode.c_str(), "", 0, 0, 0, nullptr, nullptr, nullptr, 1);
    }
    const int32_t sent = Msg_SendTrip(trip, -1, -1);
    Msg_ParserDelete(trip);
    if (!sent) return sdkclient::ReplyMissing("connection for the trip");
    for (size_t i = 0; i < addresses.size(); ++i) {
        const std::vector<uint8_t> set = sdkclient::TakeReply(MSG_ID_GeocodeResultSet, timeoutSeconds);
        if (set.empty()) return sdkclient::ReplyMissing("Geocode Result Set");
        const int32_t h = Msg_MultiStopParse(set.data(), uint32_t(set.size()));
        int32_t code = -1, rows = 0, lat = 0, lon = 0;
        char address[kReplyTextBytes] = "", city[kReplyTextBytes] = "", postcode[kReplyTextBytes] = "";
        Msg_MultiStopGetHeader(h, &code, &rows);
        if (rows > 0)
            Msg_MultiStopGetDetails(h, 0, address, sizeof address, city, sizeof city, postcode,
                                    sizeof postcode, nullptr, 0, nullptr, 0, &lat, &lon);
        Msg_ParserDelete(h);
        std::printf("stop %u code %d %.6f,%.6f %s | %s %s\n", unsigned(i), int(code), lat / kMicroDegrees,
                    lon / kMicroDegrees, address, postcode, city);
    }
    if (!Msg_RequestGenericInformation(kInfoLegs, 0, -1, -1))
        return sdkclient::ReplyMissing("connection for the legs");
    const std::vector<uint8_t> legs = sdkclient::TakeReply(MSG_ID_GenericInformation, timeoutSeconds);
    if (legs.empty()) return sdkclient::ReplyMissing("Generic Information 6");
    const int32_t h = Msg_GenericInformationParse(legs.data(), uint32_t(legs.size()));
    int32_t count = 0;
    Msg_GenericInformationGetHeader(h, nullptr, nullptr, &count);
    double total = 0;
    for (int32_t k = 0; k < count; ++k) {
        int32_t number = 0, arrival = 0, elapsed[2] = {}, distance[2] = {};
        Msg_GenericInformationGetDetails(h, k, &number, &arrival, elapsed, distance, nullptr, 0, nullptr, 0);
        const int32_t clock = ((arrival % kMinutesPerDay) + kMinutesPerDay) % kMinutesPerDay;
        total += HalvesToDouble(distance);
        std::printf("leg %d %.2f %.0f min arrival %02d:%02d\n", int(number), HalvesToDouble(distance),
                    HalvesToDouble(elapsed), int(clock / 60), int(clock % 60));
    }
    Msg_ParserDelete(h);
    std::printf("route: %d legs %.2f\n", int(count), total);
    return 0;
}

int StopsCommand(int timeoutSeconds) {
    if (!Msg_SendTripStopInfoRequest()) return sdkclient::ReplyMissing("connection for the request");
    const std::vector<uint8_t> reply = sdkclient::TakeReply(MSG_ID_Trip, timeoutSeconds);
    if (reply.empty()) return sdkclient::ReplyMissing("Trip");
    const int32_t h = Msg_TripParse(reply.data(), uint32_t(reply.size()), MSG_ID_Trip);
    int32_t count = 0;
    Msg_TripGet(h, nullptr, nullptr, &count, nullptr, nullptr, nullptr, 0, 0);
    for (int32_t i = 0; i < count; ++i) {
        char name[kReplyTextBytes], address[kReplyTextBytes], city[kReplyTextBytes], zip[kReplyTextBytes];
        int32_t lat = 0, lon = 0;
        Msg_TripGetStopInfo(h, uint32_t(i), name, sizeof name, city, sizeof city, nullptr, 0, address,
                            sizeof address, zip, sizeof zip, nullptr, 0, &lat, &lon);
        std::printf("stop %d %s | %s | %s | %s | %.6f,%.6f\n", int(i), name, address, city, zip,
                    lat / kMicroDegrees, lon / kMicroDegrees);
    }
    Msg_ParserDelete(h);
    std::printf("stops: %d\n", int(count));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    int port = kDefaultPort, waitSeconds = kDefaultWaitSeconds, timeoutSeconds = kDefaultTimeoutSeconds;
    long count = -1;
    std::string settings, command, name = kDefaultName;
    std::vector<uint32_t> ids;
    TripCommand trip;
    std::vector<std::string> words;
    std::vector<std::pair<int32_t, std::string>> buttons;
    double knots = 0, course = 0, fixLatitude = 0, fixLongitude = 0;
    std::vector<std::string> placeArgs;
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        // The options of every command are taken wherever they stand; a place command's own --name
        // is its own.
        const bool global = std::strcmp(argv[i], "--port") == 0 || std::strcmp(argv[i], "--wait") == 0 ||
                            std::strcmp(argv[i], "--timeout") == 0 || std::strcmp(argv[i], "--settings") == 0;
        if (std::strcmp(argv[i], "--verbose") == 0) {
            g_verbose.store(true);
        } else if (IsPlaceCommand(command.c_str()) && !global) {
            placeArgs.push_back(argv[i]);
        } else if (command.empty() && IsPlaceCommand(argv[i])) {
            command = argv[i];
        } else if (std::strcmp(argv[i], "--port") == 0 && more) {
            port = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--wait") == 0 && more) {
            waitSeconds = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--timeout") == 0 && more) {
            timeoutSeconds = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--settings") == 0 && more) {
            settings = argv[++i];
        } else if (std::strcmp(argv[i], "--count") == 0 && more) {
            count = std::atol(argv[++i]);
        } else if (std::strcmp(argv[i], "--name") == 0 && more) {
            name = argv[++i];
        } else if (std::strcmp(argv[i], "--button") == 0 && more && command == "text") {
            const char* button = argv[++i];
            const char* colon = std::strchr(button, ':');
            if (colon == nullptr) return Usage();
            buttons.emplace_back(int32_t(std::atoi(button)), std::string(colon + 1));
        } else if (std::strcmp(argv[i], "--speed") == 0 && more && command == "fix") {
            knots = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--course") == 0 && more && command == "fix") {
            course = std::atof(argv[++i]);
        } else if (command.empty() &&
                   (std::strcmp(argv[i], "status") == 0 || std::strcmp(argv[i], "watch") == 0 ||
                    std::strcmp(argv[i], "text") == 0 || std::strcmp(argv[i], "position") == 0 ||
                    std::strcmp(argv[i], "fix") == 0 || std::strcmp(argv[i], "trip") == 0 ||
                    std::strcmp(argv[i], "route") == 0 || std::strcmp(argv[i], "stops") == 0)) {
            command = argv[i];
        } else if (command.empty() && IsControlCommand(argv[i])) {
            command = argv[i];
        } else if (command.empty() && IsAppCommand(argv[i])) {
            command = argv[i];
        } else if (IsAppCommand(command.c_str()) && !global) {
            words.push_back(argv[i]);
        } else if (command.empty() && IsTurnsCommand(argv[i])) {
            command = argv[i];
        } else if (IsTurnsCommand(command.c_str())) {
            words.push_back(argv[i]);
        } else if (command == "route" || IsControlCommand(command.c_str())) {
            words.push_back(argv[i]);
        } else if (command == "trip" && std::strcmp(argv[i], "--new") == 0) {
            trip.id = MSG_ID_TripNew;
        } else if (command == "trip" && std::strcmp(argv[i], "--friend") == 0 && more) {
            trip.id = MSG_ID_FriendTrip;
            trip.friendText = argv[++i];
        } else if (command == "trip" && std::strcmp(argv[i], "--flags") == 0 && more) {
            trip.flags = int32_t(std::strtoul(argv[++i], nullptr, 0));
        } else if (command == "trip" && std::strcmp(argv[i], "--ref") == 0 && more) {
            trip.reference = int32_t(std::strtol(argv[++i], nullptr, 0));
        } else if (command == "trip") {
            trip.stops.push_back(argv[i]);
        } else if ((command == "text" && words.size() < 2) || (command == "fix" && words.empty())) {
            words.push_back(argv[i]);
        } else if (command == "watch") {
            char* end = nullptr;
            const unsigned long id = std::strtoul(argv[i], &end, 0);
            if (end == argv[i] || *end != 0) return Usage();
            ids.push_back(uint32_t(id));
        } else {
            return Usage();
        }
    }
    if (command.empty() || port <= 0 || port > 65535 || (command == "watch" && ids.empty()) ||
        (command == "text" && words.size() != 2) ||
        (IsControlCommand(command.c_str()) && !ControlWordsValid(command, words)) ||
        (IsTurnsCommand(command.c_str()) && !TurnsWordsValid(command, words)) ||
        (IsAppCommand(command.c_str()) && !AppWordsValid(command, words)) ||
        (command == "route" && words.size() < 2) ||
        (command == "fix" &&
         (words.size() != 1 || std::sscanf(words[0].c_str(), "%lf,%lf", &fixLatitude, &fixLongitude) != 2)))
        return Usage();
    for (const std::string& a : command == "route" ? words : std::vector<std::string>()) {
        std::string street, postcode, place;
        if (!SplitAddress(a, &street, &postcode, &place)) return Usage();
    }
    // Starting and finding the navigator need no library: they look at its device, not the client's.
    if (IsAppCommand(command.c_str())) {
        const int done = AppCommandWithoutLink(command, words);
        if (done >= 0) {
            std::fflush(stdout);
            return done;
        }
    }
    const bool ownFolder = settings.empty();
    if (ownFolder) {
        char folder[] = "/tmp/sdkclient.XXXXXX";
        if (mkdtemp(folder) == nullptr) return 1;
        settings = folder;
    }
    // The folder is the device's root, its settings the library's; started unconnected, then with the
    // client's description.
    platform::fs::SetDeviceRoot(settings.c_str());
    if (command == "turns" && count >= 0) words = {"--count", std::to_string(count)};
    TurnsBeforeStartUp(command, words);
    Msg_StartUp(OnStatus, kDeviceSettingsFolder, 0, 1, 0, 0);
    if (ownFolder) {
        Config_SetUserInt("ConnectionInfo0", "Enabled", 1);
        Config_SetUserInt("ConnectionInfo0", "ListenForSockets", 0);
        Config_SetUserInt("ConnectionInfo0", "Port", port);
        Config_SetUserInt("ConnectionInfo0", "Port2", 0);
        Config_SetUserString("ConnectionInfo0", "ConnectionType", "SDK");
        Config_SetUserString("ConnectionInfo0", "ListenerIP", "127.0.0.1");
        Config_SetUserString("ClientInfo", "DeviceType", "Other");
    }
    // The map image comes through the shared memory; the link only carries the subscription.
    if (command == "mapimage") {
        Msg_StartUp(OnStatus, nullptr, 0, 1, 1, 0);
        const int image = TurnsCommand(command, words, timeoutSeconds, &g_loggedIn);
        std::fflush(stdout);
        Msg_ShutDown();
        if (ownFolder) {
            std::error_code ignored;
            std::filesystem::remove_all(settings, ignored);
        }
        return image;
    }
    for (uint32_t id : ids)
        Msg_SetCallback(id, OnEvent, 0, 0);
    TurnsRegister(command);
    if (Msg_StartUp(OnStatus, nullptr, 0, 1, 1, 0) != 1)
        std::fprintf(stderr, "sdkclient: no connection made\n");
    const bool linked = Until(g_loggedIn, waitSeconds);
    if (!linked) std::fprintf(stderr, "sdkclient: no link to port %d within %d s\n", port, waitSeconds);
    int status = linked ? 0 : 1;
    if (linked) Msg_SetSDKClientName(name.c_str(), -1, -1);
    if (command == "status") {
        std::printf("started %d connected %d\n", int(Msg_HasStarted()), int(Msg_IsConnected()));
    } else if (command == "trip") {
        if (linked) status = SendTripCommand(trip, timeoutSeconds);
    } else if (command == "route") {
        if (linked) status = RouteCommand(words, timeoutSeconds);
    } else if (command == "stops") {
        if (linked) status = StopsCommand(timeoutSeconds);
    } else if (IsPlaceCommand(command.c_str())) {
        if (linked) status = PlaceCommand(command, placeArgs, timeoutSeconds);
        if (status == kUsage) Usage();
    } else if (IsControlCommand(command.c_str())) {
        if (linked) status = ControlCommand(command, words, timeoutSeconds);
    } else if (IsTurnsCommand(command.c_str())) {
        if (linked) status = TurnsCommand(command, words, timeoutSeconds);
    } else if (IsAppCommand(command.c_str())) {
        // Exit goes whether linked or not: its message when there is a link, the close in any case.
        status = AppCommand(command, words, linked, timeoutSeconds);
    } else if (linked && command == "text") {
        const int32_t text = Msg_TextLoad(words[0].c_str(), words[1].c_str(), kTextReference);
        for (const auto& [value, label] : buttons)
            Msg_TextAddButton(text, value, label.c_str(), 0);
        const int32_t sent = Msg_SendText(text, -1, -1);
        Msg_ParserDelete(text);
        const std::vector<uint8_t> answer =
            sent ? sdkclient::TakeReply(MSG_ID_Response, timeoutSeconds) : std::vector<uint8_t>();
        uint32_t answered = 0;
        int32_t reference = 0, code = 0;
        if (!answer.empty() && Msg_ResponseGet(answer.data(), &answered, &reference, &code))
            std::printf("response 0x%08X ref %d code %d\n", unsigned(answered), int(reference), int(code));
        else
            status = 1;
    } else if (linked && command == "position") {
        const std::vector<uint8_t> report = Msg_SendGPSPositionRequest()
                                                ? sdkclient::TakeReply(MSG_ID_PositionReport, timeoutSeconds)
                                                : std::vector<uint8_t>();
        double lat = 0, lon = 0, speed = 0, heading = 0;
        if (!report.empty() && Msg_GPSPositionGet(report.data(), &lat, &lon, &speed, &heading, nullptr,
                                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
            std::printf("position %.6f,%.6f speed %.1f heading %.1f\n", lat / kMicroDegrees,
                        lon / kMicroDegrees, speed, heading);
        else
            status = sdkclient::ReplyMissing("Position Report");
    } else if (linked && command == "fix") {
        SendFix(fixLatitude, fixLongitude, knots, course);
        std::this_thread::sleep_for(kSendGrace);
    } else if (linked) {
        for (uint32_t id : ids)
            Msg_Subscribe(id, -1, -1);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
        while ((count < 0 || g_events.load() < count) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(kPoll);
        if (count >= 0 && g_events.load() < count) status = 1;
    }
    std::fflush(stdout);
    Msg_ShutDown();
    if (ownFolder) {
        std::error_code ignored;
        std::filesystem::remove_all(settings, ignored);
    }
    return status;
}

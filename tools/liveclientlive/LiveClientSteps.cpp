// liveclient --live: the navigator's Live module against a live server (LiveClientSteps.h).
#include "tools/liveclientlive/LiveClientSteps.h"

#include "tools/liveclientlive/ClientSettings.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LiveMsg/MsgBytes.h"
#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/DevicePath.h"
#include "msg/MsgReplyWaiter.h"
#include "platform/fs/DeviceFiles.h"
#include "qorapp/qorlivemain/LiveMessagingController.h"
#include "qorapp/qorlivemain/live/LiveModule.h"
#include "qorsdk/MsgStartUp.h"
#include "tools/dataset/ToolDataSet.h"
#include "tools/liveclientlive/LiveClientFriends.h"
#include "tools/liveclientlive/LiveClientFriendsMap.h"
#include "tools/liveclientlive/LiveClientRoute.h"
#include "tools/dataset/ToolTripSet.h"
#include "trip/TripModule.h"

namespace {

// Runs one or more steps against a live server, from the command line or a script, and gives the
// first failing step's status as the exit status. LiveClientMain reads the options, plans traffic
// trips over the local map, opens the run's settings and writes the account and server into them,
// then starts the messaging. RunStep takes each step in turn, waits for the log-in where the step
// needs it and passes the words to the address, place, friend or route code. The order matters:
// map before settings, waiters before the connection.
constexpr int kUsage = 2;
constexpr int kFailed = 1;
// The log-in's answer: a live server answers within a second; a missing one ends the run after this.
constexpr uint32_t kLoginWaitMs = 30000;
constexpr double kMicro = 1000000.0;
constexpr double kDefaultMiles = 5.0;
// The controller's drain, as the program's one-second timer.
constexpr uint32_t kDefaultTickMs = 1000;

int Usage() {
    std::fprintf(stderr, "usage: liveclient --live <host:port> --account <name> --password-file <file> "
                         "[--settings <folder>] <step>|--script <file>\n"
                         "  steps: login | addresses \"<house> <street>\" \"<city>\" [--state <s>] [--zip <z>]\n"
                         "         | pois <category>... --near <lat,lon> [--miles <m>] [--name <text>] "
                         "[--held <n>]\n"
                         "         | login --stay <s> | friends | states | options <id> <blocked> <alert>\n"
                         "         | alias <id> \"<text>\" | visibility <0|1> | delete <id> | rename <id> \"<alias>\"\n"
                         "         | block <id> <0|1> | alert <id> <0|1> | watch <s> | canned\n"
                         "         | setcanned <i> \"<text>\" \"<response>\"... | status [--for <s>] | panic\n"
                         "         | friendsmap <out.png> --set <data set> [--size WxH] [--zoom 1-12] [--tilt]\n"
                         "         | route <lat,lon> <lat,lon> [--image WxH] [--out <png>]\n"
                         "         | traffic <lat,lon> <lat,lon> [--ahead <miles>] (with --set)\n"
                         "         | inbox [--wait <s>] | respond <n> <value> | reply <n> \"<text>\" | remove <n>\n"
                         "         | invite <name> \"<text>\" | sendtrip <friend id> <lat,lon>...\n"
                         "         | send <friend id> \"<text>\" [--button <value>:<text>]...\n"
                         "  friend steps: [--tick-ms <ms>] [--set <data set>] [--ui <UI declarations folder>] "
                         "[--fix <lat,lon>]\n");
    return kUsage;
}

std::u16string Wide(const std::string& utf8) {
    CWideString w;
    w.AssignNarrow(utf8.c_str());
    // Copied out with its length, because the CWideString it points into ends with this function.
    return std::u16string(w.GetBuffer(), w.GetLength());
}

// Words of a step line; a double-quoted word may hold blanks.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> out;
    for (size_t i = 0; i < line.size();) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= line.size()) break;
        std::string word;
        // Quotes count at the start of a word: alias 7 "two words" gives three words, while a"b c"
        // is split at its blank into a"b and c". There is no escape for a quote inside a quoted
        // word.
        if (line[i] == '"') {
            // A missing closing quote takes the rest of the line. A pair with nothing between
            // gives an empty word, which is kept, so a step can be given an empty text.
            const size_t end = line.find('"', i + 1);
            word = line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            i = end == std::string::npos ? line.size() : end + 1;
        } else {
            const size_t end = line.find_first_of(" \t", i);
            word = line.substr(i, end == std::string::npos ? std::string::npos : end - i);
            i = end == std::string::npos ? line.size() : end;
        }
        out.push_back(word);
    }
    return out;
}

void PrintMatches(int32_t result) {
    switch (result) {
    case kLiveMatchesStored: {
        // The matches are read from the Live module's own list, so they are printed here, straight
        // after the request that filled it.
        CDynArray<ServerAddressMatch>& matches = *LiveModule::GetServerMatches();
        for (uint32_t i = 0; i < matches.Count(); ++i)
            std::printf("match %u %.6f,%.6f %s | %s | %s\n", unsigned(i), matches[i].latitude / kMicro,
                        matches[i].longitude / kMicro, matches[i].address, matches[i].city, matches[i].postcode);
        break;
    }
    case kLiveNoMatch:
        std::printf("matches 0\n");
        break;
    case kLiveNoAnswer:
        std::printf("no response\n");
        break;
    case kLiveTooManyMatches:
        std::printf("too many\n");
        break;
    // Any other result means there is no answer to show, and the line says so, so each outcome
    // leaves something in the output.
    default:
        std::printf("not sent\n");
    }
}

// "addresses "<house> <street>" "<city>" [--state <s>] [--zip <z>]"
int Addresses(const std::vector<std::string>& w) {
    if (w.size() < 3) return kUsage;
    std::string state, zip;
    for (size_t i = 3; i < w.size(); ++i) {
        if (w[i] == "--state" && i + 1 < w.size())
            state = w[++i];
        else if (w[i] == "--zip" && i + 1 < w.size())
            zip = w[++i];
        else
            return kUsage;
    }
    // The house number is the line's first word when it starts with a digit.
    std::string house, street = w[1];
    if (!street.empty() && std::isdigit(static_cast<unsigned char>(street[0]))) {
        // "12 Main Street" gives the house "12" and the street "Main Street". With "12" alone find
        // gives npos, so the whole word is the house and the street is empty.
        const size_t blank = street.find(' ');
        house = street.substr(0, blank);
        street = blank == std::string::npos ? "" : street.substr(blank + 1);
    }
    // The request is given bare pointers, so these strings are named and live past the call.
    const std::u16string h = Wide(house), s = Wide(street), c = Wide(w[2]), st = Wide(state), z = Wide(zip);
    // The arguments run state, postcode, city, street, house, nearly the reverse of the step's
    // words. All are the same type, so a swap would still compile.
    const int32_t result = Live_AskNumCityAddresses(st.c_str(), z.c_str(), c.c_str(), s.c_str(), h.c_str());
    PrintMatches(result);
    // An answer with no match still counts as success. Too many matches, no answer and a request
    // not sent give status 1.
    return result == kLiveMatchesStored || result == kLiveNoMatch ? 0 : kFailed;
}

// "pois <category>... --near <lat,lon> [--miles <m>] [--name <text>] [--held <n>]"
int Pois(const std::vector<std::string>& w) {
    std::vector<uint16_t> categories;
    double lat = 0, lon = 0, miles = kDefaultMiles;
    bool near = false;
    std::string name;
    long held = 0;
    for (size_t i = 1; i < w.size(); ++i) {
        const bool value = i + 1 < w.size();
        if (w[i] == "--near" && value) {
            near = std::sscanf(w[++i].c_str(), "%lf,%lf", &lat, &lon) == 2 && std::fabs(lat) <= 90 &&
                   std::fabs(lon) <= 180;
            if (!near) return kUsage;
        } else if (w[i] == "--miles" && value) {
            miles = std::atof(w[++i].c_str());
        } else if (w[i] == "--name" && value) {
            name = w[++i];
        } else if (w[i] == "--held" && value) {
            held = std::strtol(w[++i].c_str(), nullptr, 10);
            // The count goes out in 16 bits, so anything above 65535 is refused here and not cut
            // down by the cast below.
            if (held < 0 || held > 0xFFFF) return kUsage;
        } else {
            char* end = nullptr;
            const long c = std::strtol(w[i].c_str(), &end, 10);
            // A word that is no option has to be a category number of 0 to 65535. A mistyped
            // option, or one missing its value, ends here as well: strtol converts nothing in
            // "--near" and stops at its first dash.
            if (*end != 0 || c < 0 || c > 0xFFFF) return kUsage;
            categories.push_back(uint16_t(c));
        }
    }
    // Checked after the loop because --near may stand anywhere among the categories and has no
    // default.
    if (!near) return kUsage;
    PoiListWaiter* waiter = LiveModule::GetPoiListWaiter();
    const std::u16string text = Wide(name);
    // The waiter is tested before the request, so nothing is sent when nobody could take the
    // answer. Longitude goes before latitude, and both are rounded to micro-degrees.
    if (waiter == nullptr ||
        RequestPoiList(int32_t(std::lround(lon * kMicro)), int32_t(std::lround(lat * kMicro)), miles,
                       categories.data(), uint32_t(categories.size()), text.c_str(), uint16_t(held)) != kLiveSent) {
        std::printf("not sent\n");
        return kFailed;
    }
    if (waiter->Wait(LiveModule::ReplyWaitMs()) != kReplyArrived) {
        std::printf("no response\n");
        return kFailed;
    }
    uint32_t length = 0;
    // The copy belongs to this function, and each way out from here gives it back with
    // ProgramFree.
    uint8_t* answer = waiter->CopyReply(&length);
    PoiListHead head;
    if (answer == nullptr || !head.Read(answer, length)) {
        ProgramFree(answer);
        std::printf("no response\n");
        return kFailed;
    }
    // The entries follow directly on the head. Parse gives the place of the next entry, so they
    // can be read only in order, from the first.
    const uint8_t* pos = answer + kPoiListHeadBytes;
    const uint8_t* end = answer + length;
    uint32_t n = 0;
    // Two limits end the loop: the count in the head, and Parse giving null when it cannot read an
    // entry before the end. n then holds the entries really read. Numbers go on from the held
    // ones: with --held 20 the first line is "poi 20".
    for (PoiListEntry e; n < head.entries && (pos = e.Parse(pos, end)) != nullptr; ++n)
        std::printf("poi %u %.6f,%.6f %s | %s | %s\n", unsigned(held + n), e.y / kMicro, e.x / kMicro,
                    WideToUtf8Text(e.name.text.GetBuffer()).c_str(),
                    WideToUtf8Text(e.address.text.GetBuffer()).c_str(),
                    WideToUtf8Text(e.phone.text.GetBuffer()).c_str());
    ProgramFree(answer);
    std::printf("pois %u of %u\n", unsigned(n), unsigned(head.total));
    return 0;
}

// Waits for the log-in's outcome; prints it for the login step, and a refusal for any.
int LoggedIn(LiveLoginWaiter& outcome, bool print, int32_t* account) {
    int32_t code = 0;
    // Below zero means no outcome came in time, zero a refusal with its code, above zero a log-in
    // with the account number filled in.
    const int32_t result = outcome.WaitForLogIn(kLoginWaitMs, account, &code);
    if (result < 0) {
        std::printf("no response\n");
        return kFailed;
    }
    if (result == 0) {
        std::printf("refused %d\n", int(code));
        return kFailed;
    }
    if (print) std::printf("live account %d\n", int(*account));
    // A log-in that brings no account number above 0 still fails the step, after its line has been
    // printed.
    return *account > 0 ? 0 : kFailed;
}

int RunStep(const std::vector<std::string>& w, LiveLoginWaiter* outcome, LiveFriendSide* friends, ToolTripSet* map,
            int32_t plannedTrip) {
    int32_t account = 0;
    if (w.empty()) return 0;
    // Needs neither link nor log-in. Fractions work: "wait 0.5" sleeps 500 ms.
    if (w[0] == "wait" && w.size() == 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(long(std::atof(w[1].c_str()) * 1000)));
        return 0;
    }
    // The canned messages need no link; the status shows the link's state, refused or not.
    if (LiveFriendSide::IsCannedStep(w[0]) || w[0] == "status") return friends ? friends->Run(w) : kUsage;
    // Either the bare word or exactly "login --stay <s>". Any other form leaves this false and is
    // refused as bad usage below.
    const bool login = w[0] == "login" && (w.size() == 1 || (w.size() == 3 && w[1] == "--stay"));
    const bool friendStep = LiveFriendSide::IsFriendStep(w[0]);
    const bool routeStep = IsLiveRouteStep(w[0]);
    // Unknown words are refused before the log-in is waited for, so a typing error does not cost
    // up to 30 seconds.
    if (!login && !friendStep && !routeStep && w[0] != "addresses" && w[0] != "pois") return kUsage;
    if (outcome == nullptr) return kUsage;
    // A failed log-in ends the step with its own status, so nothing below asks the server for
    // anything without an account.
    if (int r = LoggedIn(*outcome, login, &account); r != 0) return r;
    if (login) {
        // Through a pipe the output is buffered, and without this the account line would appear
        // after the stay and not before it.
        std::fflush(stdout);
        // The link stays up for the other side's steps to see the account online.
        if (w.size() == 3) std::this_thread::sleep_for(std::chrono::milliseconds(long(std::atof(w[2].c_str()) * 1000)));
        return 0;
    }
    if (friendStep) return friends ? friends->Run(w) : kUsage;
    if (routeStep) return RunLiveRouteStep(w, map, plannedTrip);
    return w[0] == "addresses" ? Addresses(w) : Pois(w);
}

} // namespace

// Both kinds of run end up as a list of steps, a single step being a list of one. Bad options, an
// unreadable file, a data set without a map or settings that do not open end the run before
// messaging starts. From Initialize_Qorsdk on there is no early return, so the shut-down at the
// end is reached whatever the steps give.
int LiveClientMain(int argc, char** argv) {
    std::string live, accountName, passwordFile, settings, script, dataSet, uiFolder;
    uint32_t tickMs = kDefaultTickMs;
    bool feedFix = false;
    double fix[2] = {0, 0};
    std::vector<std::string> step;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool value = i + 1 < argc;
        // Once a step word has been seen, all later words belong to the step, so the run's own
        // options such as --tick-ms have to stand before it.
        if (!step.empty()) {
            // The data set of a step is read before the run's settings, as the one before the step.
            if (a == "--set" && value) dataSet = argv[i + 1];
            // --set and its folder stay among the step's words too, so the step's parser has to
            // pass over them, as ParseFriendsMap does.
            step.push_back(a);
        } else if (a == "--live" && value) {
            live = argv[++i];
        } else if (a == "--account" && value) {
            accountName = argv[++i];
        } else if (a == "--password-file" && value) {
            passwordFile = argv[++i];
        } else if (a == "--settings" && value) {
            settings = argv[++i];
        } else if (a == "--script" && value) {
            script = argv[++i];
        } else if (a == "--tick-ms" && value) {
            const long ms = std::strtol(argv[++i], nullptr, 10);
            // The tick must be 1 ms to one minute. A word that is no number reads as 0 and is
            // refused with the rest.
            if (ms < 1 || ms > 60000) return Usage();
            tickMs = uint32_t(ms);
        } else if (a == "--fix" && value) {
            char tail = 0;
            // A third item converted means text after the longitude, which is refused like a
            // latitude beyond 90 or a longitude beyond 180.
            feedFix = std::sscanf(argv[++i], "%lf,%lf%c", &fix[0], &fix[1], &tail) == 2 && std::fabs(fix[0]) <= 90 &&
                      std::fabs(fix[1]) <= 180;
            if (!feedFix) return Usage();
        } else if (a == "--set" && value) {
            dataSet = argv[++i];
        } else if (a == "--ui" && value) {
            uiFolder = argv[++i];
        } else if (a == "login" || a == "addresses" || a == "pois" || LiveFriendSide::IsFriendStep(a) ||
                   IsLiveRouteStep(a)) {
            step.push_back(a);
        } else {
            return Usage();
        }
    }
    // The last colon divides host and port, so earlier colons stay in the host. "localhost:7000"
    // gives "localhost" and 7000.
    const size_t colon = live.rfind(':');
    const int port = colon == std::string::npos ? 0 : std::atoi(live.c_str() + colon + 1);
    // The two empty() tests being equal covers both wrong cases: neither step nor script, and both
    // at once. A port that is no number comes out of atoi as 0 and is refused too.
    if (colon == std::string::npos || port <= 0 || port > 65535 || accountName.empty() || passwordFile.empty() ||
        step.empty() == script.empty())
        return Usage();
    std::vector<std::vector<std::string>> steps;
    if (!script.empty()) {
        std::ifstream in(script);
        if (!in) {
            std::fprintf(stderr, "liveclient: cannot read %s\n", script.c_str());
            return kFailed;
        }
        // Lines without words are left out, so each stored step has a first word. The w[0] and
        // steps[i][0] uses below rely on it.
        for (std::string line; std::getline(in, line);)
            if (auto w = Words(line); !w.empty()) steps.push_back(w);
    } else {
        steps.push_back(step);
    }
    std::string password;
    {
        std::ifstream in(passwordFile);
        if (!in || !std::getline(in, password)) {
            std::fprintf(stderr, "liveclient: cannot read the password file\n");
            return kFailed;
        }
        // getline takes off the line feed but leaves the carriage return of a file with CRLF line
        // ends, which would otherwise count as part of the password.
        if (!password.empty() && password.back() == '\r') password.pop_back();
    }
    // The map is read before the settings are this run's: its readers keep what they need in memory.
    std::unique_ptr<ToolTripSet> map;
    if (!dataSet.empty()) {
        map = std::make_unique<ToolTripSet>(ToolDataFolder(dataSet));
        // A folder without map grids stops the run here, whatever the steps are, before any
        // setting is written.
        if (!map->HasGrids()) {
            std::fprintf(stderr, "liveclient: no map in %s\n", dataSet.c_str());
            return kFailed;
        }
        SetFriendsMapDeviceRoot(platform::fs::DeviceRoot());
    }
    // Traffic steps route over the map while its folders are the device's.
    std::vector<int32_t> plannedTrips(steps.size(), -1);
    // The trips of the route and traffic steps live in the Trip module's manager for the whole run.
    const bool routeSteps = std::any_of(steps.begin(), steps.end(),
                                        [](const std::vector<std::string>& w) { return IsLiveRouteStep(w[0]); });
    // The same flag decides the Release at the end, so the reference is given back exactly when it
    // was taken.
    if (routeSteps) TripModule::Instance().AddRef();
    // plannedTrips runs beside steps by index: login, traffic, traffic gives -1 and then the two
    // trip ids. A failed planning also leaves -1, and the step itself reports it later. Without a
    // map nothing is planned.
    for (size_t i = 0; map && i < steps.size(); ++i)
        if (steps[i][0] == "traffic") plannedTrips[i] = PlanTrafficTrip(steps[i], *map);
    // Declared at function level, so the opened settings last until messaging has stopped and the
    // modules are released.
    ClientSettings run;
    if (!run.Open(settings)) return kFailed;
    // What a navigator given this folder uses too: the account (enciphered), the server connection.
    CWideString name, secret;
    name.AssignNarrow(accountName.c_str());
    secret.AssignNarrow(password.c_str());
    // The narrow copy is filled with zeros once the wide one exists, and the wide one is emptied
    // after Config_SetLogin has taken it. Nothing below can use either.
    std::fill(password.begin(), password.end(), '\0');
    Config_SetLogin(name, secret, false);
    secret.Assign(u"");
    const std::string host = live.substr(0, colon);
    // The server's values are written before Msg_StartUp below, so that the connection starts with
    // this run's host and port.
    Config_SetUserInt("ConnectionInfo0", "Enabled", 1);
    Config_SetUserInt("ConnectionInfo0", "ListenForSockets", 0);
    Config_SetUserString("ConnectionInfo0", "ListenerIP", host.c_str());
    Config_SetUserInt("ConnectionInfo0", "Port", port);
    Config_SetUserInt("ConnectionInfo0", "Port2", 0);
    Config_SetUserString("ConnectionInfo0", "ConnectionType", "LIVE");
    Config_SetUserString("ClientInfo", "LoginType", "Anon");
    Config_SetUserInt("Messenger", "EnabledServices", 1);

    // The messenger's maker first, then the waiters, then the connection, so no answer comes unheard.
    Initialize_Qorsdk();
    LiveModule::Instance().AddRef();
    int status = 0;
    {
        // The log-in's waiter takes the server's refusal; a run of status steps leaves it to the
        // controller, which shows it.
        const bool statusOnly = std::all_of(steps.begin(), steps.end(), [](const std::vector<std::string>& w) {
            // wait is allowed beside status because it does not look at the log-in either. One
            // step of another kind is enough to have the waiter made.
            return w[0] == "status" || w[0] == "wait";
        });
        std::optional<LiveLoginWaiter> outcome;
        // Left empty, it reaches RunStep as null. That suits status and wait, which return before
        // the outcome is looked at.
        if (!statusOnly) outcome.emplace();
        const bool anyFriendStep = std::any_of(steps.begin(), steps.end(), [](const std::vector<std::string>& w) {
            return !w.empty() && LiveFriendSide::IsFriendStep(w[0]);
        });
        std::unique_ptr<LiveFriendSide> friends;
        // The fix is passed as null unless --fix was given, so the start value 0,0 is not taken
        // for a position. The friend side is made before Msg_StartUp, which needs to know whether
        // there is one.
        if (anyFriendStep) friends = std::make_unique<LiveFriendSide>(tickMs, uiFolder, feedFix ? fix : nullptr);
        // With the navigator's live side the controller hears the messenger's events, as in the program.
        Msg_StartUp(friends ? &LiveMessagingController::OnMessengerEvent : nullptr, nullptr, 0, 1, 1, 0);
        for (size_t i = 0; i < steps.size(); ++i) {
            const std::vector<std::string>& w = steps[i];
            // The same index picks the step and the trip planned for it, so the two lists must
            // keep the same length and order.
            status = RunStep(w, outcome ? &*outcome : nullptr, friends.get(), map.get(), plannedTrips[i]);
            // Flushed after each step, so that a reader on a pipe sees its lines before the next
            // step begins a long wait.
            std::fflush(stdout);
            if (status == kUsage) Usage();
            // Later steps may depend on this one, and stopping here also keeps its status as the
            // run's exit status.
            if (status != 0) break;
        }
        // Messaging stops while the friend side and the log-in waiter still exist, so no event
        // arrives for an object that is gone. The waiter goes last, at the end of the block, still
        // ahead of the Live module's release.
        Msg_ShutDown();
        friends.reset();
    }
    LiveModule::Instance().Release();
    if (routeSteps) TripModule::Instance().Release();
    return status;
}

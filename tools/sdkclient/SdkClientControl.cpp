// sdkclient's remote-control commands: single settings by Generic Data, the map's pan, the info bar, the
// detour commands, the routing profiles and the versions of the running navigator.
#include "tools/sdkclient/SdkClientControl.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "LiveMsg/MsgBytes.h"
#include "msg/MsgApi.h"
#include "msg/MsgExportText.h"
#include "msg/MsgGenericData.h"
#include "msg/MsgMapRequests.h"
#include "msg/MsgOptions.h"
#include "msg/MsgQueueExports.h"
#include "msg/MsgRecords.h"
#include "msg/MsgTracking.h"
#include "tools/sdkclient/SdkClientReplies.h"

namespace {

constexpr uint32_t kGenericDataId = 0xF1000115;
// This is not the id of a message to take from the queue. It is looked for inside a Generic Data
// answer, in the field at byte 16.
constexpr uint32_t kMapPanId = 0xF1000D02;
constexpr uint32_t kVersionTextBytes = 256;
// Answers of one request come together: after the first, the others within this.
constexpr auto kMoreAnswers = std::chrono::milliseconds(300);

// Turns a timeout into a fixed point in time, which a loop can pass to several TakeReply calls
// without starting the wait afresh.
std::chrono::steady_clock::time_point After(int seconds) {
    return std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
}

// Accepts decimal, 0x and leading-0 octal numbers that fill the whole word. On failure *out is
// untouched, which lets ControlCommand keep its -1 defaults.
bool Number(const std::string& text, int32_t* out) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 0);
    if (text.empty() || *end != 0) return false;
    *out = int32_t(value);
    return true;
}

// "data <id> <value>" per Generic Data answer.
int DataCommand(int32_t dataId, int32_t value, int timeoutSeconds) {
    if (!Msg_SendGenericData(dataId, value, 0, -1))
        return sdkclient::ReplyMissing("connection for the request");
    // Only the first answer gets the full timeout. With answers at 2.0 and 2.1 seconds, both are
    // printed and the command ends at about 2.4 seconds, when 300 ms have passed without another.
    std::vector<uint8_t> answer = sdkclient::TakeReply(kGenericDataId, After(timeoutSeconds));
    if (answer.size() < 24) return sdkclient::ReplyMissing("Generic Data");
    while (answer.size() >= 24) {
        // The id is printed from the answer and not from the request, since the loop does not
        // filter: an answer about another id that arrives meanwhile is printed under its own id.
        std::printf("data %d %d\n", int(msgwire::GetI32(answer.data() + 16)),
                    int(msgwire::GetI32(answer.data() + 20)));
        answer = sdkclient::TakeReply(kGenericDataId, std::chrono::steady_clock::now() + kMoreAnswers);
    }
    return 0;
}

// The value of the first Generic Data answer that names the request's id.
int PrintAnswerTo(uint32_t requestId, const char* word, int timeoutSeconds) {
    // One deadline covers all the answers looked at, so a stream of unrelated ones cannot keep the
    // command waiting.
    const auto end = After(timeoutSeconds);
    for (std::vector<uint8_t> a = sdkclient::TakeReply(kGenericDataId, end); a.size() >= 24;
         a = sdkclient::TakeReply(kGenericDataId, end)) {
        // Bytes 16 to 19 name the request that is answered and bytes 20 to 23 hold its result.
        // Answers to other requests are taken from the queue and dropped.
        if (msgwire::GetU32(a.data() + 16) != requestId) continue;
        std::printf("%s %d\n", word, int(msgwire::GetI32(a.data() + 20)));
        return 0;
    }
    return sdkclient::ReplyMissing(word);
}

// The pan has no reply message of its own here: its result comes as a Generic Data answer carrying
// kMapPanId.
int PanCommand(int32_t code, int32_t percent, int timeoutSeconds) {
    if (!Msg_SetMapPan(code, percent, -1)) return sdkclient::ReplyMissing("connection for the request");
    return PrintAnswerTo(kMapPanId, "pan", timeoutSeconds);
}

int DetourCommand(int32_t command, int32_t value, int timeoutSeconds) {
    if (!Msg_SendTripDetourEx(command, value, 0, -1, -1)) return sdkclient::ReplyMissing("connection for the request");
    // Only the commands that start a detour are answered.
    if (command != 1 && command != 5) return 0;
    // Reached only for commands 1 and 5. Waiting after any other would use up the whole timeout
    // and then report a missing reply.
    const std::vector<uint8_t> a = sdkclient::TakeReply(MSG_ID_TripDetourExtra, After(timeoutSeconds));
    if (a.empty()) return sdkclient::ReplyMissing("Trip Detour");
    int32_t back = 0, length = 0, time = 0;
    Msg_GetTripDetourInfo(a.data(), uint32_t(a.size()), &back, &length, &time);
    std::printf("detour %d length %d time %d\n", int(back), int(length), int(time));
    return 0;
}

// zoom [--name <t>] [--at <lat,lon>] [--grid <letters> <northing> <easting>]; null when malformed.
struct ZoomWords {
    // Options that are not given stay as empty text and 0,0, and ZoomCommand sends them in that
    // form.
    std::string name, letters, northing, easting;
    int32_t latitude = 0, longitude = 0;
};
// The options may come in any order, and a repeated one replaces the earlier value. No words at
// all are accepted too. On failure the output may be partly filled.
bool ParseZoom(const std::vector<std::string>& words, ZoomWords* out) {
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "--name" && i + 1 < words.size()) {
            out->name = words[++i];
        } else if (words[i] == "--at" && i + 1 < words.size()) {
            double lat = 0, lon = 0;
            // The range test comes before the conversion, so the largest magnitude is 180 *
            // 1000000 = 180000000, which fits an int32_t. "40.5,-75.25" becomes 40500000 and
            // -75250000.
            if (std::sscanf(words[++i].c_str(), "%lf,%lf", &lat, &lon) != 2 || lat < -90 || lat > 90 || lon < -180 ||
                lon > 180)
                return false;
            out->latitude = int32_t(lat * 1e6);
            out->longitude = int32_t(lon * 1e6);
        } else if (words[i] == "--grid" && i + 3 < words.size()) {
            // The option takes three words, hence the test of i + 3: with "--grid" at index 0
            // there must be at least four words. Each ++i steps over one, leaving the loop to go
            // on after the easting.
            out->letters = words[++i];
            out->northing = words[++i];
            out->easting = words[++i];
        } else {
            return false;
        }
    }
    return true;
}

// Parses the words a second time without looking at the result, so they must have passed
// ControlWordsValid. The navigator's answer is a Generic Data message that names
// MSG_ID_ZoomToStop, not a message with that id.
int ZoomCommand(const std::vector<std::string>& words, int timeoutSeconds) {
    ZoomWords z;
    ParseZoom(words, &z);
    if (!Msg_ZoomToStop(z.name.c_str(), "", "", "", "", "", z.latitude, z.longitude, z.letters.c_str(),
                        z.northing.c_str(), z.easting.c_str(), -1, -1))
        return sdkclient::ReplyMissing("connection for the request");
    return PrintAnswerTo(MSG_ID_ZoomToStop, "zoom", timeoutSeconds);
}

int ProfileCommand(int timeoutSeconds) {
    if (!Msg_RequestRoutingProfile(-1)) return sdkclient::ReplyMissing("connection for the request");
    const std::vector<uint8_t> m = sdkclient::TakeReply(MSG_ID_RoutingProfile, After(timeoutSeconds));
    RoutingProfileMsg profile;
    // Nothing is printed until the whole profile has been read, so a reply that Read rejects
    // counts as missing and leaves no half-written line.
    if (m.empty() || !profile.Read(m.data(), uint32_t(m.size())))
        return sdkclient::ReplyMissing("Routing Profile");
    std::printf("profile 0x%08X %u bytes", unsigned(MSG_ID_RoutingProfile), unsigned(m.size()));
    for (int32_t v : profile.values)
        std::printf(" %d", int(v));
    std::printf("\n");
    return 0;
}

int TruckProfileCommand(bool extended, int timeoutSeconds) {
    // The same id chooses the reply to take and is printed with it. It has to match the request
    // sent below, or the wait would be for the other form of the profile.
    const uint32_t id = extended ? MSG_ID_TruckRoutingProfileEx : MSG_ID_TruckRoutingProfile;
    if (!(extended ? Msg_RequestTruckRoutingProfileEx(-1) : Msg_RequestTruckRoutingProfile(-1)))
        return sdkclient::ReplyMissing("connection for the request");
    const std::vector<uint8_t> m = sdkclient::TakeReply(id, After(timeoutSeconds));
    TruckRoutingProfileMsg profile;
    if (m.empty() || !profile.Read(m.data(), uint32_t(m.size())))
        return sdkclient::ReplyMissing("Truck Routing Profile");
    std::printf("truckprofile 0x%08X %u bytes", unsigned(id), unsigned(m.size()));
    // Both forms are read into one record type, but the plain one prints just the first 24 values.
    // The rest are printed only when the extended form was asked for.
    for (uint32_t i = 0; i < (extended ? TruckRoutingProfileMsg::kValues : 24u); ++i)
        std::printf(" %d", int(profile.values[i]));
    std::printf("\n");
    return 0;
}

int VersionCommand(int timeoutSeconds) {
    if (!Msg_RequestVersionInfo(-1)) return sdkclient::ReplyMissing("connection for the request");
    const std::vector<uint8_t> m = sdkclient::TakeReply(MSG_ID_VersionInfo, After(timeoutSeconds));
    if (m.empty()) return sdkclient::ReplyMissing("Version Info");
    char app[kVersionTextBytes], map[kVersionTextBytes], cities[kVersionTextBytes], places[kVersionTextBytes];
    Msg_GetVersionInfo(m.data(), uint32_t(m.size()), app, sizeof app, map, sizeof map, cities, sizeof cities,
                       places, sizeof places);
    std::printf("app %s\nmap %s\ncities %s\nplaces %s\n", app, map, cities, places);
    return 0;
}

} // namespace

bool IsControlCommand(const char* word) {
    for (const char* c : {"data", "pan", "infobar", "detour", "profile", "truckprofile", "version", "zoom"})
        if (std::strcmp(word, c) == 0) return true;
    return false;
}

// "zoom" is checked first because its words are mostly not numbers and the loop below would refuse
// them.
bool ControlWordsValid(const std::string& command, const std::vector<std::string>& words) {
    if (command == "zoom") {
        ZoomWords z;
        return ParseZoom(words, &z);
    }
    int32_t n = 0;
    // Everything must be a number except the info bar's texts and "--ex" of "truckprofile". This
    // tests only the form of the words: "truckprofile 5" passes here and is refused by the count
    // test further down.
    for (const std::string& w : words)
        if (command != "infobar" && !(command == "truckprofile" && w == "--ex") && !Number(w, &n))
            return false;
    const size_t count = words.size();
    if (command == "data") return count == 1 || count == 2;
    if (command == "pan") return count == 2;
    if (command == "infobar") return count >= 1 && count <= 4;
    if (command == "detour") return count == 1 || count == 2;
    if (command == "truckprofile") return count == 0 || (count == 1 && words[0] == "--ex");
    // Reached by the commands that take no words, such as "profile" and "version".
    return count == 0;
}

// Relies on ControlWordsValid having accepted the words: the results of Number are ignored and the
// info bar branch reads words[0] unasked. The options are set for all reply ids before any
// request, so a quick answer is not missed.
int ControlCommand(const std::string& command, const std::vector<std::string>& words, int timeoutSeconds) {
    // The answers this client reads wait in its queue.
    for (uint32_t id : {kGenericDataId, uint32_t(MSG_ID_VersionInfo), uint32_t(MSG_ID_RoutingProfile),
                        uint32_t(MSG_ID_TruckRoutingProfile), uint32_t(MSG_ID_TruckRoutingProfileEx),
                        uint32_t(MSG_ID_TripDetourExtra)})
        Msg_UpdateOptions(id, 1, 1, nullptr, 0);
    // The -1 that stands for a missing word has a meaning for "data": "data 12" sends value -1,
    // which only asks for a report.
    int32_t a = -1, b = -1;
    if (!words.empty() && command != "infobar") Number(words[0], &a);
    if (words.size() > 1 && command != "infobar") Number(words[1], &b);
    if (command == "data") return DataCommand(a, b, timeoutSeconds);
    if (command == "pan") return PanCommand(a, b, timeoutSeconds);
    // A missing detour value is sent as 0, not as the -1 that b starts with.
    if (command == "detour") return DetourCommand(a, words.size() > 1 ? b : 0, timeoutSeconds);
    if (command == "profile") return ProfileCommand(timeoutSeconds);
    // The only word let through for this command is "--ex", so having a word at all selects the
    // extended profile.
    if (command == "truckprofile") return TruckProfileCommand(!words.empty(), timeoutSeconds);
    if (command == "version") return VersionCommand(timeoutSeconds);
    if (command == "zoom") return ZoomCommand(words, timeoutSeconds);
    // infobar <mode> [<single> | <left> <right>]: "Dual" takes left and right, "Single" its one item.
    const char* texts[4] = {"", "", "", ""};
    // The number of words, not the mode's name, decides the places: "Single Speed" gives
    // {"Single", "Speed", "", ""} and "Dual Speed Time" gives {"Dual", "", "Speed", "Time"}. The
    // pointers refer to the strings in words, which must outlive the request call.
    texts[0] = words[0].c_str();
    if (words.size() == 2) texts[1] = words[1].c_str();
    if (words.size() >= 3) {
        texts[2] = words[1].c_str();
        texts[3] = words[2].c_str();
    }
    if (!Msg_RequestCustomInfobar(texts[0], texts[1], texts[2], texts[3], -1, -1))
        return sdkclient::ReplyMissing("connection for the request");
    std::printf("sent infobar %s\n", texts[0]);
    return 0;
}

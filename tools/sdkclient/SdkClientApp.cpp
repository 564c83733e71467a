// sdkclient's start, window, exit, mode and text-data commands.
#include "tools/sdkclient/SdkClientApp.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "LiveMsg/MsgBytes.h"
#include "msg/MsgGenericData.h"
#include "msg/MsgOptions.h"
#include "platform/fs/DeviceFiles.h"
#include "qorsdk/AppControl.h"
#include "qorsdk/MsgStartUp.h"
#include "tools/sdkclient/SdkClientReplies.h"
#include "tools/sdkclient/SdkClientTurns.h"

namespace {

// One id serves twice: AppCommand names it in Msg_UpdateOptions so that such messages reach this
// client, and PrintAnswer takes replies by it. Both uses have to stay the same id.
constexpr uint32_t kGenericDataId = 0xF1000115;
constexpr int32_t kWindowModeAnswer = 65;
constexpr int32_t kTripCommand = 33;
// Unlike the trip commands, the guidance map's result is not awaited as a Generic Data answer with
// this id; it comes through ReadMapImage.
constexpr int32_t kGuidanceMapCommand = 35;
constexpr int32_t kTrackCommand = 57;
constexpr int32_t kTripSave = 0;
constexpr int32_t kTripLoad = 1;
constexpr int32_t kTrackPlay = 1;
constexpr double kMicroDegrees = 1000000.0;
// What is sent is handed to the messenger's transmit thread; this gives it time to leave.
constexpr auto kSendGrace = std::chrono::milliseconds(500);

// Base 0 lets the prefix choose the base: "65" and "0x41" both give 65, while "010" gives 8.
// Trailing characters make it fail. Empty text needs its own test, because strtol then stops on
// the terminator just as after a complete number. On failure *out keeps its old value.
bool Number(const std::string& text, int32_t* out) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 0);
    if (text.empty() || *end != 0) return false;
    *out = int32_t(value);
    return true;
}

struct MapRequest {
    int32_t width = 0, height = 0;
    double latitude = 0, longitude = 0, halfSize = 0;
    std::string out;
};

// AppWordsValid runs this as a check and GuidanceMapCommand runs it again to get the values, so
// both agree on the syntax. Three words are size, centre and half-size; "--out" and its file make
// five. On failure the request may already be partly filled.
bool ReadMapRequest(const std::vector<std::string>& words, MapRequest* r) {
    if (words.size() != 3 && words.size() != 5) return false;
    if (std::sscanf(words[0].c_str(), "%dx%d", &r->width, &r->height) != 2) return false;
    if (std::sscanf(words[1].c_str(), "%lf,%lf", &r->latitude, &r->longitude) != 2) return false;
    char* end = nullptr;
    r->halfSize = std::strtod(words[2].c_str(), &end);
    // The first test catches a word with no number in it, the second a number with something after
    // it, such as "2km".
    if (end == words[2].c_str() || *end != 0) return false;
    if (words.size() == 5) {
        if (words[3] != "--out") return false;
        r->out = words[4];
    }
    return true;
}

// The device root the navigator runs on: the client's settings folder becomes the library's root
// once it starts.
std::string& NavigatorRoot() {
    // The static is set on the first call and never again. The first call therefore has to come
    // before the library changes the device root; later calls still return the early value.
    static std::string root = platform::fs::DeviceRoot();
    return root;
}

// words[0] is the folder, so the options are read from index 1. The exit status is 0 whatever the
// start call returns; the outcome is found only in the printed code.
int StartCommand(const std::vector<std::string>& words) {
    std::string first, second;
    bool hide = false, sip = false, hasFirst = false, hasSecond = false;
    for (size_t i = 1; i < words.size(); ++i) {
        if (words[i] == "--hide") {
            hide = true;
        } else if (words[i] == "--sip") {
            sip = true;
        } else if (words[i] == "--arg" && i + 1 < words.size()) {
            first = words[++i];
            hasFirst = true;
        } else if (words[i] == "--arg2" && i + 1 < words.size()) {
            second = words[++i];
            hasSecond = true;
        }
    }
    // The has-flags keep an argument given as "" apart from one not given: the first is passed as
    // a pointer to empty text, the second as null.
    const int32_t code = QOR_StartTrovelaEx(words[0].c_str(), hide ? 0 : 1, 0, 0,
                                            hasFirst ? first.c_str() : nullptr,
                                            hasSecond ? second.c_str() : nullptr, sip ? 1 : 0);
    std::printf("start %d\n", int(code));
    return 0;
}

// One Generic Data answer of the data id: "data <id> <value>".
int PrintAnswer(int32_t dataId, int timeoutSeconds) {
    // The deadline is fixed once, so answers for other ids cannot lengthen the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    // The value occupies bytes 20 to 23, so 24 bytes is the least that can be read. A shorter
    // reply, including an empty one, ends the wait.
    for (std::vector<uint8_t> a = sdkclient::TakeReply(kGenericDataId, end); a.size() >= 24;
         a = sdkclient::TakeReply(kGenericDataId, end)) {
        if (msgwire::GetI32(a.data() + 16) != dataId) continue;
        std::printf("data %d %d\n", int(dataId), int(msgwire::GetI32(a.data() + 20)));
        return 0;
    }
    return sdkclient::ReplyMissing("Generic Data answer");
}

bool SendText(int32_t dataId, int32_t value, const std::string& text) {
    return Msg_SendGenericTextData(dataId, value, reinterpret_cast<const uint8_t*>(text.data()),
                                   int32_t(text.size()), 0, -1, 0, 0) != 0;
}

// The words "400x300 40.5,-75.25 2" become the record "400;300;-75250000;40500000;2": longitude
// goes before latitude, the reverse of the command line, and both are in millionths of a degree.
// The result of ReadMapRequest is not looked at, so the words must have passed AppWordsValid.
int GuidanceMapCommand(const std::vector<std::string>& words, int timeoutSeconds) {
    MapRequest r;
    ReadMapRequest(words, &r);
    char record[128];
    std::snprintf(record, sizeof record, "%d;%d;%ld;%ld;%g", int(r.width), int(r.height),
                  std::lround(r.longitude * kMicroDegrees), std::lround(r.latitude * kMicroDegrees), r.halfSize);
    // An earlier image's notice is not this one's.
    Msg_SharedMemNotifierClearEvent();
    if (!SendText(kGuidanceMapCommand, 0, record)) return sdkclient::ReplyMissing("connection for the request");
    std::vector<std::string> read;
    if (!r.out.empty()) read = {"--out", r.out};
    return ReadMapImage(read, timeoutSeconds);
}

} // namespace

bool IsAppCommand(const char* word) {
    for (const char* c : {"start", "exit", "window", "guimode", "windowmode", "savetrip", "loadtrip",
                          "guidancemap", "playtrack", "textdata"})
        if (std::strcmp(word, c) == 0) return true;
    return false;
}

// This must run before the commands: they index words directly and ignore what Number returns.
// Here n is only a place for Number to write to.
bool AppWordsValid(const std::string& command, const std::vector<std::string>& words) {
    int32_t n = 0;
    const size_t count = words.size();
    if (command == "start") return count >= 1;
    if (command == "window") return count == 0;
    if (command == "exit") return count == 0 || (count == 1 && Number(words[0], &n));
    if (command == "guimode" || command == "windowmode") return count == 1 && Number(words[0], &n);
    if (command == "savetrip" || command == "loadtrip" || command == "playtrack") return count == 1;
    if (command == "guidancemap") {
        MapRequest r;
        return ReadMapRequest(words, &r);
    }
    if (command == "textdata")
        return (count == 2 || count == 3) && Number(words[0], &n) && Number(words[1], &n);
    return false;
}

// The root is captured for every command, even those answered with -1, because "exit" needs it
// later, when the library has moved the device root.
int AppCommandWithoutLink(const std::string& command, const std::vector<std::string>& words) {
    NavigatorRoot();
    if (command == "start") return StartCommand(words);
    if (command == "window") {
        const intptr_t window = QOR_GetTrovelaWindow();
        std::printf("window %lld started %d\n", static_cast<long long>(window), int(QOR_HasTrovelaStarted()));
        return 0;
    }
    return -1;
}

// "exit" is handled ahead of the test of linked, so it also works without a link. Every other
// command returns 1 there, before anything is sent.
int AppCommand(const std::string& command, const std::vector<std::string>& words, bool linked,
               int timeoutSeconds) {
    int32_t a = 0, b = 0;
    if (command == "exit") {
        if (!words.empty()) Number(words[0], &a);
        // The window is the navigator's device's; the exit message, when linked, goes first.
        platform::fs::SetDeviceRoot(NavigatorRoot());
        std::printf("exit %d\n", int(QOR_ExitTrovela(a)));
        return 0;
    }
    if (!linked) return 1;
    // Done before any request goes out, so that an answer arriving at once is already kept for
    // PrintAnswer.
    Msg_UpdateOptions(kGenericDataId, 1, 1, nullptr, 0);
    if (command == "guimode" || command == "windowmode") {
        Number(words[0], &a);
        const int32_t sent = command == "guimode" ? Msg_SendGuiMode(a, -1) : Msg_SendWindowMode(a, -1);
        std::printf("sent %d\n", int(sent));
        // Waiting for the answer already gives the message time to leave. "guimode" waits for none
        // and so has to sleep before the client ends.
        if (command == "windowmode") return PrintAnswer(kWindowModeAnswer, timeoutSeconds);
        std::this_thread::sleep_for(kSendGrace);
        return 0;
    }
    if (command == "savetrip" || command == "loadtrip") {
        if (!SendText(kTripCommand, command == "savetrip" ? kTripSave : kTripLoad, words[0]))
            return sdkclient::ReplyMissing("connection for the request");
        return PrintAnswer(kTripCommand, timeoutSeconds);
    }
    if (command == "guidancemap") return GuidanceMapCommand(words, timeoutSeconds);
    bool sent = false;
    if (command == "playtrack") {
        sent = SendText(kTrackCommand, kTrackPlay, words[0]);
    } else {
        // The id and value are free here, so "textdata 57 1 Morning" sends exactly what "playtrack
        // Morning" does. Without a third word the text is empty and its length 0.
        Number(words[0], &a);
        Number(words[1], &b);
        sent = SendText(a, b, words.size() > 2 ? words[2] : std::string());
    }
    std::printf("sent %d\n", sent ? 1 : 0);
    std::this_thread::sleep_for(kSendGrace);
    return sent ? 0 : 1;
}

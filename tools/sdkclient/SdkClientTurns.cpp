// sdkclient's guidance commands: the turn data a guiding navigator sends its subscribers, and the map
// image it leaves in shared memory.
#include "tools/sdkclient/SdkClientTurns.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "config/ConfigStore.h"
#include "msg/MsgApi.h"
#include "msg/MsgOptions.h"
#include "msg/MsgRecords.h"
#include "msg/MsgTurnData.h"
#include "msg/SdkCore.h"
#include "qorsdk/MsgStartUp.h"
#include "tools/sdkclient/SdkClientReplies.h"

namespace {

constexpr uint32_t kTextBytes = 256;
constexpr int32_t kSecondMs = 1000;
// Bounds both how late whileWaiting gets its next turn and how far the sliced wait can run past
// its deadline: one slice at most.
constexpr uint32_t kWaitSliceMs = 100;
// The subscriber value that asks for the guidance map through the shared memory, not as messages.
constexpr int32_t kSubscriberSharedMemory = -2;
// Counts both message kinds together and is never reset. OnTurnData raises it while TurnsCommand
// polls it, so it is atomic.
std::atomic<long> g_turnMessages{0};

int OnTurnData(const uint8_t* message, uint32_t length) {
    // The id is read only from a message of at least 16 bytes.
    if (message == nullptr || length < 16) return 0;
    const uint32_t id = MsgId(message);
    if (id == MSG_ID_TurnDistances) {
        double d[5];
        // A message that does not parse returns before the counter, so it does not count towards
        // --count.
        if (!Msg_GetTurnDistances(message, length, &d[0], &d[1], &d[2], &d[3], &d[4])) return 0;
        std::printf("distances %.2f %.2f %.2f %.2f %.2f\n", d[0], d[1], d[2], d[3], d[4]);
    } else if (id == MSG_ID_TurnInstructions) {
        char t[5][kTextBytes];
        int16_t v[5];
        // The fourth number the call fills goes to v[1], the second to v[2] and the third to v[3];
        // the printed order depends on this arrangement, so change both together.
        Msg_GetTurnInstructionsEx(message, length, t[0], kTextBytes, t[1], kTextBytes, t[2], kTextBytes, t[3],
                                  kTextBytes, t[4], kTextBytes, &v[0], &v[2], &v[3], &v[1], &v[4]);
        std::printf("instructions \"%s\" \"%s\" \"%s\" \"%s\" \"%s\" %d %d %d %d %d\n", t[0], t[1], t[2],
                    t[3], t[4], v[0], v[1], v[2], v[3], v[4]);
    } else {
        return 0;
    }
    // Flushed before the counter rises, so the line is out by the time TurnsCommand can see the
    // count reached and return.
    std::fflush(stdout);
    ++g_turnMessages;
    return 0;
}

// The value after an option among the words, or null.
const char* Option(const std::vector<std::string>& words, const char* name) {
    // An option standing last has no value and gives null; of a repeated option the first wins.
    // The pointer lies inside the vector's string, so the words must outlive its use.
    for (size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i] == name) return words[i + 1].c_str();
    return nullptr;
}

} // namespace

int ReadMapImage(const std::vector<std::string>& words, int timeoutSeconds, const std::function<void()>& whileWaiting) {
    // The name must be set before the size and the image are read below.
    if (const char* memory = Option(words, "--memory")) Config_SetUserString("SharedMem", "Name", memory);
    bool noticed = false;
    if (!whileWaiting) {
        noticed = Msg_SharedMemNotifierWaitForEvent(uint32_t(timeoutSeconds) * kSecondMs) == 1;
    } else {
        // The wait is cut into slices so that the subscription can be made once the link is up.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
        // The callback runs before each slice on this same thread, so it must return quickly; with
        // a time-out of 0 it does not run at all.
        while (!noticed && std::chrono::steady_clock::now() < end) {
            whileWaiting();
            noticed = Msg_SharedMemNotifierWaitForEvent(kWaitSliceMs) == 1;
        }
    }
    if (!noticed) return sdkclient::ReplyMissing("map image notice");
    const int32_t size = Msg_GetMapImageSizeSharedMem();
    // A size of zero or less leaves the buffer empty and copied at 0, which ends as a missing
    // image.
    std::vector<uint8_t> image(size > 0 ? size_t(size) : 0);
    const int32_t copied = size > 0 ? Msg_GetMapImageSharedMem(image.data(), uint32_t(size)) : 0;
    // Cleared after the copy, and also when the copy failed, so this notice is not left for a
    // later wait.
    Msg_SharedMemNotifierClearEvent();
    if (copied != 1) return sdkclient::ReplyMissing("map image");
    if (const char* out = Option(words, "--out")) {
        std::FILE* file = std::fopen(out, "wb");
        const bool written =
            file != nullptr && std::fwrite(image.data(), 1, image.size(), file) == image.size();
        // Closing comes first in the test, so a short write still closes the file, and data lost
        // only at the close counts as a failed write.
        if ((file && std::fclose(file) != 0) || !written) {
            std::fprintf(stderr, "sdkclient: cannot write \"%s\"\n", out);
            return 1;
        }
    }
    std::printf("image %d bytes\n", int(size));
    return 0;
}

bool IsTurnsCommand(const char* word) {
    return std::strcmp(word, "turns") == 0 || std::strcmp(word, "mapimage") == 0;
}

bool TurnsWordsValid(const std::string& command, const std::vector<std::string>& words) {
    // Every option takes a value: "--out a.bin --memory" is three words and is refused, while no
    // words at all pass.
    if (words.size() % 2 != 0) return false;
    for (size_t i = 0; i < words.size(); i += 2) {
        const std::string& w = words[i];
        const bool known =
            command == "turns" ? w == "--count" : w == "--out" || w == "--memory" || w == "--notifier";
        if (!known) return false;
    }
    return true;
}

void TurnsBeforeStartUp(const std::string& command, const std::vector<std::string>& words) {
    if (command != "mapimage") return;
    if (const char* notifier = Option(words, "--notifier")) SdkCore::SetNotifierName(notifier);
}

void TurnsRegister(const std::string& command) {
    if (command != "turns") return;
    Msg_SetCallback(MSG_ID_TurnDistances, OnTurnData, 0, 0);
    Msg_SetCallback(MSG_ID_TurnInstructions, OnTurnData, 0, 0);
}

int TurnsCommand(const std::string& command, const std::vector<std::string>& words, int timeoutSeconds,
                 const std::atomic<int>* linked) {
    if (command == "mapimage") {
        std::printf("waiting\n");
        std::fflush(stdout);
        if (linked == nullptr) return ReadMapImage(words, timeoutSeconds);
        // A navigator renders the guidance map only while some client asked for it; without one (the
        // block written by someone else) the notice still comes.
        bool subscribed = false;
        // The lambda runs inside ReadMapImage on this thread, so subscribed needs no lock.
        const int result = ReadMapImage(words, timeoutSeconds, [&] {
            // Does nothing before the link or after a success; a refused subscription is tried
            // again on the next slice.
            if (subscribed || linked->load() == 0) return;
            subscribed = Msg_Subscribe(MSG_ID_GuidanceMap, -1, kSubscriberSharedMemory) != 0;
            if (subscribed) {
                std::printf("subscribed\n");
                std::fflush(stdout);
            }
        });
        // The navigator shows no dialogs while a client takes its guidance map: done, it gets them back.
        if (subscribed) Msg_Unsubscribe(MSG_ID_GuidanceMap, -1, kSubscriberSharedMemory);
        return result;
    }
    const char* countText = Option(words, "--count");
    // Without --count the value is -1, meaning no limit.
    const long count = countText ? std::atol(countText) : -1;
    for (uint32_t id : {MSG_ID_TurnDistances, MSG_ID_TurnInstructions})
        if (!Msg_Subscribe(id, -1, -1)) return sdkclient::ReplyMissing("connection for the subscription");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while ((count < 0 || g_turnMessages.load() < count) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(sdkclient::kReplyPoll);
    // With --count 10 and 7 messages at the deadline the status is 1; without a count the time-out
    // is the normal end and gives 0.
    if (count >= 0 && g_turnMessages.load() < count) return sdkclient::ReplyMissing("turn data");
    return 0;
}

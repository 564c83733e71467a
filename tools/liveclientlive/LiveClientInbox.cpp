// liveclient --live: the message steps (LiveClientInbox.h).
#include "tools/liveclientlive/LiveClientInbox.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "dqorutil/CHeap.h"
#include "dqorutil/DevicePath.h"
#include "msg/AmicorMessages.h"
#include "msg/MsgNames.h"
#include "msg/ReceiveQueue.h"
#include "msg/SdkCore.h"
#include "qorapp/qorlivemain/LiveUserMessages.h"

namespace {

// Carries out the message steps and turns each outcome into one printed line and an exit status.
// RunInboxStep picks a handler by the first word, and the handler checks its words before anything
// is sent or changed. Steps that name an entry build a LiveMessage from its position in the list,
// act on it and free it, so the numbers printed by inbox are the ones respond, reply and remove
// take. Where a call gives a result, the step succeeds when that result is above zero.
constexpr int kUsage = 2;
constexpr int kFailed = 1;
constexpr double kDefaultWaitSeconds = 10.0;
// How often the list is looked at while an inbox waits for its first entry.
constexpr auto kPollStep = std::chrono::milliseconds(50);

std::string Utf8(const CWideString& text) {
    return WideToUtf8Text(text.GetBuffer());
}

CWideString Wide(const std::string& text) {
    CWideString w;
    w.AssignNarrow(text.c_str());
    return w;
}

// The whole word has to be a decimal number: "12" passes, "12x" stops at the x and fails. The
// empty word needs its own test, as strtol ends on the terminator there too. *out is written even
// when the answer is false.
bool Number(const std::string& text, int32_t* out) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    *out = int32_t(v);
    return !text.empty() && *end == 0;
}

int Inbox(const std::vector<std::string>& w) {
    double seconds = kDefaultWaitSeconds;
    if (w.size() == 3 && w[1] == "--wait")
        seconds = std::atof(w[2].c_str());
    else if (w.size() != 1)
        return kUsage;
    ReceiveQueue* list = SdkCore::GetLiveQueue();
    if (list == nullptr) return kFailed;
    // The steady clock keeps the deadline clear of changes to the system time. 2.5 seconds become
    // 2500 ms.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(long(seconds * 1000));
    // The count is tested before the clock, so a list that already has an entry is printed without
    // a sleep, and the wait ends with the first entry.
    while (list->Count() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(kPollStep);
    // Taken once: entries that arrive during the printing are neither shown nor counted.
    const uint32_t count = list->Count();
    for (uint32_t i = 0; i < count; ++i) {
        LiveMessage* item = CreateLiveMessage(int32_t(i));
        // A position that gives no message is passed over but still counted in the closing line.
        if (item == nullptr) continue;
        char kind[64];
        MsgIdToName(item->kind, kind, sizeof kind);
        const std::string from = item->senderName.IsEmpty() ? std::to_string(item->sender) : Utf8(item->senderName);
        std::printf("message %u %s \"%s\" \"%s\" from \"%s\"", unsigned(i), kind, Utf8(item->title).c_str(),
                    Utf8(item->body).c_str(), from.c_str());
        for (uint32_t r = 0; r < item->ResponseCount(); ++r)
            std::printf(" %d:%s", int(item->ResponseValue(r)), Utf8(item->GetResponseText(r)).c_str());
        std::printf("\n");
        HeapDelete(item);
    }
    std::printf("inbox %u\n", unsigned(count));
    return 0;
}

int Respond(const std::vector<std::string>& w) {
    int32_t n = 0, value = 0;
    if (w.size() != 3 || !Number(w[1], &n) || !Number(w[2], &value)) return kUsage;
    LiveMessage* item = CreateLiveMessage(n);
    if (item == nullptr) {
        std::printf("no message %d\n", int(n));
        return kFailed;
    }
    const int32_t result = item->Respond(value);
    HeapDelete(item);
    std::printf("responded %d\n", int(result));
    // The result is printed before it is judged, so a 0 or a negative one shows up in the output
    // as well as in status 1.
    return result > 0 ? 0 : kFailed;
}

int Send(const std::vector<std::string>& w) {
    int32_t to = 0;
    if (w.size() < 3 || !Number(w[1], &to)) return kUsage;
    LiveTextMessage text(-1);
    text.recipient = to;
    text.body = Wide(w[2]);
    for (size_t i = 3; i < w.size(); ++i) {
        // The value ends at the first colon, so "1:Call at 10:30" gives 1 and the text "Call at
        // 10:30". A --button with no word after it leaves npos here and is refused.
        const size_t colon = i + 1 < w.size() ? w[i + 1].find(':') : std::string::npos;
        int32_t value = 0;
        if (w[i] != "--button" || colon == std::string::npos || !Number(w[i + 1].substr(0, colon), &value))
            return kUsage;
        text.AddResponse(Wide(w[++i].substr(colon + 1)), value);
    }
    const int32_t result = text.Send();
    std::printf("sent %d\n", int(result));
    return result > 0 ? 0 : kFailed;
}

int Reply(const std::vector<std::string>& w) {
    int32_t n = 0;
    if (w.size() != 3 || !Number(w[1], &n)) return kUsage;
    LiveMessage* item = CreateLiveMessage(n);
    if (item == nullptr) {
        std::printf("no message %d\n", int(n));
        return kFailed;
    }
    const int32_t result = item->SendReply(Wide(w[2]));
    HeapDelete(item);
    std::printf("replied %d\n", int(result));
    return result > 0 ? 0 : kFailed;
}

int Remove(const std::vector<std::string>& w) {
    int32_t n = 0;
    if (w.size() != 2 || !Number(w[1], &n)) return kUsage;
    LiveMessage* item = CreateLiveMessage(n);
    if (item == nullptr) {
        std::printf("no message %d\n", int(n));
        return kFailed;
    }
    item->RemoveFromList();
    HeapDelete(item);
    std::printf("removed %d\n", int(n));
    return 0;
}

int SendTrip(const std::vector<std::string>& w) {
    int32_t to = 0;
    if (w.size() < 3 || !Number(w[1], &to)) return kUsage;
    LiveTripMessage trip(-1);
    trip.recipient = to;
    for (size_t i = 2; i < w.size(); ++i) {
        double lat = 0, lon = 0;
        char tail = 0;
        // The %c catches whatever follows the second number: "47.5,19.0" converts 2 items,
        // "47.5,19.0x" converts 3 and is bad usage.
        if (std::sscanf(w[i].c_str(), "%lf,%lf%c", &lat, &lon, &tail) != 2 || std::fabs(lat) > 90 || std::fabs(lon) > 180)
            return kUsage;
        StopRecord stop;
        ResetStopRecord(&stop);
        // Degrees become micro-degrees, rounded because a decimal fraction may be held slightly
        // too low and a plain cast would lose a unit. The largest value, 180000000, fits 32 bits.
        stop.Latitude = int32_t(std::lround(lat * 1000000.0));
        stop.Longitude = int32_t(std::lround(lon * 1000000.0));
        trip.stops.AppendCopy(&stop);
    }
    const int32_t result = trip.Send();
    std::printf("sent %d\n", int(result));
    return result > 0 ? 0 : kFailed;
}

int Invite(const std::vector<std::string>& w) {
    if (w.size() != 3) return kUsage;
    const int32_t result = SendFriendInvitationByName(w[1].c_str(), w[2].c_str(), 0, 0);
    std::printf("invited %d\n", int(result));
    return result > 0 ? 0 : kFailed;
}

} // namespace

bool IsInboxStep(const std::string& word) {
    return word == "inbox" || word == "respond" || word == "send" || word == "reply" || word == "remove" ||
           word == "invite" || word == "sendtrip";
}

int RunInboxStep(const std::vector<std::string>& w) {
    if (w.empty()) return kUsage;
    if (w[0] == "inbox") return Inbox(w);
    if (w[0] == "respond") return Respond(w);
    if (w[0] == "reply") return Reply(w);
    if (w[0] == "remove") return Remove(w);
    if (w[0] == "invite") return Invite(w);
    if (w[0] == "sendtrip") return SendTrip(w);
    // Whatever is left runs as send, so a caller has to ask IsInboxStep first.
    return Send(w);
}

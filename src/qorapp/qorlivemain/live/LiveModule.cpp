/*
 * Carries out the navigator's exchanges with the live server. Waiters register as handlers for the
 * answers' message ids, and the address and POI waiters accept an answer only if it echoes their
 * request number. A caller resets the waiter, puts its number into the request and sends it; the
 * address search then waits for the answer itself, while the POI request returns after sending.
 * LiveModule owns the waiters, creates them in Init and starts itself from its static getters, so
 * callers share one waiter of each kind.
 */
#include "qorapp/qorlivemain/live/LiveModule.h"

#include <cmath>
#include <cstring>

#include "LiveMsg/MsgBytes.h"
#include "LiveMsg/MessengerPort.h"
#include "LiveMsg/TransportMsgs.h"
#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "msg/MsgIdFilter.h"
#include "msg/SdkCore.h"

namespace {

constexpr uint32_t kMostLinks = 64;
constexpr uint32_t kFirstBodyField = 16;

// The first body field of a message, when it has one.
bool EchoesNumber(const uint8_t* message, uint32_t length, uint32_t number) {
    // The length is tested first, because a message with a header alone has no field to read; 16 +
    // 4 = 20 bytes are the least that hold the number.
    return length >= kFirstBodyField + 4 && msgwire::GetU32(message + kFirstBodyField) == number;
}

// Serialises a request into a block of its own size and sends it; the send's result, 0 without memory.
template <class Request, class SendFn> int SendRequest(const Request& request, SendFn send) {
    const uint32_t size = request.WireSize();
    auto* bytes = static_cast<uint8_t*>(AllocBlock(size, "LiveRequest", true, false));
    if (bytes == nullptr) return 0;
    const uint32_t n = request.Write(bytes, size);
    // A request that could not be written is not sent. The block is freed as soon as send returns,
    // so send must not keep the pointer.
    const int result = n ? send(bytes, n) : 0;
    ProgramFree(bytes);
    return result;
}

} // namespace

std::atomic<uint32_t> LiveModule::s_replyWaitMs{kLiveReplyWaitMs};

StopMatchWaiter::StopMatchWaiter() {
    // Remembered so that the destructor clears the handler only if this waiter was the one
    // attached; otherwise it would remove another's.
    m_attached = MsgOptions_SetHandler(MSG_ID_MatchStops, Handler()) == 1;
}

StopMatchWaiter::~StopMatchWaiter() {
    // Returns only once a dispatch running into this waiter has ended.
    if (m_attached) MsgOptions_SetHandler(MSG_ID_MatchStops, nullptr);
}

bool StopMatchWaiter::Matches(const uint8_t* message, uint32_t length) {
    // A late answer to an earlier request carries that request's number and is passed over, so it
    // cannot end the wait for the current one.
    return length >= kMsgHeaderBytes && MsgId(message) == MSG_ID_MatchStops &&
           EchoesNumber(message, length, m_requestNumber);
}

PoiListWaiter::PoiListWaiter() {
    MsgOptions_SetHandler(MSG_ID_PoiList, Handler());
    MsgOptions_SetHandler(MSG_ID_PoiListMore, Handler());
}

PoiListWaiter::~PoiListWaiter() {
    MsgOptions_SetHandler(MSG_ID_PoiList, nullptr);
    MsgOptions_SetHandler(MSG_ID_PoiListMore, nullptr);
}

bool PoiListWaiter::Matches(const uint8_t* message, uint32_t length) {
    if (length < kMsgHeaderBytes || !EchoesNumber(message, length, m_requestNumber)) return false;
    const uint32_t id = MsgId(message);
    return id == MSG_ID_PoiList || id == MSG_ID_PoiListMore;
}

LiveLoginWaiter::LiveLoginWaiter() {
    MsgOptions_SetHandler(MSG_ID_UserIDs, Handler());
    MsgOptions_SetHandler(MSG_ID_ErrorResponse, Handler());
}

LiveLoginWaiter::~LiveLoginWaiter() {
    MsgOptions_SetHandler(MSG_ID_UserIDs, nullptr);
    MsgOptions_SetHandler(MSG_ID_ErrorResponse, nullptr);
}

bool LiveLoginWaiter::Matches(const uint8_t* m, uint32_t n) {
    // An error response has 0 where other answers echo a number, so any one that is long enough
    // ends the wait.
    if (n >= kErrorResponseBytes && MsgId(m) == MSG_ID_ErrorResponse) return true;
    return n == kUserIdsBytes && MsgId(m) == MSG_ID_UserIDs && msgwire::GetU32(m + kFirstBodyField) == 1;
}

// Answers -1 when no reply came in time, 0 when the server refused and 1 otherwise. A refusal for
// a wrong password gives 0 with code -9993 and leaves the account at 0.
int32_t LiveLoginWaiter::WaitForLogIn(uint32_t timeoutMs, int32_t* account, int32_t* code) {
    if (account) *account = 0;
    if (code) *code = 0;
    if (Wait(timeoutMs) != kReplyArrived) return -1;
    uint32_t length = 0;
    uint8_t* reply = CopyReply(&length);
    const bool refused = reply && MsgId(reply) == MSG_ID_ErrorResponse;
    // Offset 20 can be read because Matches takes an error response only from 24 bytes up.
    if (refused && code) *code = msgwire::GetI32(reply + kErrorCodeOffset);
    ProgramFree(reply);
    if (refused) return 0;
    MessengerPort* messenger = SdkCore::GetMessenger();
    if (account && messenger) *account = messenger->AccountId();
    return 1;
}

LiveModule::LiveModule() {
    m_serverMatches.SetName("unnamed");
}

LiveModule::~LiveModule() {
    ShutDownAtExit();
    m_serverMatches.ResetStorage();
}

LiveModule& LiveModule::Instance() {
    // Its dependencies are made first, so that they are destroyed after it.
    DQorUtil::Instance();
    SdkCore::Instance();
    static LiveModule module;
    return module;
}

LiveModule& LiveModule::Started() {
    LiveModule& module = Instance();
    module.EnsureInit();
    return module;
}

void LiveModule::AddDependencies() {
    AddDependency(DQorUtil::Instance());
    AddDependency(SdkCore::Instance());
}

int LiveModule::Init() {
    // The two waiters' constructors attach their handlers, so answers can arrive from here on.
    m_stopMatch.store(HeapNew<StopMatchWaiter>());
    m_poiList.store(HeapNew<PoiListWaiter>());
    m_route.store(HeapNew<RouteRequester>());
    return 1;
}

int LiveModule::Shutdown() {
    // The pointer is swapped for null before the object is deleted, so a later load of the member
    // finds null and not a freed waiter. Pointers obtained earlier end here, and must no longer be
    // in use.
    HeapDelete(m_stopMatch.exchange(nullptr));
    HeapDelete(m_poiList.exchange(nullptr));
    HeapDelete(m_route.exchange(nullptr));
    return 1;
}

int LiveModule::Uninit(int, int) {
    return Shutdown();
}

StopMatchWaiter* LiveModule::GetStopMatchWaiter() {
    return Started().m_stopMatch.load();
}

PoiListWaiter* LiveModule::GetPoiListWaiter() {
    return Started().m_poiList.load();
}

RouteRequester* LiveModule::GetRouteRequester() {
    return Started().m_route.load();
}

CDynArray<ServerAddressMatch>* LiveModule::GetServerMatches() {
    return &Started().m_serverMatches;
}

int32_t LiveRegion() {
    ConfigStore* store = GetConfigStore();
    return store ? store->GetInt("User Settings", "OTADataRegion") : 0;
}

int SendToServerConnections(const uint8_t* message, uint32_t length) {
    MessengerPort* messenger = SdkCore::GetMessenger();
    MsgIdFilter* filter = SdkCore::GetFilter();
    if (messenger == nullptr || message == nullptr || length < kMsgHeaderBytes) return 0;
    MessengerLink links[kMostLinks];
    const uint32_t n = messenger->Links(links, kMostLinks);
    const uint32_t id = MsgId(message);
    // Holds the result of the last link sent to, and stays 0 when no link takes the message.
    int result = 0;
    for (uint32_t i = 0; i < n; ++i) {
        // An accept server's entry is no peer: the listening first one, and any other.
        if (links[i].listener) continue;
        // Without a filter no link is accepted, so nothing is sent.
        if (filter == nullptr || !filter->Accepts(links[i].type, id)) continue;
        result = messenger->SendOnConnection(links[i].id, message, length);
    }
    return result;
}

int32_t AskCityAddresses(int32_t region, const char16_t* state, const char16_t* postcode, const char16_t* city,
                         const char16_t* street, const char16_t* house, CDynArray<ServerAddressMatch>* results) {
    StopMatchWaiter* waiter = LiveModule::GetStopMatchWaiter();
    // Emptied before anything can fail, so that no outcome leaves the matches of an earlier search
    // in the list.
    if (results) results->SetCount(0);
    if (waiter == nullptr || results == nullptr) return kLiveNoMatch;
    // Must come before the send: the answer may arrive before Wait is reached, and a later reset
    // would disturb it.
    waiter->Reset();
    CityAddressRequest request;
    request.region = region;
    request.requestNumber = waiter->RequestNumber();
    SetTextFieldW(request.street, LiveStreetLine(house, street).GetBuffer());
    SetTextFieldW(request.place, LivePlaceLine(city, state, postcode).GetBuffer());
    // Returns at once when nothing was sent, instead of waiting the full time for an answer that
    // cannot come.
    if (SendRequest(request, SendToServerConnections) < 1) return kLiveNotSent;
    if (waiter->Wait(LiveModule::ReplyWaitMs()) != kReplyArrived) return kLiveNoAnswer;
    uint32_t length = 0;
    uint8_t* answer = waiter->CopyReply(&length);
    MatchStopsHead head;
    // A copy that could not be kept, or a count above the records held, is no usable answer.
    if (answer == nullptr || !head.Read(answer, length)) {
        ProgramFree(answer);
        return kLiveNoAnswer;
    }
    int32_t result = kLiveNoMatch;
    // The sign of the count chooses the result: -1 gives kLiveTooManyMatches and reads no record,
    // 0 keeps kLiveNoMatch, and 3 stores three records and gives kLiveMatchesStored.
    if (head.count < 0) {
        result = kLiveTooManyMatches;
    } else if (head.count > 0) {
        // Stands if the list cannot grow, in which case it stays empty.
        result = kLiveNoAnswer;
        if (results->SetCapacity(uint32_t(head.count))) {
            for (int32_t i = 0; i < head.count; ++i) {
                ServerAddressMatch match;
                // Reading the head has shown that all count records lie inside the copy. The third
                // one, i = 2, starts at 24 + 2 * 312 = 648.
                match.Read(answer + kMatchStopsHeadBytes + uint32_t(i) * ServerAddressMatch::kBytes);
                results->Append(match);
            }
            result = kLiveMatchesStored;
        }
    }
    ProgramFree(answer);
    return result;
}

int32_t Live_AskNumCityAddresses(const char16_t* state, const char16_t* postcode, const char16_t* city,
                                 const char16_t* street, const char16_t* house) {
    // The matches go into the module's one shared list, so the next search through here replaces
    // them.
    return AskCityAddresses(LiveRegion(), state, postcode, city, street, house, LiveModule::GetServerMatches());
}

int32_t RequestPoiList(int32_t x, int32_t y, double distance, const uint16_t* categories, uint32_t count,
                       const char16_t* name, uint16_t held) {
    PoiListWaiter* waiter = LiveModule::GetPoiListWaiter();
    // Checked before the reset, so bad arguments leave the shared waiter as it is. 0xFFFF is the
    // most the request's 16-bit category count can express.
    if (waiter == nullptr || count > 0xFFFF || (count && categories == nullptr)) return kLiveNotSent;
    waiter->Reset();
    PoiListRequest request;
    request.region = LiveRegion();
    request.requestNumber = waiter->RequestNumber();
    request.x = x;
    request.y = y;
    // Truncated as the places search gives it; a value no int holds is no distance.
    request.distance = std::isfinite(distance) && std::fabs(distance) < 2147483647.0 ? int32_t(distance) : 0;
    request.held = held;
    if (count && request.categories.SetCapacity(count) == 0) return kLiveNotSent;
    request.categories.Append(categories, count);
    SetTextFieldW(request.name, name);
    MessengerPort* messenger = SdkCore::GetMessenger();
    if (messenger == nullptr) return kLiveNotSent;
    const int sent = SendRequest(request, [messenger](const uint8_t* bytes, uint32_t n) {
        // Goes out with destination -1 through the messenger itself, not link by link through the
        // filter as the address request does.
        return messenger->Send(bytes, n, -1);
    });
    // Only the sending is reported. The answer is left in the shared waiter, from which it must be
    // taken before the next request resets it.
    return sent > 0 ? kLiveSent : kLiveNotSent;
}

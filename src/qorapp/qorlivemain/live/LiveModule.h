// The module "Live": requests the navigator asks of the live server over the messenger's server
// connections, each one SDK message whose answer a connection thread hands to a reply waiter attached
// to the options table. Every answer echoes its request's number in its first body field, so an answer
// to an older request fails the waiter's match and is dropped.
//
// It owns the stop-match waiter ("Match Stops"), the POI-list waiter (0xF1000A02 and 0xF1000A05), the
// route requester (LiveRoute.h) and the list of address matches the address wizard shows after a server look-up. A request blocks its
// caller (the UI thread) for at most the reply wait, 30000 ms; tests shorten it with SetReplyWaitMs.
//
// Threads: requests on the caller's thread, answers on connection threads (the waiters copy them under
// their lock); one request of each kind at a time: a second resets the waiter and abandons the first.
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CModule.h"
#include "msg/MsgReplyWaiter.h"
#include "qorapp/qorlivemain/live/LiveMessages.h"
#include "qorapp/qorlivemain/live/LiveRoute.h"

constexpr uint32_t kLiveReplyWaitMs = 30000;

// Results of AskCityAddresses.
constexpr int32_t kLiveMatchesStored = 1;
constexpr int32_t kLiveNoMatch = 0;
constexpr int32_t kLiveNoAnswer = -1;
constexpr int32_t kLiveNotSent = -2;
constexpr int32_t kLiveTooManyMatches = -3;
// Result of RequestPoiList when it was sent.
constexpr int32_t kLiveSent = 1;

// Waits for the "Match Stops" that echoes its request number; attached for that id while it lives.
class StopMatchWaiter final : public MsgReplyWaiter {
public:
    StopMatchWaiter();
    ~StopMatchWaiter() override;
    // Whether its handler is attached (no options table: not).
    bool Attached() const { return m_attached; }

protected:
    bool Matches(const uint8_t* message, uint32_t length) override;

private:
    bool m_attached = false;
};

// Waits for the POI list answer (either id) that echoes its request number.
class PoiListWaiter final : public MsgReplyWaiter {
public:
    PoiListWaiter();
    ~PoiListWaiter() override;

protected:
    bool Matches(const uint8_t* message, uint32_t length) override;
};

// The outcome of the messenger's log-in to the live server: the server's second "UserIDs" (flag 1, the
// account in its groups) or its "Error Response"; attached for both ids while it lives. Made before the
// messenger starts, so that no answer comes unheard.
class LiveLoginWaiter final : public MsgReplyWaiter {
public:
    LiveLoginWaiter();
    ~LiveLoginWaiter() override;
    // 1 logged in (*account the messenger's account id), 0 refused (*code the server's code), -1 no
    // answer within the wait.
    int32_t WaitForLogIn(uint32_t timeoutMs, int32_t* account, int32_t* code);

protected:
    bool Matches(const uint8_t* message, uint32_t length) override;
};

class LiveModule final : public CModule {
public:
    LiveModule();
    ~LiveModule() override;
    static LiveModule& Instance();
    const char* GetName() const override { return "Live"; }

    // Each initialises the module first; null when the member could not be made.
    static StopMatchWaiter* GetStopMatchWaiter();
    static PoiListWaiter* GetPoiListWaiter();
    static RouteRequester* GetRouteRequester();
    static CDynArray<ServerAddressMatch>* GetServerMatches();

    // 1: deletes the waiters (their destructors detach them) and clears the members.
    int Shutdown();

    static uint32_t ReplyWaitMs() { return s_replyWaitMs.load(); }
    // Tests: the wait of every request from now on (0 restores 30000 ms).
    static void SetReplyWaitMs(uint32_t ms) { s_replyWaitMs.store(ms ? ms : kLiveReplyWaitMs); }

protected:
    void AddDependencies() override;
    int Init() override;
    int Uninit(int reason, int flags) override;

private:
    static LiveModule& Started();

    std::atomic<StopMatchWaiter*> m_stopMatch{nullptr};
    std::atomic<PoiListWaiter*> m_poiList{nullptr};
    std::atomic<RouteRequester*> m_route{nullptr};
    CDynArray<ServerAddressMatch> m_serverMatches{8};
    static std::atomic<uint32_t> s_replyWaitMs;
};

// Sends the message on every connection of the messenger that may carry its id (0x04 for a server
// connection, 0x10 for an SDK one), skipping a listening first connection; the result of the last send,
// 0 when none was made or there is no messenger.
int SendToServerConnections(const uint8_t* message, uint32_t length);

// Asks the server for the matches of an address; results is emptied and, on 1, holds them. 1 matches
// stored, 0 no match or no waiter, -1 no answer within the reply wait, -2 not sent, -3 too many.
int32_t AskCityAddresses(int32_t region, const char16_t* state, const char16_t* postcode, const char16_t* city,
                         const char16_t* street, const char16_t* house, CDynArray<ServerAddressMatch>* results);
// The address entry's call: the module's own list, the region of the settings.
int32_t Live_AskNumCityAddresses(const char16_t* state, const char16_t* postcode, const char16_t* city,
                                 const char16_t* street, const char16_t* house);

// Asks for one page (20) of places around (x, y) of the categories whose names hold the text, starting
// after the results already held. 1 sent, -2 not sent. The caller waits on the POI-list waiter.
int32_t RequestPoiList(int32_t x, int32_t y, double distance, const uint16_t* categories, uint32_t count,
                       const char16_t* name, uint16_t held);

// User Settings\OTADataRegion.
int32_t LiveRegion();

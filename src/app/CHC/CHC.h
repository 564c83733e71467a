// The connection manager module "CHC": before a request to a web service or a download the program
// makes sure of a data connection. It maps a fixed internet address to its network, asks the platform's
// connection manager (platform/connmgr) for a connection to it, waiting up to 60 s or handing the
// request to a watcher thread, keeps the connection's state, and releases the connection at the end.
//
// State: 3 disconnected (initial), 1 connecting or waiting, 2 connected, 0 ended by status 36, -1
// failed, with a code (a status or an error, -1 for none); mode 0 nothing held, 2 a request held. The
// one request is made at the first connect and kept until released.
//
// Locks: the module lock (Lock) guards connecting and releasing; callers that establish a connection
// themselves take it around CHC_EstablishConnection, as CHC_Connect does. The watcher thread updates the
// state without it; state and code are atomics, read by any thread. A release waits (without a time
// limit) for the watcher to end, so a state listener must never take the module lock.
//
// Failure: results are the connection manager's codes (ConnectionManager.h); a failed connect through
// CHC_Connect leaves state -1 with the result as code.
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/CModule.h"
#include "dqorutil/CritSectionLock.h"

class CHCConnection;
class ConnMgrConnection;

class CHC final : public CModule {
public:
    static constexpr int32_t kStateEnded = 0;
    static constexpr int32_t kStateConnecting = 1;
    static constexpr int32_t kStateConnected = 2;
    static constexpr int32_t kStateDisconnected = 3;
    static constexpr int32_t kStateFailed = -1;
    static constexpr int32_t kNoCode = -1;
    static constexpr int32_t kModeNone = 0;
    static constexpr int32_t kModeConnectionManager = 2;
    // The status with which the connection manager ends a watched connection for good.
    static constexpr uint32_t kStatusEnded = 36;
    // Only mapped to its network, never visited: a name reserved for examples.
    static constexpr const char16_t* kDestinationAddress = u"http://www.example.com/";
    static constexpr const char* kName = "Connection Manager";

    // Called on the thread that changed the state (often the watcher's), after the change.
    using StateListener = void (*)(int32_t state, int32_t code);

    CHC() = default;
    ~CHC() override;

    static CHC& Instance();
    // The module, initialised once (CModule's first accessor call).
    CHC* Initialised();
    const char* GetName() const override { return "CHC"; }

    CritSectionLock& Lock() { return m_lock; }
    int32_t State() const { return m_state.load(std::memory_order_acquire); }
    int32_t Code() const { return m_code.load(std::memory_order_acquire); }
    int32_t Mode() const { return m_mode.load(std::memory_order_acquire); }
    void SetState(int32_t state, int32_t code);
    // For tools and tests that follow the state; null removes it.
    void SetStateListener(StateListener listener) { m_listener.store(listener, std::memory_order_release); }

    // The request held, or null (diagnostics and tests; changed only under the module lock).
    ConnMgrConnection* Request();

    // The steps of the functions below, under the module lock.
    int32_t Establish(bool sync);
    int32_t ReleaseConnection(int dropCache);
    void Reset();

protected:
    int Init() override { return 1; }
    int Uninit(int, int) override;

private:
    CritSectionLock m_lock;
    std::atomic<int32_t> m_state{kStateDisconnected};
    std::atomic<int32_t> m_code{kNoCode};
    std::atomic<int32_t> m_mode{kModeNone};
    std::atomic<StateListener> m_listener{nullptr};
    // Guarded by m_lock.
    CHCConnection* m_request = nullptr;
};

// The module, initialised once.
CHC* CHC_GetModule();
// 0 when connected (sync) or when the watcher was started; else a status or error code. The name is
// not looked at: every connection goes through the connection manager. Callers hold the module lock.
int32_t CHC_EstablishConnection(const char* name, int sync);
// 1 on success; on failure 0, with state -1 and the result as code.
int CHC_Connect(const char* name, int sync);
// With a request held: released with keep-cached 1 when dropCache is 0, else 0; 1. Without one: 0.
int32_t CHC_ReleaseConnection(int dropCache);
// The module's end: the connection released (dropCache 0), then state 3 and code -1.
void CHC_Reset();

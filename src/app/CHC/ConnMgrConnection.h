// A request to the platform's connection manager: the destination address mapped to its network, then
// a connection asked for either synchronously (waiting up to 60 s) or watched by a thread of its own
// that reports every status change to the request's handlers. The base class gives the platform's
// default handlers; a derived request overrides them to keep its own state.
//
// Threads: Connect and the destructor run on the owner's thread (the connection module runs them
// under its lock); the watcher thread calls the handlers. The owner stops the watcher before it
// touches the handle again, and the destructor first sends every later handler call to the base
// handlers, then stops the watcher (without a time limit), then releases a handle still held, so the
// connection is released before the request's memory goes. lastStatus and keepCached are atomics:
// the watcher writes them while the owner may read or set them.
//
// Failure: results are the platform's (0 or more succeeded; kFail, kInvalidArgument,
// kOutOfMemory), never exceptions.
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/CWideString.h"
#include "platform/connmgr/ConnectionManager.h"
#include "platform/kernel/WaitObjects.h"

class CThread;

class ConnMgrConnection {
public:
    // A synchronous connect waits this long for the connection.
    static constexpr uint32_t kSyncTimeoutMs = 60000;
    // The base OnConnected's message to the platform's provider.
    static constexpr uint32_t kProviderBufferBytes = 1288;
    static constexpr uint32_t kProviderAreaBytes = 128;
    static constexpr const char* kWatcherName = "ConnMgrConnection";
    static const platform::connmgr::Guid kProvider;

    ConnMgrConnection();
    virtual ~ConnMgrConnection();
    ConnMgrConnection(const ConnMgrConnection&) = delete;
    ConnMgrConnection& operator=(const ConnMgrConnection&) = delete;

    // Maps the address again (it may have changed) and asks for a connection to its network: sync waits
    // for it and answers 0 when connected, else kFail; not sync starts the watcher and answers 0 (kFail
    // when it could not start). A watcher still running is stopped first.
    int32_t Connect(const char16_t* url, bool sync);

    virtual int32_t OnStatus(uint32_t status);
    virtual int32_t OnBegin();
    virtual int32_t OnFailed();
    virtual int32_t OnConnected();
    virtual int32_t OnDisconnected();
    virtual int32_t OnWaiting();
    virtual int32_t OnEnd();

    uint32_t LastStatus() const { return m_lastStatus.load(std::memory_order_acquire); }
    int32_t KeepCached() const { return m_keepCached.load(std::memory_order_acquire); }
    void SetKeepCached(int32_t keep) { m_keepCached.store(keep, std::memory_order_release); }
    const platform::connmgr::Guid& Destination() const { return m_destination; }
    bool ProviderAnswered() const { return m_providerAnswered.load(std::memory_order_acquire); }
    bool WatcherRunning() const { return m_watcher != nullptr; }
    // True once Shutdown has begun (diagnostics and tests).
    bool IsShuttingDown() const { return m_baseOperations.load(std::memory_order_acquire); }

protected:
    // The first step of a destructor: later handler calls reach the base handlers, the watcher is
    // stopped and a handle still held is released with keepCached. Safe to call more than once.
    void Shutdown();

private:
    enum class Handler { kStatus, kBegin, kFailed, kConnected, kDisconnected, kWaiting, kEnd };

    static uint32_t WatcherMain(void* self);
    uint32_t Watch();
    // The handler call, to the derived handler or, once Shutdown has begun, to the base one.
    int32_t Call(Handler handler, uint32_t status = 0);
    void StopWatcher();
    void ReleaseHandle();
    platform::connmgr::ConnectionInfo Info() const;

    CWideString m_url;
    platform::connmgr::Guid m_destination;
    platform::connmgr::Connection* m_handle = nullptr;
    std::atomic<int32_t> m_keepCached{0};
    std::atomic<uint32_t> m_lastStatus{0};
    platform::KernelEvent* m_stopEvent = nullptr;
    CThread* m_watcher = nullptr;
    std::atomic<bool> m_baseOperations{false};
    std::atomic<bool> m_providerAnswered{false};
    uint8_t m_providerArea[kProviderAreaBytes] = {};
};

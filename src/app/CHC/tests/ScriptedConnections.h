// A connection manager whose answers the test states: the mapping's result, the status of a
// synchronous connect (optionally after waiting out its time-out on the program clock), and the
// statuses of watched connections, pushed one by one. It records what the module asked of it.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/connmgr/ConnectionManager.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/WaitObjects.h"

namespace chctest {

using namespace platform::connmgr;

class ScriptedConnection final : public Connection {
public:
    platform::WaitObject* StatusChanged() override { return &changed; }
    platform::KernelEvent changed{false, false};
    std::atomic<uint32_t> status{kStatusUnknown};
};

struct Released {
    int32_t keepCached;
    std::thread::id thread;
};

class ScriptedService final : public ConnectionService {
public:
    ScriptedService() { SetConnectionService(this); }
    ~ScriptedService() override {
        SetConnectionService(nullptr);
        for (ScriptedConnection* c : open)
            delete c;
    }

    int32_t MapUrl(const char16_t* url, Guid* destination) override {
        std::lock_guard<std::mutex> guard(lock);
        ++maps;
        mappedUrl = url ? url : u"";
        if (mapResult < 0) return mapResult;
        *destination = kInternetDestination;
        return kOk;
    }
    int32_t EstablishSync(const ConnectionInfo& info, Connection** connection, uint32_t timeoutMs,
                          uint32_t* status) override {
        {
            std::lock_guard<std::mutex> guard(lock);
            ++syncs;
            syncTimeout = timeoutMs;
            lastInfo = info;
        }
        if (syncWaits) {
            platform::KernelEvent never(true, false);
            platform::CurrentClock().WaitMs(&never, timeoutMs);
        }
        *connection = Make();
        *status = syncStatus;
        return kOk;
    }
    int32_t Establish(const ConnectionInfo& info, Connection** connection) override {
        {
            std::lock_guard<std::mutex> guard(lock);
            ++establishes;
            lastInfo = info;
            if (establishResult < 0) return establishResult;
        }
        ScriptedConnection* made = Make();
        std::lock_guard<std::mutex> guard(lock);
        watched = made;
        *connection = made;
        return kOk;
    }
    int32_t GetStatus(Connection* connection, uint32_t* status) override {
        if (holdQueries) {
            inQuery = true;
            while (holdQueries.load())
                std::this_thread::yield();
        }
        const int32_t result = queryResult;
        if (result >= 0) *status = static_cast<ScriptedConnection*>(connection)->status.load();
        ++queries;
        return result;
    }
    int32_t Release(Connection* connection, int32_t keepCached) override {
        std::lock_guard<std::mutex> guard(lock);
        releases.push_back({keepCached, std::this_thread::get_id()});
        for (auto it = open.begin(); it != open.end(); ++it)
            if (*it == connection) {
                open.erase(it);
                break;
            }
        if (watched == connection) watched = nullptr;
        delete static_cast<ScriptedConnection*>(connection);
        return kOk;
    }
    int32_t ProviderMessage(Connection*, const Guid&, uint8_t*, uint32_t) override {
        ++providerMessages;
        return kOk;
    }

    // The watched connection's status becomes this one; false when no connection is watched.
    bool Push(uint32_t status) {
        std::lock_guard<std::mutex> guard(lock);
        if (watched == nullptr) return false;
        watched->status = status;
        watched->changed.Set();
        return true;
    }
    std::vector<Released> Releases() {
        std::lock_guard<std::mutex> guard(lock);
        return releases;
    }

    std::mutex lock;
    int32_t mapResult = kOk;
    int32_t establishResult = kOk;
    uint32_t syncStatus = kStatusConnected;
    bool syncWaits = false;
    // A status query answers this error instead of the status when negative.
    std::atomic<int32_t> queryResult{kOk};
    std::atomic<bool> holdQueries{false};
    std::atomic<bool> inQuery{false};
    std::atomic<int> providerMessages{0};
    std::atomic<int> maps{0}, syncs{0}, establishes{0}, queries{0};
    uint32_t syncTimeout = 0;
    std::u16string mappedUrl;
    ConnectionInfo lastInfo;

private:
    ScriptedConnection* Make() {
        auto* c = new ScriptedConnection;
        std::lock_guard<std::mutex> guard(lock);
        open.push_back(c);
        return c;
    }

    std::vector<ScriptedConnection*> open;
    ScriptedConnection* watched = nullptr;
    std::vector<Released> releases;
};

} // namespace chctest

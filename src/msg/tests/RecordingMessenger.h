// A messenger that records what the message layer hands it, installed in the SDK core for a test's
// lifetime together with an options table and a position table.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "LiveMsg/MessengerPort.h"
#include "msg/MsgOptions.h"
#include "msg/PositionTable.h"
#include "msg/SdkCore.h"

struct SentMessage {
    std::vector<uint8_t> bytes;
    int32_t destination; // -1000 - connection id for SendOnConnection
};

class RecordingMessenger : public MessengerPort {
public:
    static constexpr int32_t kOnConnection = -1000;

    int Send(const uint8_t* message, uint32_t length, int32_t destination) override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            sent.push_back({std::vector<uint8_t>(message, message + length), destination});
        }
        if (onSend) onSend(message, length);
        return 1;
    }
    int SendOnConnection(int32_t connectionId, const uint8_t* message, uint32_t length) override {
        int result = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (const MessengerLink& link : links)
                if (link.id == connectionId) result = sendResult;
            if (connectionId == heldConnection) result = 1;
            if (result == 0) return 0;
            sent.push_back({std::vector<uint8_t>(message, message + length), kOnConnection - connectionId});
        }
        if (onSend) onSend(message, length);
        return result;
    }
    uint32_t Links(MessengerLink* out, uint32_t capacity) override {
        std::lock_guard<std::mutex> lock(mutex);
        uint32_t n = 0;
        for (; n < links.size() && n < capacity; ++n)
            out[n] = links[n];
        return n;
    }
    bool ListensForSockets() override { return listens; }
    bool ExportLogging() override { return logging; }
    int32_t OpenConnections() override { return open; }
    bool HasServerConnection() override { return serverConnection; }
    uint32_t ConnectionFlags() override { return flags; }
    void DropAllConnections() override { ++dropAll; }
    bool CloseConnection(int32_t connectionId) override {
        closed.push_back(connectionId);
        return true;
    }

    std::mutex mutex;
    std::vector<SentMessage> sent;
    std::vector<int32_t> closed;
    int dropAll = 0;
    bool listens = true;
    bool logging = false;
    int32_t open = 0;
    bool serverConnection = false;
    uint32_t flags = 0;
    int32_t heldConnection = -1;
    // The connections Links answers; a send on one of them answers sendResult.
    std::vector<MessengerLink> links;
    int sendResult = 1;
    // Called after each send, outside the lock: a peer answering at once.
    std::function<void(const uint8_t*, uint32_t)> onSend;
};

// Installs a messenger, options and positions in the SDK core in place of its own, and puts its own back.
class InstalledCore {
public:
    InstalledCore() {
        m_messenger = SdkCore::SetMessenger(&messenger);
        m_options = SdkCore::SetOptions(&options);
        m_positions = SdkCore::SetPositionTable(&positions);
    }
    ~InstalledCore() {
        SdkCore::SetMessenger(m_messenger);
        SdkCore::SetOptions(m_options);
        SdkCore::SetPositionTable(m_positions);
    }
    RecordingMessenger messenger;
    MsgOptions options;
    PositionTable positions;

private:
    MessengerPort* m_messenger;
    MsgOptions* m_options;
    PositionTable* m_positions;
};

// Takes a member of the SDK core out for a test's lifetime.
template <class T> class AbsentMember {
public:
    using Setter = T* (*)(T*);
    explicit AbsentMember(Setter set) : m_set(set), m_kept(set(nullptr)) {}
    ~AbsentMember() { m_set(m_kept); }

private:
    Setter m_set;
    T* m_kept;
};

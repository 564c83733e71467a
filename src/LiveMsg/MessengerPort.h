// What the message layer asks of the messenger: sending, and the few facts and actions of its
// connections that the control-message callbacks need. The messenger implements it; the SDK core hands
// it out (SdkCore::GetMessenger), and none is there until a messenger is made.
#pragma once

#include <cstdint>

// Connection flags of the messenger's own connection description.
constexpr uint32_t kMessengerActAsClient = 0x1;
constexpr uint32_t kMessengerRelay = 0x4;
constexpr uint32_t kMessengerQueueAll = 0x8;

class MessengerStats;

// Connection types.
constexpr int32_t kConnectionServer = 1;
constexpr int32_t kConnectionSdk = 2;

// One connection as the message layer sees it, in the messenger's table order.
struct MessengerLink {
    int32_t id = 0;
    int32_t type = 0;      // kConnectionServer, kConnectionSdk
    bool listener = false; // an accept server's entry, which no message is sent on
    bool loggedIn = false; // the peer's log-in was taken: broadcasts reach it
};

class MessengerPort {
public:
    virtual ~MessengerPort() = default;
    // Messenger::Send: copies the message for every connection that takes it (destination -1: by the id's
    // routing permissions; -3: the local received-message queue). Non-zero when it was taken.
    virtual int Send(const uint8_t* message, uint32_t length, int32_t destination) = 0;
    // Queues the message on the messenger's connection with that id, the header's source set to it; 0
    // when the messenger holds no such connection.
    virtual int SendOnConnection(int32_t connectionId, const uint8_t* message, uint32_t length) = 0;
    // Whether the messenger's primary connection description listens for sockets.
    virtual bool ListensForSockets() = 0;
    // kMessengerActAsClient, kMessengerRelay, kMessengerQueueAll.
    virtual uint32_t ConnectionFlags() = 0;
    virtual void DropAllConnections() = 0;
    // Asks the connection with that id to end (its thread closes it); false when there is none.
    virtual bool CloseConnection(int32_t connectionId) = 0;
    // Whether the SDK exports write their log records ("SDK\EnableSDKMessageLogging" as the messenger
    // read it).
    virtual bool ExportLogging() { return false; }
    // Connections whose channel holds an open socket.
    virtual int32_t OpenConnections() { return 0; }
    // The type of the connection with that id (kConnectionServer, kConnectionSdk), 0 when the messenger
    // holds none: what a received message's recorded destination says of its sender.
    virtual int32_t ConnectionTypeOf(int32_t /*connectionId*/) { return 0; }
    // Whether a server connection (type 1) has logged in.
    virtual bool HasLoggedInServer() { return false; }
    // Whether a connection of type SDK has completed its log-in (on a client program, its link to the
    // navigator).
    virtual bool HasServerConnection() { return false; }
    // The connections in table order, at most capacity of them; the number written.
    virtual uint32_t Links(MessengerLink* /*out*/, uint32_t /*capacity*/) { return 0; }
    // The live account of the logged-in server connection: the first group above 0 its server gave it
    // (the "UserIDs" that follows a good log-in), else 0.
    virtual int32_t AccountId() { return 0; }
    // The user name the logged-in server connection logged in with (8-bit, at most capacity - 1 bytes,
    // always terminated); the bytes written, 0 without such a connection.
    virtual uint32_t OwnLoginName(char* /*out*/, uint32_t /*capacity*/) { return 0; }
    // The activity statistics (the diagnostics pane shows this session's); null where none are kept.
    virtual MessengerStats* ActivityStats() { return nullptr; }
};

// The messenger's control messages: builders of "UserIDs", "Login (ext)", "Disconnect" and the "Ping"
// reply, the log-in decoder, and the options callbacks of received "Disconnect", "Ping" and "Position"
// messages and of queued messages. Builders send through the SDK core's messenger and answer 0 without
// one. Callbacks take a received message and its length and read nothing past it.
#pragma once

#include <cstdint>

#include "LiveMsg/MsgHeader.h"

// Log-in texts kept, characters.
constexpr uint32_t kLoginTextChars = 31;
// Application notification 97: queued SDK messages are waiting.
constexpr uint32_t kAppNotifySdkQueue = 97;
// "Ping" values.
constexpr int32_t kPingRequest = 0;
constexpr int32_t kPingReply = 1;

// A peer's log-in as the messenger records it.
struct MsgLoginRecord {
    MsgHeader header;
    char screenName[kLoginTextChars + 1] = {};
    char deviceId[kLoginTextChars + 1] = {};
    char loginName[kLoginTextChars + 1] = {};
    char password[kLoginTextChars + 1] = {};
    uint16_t loginType = 0;
    uint16_t roleWord = 0;
    uint16_t deviceType = 0;
    uint16_t vehicleType = 0;
    uint32_t loginFlags = 0;
    char platformName[kLoginTextChars + 1] = {};
};

int SendUserIds(int32_t connectionId, int32_t group0, int32_t group1, int32_t group2, int32_t group3,
                int32_t destination);
// "Login (ext)"; a connection id (-1 none) the messenger holds gets it in its own queue with that source.
int SendLogin(int32_t connectionId, int32_t destination, const char* screenName, const char* deviceId,
              const char* loginName, const char* password, uint16_t loginType, uint16_t roleWord,
              uint16_t deviceType, uint16_t vehicleType, const char* platformName, bool featureFlag,
              bool compression);
// Copies the header, then for "Login" and "Login (ext)" the fields (texts cut at 31 characters). 1 when
// decoded; 0 (header copied, other fields empty) for another id or a message cut short.
int ParseLogin(MsgLoginRecord& record, const uint8_t* message, uint32_t length);
// The four texts and four 16-bit values of either log-in.
int ParseLoginBasic(MsgLoginRecord& record, const uint8_t* message, uint32_t length);
int SendDisconnect(int32_t value, int32_t destination);
// A "Ping" reply with the given header source.
int SendPing(int32_t destination, int32_t source);

// On a listening messenger, closes the connection the message arrived on (the receive path writes its
// id into the header's destination), whatever the value says; elsewhere nothing. Answers 0.
int OnDisconnectMessage(const uint8_t* message, uint32_t length);
// Answers a request (unless from a non-zero source to a messenger that queues everything); a reply ends
// here.
int OnPingMessage(const uint8_t* message, uint32_t length);
// On a messenger acting as client, keeps the message as its source's latest position; 1 when kept.
int OnPositionMessage(const uint8_t* message, uint32_t length);
// Announces a queued message to the user interface: application notification 97; a text, trip, friend
// text or invitation is acknowledged first ("Amicor Msg Ack").
int OnQueuedMessage(const uint8_t* message, uint32_t length);

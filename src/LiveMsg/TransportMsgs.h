// The messages the messenger builds and consumes itself. Each is a header and a body written field by
// field, little-endian. Write answers the bytes written (0 when the buffer is too small); Read answers
// false and leaves the record unchanged when the message is shorter than its fields or breaks the
// format, and never reads past length.
//
//   "UserIDs"             44 bytes: [16] u32 flag, [20] i32 assigned connection id, [24] i32 groups[4]
//                         (-1 none), [40] u32 number of groups (4)
//   "Login"               32 + texts: MsgString screen name, device id, login name, password; u16 login
//                         type, role word, device type, vehicle type
//   "Login (ext)"         38 + texts: the "Login" body, u32 login flags, MsgString platform name
//   "Disconnect"          20 bytes: [16] i32 id of the connection going away
//   "Ping"                20 bytes: [16] u32 0
//   "Acknowledge Message" 20 bytes: [16] i32 the acknowledged ackByte, sign-extended from 8 bits
//   "Generic Data"        28 bytes: [16] i32 data id, [20] i32 value, [24] i32 extra
#pragma once

#include <cstdint>

#include "LiveMsg/MsgHeader.h"
#include "LiveMsg/MsgString.h"

constexpr uint32_t kUserIdsBytes = 44;
constexpr uint32_t kUserIdsGroups = 4;
constexpr uint32_t kLoginFixedBytes = 32;
constexpr uint32_t kLoginExtFixedBytes = 38;
constexpr uint32_t kDisconnectBytes = 20;
constexpr uint32_t kPingBytes = 20;
constexpr uint32_t kAckBytes = 20;
constexpr uint32_t kGenericDataBytes = 28;
constexpr uint32_t kPriorityMarkerBytes = 16;

// "Generic Data" id announcing compression: value 1 asks the receiver to compress what it sends to the
// announcer, 0 asks it not to.
constexpr int32_t kGenericDataCompression = 19;

// Login flag bits, in this order: both ends run this code.
constexpr uint32_t kLoginFlagFeature = 0x1;
constexpr uint32_t kLoginFlagCompression = 0x2;
constexpr uint16_t kLoginTypeAnonymous = 1;
constexpr uint16_t kLoginTypeNamed = 2;

struct UserIdsMsg {
    MsgHeader header{MSG_ID_UserIDs};
    uint32_t flag = 0;
    int32_t assignedId = -1;
    int32_t groups[kUserIdsGroups] = {-1, -1, -1, -1};
    // Above 4 is outside the format; Read refuses it.
    uint32_t groupCount = kUserIdsGroups;

    uint32_t Write(uint8_t* out, uint32_t capacity) const;
    bool Read(const uint8_t* message, uint32_t length);
};

struct LoginMsg {
    MsgHeader header{MSG_ID_LoginExt};
    MsgString screenName;
    MsgString deviceId;
    MsgString loginName;
    MsgString password;
    uint16_t loginType = kLoginTypeAnonymous;
    uint16_t roleWord = 0;
    uint16_t deviceType = 0;
    uint16_t vehicleType = 0;
    // Written and read only for "Login (ext)" (header id MSG_ID_LoginExt).
    uint32_t loginFlags = 0;
    MsgString platformName;

    bool IsExtended() const { return header.id == MSG_ID_LoginExt; }
    uint32_t WireSize() const;
    uint32_t Write(uint8_t* out, uint32_t capacity) const;
    // Takes "Login" or "Login (ext)" by the message's id; any other id is refused.
    bool Read(const uint8_t* message, uint32_t length);
};

// One 32-bit word after the header: "Disconnect", "Ping", "Acknowledge Message".
struct WordMsg {
    MsgHeader header;
    int32_t value = 0;

    uint32_t Write(uint8_t* out, uint32_t capacity) const;
    bool Read(const uint8_t* message, uint32_t length);
};

WordMsg MakeDisconnectMsg(int32_t connectionId, int32_t destination);
WordMsg MakePingMsg(int32_t destination);
// The acknowledgement of a message whose ackByte was ackByte: 0xFF travels as -1.
WordMsg MakeAckMsg(uint8_t ackByte, int32_t destination);

struct GenericDataMsg {
    MsgHeader header{MSG_ID_GenericData};
    int32_t dataId = 0;
    int32_t value = 0;
    int32_t extra = 0;

    uint32_t Write(uint8_t* out, uint32_t capacity) const;
    bool Read(const uint8_t* message, uint32_t length);
};

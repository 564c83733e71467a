// The 16-byte header that starts every SDK message, the flag bits of its byte 13, the ids of the
// messages the messenger exchanges itself, and the largest message any reader accepts. Header only.
//
// Header layout, little-endian: [0] u32 id (0xF1xxxxxx), [4] i32 source (the connection the message
// left on; built as -1), [8] i32 destination (-1 none), [12] u8 ackByte (0 none wanted, 0xFF wanted,
// 1-128 the sending connection's sequence number + 1), [13] u8 flags, [14] u16 reserved 0.
#pragma once

#include <cstdint>

#include "LiveMsg/MsgBytes.h"
#include "commio/MessageLimits.h"

constexpr uint32_t kMsgHeaderBytes = 16;

// The largest message a reader takes or a restore produces, bytes: the socket layer's cap, so that the
// frame reader and the message readers refuse the same lengths.
constexpr uint32_t kMsgMaxMessageBytes = kMaxSdkMessageBytes;

// Flag bits of the header's byte 13.
constexpr uint8_t MSGFLAG_COMPRESSED = 0x01;
// Compression was tried and did not pay; never tried again. Kept by the sender only.
constexpr uint8_t MSGFLAG_NOT_COMPRESSIBLE = 0x02;
// The receiver puts the message at the front of its queue.
constexpr uint8_t MSGFLAG_PRIORITY = 0x08;

// ackByte values.
constexpr uint8_t kAckNone = 0;
constexpr uint8_t kAckWanted = 0xFF;

// Transport messages.
constexpr uint32_t MSG_ID_UserIDs = 0xF1000101;
constexpr uint32_t MSG_ID_Login = 0xF1000102;
constexpr uint32_t MSG_ID_Disconnect = 0xF1000103;
constexpr uint32_t MSG_ID_Ping = 0xF1000104;
constexpr uint32_t MSG_ID_Ack = 0xF1000114;
constexpr uint32_t MSG_ID_GenericData = 0xF1000115;
constexpr uint32_t MSG_ID_LoginExt = 0xF1000129;
// Never transmitted: handed to a connection, it makes the next message it sends carry the priority flag.
constexpr uint32_t MSG_ID_PriorityMarker = 0xF1001003;

struct MsgHeader {
    uint32_t id = 0;
    int32_t source = -1;
    int32_t destination = -1;
    uint8_t ackByte = kAckNone;
    uint8_t flags = 0;
    uint16_t reserved = 0;

    MsgHeader() = default;
    explicit MsgHeader(uint32_t messageId, int32_t dest = -1) : id(messageId), destination(dest) {}

    void Write(uint8_t* out) const {
        msgwire::PutU32(out, id);
        msgwire::PutI32(out + 4, source);
        msgwire::PutI32(out + 8, destination);
        out[12] = ackByte;
        out[13] = flags;
        msgwire::PutU16(out + 14, reserved);
    }
    // False (header unchanged) when fewer than 16 bytes are there.
    bool Read(const uint8_t* in, uint32_t length) {
        if (in == nullptr || length < kMsgHeaderBytes) return false;
        id = msgwire::GetU32(in);
        source = msgwire::GetI32(in + 4);
        destination = msgwire::GetI32(in + 8);
        ackByte = in[12];
        flags = in[13];
        reserved = msgwire::GetU16(in + 14);
        return true;
    }
};

// The fields of a message in place; the caller has checked that the header is there.
inline uint32_t MsgId(const uint8_t* message) {
    return msgwire::GetU32(message);
}
inline uint8_t MsgFlags(const uint8_t* message) {
    return message[13];
}
inline void MsgSetFlags(uint8_t* message, uint8_t flags) {
    message[13] = flags;
}

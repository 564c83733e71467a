/*
 * Turns the messenger's own messages into wire bytes and back. The fixed-size records check the
 * whole length once and then use constant offsets, the body starting at 16. LoginMsg has texts of
 * varying length, so it moves a cursor from field to field, and a failed MsgString step hands on a
 * null cursor that the next check has to catch. The Make functions build a WordMsg ready for its
 * Write.
 */
#include "LiveMsg/TransportMsgs.h"

using namespace msgwire;

uint32_t UserIdsMsg::Write(uint8_t* out, uint32_t capacity) const {
    if (out == nullptr || capacity < kUserIdsBytes) return 0;
    header.Write(out);
    PutU32(out + 16, flag);
    PutI32(out + 20, assignedId);
    for (uint32_t i = 0; i < kUserIdsGroups; ++i)
        PutI32(out + 24 + 4 * i, groups[i]);
    PutU32(out + 40, groupCount);
    return kUserIdsBytes;
}

bool UserIdsMsg::Read(const uint8_t* message, uint32_t length) {
    if (message == nullptr || length < kUserIdsBytes) return false;
    // The count is tested before the first assignment, so a refused message leaves the record as
    // it was. A count of 5 fails; 3 passes, and all four slots are still read.
    const uint32_t count = GetU32(message + 40);
    if (count > kUserIdsGroups) return false;
    header.Read(message, length);
    flag = GetU32(message + 16);
    assignedId = GetI32(message + 20);
    for (uint32_t i = 0; i < kUserIdsGroups; ++i)
        groups[i] = GetI32(message + 24 + 4 * i);
    groupCount = count;
    return true;
}

uint32_t LoginMsg::WireSize() const {
    // With empty texts this gives 16 + 4 * 2 + 4 * 2 = 32: an empty text still costs its two count
    // bytes. The extended form adds 4 for the flags and at least 2 for the platform name, so 38.
    uint32_t n = kMsgHeaderBytes + screenName.WireSize() + deviceId.WireSize() + loginName.WireSize() +
                 password.WireSize() + 4 * 2;
    if (IsExtended()) n += 4 + platformName.WireSize();
    return n;
}

uint32_t LoginMsg::Write(uint8_t* out, uint32_t capacity) const {
    if (out == nullptr || capacity < kMsgHeaderBytes) return 0;
    uint8_t* end = out + capacity;
    header.Write(out);
    uint8_t* p = out + kMsgHeaderBytes;
    p = MsgString::Write(screenName, p, end);
    p = MsgString::Write(deviceId, p, end);
    p = MsgString::Write(loginName, p, end);
    p = MsgString::Write(password, p, end);
    // One check covers the four texts and the room for the words, so Left must answer less than 8
    // for a null cursor. When 0 is returned, the buffer may already hold part of the message.
    if (Left(p, end) < 8) return 0;
    PutU16(p, loginType);
    PutU16(p + 2, roleWord);
    PutU16(p + 4, deviceType);
    PutU16(p + 6, vehicleType);
    p += 8;
    if (IsExtended()) {
        if (Left(p, end) < 4) return 0;
        PutU32(p, loginFlags);
        p = MsgString::Write(platformName, p + 4, end);
        if (p == nullptr) return 0;
    }
    return uint32_t(p - out);
}

bool LoginMsg::Read(const uint8_t* message, uint32_t length) {
    MsgHeader h;
    if (!h.Read(message, length) || (h.id != MSG_ID_Login && h.id != MSG_ID_LoginExt)) return false;
    const uint8_t* end = message + length;
    // Fields go into a local record that replaces this one at the very end, so a message cut off
    // midway changes nothing here.
    LoginMsg r;
    // Must be set before IsExtended is asked below: a new LoginMsg starts with the extended id,
    // and a plain "Login" would otherwise be read as if it had flags and a platform name.
    r.header = h;
    const uint8_t* p = message + kMsgHeaderBytes;
    p = MsgString::Read(r.screenName, p, end);
    p = MsgString::Read(r.deviceId, p, end);
    p = MsgString::Read(r.loginName, p, end);
    p = MsgString::Read(r.password, p, end);
    if (Left(p, end) < 8) return false;
    r.loginType = GetU16(p);
    r.roleWord = GetU16(p + 2);
    r.deviceType = GetU16(p + 4);
    r.vehicleType = GetU16(p + 6);
    p += 8;
    if (r.IsExtended()) {
        if (Left(p, end) < 4) return false;
        r.loginFlags = GetU32(p);
        if (MsgString::Read(r.platformName, p + 4, end) == nullptr) return false;
    }
    *this = r;
    return true;
}

uint32_t WordMsg::Write(uint8_t* out, uint32_t capacity) const {
    if (out == nullptr || capacity < kMsgHeaderBytes + 4) return 0;
    header.Write(out);
    PutI32(out + 16, value);
    return kMsgHeaderBytes + 4;
}

bool WordMsg::Read(const uint8_t* message, uint32_t length) {
    if (message == nullptr || length < kMsgHeaderBytes + 4) return false;
    // The id is taken over without a test, so the caller has to know which kind of message it
    // holds.
    header.Read(message, length);
    value = GetI32(message + 16);
    return true;
}

WordMsg MakeDisconnectMsg(int32_t connectionId, int32_t destination) {
    WordMsg m;
    m.header = MsgHeader(MSG_ID_Disconnect, destination);
    m.value = connectionId;
    return m;
}

WordMsg MakePingMsg(int32_t destination) {
    WordMsg m;
    m.header = MsgHeader(MSG_ID_Ping, destination);
    return m;
}

WordMsg MakeAckMsg(uint8_t ackByte, int32_t destination) {
    WordMsg m;
    m.header = MsgHeader(MSG_ID_Ack, destination);
    // The step through int8_t makes the sign extension: 0x80 becomes -128, where a direct
    // conversion would give 128.
    m.value = int32_t(int8_t(ackByte));
    return m;
}

uint32_t GenericDataMsg::Write(uint8_t* out, uint32_t capacity) const {
    if (out == nullptr || capacity < kGenericDataBytes) return 0;
    header.Write(out);
    PutI32(out + 16, dataId);
    PutI32(out + 20, value);
    PutI32(out + 24, extra);
    return kGenericDataBytes;
}

bool GenericDataMsg::Read(const uint8_t* message, uint32_t length) {
    if (message == nullptr || length < kGenericDataBytes) return false;
    header.Read(message, length);
    dataId = GetI32(message + 16);
    value = GetI32(message + 20);
    extra = GetI32(message + 24);
    return true;
}

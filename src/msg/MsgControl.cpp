#include "msg/MsgControl.h"

#include <cstring>

#include "LiveMsg/MessengerPort.h"
#include "LiveMsg/TransportMsgs.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "msg/AmicorMessages.h"
#include "msg/PositionTable.h"
#include "msg/SdkCore.h"

namespace {

// A log-in's texts fit a stack buffer of this many bytes; longer ones go to the heap.
constexpr uint32_t kStackMessageBytes = 512;

template <class T> int SendBuilt(const T& m, uint32_t size, int32_t destination, int32_t connectionId = -1) {
    MessengerPort* messenger = SdkCore::GetMessenger();
    if (messenger == nullptr) return 0;
    uint8_t stack[kStackMessageBytes];
    uint8_t* buffer =
        size <= sizeof stack ? stack : static_cast<uint8_t*>(AllocBlock(size, "SendBuilt", true, false));
    if (buffer == nullptr) return 0;
    const uint32_t n = m.Write(buffer, size);
    int result = 0;
    if (n) {
        result = connectionId != -1 ? messenger->SendOnConnection(connectionId, buffer, n)
                                    : messenger->Send(buffer, n, destination);
    }
    if (buffer != stack) ProgramFree(buffer);
    return result;
}

void CopyText(char (&out)[kLoginTextChars + 1], const MsgString& field) {
    std::memset(out, 0, sizeof out);
    if (field.text.IsEmpty()) return;
    const char* text = field.text.GetNarrowText();
    // Cut at a character boundary: continuation bytes are not kept without their lead.
    size_t n = std::strlen(text);
    if (n > kLoginTextChars) {
        n = kLoginTextChars;
        while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(out, text, n);
}

void CopyLogin(MsgLoginRecord& record, const LoginMsg& m, bool extended) {
    CopyText(record.screenName, m.screenName);
    CopyText(record.deviceId, m.deviceId);
    CopyText(record.loginName, m.loginName);
    CopyText(record.password, m.password);
    record.loginType = m.loginType;
    record.roleWord = m.roleWord;
    record.deviceType = m.deviceType;
    record.vehicleType = m.vehicleType;
    if (extended) {
        record.loginFlags = m.loginFlags;
        CopyText(record.platformName, m.platformName);
    }
}

} // namespace

int SendUserIds(int32_t connectionId, int32_t group0, int32_t group1, int32_t group2, int32_t group3,
                int32_t destination) {
    UserIdsMsg m;
    m.assignedId = connectionId;
    m.groups[0] = group0;
    m.groups[1] = group1;
    m.groups[2] = group2;
    m.groups[3] = group3;
    return SendBuilt(m, kUserIdsBytes, destination);
}

int SendLogin(int32_t connectionId, int32_t destination, const char* screenName, const char* deviceId,
              const char* loginName, const char* password, uint16_t loginType, uint16_t roleWord,
              uint16_t deviceType, uint16_t vehicleType, const char* platformName, bool featureFlag,
              bool compression) {
    LoginMsg m;
    m.header.id = MSG_ID_LoginExt;
    m.header.destination = destination;
    SetTextField(m.screenName, screenName);
    SetTextField(m.deviceId, deviceId);
    SetTextField(m.loginName, loginName);
    SetTextField(m.password, password);
    m.loginType = loginType;
    m.roleWord = roleWord;
    m.deviceType = deviceType;
    m.vehicleType = vehicleType;
    m.loginFlags = (featureFlag ? kLoginFlagFeature : 0) | (compression ? kLoginFlagCompression : 0);
    SetTextField(m.platformName, platformName);
    if (connectionId != -1) {
        m.header.source = connectionId;
        if (const int queued = SendBuilt(m, m.WireSize(), destination, connectionId)) return queued;
        m.header.source = -1;
    }
    return SendBuilt(m, m.WireSize(), destination);
}

int ParseLoginBasic(MsgLoginRecord& record, const uint8_t* message, uint32_t length) {
    LoginMsg m;
    if (!m.Read(message, length)) return 0;
    CopyLogin(record, m, false);
    return 1;
}

int ParseLogin(MsgLoginRecord& record, const uint8_t* message, uint32_t length) {
    record = MsgLoginRecord();
    if (!record.header.Read(message, length)) return 0;
    if (record.header.id != MSG_ID_Login && record.header.id != MSG_ID_LoginExt) return 0;
    LoginMsg m;
    if (!m.Read(message, length)) return 0;
    CopyLogin(record, m, m.IsExtended());
    return 1;
}

int SendDisconnect(int32_t value, int32_t destination) {
    return SendBuilt(MakeDisconnectMsg(value, destination), kDisconnectBytes, destination);
}

int SendPing(int32_t destination, int32_t source) {
    WordMsg m = MakePingMsg(destination);
    m.header.source = source;
    m.value = kPingReply;
    return SendBuilt(m, kPingBytes, destination);
}

int OnDisconnectMessage(const uint8_t* message, uint32_t length) {
    WordMsg m;
    if (!m.Read(message, length)) return 0;
    MessengerPort* messenger = SdkCore::GetMessenger();
    if (messenger == nullptr || !messenger->ListensForSockets()) return 0;
    // Neither the value nor the header source is trusted: a client could name another's connection, or
    // -1 for all of them.
    messenger->CloseConnection(m.header.destination);
    return 0;
}

int OnPingMessage(const uint8_t* message, uint32_t length) {
    WordMsg m;
    if (!m.Read(message, length) || m.value != kPingRequest) return 0;
    MessengerPort* messenger = SdkCore::GetMessenger();
    if (messenger == nullptr) return 0;
    if (m.header.source != 0 && (messenger->ConnectionFlags() & kMessengerQueueAll)) return 0;
    return SendPing(m.header.source, m.header.destination);
}

int OnPositionMessage(const uint8_t* message, uint32_t length) {
    MessengerPort* messenger = SdkCore::GetMessenger();
    PositionTable* table = SdkCore::GetPositionTable();
    if (messenger == nullptr || table == nullptr ||
        (messenger->ConnectionFlags() & kMessengerActAsClient) == 0)
        return 0;
    if (message == nullptr || length < kPositionEntryBytes) return 0;
    MsgHeader h;
    h.Read(message, length);
    return table->Replace(uint32_t(h.source), message, length) ? 1 : 0;
}

int OnQueuedMessage(const uint8_t* message, uint32_t length) {
    if (message == nullptr || length == 0) return 0;
    // The server keeps a text, trip, friend text or invitation for the account until it is acknowledged.
    if (length >= kMsgHeaderBytes && AmicorAcknowledges(MsgId(message))) SendAmicorMsgAck(message, length);
    CEventBus* bus = GetEventBus();
    if (bus == nullptr) return 0;
    AppEventPayload notification(kAppNotifySdkQueue, 0, 0, 0);
    bus->Send(kEventToApplication, &notification);
    return 0;
}

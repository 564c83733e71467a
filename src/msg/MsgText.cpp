#include "msg/MsgText.h"

#include <cstring>

#include "LiveMsg/MessengerPort.h"
#include "LiveMsg/TransportMsgs.h"
#include "dqorutil/CHeap.h"
#include "msg/MsgExportLog.h"
#include "msg/MsgExportText.h"
#include "msg/MsgResultSets.h"
#include "msg/SdkCore.h"

using msgwire::GetI32;
using msgwire::GetU32;
using msgwire::Left;
using msgwire::PutI32;
using msgwire::PutU32;

namespace {

template <class T> ParsedResult* Make() {
    return HeapNew<T>();
}

[[maybe_unused]] const bool g_kindRegistered = RegisterParsedKind(MSG_ID_Text, &Make<TextMsg>);

TextMsg* TextOf(int32_t handle) {
    return dynamic_cast<TextMsg*>(GetParsedMessageRegistry()->GetQueue(handle));
}

int32_t Log(int32_t result, int32_t line, const char* name) {
    return MsgExportLogged(result, kExportSourceTracking, line, name);
}

// A heap block of the message's size, filled and sent; 0 without memory or when the fill fails.
template <class Fill> int32_t SendBuilt(uint32_t size, int32_t dest, Fill fill) {
    uint8_t* buffer = static_cast<uint8_t*>(AllocBlock(size, "SdkTextSend", true, false));
    if (buffer == nullptr) return 0;
    std::memset(buffer, 0, size);
    const int32_t result = fill(buffer, buffer + size) ? MsgSendThroughCore(buffer, size, dest) : 0;
    ProgramFree(buffer);
    return result;
}

} // namespace

// ---- TextMsg ----

uint32_t TextMsg::WireSize() const {
    uint64_t size = kTextFixedBytes - 2 * kMsgStringCountBytes + title.WireSize() + body.WireSize();
    for (uint32_t i = 0; i < buttons.Count(); ++i)
        size += 8 + buttons.GetAt(i)->text.WireSize();
    return size > kMsgMaxMessageBytes ? 0 : uint32_t(size);
}

int32_t TextMsg::Send(int32_t dest, int32_t src) {
    if (body.text.IsEmpty()) return 0;
    const uint32_t size = WireSize();
    if (size == 0) return 0;
    MessengerPort* messenger = SdkCore::GetMessenger();
    MsgHeader h(MSG_ID_Text, dest);
    h.source = src;
    // Over a client's link to the navigator no acknowledgement is asked.
    h.ackByte = messenger && messenger->HasServerConnection() ? kAckNone : kAckWanted;
    return SendBuilt(size, dest, [&](uint8_t* out, uint8_t* end) {
        h.Write(out);
        uint8_t* pos = MsgString::Write(title, out + kMsgHeaderBytes, end);
        pos = MsgString::Write(body, pos, end);
        if (Left(pos, end) < 4) return false;
        PutI32(pos, reference);
        pos += 4;
        return WriteButtons(pos, end) == end;
    });
}

void TextMsg::Read(const uint8_t* message, uint32_t length) {
    buttons.Clear();
    MsgHeader h;
    if (!h.Read(message, length) || h.id != MSG_ID_Text) return;
    source = h.source;
    destination = h.destination;
    const uint8_t* end = message + length;
    const uint8_t* pos = MsgString::Read(title, message + kMsgHeaderBytes, end);
    if (pos == nullptr) return;
    pos = MsgString::Read(body, pos, end);
    if (pos == nullptr || Left(pos, end) < 4) return;
    reference = GetI32(pos);
    ReadButtons(pos + 4, end);
}

void TextMsg::ReadButtons(const uint8_t* pos, const uint8_t* end) {
    while (pos < end) {
        if (Left(pos, end) < kTextButtonFixedBytes) return;
        TextButton button;
        button.value = GetI32(pos);
        button.tag = GetI32(pos + 4);
        pos = MsgString::Read(button.text, pos + 8, end);
        if (pos == nullptr) return;
        if (buttons.AppendCopy(&button) == CPtrArray::kFailed) return;
    }
}

uint8_t* TextMsg::WriteButtons(uint8_t* pos, uint8_t* end) const {
    for (uint32_t i = 0; i < buttons.Count() && pos != nullptr; ++i) {
        const TextButton* b = buttons.GetAt(i);
        if (Left(pos, end) < 8) return nullptr;
        PutI32(pos, b->value);
        PutI32(pos + 4, b->tag);
        pos = MsgString::Write(b->text, pos + 8, end);
    }
    return pos;
}

int32_t TextMsg::AddButton(int32_t value, const char* text, int32_t tag) {
    TextButton* button = HeapNew<TextButton>();
    if (button == nullptr) return 0;
    button->value = value;
    button->tag = tag;
    SetTextField(button->text, text);
    if (buttons.Append(button) == CPtrArray::kFailed) {
        HeapDelete(button);
        return 0;
    }
    return 1;
}

int32_t TextMsg::AddButton(int32_t value, const char16_t* text) {
    TextButton* button = HeapNew<TextButton>();
    if (button == nullptr) return 0;
    button->value = value;
    button->tag = -1;
    SetTextFieldW(button->text, text);
    if (buttons.Append(button) == CPtrArray::kFailed) {
        HeapDelete(button);
        return 0;
    }
    return 1;
}

int32_t TextMsg::GetButton(int32_t handle, uint32_t index, char* buffer, uint32_t size, int32_t* value,
                           int32_t* tag) {
    TextMsg* text = TextOf(handle);
    if (text == nullptr || index >= text->buttons.Count()) return 0;
    const TextButton* b = text->buttons.GetAt(index);
    MsgCopyTextOut(b->text, buffer, size < kTextButtonBufferBytes ? size : kTextButtonBufferBytes);
    if (value) *value = b->value;
    if (tag) *tag = b->tag;
    return 1;
}

// ---- NMEA, Generic Text Data, broadcast, Response ----

int32_t NmeaMsg::Send(int32_t dest, int32_t src) const {
    const uint32_t size = kMsgHeaderBytes + sentence.WireSize();
    return SendBuilt(size, dest, [&](uint8_t* out, uint8_t* end) {
        MsgHeader h(MSG_ID_Nmea, dest);
        h.source = src;
        h.Write(out);
        return MsgString::Write(sentence, out + kMsgHeaderBytes, end) == end;
    });
}

GenericTextDataMsg::GenericTextDataMsg(int32_t id, int32_t valueField, const uint8_t* bytes, int32_t length,
                                       int32_t extraField, bool ackWanted)
    : dataId(id), value(valueField), extra(extraField) {
    header.ackByte = ackWanted ? kAckWanted : kAckNone;
    if (bytes == nullptr || length <= 0 ||
        uint32_t(length) > kMsgMaxMessageBytes - kGenericTextDataPrefixBytes)
        return;
    data = static_cast<uint8_t*>(AllocBlock(uint32_t(length), "GenericTextData", true, false));
    if (data == nullptr) return;
    std::memcpy(data, bytes, uint32_t(length));
    dataLength = uint32_t(length);
}

GenericTextDataMsg::~GenericTextDataMsg() {
    ProgramFree(data);
}

int32_t GenericTextDataMsg::Send(int32_t dest) {
    const uint32_t size = kGenericTextDataPrefixBytes + dataLength;
    const int32_t result = SendBuilt(size, dest, [&](uint8_t* out, uint8_t*) {
        MsgHeader h = header;
        h.id = MSG_ID_GenericTextData;
        h.source = -1;
        h.destination = -1;
        h.flags = 0;
        h.Write(out);
        PutU32(out + 16, dataLength + 16);
        PutI32(out + 20, dataId);
        PutI32(out + 24, value);
        PutI32(out + 28, extra);
        PutU32(out + 32, dataLength);
        if (dataLength) std::memcpy(out + kGenericTextDataPrefixBytes, data, dataLength);
        return true;
    });
    ProgramFree(data);
    data = nullptr;
    dataLength = 0;
    return result;
}

int32_t SendGenericDataBroadcast(int32_t dataId) {
    uint8_t m[kGenericDataBytes] = {};
    MsgHeader h(MSG_ID_GenericData, -1);
    h.ackByte = kAckWanted;
    h.Write(m);
    PutI32(m + 16, dataId);
    return MsgSendThroughCore(m, sizeof m, -1);
}

int32_t SendResponse(uint32_t answeredId, int32_t reference, int32_t code, int32_t destination,
                     int32_t connectionId) {
    MessengerPort* messenger = SdkCore::GetMessenger();
    if (messenger == nullptr) return 0;
    uint8_t m[kResponseBytes] = {};
    MsgHeader h(MSG_ID_Response, destination);
    h.source = connectionId;
    h.ackByte = kAckWanted;
    h.Write(m);
    PutU32(m + 16, answeredId);
    PutI32(m + 20, reference);
    PutI32(m + 24, code);
    // The connection the answered message came on, while it is there; it stamps its own id.
    if (connectionId != -1) {
        const int sent = messenger->SendOnConnection(connectionId, m, sizeof m);
        if (sent) return sent;
    }
    return messenger->Send(m, sizeof m, destination);
}

// ---- exports ----

int32_t Msg_SetSDKClientName(const char* name, int32_t dest, int32_t src) {
    // Built on its own object, so that the exports' records are not written for it.
    ParsedMessageRegistry* registry = GetParsedMessageRegistry();
    const int32_t handle = registry->CreateParser(MSG_ID_GenericInformation);
    auto* info = dynamic_cast<GenericInformationResult*>(registry->GetQueue(handle));
    int32_t result = 0;
    if (info != nullptr) {
        info->infoId = kInfoIdClientName;
        GenericInformation_AddRow(info, 0, 0, 0, 0, 0, 0, name, nullptr);
        result = GenericInformation_Send(info, dest, src);
    }
    registry->Delete(handle);
    return result;
}

int32_t Msg_TextLoad(const char* title, const char* body, int32_t reference) {
    const int32_t handle = GetParsedMessageRegistry()->CreateParser(MSG_ID_Text);
    if (TextMsg* text = TextOf(handle)) {
        SetTextField(text->title, title);
        SetTextField(text->body, body);
        text->reference = reference;
    }
    return Log(handle, __LINE__, "Msg_TextLoad");
}

int32_t Msg_TextAddButton(int32_t handle, int32_t value, const char* text, int32_t tag) {
    TextMsg* t = TextOf(handle);
    return Log(t ? t->AddButton(value, text, tag) : 0, __LINE__, "Msg_TextAddButton");
}

int32_t Msg_SendText(int32_t handle, int32_t dest, int32_t src) {
    TextMsg* t = TextOf(handle);
    return Log(t ? t->Send(dest, src) : 0, __LINE__, "Msg_SendText");
}

int32_t Msg_TextParse(const uint8_t* message, uint32_t length) {
    const int32_t handle = GetParsedMessageRegistry()->CreateParser(MSG_ID_Text);
    if (TextMsg* t = TextOf(handle)) t->Read(message, length);
    return Log(handle, __LINE__, "Msg_TextParse");
}

int32_t Msg_TextGet(int32_t handle, char* title, uint16_t titleSize, char* body, uint16_t bodySize,
                    int32_t* reference, int32_t* buttonCount, int32_t* source, int32_t* destination) {
    TextMsg* t = TextOf(handle);
    if (t != nullptr) {
        MsgCopyTextOut(t->title, title, titleSize);
        MsgCopyTextOut(t->body, body, bodySize);
        if (reference) *reference = t->reference;
        if (buttonCount) *buttonCount = int32_t(t->buttons.Count());
        if (source) *source = t->source;
        if (destination) *destination = t->destination;
    }
    return Log(t ? 1 : 0, __LINE__, "Msg_TextGet");
}

int32_t Msg_ResponseGet(const uint8_t* message, uint32_t* answeredId, int32_t* reference, int32_t* code) {
    if (message == nullptr) return Log(0, __LINE__, "Msg_ResponseGet");
    if (answeredId) *answeredId = GetU32(message + 16);
    if (reference) *reference = GetI32(message + 20);
    if (code) *code = GetI32(message + 24);
    return Log(1, __LINE__, "Msg_ResponseGet");
}

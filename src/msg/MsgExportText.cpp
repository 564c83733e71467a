#include "msg/MsgExportText.h"

#include <cstring>

#include "LiveMsg/MessengerPort.h"
#include "msg/SdkCore.h"

int32_t MsgSendThroughCore(const uint8_t* message, uint32_t length, int32_t dest) {
    MessengerPort* messenger = SdkCore::GetMessenger();
    return messenger ? messenger->Send(message, length, dest) : 0;
}

void MsgCopyTextOut(const MsgString& field, char* buffer, uint32_t size) {
    if (buffer == nullptr || size < 1) return;
    std::memset(buffer, 0, size);
    if (field.text.IsEmpty()) return;
    const char* text = field.text.GetNarrowText();
    if (text == nullptr) return;
    size_t n = std::strlen(text);
    if (n > size - 1) n = size - 1;
    std::memcpy(buffer, text, n);
}

// Sends text messages through the device's SMS library, which is optional: it is loaded by the name
// "SMS" through the library loader once, and a device without it (or without its entry points) simply
// has no SMS sending; nothing is shown.
#pragma once

#include <cstdint>

#include "dqorutil/MessageRequest.h"

class LibraryRegistry;

class SmsSender {
public:
    // The library is looked up in the registry given, else in the utility module's.
    explicit SmsSender(LibraryRegistry* registry = nullptr);
    virtual ~SmsSender() = default;
    SmsSender(const SmsSender&) = delete;
    SmsSender& operator=(const SmsSender&) = delete;

    // Opens the provider for sending once, to learn whether sending can work.
    virtual void Probe();
    // 1 when every recipient was sent; a failing recipient does not stop the others. Callers send only
    // when the sender is available.
    virtual int Send(const MessageRequest& request);

    bool IsAvailable() const { return available != 0; }

    int32_t available = 0;
    int32_t lastMessageId = -1;

private:
    void* LookUp(const char* entry);

    LibraryRegistry* m_registry;
};

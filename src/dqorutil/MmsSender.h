// Hands a message with one attachment to the device's MMS transport library, loaded by its file name
// around each send, and tells the user how it went.
#pragma once

#include "dqorutil/MessageRequest.h"

class MmsSender {
public:
    MmsSender() = default;
    virtual ~MmsSender() = default;
    MmsSender(const MmsSender&) = delete;
    MmsSender& operator=(const MmsSender&) = delete;

    // Nothing happens when no recipient is given; otherwise the outcome is shown in a message box.
    virtual void Send(const MessageRequest& request);
};

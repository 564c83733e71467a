// A message the user sends from the send-location screens: to whom, what files go with it, and its
// text. The SMS and MMS senders both take it.
#pragma once

#include "dqorutil/CWideString.h"
#include "dqorutil/OwnedPtrArray.h"

struct MessageRequest {
    OwnedPtrArray<CWideString> recipients;  // phone numbers or addresses
    OwnedPtrArray<CWideString> attachments; // file paths
    CWideString text;
};

// A web address split into scheme, host, port, path and query, so that the web-service clients can put
// another port in and join the address again; they try the ports of the utility module's port list in
// turn.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"

// Sent by the first address object of the run when the port list is still empty; its handler fills
// the list from the settings.
constexpr uint32_t kEventFillPortList = 82;

class CUrl {
public:
    CUrl();

    // Empties every part but the owner's text.
    void Clear();
    // Fills the parts from the address; callers Clear first.
    void Parse(const CWideString& address);
    // The parts joined again, the port only when it is above 0; answers out.
    CWideString& GetUrl(CWideString& out) const;

    // Lets the next construction run the port-list check again, as the first one of a run does.
    static void ResetPortListCheckForTesting();

    CWideString text;   // the owner's; the parser never touches it
    CWideString scheme; // with its "://"
    CWideString host;
    CWideString path;
    CWideString query; // with its "?"
    int32_t port = 0;
    uint8_t parsed = 0;
};

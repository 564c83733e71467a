// The download job on the platform's internet library (platform/http, which stands in for the
// handheld's library of that role).
#pragma once

#include <cstdint>

#include "dqorutil/CQorHttp.h"

namespace platform::http {
class HttpRequest;
}

class CQorHttpWinInet final : public CQorHttp {
public:
    CQorHttpWinInet();

    int Run() override;
    int32_t FetchToMemory(const CWideString& url, uint8_t* buffer, uint32_t size, int flag) override;

private:
    // What one attempt learned; the result is computed from it.
    struct Attempt {
        int32_t status = -1;
        bool readFailed = false;
        bool storageFailed = false;
        bool refused = false; // the answer was not what was asked for: the part file cannot be kept
    };

    void Exchange(platform::http::HttpRequest& request, Attempt& attempt);
    // The body into the part file from writeFrom; end is where the file ends (kSizeUnknown: where
    // the body ends cleanly).
    void Transfer(platform::http::HttpRequest& request, int64_t writeFrom, int64_t end, Attempt& attempt);
    void ComputeResult(const Attempt& attempt);

    bool m_available;
    bool m_dataAnnounced = false; // event 90 went for this download
};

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
    };

    void Exchange(platform::http::HttpRequest& request, Attempt& attempt);
    void Transfer(platform::http::HttpRequest& request, int64_t bytes, int64_t length, bool lengthKnown,
                  bool resuming, Attempt& attempt);
    void ComputeResult(const Attempt& attempt);

    bool m_available;
};

// The handheld's internet library as the downloads use it: split an address, open one GET request,
// add request headers, send it, read the reply's status, length, range and entity tag, then read its body in
// pieces the caller sizes. Built on libcurl. Certificates are always checked for https; an http request
// can be kept from following redirects; loopback addresses never go through a proxy.
#pragma once

#include <cstdint>
#include <string>

typedef void CURL;
typedef void CURLM;
struct curl_slist;

namespace platform::http {

// Request flags.
constexpr uint32_t kFlagSecure = 0x1;         // https
constexpr uint32_t kFlagNoAutoRedirect = 0x2; // a redirect is answered to the caller, not followed

// Whether the library could be set up for this process.
bool IsAvailable();

struct UrlParts {
    std::string scheme; // "http", "https", ... in lower case
    std::string host;
    int port = 0;     // the scheme's default when the address names none
    std::string path; // with the query
};

// False when the address is not an absolute one.
bool CrackUrl(const char* url, UrlParts* parts);

class HttpRequest {
public:
    static constexpr int64_t kNoLength = -1;

    HttpRequest() = default;
    ~HttpRequest() { Close(); }
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    bool Open(const char* url, const char* agent, uint32_t flags);
    // Header lines, each ended by "\r\n".
    bool AddHeaders(const char* lines);
    // Sends the request and waits for the head of the reply; false when no reply came.
    bool Send();

    int StatusCode() const { return m_status; }
    // kNoLength when the reply announced none (a chunked reply).
    int64_t ContentLength() const { return m_chunked ? kNoLength : m_contentLength; }
    const std::string& ETag() const { return m_etag; }
    // The Content-Range header's value as the reply gave it; empty when it gave none.
    const std::string& ContentRange() const { return m_contentRange; }

    // Up to size bytes of the body: the count, 0 once the body has ended cleanly, -1 when the transfer
    // failed (the connection broke, the body ended short of its length, a time-out).
    int32_t Read(void* buffer, uint32_t size);

    void Close();

private:
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static size_t OnBody(char* data, size_t size, size_t count, void* self);
    void HeaderLine(const std::string& line);
    // Runs the transfer until something new arrived or it ended.
    void Pump();
    void Resume();

    CURL* m_easy = nullptr;
    CURLM* m_multi = nullptr;
    curl_slist* m_headers = nullptr;
    bool m_follow = false;
    bool m_headDone = false;
    bool m_finished = false;
    bool m_failed = false;
    bool m_paused = false;
    bool m_sawLocation = false;
    bool m_chunked = false;
    int m_status = 0;
    int64_t m_contentLength = kNoLength;
    std::string m_etag;
    std::string m_contentRange;
    std::string m_pending; // body bytes received and not yet read, from m_pendingAt on
    size_t m_pendingAt = 0;
};

} // namespace platform::http

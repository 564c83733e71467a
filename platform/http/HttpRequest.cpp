#include "platform/http/HttpRequest.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/kernel/Thread.h"

namespace platform::http {

namespace {

constexpr long kConnectTimeoutSeconds = 30;
// A transfer slower than one byte a second for this long has stalled and fails.
constexpr long kStallLimitBytesPerSecond = 1;
constexpr long kStallSeconds = 60;
constexpr long kMaxRedirects = 10;
constexpr int kPollMs = 1000;
// Body bytes held for the reader before the transfer is paused.
constexpr size_t kMaxPendingBytes = 64 * 1024;
constexpr int kFirstFinalStatus = 200;
constexpr int kFirstRedirectStatus = 300;
constexpr int kFirstErrorStatus = 400;
constexpr char kLoopbackHosts[] = "localhost,127.0.0.1,::1";
constexpr char kAllowedProtocols[] = "http,https";
constexpr char kRedirectProtocols[] = "https";

bool g_available = false;
std::once_flag g_setUp;

std::string LowerCase(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string Trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    size_t e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// A header value that is all digits; kNoLength for anything else.
int64_t ParseLength(const std::string& value) {
    if (value.empty() || value.size() > 18 || value.find_first_not_of("0123456789") != std::string::npos)
        return HttpRequest::kNoLength;
    return int64_t(std::strtoll(value.c_str(), nullptr, 10));
}

// The three digits after the status line's first blank; 0 for a line without them.
int StatusOf(const std::string& line) {
    const size_t space = line.find(' ');
    if (space == std::string::npos || line.size() < space + 4) return 0;
    int status = 0;
    for (size_t i = space + 1; i < space + 4; ++i) {
        if (line[i] < '0' || line[i] > '9') return 0;
        status = status * 10 + (line[i] - '0');
    }
    return status;
}

bool HasOwnNoProxySetting() {
    return std::getenv("no_proxy") != nullptr || std::getenv("NO_PROXY") != nullptr;
}

std::string Part(CURLU* url, CURLUPart which, unsigned flags) {
    char* text = nullptr;
    if (curl_url_get(url, which, &text, flags) != CURLUE_OK || text == nullptr) return std::string();
    std::string out(text);
    curl_free(text);
    return out;
}

} // namespace

bool IsAvailable() {
    std::call_once(g_setUp, [] {
        g_available = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        // The transfers' TLS library keeps an error state per thread; a worker's goes with its work.
        SetThreadEndHook(&OPENSSL_thread_stop);
    });
    return g_available;
}

bool CrackUrl(const char* url, UrlParts* parts) {
    if (url == nullptr || parts == nullptr || !IsAvailable()) return false;
    CURLU* handle = curl_url();
    if (handle == nullptr) return false;
    bool ok = curl_url_set(handle, CURLUPART_URL, url, CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
    if (ok) {
        parts->scheme = LowerCase(Part(handle, CURLUPART_SCHEME, 0));
        parts->host = Part(handle, CURLUPART_HOST, 0);
        std::string port = Part(handle, CURLUPART_PORT, CURLU_DEFAULT_PORT);
        parts->port = port.empty() ? 0 : std::atoi(port.c_str());
        parts->path = Part(handle, CURLUPART_PATH, 0);
        std::string query = Part(handle, CURLUPART_QUERY, 0);
        if (!query.empty()) parts->path += "?" + query;
        ok = !parts->scheme.empty() && !parts->host.empty();
    }
    curl_url_cleanup(handle);
    return ok;
}

bool HttpRequest::Open(const char* url, const char* agent, uint32_t flags) {
    Close();
    if (url == nullptr || !IsAvailable()) return false;
    m_easy = curl_easy_init();
    m_multi = curl_multi_init();
    if (m_easy == nullptr || m_multi == nullptr) {
        Close();
        return false;
    }
    bool secure = (flags & kFlagSecure) != 0;
    m_follow = (flags & kFlagNoAutoRedirect) == 0;
    curl_easy_setopt(m_easy, CURLOPT_URL, url);
    curl_easy_setopt(m_easy, CURLOPT_USERAGENT, agent ? agent : "");
    curl_easy_setopt(m_easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(m_easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
    curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    // A redirect may never lead from https to plain http.
    curl_easy_setopt(m_easy, CURLOPT_FOLLOWLOCATION, m_follow ? 1L : 0L);
    curl_easy_setopt(m_easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? kRedirectProtocols : kAllowedProtocols);
    curl_easy_setopt(m_easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(m_easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_LIMIT, kStallLimitBytesPerSecond);
    curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    if (!HasOwnNoProxySetting()) curl_easy_setopt(m_easy, CURLOPT_NOPROXY, kLoopbackHosts);
    curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &HttpRequest::OnHeader);
    curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &HttpRequest::OnBody);
    curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
    return true;
}

bool HttpRequest::AddHeaders(const char* lines) {
    if (m_easy == nullptr || lines == nullptr) return false;
    std::string all(lines);
    size_t at = 0;
    while (at < all.size()) {
        size_t end = all.find("\r\n", at);
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(at, end - at);
        at = end + 2;
        if (line.empty()) continue;
        curl_slist* grown = curl_slist_append(m_headers, line.c_str());
        if (grown == nullptr) return false;
        m_headers = grown;
    }
    return curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_headers) == CURLE_OK;
}

bool HttpRequest::Send() {
    if (m_easy == nullptr || curl_multi_add_handle(m_multi, m_easy) != CURLM_OK) return false;
    while (!m_headDone && !m_finished)
        Pump();
    return m_headDone;
}

int32_t HttpRequest::Read(void* buffer, uint32_t size) {
    if (m_easy == nullptr || buffer == nullptr) return -1;
    while (m_pendingAt == m_pending.size()) {
        if (m_finished) return m_failed ? -1 : 0;
        Pump();
    }
    size_t n = std::min<size_t>(size, m_pending.size() - m_pendingAt);
    std::memcpy(buffer, m_pending.data() + m_pendingAt, n);
    m_pendingAt += n;
    if (m_pendingAt == m_pending.size()) {
        m_pending.clear();
        m_pendingAt = 0;
        Resume();
    }
    return int32_t(n);
}

void HttpRequest::Close() {
    if (m_multi && m_easy) curl_multi_remove_handle(m_multi, m_easy);
    if (m_easy) curl_easy_cleanup(m_easy);
    if (m_multi) curl_multi_cleanup(m_multi);
    if (m_headers) curl_slist_free_all(m_headers);
    m_easy = nullptr;
    m_multi = nullptr;
    m_headers = nullptr;
    m_headDone = m_finished = m_failed = m_paused = m_sawLocation = m_chunked = false;
    m_status = 0;
    m_contentLength = kNoLength;
    m_etag.clear();
    m_contentRange.clear();
    m_pending.clear();
    m_pendingAt = 0;
}

size_t HttpRequest::OnHeader(char* data, size_t size, size_t count, void* self) {
    static_cast<HttpRequest*>(self)->HeaderLine(std::string(data, size * count));
    return size * count;
}

size_t HttpRequest::OnBody(char* data, size_t size, size_t count, void* self) {
    auto* request = static_cast<HttpRequest*>(self);
    if (request->m_pending.size() - request->m_pendingAt >= kMaxPendingBytes) {
        request->m_paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    request->m_pending.append(data, size * count);
    return size * count;
}

// Each reply of the exchange (interim replies, redirects that are followed) brings its own head; only
// the head of the reply whose body the caller reads counts.
void HttpRequest::HeaderLine(const std::string& line) {
    if (line.rfind("HTTP/", 0) == 0) {
        m_status = StatusOf(line);
        m_contentLength = kNoLength;
        m_chunked = false;
        m_etag.clear();
        m_contentRange.clear();
        m_sawLocation = false;
        return;
    }
    std::string text = Trimmed(line);
    if (text.empty()) {
        bool interim = m_status < kFirstFinalStatus;
        bool followed =
            m_follow && m_sawLocation && m_status >= kFirstRedirectStatus && m_status < kFirstErrorStatus;
        if (!interim && !followed) m_headDone = true;
        return;
    }
    size_t colon = text.find(':');
    if (colon == std::string::npos) return;
    std::string name = LowerCase(Trimmed(text.substr(0, colon)));
    std::string value = Trimmed(text.substr(colon + 1));
    if (name == "content-length") m_contentLength = ParseLength(value);
    if (name == "etag") m_etag = value;
    if (name == "content-range") m_contentRange = value;
    if (name == "location") m_sawLocation = true;
    // A chunked body's length is the chunks', whatever else the head says.
    if (name == "transfer-encoding" && LowerCase(value).find("chunked") != std::string::npos)
        m_chunked = true;
}

void HttpRequest::Pump() {
    int running = 0;
    size_t before = m_pending.size();
    bool headBefore = m_headDone;
    if (curl_multi_perform(m_multi, &running) != CURLM_OK) {
        m_finished = m_failed = true;
        return;
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        m_finished = true;
        m_failed = message->data.result != CURLE_OK;
    }
    if (m_finished || m_pending.size() != before || m_headDone != headBefore) return;
    curl_multi_poll(m_multi, nullptr, 0, kPollMs, nullptr);
}

void HttpRequest::Resume() {
    if (!m_paused) return;
    m_paused = false;
    curl_easy_pause(m_easy, CURLPAUSE_CONT);
}

} // namespace platform::http

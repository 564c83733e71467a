#include "testsupport/HttpTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <utility>

namespace testsupport {

namespace {

constexpr int kBacklog = 16;
constexpr int kAcceptPollMs = 100;                   // how often the loop looks at the stop flag
constexpr auto kIdleLimit = std::chrono::minutes(2); // no connection for this long ends the server
// A client silent for this long is dropped. Generous: a loaded machine (sanitizers, a busy CI) can
// hold a client back for seconds between its connect and its request.
constexpr int kReadPollMs = 60000;
constexpr size_t kMaxRequestBytes = 64 * 1024;
// The largest request body read and recorded.
constexpr size_t kMaxBodyBytes = 32 * 1024 * 1024;
// How often a held or unanswered connection looks at the stop flag and the release.
constexpr int kHoldPollMs = 50;
constexpr size_t kChunkBytes = 1000;
constexpr char kHeaderEnd[] = "\r\n\r\n";
constexpr char kRangePrefix[] = "bytes=";

const char* Reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 404:
        return "Not Found";
    case 412:
        return "Precondition Failed";
    case 416:
        return "Range Not Satisfiable";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    size_t e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

bool SendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// The head of one request, up to its blank line (what came after it stays in *rest); false when the
// client goes quiet, closes early or sends too much.
bool ReadHead(int fd, std::string* head, std::string* rest) {
    char buffer[4096];
    while (head->find(kHeaderEnd) == std::string::npos) {
        if (head->size() > kMaxRequestBytes) return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kReadPollMs) <= 0) return false;
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        head->append(buffer, size_t(n));
    }
    const size_t end = head->find(kHeaderEnd);
    *rest = head->substr(end + sizeof kHeaderEnd - 1);
    head->resize(end);
    return true;
}

// The body of the Content-Length the head announced, after what ReadHead already holds.
void ReadBody(int fd, const std::string& length, std::string* body) {
    const size_t wanted = std::min<size_t>(std::strtoull(length.c_str(), nullptr, 10), kMaxBodyBytes);
    char buffer[16384];
    while (body->size() < wanted) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kReadPollMs) <= 0) break;
        ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, wanted - body->size()), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        body->append(buffer, size_t(n));
    }
    if (body->size() > wanted) body->resize(wanted);
}

bool ParseHead(const std::string& head, HttpTestServer::Request* request) {
    size_t lineEnd = head.find("\r\n");
    std::string first = head.substr(0, lineEnd);
    size_t a = first.find(' ');
    size_t b = first.find(' ', a == std::string::npos ? a : a + 1);
    if (a == std::string::npos || b == std::string::npos) return false;
    request->method = first.substr(0, a);
    request->target = first.substr(a + 1, b - a - 1);
    while (lineEnd != std::string::npos) {
        size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        std::string line =
            head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        request->headers[Lower(Trim(line.substr(0, colon)))] = Trim(line.substr(colon + 1));
    }
    return true;
}

// The N of "bytes=N-"; false for any other form.
bool RangeStart(const std::string& range, size_t* start) {
    if (range.rfind(kRangePrefix, 0) != 0 || range.empty() || range.back() != '-') return false;
    std::string digits = range.substr(sizeof kRangePrefix - 1, range.size() - sizeof kRangePrefix);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    *start = size_t(std::strtoull(digits.c_str(), nullptr, 10));
    return true;
}

std::string Chunked(const std::string& body) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (size_t at = 0; at < body.size(); at += kChunkBytes) {
        size_t n = std::min(kChunkBytes, body.size() - at);
        std::string size;
        for (size_t v = n; v > 0; v /= 16)
            size.insert(size.begin(), kHex[v % 16]);
        out += size + "\r\n" + body.substr(at, n) + "\r\n";
    }
    return out + "0\r\n\r\n";
}

} // namespace

std::string HttpTestServer::Request::Header(const std::string& lowerName) const {
    auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
}

HttpTestServer::HttpTestServer() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, kBacklog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return;
    }
    m_listener = fd;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Loop(); });
}

HttpTestServer::~HttpTestServer() {
    m_stop.store(true);
    if (m_thread.joinable()) m_thread.join();
    if (m_listener >= 0) ::close(m_listener);
}

std::string HttpTestServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void HttpTestServer::Serve(const std::string& path, const Resource& resource) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_resources[path] = resource;
}

std::vector<HttpTestServer::Request> HttpTestServer::Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

size_t HttpTestServer::RequestCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.size();
}

void HttpTestServer::Record(const Request& request) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.push_back(request);
    m_changed.notify_all();
}

bool HttpTestServer::WaitForRequests(size_t count, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_requests.size() >= count; });
}

void HttpTestServer::Release() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_released = true;
    m_changed.notify_all();
}

bool HttpTestServer::Find(const std::string& path, Resource* resource) const {
    Source source;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_resources.find(path);
        if (it != m_resources.end()) {
            *resource = it->second;
            return true;
        }
        source = m_source;
    }
    return source && source(path, resource);
}

void HttpTestServer::SetSource(Source source) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_source = std::move(source);
}

void HttpTestServer::Loop() {
    auto lastActivity = std::chrono::steady_clock::now();
    while (!m_stop.load()) {
        if (!m_keepRunning.load() && std::chrono::steady_clock::now() - lastActivity > kIdleLimit) return;
        pollfd p{m_listener, POLLIN, 0};
        if (::poll(&p, 1, kAcceptPollMs) <= 0) continue;
        int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        Answer(connection);
        ::close(connection);
        lastActivity = std::chrono::steady_clock::now();
    }
}

void HttpTestServer::Answer(int connection) {
    std::string head;
    Request request;
    if (!ReadHead(connection, &head, &request.body) || !ParseHead(head, &request)) return;
    if (!request.Header("content-length").empty())
        ReadBody(connection, request.Header("content-length"), &request.body);
    Record(request);

    std::string path = request.target.substr(0, request.target.find('?'));
    Resource resource;
    const bool found = Find(path, &resource);
    // A held or unanswered request keeps its connection until the release, the client's end or the stop.
    while (found && (resource.hold || resource.neverAnswer) && !m_stop.load()) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (resource.hold && m_released) break;
            m_changed.wait_for(lock, std::chrono::milliseconds(kHoldPollMs));
        }
        pollfd p{connection, POLLIN, 0};
        char probe;
        if (::poll(&p, 1, 0) > 0 && ::recv(connection, &probe, 1, MSG_PEEK) <= 0) return;
    }
    if (found && resource.neverAnswer) return;
    if (!found) {
        SendAll(connection,
                "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found");
        return;
    }

    if (!resource.raw.empty()) {
        if (resource.trickleMs > 0)
            Trickle(connection, resource.raw, resource.trickleMs);
        else
            SendAll(connection, resource.raw);
        return;
    }

    int status = resource.status;
    std::string body = resource.body;
    std::string extra;
    std::string ifMatch = request.Header("if-match");
    size_t start = 0;
    if (!ifMatch.empty() && (resource.etag.empty() || ifMatch != resource.etag)) {
        status = 412;
        body.clear();
    } else if (status == 200 && resource.honourRange && !resource.chunked &&
               RangeStart(request.Header("range"), &start)) {
        std::string total = std::to_string(resource.body.size());
        if (start >= resource.body.size()) {
            status = 416;
            body.clear();
            extra = "Content-Range: bytes */" + total + "\r\n";
        } else {
            status = 206;
            body = resource.body.substr(start);
            extra = "Content-Range: bytes " + std::to_string(start) + "-" +
                    std::to_string(resource.body.size() - 1) + "/" + total + "\r\n";
        }
    }

    std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n" + extra;
    if (!resource.etag.empty()) reply += "ETag: " + resource.etag + "\r\n";
    if (!resource.contentType.empty()) reply += "Content-Type: " + resource.contentType + "\r\n";
    if (resource.chunked && status == 200) {
        reply += "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n" + Chunked(body);
    } else {
        reply += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
        reply += resource.cutAfter < body.size() ? body.substr(0, resource.cutAfter) : body;
    }
    if (resource.trickleMs > 0)
        Trickle(connection, reply, resource.trickleMs);
    else
        SendAll(connection, reply);
}

void HttpTestServer::Trickle(int connection, const std::string& answer, uint32_t pauseMs) {
    for (char byte : answer) {
        if (!SendAll(connection, std::string(1, byte))) return;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(pauseMs);
        while (std::chrono::steady_clock::now() < until) {
            if (m_stop.load()) return;
            pollfd p{connection, POLLIN, 0};
            char probe;
            if (::poll(&p, 1, kHoldPollMs) > 0 && ::recv(connection, &probe, 1, MSG_PEEK) <= 0) return;
        }
    }
}

} // namespace testsupport

// A small HTTP/1.1 server for the download tests, on 127.0.0.1 at a port the system picks, answering
// on a thread of its own. It serves the resources a test puts in, one request per connection, and
// records every request it read. It can send an entity tag, honour or ignore "Range: bytes=N-",
// check "If-Match" (412 on a mismatch), answer 404 for an unknown path, cut a body short of its
// announced length and send a body in chunks without a length. A request's body (by its
// Content-Length, as a POST carries it) is read and recorded with its headers; an answer can name its
// content type, wait until the test releases it, or never come (the connection is held open until the
// client gives up or the server stops). A hostile answer is given whole as raw bytes (any status line,
// headers and body, lies included), and any answer can be sent one byte at a time with a pause after
// each (a trickle, given up when the client goes). It stops when destroyed, and on its own after a long
// idle time, so a test that goes wrong never leaves it running.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class HttpTestServer {
public:
    static constexpr size_t kWholeBody = static_cast<size_t>(-1);

    struct Resource {
        std::string body;
        std::string etag;             // sent as the ETag header when not empty (quotes included)
        int status = 200;             // of a plain request
        bool honourRange = true;      // false: a range request gets 200 and the whole body
        bool chunked = false;         // no Content-Length; the body goes in chunks
        size_t cutAfter = kWholeBody; // the full length is announced, only this many body bytes sent
        std::string contentType;      // sent as Content-Type when not empty
        bool hold = false;            // answered only once Release() was called
        bool neverAnswer = false;     // read, recorded, never answered
        std::string raw;              // when not empty: the whole answer, sent as it is
        uint32_t trickleMs = 0;       // when above 0: the answer goes a byte at a time, this far apart
    };

    struct Request {
        std::string method;
        std::string target;
        std::map<std::string, std::string> headers; // names in lower case
        std::string body;                           // Content-Length bytes after the head
        std::string Header(const std::string& lowerName) const;
    };

    HttpTestServer();
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    // False when the socket could not be set up; every test should assert it.
    bool IsRunning() const { return m_listener >= 0; }
    uint16_t Port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by the path.
    std::string Url(const std::string& path) const;

    void Serve(const std::string& path, const Resource& resource);
    // Asked for a path no Serve named (on the server's thread): true with the resource to answer.
    using Source = std::function<bool(const std::string& path, Resource* resource)>;
    void SetSource(Source source);
    // For a server that outlives any test: it no longer ends itself after the idle time.
    void KeepRunningWhenIdle() { m_keepRunning.store(true); }
    std::vector<Request> Requests() const;
    size_t RequestCount() const;
    // Waits until count requests were recorded, at most timeoutMs; whether they were.
    bool WaitForRequests(size_t count, uint32_t timeoutMs) const;
    // Lets held answers go (this one and every later one).
    void Release();

private:
    void Loop();
    void Answer(int connection);
    // One byte, then the pause, until the answer is out, the client has gone or the server stops.
    void Trickle(int connection, const std::string& answer, uint32_t pauseMs);
    void Record(const Request& request);
    bool Find(const std::string& path, Resource* resource) const;

    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_released = false;
    std::map<std::string, Resource> m_resources;
    Source m_source; // guarded by m_mutex
    std::atomic<bool> m_keepRunning{false};
    std::vector<Request> m_requests;
    std::thread m_thread;
};

} // namespace testsupport

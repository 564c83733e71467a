/*
 * Lets one process publish a window by name and another find it and send it messages. Publishing
 * takes a file lock, binds a Unix socket beside it and hands that socket to one detached server
 * thread; finding probes the lock and turns the socket path into a remote handle. A post to such a
 * handle opens a connection, sends one frame and closes; the server thread checks the frame and
 * puts it into the window's ordinary queue. Both directions share one state under one mutex, which
 * is let go before frames are sent, read or delivered.
 */
#include "platform/window/Instance.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/fs/DeviceFiles.h"
#include "platform/window/MessageQueue.h"

namespace platform::window {

namespace {

constexpr const char* kThreadName = "WindowSocket";
// Marks a handle as an index into remotes, so a local handle must never have this bit set:
// PostMessage picks the route by it alone.
constexpr HWND kRemoteBit = HWND(1) << 62;
// A peer gets this long for each frame it sends, and this many frames per connection.
constexpr int kFrameWaitMs = 500;
constexpr int kMaxFramesPerConnection = 64;

// One name a window is published under. lockFd stays open as long as the entry lives, since
// closing it gives up the name; the kernel also drops the lock when the process dies.
struct Published {
    HWND window = kNoWindow;
    int lockFd = -1;
    int listenFd = -1;
    std::string socketPath;
    std::vector<uint32_t> accepted;
};

// The mutex guards every field except refused, which the server thread counts up without holding
// it.
struct Instances {
    std::mutex lock;
    std::string folderOverride;
    std::vector<Published> published;
    std::vector<int> toClose; // listening sockets the server thread closes
    // Socket paths of found windows. Entries are only appended, because a remote handle is an
    // index into this list and must go on naming the same path.
    std::vector<std::string> remotes;
    int wakeFd = -1;
    bool serving = false;
    std::atomic<uint32_t> refused{0};
};

Instances& TheInstances() {
    static Instances* instances = new Instances; // the server thread may outlive static teardown
    return *instances;
}

// Shifting by byte position gives the same order on any host: 0x534D5754 is written as 54 57 4D
// 53.
void PutLe(uint8_t* out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out[i] = uint8_t(value >> (8 * i));
}

uint64_t GetLe(const uint8_t* in, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= uint64_t(in[i]) << (8 * i);
    return value;
}

// A folder only this user may enter.
bool IsPrivateFolder(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a symbolic link to a private folder is refused too.
    if (lstat(path.c_str(), &st) != 0) return false;
    // Mode 0755 & 077 leaves 055 and fails; 0700 leaves 0 and passes.
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

std::string BaseName(const char* className, const char16_t* title) {
    // FNV-1a over the device root, the class, a separator and the title's code units: each device folder
    // is a device of its own, whose windows another device's programs neither find nor block.
    uint64_t hash = 0xCBF29CE484222325ull;
    auto mix = [&](uint8_t b) {
        hash ^= b;
        hash *= 0x100000001B3ull;
    };
    // realpath makes two spellings of one device folder give the same name; when it fails, the
    // path is hashed as written.
    const std::string root = platform::fs::DeviceRoot();
    char resolved[PATH_MAX];
    const char* device = realpath(root.c_str(), resolved) != nullptr ? resolved : root.c_str();
    for (const char* c = device; *c; ++c)
        mix(uint8_t(*c));
    // The zero byte keeps the fields apart: without it root "/d/a" with class "bc" and root
    // "/d/ab" with class "c" would hash alike.
    mix(0);
    for (const char* c = className; *c; ++c)
        mix(uint8_t(*c));
    mix(0);
    if (title)
        for (const char16_t* t = title; *t; ++t) {
            mix(uint8_t(*t));
            mix(uint8_t(*t >> 8));
        }
    char name[48];
    std::snprintf(name, sizeof name, "trovela-window-%016llx", static_cast<unsigned long long>(hash));
    return name;
}

bool Connect(const std::string& path, int* fd) {
    sockaddr_un address{};
    // The terminating zero must fit too. A path that is too long is refused, since a shortened one
    // would name another socket.
    if (path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    *fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (*fd < 0) return false;
    if (connect(*fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(*fd);
        return false;
    }
    return true;
}

// Each frame gets a connection of its own. True says only that the kernel took all the bytes; the
// other process may still refuse the frame.
bool SendFrame(HWND window, const WindowFrame& frame) {
    std::string path;
    {
        Instances& in = TheInstances();
        std::lock_guard<std::mutex> hold(in.lock);
        const size_t index = size_t(window & ~kRemoteBit);
        if (index >= in.remotes.size()) return false;
        // Copied so that the lock is free during connect and send, which can block while the other
        // side is busy.
        path = in.remotes[index];
    }
    int fd = -1;
    if (!Connect(path, &fd)) return false;
    uint8_t bytes[kFrameBytes];
    EncodeWindowFrame(frame, bytes);
    // MSG_NOSIGNAL turns a peer that has already closed into a failed send instead of a SIGPIPE,
    // which by default ends the process.
    const bool sent = send(fd, bytes, sizeof bytes, MSG_NOSIGNAL) == ssize_t(sizeof bytes);
    close(fd);
    return sent;
}

// Reads one frame's bytes from a peer within kFrameWaitMs; false at its end or when it is silent.
bool ReadFrameBytes(int fd, uint8_t* bytes) {
    size_t have = 0;
    // A stream may hand over a frame in pieces, such as 10 bytes and then 14, so reading goes on
    // until all 24 are there.
    while (have < kFrameBytes) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, kFrameWaitMs) <= 0) return false;
        const ssize_t n = read(fd, bytes + have, kFrameBytes - have);
        if (n <= 0) return false;
        have += size_t(n);
    }
    return true;
}

// Runs on the server thread without the lock, on a copy of the accepted list. A refused frame is
// counted and dropped, but the connection goes on.
void Deliver(HWND window, const std::vector<uint32_t>& accepted, const WindowFrame& frame) {
    Instances& in = TheInstances();
    if (!IsAcceptedFrame(frame, accepted.data(), accepted.size())) {
        in.refused.fetch_add(1);
        return;
    }
    if (frame.message == kRaiseFrame) {
        // Coming forward activates the window, as it does on the handheld.
        SetForegroundWindow(window);
        PostMessage(window, kWmActivate, 1, 0);
        return;
    }
    PostMessage(window, frame.message, uintptr_t(frame.wParam), intptr_t(frame.lParam));
}

void Serve(int listenFd) {
    Instances& in = TheInstances();
    const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != geteuid()) {
        in.refused.fetch_add(1);
        close(fd);
        return;
    }
    HWND window = kNoWindow;
    std::vector<uint32_t> accepted;
    {
        std::lock_guard<std::mutex> hold(in.lock);
        // The window may have been unpublished since poll returned. No entry matches then, window
        // stays kNoWindow, and the connection is closed without reading.
        for (const Published& p : in.published)
            if (p.listenFd == listenFd) {
                window = p.window;
                accepted = p.accepted;
            }
    }
    uint8_t bytes[kFrameBytes];
    for (int i = 0; window != kNoWindow && i < kMaxFramesPerConnection && ReadFrameBytes(fd, bytes); ++i) {
        WindowFrame frame;
        if (!DecodeWindowFrame(bytes, sizeof bytes, &frame)) {
            in.refused.fetch_add(1);
            // After a wrong magic the frame boundaries can't be relied on, so the rest of the
            // connection is given up.
            break;
        }
        Deliver(window, accepted, frame);
    }
    close(fd);
}

// Each pass builds its poll set anew from the published list, so a change takes effect once
// WakeServer has made poll return.
void ServerLoop() {
    pthread_setname_np(pthread_self(), kThreadName);
    Instances& in = TheInstances();
    for (;;) {
        std::vector<pollfd> fds;
        {
            std::lock_guard<std::mutex> hold(in.lock);
            // Unpublished sockets are closed here, between polls. Closed by another thread, a
            // descriptor could still be in the set being polled while its number is reused for
            // something else.
            for (int fd : in.toClose)
                close(fd);
            in.toClose.clear();
            // The eventfd must be entry 0: the code after poll takes entry 0 for the wake and the
            // rest for listening sockets.
            fds.push_back(pollfd{in.wakeFd, POLLIN, 0});
            for (const Published& p : in.published)
                fds.push_back(pollfd{p.listenFd, POLLIN, 0});
        }
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
        if (fds[0].revents & POLLIN) {
            uint64_t count;
            // Reading sets the counter back to zero, without which poll would keep returning at
            // once. Three wakes before this read cost a single pass.
            if (read(in.wakeFd, &count, sizeof count) < 0) {
            }
        }
        for (size_t i = 1; i < fds.size(); ++i)
            if (fds[i].revents & POLLIN) Serve(fds[i].fd);
    }
}

// Under the lock.
void WakeServer(Instances& in) {
    if (in.wakeFd < 0) return;
    const uint64_t one = 1;
    if (write(in.wakeFd, &one, sizeof one) < 0) {
    }
}

} // namespace

void EncodeWindowFrame(const WindowFrame& frame, uint8_t* out) {
    PutLe(out, kFrameMagic, 4);
    PutLe(out + 4, frame.message, 4);
    PutLe(out + 8, frame.wParam, 8);
    PutLe(out + 16, frame.lParam, 8);
}

// A null frame asks only whether the bytes are valid; on false, *frame is left as it was.
bool DecodeWindowFrame(const uint8_t* bytes, size_t length, WindowFrame* frame) {
    if (bytes == nullptr || length < kFrameBytes || GetLe(bytes, 4) != kFrameMagic) return false;
    if (frame) {
        frame->message = uint32_t(GetLe(bytes + 4, 4));
        frame->wParam = GetLe(bytes + 8, 8);
        frame->lParam = GetLe(bytes + 16, 8);
    }
    return true;
}

bool IsAcceptedFrame(const WindowFrame& frame, const uint32_t* accepted, size_t count) {
    if (frame.message == kRaiseFrame) return true;
    return accepted != nullptr && std::find(accepted, accepted + count, frame.message) != accepted + count;
}

// Affects later calls only: published windows and remote handles keep the full paths they were
// made with.
void SetInstanceFolder(const std::string& folder) {
    Instances& in = TheInstances();
    std::lock_guard<std::mutex> hold(in.lock);
    in.folderOverride = folder;
}

std::string InstanceFolder() {
    {
        Instances& in = TheInstances();
        std::lock_guard<std::mutex> hold(in.lock);
        // An override that fails the check gives an empty result; the default folders are not
        // tried instead.
        if (!in.folderOverride.empty()) return IsPrivateFolder(in.folderOverride) ? in.folderOverride : "";
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && IsPrivateFolder(runtime)) return runtime;
    const std::string folder = "/tmp/trovela-" + std::to_string(geteuid());
    // The result is ignored because mkdir also fails when the folder exists already; the check
    // that follows decides.
    mkdir(folder.c_str(), 0700);
    return IsPrivateFolder(folder) ? folder : "";
}

bool PublishWindow(HWND window, const char* className, const char16_t* title, const uint32_t* accepted,
                   size_t count) {
    if (className == nullptr || !IsWindow(window)) return false;
    const std::string folder = InstanceFolder();
    if (folder.empty()) return false;
    const std::string base = folder + "/" + BaseName(className, title);
    Published p;
    p.window = window;
    p.socketPath = base + ".sock";
    p.accepted.assign(accepted, accepted + (accepted ? count : 0));
    sockaddr_un address{};
    if (p.socketPath.size() >= sizeof address.sun_path) return false;
    p.lockFd = open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (p.lockFd < 0) return false;
    // The lock belongs to this opening of the file, so a second publish under the same name fails
    // even within one process.
    if (flock(p.lockFd, LOCK_EX | LOCK_NB) != 0) {
        close(p.lockFd);
        return false;
    }
    // Holding the lock, a socket left by a copy that died is ours to replace.
    unlink(p.socketPath.c_str());
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, p.socketPath.c_str(), p.socketPath.size() + 1);
    p.listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The mode is set before listen, so nobody can connect while the socket still has the mode
    // bind gave it.
    if (p.listenFd < 0 || bind(p.listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        chmod(p.socketPath.c_str(), 0600) != 0 || listen(p.listenFd, 8) != 0) {
        if (p.listenFd >= 0) close(p.listenFd);
        unlink(p.socketPath.c_str());
        close(p.lockFd);
        return false;
    }
    Instances& in = TheInstances();
    std::lock_guard<std::mutex> hold(in.lock);
    in.published.push_back(std::move(p));
    if (!in.serving) {
        // The thread polls wakeFd from its first pass, so it is created before the thread starts.
        // That pass waits for the lock held here.
        in.wakeFd = eventfd(0, EFD_CLOEXEC);
        in.serving = true;
        std::thread(ServerLoop).detach();
    }
    WakeServer(in);
    return true;
}

// Removes every name the window is published under. The lock file stays on disk: deleting it could
// let two processes each lock a different file of the same name.
void UnpublishWindow(HWND window) {
    Instances& in = TheInstances();
    std::lock_guard<std::mutex> hold(in.lock);
    for (auto it = in.published.begin(); it != in.published.end();) {
        if (it->window != window) {
            ++it;
            continue;
        }
        // The name goes before the lock does, so a copy starting now never meets our socket.
        unlink(it->socketPath.c_str());
        close(it->lockFd);
        in.toClose.push_back(it->listenFd);
        it = in.published.erase(it);
    }
    WakeServer(in);
}

HWND FindPublishedWindow(const char* className, const char16_t* title) {
    if (className == nullptr) return kNoWindow;
    const std::string folder = InstanceFolder();
    if (folder.empty()) return kNoWindow;
    const std::string base = folder + "/" + BaseName(className, title);
    // Without O_CREAT a name nobody has published leaves no file behind and is simply not found.
    const int fd = open((base + ".lock").c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return kNoWindow;
    // Only a lock held through another opening of the file counts as a live publisher. That
    // includes this process, whose own published windows are found as remote ones.
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd); // also lets go of the lock when we took it
    if (!held) return kNoWindow;
    Instances& in = TheInstances();
    std::lock_guard<std::mutex> hold(in.lock);
    const std::string path = base + ".sock";
    auto found = std::find(in.remotes.begin(), in.remotes.end(), path);
    if (found == in.remotes.end()) found = in.remotes.insert(in.remotes.end(), path);
    // The third path found has index 2 and gets the handle (1 << 62) | 2; SendFrame masks the bit
    // off to get 2 back. Finding the same name again gives the same handle.
    return kRemoteBit | HWND(found - in.remotes.begin());
}

bool IsRemoteWindow(HWND window) {
    return (window & kRemoteBit) != 0;
}

bool PostToRemoteWindow(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // Message 0 is turned down because in a frame that number means raise.
    if (!IsRemoteWindow(window) || message == kRaiseFrame) return false;
    return SendFrame(window, WindowFrame{message, uint64_t(wParam), uint64_t(lParam)});
}

bool RaiseRemoteWindow(HWND window) {
    if (!IsRemoteWindow(window)) return false;
    return SendFrame(window, WindowFrame{kRaiseFrame, 0, 0});
}

uint32_t RefusedFrames() {
    return TheInstances().refused.load();
}

} // namespace platform::window

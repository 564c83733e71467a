/*
 * Keeps three separate pieces of process-wide state, each behind its own mutex: the record of
 * shell calls, the card watcher and the route for termination signals. The watcher and the route
 * start a detached thread on first successful use; each thread sleeps in poll and turns what the
 * kernel reports into posted messages. A card event goes from inotify through WatchLoop and Notify
 * to the registered windows. A signal goes from OnSignal through a pipe to SignalLoop, which posts
 * the close and then holds the process to a deadline until StopRoutingTerminationSignals withdraws
 * it.
 */
#include "platform/window/Shell.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/fs/DeviceFiles.h"
#include "platform/window/MessageQueue.h"

namespace platform::window {

namespace {

// Linux limits a thread name to 15 characters and the terminator; with a longer one
// pthread_setname_np fails and the thread keeps its old name.
constexpr const char* kNotifyThreadName = "ShellNotify";
constexpr const char* kSignalThreadName = "ShellSignals";
// How long an orderly end after a termination signal may take before the process ends without it: a
// window whose loop no longer answers must still go when asked.
constexpr int kOrderlyEndMs = 10000;
// The status of an end that did not wait for the window: the shell's "killed by the signal".
constexpr int kSignalStatusBase = 128;

struct ShellState {
    std::mutex lock;
    ShellRecord record;
};

// The object is not destroyed at exit, so a call made during static teardown still finds a live
// mutex.
ShellState& TheShell() {
    static ShellState* shell = new ShellState;
    return *shell;
}

// Copies the terminator too: "ab" gives n = 2 and an array of 3. The copy belongs to the caller
// and needs delete[]; null stays null, so an absent path differs from an empty one.
char16_t* CopyText(const char16_t* text) {
    if (text == nullptr) return nullptr;
    size_t n = 0;
    while (text[n])
        ++n;
    char16_t* copy = new char16_t[n + 1];
    std::copy(text, text + n + 1, copy);
    return copy;
}

// Folds ASCII letters only, whatever the locale: 'S' (83) becomes 115 and equals 's', while bytes
// above 127 must match exactly.
bool SameNameIgnoringCase(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        if (fold(uint8_t(a[i])) != fold(uint8_t(b[i]))) return false;
    }
    return true;
}

// The storage-card watcher.
struct Registration {
    HWND window;
    uint32_t message;
    uint32_t mask;
};

struct Watcher {
    std::mutex lock;
    std::vector<Registration> registrations; // lock
    int inotifyFd = -1;
    int wakeFd = -1;
    bool running = false;
};

Watcher& TheWatcher() {
    static Watcher* watcher = new Watcher; // its thread may outlive static teardown
    return *watcher;
}

// Posts one event to the windows whose mask has its bit. The path is a backslash and the folder's
// name as it stands on disk, which may differ in case from the card's name in the settings.
void Notify(uint32_t eventId, const std::string& card) {
    std::u16string path = u"\\";
    for (unsigned char c : card)
        path.push_back(char16_t(c)); // card names are the settings' ASCII names
    std::vector<Registration> targets;
    {
        Watcher& w = TheWatcher();
        std::lock_guard<std::mutex> hold(w.lock);
        // Copying the list lets the posting run without the lock. The price is that a window
        // deregistered just after the copy can still be sent this event.
        targets = w.registrations;
    }
    for (const Registration& r : targets) {
        if ((r.mask & eventId) == 0) continue;
        // Each target gets a notice of its own because each receiver frees what it gets; a shared
        // one would be freed twice.
        FileChangeNotice* notice = MakeFileChangeNotice(eventId, path.c_str(), nullptr);
        if (!PostMessage(r.window, r.message, 0, reinterpret_cast<intptr_t>(notice)))
            FreeFileChangeNotice(notice);
    }
}

// Runs until the process ends. It uses the descriptors without the lock, which works because
// RegisterFileChangeNotify sets them before it starts the thread and leaves them alone afterwards.
void WatchLoop() {
    pthread_setname_np(pthread_self(), kNotifyThreadName);
    Watcher& w = TheWatcher();
    // The records are read in place through a cast, so the buffer needs the alignment of
    // inotify_event. One read can return several records.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{w.inotifyFd, POLLIN, 0}, {w.wakeFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents & POLLIN) {
            uint64_t count;
            if (read(w.wakeFd, &count, sizeof count) < 0) {
            }
        }
        if ((fds[0].revents & POLLIN) == 0) continue;
        const ssize_t n = read(w.inotifyFd, buffer, sizeof buffer);
        if (n <= 0) continue;
        const std::vector<std::string> cards = platform::fs::StorageCards();
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Steps on before the checks, so that every continue below reaches the next record.
            // len counts the name with its padding: a 16-byte header with len 16 moves at by 32.
            at += ssize_t(sizeof(inotify_event) + event->len);
            // A plain file that bears a card's name is not a card. A len of 0 means that the
            // record carries no name, as when the kernel reports a queue overflow.
            if ((event->mask & IN_ISDIR) == 0 || event->len == 0 || at > n) continue;
            const char* name = event->name;
            const bool known = std::any_of(cards.begin(), cards.end(), [&](const std::string& card) {
                return SameNameIgnoringCase(card, name);
            });
            if (!known) continue;
            // A rename within the root comes as two records, the old name moved from and the new
            // one moved to. Renaming "tmp" to a card's name therefore gives just the "added"
            // notice.
            if (event->mask & (IN_CREATE | IN_MOVED_TO)) Notify(kShcneDriveAdded, name);
            if (event->mask & (IN_DELETE | IN_MOVED_FROM)) Notify(kShcneDriveRemoved, name);
        }
    }
}

// Termination signals.
struct SignalRoute {
    // Atomic, like closing, because SignalLoop reads it without taking the lock.
    std::atomic<HWND> window{kNoWindow};
    // While routed: a signal has asked the window to close and the window has not yet given the route up.
    std::atomic<bool> closing{false};
    int pipe[2] = {-1, -1};
    // started covers the pipe and the thread, which are made once and outlast a route; routed
    // covers the installed handlers and changes with every route and stop.
    bool started = false;
    bool routed = false;
    struct sigaction previousTerm {};
    struct sigaction previousInt {};
    std::mutex lock;
};

// RouteTerminationSignals calls this before it installs OnSignal, so the handler finds the object
// already built and does not allocate.
SignalRoute& TheRoute() {
    static SignalRoute* route = new SignalRoute;
    return *route;
}

// Sends the signal's number as one byte, 15 for SIGTERM. errno is put back because the handler may
// interrupt code that is about to read it.
void OnSignal(int signal) {
    // Only a write is safe here; the route's thread posts.
    const int saved = errno;
    const char byte = char(signal);
    if (write(TheRoute().pipe[1], &byte, 1) < 0) {
    }
    errno = saved;
}

void SignalLoop() {
    pthread_setname_np(pthread_self(), kSignalThreadName);
    SignalRoute& r = TheRoute();
    char byte;
    int lastSignal = SIGTERM;
    for (;;) {
        // Once a close is asked, the wait is bounded: a second signal, or a window that has not ended its
        // loop in time, ends the process here.
        const bool closing = r.closing.load();
        pollfd readable{r.pipe[0], POLLIN, 0};
        const int ready = poll(&readable, 1, closing ? kOrderlyEndMs : -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            // StopRoutingTerminationSignals clears closing without waking this poll. A wait that
            // runs out after the route was given up in time must therefore go back to waiting, not
            // end the process.
            if (!r.closing.load()) continue;
            std::fprintf(stderr, "%s: the window did not end within %d s of the signal; ending now\n",
                         program_invocation_short_name, kOrderlyEndMs / 1000);
            // _exit skips exit handlers and static destructors, which could block on the window's
            // stuck thread. SIGTERM gives 128 + 15 = 143, SIGINT 130.
            _exit(kSignalStatusBase + lastSignal);
        }
        const ssize_t n = read(r.pipe[0], &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        lastSignal = byte;
        // Both values count: the local one says that a close was pending before this wait, the
        // fresh one that it was not withdrawn meanwhile. A signal for a later route thus counts as
        // a first one.
        if (closing && r.closing.load()) {
            std::fprintf(stderr, "%s: asked again to end; ending now\n", program_invocation_short_name);
            _exit(kSignalStatusBase + lastSignal);
        }
        const HWND window = r.window.load();
        if (window == kNoWindow) continue;
        // Set before the post: the window may close and stop the route at once on its own thread,
        // and a store made after that would leave a deadline running with no route.
        r.closing.store(true);
        PostMessage(window, kWmClose, 0, 0);
    }
}

} // namespace

bool SHFullScreen(HWND window, uint32_t flags) {
    if (!IsWindow(window)) return false;
    ShellState& s = TheShell();
    std::lock_guard<std::mutex> hold(s.lock);
    ++s.record.fullScreenCalls;
    s.record.lastFullScreenFlags = flags;
    return true;
}

bool SHSipPreference(HWND, int32_t preference) {
    ShellState& s = TheShell();
    std::lock_guard<std::mutex> hold(s.lock);
    ++s.record.sipCalls;
    s.record.lastSipPreference = preference;
    return true;
}

void SHIdleTimerResetEx(uint32_t) {
    ShellState& s = TheShell();
    std::lock_guard<std::mutex> hold(s.lock);
    ++s.record.idleResets;
}

// An operation above kNimDelete is refused and not counted. A modify shows the icon even without
// an earlier add, and a delete keeps the last data in the record.
bool ShellNotifyIcon(uint32_t operation, const TrayIconData& data) {
    if (operation > kNimDelete) return false;
    ShellState& s = TheShell();
    std::lock_guard<std::mutex> hold(s.lock);
    ++s.record.trayCalls;
    s.record.lastTrayOperation = operation;
    if (operation == kNimDelete) {
        s.record.trayShown = false;
        return true;
    }
    s.record.trayShown = true;
    s.record.tray = data;
    // Ends the text whatever the caller passed; a tip that fills all 64 places loses its last
    // character.
    s.record.tray.tip[63] = 0;
    return true;
}

ShellRecord CurrentShellRecord() {
    ShellState& s = TheShell();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.record;
}

void ResetShellRecord() {
    ShellState& s = TheShell();
    std::lock_guard<std::mutex> hold(s.lock);
    s.record = ShellRecord{};
}

FileChangeNotice* MakeFileChangeNotice(uint32_t eventId, const char16_t* item1, const char16_t* item2) {
    auto* notice = new FileChangeNotice;
    notice->eventId = eventId;
    notice->item1 = CopyText(item1);
    notice->item2 = CopyText(item2);
    return notice;
}

void FreeFileChangeNotice(FileChangeNotice* notice) {
    if (notice == nullptr) return;
    delete[] notice->item1;
    delete[] notice->item2;
    delete notice;
}

// The lock is held through the start, so two first callers cannot start two threads. A failed
// start leaves running false, and the next call tries again.
bool RegisterFileChangeNotify(HWND window, uint32_t message, uint32_t eventMask) {
    if (!IsWindow(window)) return false;
    Watcher& w = TheWatcher();
    std::lock_guard<std::mutex> hold(w.lock);
    if (!w.running) {
        w.inotifyFd = inotify_init1(IN_CLOEXEC);
        if (w.inotifyFd < 0) return false;
        const std::string root = platform::fs::DeviceRoot();
        // IN_ONLYDIR makes this fail when the root is not a directory.
        if (inotify_add_watch(w.inotifyFd, root.c_str(),
                              IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR) < 0) {
            close(w.inotifyFd);
            w.inotifyFd = -1;
            return false;
        }
        w.wakeFd = eventfd(0, EFD_CLOEXEC);
        w.running = true;
        std::thread(WatchLoop).detach();
    }
    auto it = std::find_if(w.registrations.begin(), w.registrations.end(),
                           [&](const Registration& r) { return r.window == window; });
    if (it != w.registrations.end())
        *it = Registration{window, message, eventMask};
    else
        w.registrations.push_back(Registration{window, message, eventMask});
    return true;
}

bool DeregisterFileChangeNotify(HWND window) {
    Watcher& w = TheWatcher();
    std::lock_guard<std::mutex> hold(w.lock);
    auto it = std::find_if(w.registrations.begin(), w.registrations.end(),
                           [&](const Registration& r) { return r.window == window; });
    if (it == w.registrations.end()) return false;
    w.registrations.erase(it);
    return true;
}

// The order matters: the pipe and the window are in place before the handlers, so the first signal
// caught has somewhere to go.
bool RouteTerminationSignals(HWND window) {
    SignalRoute& r = TheRoute();
    std::lock_guard<std::mutex> hold(r.lock);
    if (!r.started) {
        if (pipe2(r.pipe, O_CLOEXEC) != 0) return false;
        r.started = true;
        std::thread(SignalLoop).detach();
    }
    r.window.store(window);
    // The previous handlers are saved on the first route only. Saving them again would store
    // OnSignal as the previous one, and stopping could no longer bring back the real ones.
    if (!r.routed) {
        struct sigaction action {};
        action.sa_handler = &OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, &r.previousTerm);
        sigaction(SIGINT, &action, &r.previousInt);
        r.routed = true;
    }
    return true;
}

// Handlers go back first, so that no new signal enters the pipe while the route is cleared.
// Clearing closing cancels a pending deadline; the thread and the pipe stay for the next route.
void StopRoutingTerminationSignals() {
    SignalRoute& r = TheRoute();
    std::lock_guard<std::mutex> hold(r.lock);
    if (!r.routed) return;
    sigaction(SIGTERM, &r.previousTerm, nullptr);
    sigaction(SIGINT, &r.previousInt, nullptr);
    r.routed = false;
    r.window.store(kNoWindow);
    r.closing.store(false);
}

} // namespace platform::window

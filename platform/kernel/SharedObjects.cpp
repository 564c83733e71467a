#include "platform/kernel/SharedObjects.h"

#include <fcntl.h>
#include <pthread.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "platform/kernel/WaitObjects.h"

namespace platform {

namespace {

constexpr mode_t kSharedMode = 0600;
// Tells a fully initialised segment from one its creator is still setting up.
constexpr uint32_t kReadyMagic = 0x5348524Fu;
// The header is padded so that the payload starts on a cache line.
constexpr size_t kHeaderBytes = 128;
// How long an opener waits for a creator in another process to finish setting a segment up, and how
// often it looks.
constexpr int kSetupPolls = 2000;
constexpr long kSetupPollNs = 1000000;
// Rounds of create-or-open: a round is lost only when another process removes the name meanwhile.
constexpr int kOpenRounds = 16;
constexpr size_t kMaxObjectNameBytes = 255;

struct SegmentHeader {
    std::atomic<uint32_t> ready;
    uint32_t opens;
    uint32_t removed;
    pthread_mutex_t guard;
};
static_assert(sizeof(SegmentHeader) <= kHeaderBytes, "segment header outgrew its padding");
static_assert(std::atomic<uint32_t>::is_always_lock_free, "shared atomics must be lock free");

void PollPause() {
    timespec ts{0, kSetupPollNs};
    nanosleep(&ts, nullptr);
}

bool InitSharedMutex(pthread_mutex_t* m, bool recursive) {
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) return false;
    bool ok =
        pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0 &&
        pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
        pthread_mutexattr_settype(&attr, recursive ? PTHREAD_MUTEX_RECURSIVE : PTHREAD_MUTEX_NORMAL) == 0 &&
        pthread_mutex_init(m, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
    return ok;
}

// A lock result of EOWNERDEAD means we own the mutex but its last owner died inside; the guard's few
// fields are always left consistent, so it is simply marked usable again.
int LockRobust(pthread_mutex_t* m) {
    int rc = pthread_mutex_lock(m);
    if (rc == EOWNERDEAD) {
        pthread_mutex_consistent(m);
        rc = 0;
    }
    return rc;
}

timespec DeadlineAfter(clockid_t clock, uint32_t ms) {
    timespec ts{};
    clock_gettime(clock, &ts);
    ts.tv_sec += ms / 1000;
    ts.tv_nsec += long(ms % 1000) * 1000000L;
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    return ts;
}

bool IsSafeNameByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

using PayloadInit = bool (*)(void* payload, const void* context);

} // namespace

bool SharedObjectName(const char* kind, const char* name, char* out, size_t cap) {
    if (name == nullptr || std::strlen(name) > kMaxSharedNameBytes) return false;
    int n = std::snprintf(out, cap, "/trovela-%u-%s-", unsigned(geteuid()), kind);
    if (n < 0 || size_t(n) >= cap) return false;
    size_t at = size_t(n);
    static const char kHex[] = "0123456789ABCDEF";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        if (at + 4 > cap) return false;
        if (IsSafeNameByte(*p)) {
            out[at++] = char(*p);
        } else {
            out[at++] = '%';
            out[at++] = kHex[*p >> 4];
            out[at++] = kHex[*p & 15];
        }
    }
    out[at] = '\0';
    return at <= kMaxObjectNameBytes;
}

// One mapped object: the header that counts its openers, then the payload of the kind that uses it.
class SharedSegment {
public:
    static SharedSegment* Open(const char* kind, const char* name, size_t payloadBytes, PayloadInit init,
                               const void* context) {
        SharedSegment* s = new (std::nothrow) SharedSegment;
        if (s == nullptr) return nullptr;
        s->m_total = kHeaderBytes + payloadBytes;
        bool ok = (name == nullptr || name[0] == '\0') ? s->CreateAnonymous(init, context)
                                                       : s->OpenNamed(kind, name, init, context);
        if (!ok) {
            delete s;
            return nullptr;
        }
        return s;
    }

    ~SharedSegment() {
        if (m_base == nullptr) return;
        if (m_named) {
            SegmentHeader* h = Header();
            if (LockRobust(&h->guard) == 0) {
                if (--h->opens == 0) {
                    h->removed = 1;
                    shm_unlink(m_name);
                }
                pthread_mutex_unlock(&h->guard);
            }
        }
        munmap(m_base, m_total);
        if (m_fd >= 0) close(m_fd);
    }

    void* Payload() const { return static_cast<char*>(m_base) + kHeaderBytes; }

private:
    SharedSegment() = default;
    SegmentHeader* Header() const { return static_cast<SegmentHeader*>(m_base); }

    bool Map(int fd) {
        int flags = fd < 0 ? MAP_SHARED | MAP_ANONYMOUS : MAP_SHARED;
        void* p = mmap(nullptr, m_total, PROT_READ | PROT_WRITE, flags, fd, 0);
        if (p == MAP_FAILED) return false;
        m_base = p;
        return true;
    }

    bool Initialise(PayloadInit init, const void* context) {
        SegmentHeader* h = new (m_base) SegmentHeader;
        h->opens = 1;
        h->removed = 0;
        if (!InitSharedMutex(&h->guard, false)) return false;
        if (init && !init(Payload(), context)) return false;
        h->ready.store(kReadyMagic, std::memory_order_release);
        return true;
    }

    bool CreateAnonymous(PayloadInit init, const void* context) {
        return Map(-1) && Initialise(init, context);
    }

    bool OpenNamed(const char* kind, const char* name, PayloadInit init, const void* context) {
        if (!SharedObjectName(kind, name, m_name, sizeof m_name)) return false;
        m_named = true;
        for (int round = 0; round < kOpenRounds; ++round) {
            int fd = shm_open(m_name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kSharedMode);
            if (fd >= 0) return CreateNew(fd, init, context);
            if (errno != EEXIST) return false;
            fd = shm_open(m_name, O_RDWR | O_CLOEXEC, 0);
            if (fd < 0) {
                if (errno == ENOENT) continue; // removed between our two calls
                return false;
            }
            int joined = JoinExisting(fd);
            if (joined > 0) return true;
            if (joined < 0) return false;
        }
        return false;
    }

    bool CreateNew(int fd, PayloadInit init, const void* context) {
        m_fd = fd;
        if (ftruncate(fd, off_t(m_total)) != 0 || !Map(fd) || !Initialise(init, context)) {
            // Nobody can have joined a segment that never became ready.
            shm_unlink(m_name);
            m_named = false;
            return false;
        }
        return true;
    }

    // 1 joined, 0 the segment was being removed (try again), -1 refused.
    int JoinExisting(int fd) {
        struct stat st {};
        // An object that another user made, or that others may write, could be forged: refuse it.
        if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
            close(fd);
            return -1;
        }
        for (int i = 0; st.st_size == 0 && i < kSetupPolls; ++i) {
            PollPause();
            if (fstat(fd, &st) != 0) break;
        }
        if (st.st_size < off_t(m_total)) {
            close(fd);
            return -1;
        }
        if (!Map(fd)) {
            close(fd);
            return -1;
        }
        m_fd = fd;
        SegmentHeader* h = Header();
        for (int i = 0; h->ready.load(std::memory_order_acquire) != kReadyMagic && i < kSetupPolls; ++i)
            PollPause();
        if (h->ready.load(std::memory_order_acquire) != kReadyMagic || LockRobust(&h->guard) != 0)
            return Abandon(-1);
        if (h->removed) {
            pthread_mutex_unlock(&h->guard);
            return Abandon(0);
        }
        ++h->opens;
        pthread_mutex_unlock(&h->guard);
        return 1;
    }

    int Abandon(int result) {
        munmap(m_base, m_total);
        m_base = nullptr;
        close(m_fd);
        m_fd = -1;
        return result;
    }

    char m_name[kMaxObjectNameBytes + 1] = {};
    bool m_named = false;
    int m_fd = -1;
    void* m_base = nullptr;
    size_t m_total = 0;
};

// --- shared memory ---------------------------------------------------------------------------------

SharedMemory* SharedMemory::Open(const char* name, size_t size) {
    SharedSegment* segment = SharedSegment::Open("mem", name, size, nullptr, nullptr);
    if (segment == nullptr) return nullptr;
    SharedMemory* m = new (std::nothrow) SharedMemory(segment, size);
    if (m == nullptr) delete segment;
    return m;
}

SharedMemory::~SharedMemory() {
    delete m_segment;
}

void* SharedMemory::View() const {
    return m_segment->Payload();
}

// --- mutex -----------------------------------------------------------------------------------------

namespace {

bool InitMutexPayload(void* payload, const void*) {
    return InitSharedMutex(new (payload) pthread_mutex_t, true);
}

} // namespace

SharedMutex* SharedMutex::Create(const char* name) {
    SharedSegment* segment =
        SharedSegment::Open("mutex", name, sizeof(pthread_mutex_t), &InitMutexPayload, nullptr);
    if (segment == nullptr) return nullptr;
    SharedMutex* m = new (std::nothrow) SharedMutex(segment);
    if (m == nullptr) delete segment;
    return m;
}

SharedMutex::~SharedMutex() {
    delete m_segment;
}

uint32_t SharedMutex::Wait(uint32_t timeoutMs) {
    pthread_mutex_t* m = static_cast<pthread_mutex_t*>(m_segment->Payload());
    int rc;
    if (timeoutMs == 0) {
        rc = pthread_mutex_trylock(m);
    } else if (timeoutMs == kInfinite) {
        rc = pthread_mutex_lock(m);
    } else {
        timespec deadline = DeadlineAfter(CLOCK_REALTIME, timeoutMs);
        rc = pthread_mutex_timedlock(m, &deadline);
    }
    switch (rc) {
    case 0:
        return kWaitObject0;
    case EOWNERDEAD:
        // Owned now; the caller is told that the guarded data may be inconsistent.
        pthread_mutex_consistent(m);
        return kWaitAbandoned0;
    case EBUSY:
    case ETIMEDOUT:
        return kWaitTimeout;
    default:
        return kWaitFailed;
    }
}

bool SharedMutex::Release() {
    return pthread_mutex_unlock(static_cast<pthread_mutex_t*>(m_segment->Payload())) == 0;
}

// --- event -----------------------------------------------------------------------------------------

namespace {

// The event is two words in the segment and a futex on the second: no lock or condition variable is
// shared, since a process-shared condition variable whose waiter died (a test process ended, a client
// killed) can hold a later signal for ever, and the mutex with it. `set` is the state; `wakes` counts the
// sets, so that a waiter that read it before a set sees the change and does not sleep through it.
struct EventPayload {
    std::atomic<uint32_t> set;
    std::atomic<uint32_t> wakes;
    uint32_t manualReset;
};
static_assert(std::atomic<uint32_t>::is_always_lock_free && sizeof(std::atomic<uint32_t>) == sizeof(uint32_t),
              "the futex word must be a plain 32-bit word");

// Process-shared futex calls (no private flag: the word lives in a mapping other processes share).
long FutexWait(std::atomic<uint32_t>* word, uint32_t expected, const timespec* relative) {
    return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT, expected, relative, nullptr, 0);
}

void FutexWake(std::atomic<uint32_t>* word, int count) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE, count, nullptr, nullptr, 0);
}

bool InitEventPayload(void* payload, const void* context) {
    EventPayload* e = new (payload) EventPayload;
    e->set.store(0);
    e->wakes.store(0);
    e->manualReset = *static_cast<const bool*>(context) ? 1 : 0;
    return true;
}

// Takes the state as a wait would: a manual-reset event stays set, an auto-reset one is reset by the
// one waiter that takes it.
bool TakeEvent(EventPayload* e) {
    if (e->manualReset) return e->set.load() != 0;
    uint32_t expected = 1;
    return e->set.compare_exchange_strong(expected, 0);
}

int64_t MonotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace

SharedEvent* SharedEvent::Create(bool manualReset, const char* name) {
    SharedSegment* segment =
        SharedSegment::Open(kKind, name, sizeof(EventPayload), &InitEventPayload, &manualReset);
    if (segment == nullptr) return nullptr;
    SharedEvent* e = new (std::nothrow) SharedEvent(segment);
    if (e == nullptr) delete segment;
    return e;
}

SharedEvent::~SharedEvent() {
    delete m_segment;
}

void SharedEvent::Set() {
    EventPayload* e = static_cast<EventPayload*>(m_segment->Payload());
    e->set.store(1);
    e->wakes.fetch_add(1);
    FutexWake(&e->wakes, e->manualReset ? INT32_MAX : 1);
}

void SharedEvent::Reset() {
    EventPayload* e = static_cast<EventPayload*>(m_segment->Payload());
    e->set.store(0);
}

uint32_t SharedEvent::Wait(uint32_t timeoutMs) {
    EventPayload* e = static_cast<EventPayload*>(m_segment->Payload());
    const int64_t deadline = timeoutMs == kInfinite ? 0 : MonotonicMs() + timeoutMs;
    for (;;) {
        const uint32_t seen = e->wakes.load();
        if (TakeEvent(e)) return kWaitObject0;
        timespec relative{};
        const timespec* limit = nullptr;
        if (timeoutMs != kInfinite) {
            const int64_t left = deadline - MonotonicMs();
            if (left <= 0) return kWaitTimeout;
            relative.tv_sec = time_t(left / 1000);
            relative.tv_nsec = long(left % 1000) * 1000000L;
            limit = &relative;
        }
        // A set between the load above and this call changed the word: the call returns at once.
        if (FutexWait(&e->wakes, seen, limit) != 0 && errno != EAGAIN && errno != EINTR && errno != ETIMEDOUT)
            return kWaitFailed;
    }
}

} // namespace platform

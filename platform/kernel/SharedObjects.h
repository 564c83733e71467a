// Kernel objects that several processes open by name: shared memory, a mutex and an event. Each lives in
// a POSIX shared-memory object (mode 0600, this user's only) that holds process-shared primitives. A
// name given by a caller becomes one escaped component of our own object name, so it cannot reach any
// other object or path. A null or empty name gives an object that no other process can open (it is still
// shared with children forked after its creation). The last close of a name removes the object.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Longest caller name, in bytes before escaping, that an object may carry.
constexpr size_t kMaxSharedNameBytes = 160;

class SharedSegment;

class SharedMemory {
public:
    // Creates the region with size zeroed bytes, or opens the existing one of that name. Null when the
    // name is too long, the system refuses, or an existing region is smaller than size, belongs to
    // another user or is open to other users.
    static SharedMemory* Open(const char* name, size_t size);
    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    void* View() const;
    size_t Size() const { return m_size; }

private:
    SharedMemory(SharedSegment* segment, size_t size) : m_segment(segment), m_size(size) {}
    SharedSegment* m_segment;
    size_t m_size;
};

// A mutex owned by one thread at a time and re-entrant for it, as the handheld's kernel mutex.
class SharedMutex {
public:
    // Created not owned; null on failure.
    static SharedMutex* Create(const char* name);
    ~SharedMutex();
    SharedMutex(const SharedMutex&) = delete;
    SharedMutex& operator=(const SharedMutex&) = delete;

    // kWaitObject0 when owned; kWaitAbandoned0 when owned after its previous owner died holding it (the
    // data it guards may be half written); kWaitTimeout; kWaitFailed. Only the first two grant the mutex.
    uint32_t Wait(uint32_t timeoutMs);
    // Gives up one level of ownership; false when the caller does not own it.
    bool Release();

private:
    explicit SharedMutex(SharedSegment* segment) : m_segment(segment) {}
    SharedSegment* m_segment;
};

class SharedEvent {
public:
    // The kind part of its system name (SharedObjectName). It names the layout too: segments of an
    // earlier layout are never opened as this one.
    static constexpr const char* kKind = "evt";
    // Created not signalled. When the name exists already, the existing event (with the reset kind it
    // was created with) is opened. Null on failure.
    static SharedEvent* Create(bool manualReset, const char* name);
    ~SharedEvent();
    SharedEvent(const SharedEvent&) = delete;
    SharedEvent& operator=(const SharedEvent&) = delete;

    void Set();
    void Reset();
    // kWaitObject0 (an auto-reset event is then reset), kWaitTimeout or kWaitFailed.
    uint32_t Wait(uint32_t timeoutMs);

private:
    explicit SharedEvent(SharedSegment* segment) : m_segment(segment) {}
    SharedSegment* m_segment;
};

// The system name ("/trovela-<uid>-<kind>-<escaped name>") under which an object of that kind lives;
// false when it does not fit in cap bytes or the name is too long. Every byte outside [A-Za-z0-9._-]
// is escaped as %XX, so '/' can never start a new path component.
bool SharedObjectName(const char* kind, const char* name, char* out, size_t cap);

} // namespace platform

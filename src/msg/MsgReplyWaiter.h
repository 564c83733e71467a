// An object that waits for one reply message: a request resets it (a new request number, the event
// cleared, the old reply dropped), the handler it embeds is attached to the options table for the ids
// it expects, and a connection thread hands it each such message; the one its Matches accepts is kept
// as a copy and the event is set. The requesting thread waits on the event and then reads the copy.
//
// Subclasses decide which message is the reply (Matches runs under the waiter's lock, so it may read
// the request number). A subclass that attached its handler detaches it in its own destructor, before
// the base goes: the options table's detach waits for a running dispatch of that id to end.
//
// Threads: Reset, OnMessage, CopyReply and RequestNumber take the waiter's lock; Wait does not.
#pragma once

#include <cstdint>

#include "dqorutil/CritSectionLock.h"
#include "msg/MsgOptions.h"
#include "platform/kernel/WaitObjects.h"

class MsgReplyWaiter;

// What the options table holds: each message it is handed goes to its waiter's OnMessage.
class MsgReplyHandler final : public MsgHandler {
public:
    explicit MsgReplyHandler(MsgReplyWaiter& owner) : m_owner(owner) {}
    int OnMessage(const uint8_t* message, uint32_t length) override;

private:
    MsgReplyWaiter& m_owner;
};

// Results of Wait.
constexpr int kReplyArrived = 1;
constexpr int kReplyTimedOut = 0;
constexpr int kReplyWaitFailed = -1;

class MsgReplyWaiter {
public:
    MsgReplyWaiter();
    virtual ~MsgReplyWaiter();
    MsgReplyWaiter(const MsgReplyWaiter&) = delete;
    MsgReplyWaiter& operator=(const MsgReplyWaiter&) = delete;

    // A new request: the number raised, OnReset, the event cleared, the stored copy freed.
    void Reset();
    // A message from a connection thread: kept (replacing an older copy) and the event set when Matches
    // takes it; a copy that cannot be made leaves length 0, the event still set. 1 taken, 0 not.
    int OnMessage(const uint8_t* message, uint32_t length);
    // kReplyArrived, kReplyTimedOut or kReplyWaitFailed.
    int Wait(uint32_t timeoutMs);
    uint32_t RequestNumber();
    // A copy of the stored reply for the caller (free it with ProgramFree) and its length; null when
    // none is stored or memory fails.
    uint8_t* CopyReply(uint32_t* length);
    MsgHandler* Handler() { return &m_handler; }

protected:
    virtual void OnReset() {}
    // The base takes every message.
    virtual bool Matches(const uint8_t* message, uint32_t length);
    // The number a reply must echo; read under the lock (Matches runs under it).
    uint32_t m_requestNumber = 0;

private:
    CritSectionLock m_lock;
    platform::KernelEvent m_event{true, false};
    uint8_t* m_copy = nullptr;
    uint32_t m_copyLength = 0;
    MsgReplyHandler m_handler{*this};
};

// The SDK core's waiter: the reply is the first message of one id, whatever it holds.
class MsgIdWaiter : public MsgReplyWaiter {
public:
    explicit MsgIdWaiter(uint32_t id) : m_id(id) {}

protected:
    bool Matches(const uint8_t* message, uint32_t length) override;

private:
    const uint32_t m_id;
};

/*
 * Moves one reply from the thread that receives it to the thread that waits for it. OnMessage
 * stores a private copy and sets the event, and CopyReply hands out a second copy that outlives
 * the next Reset. Call Reset before sending a request, since it would wipe a reply that came in
 * earlier.
 */
#include "msg/MsgReplyWaiter.h"

#include <cstring>

#include "LiveMsg/MsgBytes.h"
#include "dqorutil/CHeap.h"

int MsgReplyHandler::OnMessage(const uint8_t* message, uint32_t length) {
    return m_owner.OnMessage(message, length);
}

MsgReplyWaiter::MsgReplyWaiter() = default;

MsgReplyWaiter::~MsgReplyWaiter() {
    ProgramFree(m_copy);
}

void MsgReplyWaiter::Reset() {
    CLockGuard guard(m_lock);
    // Raised before OnReset runs, so an override already sees the new number.
    ++m_requestNumber;
    OnReset();
    m_event.Reset();
    ProgramFree(m_copy);
    m_copy = nullptr;
    m_copyLength = 0;
}

int MsgReplyWaiter::OnMessage(const uint8_t* message, uint32_t length) {
    if (message == nullptr) return 0;
    CLockGuard guard(m_lock);
    if (!Matches(message, length)) return 0;
    ProgramFree(m_copy);
    m_copy = length ? static_cast<uint8_t*>(AllocBlock(length, "MsgReplyWaiter", true, false)) : nullptr;
    // An empty message or a failed allocation stores null and 0, so Wait reports an arrival while
    // CopyReply answers null.
    m_copyLength = m_copy ? length : 0;
    if (m_copy) std::memcpy(m_copy, message, length);
    m_event.Set();
    return 1;
}

int MsgReplyWaiter::Wait(uint32_t timeoutMs) {
    // Waiting under the lock would keep OnMessage from ever setting the event.
    const uint32_t r = platform::WaitForSingleObject(&m_event, timeoutMs);
    if (r == platform::kWaitObject0) return kReplyArrived;
    return r == platform::kWaitTimeout ? kReplyTimedOut : kReplyWaitFailed;
}

uint32_t MsgReplyWaiter::RequestNumber() {
    CLockGuard guard(m_lock);
    return m_requestNumber;
}

uint8_t* MsgReplyWaiter::CopyReply(uint32_t* length) {
    if (length) *length = 0;
    CLockGuard guard(m_lock);
    if (m_copy == nullptr || m_copyLength == 0) return nullptr;
    auto* out = static_cast<uint8_t*>(AllocBlock(m_copyLength, "MsgReplyWaiter", true, false));
    if (out == nullptr) return nullptr;
    std::memcpy(out, m_copy, m_copyLength);
    if (length) *length = m_copyLength;
    return out;
}

bool MsgReplyWaiter::Matches(const uint8_t*, uint32_t) {
    return true;
}

bool MsgIdWaiter::Matches(const uint8_t* message, uint32_t length) {
    return length >= sizeof(uint32_t) && msgwire::GetU32(message) == m_id;
}

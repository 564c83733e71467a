// The fixed lengths that messages read by getters without a length must have: such a getter reads its
// fields at fixed offsets, so the receive side (the received-message queues and the dispatch to
// callbacks) drops a message of one of these ids that is shorter, and counts it.
#pragma once

#include <cstdint>

// The id's minimum length in bytes, 0 for an id without one.
uint32_t MsgMinimumLength(uint32_t id);
// True for a message with a header whose length is under the minimum of its id.
bool MsgShorterThanItsId(const uint8_t* message, uint32_t length);
// Counts a message a received-message queue dropped for it; the count of the process so far.
void MsgCountShortMessage();
uint64_t MsgShortMessagesDropped();

// The exports of the local received-message queue, for client programs, and the navigator's accessors
// of its Live message queue. Arguments come from clients: indexes out of range, null addresses and a
// block freed twice answer 0 or do nothing.
#pragma once

#include <cstdint>

class ReceiveQueue;

// The message at index, copied (take 0) or taken out of the queue, in a new block for Msg_QueFree; its
// length, or 0 with *block null.
int32_t Msg_QueAllocAndCopy(int32_t index, uint8_t** block, int32_t take);
// The id of the message at index; 0 when there is none or no queue.
uint32_t Msg_QueID(int32_t index);
int32_t Msg_QueCount();
// Frees the block and clears the pointer; nothing for a null address or pointer.
void Msg_QueFree(uint8_t** block);

// The Live message queue. Without one the program cannot show its messages: a fatal "Out of Memory!"
// box, then the program ends with a non-zero exit code.
ReceiveQueue* GetLiveMessageQueue();
// The fatal "Critical Error" / "Out of Memory!" box, then the end of the program with exit code -1
// (255): a fatal failure is never reported as success.
[[noreturn]] void SdkFatalOutOfMemory();
int32_t LiveQueueCount();

#include "msg/MsgQueueExports.h"

#include <cstdio>
#include <cstdlib>

#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "msg/ReceiveQueue.h"
#include "msg/SdkCore.h"

namespace {

// A fatal failure ends the program with the quit code of a fatal message, never 0 (success).
constexpr int kFatalExitCode = -1;
constexpr uint32_t kMessageBoxOk = 1;

} // namespace

int32_t Msg_QueAllocAndCopy(int32_t index, uint8_t** block, int32_t take) {
    if (block) *block = nullptr;
    ReceiveQueue* queue = SdkCore::GetLocalQueue();
    return queue ? queue->CopyOut(index, block, take != 0) : 0;
}

uint32_t Msg_QueID(int32_t index) {
    ReceiveQueue* queue = SdkCore::GetLocalQueue();
    return queue ? queue->IdAt(index) : 0;
}

int32_t Msg_QueCount() {
    ReceiveQueue* queue = SdkCore::GetLocalQueue();
    return queue ? int32_t(queue->Count()) : 0;
}

void Msg_QueFree(uint8_t** block) {
    if (block == nullptr || *block == nullptr) return;
    // Program-heap and process-heap blocks alike: ProgramFree tells them apart by address.
    ProgramFree(*block);
    *block = nullptr;
}

void SdkFatalOutOfMemory() {
    DQorUtil::Instance().ShowMessageBox(u"Out of Memory!", true, "Critical Error", kMessageBoxOk, true);
    std::fflush(nullptr);
    std::_Exit(kFatalExitCode);
}

ReceiveQueue* GetLiveMessageQueue() {
    ReceiveQueue* queue = SdkCore::GetLiveQueue();
    if (queue) return queue;
    SdkFatalOutOfMemory();
}

int32_t LiveQueueCount() {
    ReceiveQueue* queue = SdkCore::GetLiveQueue();
    return queue ? int32_t(queue->Count()) : 0;
}

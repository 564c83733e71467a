// Starting and stopping the SDK library in a process (the navigator and every client program), its
// state, and the wait on the "SharedMemNotifier" event. Exports with C linkage; each writes its log
// record (source "msg_api") while the messenger's export logging is on.
#pragma once

#include <cstdint>

#include "platform/kernel/WaitObjects.h"

using MsgStatusCallback = void (*)(int32_t state, int32_t connectionId);

// The wait without a limit.
constexpr uint32_t kSdkWaitForever = platform::kInfinite;

extern "C" {
void Initialize_Qorsdk();
// 0 when already started (the first callback kept; allowSdk is stored in any case); with connect 0,
// 1 and nothing opened; else 1 when the connection of the last kept description was made.
int32_t Msg_StartUp(MsgStatusCallback callback, const char* settingsDirectory, int32_t reserved,
                    uint8_t allowSdk, uint8_t connect, int32_t callbackKind);
int32_t Msg_ShutDown();
int32_t Msg_HasStarted();
int32_t Msg_IsConnected();
// 1 set, 0 time-out, -1 no event or a failed wait.
int32_t Msg_SharedMemNotifierWaitForEvent(uint32_t timeoutMs);
void Msg_SharedMemNotifierClearEvent();
}

// Whether Initialize_Qorsdk holds the library's module reference.
bool QorsdkInitialised();

// One queued request of the speech queue: its type, the utterance (whose class orders the queue) and,
// for a sound file, the player and the file's path. Owned by the queue from posting until the speech
// thread has handled it.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "speech/Utterance.h"

class SpeechPlayer;

// Message types.
constexpr int32_t kMsgSpeak = 1;
constexpr int32_t kMsgPrompt = 2;
constexpr int32_t kMsgPlayFile = 3;
constexpr int32_t kMsgReloadRecognizer = 4;
constexpr int32_t kMsgPreload = 9;
constexpr int32_t kMsgQuit = 10;

struct SpeechMsg {
    int32_t type = kMsgSpeak;
    Utterance utterance;
    // Type 3 only: plays path.
    SpeechPlayer* player = nullptr;
    CWideString path;
};

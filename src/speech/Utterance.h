// What is to be said: an urgency class, three numbers of the caller, a text, a recorded prompt id and
// the pronunciations of the names in the text. Also the element of the preload list. A value record:
// a copy shares the text and duplicates the name pairs. One object is used by one thread at a time.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "language/KeyTextList.h"

// Urgency classes: smaller values are served first.
constexpr int32_t kClassQueuedFile = 0;
constexpr int32_t kClassWelcome = 1;
constexpr int32_t kClassInstruction = 2;
constexpr int32_t kClassVoiceSample = 3;
constexpr int32_t kClassArrival = 4;
constexpr int32_t kClassSafety = 5;
constexpr int32_t kClassCongestion = 6;
constexpr int32_t kClassTrafficWarning = 7;
constexpr int32_t kClassPlace = 8;
constexpr int32_t kClassDetour = 10;
constexpr int32_t kClassHelpSpeech = 12;
constexpr int32_t kClassNewMessage = 13;
constexpr int32_t kClassMessageSent = 14;
constexpr int32_t kClassPreload = 15;
constexpr int32_t kClassDefault = 16;
constexpr int32_t kClassOnRequest = 17;

// Recorded prompt ids; 0 is none.
constexpr int32_t kNoPrompt = 0;
constexpr int32_t kFirstPromptId = 1;
constexpr int32_t kLastPromptId = 25;

class Utterance {
public:
    Utterance() = default;
    Utterance(const Utterance& other) = default;
    Utterance& operator=(const Utterance& other) = default;
    ~Utterance() = default;

    // The class a prompt id forces (welcome, detour, arrival, ...); ids that force none, and ids
    // outside 1..25, leave the class as it is.
    void SetClassForPrompt();

    int32_t msgClass = kClassDefault;
    int32_t param1 = -1;
    int32_t param2 = 0;
    int32_t param3 = -1;
    CWideString text;
    int32_t promptId = kNoPrompt;
    KeyTextList parts;
};

// The class a prompt id forces, or -1 when it keeps the caller's.
int32_t PromptClass(int32_t promptId);

#include "speech/Utterance.h"

namespace {

constexpr int32_t kKeepClass = -1;

// By prompt id, from 1: welcome prompts 1-8, then detour, cancel detour, off route, arrived,
// attention, safety camera, place, two traffic warnings, two congestions, two without a class of
// their own, avoid road, avoid cancel, new message and message sent.
constexpr int32_t kPromptClasses[kLastPromptId] = {
    kClassWelcome,        kClassWelcome,        kClassWelcome,    kClassWelcome,    kClassWelcome,
    kClassWelcome,        kClassWelcome,        kClassWelcome,    kClassDetour,     kClassDetour,
    kClassDefault,        kClassArrival,        kKeepClass,       kClassSafety,     kClassPlace,
    kClassTrafficWarning, kClassTrafficWarning, kClassCongestion, kClassCongestion, kKeepClass,
    kKeepClass,           kClassSafety,         kClassSafety,     kClassNewMessage, kClassMessageSent,
};

} // namespace

int32_t PromptClass(int32_t promptId) {
    if (promptId < kFirstPromptId || promptId > kLastPromptId) return kKeepClass;
    return kPromptClasses[promptId - kFirstPromptId];
}

void Utterance::SetClassForPrompt() {
    const int32_t forced = PromptClass(promptId);
    if (forced != kKeepClass) msgClass = forced;
}

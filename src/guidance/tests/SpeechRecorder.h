// What guidance asks the speech module to say, recorded in order in place of the speech queue (which
// would merge instructions still waiting), installed for one test.
#pragma once

#include <string>
#include <vector>

#include "guidance/GuidanceSpeech.h"

namespace guidancetest {

struct Heard {
    std::string what; // "say", "prompt", "sound"
    int32_t icon = 0;
    int32_t kind = 0; // prompt kind; for a prompt its id, for a sound its mode
    int32_t nextTurn = 0;
    std::u16string text;
    int32_t msgClass = 0;
};

class SpeechRecorder final : public GuidanceSpeech {
public:
    SpeechRecorder() { Guidance_SetSpeech(this); }
    ~SpeechRecorder() override { Guidance_SetSpeech(nullptr); }
    SpeechRecorder(const SpeechRecorder&) = delete;
    SpeechRecorder& operator=(const SpeechRecorder&) = delete;

    bool IsReady() override { return ready; }
    bool IsFree() override { return free; }
    void Say(Utterance& u) override {
        heard.push_back(
            {"say", u.param1, u.param2, u.param3, std::u16string(u.text.GetBuffer()), u.msgClass});
    }
    void SayPrompt(int32_t id) override { heard.push_back({"prompt", 0, id, 0, u"", 0}); }
    void Preload(const Utterance* items, uint32_t count) override {
        std::vector<int32_t> kinds;
        for (uint32_t i = 0; i < count; ++i)
            kinds.push_back(items[i].param2);
        preloads.push_back(kinds);
    }
    void PlayAudioFile(const char16_t* name, int32_t mode) override {
        heard.push_back({"sound", 0, mode, 0, name, 0});
    }

    std::vector<Heard> Said() const {
        std::vector<Heard> out;
        for (const Heard& h : heard)
            if (h.what == "say") out.push_back(h);
        return out;
    }

    bool ready = true;
    bool free = false;
    std::vector<Heard> heard;
    std::vector<std::vector<int32_t>> preloads;
};

} // namespace guidancetest

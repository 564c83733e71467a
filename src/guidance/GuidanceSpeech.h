// What guidance says, and where it goes: the speech module's queue (SpeechMgr) unless another output
// is installed. The instruction engine asks through here whether the speech module is up and idle,
// posts its sentences, recorded prompts and the at-turn sound, and hands over the prompts it expects
// to need next. A test or a tool installs an output of its own to see every request in the order it
// was made (the speech queue itself merges instructions that are still waiting).
//
// UI thread: the output is installed before guidance runs and taken out after it stops.
#pragma once

#include <cstdint>

#include "speech/Utterance.h"

class GuidanceSpeech {
public:
    virtual ~GuidanceSpeech() = default;
    // The speech module is up: nothing is said before.
    virtual bool IsReady();
    // Nothing is being said.
    virtual bool IsFree();
    virtual void Say(Utterance& utterance);
    virtual void SayPrompt(int32_t promptId);
    // Replaces the list of prompts to prepare.
    virtual void Preload(const Utterance* items, uint32_t count);
    // A sound of the speech audio folder, through the queue.
    virtual void PlayAudioFile(const char16_t* name, int32_t mode);
};

// Null goes back to the speech module. The output is the caller's and must outlive its use.
void Guidance_SetSpeech(GuidanceSpeech* speech);
GuidanceSpeech& Guidance_Speech();

// The text-to-speech layer of the players (id 4): what the speech settings ask an engine about its
// languages and voices, and what the engine player adds to SpeechPlayer. The base answers for an
// engine without voices of its own; SvoxTtsPlayer is the engine.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "speech/SpeechPlayer.h"

class TtsPlayer : public SpeechPlayer {
public:
    TtsPlayer() : SpeechPlayer(kPlayerTts) {}

    int Speak(const Utterance& utterance) override = 0;
    TtsPlayer* AsTtsPlayer() override { return this; }
    // The alert sentence of the prompt id, translated whole, spoken.
    int PlayPrompt(const Utterance& utterance) override;

    // Speaks the utterance into a WAV file; 1 when it was written.
    virtual int SynthesizeToFile(const Utterance& utterance, const CWideString& path);
    virtual int32_t GetLanguageCount() { return 1; }
    virtual int32_t GetLanguageIdAt(int32_t) { return 0; }
    virtual int32_t GetVoiceNames(int32_t) { return 1; }
    virtual CWideString GetVoiceNameAt(int32_t) { return CWideString(); }
    virtual int32_t GetVoiceState(int32_t) { return 1; }
    virtual CWideString GetVoiceUrl(int32_t) { return CWideString(); }
    virtual CWideString GetVoiceDisplayName(const CWideString& name, int32_t) { return name; }
    virtual int32_t SelectLanguageVoice(int32_t, const CWideString&, bool) { return -1; }
    virtual CWideString GetPhonemePrefix() = 0;
    virtual void PrepareText(CWideString& text);
    virtual int IsUsable() { return 1; }
    virtual int HasLingware(int32_t) { return 0; }

    // The English sentence of an alert prompt id (the utterance's own text for 16), or null.
    static const char* AlertSentence(int32_t promptId);
};

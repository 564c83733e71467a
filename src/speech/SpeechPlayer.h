// The interface of every speech output: the recorded-prompt players (WAV files, Ogg Vorbis files),
// the text-to-speech engine and the vibration motor derive from SpeechPlayer, and the module keeps one
// plain SpeechPlayer as the silent default that stands in while no player is active.
//
// Players are called only on the speech thread ("SpeechMsgHandler"), except that a user-interface
// sound played without queueing plays on the caller's thread. The flags are read and written from
// other threads (the continue flag is cleared by whoever replaces the preload list), so they are
// atomics.
#pragma once

#include <atomic>
#include <cstdint>

#include "speech/Utterance.h"

// Player ids.
constexpr int32_t kPlayerWav = 1;
constexpr int32_t kPlayerOgg = 2;
constexpr int32_t kPlayerTts = 4;
constexpr int32_t kPlayerVibration = 8;
// The silent default player belongs to no id.
constexpr int32_t kPlayerNone = 0;

// The mode in which the speech thread plays files: returns when the sound has ended.
constexpr int32_t kPlayModeWait = 2;

class SpeechPlayer {
public:
    explicit SpeechPlayer(int32_t id) : m_id(id) {}
    virtual ~SpeechPlayer() = default;
    SpeechPlayer(const SpeechPlayer&) = delete;
    SpeechPlayer& operator=(const SpeechPlayer&) = delete;

    // The base plays nothing: the recorded prompt sequence of an utterance comes with the prompt
    // players. 1 to go on with a play list, 0 to stop.
    virtual int Speak(const Utterance& utterance);
    virtual int PlayPrompt(const Utterance& utterance);
    // Plays directory + name in the mode; 0 when nothing was played.
    virtual int PlayFile(const char16_t* directory, const char16_t* name, int32_t mode);
    // A new message arrived while this player sounds the current one.
    virtual void OnNewMessage(const Utterance& current);
    virtual int Stop();
    virtual int IsAvailable(int32_t playerId);
    // Nonzero when the player speaks instructions itself (the text-to-speech engine may).
    virtual int HandlesInstructions();
    virtual void SetLanguageVoice(int32_t voice, const char16_t* voiceName);

    // Loads the clips of an utterance expected next without playing them, while the continue flag
    // stays set; the continue flag. A player that speaks instructions itself, and a muted module,
    // need no clips.
    int PreloadPrompts(const Utterance& utterance, bool muted);

    int32_t Id() const { return m_id; }

    std::atomic<bool> continueFlag{false};
    std::atomic<bool> playing{false};
    std::atomic<bool> enabled{true};

private:
    const int32_t m_id;
};

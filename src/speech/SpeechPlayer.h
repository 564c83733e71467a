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

class TtsPlayer;

// Player ids.
constexpr int32_t kPlayerWav = 1;
constexpr int32_t kPlayerOgg = 2;
constexpr int32_t kPlayerTts = 4;
constexpr int32_t kPlayerVibration = 8;
// The silent default player belongs to no id.
constexpr int32_t kPlayerNone = 0;

// PlayFile modes, bits: return at once and sound in the background; no default sound (the mode in
// which the speech thread plays files, returning when the sound has ended); do not interrupt a sound
// that is playing (return without playing instead).
constexpr int32_t kPlayModeAsync = 1;
constexpr int32_t kPlayModeWait = 2;
constexpr int32_t kPlayModeNoInterrupt = 16;

// The prompt names of one utterance: distance, direction, "then" and the next direction at most.
struct PromptNames {
    static constexpr int32_t kMaxNames = 4;
    const char* names[kMaxNames] = {};
    int32_t count = 0;
};

// The region kind of the region tables (4 in North America, whose roundabouts are "circles"), or -1
// without them. The region module is not below this one: whoever owns both installs the source.
using RegionKindSource = int32_t (*)();
constexpr int32_t kRegionNorthAmerica = 4;
void SetRegionKindSource(RegionKindSource source);

// The prompt sequence of an utterance (param1 turn code, param2 prompt kind, param3 next-maneuver
// code).
PromptNames BuildPromptNames(const Utterance& utterance);
// The alert prompt of a prompt id, or null.
const char* AlertPromptName(int32_t promptId);

class SpeechPlayer {
public:
    explicit SpeechPlayer(int32_t id) : m_id(id) {}
    virtual ~SpeechPlayer() = default;
    SpeechPlayer(const SpeechPlayer&) = delete;
    SpeechPlayer& operator=(const SpeechPlayer&) = delete;

    // The utterance's prompt sequence, each name through PlayFile from the voice's folder, until one
    // answers 0 or the module is muted; the last answer (1 when nothing was played).
    virtual int Speak(const Utterance& utterance);
    // The alert prompt of the utterance's prompt id through PlayFile; 1 when there is none.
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
    // The text-to-speech layer of a player that is an engine, else null.
    virtual TtsPlayer* AsTtsPlayer() { return nullptr; }

    // Loads the clips of an utterance expected next into the sound cache without playing them, while
    // the continue flag stays set; the continue flag. A player that speaks instructions itself, and a
    // muted module, need no clips.
    int PreloadPrompts(const Utterance& utterance, bool muted);

    int32_t Id() const { return m_id; }

    std::atomic<bool> continueFlag{false};
    std::atomic<bool> playing{false};
    std::atomic<bool> enabled{true};

protected:
    // Sets or clears this player's playing flag, the program-wide sounding flag and the module's hook.
    void MarkSounding(bool on);

private:
    const int32_t m_id;
};

// The module "Speech": owner of everything that makes sound. It holds the players (WAV files, Ogg
// Vorbis files and recorded prompts, the text-to-speech engine, vibration, and a silent default that
// stands in while none is active), the speech manager with its queue and the thread
// "SpeechMsgHandler" (SpeechMgr.h), the speech settings and the holder of the voice recogniser.
//
// SpeechBase holds the data and the device-independent operations; Speech, the one static instance,
// adds start-up, shut-down and the volume. Init runs once under the module lock on the first accessor
// call: the engine by memory tier, the players, the speech manager, the settings, the recogniser
// holder, then the base part (the thread, the Speech settings, the default player).
//
// Players are made by factories (SetPlayerFactory) for ids 1, 2, 4 and 8; an id without a factory,
// like a player that cannot be allocated, is simply not in the list, and requests for it are freed
// without sound.
//
// Threads and locks: the UI thread searches the player list while the speech thread may append the
// engine to it (the welcome loads it), so the list has a lock of its own, held only to append or
// search. The active player and the shared flags are atomics. Players are deleted only at shut-down,
// after the speech thread has ended.
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/CModule.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/OwnedPtrArray.h"

class RecognizerHolder;
class SpeechMgr;
class SpeechPlayer;
class SpeechSettings;

// Sent on the event bus before every utterance and prompt that is queued.
constexpr uint32_t kEventSpeechStarting = 43;

class SpeechBase : public CModule {
public:
    static constexpr uint32_t kPlayersGrowBy = 8;
    static constexpr int32_t kMaxVolume = 65535;

    SpeechBase() = default;
    ~SpeechBase() override = default;

    const char* GetName() const override { return "Speech"; }

    // After the module's Init.
    SpeechMgr* GetSpeechMgr();
    SpeechSettings* GetSettings();
    // The same without initialising the module, for the players: they run on the speech thread, which
    // must never wait for the module lock that an Init or shut-down in progress holds. Null while the
    // module is not up.
    SpeechMgr* SpeechMgrIfUp() { return m_speechMgr.load(std::memory_order_acquire); }
    SpeechSettings* SettingsIfUp() { return m_settings.load(std::memory_order_acquire); }
    SpeechPlayer* TtsEngineIfUp() { return m_ttsEngine.load(std::memory_order_acquire); }

    // The first player with the id, or null.
    SpeechPlayer* FindPlayer(int32_t id);
    // Makes the first player with the id the active one; 1 when found, 0 otherwise (nothing changes).
    int SelectPlayer(int32_t id);
    // The active player, or the silent default while none is active (null only without either).
    SpeechPlayer* GetActivePlayer();
    bool IsPlaying();
    int ActivePlayerHandlesInstructions();

    // A user-interface sound from AudioDir (the players add the extension): queued as a class-0 file
    // request for the WAV player, or played at once on the caller's thread. Nothing while muted.
    void PlayAudioFile(const char16_t* name, int32_t mode, bool queued);
    // Plays a file through a player on the calling thread, with the sounding flags set around it.
    void PlayFileNow(SpeechPlayer* player, const CWideString& path);

    virtual RecognizerHolder* GetRecognizerHolder() { return nullptr; }
    virtual SpeechPlayer* GetTtsEngine();
    virtual void LoadTtsEngine() {}
    // Selects an engine voice by name for the current language, then the engine as the active player.
    virtual void SetTtsVoice(const char* voiceName);
    virtual void SetPhoneState(int32_t state, int32_t argument);
    virtual int32_t GetPhoneState() { return m_phoneState.load(std::memory_order_acquire); }
    // Called with 1 and 0 around every played file.
    virtual void OnSounding(int on) { (void)on; }
    // Level 0..5 of the wave-output volume.
    virtual int32_t GetVolumeLevel() = 0;
    // The result of the beep when asked for, else of setting the volume.
    virtual int SetVolumeLevel(int32_t level, bool beep) = 0;

    // Level 1 means vibration instead of sound where the device can vibrate.
    int SetVolumeWithVibrate(int32_t level, bool beep);
    // Asks the vibration player (8) whether the device can vibrate and remembers it in canVibrate.
    bool RefreshVibrateCapability();
    // A position of the volume control: with vibration 0 silent, 1 vibration only, n level n - 1 (up to
    // 6); without it the level itself (up to 5). Out-of-range positions are clamped.
    int SetVolumePosition(int32_t position, bool beep);
    // Loads the engine when absent, scans the voices, matches the engine's and selects the voice of
    // Speech\VoiceName by name.
    void ReloadVoice();
    // The voice's sample: an engine voice speaks its language's welcome sentence (the engine's
    // business), a recorded voice's "trvowelcome" is queued as a class-3 file for its player.
    void PlayVoiceSample(int32_t languageId, int32_t voiceIndex);

    int32_t VolumeStep() const { return m_volumeStep; }

    std::atomic<bool> speechEnabled{true};
    std::atomic<bool> muted{false};
    std::atomic<bool> mutedSaved{false};
    std::atomic<bool> vibrate{false};
    std::atomic<bool> canVibrate{false};
    std::atomic<bool> ttsUnavailable{false};
    std::atomic<int32_t> volumeMultiplier{4};

protected:
    int Init() override;
    int Uninit(int reason, int flags) override;
    // Stops every player, then deletes the speech manager (which waits for its thread, and holds the
    // sound cache), the settings, the players and the default player.
    virtual void DestroyParts();

    // Appends under the list lock; the player is deleted when it cannot be listed.
    void AddPlayer(SpeechPlayer* player);

    std::atomic<SpeechPlayer*> m_ttsEngine{nullptr};
    std::atomic<SpeechMgr*> m_speechMgr{nullptr};
    std::atomic<SpeechSettings*> m_settings{nullptr};
    int32_t m_volumeSteps = 5;
    int32_t m_volumeStep = kMaxVolume / 5;

private:
    CritSectionLock m_playersLock;
    OwnedPtrArray<SpeechPlayer> m_players{kPlayersGrowBy};
    std::atomic<SpeechPlayer*> m_activePlayer{nullptr};
    std::atomic<SpeechPlayer*> m_defaultPlayer{nullptr};
    std::atomic<int32_t> m_phoneState{0};
};

class Speech final : public SpeechBase {
public:
    using PlayerFactory = SpeechPlayer* (*)();

    Speech() = default;
    ~Speech() override;

    // The program's one Speech module.
    static Speech& Instance();

    // The factory of a player id (1, 2, 4 or 8); null removes it. Used at the next Init.
    static void SetPlayerFactory(int32_t id, PlayerFactory factory);

    RecognizerHolder* GetRecognizerHolder() override;
    // The same without bringing the module up: dialogs ask at every show, and a program whose speech
    // is not up has no recogniser to hand commands to.
    RecognizerHolder* RecognizerHolderIfUp() { return m_recognizerHolder.load(std::memory_order_acquire); }
    // Makes the text-to-speech engine unless the device's memory tier is 0.
    void LoadTtsEngine() override;
    int32_t GetVolumeLevel() override;
    int SetVolumeLevel(int32_t level, bool beep) override;

protected:
    void AddDependencies() override;
    int Init() override;
    void DestroyParts() override;

private:
    std::atomic<RecognizerHolder*> m_recognizerHolder{nullptr};
};

// The speech manager and the settings of the program's module (initialising it first); null when the
// module is not up.
SpeechMgr* GetSpeechMgr();
SpeechSettings* GetSpeechSettings();

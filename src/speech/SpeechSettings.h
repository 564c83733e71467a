// The speech settings: the speech directories, the selected voice with its folder and prompt pack,
// and in time the voice list. Made by the module's Init (which loads it), deleted at its shut-down.
//
// Selecting a recorded voice (types 0 and 1) selects the WAV or Ogg player, makes the voice folder
// "<SpeechDir><locale>\<voice>\" and opens the voice's prompt pack "<voice>.inx/.dat" there when it
// has one; type 2 (text-to-speech) hands the name to the engine. The choice is stored as
// Speech\VoiceName and Speech\VoiceType.
//
// Lock: the speech thread reads the voice folder and the pack (every prompt it loads) while a screen
// may select another voice on the UI thread, so the directories, the voice and its pack are read and
// changed under the settings' lock. The sound cache calls in with its own lock held (cache, then
// settings); nothing here calls the cache or a player with the lock held.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "dqorutil/CritSectionLock.h"
#include "language/PromptPack.h"

class SpeechSettings {
public:
    // Voice types (Speech\VoiceType).
    static constexpr int32_t kVoiceWav = 0;
    static constexpr int32_t kVoiceOgg = 1;
    static constexpr int32_t kVoiceTts = 2;
    // Asks for the type to be found by the voice's name.
    static constexpr int32_t kVoiceByName = 3;
    static constexpr uint32_t kMaxVoiceNameBytes = 255;

    // Loads.
    SpeechSettings();
    ~SpeechSettings();
    SpeechSettings(const SpeechSettings&) = delete;
    SpeechSettings& operator=(const SpeechSettings&) = delete;

    // Reads the directories and selects the voice of the settings.
    void Load();
    // Selects and stores the voice (type 3: the type of the voice of that name).
    void SelectVoice(const CWideString& name, int32_t type);
    // The format of the first listed voice whose name begins with the given one; Speech\VoiceType when
    // none does.
    int32_t GetVoiceFormat(const CWideString& name);

    // The welcome sound of a prompt id for the selected voice; empty while there is no voice list.
    CWideString GetWelcomePath(int32_t promptId) const;
    // Builds the voice list from the installed voices; nothing to do while there is none.
    void ScanVoices();
    // Matches the engine's voices against the list; nothing to do while there is no engine.
    void MatchTtsVoices();

    // Copies under the lock, each with a trailing backslash (empty without a settings store).
    CWideString SpeechDir() const;
    CWideString AudioDir() const;
    CWideString VoiceDir() const;
    CWideString VoiceName() const;
    bool PromptPackFound() const;
    // Until the next Load.
    void SetAudioDir(const CWideString& directory);
    // The entry of the selected voice's pack when the pack lies in that directory (with or without its
    // trailing separator); false otherwise, or when the pack has no such entry.
    bool ReadVoicePackEntry(const CWideString& directory, const char* name, PromptPackData* out) const;

private:
    // Under the lock.
    void MakeVoiceDirLocked(bool withName);

    mutable CritSectionLock m_lock;
    CWideString m_speechDir;
    CWideString m_voiceDir;
    CWideString m_audioDir;
    CWideString m_voiceName;
    PromptPack* m_promptPack = nullptr;
    bool m_promptPackFound = false;
};

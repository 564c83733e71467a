// The speech settings: the speech directories, the selected voice with its folder and prompt pack,
// and the voice list. Made by the module's Init (which loads it), deleted at its shut-down.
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
//
// The voice list ("languagelist.xml" of RuntimeDir, the installed voice folders of SpeechDir and the
// engine's voices) is built on the speech thread (the welcome) and on the UI thread (screens, event
// 27, which empties it): it has a lock of its own, held around every change and copy-out and never
// while the engine, the bus or the file system is called. The readers hand out copies.
#pragma once

#include <cstdint>

#include "dqorutil/CEventListener.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/OwnedPtrArray.h"
#include "language/PromptPack.h"

class TtsPlayer;

// One voice of the list.
struct VoiceEntry {
    static constexpr int32_t kStateMissing = 0;
    static constexpr int32_t kStateAvailable = 1;
    static constexpr int32_t kStateUnavailable = -1;

    // Folder name of a recorded voice, or the engine's voice name.
    CWideString name;
    CWideString displayName;
    // SpeechSettings::kVoiceWav, kVoiceOgg or kVoiceTts.
    int32_t format = 0;
    CWideString url;
    int32_t state = kStateMissing;
};

// One language of the voice list, with its voices; copies are deep.
class VoiceLanguage {
public:
    static constexpr uint32_t kVoicesGrowBy = 8;

    VoiceLanguage() = default;
    VoiceLanguage(const VoiceLanguage& other);
    VoiceLanguage& operator=(const VoiceLanguage& other);
    ~VoiceLanguage() = default;

    CWideString name;
    int32_t id = 0;
    OwnedPtrArray<VoiceEntry> voices{kVoicesGrowBy};
};

using VoiceList = OwnedPtrArray<VoiceLanguage>;

// Reads a voice list document: the first "ArrayOfLanguages" element, its child elements languages
// ("Name", "ID"), theirs voices ("Name", "URL", "Format"). Appends what it read to out; false when the
// bytes are no document. A voice whose name could leave its language's folder (a separator, "..") is
// dropped and logged.
bool ParseVoiceList(const char* bytes, size_t size, VoiceList& out);

class SpeechSettings final : public CEventListener {
public:
    // Voice types (Speech\VoiceType).
    static constexpr int32_t kVoiceWav = 0;
    static constexpr int32_t kVoiceOgg = 1;
    static constexpr int32_t kVoiceTts = 2;
    // Asks for the type to be found by the voice's name.
    static constexpr int32_t kVoiceByName = 3;
    static constexpr uint32_t kMaxVoiceNameBytes = 255;
    static constexpr uint32_t kMaxWelcomeFileBytes = 259;
    static constexpr uint32_t kLanguagesGrowBy = 16;
    // Program events: data changed (the list is built again); a language was added to the list.
    static constexpr uint32_t kEventDataChanged = 27;
    static constexpr uint32_t kEventLanguageAdded = 102;
    static constexpr const char16_t* kVoiceListFile = u"languagelist.xml";
    // Bytes of the voice list document read at most.
    static constexpr uint64_t kMaxVoiceListBytes = 1u << 20;

    // Loads, then listens for event 27 and the language's change (139).
    SpeechSettings();
    ~SpeechSettings() override;
    SpeechSettings(const SpeechSettings&) = delete;
    SpeechSettings& operator=(const SpeechSettings&) = delete;

    // Reads the directories and selects the voice of the settings.
    void Load();
    // Empties the voice list (it is scanned again when next asked for) and loads again: after voices
    // were installed or the speech folder moved.
    void Reload();
    // Stores the voice (type 3: the type of the voice of that name) and selects it when it speaks the
    // current language; else selects the language's first voice that does (or the engine's, with the
    // language's lingware) and logs the change, or logs that nothing will be heard.
    void SelectVoice(const CWideString& name, int32_t type);
    // Whether the voice speaks the current language: a recorded voice's folder for the language holds
    // it, or the engine has the language's lingware and its library loaded (while speech is enabled).
    bool VoiceSpeaks(const CWideString& name, int32_t type);
    // The format of the first listed voice whose name begins with the given one; Speech\VoiceType when
    // none does.
    int32_t GetVoiceFormat(const CWideString& name);

    // The welcome sound of a prompt id (1..8 add their stem; the player adds the extension) into
    // path; true when it is not empty.
    bool GetWelcomePath(int32_t promptId, CWideString& path);
    CWideString GetWelcomePath(int32_t promptId) {
        CWideString path;
        GetWelcomePath(promptId, path);
        return path;
    }
    // Builds the voice list from the document and the installed voice folders, once until event 27.
    void ScanVoices();
    // Adds the languages and voices the engine has beyond the list, once until event 27; nothing
    // without an engine.
    void MatchTtsVoices();
    // Adds an empty language at its ascending-id place and sends event 102; its position.
    int32_t InsertLanguage(int32_t languageId);

    // Readers, all copying out.
    int GetVoiceEntry(uint32_t index, VoiceLanguage& out) const;
    VoiceLanguage FindVoiceLanguage(int32_t languageId) const;
    // The language without its voices of state 0.
    VoiceLanguage GetAvailableVoices(int32_t languageId) const;
    // An empty entry when the language or the index is missing.
    VoiceEntry FindVoiceForLanguage(int32_t languageId, int32_t voiceIndex) const;
    int32_t FindLanguageIndex(int32_t languageId) const;
    uint32_t LanguageCount() const;
    void GetSelectedVoiceDisplayName(CWideString& out) const;
    int MarkVoiceUnavailable(int32_t languageId, int32_t voiceIndex);
    void SelectVoiceByIndex(const VoiceLanguage& language, int32_t voiceIndex);
    bool SelectVoiceByDisplayName(const VoiceLanguage& language, const CWideString& displayName);

    // Event 27: the list is emptied and built again, and the voice reloaded; 139: the voice selected
    // again for the new language.
    int32_t OnEvent(uint32_t id, CEventPayload* payload) override;

    // Copies under the lock, each with a trailing backslash (empty without a settings store).
    CWideString SpeechDir() const;
    CWideString AudioDir() const;
    CWideString VoiceDir() const;
    CWideString VoiceName() const;
    // The type of the voice selected (that of the voice speaking in the asked one's place).
    int32_t VoiceType() const;
    bool PromptPackFound() const;
    // Until the next Load.
    void SetAudioDir(const CWideString& directory);
    // The entry of the selected voice's pack when the pack lies in that directory (with or without its
    // trailing separator); false otherwise, or when the pack has no such entry.
    bool ReadVoicePackEntry(const CWideString& directory, const char* name, PromptPackData* out) const;

private:
    // Under the lock.
    void MakeVoiceDirLocked(bool withName);
    // Whether a voice folder is recognised; sets the format it has.
    bool CheckRecordedVoiceFolder(const CWideString& folder, int32_t& format);
    // The welcome folder of the current language: Speech\WelcomeFile when it names the language's
    // locale, else the language's first Ogg voice (stored as the new setting).
    void EnsureWelcomeFolder(CWideString& path);
    // Empties the list and clears both flags.
    void ClearVoiceList();
    // The first voice that speaks the current language, into name and type; false when none does.
    bool FindSpeakingVoice(CWideString& name, int32_t& type);

    mutable CritSectionLock m_listLock;
    VoiceList m_languages{kLanguagesGrowBy};
    bool m_ttsVoicesMatched = false;
    bool m_voicesScanned = false;

    mutable CritSectionLock m_lock;
    CWideString m_speechDir;
    CWideString m_voiceDir;
    CWideString m_audioDir;
    CWideString m_voiceName;
    int32_t m_voiceType = kVoiceByName;
    PromptPack* m_promptPack = nullptr;
    bool m_promptPackFound = false;
};

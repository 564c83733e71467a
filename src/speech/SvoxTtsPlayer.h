// The text-to-speech engine player (id 4): the engine library "svoxdll.dll" of "<SpeechDir>svox\",
// bound by its entry points' names through the platform loader, with lingware per language (six
// ".pil" files), one engine and a speech channel; a file channel only while a file is written.
// English numbers are read naturally (TtsText.h) and street names carry their transcriptions.
//
// Lock: speaking and voice selection hold the player's lock; Stop may come from any thread while the
// speech thread is inside the engine, and only aborts the channels (their handles are atomics).
// Engine failures are logged (category "svox_tts", INFO) and leave speech silent.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "dqorutil/CritSectionLock.h"
#include "dqorutil/OwnedPtrArray.h"
#include "platform/tts/SvoxInterface.h"
#include "speech/TtsPlayer.h"

// The installed map data's vendor (the values of the data module's VendorCodeToEnum: 3 Tele Atlas);
// the data module is not below this one, so whoever owns both installs the source. Without one, 0.
using MapVendorSource = int32_t (*)();
constexpr int32_t kVendorTeleAtlas = 3;
void SetMapVendorSource(MapVendorSource source);

class SvoxTtsPlayer final : public TtsPlayer {
public:
    static constexpr int32_t kVoiceLanguages = 6;
    static constexpr const char16_t* kLibraryName = u"SVOXDLL.DLL";
    static constexpr const char* kEngineFolder = "svox";
    static constexpr const char* kLogCategory = "svox_tts";

    SvoxTtsPlayer();
    ~SvoxTtsPlayer() override;

    int Speak(const Utterance& utterance) override;
    int Stop() override;
    int HandlesInstructions() override;
    // The voice sample: the language's welcome sentence in that language's voice, then the selected
    // voice again. voice is a language id.
    void SetLanguageVoice(int32_t voice, const char16_t* voiceName) override;

    int SynthesizeToFile(const Utterance& utterance, const CWideString& path) override;
    int32_t GetLanguageCount() override { return kVoiceLanguages; }
    int32_t GetLanguageIdAt(int32_t index) override;
    int32_t GetVoiceNames(int32_t index) override;
    CWideString GetVoiceNameAt(int32_t index) override;
    CWideString GetVoiceDisplayName(const CWideString& name, int32_t index) override;
    int32_t SelectLanguageVoice(int32_t languageId, const CWideString& voiceName, bool force) override;
    CWideString GetPhonemePrefix() override;
    void PrepareText(CWideString& text) override;
    int HasLingware(int32_t languageId) override;

    // Starts the engine once; false without the library or when it does not start.
    bool EnsureEngine();
    // The text last given to the engine.
    CWideString LastText();

    // The lingware file of a language id ("Error" for one without lingware).
    static const char* LingwareFile(int32_t languageId);
    static const char* VoiceName(int32_t languageId);
    // The welcome sentence of the voice sample in a language.
    static CWideString WelcomeSentence(int32_t languageId);

private:
    struct Entries {
        platform::tts::SvoxInitialize initialize = nullptr;
        platform::tts::SvoxTerminate terminate = nullptr;
        platform::tts::SvoxLoadLingware loadLingware = nullptr;
        platform::tts::SvoxUnloadLingware unloadLingware = nullptr;
        platform::tts::SvoxNewEngine newEngine = nullptr;
        platform::tts::SvoxCloseEngine closeEngine = nullptr;
        platform::tts::SvoxNewChannel newChannel = nullptr;
        platform::tts::SvoxCloseChannel closeChannel = nullptr;
        platform::tts::SvoxSynthString synthString = nullptr;
        platform::tts::SvoxAbort abort = nullptr;
        platform::tts::SvoxResetAbort resetAbort = nullptr;
        platform::tts::SvoxSetOutputType setOutputType = nullptr;
        platform::tts::SvoxSetOutputFile setOutputFile = nullptr;
    };

    bool Bind();
    void Release();
    // The speech channel, the file channel, the engine and the lingware, when present.
    void CloseVoice();
    int Synthesize(const CWideString& text);
    void Log(const char* format, int64_t value);
    void Log(const char* message);
    void CloseChannel(std::atomic<platform::tts::SvoxHandle>& channel);
    // "<SpeechDir>svox\" (8-bit, blanks before the final backslash removed).
    std::string EngineDir() const;
    bool EngineDirExists() const;

    const bool m_englishNumbers;
    bool m_initialised = false;
    bool m_bound = false;
    bool m_bindTried = false;
    bool m_languageVoiceTried = false;
    void* m_library = nullptr;
    Entries m_entries;
    std::string m_engineDir;
    platform::tts::SvoxHandle m_system = nullptr;
    platform::tts::SvoxHandle m_lingware = nullptr;
    std::atomic<platform::tts::SvoxHandle> m_engine{nullptr};
    std::atomic<platform::tts::SvoxHandle> m_speechChannel{nullptr};
    std::atomic<platform::tts::SvoxHandle> m_fileChannel{nullptr};
    const char* m_currentLingware = nullptr;
    OwnedPtrArray<CWideString> m_voiceNames{4};
    CWideString m_lastText;
    CritSectionLock m_lock;
    // Held to abort a channel and to close one, so that Stop never aborts a channel being closed.
    std::mutex m_channelLock;
    int32_t m_logCategory = -1;
};

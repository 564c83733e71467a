// The voice recogniser: the library of the speech folder's "asr" sub-folder (platform/asr) behind the
// program's own vocabulary and result handling. While a screen is shown its commands (button texts,
// list rows) are the vocabulary; the speech thread starts each listening, so it never overlaps queued
// speech; the library calls back on its own thread, and a recognised command reaches the
// user-interface thread as application notification 76, which reads GetResult.
//
// Rejected results (a score at or above the threshold: lower scores are surer) make it listen again;
// the third since the screen's commands were set switches voice commands off.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dqorutil/CWideString.h"
#include "dqorutil/CritSectionLock.h"
#include "platform/asr/VhaInterface.h"
#include "platform/kernel/WaitObjects.h"
#include "speech/VoiceCommandEntry.h"

// What the recogniser asks of the program.
enum class RecognizerNotice : int32_t {
    kRecognised = 0,
    kListenAgain = 1,
    kReadyTone = 2,
    kReadyToneAfterMisses = 3,
};
using RecognizerNotify = void (*)(int32_t kind);

struct RecognizerResult {
    CWideString text;
    CWideString handler;
    CWideString screen;
};

class Recognizer final : private platform::asr::VhaListener {
public:
    static constexpr int32_t kIdleWaitMs = 10000;
    static constexpr int32_t kListenMs = 5000;
    static constexpr int32_t kMaxMisses = 3;
    static constexpr uint32_t kMaxStreets = 5000;
    static constexpr uint32_t kMaxCleanups = 100;
    static constexpr const char16_t* kAddressScreen = u"addresswiz_voice";

    Recognizer(const CWideString& folder, int32_t threshold, RecognizerNotify notify, const char* locale);
    ~Recognizer();
    Recognizer(const Recognizer&) = delete;
    Recognizer& operator=(const Recognizer&) = delete;

    int32_t StartRecognition();
    void StopRecognition();
    bool IsListening() const;
    void LoadKbForMode();
    void Enable();
    bool IsEnabled() const;
    void SetAddressLists(const std::vector<CWideString>& texts, const std::vector<std::string>& names);
    void SetVoiceCommands(const CWideString& screen, const VoiceCommandList& commands);
    int32_t GetResult(RecognizerResult& out) const;
    // True when the command got a phrase of its own or is not to be offered; the command's text is
    // cleaned for saying either way.
    bool AddCommandPhrase(VoiceCommandEntry& command, int32_t index);

    bool IsLoaded() const { return m_loaded; }
    // Waits at most ms for no recognition to run; whether none runs.
    bool WaitUntilIdle(uint32_t ms);
    // The text and score of the last recognised operation, matched or not.
    CWideString LastHeard(int32_t* score) const;
    int32_t Misses() const;
    // The address wizard's field and value of the last result.
    CWideString AddressField() const;
    int32_t AddressState() const;
    void SetMode(int32_t mode);
    // The phrases said for commands of their own form, in order (for the grammar dump).
    std::vector<CWideString> Phrases() const;
    std::vector<CWideString> CommandTexts() const;

private:
    struct Command {
        CWideString text;
        CWideString handler;
        bool offered = true;
    };
    struct Phrase {
        CWideString text;
        CWideString spoken;
        CWideString handler;
    };

    void Recognized(void* engine, void* kb, const platform::asr::VhaResult* result) override;
    void Completed(int32_t number, void* unused, int32_t code) override;
    void CompletedAll(int32_t number, void* unused, int32_t code) override;

    void AddPhrase(Phrase phrase);
    void SetListening(bool on);
    RecognizerNotice Match(const CWideString& text, const platform::asr::VhaResult* result);
    void Log(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void Notify(RecognizerNotice kind) const;
    void WaitIdle(uint32_t ms);
    void UnloadKb(platform::asr::VhaKnowledgeBase*& kb);
    // Loads the named base into screenKb; on failure the half-made one is dropped and idle set.
    bool LoadScreenKb(const char* name);
    static std::string KbName(platform::asr::VhaKnowledgeBase* kb);

    platform::asr::VhaEngine* m_engine = nullptr;
    platform::asr::DestroyVha m_destroy = nullptr;
    platform::asr::VhaKnowledgeBase* m_screenKb = nullptr;
    platform::asr::VhaKnowledgeBase* m_onlineKb = nullptr;
    bool m_loaded = false;
    bool m_listening = false;
    bool m_enabled = false;
    int32_t m_misses = 0;
    platform::KernelEvent m_idle{true, false};
    std::vector<Command> m_commands;
    CWideString m_screenName;
    std::vector<Phrase> m_phrases;
    RecognizerResult m_result;
    CWideString m_heard;
    int32_t m_heardScore = 0;
    int32_t m_addressState = 0;
    CWideString m_addressField;
    int32_t m_mode = 3;
    std::vector<std::string> m_streetNames;
    std::vector<CWideString> m_streetTexts;
    int32_t m_threshold = 0;
    int32_t m_logCategory = -1;
    RecognizerNotify m_notify = nullptr;
    // The listener's thread writes what the other threads read.
    mutable CritSectionLock m_lock;
    // The knowledge bases change on the user-interface thread while the speech thread starts on them.
    CritSectionLock m_kbLock;
};

// The holder of the voice recogniser, owned by the speech module: the recogniser (made on the first
// load that is allowed, kept until the module shuts down) and the switches of the voice settings.
// Asr_LoadRecognizer and Asr_OnEvent are the module's side of the recogniser (Recognizer.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

class Recognizer;

class RecognizerHolder {
public:
    RecognizerHolder() = default;
    ~RecognizerHolder();
    RecognizerHolder(const RecognizerHolder&) = delete;
    RecognizerHolder& operator=(const RecognizerHolder&) = delete;

    // The speech thread's reload request: loads the recogniser when allowed and starts listening;
    // whether there is one.
    bool Reload();

    Recognizer* Get() const { return recognizer.load(std::memory_order_acquire); }
    // Puts another recogniser in place and deletes the one it held, never while the speech thread
    // reloads and starts the old one.
    void Replace(Recognizer* next);
    // Held while a recogniser is made, started, replaced or deleted (the speech thread's reload and the
    // user-interface thread's load may meet).
    std::recursive_mutex& InUse() { return m_inUse; }

    std::atomic<Recognizer*> recognizer{nullptr};
    std::atomic<uint8_t> allowLoad{0};
    // The voice settings screen's own switches.
    uint8_t settingsFlag1 = 0;
    uint8_t settingsFlag2 = 0;

private:
    std::recursive_mutex m_inUse;
};

// Makes the holder's recogniser from the speech folder's "asr" sub-folder, the setting
// Speech\Confidence and the current language's locale; nothing when loading is not allowed or it
// exists.
void Asr_LoadRecognizer(RecognizerHolder* holder);
// The recogniser's notices (RecognizerNotice): a command for the user-interface thread
// (notification 76), listening again through the speech queue, the ready tones.
void Asr_OnEvent(int32_t kind);
// The notification a recognised command is posted as.
constexpr int32_t kAppNotifyVoiceCommand = 76;

#include "speech/SpeechPlayer.h"

int SpeechPlayer::Speak(const Utterance&) {
    return 1;
}

int SpeechPlayer::PlayPrompt(const Utterance&) {
    return 1;
}

int SpeechPlayer::PlayFile(const char16_t*, const char16_t*, int32_t) {
    return 0;
}

void SpeechPlayer::OnNewMessage(const Utterance&) {}

int SpeechPlayer::Stop() {
    return 0;
}

int SpeechPlayer::IsAvailable(int32_t) {
    return 0;
}

int SpeechPlayer::HandlesInstructions() {
    return 0;
}

void SpeechPlayer::SetLanguageVoice(int32_t, const char16_t*) {}

int SpeechPlayer::PreloadPrompts(const Utterance&, bool muted) {
    continueFlag.store(true, std::memory_order_release);
    if (muted || HandlesInstructions() != 0) return 1;
    // The clips themselves are loaded once the prompt players and their sound cache exist.
    return continueFlag.load(std::memory_order_acquire) ? 1 : 0;
}

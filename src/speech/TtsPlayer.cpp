/*
 * Turns an alert prompt id into its English sentence, has the current language translate it and
 * hands it to the engine's Speak in a fresh utterance. It also gives the base answers for an
 * engine that writes no files and reads no numbers out.
 */
#include "speech/TtsPlayer.h"

#include "language/Language.h"
#include "language/LanguageModule.h"
#include "speech/TtsText.h"

namespace {

constexpr int32_t kOwnTextPrompt = 16;

} // namespace

const char* TtsPlayer::AlertSentence(int32_t promptId) {
    switch (promptId) {
    case 1:
    case 2: return "Welcome to Trovela.";
    case 3: return "Welcome to Trovela Professional.";
    case 4:
    case 7:
    case 8: return "Welcome to Trovela Truck Professional.";
    case 5:
    case 6: return "Welcome to Trovela Truck.";
    case 9: return "Calculating detour directions.";
    case 10:
    case 23: return "Cancelling detour.";
    case 11: return "Calculating Route.";
    case 12: return "You have reached your destination.";
    case 13: return "Caution";
    case 14: return "Safety camera.";
    case 15: return "Point of interest.";
    case 17: return "Traffic incident.";
    case 18: return "Your stop is in a restricted access zone.";
    case 19: return "Your route passes through a restricted access zone. Would you like to calculate a detour?";
    case 22: return "Avoiding Road.";
    case 24: return "New Message.";
    case 25: return "Message Sent.";
    default: return nullptr;
    }
}

int TtsPlayer::PlayPrompt(const Utterance& utterance) {
    CWideString key;
    // Checked before the table, which answers null for 16 and would end the prompt unspoken.
    if (utterance.promptId == kOwnTextPrompt) {
        key = utterance.text;
    } else if (const char* sentence = AlertSentence(utterance.promptId)) {
        key.AssignNarrow(sentence);
    } else {
        // An id without a sentence, such as 20, counts as done: nothing is spoken.
        return 1;
    }
    // Class and text are carried over; promptId stays kNoPrompt and the name pairs stay empty.
    Utterance spoken;
    spoken.msgClass = utterance.msgClass;
    Language* language = GetLanguage();
    // Without a language the untranslated key is spoken.
    spoken.text = language != nullptr ? language->TranslateMarkedText(key) : key;
    return Speak(spoken);
}

int TtsPlayer::SynthesizeToFile(const Utterance&, const CWideString&) {
    return 0;
}

void TtsPlayer::PrepareText(CWideString& text) {
    ::PrepareText(text, false);
}

// The voice list arrives with content updates. Any bytes as the list document: the parse gives an
// empty or partial list, every voice name it keeps stays inside its language's folder, and a deep copy
// of each language holds what the list holds.
#include <cstddef>
#include <cstdint>

#include "speech/SpeechSettings.h"

// The XML library leaks the text nodes it made when a document turns out malformed halfway (as the
// places' attribute target found); our own frees are what this target checks.
extern "C" const char* __lsan_default_suppressions() { return "leak:ixmlDocument_createTextNodeEx\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VoiceList list{SpeechSettings::kLanguagesGrowBy};
    ParseVoiceList(reinterpret_cast<const char*>(data), size, list);
    for (uint32_t i = 0; i < list.Count(); ++i) {
        const VoiceLanguage* language = list.GetAt(i);
        if (language == nullptr) __builtin_trap();
        VoiceLanguage copy = *language;
        if (copy.voices.Count() != language->voices.Count()) __builtin_trap();
        for (uint32_t j = 0; j < copy.voices.Count(); ++j) {
            const CWideString& name = copy.voices.GetAt(j)->name;
            if (name.FindOneOf(u"\\/") >= 0 || name.Find(u"..") >= 0) __builtin_trap();
            if (!name.Equals(language->voices.GetAt(j)->name)) __builtin_trap();
        }
    }
    return 0;
}

#include "speech/SpeechSettings.h"

#include "config/ConfigStore.h"

SpeechSettings::SpeechSettings() {
    if (ConfigStore* store = GetConfigStore()) {
        store->GetDirectoryString("SpeechDir", speechDir, true);
        store->GetDirectoryString("AudioDir", audioDir, true);
    }
}

CWideString SpeechSettings::GetWelcomePath(int32_t) const {
    return CWideString();
}

void SpeechSettings::ScanVoices() {}

void SpeechSettings::MatchTtsVoices() {}

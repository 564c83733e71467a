// The speech settings object: the speech directories, and in time the voice list and the selected
// voice. So far it holds the directories the module reads; the voice list, voice selection and
// welcome sounds come with the voices.
//
// Made by the module's Init, deleted at its shut-down; the fields are written only there.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"

class SpeechSettings {
public:
    // Reads the directories SpeechDir and AudioDir, each with a trailing backslash (empty without a
    // settings store).
    SpeechSettings();

    // The welcome sound of a prompt id for the selected voice; empty while there is no voice list.
    CWideString GetWelcomePath(int32_t promptId) const;
    // Builds the voice list from the installed voices; nothing to do while there is none.
    void ScanVoices();
    // Matches the engine's voices against the list; nothing to do while there is no engine.
    void MatchTtsVoices();

    CWideString speechDir;
    CWideString audioDir;
};

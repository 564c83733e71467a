// Program-wide flags that one subsystem sets and others read on any thread without a lock.
//
// SpeechSounding: set while any speech player sounds (every player sets and clears it around its own
// sounding); the user-interface loop then pauses by User Settings\AppSleepSpeak instead of
// AppSleepNormal, and the map drawers sleep before each drawer, so that the sound gets the processor.
#pragma once

void SetSpeechSounding(bool sounding);
bool IsSpeechSounding();

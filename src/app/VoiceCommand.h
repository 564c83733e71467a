// The recognised voice command (application notification 76): the recogniser's result is applied to
// the named widget of the dialog on top, as a tap or a key would be, and the recogniser is then given
// the vocabulary of what is on top afterwards. User-interface thread only.
#pragma once

#include "speech/VoiceCommandEntry.h"

// Nothing when the speech module has no recogniser.
void VoiceCommand();

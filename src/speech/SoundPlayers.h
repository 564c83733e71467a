// Puts the sound players into the module's factory slots: WAV files (1), Ogg Vorbis (2) and the
// vibration motor (8). The program does this before the module's first use; tests and tools that
// want other players fill the slots themselves.
#pragma once

void UseSoundPlayers();
// The text-to-speech engine (4) into its slot.
void UseTtsPlayer();

// Puts every player the navigator sounds with into the module's factory slots: WAV files (1), Ogg
// Vorbis prompts (2), the text-to-speech engine (4) and the vibration motor (8). The program's start
// and every tool that speaks as the program does call this, before the module's first use, so that
// what a tool is heard to say is what the program says; tests that want other players fill the slots
// themselves.
#pragma once

void UseSpeechPlayers();

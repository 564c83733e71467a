/*
 * Registers one small creating function per player class with the speech module, so that no player
 * is made at registration.
 */
#include "speech/SoundPlayers.h"

#include "dqorutil/CHeap.h"
#include "speech/OggPlayer.h"
#include "speech/SpeechModule.h"
#include "speech/SvoxTtsPlayer.h"
#include "speech/VibrationPlayer.h"
#include "speech/WavPlayer.h"

namespace {

// Gives every player class a function of the same signature, which is what a factory slot takes.
template <class Player> SpeechPlayer* MakePlayer() {
    return HeapNew<Player>();
}

} // namespace

void UseSpeechPlayers() {
    Speech::SetPlayerFactory(kPlayerWav, &MakePlayer<WavPlayer>);
    Speech::SetPlayerFactory(kPlayerOgg, &MakePlayer<OggPlayer>);
    Speech::SetPlayerFactory(kPlayerTts, &MakePlayer<SvoxTtsPlayer>);
    Speech::SetPlayerFactory(kPlayerVibration, &MakePlayer<VibrationPlayer>);
}

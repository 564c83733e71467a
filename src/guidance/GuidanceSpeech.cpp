/*
 * Forwards each request to the speech manager, looked up anew on every call, so a request made
 * while the manager is down is dropped silently, not kept for later.
 */
#include "guidance/GuidanceSpeech.h"

#include "speech/SpeechMgr.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechPlayer.h"

namespace {

GuidanceSpeech g_moduleSpeech;
GuidanceSpeech* g_speech = nullptr;

SpeechMgr* UpManager() {
    return Speech::Instance().SpeechMgrIfUp();
}

} // namespace

bool GuidanceSpeech::IsReady() {
    return UpManager() != nullptr;
}

// Also false while the manager is down, so false alone does not mean that something is playing.
bool GuidanceSpeech::IsFree() {
    return UpManager() != nullptr && !Speech::Instance().IsPlaying();
}

void GuidanceSpeech::Say(Utterance& utterance) {
    if (SpeechMgr* manager = UpManager()) manager->Say(utterance);
}

void GuidanceSpeech::SayPrompt(int32_t promptId) {
    if (SpeechMgr* manager = UpManager()) manager->SayPrompt(promptId);
}

void GuidanceSpeech::Preload(const Utterance* items, uint32_t count) {
    if (SpeechMgr* manager = UpManager()) manager->SetPreloadList(items, count);
}

void GuidanceSpeech::PlayAudioFile(const char16_t* name, int32_t mode) {
    if (UpManager() != nullptr) Speech::Instance().PlayAudioFile(name, mode, true);
}

void Guidance_SetSpeech(GuidanceSpeech* speech) {
    g_speech = speech;
}

// Chosen at each call: a reference kept across Guidance_SetSpeech still leads to the former
// output.
GuidanceSpeech& Guidance_Speech() {
    return g_speech != nullptr ? *g_speech : g_moduleSpeech;
}

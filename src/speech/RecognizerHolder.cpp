/*
 * Makes, starts, replaces and deletes the voice recogniser under one mutex, and turns its notices
 * into an application event, a queued reload or a tone. Reload first lets Asr_LoadRecognizer fill
 * the atomic pointer, which it does just when loading is allowed and the pointer is null, and then
 * starts whatever the pointer holds. A listen-again notice travels through the speech manager's
 * queue back to Reload, so the existing recogniser is started again and not made anew.
 */
#include "speech/RecognizerHolder.h"

#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/DQorUtil.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "language/LanguageTable.h"
#include "speech/Recognizer.h"
#include "speech/SpeechMgr.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechPlayer.h"
#include "speech/SpeechSettings.h"

namespace {

constexpr const char* kAsrFolder = "asr";
constexpr int32_t kLocaleChars = 16;
constexpr int32_t kToneMode = 2;

} // namespace

RecognizerHolder::~RecognizerHolder() {
    Replace(nullptr);
}

void RecognizerHolder::Replace(Recognizer* next) {
    std::lock_guard<std::recursive_mutex> hold(m_inUse);
    HeapDelete(recognizer.exchange(next, std::memory_order_acq_rel));
}

bool RecognizerHolder::Reload() {
    // The mutex has to be recursive: Asr_LoadRecognizer locks it again on this same thread.
    std::lock_guard<std::recursive_mutex> hold(m_inUse);
    Asr_LoadRecognizer(this);
    Recognizer* made = Get();
    if (made != nullptr) made->StartRecognition();
    return made != nullptr;
}

void Asr_LoadRecognizer(RecognizerHolder* holder) {
    if (holder == nullptr) return;
    std::lock_guard<std::recursive_mutex> hold(holder->InUse());
    // Confidence, folder and locale are read once, when the recogniser is made; while one exists,
    // a later change to them has no effect here.
    if (holder->allowLoad.load(std::memory_order_acquire) == 0 || holder->Get() != nullptr) return;
    SpeechSettings* settings = Speech::Instance().SettingsIfUp();
    CWideString folder = settings != nullptr ? settings->SpeechDir() : CWideString();
    CWideString sub;
    sub.AssignNarrow(kAsrFolder);
    folder.Append(sub);
    ConfigStore* store = GetConfigStore();
    const int32_t threshold = store != nullptr ? store->GetInt("Speech", "Confidence") : 0;
    char locale[kLocaleChars] = {};
    if (Language* language = GetLanguage()) GetLanguageLocaleAnsi(language->CurrentLanguageId(), locale, kLocaleChars);
    Recognizer* made = HeapNew<Recognizer>(folder, threshold, &Asr_OnEvent, locale);
    Recognizer* expected = nullptr;
    // If making it failed, null replaces null and Reload answers false. If the pointer was filled
    // meanwhile, the one in place stays and the new one is deleted.
    if (!holder->recognizer.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) HeapDelete(made);
}

void Asr_OnEvent(int32_t kind) {
    switch (RecognizerNotice(kind)) {
    case RecognizerNotice::kRecognised:
        if (CEventBus* bus = GetEventBus()) {
            AppEventPayload payload(uint32_t(kAppNotifyVoiceCommand), 0, 0, 0);
            bus->Send(kEventToApplication, &payload);
        }
        break;
    case RecognizerNotice::kListenAgain:
        // Posting lets the notice return at once; the restart happens later on the speech thread.
        if (SpeechMgr* speech = Speech::Instance().SpeechMgrIfUp()) speech->PostRecognizerReload();
        break;
    case RecognizerNotice::kReadyTone:
        Speech::Instance().PlayAudioFile(u"beep", kToneMode, true);
        break;
    case RecognizerNotice::kReadyToneAfterMisses:
        Speech::Instance().PlayAudioFile(u"atturnwarning", kToneMode, true);
        break;
    }
}

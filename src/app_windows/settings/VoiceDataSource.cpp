/*
 * Offers the voices of the current language as list rows. It keeps its own copy of the voice
 * language, fetched on construction and again on each event it receives, and guards that copy with
 * the source's lock.
 */
#include "app_windows/settings/VoiceDataSource.h"

#include "app/DataSourceMgr.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CritSectionLock.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechPlayer.h"
#include "widgets/QorWidget.h"

namespace {

UIDataSource* MakeVoiceDS(const CWideString&) {
    return HeapNew<VoiceDS>();
}

} // namespace

VoiceDS::VoiceDS() : UIDataSource(kEventLanguageReloaded) {
    Fetch();
    Subscribe();
}

void VoiceDS::Fetch() {
    SpeechSettings* settings = GetSpeechSettings();
    if (settings == nullptr) return;
    Language* language = GetLanguage();
    // Looked up before the lock is taken, which is then held just for the assignment. Without a
    // language the id 0 is used.
    VoiceLanguage entry =
        settings->FindVoiceLanguage(language != nullptr ? language->CurrentLanguageId() : 0);
    CLockGuard hold(Lock());
    m_language = entry;
}

int32_t VoiceDS::OnEvent(uint32_t, CEventPayload*) {
    Fetch();
    // Comes after Fetch, so whoever reads rows in response gets the new voices.
    DataChanged();
    return 0;
}

uint32_t VoiceDS::GetCount() {
    CLockGuard hold(Lock());
    return m_language.voices.Count();
}

void VoiceDS::FillRow(uint32_t index, DSItem& item) {
    CWideString name;
    {
        CLockGuard hold(Lock());
        // Checked again under the lock, as the voices may have changed since GetCount was asked.
        if (index >= m_language.voices.Count()) return;
        const VoiceEntry* voice = m_language.voices.GetAt(index);
        name = voice->displayName.GetLength() > 0 ? voice->displayName : voice->name;
    }
    // The name was copied out, so the widget is called without holding the lock.
    item.text[0] = name;
    item.value = int32_t(index);
    if (item.rowWidget != nullptr) item.rowWidget->SetText(name);
}

void RegisterSettingsDataSources(DataSourceMgr* manager) {
    if (manager == nullptr) return;
    CWideString name;
    name.Assign(VoiceDS::kName);
    manager->Register(name, &MakeVoiceDS);
}

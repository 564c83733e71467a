// The voice list of the voice page ("VoiceDS"): the voices the voice packs offer for the program's
// current language, one row each with the voice's name. A language switch (event 139, sent from the
// thread that switches) replaces the entry under the source's lock, then refreshes the list.
#pragma once

#include <cstdint>

#include "speech/SpeechSettings.h"
#include "widgets/UIDataSource.h"

class DataSourceMgr;

class VoiceDS final : public UIDataSource {
public:
    static constexpr const char16_t* kName = u"VoiceDS";

    VoiceDS();
    ~VoiceDS() override = default;

    int32_t OnEvent(uint32_t id, CEventPayload* payload) override;
    uint32_t GetCount() override;
    void FillRow(uint32_t index, DSItem& item) override;

private:
    // Without the speech settings the entry stays as it is.
    void Fetch();

    VoiceLanguage m_language;
};

// The settings pages' list sources, registered before the factory's placeholders take their names.
void RegisterSettingsDataSources(DataSourceMgr* manager);

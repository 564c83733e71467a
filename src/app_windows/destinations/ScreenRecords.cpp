#include "app_windows/destinations/ScreenRecords.h"

#include <new>

#include "poi/POISearchWrapper.h"
#include "speech/Utterance.h"

namespace {

constexpr int32_t kNoCallerId = -1;

} // namespace

POISearchWrapper* CreatePoiSearchObject(POISetManager* manager) {
    // The manager's own searches are made the same way; Release deletes them with delete.
    return new (std::nothrow) POISearchWrapper(manager, POISearchWrapper::Order::kDistance, true);
}

void SpeechUtterance_InitText(Utterance* utterance, const CWideString& text) {
    if (utterance == nullptr) return;
    utterance->msgClass = kClassInstruction;
    utterance->param1 = kNoCallerId;
    utterance->param2 = 0;
    utterance->param3 = kNoCallerId;
    utterance->text = text;
    utterance->promptId = kNoPrompt;
    utterance->parts.Clear();
    utterance->parts.value = 0;
}

/*
 * Feeds three kinds of list to the user interface: rows of guidance's itinerary, fields of the
 * info bar, and voices with their names. The itinerary source takes its itinerary and trip id
 * once, in the constructor; an event for that trip rebuilds the rows before the change is told, so
 * a list that loads again reads new rows. Each row goes out twice, into the DSItem record and,
 * where the row has widgets, into those. The voice list looks for voices whenever its count is
 * asked, and its rows are then read by index from the same settings object.
 */
#include "app_windows/destinations/TurnListSources.h"

#include "dqorutil/CEventPayload.h"
#include "dqorutil/WideLiteral.h"
#include "guidance/GuidanceModule.h"
#include "guidance/Itinerary.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechPlayer.h"
#include "speech/SpeechSettings.h"
#include "trip/TripApi.h"
#include "widgets/QorWidget.h"
#include "widgets/WidgetLookup.h"

namespace {

using wideliteral::Wide;
using widgetlookup::Child;

// A trip with fewer stops has no destination to guide to.
constexpr int32_t kStopsOfARoute = 2;

CWideString GuiText(const char16_t* section, const CWideString& key) {
    return GetGuiDataString(Wide(section), key);
}

bool GuidanceUp() {
    return GuidanceModule::Instance().IsInitialised();
}

} // namespace

ItineraryDataSource::ItineraryDataSource(uint32_t eventId, int32_t mode) : UIDataSource(eventId), m_mode(mode) {
    // Nothing sets the itinerary later, so a source made before guidance is up stays empty for its
    // whole life, and its trip id stays -1.
    if (GuidanceUp()) {
        m_itinerary = Guidance_GetItinerary();
        if (const GpsManager* gps = Guidance_GetGpsManager()) m_tripId = gps->TripId();
    }
    if (m_itinerary != nullptr) m_itinerary->Rebuild();
    Subscribe();
}

ItineraryDataSource::~ItineraryDataSource() {
    Unsubscribe();
}

int32_t ItineraryDataSource::OnEvent(uint32_t, CEventPayload* payload) {
    // The kind is tested before the cast, which itself checks nothing. With trip 3, a value
    // payload of 3 rebuilds and one of 4 returns at once; a null payload counts as meant for every
    // trip.
    if (payload != nullptr &&
        !(payload->kind == kPayloadValue && int32_t(static_cast<ValueEventPayload*>(payload)->value) == m_tripId))
        return 0;
    if (m_itinerary != nullptr) m_itinerary->Rebuild();
    DataChanged();
    return 0;
}

uint32_t ItineraryDataSource::GetCount() {
    if (m_itinerary == nullptr) return 0;
    const int32_t rows = m_itinerary->GetRowCount(m_mode == kModeAvoidList);
    // A negative count must not reach the cast: -1 would become 4294967295 rows.
    return rows > 0 ? uint32_t(rows) : 0;
}

void ItineraryDataSource::FillRow(uint32_t index, DSItem& item) {
    if (item.rowWidget == nullptr || m_itinerary == nullptr) return;
    TurnListRow row;
    const bool made = m_itinerary->GetRow(int32_t(index), &row, m_mode == kModeAvoidList) != 0;
    ShowRow(row, made, TripApi_GetStopCount(m_tripId), item);
}

void ItineraryDataSource::ShowRow(const TurnListRow& row, bool made, int32_t stops, DSItem& item) {
    QorWidget* group = item.rowWidget;
    QorWidget* arrow = Child(group, u"arrow");
    QorWidget* instruction = Child(group, u"instruction");
    if (!made) {
        // Only a trip with fewer than two stops gets the prompt; on a routed trip the extra row
        // keeps its instruction text, and just the arrow is hidden and the row disabled.
        if (stops < kStopsOfARoute && instruction != nullptr) {
            instruction->SetText(GuiText(u"text", Wide(u"msgnotifyenterstop")));
            instruction->SetState(WidgetState::kInactive, true);
        }
        if (arrow != nullptr) arrow->SetState(WidgetState::kVisible, false);
        item.enabled = 0;
        return;
    }
    // The list box draws the record (the row group of the template stays hidden, its widgets keep
    // the row's parts by name).
    const CWideString text = row.text.IsEmpty() ? GuiText(u"text", Wide(u"UnnamedRoad")) : row.text;
    item.text[0] = text;
    item.iconIndex = row.iconKind;
    // The icon's index is handed over even when the first flag is off; the emptied name is what
    // tells the record that there is no icon.
    item.iconName = row.flags[0] != 0 ? row.iconName : CWideString();
    if (arrow != nullptr) {
        arrow->SetIconIndex(row.iconKind);
        const ShortRect& rect = arrow->StoredRect();
        item.iconWidth = rect.right - rect.left;
        arrow->SetIcon(row.iconName, 0);
        arrow->SetState(WidgetState::kVisible, row.flags[0] != 0);
    }
    if (QorWidget* turn = Child(group, u"turndist")) {
        turn->SetText(row.secondDistanceText);
        turn->SetState(WidgetState::kVisible, row.flags[1] != 0);
    }
    if (instruction != nullptr) instruction->SetText(text);
    if (QorWidget* dist = Child(group, u"dist")) {
        dist->SetText(row.distanceText);
        dist->SetState(WidgetState::kVisible, row.flags[1] != 0);
    }
}

InfoBarDS::InfoBarDS(uint32_t eventId) : ItemListDataSource(eventId) {}

void InfoBarDS::FillRow(uint32_t index, DSItem& item) {
    QorWidget* const widget = item.rowWidget;
    // The base fills the row with no widget in sight, so it can't put the bare key on screen. The
    // pointer goes back before the early return below, so the caller finds its item's widget
    // unchanged.
    item.rowWidget = nullptr;
    ItemListDataSource::FillRow(index, item);
    item.rowWidget = widget;
    const CWideString key = item.text[0];
    if (key.IsEmpty()) return;
    item.text[0] = GuiText(u"text", key);
    item.iconName = GuiText(u"icon", key);
    if (widget != nullptr) {
        widget->SetIcon(item.iconName, 0);
        widget->SetText(item.text[0]);
    }
}

LanguageDS::LanguageDS(uint32_t eventId) : UIDataSource(eventId) {
    Subscribe();
}

LanguageDS::~LanguageDS() {
    Unsubscribe();
}

namespace {

SpeechSettings* VoiceSettings() {
    return GetSpeechSettings();
}

} // namespace

uint32_t LanguageDS::GetCount() {
    SpeechSettings* settings = VoiceSettings();
    if (settings == nullptr) return 0;
    settings->ScanVoices();
    settings->MatchTtsVoices();
    return settings->LanguageCount();
}

void LanguageDS::FillRow(uint32_t index, DSItem& item) {
    SpeechSettings* settings = VoiceSettings();
    VoiceLanguage entry;
    if (settings == nullptr || settings->GetVoiceEntry(index, entry) == 0) return;
    if (item.rowWidget != nullptr) item.rowWidget->SetText(entry.name);
    item.text[0] = entry.name;
}

/*
 * Carries out what the language, voice, speech-option and volume pages ask for, through handlers
 * that take their widgets from the page by name, pass over missing ones and return 0. The populate
 * and load handlers put the stored state into the widgets; the set, save and download handlers
 * read the widgets back into the settings, the speech engine and the config store. Voice handlers
 * share SelectedVoice, which pairs the selected row with the current language's voices. Downloads
 * run through the object behind g_downloads, where requests are queued before the run is started.
 * Language changes end in ApplyCompassRule, so the stored compass mode follows the language.
 */
#include "app_windows/settings/VoicePages.h"

#include "app/WizMgr.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "config/ConfigStore.h"
#include "dqorutil/ProgressHandle.h"
#include "dqorutil/WideLiteral.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "language/LanguageTable.h"
#include "qorapp/qorotadata/OTAData.h"
#include "region/RegionCodes.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "speech/SpeechMgr.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechPlayer.h"
#include "speech/SpeechSettings.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"
#include "widgets/UIDataSource.h"

namespace {

using namespace WidgetState;

constexpr const char* kSpeechSection = "Speech";
constexpr const char* kTtsHelpKey = "ttsHelp";
constexpr const char* kVolumeKey = "VolumeMultiplier";
constexpr const char* kVibrateKey = "VibrateInstructions";
constexpr const char* kLanguageSection = "Language";
constexpr const char* kUserSelectedKey = "UserSelected";
constexpr const char* kUserSection = "User Settings";
constexpr const char* kCompassKey = "ShowCompass";
constexpr const char* kDownloadSection = "Download";
constexpr const char* kSupportFileKey = "SupportFileURL";
constexpr const char* kVolumeProgress = "VolumeCtrl";
constexpr const char* kDownloadProgress = "DownloadProgress";
constexpr const char16_t* kConfirmDialog = u"ota_popup_voicedownloadconfirm";
constexpr const char16_t* kProgressDialog = u"ota_downloadprogress";
// Compass modes: plain, the heading, the qibla direction.
constexpr int32_t kCompassHeading = 1;
// Written for Arabic alone; ApplyCompassRule takes it back to the heading mode on a switch to
// another language.
constexpr int32_t kCompassQibla = 2;
// Top output level. The control has one position more than this where the device can vibrate, so
// its range ends at 5 or at 6.
constexpr int32_t kHighestLevel = 5;
// Position 1 means vibration only where the device can vibrate; elsewhere the same position is
// output level 1.
constexpr int32_t kVibratePosition = 1;
constexpr int32_t kConfirmed = 1;
constexpr const char* kDistUnitsKey = "DistUnits";
constexpr int32_t kMiles = 0;
constexpr int32_t kKilometres = 1;
// Bytes of the support-file address read at most.
constexpr size_t kUrlBytes = 512;

// Kinds cross between the two sets of constants as plain integers in RunningKind and
// StartDownload, with no mapping, so a changed value on one side has to stop the build.
static_assert(VoiceDownloads::kKindNone == kDownloadIdle &&
              VoiceDownloads::kKindVoice == kDownloadVoiceOnly &&
              VoiceDownloads::kKindVoiceWithSupport == kDownloadVoiceWithSupport);

// Built without a client, so it looks up the program's client on each call instead of needing one
// at static initialisation.
OTAVoiceDownloads g_otaDownloads;
// Not owned and not null: SetVoiceDownloads puts the default back when it is given null.
VoiceDownloads* g_downloads = &g_otaDownloads;

using wideliteral::Wide;

// A null page gives a null widget, and Disable, Show and CheckRow accept null, so handlers can
// chain these calls without testing each widget.
QorWidget* Find(QorWidget* page, const char16_t* name) {
    return page != nullptr ? page->FindChild(Wide(name), true) : nullptr;
}

void Disable(QorWidget* widget, bool disabled) {
    if (widget != nullptr) widget->SetState(kDisabled, disabled);
}

void Show(QorWidget* widget, bool shown) {
    if (widget != nullptr) widget->SetState(kVisible, shown);
}

// Row 0 of a check-box list.
QorWidget* CheckRow(QorWidget* list) {
    UIDataSource* source = list != nullptr ? list->DataSource() : nullptr;
    // The row count is tested first, so row 0 is not asked of an empty list. A null result reads
    // as "not toggled" in RowToggled and makes SetRowToggled do nothing.
    return source != nullptr && source->RowCount() > 0 ? source->GetRowWidget(0) : nullptr;
}

bool RowToggled(QorWidget* list) {
    QorWidget* row = CheckRow(list);
    return row != nullptr && row->TestState(kToggled, false);
}

void SetRowToggled(QorWidget* list, bool on) {
    if (QorWidget* row = CheckRow(list)) row->SetState(kToggled, on);
}

// Without the language module the pages work as if US English were current.
int32_t CurrentLanguageId() {
    Language* language = GetLanguage();
    return language != nullptr ? language->CurrentLanguageId() : kLanguageUsEnglish;
}

// Text-to-speech voices are there when the engine is.
bool TtsAvailable() {
    Speech& speech = Speech::Instance();
    return speech.GetSettings() != nullptr && speech.TtsEngineIfUp() != nullptr;
}

SpeechSettings* Settings() {
    return GetSpeechSettings();
}

int32_t SelectedIndex(QorWidget* list) {
    return list != nullptr ? list->GetSelectedIndex() : -1;
}

// Selects the row (dropping the old one in a single-selection list) and focuses its widget.
void SelectAndFocus(QorWidget* list, int32_t row) {
    // The list itself must not be null. Focus moves to the row's widget even when the row was
    // selected already and Select is skipped.
    UIDataSource* source = list->DataSource();
    if (source == nullptr) return;
    if (row >= 0 && uint32_t(row) < source->RowCount() && !source->IsSelected(row)) source->Select(row);
    if (GuiRoot* root = GetGuiRoot()) root->SetFocusWidget(source->GetRowWidget(uint32_t(row)));
}

// The voice of the current language at the list's selected row; an empty entry (state 0, no name)
// when there is none.
bool SelectedVoice(QorWidget* page, int32_t& index, VoiceEntry& voice) {
    // On false, voice is left as the caller passed it, but index may already hold the raw
    // selection, so callers have to test the result before using either.
    SpeechSettings* settings = Settings();
    QorWidget* spinner = Find(page, u"voicespinner");
    if (settings == nullptr || spinner == nullptr) return false;
    index = SelectedIndex(spinner);
    if (index < 0) return false;
    VoiceLanguage language = settings->FindVoiceLanguage(CurrentLanguageId());
    // The row number comes from the widget and the voices from the settings, so the two can differ
    // in length: with 3 voices, row 3 is refused here.
    if (uint32_t(index) >= language.voices.Count()) return false;
    // Copied out because the language record is local to this call; callers can go on using the
    // entry after changing the settings.
    voice = *language.voices.GetAt(uint32_t(index));
    return true;
}

// Plain concatenation: nothing is put between directory and name, so a separator has to come from
// one of the two parts.
CWideString VoicePath(SpeechSettings& settings, const VoiceEntry& voice) {
    CWideString path = settings.SpeechDir();
    path.Append(voice.name);
    return path;
}

// Turns the stored level and vibrate choice into a control position. Without a store both read as
// zero, which gives position 0 whether or not the device can vibrate.
int32_t SavedVolumePosition(bool canVibrate) {
    ConfigStore* store = GetConfigStore();
    const int32_t level = store != nullptr ? store->GetInt(kSpeechSection, kVolumeKey) : 0;
    const bool vibrate = store != nullptr && store->GetInt(kSpeechSection, kVibrateKey) == 1;
    return VolumePosition(level, vibrate, canVibrate);
}

// Names and handlers as handed out by VoicePageFunctions. A new handler has to be entered here as
// well as declared; UpdateVoiceButtons and ApplySelectedVoice are helpers with other signatures
// and stay out.
const UIFunctionEntry kVoicePageFunctions[] = {
    {u"CancelVoice", &CancelVoice},
    {u"DownloadSelectedVoice", &DownloadSelectedVoice},
    {u"OnCancelVolumeSettings", &OnCancelVolumeSettings},
    {u"OnLoadVolumeSettings", &OnLoadVolumeSettings},
    {u"PlaySelectedLanguage", &PlaySelectedLanguage},
    {u"PopulateSpeechDlg", &PopulateSpeechDlg},
    {u"PopulateWaveFiles", &PopulateWaveFiles},
    {u"PopulateWaveVoices", &PopulateWaveVoices},
    {u"SaveVolumeSettings", &SaveVolumeSettings},
    {u"SetLanguage", &SetLanguage},
    {u"SetLanguageFirstRun", &SetLanguageFirstRun},
    {u"SetSpeech", &SetSpeech},
    {u"SetVoice", &SetVoice},
    {u"SetVoiceAtSetup", &SetVoiceAtSetup},
    {u"VoiceSelectionChanged", &VoiceSelectionChanged},
};

} // namespace

OTAVoiceDownloads::OTAVoiceDownloads(OTAData* client) : m_client(client) {}

// Asked anew on each call and not kept, so a hub client that appears or changes later is picked
// up.
OTAData* OTAVoiceDownloads::Client() const {
    return m_client != nullptr ? m_client : GetOTAData();
}

// A run that has worked through its queue keeps its thread in the slot and its requests in the queue: a
// new run of the same kind would start nothing, and one of another kind would fetch the old requests
// again. A finished run is over, whoever started it.
OTAData* OTAVoiceDownloads::Settled() const {
    // The wait of 0 only polls, so the interface thread is not held up. A run still at work is
    // left alone, and callers then see its thread in the slot.
    OTAData* client = Client();
    if (client != nullptr && client->HasDownloadThread() && client->WaitForRun(0))
        client->ResetDownloadState();
    return client;
}

bool OTAVoiceDownloads::Available() {
    return Client() != nullptr;
}

int32_t OTAVoiceDownloads::RunningKind() {
    OTAData* client = Settled();
    // After Settled a thread still in the slot means a run at work, so a finished run reads as
    // kKindNone and does not block the next download.
    return client != nullptr && client->HasDownloadThread() ? client->DownloadKind() : kKindNone;
}

// True says that there was a client to hand the request to, not that anything has been fetched;
// the fetching waits for StartDownload.
bool OTAVoiceDownloads::QueueDownload(const CWideString& url, const CWideString& path) {
    OTAData* client = Settled();
    if (client == nullptr) return false;
    client->QueueDownload(url, path);
    return true;
}

// Copies the entry field by field into the client's own record, where the voice's format goes
// under the name voiceType. It has to be set before a kind-1 run starts, since that run installs
// the voice named here.
void OTAVoiceDownloads::SetPendingVoice(const VoiceEntry& voice) {
    OTAData* client = Settled();
    if (client == nullptr) return;
    PendingVoice pending;
    pending.name = voice.name;
    pending.displayName = voice.displayName;
    pending.voiceType = voice.format;
    pending.url = voice.url;
    client->CopyPendingVoice(pending);
}

bool OTAVoiceDownloads::StartDownload(int32_t kind, ProgressHandle& progress) {
    // Client and not Settled: a reset at this point could throw away the requests that were just
    // queued for this run.
    OTAData* client = Client();
    return client != nullptr && client->StartDownloadThread(&progress, kind);
}

// The caller keeps ownership, and the object has to live until another one, or null, is set.
void SetVoiceDownloads(VoiceDownloads* downloads) {
    g_downloads = downloads != nullptr ? downloads : &g_otaDownloads;
}

VoiceDownloads& GetVoiceDownloads() {
    return *g_downloads;
}

// Where the device can vibrate, position 1 is taken by vibration and each audible level moves up
// by one: level 3 gives 4, and level 9 is clamped to 5 and gives 6. Level 0 gives 1 with the
// vibrate choice and 0 without it. On other devices the clamped level is the position, and the
// vibrate choice has no effect.
int32_t VolumePosition(int32_t level, bool vibrate, bool canVibrate) {
    const int32_t l = level < 0 ? 0 : level > kHighestLevel ? kHighestLevel : level;
    if (!canVibrate) return l;
    if (l != 0) return l + 1;
    return vibrate ? kVibratePosition : 0;
}

// Acts on the stored mode alone; a missing store reads as mode 0. The earlier mode is not
// remembered: mode 0 becomes 2 on a switch to Arabic and 1, not 0, on the switch back. Calling it
// again for the same language changes nothing further.
void ApplyCompassRule(int32_t languageId) {
    ConfigStore* store = GetConfigStore();
    const int32_t mode = store != nullptr ? store->GetInt(kUserSection, kCompassKey) : 0;
    if ((mode == 0 || mode == kCompassHeading) && languageId == kLanguageArabic)
        Config_SetUserInt(kUserSection, kCompassKey, kCompassQibla);
    else if (mode == kCompassQibla && languageId != kLanguageArabic)
        Config_SetUserInt(kUserSection, kCompassKey, kCompassHeading);
}

int32_t PopulateWaveFiles(QorWidget*, QorWidget* page) {
    QorWidget* spinner = Find(page, u"languagespinner");
    SpeechSettings* settings = Settings();
    if (settings != nullptr) {
        // The voices are refreshed before the language count is tested below, and this happens
        // even if the page has no language list.
        settings->ScanVoices();
        settings->MatchTtsVoices();
    }
    // A missing list, missing settings and a count of zero all end the same way: the "NoLanguage"
    // notice is shown and no row is selected.
    if (spinner == nullptr || settings == nullptr || settings->LanguageCount() == 0) {
        if (page != nullptr) Show(page->GetChildByName(Wide(u"NoLanguage"), true), true);
        return 0;
    }
    // The rows' values are language ids: a language with no voice installed is listed all the same.
    const int32_t current = CurrentLanguageId();
    const int32_t rows = spinner->GetRowCount();
    // Row 0 is the fallback when the current language is not among the rows.
    int32_t row = 0;
    for (int32_t i = 0; i < rows; ++i) {
        if (spinner->GetRowValue(i) == current) {
            row = i;
            break;
        }
    }
    SelectAndFocus(spinner, row);
    return 0;
}

int32_t PopulateSpeechDlg(QorWidget*, QorWidget* page) {
    // The echo option is not in this program: its box stays hidden.
    Show(Find(page, u"EnableEchoCheckbox"), false);
    QorWidget* help = Find(page, u"TtsHelpCheckbox");
    SpeechMgr* manager = GetSpeechMgr();
    // The box is shown as a choice only if both the engine and the manager are there. Its state
    // comes from the manager's live flag and not from the config store; SetSpeech writes both.
    if (help != nullptr) {
        if (!TtsAvailable() || manager == nullptr)
            Show(help, false);
        else
            SetRowToggled(help, manager->ttsHelp.load());
    }
    return 0;
}

void UpdateVoiceButtons(QorWidget* page, int32_t voiceIndex) {
    SpeechSettings* settings = Settings();
    // Without settings, or when the current language is not in them, the buttons keep the state
    // they had.
    if (settings == nullptr) return;
    const int32_t language = CurrentLanguageId();
    if (settings->FindLanguageIndex(language) < 0) return;
    // An index outside the language's voices reads as an empty entry: nothing to play or fetch.
    const int32_t state = settings->FindVoiceForLanguage(language, voiceIndex).state;
    const bool installed = state == VoiceEntry::kStateAvailable;
    // The name test separates a real voice that still has to be fetched from an empty entry, which
    // has no name and so nothing to download.
    const bool downloadable = state == VoiceEntry::kStateMissing &&
                              settings->FindVoiceForLanguage(language, voiceIndex).name.GetLength() > 0;
    Disable(Find(page, u"testbtn"), !installed);
    Disable(Find(page, u"OK"), !installed);
    Disable(Find(page, u"downloadbtn"), !downloadable);
}

int32_t PopulateWaveVoices(QorWidget*, QorWidget* page) {
    SpeechSettings* settings = Settings();
    if (settings == nullptr) return 0;
    QorWidget* spinner = Find(page, u"voicespinner");
    // Also the index used when the list is missing or empty, or when no row matches; the buttons
    // are then set for voice 0.
    int32_t index = 0;
    if (spinner != nullptr && spinner->GetRowCount() > 0) {
        CWideString current;
        settings->GetSelectedVoiceDisplayName(current);
        // The settings give the chosen voice as a display name, so the row is found by its text.
        // If two rows carry the same text, the first one wins.
        for (int32_t i = 0; i < spinner->GetRowCount(); ++i) {
            if (spinner->GetRowText(i).Equals(current)) {
                index = i;
                break;
            }
        }
        SelectAndFocus(spinner, index);
    }
    UpdateVoiceButtons(page, index);
    QorWidget* label = page != nullptr ? page->GetChildByName(Wide(u"tts_label"), true) : nullptr;
    if (label == nullptr) return 0;
    // Three cases: the engine is up, it is flagged as unavailable, or neither. In the third there
    // is nothing definite to say, so the label is hidden.
    if (TtsAvailable())
        label->SetText(GetGuiDataString(Wide(u"text"), Wide(u"tts_present")));
    else if (Speech::Instance().ttsUnavailable.load())
        label->SetText(GetGuiDataString(Wide(u"text"), Wide(u"tts_missing")));
    else
        Show(label, false);
    return 0;
}

int32_t VoiceSelectionChanged(QorWidget*, QorWidget* page) {
    const int32_t index = SelectedIndex(Find(page, u"voicespinner"));
    // With no selection (-1) the buttons follow voice 0, the same fallback as in
    // PopulateWaveVoices.
    UpdateVoiceButtons(page, index < 0 ? 0 : index);
    return 0;
}

int32_t PlaySelectedLanguage(QorWidget*, QorWidget* page) {
    int32_t index = -1;
    VoiceEntry voice;
    // Repeats the condition of the test button, so a call that does not come from an enabled
    // button still plays nothing for a voice that is not installed.
    if (!SelectedVoice(page, index, voice) || voice.state != VoiceEntry::kStateAvailable) return 0;
    Speech::Instance().PlayVoiceSample(CurrentLanguageId(), index);
    return 0;
}

// Fetches the selected voice after a confirmation, without selecting it for use. The checks come
// first, so a refused or impossible download leaves the voice's state and the button alone.
int32_t DownloadSelectedVoice(QorWidget*, QorWidget* page) {
    int32_t index = -1;
    VoiceEntry voice;
    SpeechSettings* settings = Settings();
    if (settings == nullptr || !SelectedVoice(page, index, voice) || voice.state != VoiceEntry::kStateMissing)
        return 0;
    VoiceDownloads& downloads = GetVoiceDownloads();
    if (!downloads.Available()) return 0;
    GuiRoot* root = GetGuiRoot();
    if (root == nullptr) return 0;
    const int32_t running = downloads.RunningKind();
    // A voice-only run under way does not stop this one: the new request is added through the same
    // client. A run of another kind does, and the user gets its progress dialog instead.
    if (running != VoiceDownloads::kKindNone && running != VoiceDownloads::kKindVoice) {
        root->ShowDialog(Wide(kProgressDialog), true);
        return 0;
    }
    // Only the result 1 goes on; closing the dialog in another way counts as a refusal.
    if (root->RunDialog(Wide(kConfirmDialog)) != kConfirmed) return 0;
    // The voice was copied above, so the address and name used below are the ones read before this
    // change to the settings.
    settings->MarkVoiceUnavailable(CurrentLanguageId(), index);
    // Disabled at once, so the same voice is not asked for a second time from this page.
    if (page != nullptr) Disable(page->GetChildByName(Wide(u"downloadbtn"), true), true);
    ProgressHandle progress(kDownloadProgress);
    // The request has to be in the queue before the start, because a run works through what is
    // queued.
    downloads.QueueDownload(voice.url, VoicePath(*settings, voice));
    downloads.StartDownload(VoiceDownloads::kKindVoice, progress);
    return 0;
}

// Shared by SetVoice and SetVoiceAtSetup. An installed voice is selected and a running wizard
// moves on; a missing one is downloaded if the caller allows it. A voice in another state, or no
// selection, changes nothing.
void ApplySelectedVoice(QorWidget* page, bool downloadAllowed) {
    int32_t index = -1;
    VoiceEntry voice;
    SpeechSettings* settings = Settings();
    if (settings == nullptr || !SelectedVoice(page, index, voice)) return;
    if (voice.state == VoiceEntry::kStateMissing) {
        VoiceDownloads& downloads = GetVoiceDownloads();
        if (!downloads.Available() || !downloadAllowed) return;
        ProgressHandle progress(kDownloadProgress);
        const CWideString path = VoicePath(*settings, voice);
        // Zero-filled, so that without a store the conversion below reads an empty string and not
        // stray bytes.
        char url[kUrlBytes] = {};
        if (ConfigStore* store = GetConfigStore())
            store->GetString(kDownloadSection, kSupportFileKey, url, sizeof url);
        CWideString support;
        support.AssignNarrow(url);
        // The support file is queued ahead of the voice, and the pending voice is recorded before
        // the start, so the run finds everything it needs once it begins.
        downloads.QueueDownload(support, path);
        downloads.SetPendingVoice(voice);
        downloads.QueueDownload(voice.url, path);
        downloads.StartDownload(VoiceDownloads::kKindVoiceWithSupport, progress);
        // The voice is not installed yet, so it is neither selected nor does the wizard advance
        // from here.
        return;
    }
    if (voice.state != VoiceEntry::kStateAvailable) return;
    settings->SelectVoiceByIndex(settings->FindVoiceLanguage(CurrentLanguageId()), index);
    // Reached only after the voice has been selected, so a running wizard does not leave the page
    // on a voice that could not be used.
    if (WizMgr* wizards = WizMgr::Instance())
        if (wizards->IsRunning(CWideString()) != 0) wizards->Next(1);
}

int32_t SetVoice(QorWidget*, QorWidget* page) {
    ApplySelectedVoice(page, false);
    return 0;
}

int32_t SetVoiceAtSetup(QorWidget*, QorWidget* page) {
    // The one difference from SetVoice: a missing voice is fetched, and without the confirmation
    // dialog that DownloadSelectedVoice shows.
    ApplySelectedVoice(page, true);
    return 0;
}

int32_t SetLanguage(QorWidget*, QorWidget* page) {
    QorWidget* spinner = Find(page, u"languagespinner");
    Language* language = GetLanguage();
    if (spinner == nullptr || language == nullptr) return 0;
    // The row's value is the language id, whether or not the voice list holds a voice for it.
    const int32_t index = SelectedIndex(spinner);
    if (index < 0) return 0;
    const int32_t id = spinner->GetRowValue(index);
    // Valid ids run from 0 to kLanguageCount - 1. Choosing the language already in use stops here
    // too, so neither the user-selected mark nor the compass mode is written for it.
    if (id < 0 || id >= kLanguageCount || id == language->CurrentLanguageId()) return 0;
    Config_SetUserInt(kLanguageSection, kUserSelectedKey, 1);
    language->SetLanguage(id, false);
    ApplyCompassRule(id);
    return 0;
}

// The first start's units: the road signs of the map's region decide, and without a map the language
// (the English languages read miles).
int32_t DefaultUnits(int32_t language) {
    region::RegionTables* tables = GetRegionTables();
    // A map overrides the language: a North American map gives miles even for Arabic, and a map of
    // another region gives kilometres even for UK English. Only with no region present does UK
    // English give miles.
    const bool mapChosen = tables != nullptr && tables->presentRegionCount > 0;
    if (mapChosen) return tables->currentRegion.load() == region::kRegionNorthAmerica ? kMiles : kKilometres;
    return language == kLanguageUsEnglish || language == kLanguageUkEnglish ? kMiles : kKilometres;
}

// The language is set first because the units are worked out from CurrentLanguageId() afterwards.
// SetLanguage may return early, for instance when the language is unchanged; the units are still
// written and the wizard still moves on.
int32_t SetLanguageFirstRun(QorWidget* source, QorWidget* page) {
    SetLanguage(source, page);
    Config_SetUserInt(kUserSection, kDistUnitsKey, DefaultUnits(CurrentLanguageId()));
    if (WizMgr* wizards = WizMgr::Instance()) wizards->Next(1);
    return 0;
}

int32_t CancelVoice(QorWidget*, QorWidget*) {
    Language* language = GetLanguage();
    if (language == nullptr) return 0;
    const int32_t previous = language->PreviousLanguageId();
    if (previous != kNoLanguageId) language->SetLanguage(previous, false);
    // Run with the language that is current now, whether or not there was a previous one to go
    // back to.
    ApplyCompassRule(language->CurrentLanguageId());
    return 0;
}

int32_t SetSpeech(QorWidget*, QorWidget* page) {
    Show(Find(page, u"EnableEchoCheckbox"), false);
    QorWidget* help = Find(page, u"TtsHelpCheckbox");
    SpeechMgr* manager = GetSpeechMgr();
    // The same condition under which PopulateSpeechDlg shows the box, so the toggle of a hidden
    // box is not saved as if the user had chosen it. The live flag is changed along with the
    // stored one, so the choice holds without a restart.
    if (help != nullptr && manager != nullptr && TtsAvailable()) {
        const bool on = RowToggled(help);
        manager->ttsHelp.store(on);
        Config_SetUserInt(kSpeechSection, kTtsHelpKey, on ? 1 : 0);
    }
    return 0;
}

void ShowVibrateWidgets(QorWidget* page, bool shown) {
    for (const char16_t* name : {u"VolumeVibrate", u"VolumeVibrateLine", u"Vibratelabel"})
        Show(Find(page, name), shown);
}

int32_t OnLoadVolumeSettings(QorWidget*, QorWidget* page) {
    if (page != nullptr) page->BroadcastValue(0);
    ProgressHandle control(kVolumeProgress);
    Speech& speech = Speech::Instance();
    const bool can = speech.RefreshVibrateCapability();
    // The range is set before the position, which can be 6 where the device can vibrate and would
    // lie beyond a range ending at 5.
    control.SetRange(kHighestLevel + (can ? 1 : 0));
    const int32_t level = speech.GetVolumeLevel();
    ConfigStore* store = GetConfigStore();
    const bool vibrate = store != nullptr && store->GetInt(kSpeechSection, kVibrateKey) == 1;
    const int32_t position = VolumePosition(level, vibrate, can);
    // Both tests are needed: without vibration, position 1 is an ordinary level. Where the device
    // can vibrate, level 0 with the stored choice gives 1 and shows the widgets, while level 1
    // gives 2 and hides them.
    ShowVibrateWidgets(page, can && position == kVibratePosition);
    control.SetPosition(position);
    return 0;
}

int32_t SaveVolumeSettings(QorWidget*, QorWidget* page) {
    Speech& speech = Speech::Instance();
    // The level is taken from the speech engine and not from the control, whose positions are
    // shifted by one where the device can vibrate.
    Config_SetUserInt(kSpeechSection, kVolumeKey, speech.GetVolumeLevel());
    ProgressHandle control(kVolumeProgress);
    const int32_t position = control.GetPosition();
    // A device that cannot vibrate keeps the stored choice untouched; its position 1 is output
    // level 1 and must not be saved as vibration.
    if (speech.canVibrate.load())
        Config_SetUserInt(kSpeechSection, kVibrateKey, position == kVibratePosition ? 1 : 0);
    if (page != nullptr) page->QueryTree(0);
    return 0;
}

int32_t OnCancelVolumeSettings(QorWidget*, QorWidget*) {
    Speech& speech = Speech::Instance();
    // Puts the output back to what the config store holds. The capability is read first because
    // the same saved level maps to different positions: level 2 is position 3 with vibration and 2
    // without.
    speech.SetVolumePosition(SavedVolumePosition(speech.RefreshVibrateCapability()), false);
    return 0;
}

// The table is static, so the pointer stays valid and must not be freed. A caller that does not
// need the count may pass null.
const UIFunctionEntry* VoicePageFunctions(uint32_t* count) {
    if (count != nullptr) *count = sizeof kVoicePageFunctions / sizeof kVoicePageFunctions[0];
    return kVoicePageFunctions;
}

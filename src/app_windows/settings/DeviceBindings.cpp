/*
 * Ties settings groups of several pages to the store. A binding is a name with a load, which
 * appends the rows or value the page should show to a list, and a save, which turns the list
 * handed back into stored settings. Plain settings use the shared templates from StoredBindings.h,
 * while the functions here translate between rows and stored values or also act on a running
 * engine. RegisterDeviceBindings copies the whole table into the registry. The one piece of state
 * kept here is the music volume callback, and the save works without it.
 */
#include "app_windows/settings/DeviceBindings.h"

#include <cstddef>
#include <iterator>

#include "app/AppHub.h"
#include "app/UIHandlers.h"
#include "app_windows/settings/StoredBindings.h"
#include "config/ConfigStore.h"
#include "guidance/GuidanceModule.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "map/MapControl.h"
#include "map/MapModule.h"
#include "qorapp/qorfuelprices/FuelPricesClient.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechPlayer.h"

namespace {

using Values = CDynArray<int32_t>;
using binding::Any;
using binding::Contains;
using binding::First;
using binding::LoadTicked;
using binding::LoadValue;
using binding::SaveAnyValue;
using binding::SaveRowZero;
using binding::SaveValue;
using binding::Setting;
using binding::Stored;

constexpr const char* kUserSection = "User Settings";
constexpr const char* kFuelCostSection = "FuelCost";
constexpr const char* kFuelPricesSection = "FuelPricesSettings";
constexpr const char* kSpeechSection = "Speech";
constexpr const char* kInternalSection = "Internal";
constexpr const char* kCaptureSection = "ScreenCapture";

// Several of these are passed below as template arguments by reference, which needs objects of
// static storage duration. A local Stored would not compile there.
constexpr Stored kShowFuelCost{kFuelCostSection, "ShowFuelCost"};
constexpr Stored kCurrency{kFuelCostSection, "FuelCostCurrency"};
constexpr Stored kSortOption{kFuelPricesSection, "SortOption"};
constexpr Stored kSearchRadius{kFuelPricesSection, "SearchRadius"};
constexpr Stored kPreferredGrade{kFuelPricesSection, "PreferredGrade"};
constexpr Stored kKeyLayout{"Application", "PreferredKeyLayout"};
constexpr Stored kMinimizedKeyboards{"Application", "MinimizedKeyboards"};
constexpr Stored kFeedbackSound{kUserSection, "FeedbackSoundEnabled"};
constexpr Stored kMute{kSpeechSection, "Mute"};
constexpr Stored kSayWelcome{kUserSection, "SayWelcome"};
constexpr Stored kMusicVolume{kSpeechSection, "MusicPlayerVolume"};
constexpr Stored kMemoryDiagnostics{kInternalSection, "DisplayMemoryDiagnostics"};
constexpr Stored kInputRecord{kInternalSection, "UserInput_Record"};
constexpr Stored kCaptureHotKey{kCaptureSection, "EnableHotKey"};
constexpr Stored kCaptureOnShow{kCaptureSection, "CaptureOnPageShow"};
constexpr Stored kCaptureTimed{kCaptureSection, "TimedCapture"};
constexpr Stored kDemoButtons{kInternalSection, "DisplayDemoButtons"};
constexpr Stored kDataRegion{kUserSection, "OTADataRegion"};
constexpr Stored kUpdateOnStart{kUserSection, "UpdateContentOnStart"};
constexpr Stored kTempUnits{"WeatherSettings", "TempUnits"};

// The currency rows: "$", "£", "€", "¥"; a stored text that is none of them shows the euro.
constexpr const char16_t* kCurrencies[] = {u"\u0024", u"\u00A3", u"\u20AC", u"\u00A5"};
// An index into kCurrencies, so it has to move with the euro if the rows are reordered.
constexpr int32_t kCurrencyUnknownRow = 2;
// The keyboard rows: the language's own layout, qwerty, azerty.
constexpr const char16_t* kKeyLayouts[] = {u"", u"QWE", u"AZE"};
// Fuel-price sort rows: 0 by distance (stored 1), 1 by price (stored 2).
constexpr int32_t kSortByPrice = 2;
constexpr int32_t kSortByDistance = 1;
constexpr int32_t kSortByPriceRow = 1;
// Music rows 0..3 stand for the player's levels 2, 1, 0, 3.
constexpr int32_t kMusicLevels[] = {2, 1, 0, 3};
constexpr int32_t kWholeWorld = 0;

// While this is null, SaveMusicVolume stores the row and changes no level.
MusicVolumeSetter g_musicVolume = nullptr;

// The row of a stored text among the texts, else the fallback row.
template <size_t N>
int32_t TextRow(const Stored& s, const char16_t* const (&texts)[N], int32_t fallback) {
    // The first equal text wins. With the currencies, a stored "£" gives row 1, while an empty or
    // foreign text gives the fallback, row 2.
    const CWideString stored = Config_GetStringObject(s.section, s.key);
    for (size_t i = 0; i < N; ++i)
        if (stored.EqualsText(texts[i])) return int32_t(i);
    return fallback;
}
// The text of a row, row 0's for any value that is no row.
template <size_t N> void SaveTextRow(const Stored& s, const char16_t* const (&texts)[N], int32_t row) {
    CWideString text;
    // The test for row > 0 comes before the cast to size_t, so a negative row cannot become a huge
    // index. With three layouts, row 2 stores "AZE", while rows -1 and 3 both store row 0's empty
    // text.
    text.Assign(row > 0 && size_t(row) < N ? texts[row] : texts[0]);
    Config_SetUserStringObject(s.section, s.key, text);
}

// An unknown stored currency is shown as row 2. Saving that row then replaces the unknown text
// with "€".
void LoadCurrency(Values& values) {
    values.Append(TextRow(kCurrency, kCurrencies, kCurrencyUnknownRow));
}
void SaveCurrency(const Values& values, int32_t&) {
    SaveTextRow(kCurrency, kCurrencies, First(values));
}

void LoadKeyLayout(Values& values) {
    values.Append(TextRow(kKeyLayout, kKeyLayouts, 0));
}
void SaveKeyLayout(const Values& values, int32_t&) {
    SaveTextRow(kKeyLayout, kKeyLayouts, First(values));
}

void LoadSortOption(Values& values) {
    // Only a stored 2 gives row 1. An unset or unexpected value falls back to row 0, sorting by
    // distance.
    values.Append(Setting(kSortOption.section, kSortOption.key) == kSortByPrice ? kSortByPriceRow : 0);
}
void SaveSortOption(const Values& values, int32_t&) {
    Config_SetUserInt(kSortOption.section, kSortOption.key,
                      First(values) == kSortByPriceRow ? kSortByPrice : kSortByDistance);
}

// The client's checked grade is preferred, because the stored one may not exist in the current
// country. The raw setting is shown only when there is no client.
void LoadGrade(Values& values) {
    FuelPricesClient* fuel = GetFuelPricesClient();
    values.Append(fuel != nullptr ? fuel->GetCheckedPreferredGrade()
                                  : Setting(kPreferredGrade.section, kPreferredGrade.key));
}
void SaveGrade(const Values& values, int32_t&) {
    FuelPricesClient* fuel = GetFuelPricesClient();
    if (fuel == nullptr) return;
    // The list of grades is refreshed first, so that the choice is tested against current grades.
    // A grade that is not in the list leaves the stored setting as it was.
    fuel->UpdateAvailableGrades();
    const int32_t grade = First(values);
    for (int32_t i = 0; i < fuel->AvailableGradeCount(); ++i)
        if (fuel->AvailableGrade(i) == grade) {
            Config_SetUserInt(kPreferredGrade.section, kPreferredGrade.key, grade);
            return;
        }
}

// Engines are asked only when running: asking starts them.
GpsManager* Gps() {
    return GuidanceModule::Instance().IsInitialised() ? Guidance_GetGpsManager() : nullptr;
}

void LoadBacklight(Values& values) {
    const GpsManager* gps = Gps();
    values.Append(gps != nullptr ? gps->Settings().backlightMode : -1);
}
// The manager stores the mode, keeps the display lit for modes 0 and 1 and takes or gives back the
// display's power requirement at once.
void SaveBacklight(const Values& values, int32_t&) {
    // SetBacklightMode is called on the class, so the manager pointer serves only as the test that
    // guidance is running. Without it the chosen mode is dropped.
    if (Gps() != nullptr) GpsManager::SetBacklightMode(First(values));
}

void LoadMute(Values& values) {
    // The box shows the speech module's live flag, not the stored setting.
    binding::Tick(values, Speech::Instance().muted.load());
}
void SaveMute(const Values& values, int32_t&) {
    // Both flags: the one a call silences for its length comes back as the saved one.
    const bool on = Contains(values, 0);
    // The module's flags change before the setting is written, so the sound follows at once and
    // the stored value serves later reads.
    Speech& speech = Speech::Instance();
    speech.muted.store(on);
    speech.mutedSaved.store(on);
    Config_SetUserInt(kMute.section, kMute.key, on ? 1 : 0);
}

void SaveMusicVolume(const Values& values, int32_t&) {
    // Row and level differ: row 0 sends level 2 to the player, but 0 is what gets stored. The row
    // is stored because LoadValue shows the setting again without any conversion.
    const int32_t row = First(values);
    if (row >= 0 && size_t(row) < std::size(kMusicLevels) && g_musicVolume != nullptr)
        g_musicVolume(kMusicLevels[row]);
    Config_SetUserInt(kMusicVolume.section, kMusicVolume.key, row);
}

// Groups whose row i mirrors the i-th setting.
template <const Stored&... S> void LoadRows(Values& values) {
    // The comma fold runs from left to right, so the row numbers follow the order of the template
    // arguments. For "DeviceInfo", a list holding just 1 means that only UserInput_Record is on.
    int32_t row = 0;
    auto mirror = [&](const Stored& s) {
        if (Setting(s.section, s.key) != 0) values.Append(row);
        ++row;
    };
    (mirror(S), ...);
}
template <const Stored&... S> void SaveRows(const Values& values, int32_t&) {
    // Each setting is written, ticked or not, so clearing a row turns its setting off. For
    // "ScreenCapture", the rows 0 and 2 store on, off, on. The arguments must stand in the same
    // order as in the group's LoadRows.
    int32_t row = 0;
    (Config_SetUserBool(S.section, S.key, Contains(values, row++)), ...);
}

int32_t CurrentDataRegion(region::RegionTables* tables) {
    return tables != nullptr ? tables->currentRegion.load() : 0;
}

void LimitCurrentMap(int32_t region) {
    AppHub* hub = PeekAppHub();
    // Limits can be set only on an existing map, so nothing happens before the hub, a positive map
    // id and the map module are all there.
    if (hub == nullptr || hub->CurrentMapId() <= 0 || !MapModule::Instance().IsInitialised()) return;
    Map_SetRegionLimits(hub->CurrentMapId(), region);
}

void SaveDataRegion(const Values& values, int32_t&) {
    const int32_t v = First(values);
    // The choice is stored before any early return, so it is kept even when the region tables are
    // absent or refuse the region.
    Config_SetUserInt(kDataRegion.section, kDataRegion.key, v);
    region::RegionTables* tables = GetRegionTables();
    if (v == CurrentDataRegion(tables)) return;
    // When countries are present, the current region is left alone and the map gets region 0
    // instead of the chosen one.
    if (tables != nullptr && tables->presentCountryCount > 0) {
        LimitCurrentMap(kWholeWorld);
        return;
    }
    // Only a region that became current limits the map: one without data would leave the map cut to
    // a region it does not show.
    if (tables != nullptr && tables->SetDataRegion(v) == 1) LimitCurrentMap(v);
}

// One row of the table below. Load and save must agree on what the values in the list mean, row
// numbers or the setting itself.
struct DeviceBinding {
    const char16_t* name;
    SettingLoadFn load;
    SettingSaveFn save;
};

// The names are the keys under which the bindings are looked up, and they mix letter cases, so
// they must be kept exactly as written.
const DeviceBinding kDeviceBindings[] = {
    {u"fuel_check", LoadTicked<kShowFuelCost>, SaveRowZero<kShowFuelCost>},
    {u"fuelcost_currency", LoadCurrency, SaveCurrency},
    {u"fuelprices_sortoption", LoadSortOption, SaveSortOption},
    {u"fuelprices_searchradius", LoadValue<kSearchRadius>, SaveValue<kSearchRadius>},
    {u"fuelprices_gradepreference", LoadGrade, SaveGrade},
    {u"keyboard_dropdown", LoadKeyLayout, SaveKeyLayout},
    {u"backlight_dropdown", LoadBacklight, SaveBacklight},
    {u"FeedbackSound", LoadTicked<kFeedbackSound>, SaveAnyValue<kFeedbackSound>},
    {u"MinimizedKeyboards", LoadTicked<kMinimizedKeyboards>, SaveAnyValue<kMinimizedKeyboards>},
    {u"Mute", LoadMute, SaveMute},
    {u"SayWelcome", LoadTicked<kSayWelcome>, SaveRowZero<kSayWelcome>},
    {u"musicplayer_volume", LoadValue<kMusicVolume>, SaveMusicVolume},
    {u"DeviceInfo", LoadRows<kMemoryDiagnostics, kInputRecord>, SaveRows<kMemoryDiagnostics, kInputRecord>},
    {u"ScreenCapture", LoadRows<kCaptureHotKey, kCaptureOnShow, kCaptureTimed>,
     SaveRows<kCaptureHotKey, kCaptureOnShow, kCaptureTimed>},
    {u"DisplayDemoButtons", LoadTicked<kDemoButtons>, SaveRowZero<kDemoButtons>},
    {u"OTADataRegionDrop", LoadValue<kDataRegion>, SaveDataRegion},
    {u"otaupdateonstartcheck", LoadTicked<kUpdateOnStart>, SaveAnyValue<kUpdateOnStart>},
    {u"temperature_units", LoadValue<kTempUnits>, SaveValue<kTempUnits>},
};

} // namespace

// The names are literals and the functions are free functions, so what is inserted stays valid for
// the life of the program.
void RegisterDeviceBindings(SettingBindingTable& table) {
    for (const DeviceBinding& b : kDeviceBindings)
        table.Insert(b.name, b.load, b.save);
}

// A later call replaces the earlier setter, and null takes it away again. The level is not sent on
// installing, only at the next save.
void SetMusicVolumeSetter(MusicVolumeSetter setter) {
    g_musicVolume = setter;
}

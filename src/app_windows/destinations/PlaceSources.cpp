/*
 * Supplies rows for map regions, saved trips, fuel grades and prices, and time zones. Regions,
 * fuel and zones are read from their provider at each count and fill, through a pointer that can
 * be replaced at run time. Saved trips work differently: a folder scan fills two parallel arrays,
 * and the rows come from those until the change count moves. Sources do their setup, such as a
 * rescan or choosing the zone region, before they subscribe.
 */
#include "app_windows/destinations/PlaceSources.h"

#include <atomic>
#include <cstdio>
#include <ctime>

#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "config/DataSetInfo.h"
#include "data/ContentName.h"
#include "dqorutil/CTimeZoneService.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/WideLiteral.h"
#include "platform/fs/DeviceFiles.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "widgets/QorWidget.h"

namespace {

// Map-set ids that name a whole continent.
constexpr int32_t kLastContinentSet = 6;
constexpr int32_t kWholeSetA = 327;
constexpr int32_t kWholeSetB = 328;
// 100 ns intervals between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochDifference = 116444736000000000LL;
constexpr int64_t kIntervalsPerSecond = 10000000LL;
constexpr const char16_t* kRegionText = u"region_text";
constexpr size_t kMaxFolderBytes = 1024;

// Null does not mean the same for all four. Without an info source or a zone service the program's
// own is used; without a name lookup most region names are empty, and without fuel rows both fuel
// lists have no rows.
std::atomic<MapSetNameLookup> g_lookup{nullptr};
std::atomic<DataSetDS::InfoSource> g_infoSource{nullptr};
std::atomic<FuelPriceRows*> g_fuel{nullptr};
std::atomic<CTimeZoneService*> g_zones{nullptr};

CTimeZoneService* Zones() {
    CTimeZoneService* given = g_zones.load(std::memory_order_acquire);
    return given != nullptr ? given : GetTimeZoneService();
}

using wideliteral::Wide;

DataSetInfo* Info() {
    DataSetDS::InfoSource source = g_infoSource.load(std::memory_order_acquire);
    return source != nullptr ? source() : ConfigModule::Instance().GetDataSetInfo();
}

// Widens each char as it stands, which is right for ASCII only; its one use here is the digits and
// slashes of a date.
std::u16string Utf16(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// "month/day/year" of a last-write time, universal time.
std::u16string DateText(int64_t lastWrite) {
    // The file time counts 100 ns steps from 1601, time_t seconds from 1970. A last write of
    // 116444736000000000 + 864000000000 leaves 86400 seconds and gives "1/2/1970"; a last write of
    // 0 gives "1/1/1601".
    const std::time_t seconds = std::time_t((lastWrite - kEpochDifference) / kIntervalsPerSecond);
    std::tm parts{};
    if (gmtime_r(&seconds, &parts) == nullptr) return std::u16string();
    char text[32];
    // tm_mon counts from 0 and tm_year from 1900, hence the two corrections.
    std::snprintf(text, sizeof text, "%d/%d/%d", parts.tm_mon + 1, parts.tm_mday, parts.tm_year + 1900);
    return Utf16(text);
}

// Compares the tail of the name with the suffix and folds only the name to lower case, so the
// suffix must be given in lower case: "Route.TRP" ends with ".trp", but no name would match
// ".TRP".
bool EndsWith(const std::string& name, const std::string& suffix) {
    if (name.size() < suffix.size()) return false;
    for (size_t i = 0; i < suffix.size(); ++i) {
        const char a = name[name.size() - suffix.size() + i];
        if ((a >= 'A' && a <= 'Z' ? char(a + 32) : a) != suffix[i]) return false;
    }
    return true;
}

} // namespace

// ---- regions ----

void SetMapSetNameLookup(MapSetNameLookup lookup) {
    g_lookup.store(lookup, std::memory_order_release);
}

CWideString RegionDisplayName(int32_t mapSetId, const CWideString& continentCode) {
    const int32_t continent = Continent_FromCode(continentCode);
    // Ids below 1, ids 1 to 6 and the two whole-set ids take the continent's name, with no lookup
    // needed. Id 7 goes to the installed lookup, and without one its name is empty.
    if (mapSetId < 1 || mapSetId <= kLastContinentSet || mapSetId == kWholeSetA || mapSetId == kWholeSetB)
        return Wide(Continent_Name(continent));
    MapSetNameLookup lookup = g_lookup.load(std::memory_order_acquire);
    return lookup != nullptr ? lookup(continent, mapSetId) : CWideString();
}

void DataSetDS::SetInfoSource(InfoSource source) {
    g_infoSource.store(source, std::memory_order_release);
}

DataSetDS::DataSetDS(uint32_t eventId, bool rescan) : UIDataSource(eventId) {
    // The rebuild changes the shared region list, not a copy, so other sources that read the same
    // info see the new list too.
    if (rescan)
        if (DataSetInfo* info = Info()) info->RebuildRegionList();
    Subscribe();
}

DataSetDS::~DataSetDS() {
    Unsubscribe();
}

uint32_t DataSetDS::GetCount() {
    DataSetInfo* info = Info();
    return info != nullptr ? info->RegionCount() : 0;
}

void DataSetDS::FillRow(uint32_t index, DSItem& item) {
    DataSetInfo* info = Info();
    const RegionRecord* region = info != nullptr ? info->GetRegion(index) : nullptr;
    if (region == nullptr) return;
    // Taken as an unsigned 16-bit id, so the value lies between 0 and 65535; a stored -1 reads as
    // 65535 and not as an id below 1.
    const int32_t mapSet = int32_t(uint16_t(region->regionId));
    const CWideString name = RegionDisplayName(mapSet, region->code);
    item.text[0] = name;
    item.value = mapSet;
    if (item.rowWidget != nullptr)
        if (QorWidget* text = item.rowWidget->FindChild(Wide(kRegionText), true)) text->SetText(name);
}

// ---- saved trips ----

SavedTripDS::SavedTripDS(uint32_t eventId) : UIDataSource(eventId) {
    // The first scan runs here, so the list has its trips without waiting for a refresh event.
    Scan();
    m_scannedAt = ChangeCount();
    Subscribe();
}

SavedTripDS::~SavedTripDS() {
    Unsubscribe();
}

void SavedTripDS::Scan() {
    // Cleared before anything can fail: a missing store, setting or folder leaves an empty list
    // and not the trips of the last scan. Both arrays grow together below, so one index serves
    // name and date.
    m_names.clear();
    m_dates.clear();
    ConfigStore* store = GetConfigStore();
    if (store == nullptr) return;
    char setting[kMaxFolderBytes] = {};
    if (store->GetString("Directories", "LRSaveDir", setting, sizeof setting) == 0) return;
    std::string folder = setting;
    if (folder.back() != '\\') folder += '\\';
    std::vector<platform::fs::FindEntry> entries;
    if (platform::fs::FindFiles((folder + "*.*").c_str(), &entries) != platform::fs::kFindOk) return;
    for (const platform::fs::FindEntry& entry : entries) {
        // Directories and files of length 0 are not offered as trips.
        if ((entry.info.attributes & platform::fs::kAttrDirectory) != 0 || entry.info.size == 0) continue;
        if (!EndsWith(entry.name, ".trp") || entry.name == "gpstrip.trp") continue;
        CWideString name;
        name.AssignNarrow(entry.name.c_str());
        m_names.emplace_back(name.GetBuffer(), name.GetLength());
        m_dates.push_back(DateText(entry.info.lastWrite));
    }
}

uint32_t SavedTripDS::GetCount() {
    // A refresh event counted a change: the folder is read again here, on the UI thread.
    const uint32_t changes = ChangeCount();
    if (changes != m_scannedAt) {
        Scan();
        // Stores the count read before the scan, not a fresh one. A change that arrives while the
        // folder is being read then still differs from m_scannedAt, and the next GetCount scans
        // again.
        m_scannedAt = changes;
    }
    return uint32_t(m_names.size());
}

void SavedTripDS::FillRow(uint32_t index, DSItem& item) {
    if (index >= m_names.size()) return;
    item.text[0].Assign(m_names[index].c_str());
    item.text[1].Assign(m_dates[index].c_str());
}

// ---- fuel ----

void SetFuelPriceRows(FuelPriceRows* rows) {
    g_fuel.store(rows, std::memory_order_release);
}

FuelGradesDS::FuelGradesDS(uint32_t eventId) : UIDataSource(eventId) {
    Subscribe();
}

FuelGradesDS::~FuelGradesDS() {
    Unsubscribe();
}

uint32_t FuelGradesDS::GetCount() {
    FuelPriceRows* fuel = g_fuel.load(std::memory_order_acquire);
    return fuel != nullptr ? fuel->GradeCount() : 0;
}

void FuelGradesDS::FillRow(uint32_t index, DSItem& item) {
    FuelPriceRows* fuel = g_fuel.load(std::memory_order_acquire);
    if (fuel == nullptr || index >= fuel->GradeCount()) {
        // Marks a row without a grade; a bare return would leave an earlier grade's id in the
        // item.
        item.value = -1;
        return;
    }
    item.text[0] = fuel->GradeName(index);
    item.value = fuel->GradeId(index);
}

FuelPricesDS::FuelPricesDS(uint32_t eventId) : UIDataSource(eventId) {
    Subscribe();
}

FuelPricesDS::~FuelPricesDS() {
    Unsubscribe();
}

uint32_t FuelPricesDS::GetCount() {
    FuelPriceRows* fuel = g_fuel.load(std::memory_order_acquire);
    return fuel != nullptr ? fuel->StationCount() : 0;
}

void FuelPricesDS::FillRow(uint32_t index, DSItem& item) {
    FuelPriceRows* fuel = g_fuel.load(std::memory_order_acquire);
    if (fuel == nullptr || index >= fuel->StationCount()) return;
    if (QorWidget* row = item.rowWidget) {
        // The four texts are fetched first, then each is put into the child of that name; a
        // template without one of the children just does not show that text.
        const struct {
            const char16_t* child;
            CWideString text;
        } parts[] = {{u"Name", fuel->StationName(index)},
                     {u"FuelGrade", fuel->GradeOfStation(index)},
                     {u"Price", fuel->PriceText(index)},
                     {u"Distance", fuel->DistanceLine(index)}};
        for (const auto& part : parts)
            if (QorWidget* child = row->FindChild(Wide(part.child), true)) child->SetText(part.text);
        return;
    }
    item.iconName.Assign(kNumberedIcon);
    // Plain rows are numbered from 1: index 0 gets dot 1.
    item.iconNumber = int32_t(index) + 1;
    item.text[0] = fuel->StationName(index);
}

// ---- time zones ----

void TimeZoneDS::SetService(CTimeZoneService* service) {
    g_zones.store(service, std::memory_order_release);
}

int32_t TimeZoneDS::CurrentRegionNumber() {
    region::RegionTables* tables = GetRegionTables();
    return tables != nullptr ? tables->currentRegion.load(std::memory_order_acquire) : 0;
}

TimeZoneDS::TimeZoneDS(uint32_t eventId, int32_t regionNumber) : UIDataSource(eventId) {
    // The region is set on the shared service and not kept in the source, so the source made last
    // decides which zones are listed for all of them. Only the low 8 bits of the number are passed
    // on: 257 would select region 1.
    if (CTimeZoneService* service = Zones()) service->SetRegionCode(uint8_t(regionNumber));
    Subscribe();
}

TimeZoneDS::~TimeZoneDS() {
    Unsubscribe();
}

uint32_t TimeZoneDS::GetCount() {
    CTimeZoneService* service = Zones();
    const int32_t count = service != nullptr ? service->GetZoneCount() : 0;
    // A negative count from the service is answered as no rows, since the cast would make it a
    // huge number.
    return count > 0 ? uint32_t(count) : 0;
}

void TimeZoneDS::FillRow(uint32_t index, DSItem& item) {
    if (CTimeZoneService* service = Zones()) service->GetZoneText(int32_t(index), item.text[0]);
}

/*
 * Loads regions, countries, states and access rules from four data files into tables indexed by
 * code, links them to one another, settles which region is current and writes the region and
 * country tables back. Load drives the sequence: it empties the object, parses the files line by
 * line, has ComputeMembers derive the counts and row lists, rebuilds the present flags if a file
 * had none, and only then selects the region. The row lists come from a walk in index order, which
 * keeps them ascending for the binary search of GetJurisdictionIndex. Changing the region later
 * moves the current flag between records and may rewrite the region file, so that the next load
 * finds the same choice.
 */
#include "region/RegionTables.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "config/ConfigFileIo.h"
#include "config/ConfigStore.h"
#include "dqorutil/ByteBuffers.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CLogMgr.h"
#include "dqorutil/FileFunctions.h"
#include "dqorutil/LogRecord.h"
#include "dqorutil/ProgramDirectory.h"
#include "region/RegionFileFormat.h"
#include "region/RegionModule.h"
#include "region/RegionText.h"

namespace region {

namespace {

constexpr const char* kUserSettings = "User Settings";
constexpr const char* kIgnoreOcKey = "IgnoreOCJurisdictions";
constexpr const char* kAbbrevTypeKey = "CountryAbbrevType";
constexpr const char* kOtaDataRegionKey = "OTADataRegion";
constexpr const char* kGridDirectoryKey = "LRGridDir";
// A directory from the settings has at most 258 characters; with the 16 of jurisdiction.dat and
// the terminator it needs 275 bytes, so it fits. The room beyond 259 also lets FromConfigStore
// receive a directory that is too long and see that it is.
constexpr size_t kPathBytes = 512;
constexpr size_t kLogTextBytes = 160;

// CountMembers: what is counted.
constexpr int32_t kCountStates = kFormState;
constexpr int32_t kCountCountries = kFormAbbrev;

// One sink for the whole program, not one per RegionTables object. The release store in SetLogSink
// pairs with the acquire load in LogSkipped.
std::atomic<RegionTables::LogSink> g_logSink{nullptr};

// The text lives on this function's stack, so a sink that wants to keep it must copy it. A message
// over 159 characters is cut, still terminated.
void LogSkipped(const char* file, int32_t line, const char* why) {
    char text[kLogTextBytes];
    std::snprintf(text, sizeof text, "RegionTables -- %s line %d skipped: %s", file, int(line), why);
    if (RegionTables::LogSink sink = g_logSink.load(std::memory_order_acquire)) {
        sink(text);
        return;
    }
    // Reached only without a sink, so a test that installs one does not touch the Region module
    // here.
    LogPrintf(RegionModule::Instance().LogCategory(), kLogWarning, __FILE__, __LINE__, "%s", text);
}

// Any result other than these two is dropped without a message. The void return lets callers leave
// with "return LogParse(...)", which skips the line and goes on with the next.
void LogParse(const char* file, int32_t line, int32_t result) {
    if (result == regionfile::kLineNumbersMissing) LogSkipped(file, line, "its numbers do not parse");
    if (result == regionfile::kLineCodeOutOfRange) LogSkipped(file, line, "its code is out of range");
}

// Stores a heap copy of the record at its code; a copy that cannot be made is not stored.
template <class Record> void Store(OwnedPtrArray<Record>& table, int32_t index, const Record& record) {
    Record* copy = HeapNew<Record>(record);
    if (copy == nullptr) return;
    // The table owns the copy only once SetAt has accepted it; after a refusal nothing else points
    // to it, so it is freed here.
    if (!table.SetAt(uint32_t(index), copy)) HeapDelete(copy);
}

// The sign is tested before the cast, since -1, used here for "none", would turn into 4294967295.
// The upper bound is left to GetAt.
template <class Record> Record* At(const OwnedPtrArray<Record>& table, int32_t index) {
    return index < 0 ? nullptr : table.GetAt(uint32_t(index));
}

} // namespace

void RegionTables::SetLogSink(LogSink sink) {
    g_logSink.store(sink, std::memory_order_release);
}

int32_t RegionSettings::AbbrevFormFromText(const char* text) {
    if (text::NoCaseEquals(text, "ISO3")) return kFormIso3;
    if (text::NoCaseEquals(text, "ISO2")) return kFormIso2;
    if (text::NoCaseEquals(text, "EU")) return kFormEuCode;
    return kFormShortCode;
}

// Without a store writeFiles keeps its default of true; it is the empty gridDirectory that stops
// the region file from being written, as SelectCurrentRegion and SetCurrentRegion test both.
RegionSettings RegionSettings::FromConfigStore() {
    RegionSettings settings;
    ConfigStore* store = GetConfigStore();
    if (store == nullptr) {
        settings.abbrevForm = AbbrevFormFromText("");
        return settings;
    }
    settings.ignoreOcJurisdictions = store->GetInt(kUserSettings, kIgnoreOcKey) != 0;
    // A folder cut to fit would name another folder: one too long counts as unknown.
    char directory[kPathBytes];
    store->GetDirectory(kGridDirectoryKey, directory, sizeof directory, true);
    size_t length = std::strlen(directory);
    // The copy takes the terminator along, hence length + 1: 258 characters just fit the 259
    // bytes, while 259 characters leave gridDirectory empty.
    if (length < sizeof settings.gridDirectory) std::memcpy(settings.gridDirectory, directory, length + 1);
    char abbrevType[kAbbrevTypeBytes];
    store->GetString(kUserSettings, kAbbrevTypeKey, abbrevType, sizeof abbrevType);
    settings.abbrevForm = AbbrevFormFromText(abbrevType);
    settings.otaDataRegion = store->GetInt(kUserSettings, kOtaDataRegionKey);
    settings.writeFiles = store->IsAutoSave();
    return settings;
}

const JurisdictionRecord* RegionTables::State(int32_t code) const {
    return At(states, code);
}
const CountryRecord* RegionTables::Country(int32_t code) const {
    return At(countries, code);
}
const RegionRecord* RegionTables::Region(int32_t number) const {
    return At(regions, number);
}
const AccessRule* RegionTables::Rule(int32_t number) const {
    return At(accessRules, number);
}

void RegionTables::Load(const RegionSettings& settings) {
    // A second load (another data set, a test's own folder) must see only its own files: records,
    // counts, present flags and the current region of the first would otherwise survive wherever the
    // new files leave a gap.
    Clear();
    ignoreOcJurisdictions = settings.ignoreOcJurisdictions;
    abbrevForm = settings.abbrevForm;
    m_otaDataRegion = settings.otaDataRegion;
    m_writeFiles = settings.writeFiles;
    std::snprintf(m_gridDirectory, sizeof m_gridDirectory, "%s", settings.gridDirectory);

    // Without a grid directory the files are looked for beside the program.
    char directory[RegionSettings::kDirectoryBytes];
    // Only the local directory gets the fallback. m_gridDirectory stays empty, and that is what
    // later keeps the files beside the program from being rewritten.
    if (m_gridDirectory[0]) {
        std::snprintf(directory, sizeof directory, "%s", m_gridDirectory);
    } else {
        char program[kProgramDirectorySlashBytes];
        GetProgramDirectorySlash(program);
        std::snprintf(directory, sizeof directory, "%s", program);
    }
    char path[kPathBytes];
    if (ComposePath(directory, kJurisdictionFile, path, sizeof path)) ReadStates(path);
    bool regionFlags = false, countryFlags = false;
    if (ComposePath(directory, kRegionFile, path, sizeof path)) regionFlags = ReadRegions(path);
    if (ComposePath(directory, kCountryFile, path, sizeof path)) countryFlags = ReadCountries(path);
    // Needs both tables filled: a country finds its number among the region codes, and a region
    // counts the countries that carry its code.
    ComputeMembers();
    // Files without the flags (an import that wrote none, a missing file): the roads tell.
    if (!regionFlags || !countryFlags) RebuildFromMapData();
    // Must follow the rebuild, because the choice depends on the present flags, which the rebuild
    // may change.
    currentRegion.store(SelectCurrentRegion(), std::memory_order_release);
    // The cache matches on name, kind and region, not on the table contents, so an answer found in
    // the former records would still be given after a reload.
    ResetStateNameCache();
    if (ComposePath(directory, kAccessRuleFile, path, sizeof path)) ReadAccessRules(path);
}

// The state-name cache is not emptied here; Load does that separately. Resetting currentRegion
// matters as well, since SelectCurrentRegion falls back on it when several regions are present.
void RegionTables::Clear() {
    stateLineCount = 0;
    countryLineCount = 0;
    accessRuleCount = 0;
    presentCountryCount = 0;
    presentRegionCount = 0;
    rebuiltFromGrids = 0;
    states.Clear();
    countries.Clear();
    regions.Clear();
    accessRules.Clear();
    m_countryRows.SetCount(0);
    m_stateRows.SetCount(0);
    currentRegion.store(kRegionNorthAmerica, std::memory_order_release);
}

// Adds no separator, so the directory must end with one. snprintf returns the length the full path
// would need; a value of size or more means it was cut, and a cut path could name another file, so
// the answer is false.
bool RegionTables::ComposePath(const char* directory, const char* name, char* path, size_t size) const {
    int n = std::snprintf(path, size, "%s%s", directory ? directory : "", name);
    return n > 0 && size_t(n) < size;
}

void RegionTables::ReadStates(const char* path) {
    CFileStream* stream = File_OpenA(path, kOpenRead, kKindBinary);
    if (stream == nullptr) return;
    char line[regionfile::kLineBufferBytes];
    while (File_ReadLine(stream, line, sizeof line))
        AddStateLine(line);
    File_Close(stream);
}

void RegionTables::ReadAccessRules(const char* path) {
    CFileStream* stream = File_OpenA(path, kOpenRead, kKindBinary);
    if (stream == nullptr) return;
    char line[regionfile::kLineBufferBytes];
    while (File_ReadLine(stream, line, sizeof line))
        AddAccessRuleLine(line);
    File_Close(stream);
}

// The answer is whether some line had its present flag set, not whether the file could be read: a
// missing file and one without flags both give false and make Load rebuild. The image is freed at
// once, so no record may point into it.
bool RegionTables::ReadCountries(const char* path) {
    uint8_t* data = nullptr;
    uint32_t size = FileLoad(path, &data);
    bool present = data && AddCountryData(reinterpret_cast<const char*>(data), size);
    ProgramFree(data);
    return present;
}

bool RegionTables::ReadRegions(const char* path) {
    uint8_t* data = nullptr;
    uint32_t size = FileLoad(path, &data);
    bool present = data && AddRegionData(reinterpret_cast<const char*>(data), size);
    ProgramFree(data);
    return present;
}

// The counter doubles as the line number in the log, so it goes up before parsing and includes
// skipped lines.
void RegionTables::AddStateLine(const char* line) {
    ++stateLineCount;
    JurisdictionRecord record;
    int32_t result = regionfile::ParseJurisdictionLine(line, record);
    if (result != regionfile::kLineParsed) return LogParse(kJurisdictionFile, stateLineCount, result);
    Store(states, record.code, record);
}

// accessRuleCount counts lines read, not rules stored: ten lines of which two fail to parse give
// 10.
void RegionTables::AddAccessRuleLine(const char* line) {
    ++accessRuleCount;
    AccessRule rule;
    int32_t result = regionfile::ParseAccessRuleLine(line, rule);
    if (result != regionfile::kLineParsed) return LogParse(kAccessRuleFile, accessRuleCount, result);
    Store(accessRules, rule.number, rule);
}

bool RegionTables::AddCountryData(const char* data, size_t size) {
    bool anyPresent = false;
    regionfile::CutLines(data, size, regionfile::kDropByteAfterCut, [&](const char* line, uint32_t length) {
        ++countryLineCount;
        CountryRecord record;
        int32_t result = regionfile::ParseCountryLine(line, length, record);
        if (result != regionfile::kLineParsed) return LogParse(kCountryFile, countryLineCount, result);
        // Counted per parsed line, whether or not the record is then stored; WriteLines later
        // recounts from the records in the table.
        if (record.present) {
            ++presentCountryCount;
            anyPresent = true;
        }
        Store(countries, record.code, record);
    });
    return anyPresent;
}

bool RegionTables::AddRegionData(const char* data, size_t size) {
    bool anyPresent = false;
    // Starts again with each call, unlike countryLineCount, which runs on over several calls until
    // Clear.
    int32_t lineNumber = 0;
    regionfile::CutLines(data, size, regionfile::kKeepByteAfterCut, [&](const char* line, uint32_t length) {
        ++lineNumber;
        RegionRecord record;
        int32_t result = regionfile::ParseRegionLine(line, length, record);
        if (result != regionfile::kLineParsed) return LogParse(kRegionFile, lineNumber, result);
        if (record.present) {
            ++presentRegionCount;
            anyPresent = true;
        }
        Store(regions, record.number, record);
    });
    return anyPresent;
}

// May be run again at any time after records change: the lists are emptied first and the counts
// are assigned, not added to. Store puts a record at the index of its own code, so appending in
// index order gives ascending lists.
void RegionTables::ComputeMembers() {
    m_countryRows.SetCount(0);
    m_stateRows.SetCount(0);
    for (uint32_t i = 0; i < countries.Count(); ++i)
        if (const CountryRecord* country = countries.GetAt(i)) m_countryRows.Append(country->code);
    for (uint32_t i = 0; i < states.Count(); ++i)
        if (const JurisdictionRecord* state = states.GetAt(i)) m_stateRows.Append(state->code);
    for (uint32_t i = 0; i < countries.Count(); ++i) {
        CountryRecord* country = countries.GetAt(i);
        if (country == nullptr) continue;
        country->regionNumber =
            int16_t(FindJurisdiction(nullptr, country->regionCode, kFormRegion, kSpaceRegion));
        int32_t first = -1;
        // The text plays no part in counting states but must not be null, as CountMembers answers
        // 0 for a null text whatever is counted. Without a match, first keeps its -1.
        country->stateCount = uint16_t(CountMembers(u"", country->code, kCountStates, &first));
        country->firstState = int16_t(first);
    }
    for (uint32_t i = 0; i < regions.Count(); ++i) {
        RegionRecord* region = regions.GetAt(i);
        if (region == nullptr) continue;
        int32_t first = -1;
        region->countryCount = uint16_t(CountMembers(region->code.GetBuffer(), 0, kCountCountries, &first));
        region->firstCountry = int16_t(first);
    }
}

int32_t RegionTables::CountMembers(const char16_t* text, int32_t number, int32_t which,
                                   int32_t* first) const {
    if (text == nullptr) return 0;
    int32_t count = 0;
    auto found = [&](int32_t code) {
        // Only the first match sets *first, which is the lowest code because the tables are walked
        // in index order: matches 3, 5 and 9 give a count of 3 and *first = 3. Without a match
        // *first is untouched, so callers preset it.
        if (count++ == 0 && first) *first = code;
    };
    if (which == kCountStates) {
        // A state record starts with countryCode 0, so a search for country 0 would collect states
        // that belong to none.
        if (number <= 0) return 0;
        for (uint32_t i = 0; i < states.Count(); ++i) {
            const JurisdictionRecord* state = states.GetAt(i);
            if (state && state->countryCode == number) found(state->code);
        }
    } else if (which == kCountCountries) {
        for (uint32_t i = 0; i < countries.Count(); ++i) {
            const CountryRecord* country = countries.GetAt(i);
            if (country && text::FoldedEquals(country->regionCode, text)) found(country->code);
        }
    }
    return count;
}

void RegionTables::ResetStateNameCache() {
    CLockGuard guard(stateNameCache.lock);
    // The name goes too: kind 0 is a real result kind, so a kept name would answer the emptied result.
    stateNameCache.name.Assign(u"");
    stateNameCache.kind = 0;
    stateNameCache.result = 0;
}

// A present region already flagged current wins at once and nothing is written. Otherwise a single
// present region is taken, with several the number in currentRegion, with none the one from the
// settings. During a load with regions 2 and 5 present and unflagged, the answer is the 4 that
// Clear set; with only 5 present it is 5.
int32_t RegionTables::SelectCurrentRegion() {
    int32_t presentCount = 0;
    int32_t onlyPresent = -1;
    for (uint32_t i = 0; i < regions.Count(); ++i) {
        const RegionRecord* region = regions.GetAt(i);
        if (region == nullptr || !region->present) continue;
        if (region->current) return int32_t(i);
        if (presentCount++ == 0) onlyPresent = int32_t(i);
    }
    int32_t chosen = m_otaDataRegion;
    if (presentCount == 1) chosen = onlyPresent;
    if (presentCount > 1) chosen = currentRegion.load(std::memory_order_acquire);
    // The flag needs a record, but the number is returned even without one. Writing the flag lets
    // the next load find a present region at the early return above.
    if (RegionRecord* region = At(regions, chosen)) {
        region->current = true;
        if (m_gridDirectory[0] && m_writeFiles) WriteRegionFile(m_gridDirectory);
    }
    return chosen;
}

int32_t RegionTables::SetCurrentRegion(int32_t number) {
    int32_t old = currentRegion.load(std::memory_order_acquire);
    if (number == old) return kWritten;
    currentRegion.store(number, std::memory_order_release);
    RegionRecord* chosen = At(regions, number);
    if (chosen == nullptr) return kNotWritten;
    // The old flag has to go before the file is written: with regions 2 and 4 both present and
    // flagged, the next load would take 2, the first in index order.
    if (RegionRecord* previous = At(regions, old)) previous->current = false;
    chosen->current = true;
    if (!m_gridDirectory[0] || !m_writeFiles) return kNotWritten;
    return WriteRegionFile(m_gridDirectory);
}

int32_t RegionTables::SetDataRegion(int32_t number) {
    if (number == currentRegion.load(std::memory_order_acquire)) return 1;
    if (At(regions, number) == nullptr) return 0;
    RegionSettings settings = RegionSettings::FromConfigStore();
    if (!settings.gridDirectory[0]) return 0;
    if (std::strcmp(settings.gridDirectory, m_gridDirectory) != 0) {
        // Makes the wanted region the choice of the load if the new directory has no present
        // region at all.
        settings.otaDataRegion = number;
        Load(settings);
        // The load has replaced the region records, so the earlier check no longer holds.
        if (At(regions, number) == nullptr) return 0;
    }
    // The load chooses the only region with data over any other: another one made current here would
    // not survive the next start, and the map would be cut to a region it does not show.
    int32_t presentCount = 0;
    int32_t onlyPresent = -1;
    for (uint32_t i = 0; i < regions.Count(); ++i) {
        const RegionRecord* region = regions.GetAt(i);
        if (region == nullptr || !region->present) continue;
        if (presentCount++ == 0) onlyPresent = int32_t(i);
    }
    // With only region 2 present, a request for 4 is refused here; with several present, or none,
    // any number that has a record passes.
    if (presentCount == 1 && onlyPresent != number) return 0;
    // The result is ignored on purpose of the contract: the region is current in memory even when
    // settings forbid writing or the write fails.
    SetCurrentRegion(number);
    return 1;
}

int32_t RegionTables::WriteRegionFile(const char* directory) {
    return WriteLines(directory, kRegionFile, false);
}

int32_t RegionTables::WriteCountryFile(const char* directory) {
    return WriteLines(directory, kCountryFile, true);
}

// Builds the whole file in memory and hands it over in one call, so a path that does not fit or a
// failed append returns before the file or the counters are touched.
int32_t RegionTables::WriteLines(const char* directory, const char* name, bool countriesFile) {
    char path[kPathBytes];
    if (!ComposePath(directory, name, path, sizeof path)) return kNotWritten;
    ByteBuffer bytes;
    int32_t present = 0;
    uint32_t count = countriesFile ? countries.Count() : regions.Count();
    for (uint32_t i = 0; i < count; ++i) {
        char line[regionfile::kFormattedLineBytes];
        uint32_t length = 0;
        if (countriesFile) {
            const CountryRecord* country = countries.GetAt(i);
            if (country == nullptr) continue;
            present += country->present ? 1 : 0;
            length = regionfile::FormatCountryLine(*country, line, sizeof line);
        } else {
            const RegionRecord* region = regions.GetAt(i);
            if (region == nullptr) continue;
            present += region->present ? 1 : 0;
            length = regionfile::FormatRegionLine(*region, line, sizeof line);
        }
        if (length > 0 && bytes.Append(reinterpret_cast<const uint8_t*>(line), length) == ByteBuffer::kFailed)
            return kNotWritten;
    }
    // Set before the file is replaced, so the counters follow the records in memory even if the
    // write then fails.
    if (countriesFile)
        presentCountryCount = present;
    else
        presentRegionCount = present;
    const char* data = bytes.Count() ? reinterpret_cast<const char*>(bytes.Data()) : "";
    return ConfigFileIo::Replace(path, data, bytes.Count()) ? kWritten : kNotWritten;
}

namespace {

const CDynArray<int32_t>* RowsOf(int32_t kind, const CDynArray<int32_t>& countries,
                                 const CDynArray<int32_t>& states) {
    if (kind == kSpaceCountry) return &countries;
    if (kind == kSpaceState) return &states;
    return nullptr;
}

} // namespace

int32_t RegionTables::JurisdictionCount(int32_t kind) const {
    const CDynArray<int32_t>* rows = RowsOf(kind, m_countryRows, m_stateRows);
    return rows ? int32_t(rows->Count()) : 0;
}

// lower_bound finds the first code not below the wanted one, so equality must still be tested. In
// a list 2, 5, 9 code 5 gives row 1, code 6 stops at 9 and gives -1, and code 12 ends at last,
// which is checked before it is read.
int32_t RegionTables::GetJurisdictionIndex(int32_t code, int32_t kind) const {
    const CDynArray<int32_t>* rows = RowsOf(kind, m_countryRows, m_stateRows);
    if (rows == nullptr) return -1;
    const int32_t* first = rows->Data();
    const int32_t* last = first + rows->Count();
    const int32_t* at = std::lower_bound(first, last, code);
    return at != last && *at == code ? int32_t(at - first) : -1;
}

// The inverse of GetJurisdictionIndex. A negative row is refused before the cast, which would make
// it a large unsigned number.
int32_t RegionTables::JurisdictionCodeAt(int32_t row, int32_t kind) const {
    const CDynArray<int32_t>* rows = RowsOf(kind, m_countryRows, m_stateRows);
    if (rows == nullptr || row < 0 || uint32_t(row) >= rows->Count()) return -1;
    return (*rows)[uint32_t(row)];
}

int32_t RegionTables::GetJurisdictionTextAt(int32_t row, int32_t kind, int32_t form, char16_t* out,
                                            int32_t size) const {
    const int32_t code = JurisdictionCodeAt(row, kind);
    // A missing row is answered here, so -1 is never passed on as a code; out may be null or have
    // no room.
    if (code < 0) {
        if (out && size > 0) out[0] = 0;
        return 0;
    }
    return GetJurisdictionText(nullptr, code, kind, form, out, size);
}

} // namespace region

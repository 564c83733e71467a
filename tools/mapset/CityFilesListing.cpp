/*
 * Prints the contents of an installed set of city files as text, one line per city record and then
 * one per state code. ListCityFiles points the device file layer at the folder, installs an
 * in-memory configuration that names the two directories below it, and then registers and opens
 * the files, in that order. The area files are loaded whole into maps keyed by city number, while
 * names, postcodes and counties are looked up record by record. The device root and the
 * configuration store are process-wide, so both are put back before a normal return.
 */
#include "tools/mapset/CityFilesListing.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "data/CityFiles.h"
#include "data/DataFileRegistry.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/DQorUtil.h"
#include "language/LanguageTable.h"
#include "platform/fs/DeviceFiles.h"

namespace {

constexpr double kMicroDegrees = 1e6;
constexpr uint32_t kPostcodeRecordBytes = 16;
constexpr uint32_t kPostcodeTextBytes = 12;

// Installs a configuration store for as long as the object lives. The process-wide pointer refers
// to its own member, so the object must outlive the readers that look up directories through it.
struct Settings {
    Settings() : registered(ConfigDefaults::RegisterAll(tables) == 1), store(&tables, "/") {
        DQorUtil::Instance().AddRef();
        store.SetAutoSave(false);
        SetConfigStoreInstance(&store);
    }
    ~Settings() {
        // The process-wide pointer goes first, so that nothing can reach the store while it and
        // its tables are taken down.
        SetConfigStoreInstance(nullptr);
        DQorUtil::Instance().Release();
        if (registered) ConfigDefaults::DestroyAll(tables);
    }
    void Directory(const char* key, const std::string& path) {
        CWideString text;
        text.AssignNarrow(path.c_str());
        store.SetUserDirectory(key, text);
    }
    // Members are initialised in this order: RegisterAll needs the constructed tables, and the
    // store is then given their address after they are filled. Reordering the declarations would
    // break the constructor.
    ConfigDefaults::Tables tables;
    bool registered;
    ConfigStore store;
};

// The low seven bits are the row in the language table and the top bit is shown as a trailing "!",
// so 0x85 is row 5 with the mark. An id past the table's end is printed as a bare number, without
// the mark.
std::string LanguageCode(uint8_t byte) {
    char code[16] = {};
    const int32_t id = byte & 0x7F;
    if (id >= kLanguageCount) return std::to_string(id);
    const LanguageRow* row = &LanguageRows()[id];
    // Stops at 15 characters, so the last byte of the zeroed buffer stays the terminator.
    for (int i = 0; i < 15 && row->locale[i]; ++i)
        code[i] = char(row->locale[i]);
    return std::string(code) + ((byte & 0x80) ? "!" : "");
}

// First word -> second words of an 8-byte or 12-byte file sorted by its first word.
template <uint32_t N> std::map<uint32_t, std::vector<uint32_t>> Pairs(int32_t fileId, DataFileRegistry& registry, bool byCity) {
    std::map<uint32_t, std::vector<uint32_t>> out;
    RecordFile<N> file(fileId, &registry);
    for (uint32_t i = 0; i < file.GetCount(); ++i) {
        const uint8_t* r = file.Seek(i);
        if (r == nullptr) break;
        // Just the first two words are used; the third word of a 12-byte record is skipped.
        const uint32_t a = RecordBytes::U32(r);
        const uint32_t b = RecordBytes::U32(r + 4);
        // With byCity the second word becomes the key, which turns a file of (area, city) pairs
        // into a list of areas per city, kept in file order.
        out[byCity ? b : a].push_back(byCity ? a : b);
    }
    return out;
}

std::string List(const std::vector<uint32_t>& values) {
    std::string out;
    for (uint32_t v : values)
        out += (out.empty() ? "" : ",") + std::to_string(v);
    return out.empty() ? "-" : out;
}

// Each state code's run of cities.sst: "state <code> | <first>..<last> | <name> (<city>), ...".
void ListStateRuns(CityFiles& files, DataFileRegistry& registry, std::FILE* out) {
    RecordFile<8> sorted(12, &registry);
    RecordFile<4> runs(13, &registry);
    // The index has one closing entry more than it has states, so entry c + 1 is the end of run c.
    // The sum on the left keeps an empty file from wrapping below zero.
    for (uint32_t c = 0; c + 1 < runs.GetCount(); ++c) {
        const uint8_t* a = runs.Seek(c);
        if (a == nullptr) break;
        const uint32_t first = RecordBytes::U32(a);
        const uint8_t* b = runs.Seek(c + 1);
        if (b == nullptr) break;
        // Clamped to the name file's length, so a run end beyond it cannot lead past the last
        // record.
        const uint32_t end = std::min<uint32_t>(RecordBytes::U32(b), sorted.GetCount());
        if (first >= end) continue;
        std::string names;
        for (uint32_t i = first; i < end; ++i) {
            const uint8_t* e = sorted.Seek(i);
            if (e == nullptr) break;
            uint32_t length = 0;
            // When no text is found, the string below is built from another non-null pointer with
            // length 0, because std::string may not be built from a null one. The city then shows
            // an empty name before its number.
            const uint8_t* text = files.names.GetName(RecordBytes::U32(e), &length);
            names += (names.empty() ? "" : ", ") +
                     std::string(reinterpret_cast<const char*>(text ? text : e), text ? length : 0) + " (" +
                     std::to_string(RecordBytes::U32(e + 4)) + ")";
        }
        std::fprintf(out, "state %u | %u..%u | %s\n", c, first, end - 1, names.c_str());
    }
}

} // namespace

int ListCityFiles(const std::string& folder, const std::string& region, std::FILE* out, std::FILE* err) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Checked before the device root is changed, so this early return has nothing to restore.
    if (!fs::exists(fs::path(folder) / region / "cities" / "cities.dat", ec)) {
        std::fprintf(err, "mapset: no city files in %s/%s/cities\n", folder.c_str(), region.c_str());
        return -1;
    }
    platform::fs::SetDeviceRoot(folder);
    int listed = 0;
    {
        // The inner block destroys the readers, the registry and then the settings, in that order,
        // before the device root is reset below it.
        Settings settings;
        settings.Directory("CitiesDir", "\\" + region + "\\cities\\");
        settings.Directory("LRGridDir", "\\" + region + "\\data\\");
        DataFileRegistry registry;
        registry.RegisterFixedFiles();
        CityFiles files(&registry);
        CountyFiles county(&registry);
        RecordFile<kPostcodeRecordBytes> postcodes(11, &registry);
        const auto own = Pairs<8>(14, registry, false);  // city -> areas
        const auto within = Pairs<12>(16, registry, true); // city -> areas listing it
        for (uint32_t i = 0; i < files.cities.GetCount(); ++i) {
            const uint8_t* r = files.cities.Seek(i);
            if (r == nullptr) break;
            // A copy, so nothing below depends on how long the pointer from Seek stays good during
            // the other look-ups.
            uint8_t record[CityRecord::kBytes];
            std::memcpy(record, r, sizeof record);
            std::string names;
            const uint32_t first = RecordBytes::U32(record + CityRecord::kFirstNameAt);
            const uint32_t chosen = files.SelectLanguage(first, record[CityRecord::kNameCountAt]);
            // Two passes over the run: the first prints the chosen name, the second the others in
            // file order. With a run of 10 to 12 and 11 chosen, the order is 11, 10, 12. If the
            // choice lies outside the run, the second pass prints them all.
            for (uint32_t pass = 0; pass < 2; ++pass)
                for (uint32_t n = first; n < first + record[CityRecord::kNameCountAt]; ++n) {
                    if ((n == chosen) != (pass == 0)) continue;
                    const uint8_t* e = files.index.Seek(n);
                    if (e == nullptr) continue;
                    const uint8_t language = e[CityNameIndex::kLanguageAt];
                    uint32_t length = 0;
                    const uint8_t* text = files.names.GetName(RecordBytes::U32(e), &length);
                    names += (names.empty() ? "" : " / ") +
                             std::string(reinterpret_cast<const char*>(text ? text : e), text ? length : 0) + " (" +
                             LanguageCode(language) + ")";
                }
            std::string postcode = "-";
            // Record 0 means no postcode and prints as "-". The length search stops at the field's
            // 12 bytes, so a text that fills the field needs no terminator.
            if (const uint32_t z = RecordBytes::U32(record + CityRecord::kPostcodeAt); z != 0)
                if (const uint8_t* p = postcodes.Seek(z))
                    postcode.assign(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), kPostcodeTextBytes));
            uint32_t countyLength = 0;
            const char* countyName = CityFiles::FindCountyName(county, record, &countyLength, nullptr);
            // Both maps are keyed by the record's position in cities.dat, which is the city number
            // used in the area files.
            const auto ownAreas = own.find(i);
            const auto inAreas = within.find(i);
            // The coordinates are stored as unsigned words and cast back to signed first, so
            // 0xFFFFFFFF prints as -0.000001 degrees. The temporary strings behind the c_str()
            // calls live until the whole call has ended.
            std::fprintf(out, "%u class %u size %u | %s | %.6f,%.6f | zip %s | county %s | country %u state %u | area %s in %s\n",
                         i, RecordBytes::U16(record + CityRecord::kPlaceClassAt),
                         RecordBytes::U16(record + CityRecord::kSizeClassAt), names.c_str(),
                         int32_t(RecordBytes::U32(record + CityRecord::kLatitudeAt)) / kMicroDegrees,
                         int32_t(RecordBytes::U32(record + CityRecord::kLongitudeAt)) / kMicroDegrees, postcode.c_str(),
                         countyName ? std::string(countyName, countyLength).c_str() : "-",
                         record[CityRecord::kCountryAt], RecordBytes::U16(record + CityRecord::kStateAt),
                         ownAreas == own.end() ? "-" : List(ownAreas->second).c_str(),
                         inAreas == within.end() ? "-" : List(inAreas->second).c_str());
            ++listed;
        }
        ListStateRuns(files, registry, out);
    }
    platform::fs::SetDeviceRoot("");
    return listed;
}

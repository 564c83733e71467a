/*
 * Turns the declared parts of a road network into the byte images of the data files beside the
 * grids, then writes those images to disk. FillDeclaredDataFiles does the first half in memory:
 * word lists become fixed-size binary records, truck weights become byte pairs, and region tables
 * are copied row by row into region records that the region formatters print as text.
 * WriteMapSetDataFiles does the second half and expects the images to be filled already, including
 * the two name files, which nothing here fills.
 */
#include "tools/mapset/MapSetDataFiles.h"

#include <cstdio>
#include <cstring>

#include "dqorutil/CWideString.h"
#include "grid/GridBytes.h"
#include "region/RegionFileFormat.h"
#include "tools/mapset/MapSetFiles.h"

namespace {

constexpr uint32_t kWordFlagsAt = 2;
constexpr uint32_t kWordShortAt = 4;
constexpr uint32_t kWordFullAt = 12;
constexpr uint32_t kWordShortBytes = 8;
constexpr uint32_t kWordFullBytes = 24;
constexpr const char* kTempSuffix = ".tmp";

// A list without words is written with its absent row 0 alone when another list has words, so that
// a reader finds all three lists of a set that has any.
std::vector<uint8_t> WordList(const std::vector<RoadStreetWord>& words, bool anyWords) {
    std::vector<uint8_t> out;
    // The blank record is 36 zero bytes: valid flag 0, no flags, both forms empty.
    if (words.empty() && anyWords) AppendWordRecord(RoadStreetWord(), false, &out);
    // The first element is row 0, so it is written with valid flag 0 whatever it holds; real words
    // start at index 1.
    for (size_t i = 0; i < words.size(); ++i)
        AppendWordRecord(words[i], i != 0, &out);
    return out;
}

// Copies text into a fixed field of the given number of units, the closing zero included, so units
// must be at least 1. With 4 units "ABCDE" becomes "ABC" and a zero; empty text gives just the
// zero.
void Assign(char16_t* field, uint32_t units, const std::string& text) {
    CWideString wide;
    wide.AssignNarrow(text.c_str());
    uint32_t n = 0;
    for (; n + 1 < units && n < wide.GetLength(); ++n)
        field[n] = wide.GetBuffer()[n];
    field[n] = 0;
}

template <class Record> using Formatter = uint32_t (*)(const Record&, char*, uint32_t);

template <class Record> void AddLine(const Record& r, Formatter<Record> format, std::string* out) {
    char line[region::regionfile::kFormattedLineBytes];
    // A formatter result of 0 means the record adds no line. Otherwise the buffer must end in a
    // zero, since it is appended as a C string.
    if (format(r, line, sizeof line)) *out += line;
}

std::string CountryLines(const std::vector<RoadCountry>& countries) {
    std::string out;
    for (const RoadCountry& c : countries) {
        region::CountryRecord r;
        r.name.AssignNarrow(c.name.c_str());
        Assign(r.iso3Code, region::kCodeUnits, c.iso3Code);
        Assign(r.iso2Code, region::kCodeUnits, c.iso2Code);
        Assign(r.shortCode, region::kCodeUnits, c.shortCode);
        Assign(r.euCode, region::kCodeUnits, c.euCode);
        Assign(r.regionCode, region::kCodeUnits, c.regionCode);
        r.numericCode = c.numericCode;
        r.code = c.code;
        r.side = c.side;
        r.present = c.present;
        r.addressOrder = c.addressOrder;
        AddLine<region::CountryRecord>(r, region::regionfile::FormatCountryLine, &out);
    }
    return out;
}

std::string RegionLines(const std::vector<RoadRegion>& regions) {
    std::string out;
    for (const RoadRegion& g : regions) {
        region::RegionRecord r;
        r.name.AssignNarrow(g.name.c_str());
        r.code.AssignNarrow(g.code.c_str());
        r.number = g.number;
        r.present = g.present;
        r.current = g.current;
        AddLine<region::RegionRecord>(r, region::regionfile::FormatRegionLine, &out);
    }
    return out;
}

std::string StateLines(const std::vector<RoadState>& states) {
    std::string out;
    for (const RoadState& s : states) {
        region::JurisdictionRecord r;
        r.name.AssignNarrow(s.name.c_str());
        r.abbrev.AssignNarrow(s.abbrev.c_str());
        r.code = s.code;
        r.countryCode = s.country;
        AddLine<region::JurisdictionRecord>(r, region::regionfile::FormatJurisdictionLine, &out);
    }
    return out;
}

std::string RuleLines(const std::vector<RoadAccessRule>& rules) {
    std::string out;
    for (const RoadAccessRule& a : rules) {
        region::AccessRule r;
        r.code.AssignNarrow(a.code.c_str());
        r.number = a.number;
        r.value1 = a.value1;
        r.value2 = a.value2;
        r.value3 = a.value3;
        AddLine<region::AccessRule>(r, region::regionfile::FormatAccessRuleLine, &out);
    }
    return out;
}

} // namespace

bool WriteWholeFile(const std::string& path, const void* bytes, size_t size) {
    // The temporary file lies in the target's own folder, so the rename stays within one file
    // system.
    const std::string temp = path + kTempSuffix;
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = size == 0 || std::fwrite(bytes, 1, size, f) == size;
    // The close comes first in the expression so that it also runs after a failed write. Its
    // result counts because buffered bytes may reach the disk only here.
    ok = std::fclose(f) == 0 && ok;
    if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(temp.c_str());
    return ok;
}

// The fields take 2 + 2 + 8 + 24 = 36 bytes. The record starts zeroed, so a short form is padded
// with zeros; a longer one is cut, and one that fills its field has no closing zero.
void AppendWordRecord(const RoadStreetWord& word, bool valid, std::vector<uint8_t>* out) {
    uint8_t r[MapSetDataFiles::kWordRecordBytes] = {};
    StoreU16(r, valid ? 1 : 0);
    StoreU16(r + kWordFlagsAt, word.flags);
    std::memcpy(r + kWordShortAt, word.shortForm.data(),
                std::min<size_t>(word.shortForm.size(), kWordShortBytes));
    std::memcpy(r + kWordFullAt, word.fullForm.data(),
                std::min<size_t>(word.fullForm.size(), kWordFullBytes));
    out->insert(out->end(), r, r + sizeof r);
}

void FillDeclaredDataFiles(const RoadNetwork& network, MapSetDataFiles* out) {
    // Worked out over all three lists before any is built: with suffixes alone declared, the
    // prefix and street type lists still get one blank record each.
    const bool anyWords =
        !network.Prefixes().empty() || !network.Suffixes().empty() || !network.StreetTypes().empty();
    out->prefixes = WordList(network.Prefixes(), anyWords);
    out->suffixes = WordList(network.Suffixes(), anyWords);
    out->streetTypes = WordList(network.StreetTypes(), anyWords);
    // The other lists are replaced by assignment, but this one is appended to, so it must be
    // emptied for a second fill not to double it.
    out->truckWeights.clear();
    for (uint16_t w : network.truckWeights) {
        // Low byte first: 0x1234 is stored as 34 12.
        out->truckWeights.push_back(uint8_t(w & 0xFF));
        out->truckWeights.push_back(uint8_t(w >> 8));
    }
    out->countries = CountryLines(network.regions.countries);
    out->regions = RegionLines(network.regions.regions);
    out->states = StateLines(network.regions.states);
    out->accessRules = RuleLines(network.regions.accessRules);
}

int WriteMapSetDataFiles(const std::string& dataFolder, const MapSetDataFiles& files) {
    std::string folder = dataFolder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    struct File {
        const char* name;
        const void* bytes;
        size_t size;
    };
    // The entries point into the caller's images and own nothing, so those must stay unchanged
    // until the loop ends.
    const File list[] = {
        {"street.snm", files.streetNames.data(), files.streetNames.size()},
        {"phoneme.snm", files.phonemes.data(), files.phonemes.size()},
        {"street.pfx", files.prefixes.data(), files.prefixes.size()},
        {"street.sfx", files.suffixes.data(), files.suffixes.size()},
        {"street.typ", files.streetTypes.data(), files.streetTypes.size()},
        {"truckweights.dat", files.truckWeights.data(), files.truckWeights.size()},
        {"country.dat", files.countries.data(), files.countries.size()},
        {"region.dat", files.regions.data(), files.regions.size()},
        {"jurisdiction.dat", files.states.data(), files.states.size()},
        {"accessrule.dat", files.accessRules.data(), files.accessRules.size()},
    };
    for (const File& f : list) {
        // Nothing is written or removed for an empty image. A failed write ends the loop, and the
        // files before it in the list stay in place.
        if (f.size == 0) continue;
        if (!WriteWholeFile(folder + f.name, f.bytes, f.size)) return MapSetResult::kWriteFailed;
    }
    return MapSetResult::kOk;
}

/*
 * Turns the places, admin areas and postcodes of a road network into the byte images of the city
 * files, and writes those images to disk. BuildCityFiles validates the network and hands it to a
 * builder, which first sorts the places into rows; a row's position is the city number that the
 * other tables refer to. Names, postcodes and SPLCs are laid out before the city records, because
 * the records store positions in them. The builder appends to the images it is given, so they must
 * start empty. WriteCityFiles then saves the images that hold any bytes.
 */
#include "tools/mapset/CityFilesWriter.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <unordered_map>

#include "data/CityFiles.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/TextHelpers.h"
#include "grid/GridBytes.h"
#include "grid/GridCells.h"
#include "tools/mapset/MapSetDataFiles.h"
#include "tools/mapset/MapSetFiles.h"
#include "tools/mapset/MapSetWriter.h"

namespace {

// The number of names in a run is stored in a single byte.
constexpr uint32_t kMaxRunNames = 255;
constexpr uint8_t kMaxLanguage = 51;
// A city record holds the start of its county run in 16 bits.
constexpr uint32_t kMaxCountyRecords = 0xFFFF;
// The state in a postcode box record is a single byte, narrower than the 16-bit state of a city
// record.
constexpr uint32_t kMaxPostcodeState = 0xFF;
constexpr uint32_t kNoCell = UINT32_MAX;
constexpr uint32_t kNoGrid = 0xFFFFFFFF;
constexpr int32_t kNoBox = 0x7FFFFFFF;
constexpr uint16_t kLargeCityClass = 3; // the smallest size class of the large-city list

// Twelve bytes of text and a 32-bit row number; cities.zst and splcs.dat share this layout.
constexpr uint32_t kZstBytes = 16;
constexpr uint32_t kZstTextBytes = 12;
constexpr uint32_t kPointTextBytes = 10;
// Ten bytes of text, the state byte, zeros up to byte 20, then four 32-bit corner coordinates.
constexpr uint32_t kBoxBytes = 36;
constexpr uint32_t kBoxTextBytes = 10;
constexpr uint32_t kBoxStateAt = 10;
constexpr uint32_t kBoxCornersAt = 20;

// Time-zone byte: whole hours plus kZoneHourBias in bits 0-4, a half hour, a quarter hour, stored.
constexpr uint8_t kZoneStored = 0x40;
constexpr uint8_t kZoneHalf = 0x20;
constexpr uint8_t kZoneQuarter = 0x80;
// Five bits hold 0 to 31, so with this bias the whole hours run from -14 to 17.
constexpr int32_t kZoneHourBias = 14;
constexpr int32_t kZoneLowestHour = -kZoneHourBias;
constexpr int32_t kZoneHighestHour = 31 - kZoneHourBias;

void PutU8(std::vector<uint8_t>& out, uint8_t v) {
    out.push_back(v);
}
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    uint8_t b[2];
    StoreU16(b, v);
    out.insert(out.end(), b, b + 2);
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t b[4];
    StoreU32(b, v);
    out.insert(out.end(), b, b + 4);
}
// Appends a field of fixed width. At most bytes - 1 characters are copied into the zeroed space,
// so the field always ends in a zero: a 12-byte field keeps 11 characters and cuts the rest.
void PutText(std::vector<uint8_t>& out, const std::string& text, uint32_t bytes) {
    const size_t at = out.size();
    out.resize(at + bytes, 0);
    std::memcpy(out.data() + at, text.data(), std::min<size_t>(text.size(), bytes - 1));
}

// A zero byte inside the text is refused because the fixed fields are zero-padded, and a reader
// would take it for the end.
bool ValidText(const std::string& text, uint32_t maxBytes) {
    return !text.empty() && text.size() <= maxBytes && text.find('\0') == std::string::npos;
}

// An empty list passes when the names are not required, as for a place without a county.
bool ValidNames(const std::vector<RoadName>& names, bool required) {
    if ((required && names.empty()) || names.size() > kMaxRunNames) return false;
    for (const RoadName& n : names)
        if (!ValidText(n.text, kRoadMaxPlaceNameBytes) || n.language > kMaxLanguage) return false;
    return true;
}

// Accepts quarter-hour steps that CityTimeZoneByte can store. Offsets between -60 and 0 are
// refused because the byte has its sign in the whole hours: -30 has 0 whole hours and would be
// coded just like +30.
bool ValidTimeZone(int16_t minutes) {
    if (minutes == kRoadNoTimeZone) return true;
    if (minutes % 15 != 0 || (minutes < 0 && minutes > -60)) return false;
    const int32_t hours = minutes / 60;
    return hours >= kZoneLowestHour && hours <= kZoneHighestHour;
}

// Run before anything is built, so the builder can index links and narrow counts without checking
// again. The areas come first, since the places are checked against the ids collected from them.
int Validate(const RoadNetwork& network) {
    std::unordered_map<uint32_t, bool> areas;
    for (const RoadAdminArea& a : network.adminAreas) {
        // Id 0 and an id used twice are both refused; emplace reports the second case by not
        // inserting.
        if (a.id == 0 || !areas.emplace(a.id, true).second) return CityFilesResult::kBadArea;
        for (uint32_t link : a.links)
            if (link >= network.LinkCount()) return CityFilesResult::kBadArea;
    }
    for (const RoadPlace& p : network.places) {
        if (!ValidNames(p.names, true) || !ValidNames(p.county, false) || !ValidTimeZone(p.timeZoneMinutes))
            return CityFilesResult::kBadPlace;
        for (const std::string& postcode : p.postcodes)
            if (!ValidText(postcode, kRoadMaxPostcodeBytes)) return CityFilesResult::kBadPlace;
        if (!p.splc.empty() && !ValidText(p.splc, kRoadMaxPostcodeBytes)) return CityFilesResult::kBadPlace;
        for (uint32_t area : p.areas)
            if (areas.find(area) == areas.end()) return CityFilesResult::kBadPlace;
    }
    for (const RoadPostcode& p : network.postcodes)
        if (!ValidText(p.text, kRoadMaxPostcodeBytes) || p.state > kMaxPostcodeState)
            return CityFilesResult::kBadPostcode;
    return CityFilesResult::kOk;
}

// One record of cities.dat: a place with one of its postcodes.
struct CityRow {
    uint32_t place = 0;
    int32_t postcode = -1; // index into the place's postcodes, -1 none
    // The place's own class on its first row, kRoadPlacePostcode on the rows of its further
    // postcodes.
    uint16_t placeClass = 0;
    uint32_t level = 0;     // 0 or 1 by the cell that holds it, 2 none
    uint32_t cell = kNoCell; // the cell's number in its level
    uint32_t gridId = kNoGrid;
};

// The cells of a level by (depth, id), each with its number.
class LevelCells {
public:
    LevelCells(const MapSetLayout& layout, uint32_t level) {
        const auto& cells = layout.Cells(level);
        for (uint32_t i = 0; i < cells.size(); ++i) {
            // A cell's number is its position in the layout's list, and also its position in the
            // cell index files. The layout's pairs are (id, depth), the reverse of the key's
            // order.
            m_number.emplace(Key(cells[i].second, cells[i].first), i);
            if (std::find(m_depths.begin(), m_depths.end(), cells[i].second) == m_depths.end())
                m_depths.push_back(cells[i].second);
        }
        // The level occupies the top two bits of a grid id, so level 1 gives 0x40000000.
        m_levelBits = uint32_t(level) << 30;
        m_count = uint32_t(cells.size());
    }
    // The number and id of the cell holding the point, or false.
    bool Find(GeoPoint p, uint32_t* number, uint32_t* gridId) const {
        // Tries the depths in the order they first appear in the layout. A depth that gives no id,
        // or an id the layout does not hold, passes on to the next, and the outputs are set just
        // on success.
        for (uint32_t depth : m_depths) {
            const uint32_t id = GridCellAtPoint(p.x, p.y, depth, m_levelBits);
            if (id == kNoGridId) continue;
            const auto it = m_number.find(Key(depth, id));
            if (it == m_number.end()) continue;
            *number = it->second;
            *gridId = id;
            return true;
        }
        return false;
    }
    uint32_t Count() const { return m_count; }

private:
    // Depth in the upper half and id in the lower, so equal ids at different depths stay apart:
    // depth 3 with id 5 is 0x0000000300000005.
    static uint64_t Key(uint32_t depth, uint32_t id) { return (uint64_t(depth) << 32) | id; }
    std::unordered_map<uint64_t, uint32_t> m_number;
    std::vector<uint32_t> m_depths;
    uint32_t m_levelBits = 0;
    uint32_t m_count = 0;
};

// A name pool with each text once, and the name index runs pointing into it.
class NamePool {
public:
    // Returns where the text's length byte lies in the pool, adding the text if it is new. "Ulm"
    // followed by "Bonn" gives offsets 0 and 4, because a text takes its length plus one byte. The
    // length is a single byte, so a text may have at most 255 bytes.
    uint32_t Offset(const std::string& text) {
        const auto [it, added] = m_offsets.emplace(text, uint32_t(pool.size()));
        if (added) {
            pool.push_back(uint8_t(text.size()));
            pool.insert(pool.end(), text.begin(), text.end());
        }
        return it->second;
    }
    // The run of the names; its first index record.
    uint32_t AddRun(const std::vector<RoadName>& names) {
        // Taken before the records are appended, so it is the number of the run's first record.
        // The records of a run are consecutive; a city record stores just this number and the
        // count.
        const uint32_t first = uint32_t(index.size() / CityNameIndex::kBytes);
        for (const RoadName& n : names) {
            PutU32(index, Offset(n.text));
            // The exclusion flag shares the byte with the language number.
            PutU8(index, uint8_t(n.language | (n.excluded ? CityNameIndex::kNotByPreference : 0)));
            // Five bytes are written above; zeros fill the record up to its full size.
            index.resize(index.size() + CityNameIndex::kBytes - 5, 0);
        }
        return first;
    }
    std::string TextAt(uint32_t offset) const {
        return std::string(reinterpret_cast<const char*>(pool.data() + offset + 1), pool[offset]);
    }
    uint32_t Records() const { return uint32_t(index.size() / CityNameIndex::kBytes); }

    std::vector<uint8_t> pool;
    std::vector<uint8_t> index;

private:
    std::unordered_map<std::string, uint32_t> m_offsets;
};

int CompareZips(const std::string& a, const std::string& b, bool sanitize) {
    return CompareUtf8Aware(a.data(), int32_t(a.size()), b.data(), int32_t(b.size()), sanitize, true);
}

// Every character of the text survives the reduction to 8-bit text (none becomes a '?').
bool KeptBySanitizing(const std::string& text) {
    char narrow[CityFiles::kSanitizedNameBytes + 1];
    const int32_t n = Utf8ToNarrow(narrow, sizeof narrow, text.data(), int32_t(text.size()));
    // The counts are compared, rather than looking for any '?', so a question mark already in the
    // text does not count as a loss.
    return std::count(narrow, narrow + n, '?') == std::count(text.begin(), text.end(), '?');
}

// One postcode within one state. The corners mean something just when hasBox is set.
struct PostcodeEntry {
    std::string text;
    uint16_t state = 0;
    GeoPoint point;
    bool hasBox = false;
    GeoPoint boxMin;
    GeoPoint boxMax;
};

// The first point becomes both corners; starting from a zero box instead would stretch it to the
// origin.
void Extend(PostcodeEntry& e, GeoPoint p) {
    if (!e.hasBox) {
        e.boxMin = e.boxMax = p;
        e.hasBox = true;
        return;
    }
    e.boxMin = {std::min(e.boxMin.x, p.x), std::min(e.boxMin.y, p.y)};
    e.boxMax = {std::max(e.boxMax.x, p.x), std::max(e.boxMax.y, p.y)};
}

// The declared postcodes, or else each postcode of the places with the mean point and box of its
// places (and the state of the first of them).
std::vector<PostcodeEntry> PostcodesOf(const RoadNetwork& network) {
    std::vector<PostcodeEntry> out;
    if (!network.postcodes.empty()) {
        for (const RoadPostcode& p : network.postcodes)
            out.push_back(PostcodeEntry{p.text, p.state, p.point, p.hasBox, p.boxMin, p.boxMax});
        return out;
    }
    // Maps a text to its position in out, sums and counts, which grow together and keep the order
    // of first appearance.
    std::map<std::string, size_t> at;
    // Sums are 64 bits wide because a dozen coordinates of 180,000,000 already exceed a signed
    // 32-bit number.
    std::vector<std::pair<int64_t, int64_t>> sums;
    std::vector<uint32_t> counts;
    for (const RoadPlace& place : network.places)
        for (const std::string& text : place.postcodes) {
            const auto [it, added] = at.emplace(text, out.size());
            if (added) {
                out.push_back(PostcodeEntry{text, place.state, place.point, false, {}, {}});
                sums.emplace_back(0, 0);
                counts.push_back(0);
            }
            // Taken after the push_back above, which may move the entries.
            PostcodeEntry& e = out[it->second];
            Extend(e, place.point);
            sums[it->second].first += place.point.x;
            sums[it->second].second += place.point.y;
            ++counts[it->second];
        }
    // An entry is created together with its first counted place, so the divisor is at least 1. The
    // division drops the fraction: 10 and 13 give 11.
    for (size_t i = 0; i < out.size(); ++i)
        out[i].point = {int32_t(sums[i].first / counts[i]), int32_t(sums[i].second / counts[i])};
    return out;
}

// Builds the images in one run. It keeps references to the network, the layout and the options, so
// these must outlive it.
class CityFilesBuilder {
public:
    CityFilesBuilder(const RoadNetwork& network, const MapSetLayout& layout, const CityFileOptions& options,
                     MapSetCityFiles* out)
        : m_network(network), m_layout(layout), m_options(options), m_out(out), m_level0(layout, 0),
          m_level1(layout, 1) {}

    // The order matters. MakeRows fixes the city numbers, WriteNames sets the run starts and the
    // name images that later steps copy, and the postcode and SPLC indexes fill the positions that
    // WriteRecords stores. The only step that can fail is WriteNames.
    int Build() {
        MakeRows();
        if (const int r = WriteNames(); r != CityFilesResult::kOk) return r;
        WriteCellIndexes();
        WritePostcodeIndex();
        WriteSplcIndex();
        WriteRecords();
        WriteLargeCities();
        WriteSortedNames();
        WriteAreaFiles();
        WritePostcodeFiles();
        return CityFilesResult::kOk;
    }

private:
    // Makes one row per postcode of a place, and one for a place without any. A place with three
    // postcodes gets three rows: the first with its own class, the other two marked as postcode
    // rows, all at the same point and with the same names.
    void MakeRows() {
        for (uint32_t p = 0; p < m_network.places.size(); ++p) {
            const RoadPlace& place = m_network.places[p];
            CityRow row;
            row.place = p;
            row.placeClass = place.placeClass;
            row.postcode = place.postcodes.empty() ? -1 : 0;
            Place(place.point, &row);
            m_rows.push_back(row);
            for (uint32_t k = 1; k < place.postcodes.size(); ++k) {
                CityRow further = row;
                further.postcode = int32_t(k);
                further.placeClass = kRoadPlacePostcode;
                m_rows.push_back(further);
            }
        }
        // A cell's records largest first: the map reads only the first few of a cell.
        std::stable_sort(m_rows.begin(), m_rows.end(), [this](const CityRow& a, const CityRow& b) {
            // Rows of level 0 come first, then level 1, then those in no cell, with the rows of a
            // cell side by side. WriteCellIndex depends on this, as it describes a cell by nothing
            // more than where its run starts and ends.
            if (a.level != b.level) return a.level < b.level;
            if (a.cell != b.cell) return a.cell < b.cell;
            // Just the low three bits of the size class rank a place, so a value of 9 ranks as 1.
            // The sort is stable, so a place's own row stays ahead of its postcode rows.
            return (m_network.places[a.place].sizeClass & 7) > (m_network.places[b.place].sizeClass & 7);
        });
    }

    // Level 0 has precedence: a point covered by cells of both levels is filed under level 0
    // alone.
    void Place(GeoPoint p, CityRow* row) const {
        if (m_level0.Find(p, &row->cell, &row->gridId)) {
            row->level = 0;
        } else if (m_level1.Find(p, &row->cell, &row->gridId)) {
            row->level = 1;
        } else {
            // Level 2 sorts behind the real levels and is left out of the cell indexes, so these
            // places are found by name, postcode or number but not by cell.
            row->level = 2;
            row->cell = kNoCell;
            row->gridId = kNoGrid;
        }
    }

    int WriteNames() {
        m_nameRuns.resize(m_network.places.size());
        m_countyRuns.resize(m_network.places.size(), 0);
        // Counties are keyed by their complete list of names, so places with the same list share
        // one run and the 16-bit limit below is reached later.
        std::map<std::vector<std::pair<std::string, uint32_t>>, uint32_t> counties;
        for (uint32_t p = 0; p < m_network.places.size(); ++p) {
            const RoadPlace& place = m_network.places[p];
            m_nameRuns[p] = m_names.AddRun(place.names);
            if (place.county.empty()) continue;
            std::vector<std::pair<std::string, uint32_t>> key;
            for (const RoadName& n : place.county)
                key.emplace_back(n.text, n.language | (n.excluded ? 0x100u : 0u));
            // Records() is read before the run is added and therefore equals the start that AddRun
            // gives it. In the key, 0x100 marks an excluded name and lies above the permitted
            // language numbers, so it cannot be mistaken for one.
            const auto [it, added] = counties.emplace(key, m_counties.Records());
            if (added) m_counties.AddRun(place.county);
            m_countyRuns[p] = it->second;
        }
        // Checked before any county start is narrowed to 16 bits in WriteRecords; beyond the limit
        // the starts would wrap and name the wrong county.
        if (m_counties.Records() > kMaxCountyRecords) return CityFilesResult::kTooManyCounties;
        m_out->names = m_names.pool;
        m_out->nameIndex = m_names.index;
        m_out->countyNames = m_counties.pool;
        m_out->countyIndex = m_counties.index;
        return CityFilesResult::kOk;
    }

    // Writes the first row of each cell plus a closing entry, so cell c covers first[c] up to, but
    // not including, first[c + 1]. Counts of 2, 0 and 3 with no rows before them give 0, 2, 2, 5;
    // an empty cell has equal neighbours.
    void WriteCellIndex(uint32_t level, uint32_t cells, std::vector<uint8_t>* out) const {
        std::vector<uint32_t> first(cells + 1, 0);
        // Rows of lower levels stand ahead of this level's rows, so their number is where its
        // first cell starts.
        uint32_t before = 0;
        for (const CityRow& r : m_rows)
            if (r.level < level) ++before;
        std::vector<uint32_t> count(cells, 0);
        for (const CityRow& r : m_rows)
            if (r.level == level) ++count[r.cell];
        first[0] = before;
        for (uint32_t c = 0; c < cells; ++c)
            first[c + 1] = first[c] + count[c];
        for (uint32_t v : first)
            PutU32(*out, v);
    }

    // citiesb.gst: per level-1 cell the records of the towns (place class 100) lying in it, whichever
    // level's run holds them, largest first; citiesb.inx: the first entry of each cell and one closing.
    void WriteCellIndexes() {
        // Level 0 cells can point straight into the sorted rows. Level 1 needs a separate list of
        // row numbers, since a town also covered by a level 0 cell stands in that cell's run
        // instead.
        WriteCellIndex(0, m_level0.Count(), &m_out->level0Index);
        const uint32_t cells = m_level1.Count();
        std::vector<std::vector<uint32_t>> towns(cells);
        for (uint32_t i = 0; i < m_rows.size(); ++i) {
            if (m_rows[i].placeClass != kRoadPlaceCity) continue;
            uint32_t cell = kNoCell, grid = kNoGrid;
            // Looked up anew in level 1, because the row's own cell may be one of level 0. A town
            // outside the level 1 cells is left out.
            if (!m_level1.Find(m_network.places[m_rows[i].place].point, &cell, &grid) || cell >= cells) continue;
            towns[cell].push_back(i);
        }
        uint32_t entry = 0;
        for (uint32_t c = 0; c < cells; ++c) {
            std::stable_sort(towns[c].begin(), towns[c].end(), [this](uint32_t a, uint32_t b) {
                return (m_network.places[m_rows[a].place].sizeClass & 7) >
                       (m_network.places[m_rows[b].place].sizeClass & 7);
            });
            PutU32(m_out->level1Index, entry);
            for (uint32_t record : towns[c]) PutU32(m_out->level1Towns, record);
            entry += uint32_t(towns[c].size());
        }
        // The closing entry, the total number of towns, ends the last cell's run.
        PutU32(m_out->level1Index, entry);
    }

    // The row must have a postcode: an index of -1 would turn into a huge size_t.
    const std::string& PostcodeOf(const CityRow& r) const {
        return m_network.places[r.place].postcodes[size_t(r.postcode)];
    }

    // cities.zst, and the record of each row's postcode.
    void WritePostcodeIndex() {
        std::vector<uint32_t> order;
        for (uint32_t i = 0; i < m_rows.size(); ++i)
            if (m_rows[i].postcode >= 0) order.push_back(i);
        // Of the cities of one postcode the larger come first: a look-up without a state takes the first.
        std::stable_sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) {
            const int c = CompareZips(PostcodeOf(m_rows[a]), PostcodeOf(m_rows[b]), m_options.sanitizeZips);
            if (c != 0) return c < 0;
            const RoadPlace& x = m_network.places[m_rows[a].place];
            const RoadPlace& y = m_network.places[m_rows[b].place];
            // Here the full size class is compared, not its low three bits. At equal size the
            // lower place class goes first, and after that the stable sort keeps row order.
            if (x.sizeClass != y.sizeClass) return x.sizeClass > y.sizeClass;
            return m_rows[a].placeClass < m_rows[b].placeClass;
        });
        m_zstOf.assign(m_rows.size(), 0);
        std::vector<uint8_t>& zst = m_out->postcodes;
        zst.assign(kZstBytes, 0); // record 0 stands for no postcode
        for (uint32_t i : order) {
            // Read before the record is appended, so it is that record's own number. The first
            // real postcode gets 1, behind the zeroed record 0, and rows without a postcode keep
            // 0.
            m_zstOf[i] = uint32_t(zst.size() / kZstBytes);
            PutText(zst, PostcodeOf(m_rows[i]), kZstTextBytes);
            PutU32(zst, i);
        }
    }

    // splcs.dat: the SPLC of each place that has one, on the place's first record.
    void WriteSplcIndex() {
        std::vector<uint32_t> order;
        // A postcode index of -1 or 0 marks the place's first row, so a place with several
        // postcodes is entered once.
        for (uint32_t i = 0; i < m_rows.size(); ++i)
            if (m_rows[i].postcode <= 0 && !m_network.places[m_rows[i].place].splc.empty()) order.push_back(i);
        m_splcOf.assign(m_rows.size(), 0);
        // Without any SPLC the image stays empty and no file is written; the city records then
        // hold 0 throughout.
        if (order.empty()) return;
        auto splc = [this](uint32_t row) -> const std::string& { return m_network.places[m_rows[row].place].splc; };
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            return CompareZips(splc(a), splc(b), m_options.sanitizeZips) < 0;
        });
        std::vector<uint8_t>& out = m_out->splcs;
        out.assign(kZstBytes, 0); // record 0 stands for none
        for (uint32_t i : order) {
            m_splcOf[i] = uint32_t(out.size() / kZstBytes);
            PutText(out, splc(i), kZstTextBytes);
            PutU32(out, i);
        }
    }

    // Appends one 40-byte record per row, in row order. Readers find the fields by fixed offsets,
    // so the order and widths here must agree with CityRecord.
    void WriteRecords() {
        for (uint32_t i = 0; i < m_rows.size(); ++i) {
            const CityRow& r = m_rows[i];
            const RoadPlace& place = m_network.places[r.place];
            std::vector<uint8_t>& out = m_out->cities;
            PutU32(out, r.gridId);
            // The cast keeps the bit pattern, so a negative coordinate survives: -1 is stored as
            // 0xFFFFFFFF and read back as signed.
            PutU32(out, uint32_t(place.point.x));
            PutU32(out, uint32_t(place.point.y));
            PutU32(out, m_nameRuns[r.place]);
            PutU8(out, uint8_t(place.names.size()));
            PutU8(out, place.country);
            PutU16(out, place.state);
            PutU16(out, r.placeClass);
            PutU16(out, place.sizeClass);
            // The start 0 is also a valid run, so it is the count of 0 in the next field that says
            // there is no county.
            PutU16(out, uint16_t(place.county.empty() ? 0 : m_countyRuns[r.place]));
            PutU8(out, uint8_t(place.county.size()));
            PutU8(out, 0);
            PutU32(out, m_zstOf[i]);
            PutU32(out, 0); // no Canadian postal record
            PutU32(out, m_splcOf[i]);
            // One byte per row, so the position in cities.tmz is the city number and no key is
            // stored.
            PutU8(m_out->timeZones, CityTimeZoneByte(place.timeZoneMinutes));
        }
    }

    // citiesl.map: the towns (place class 100) of size class kLargeCityClass or more and the capitals,
    // largest first, with their names in citiesl.cni / .nms (the same runs as cities.cni / .nms).
    void WriteLargeCities() {
        std::vector<uint32_t> order;
        for (uint32_t i = 0; i < m_rows.size(); ++i) {
            const RoadPlace& place = m_network.places[m_rows[i].place];
            // Postcode rows fail the class test, so a large city is listed once, however many
            // postcodes it has.
            if (m_rows[i].placeClass == kRoadPlaceCity &&
                ((place.sizeClass & 7) >= kLargeCityClass || place.capital))
                order.push_back(i);
        }
        std::stable_sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) {
            return (m_network.places[m_rows[a].place].sizeClass & 7) > (m_network.places[m_rows[b].place].sizeClass & 7);
        });
        for (uint32_t i : order) {
            const RoadPlace& place = m_network.places[m_rows[i].place];
            std::vector<uint8_t>& out = m_out->largeCities;
            // The row number leads from the 24-byte record back to the full one in cities.dat.
            PutU32(out, i);
            PutU32(out, m_nameRuns[m_rows[i].place]);
            PutU8(out, uint8_t(place.names.size()));
            PutU8(out, 0);
            PutU16(out, 0);
            PutU32(out, uint32_t(place.point.x));
            PutU32(out, uint32_t(place.point.y));
            PutU16(out, place.sizeClass);
            PutU16(out, m_rows[i].placeClass);
        }
        // The run starts stored above refer to the complete name index, so both name images are
        // copied whole. With no large city they stay empty and none of the three files is written.
        if (!order.empty()) {
            m_out->largeNames = m_out->names;
            m_out->largeNameIndex = m_out->nameIndex;
        }
    }

    // Builds the name index over all rows, then the same entries grouped by state. Postcode rows
    // are included, so a town with three postcodes appears three times under each of its names.
    void WriteSortedNames() {
        struct Entry {
            uint32_t offset;
            uint32_t city;
            std::string text;
            uint16_t state;
        };
        std::vector<Entry> entries;
        for (uint32_t i = 0; i < m_rows.size(); ++i) {
            const RoadPlace& place = m_network.places[m_rows[i].place];
            std::vector<uint32_t> seen;
            for (const RoadName& n : place.names) {
                // The names are already in the pool, so this just looks the offset up and leaves
                // the pool as WriteNames copied it. Equal texts have equal offsets, which lets a
                // name spelled alike in two languages be entered once per row.
                const uint32_t offset = m_names.Offset(n.text);
                if (std::find(seen.begin(), seen.end(), offset) != seen.end()) continue;
                seen.push_back(offset);
                if (m_options.sanitizeCities && !KeptBySanitizing(n.text)) continue;
                entries.push_back(Entry{offset, i, n.text, place.state});
            }
        }
        const bool sanitize = m_options.sanitizeCities;
        std::stable_sort(entries.begin(), entries.end(), [sanitize](const Entry& a, const Entry& b) {
            return CityFiles::CompareNames(a.text.data(), int32_t(a.text.size()), b.text.data(),
                                           int32_t(b.text.size()), sanitize) < 0;
        });
        // Written before the sort by state, which reorders this same vector.
        for (const Entry& e : entries) {
            PutU32(m_out->sortedNames, e.offset);
            PutU32(m_out->sortedNames, e.city);
        }
        // The per-state index: the same order within each state's run.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.state < b.state; });
        uint32_t largest = 0;
        for (const Entry& e : entries)
            largest = std::max<uint32_t>(largest, e.state);
        // Has a slot for each state code from 0 to the largest, and one closing slot. All start at
        // the end of the entries, the right value for the closing slot.
        std::vector<uint32_t> first(largest + 2, uint32_t(entries.size()));
        // Going backwards, the last write to a state's slot is its lowest position, the start of
        // its run.
        for (uint32_t i = uint32_t(entries.size()); i-- > 0;)
            first[entries[i].state] = i;
        // Gives a state without names the start of the next one, so its run is empty. Names in
        // states 0, 0 and 2 leave 0, 3, 2, 3 after the loop above and 0, 2, 2, 3 after this one.
        for (uint32_t c = largest + 1; c-- > 0;)
            first[c] = std::min(first[c], first[c + 1]);
        for (const Entry& e : entries) {
            PutU32(m_out->stateSortedNames, e.offset);
            PutU32(m_out->stateSortedNames, e.city);
        }
        for (uint32_t v : first)
            PutU32(m_out->stateIndex, v);
    }

    void WriteAreaFiles() {
        std::vector<std::pair<uint32_t, uint32_t>> ast;
        std::vector<std::pair<uint32_t, uint32_t>> act;
        for (uint32_t i = 0; i < m_rows.size(); ++i) {
            // Postcode rows are left out, so a place belongs to its areas through one city number.
            if (m_rows[i].placeClass == kRoadPlacePostcode) continue;
            const std::vector<uint32_t>& areas = m_network.places[m_rows[i].place].areas;
            if (areas.empty()) continue;
            // The first area in a place's list counts as its own. The list as a whole, the first
            // included, goes into the other file.
            ast.emplace_back(i, areas.front());
            for (uint32_t a : areas)
                act.emplace_back(a, i);
        }
        std::sort(ast.begin(), ast.end());
        std::sort(act.begin(), act.end());
        // A place may name an area twice. Sorting first brings equal pairs together, which
        // std::unique needs to drop them.
        act.erase(std::unique(act.begin(), act.end()), act.end());
        for (auto [city, area] : ast) {
            PutU32(m_out->cityAreas, city);
            PutU32(m_out->cityAreas, area);
        }
        for (auto [area, city] : act) {
            PutU32(m_out->areaCities, area);
            PutU32(m_out->areaCities, city);
            // A third word, written as zero, makes these records 12 bytes, against 8 in the two
            // other area files.
            PutU32(m_out->areaCities, 0);
        }
        // Maps an area to the level 0 grids its links run through. A link may be cut into pieces
        // in several grids and many links share a grid, so the pairs repeat heavily until they are
        // sorted and reduced: four pieces in two grids leave two pairs.
        std::vector<std::pair<uint32_t, uint32_t>> agt;
        for (const RoadAdminArea& a : m_network.adminAreas)
            for (uint32_t link : a.links)
                for (const MapSetLinkRef& piece : m_layout.LinksOf(0, link))
                    agt.emplace_back(a.id, piece.gridId);
        std::sort(agt.begin(), agt.end());
        agt.erase(std::unique(agt.begin(), agt.end()), agt.end());
        for (auto [area, grid] : agt) {
            PutU32(m_out->areaGrids, area);
            PutU32(m_out->areaGrids, grid);
        }
    }

    // Writes one point record per postcode text but one box per text and state. For a text present
    // in states 3 and 7, the entry of state 3 supplies the point, and both supply a box.
    void WritePostcodeFiles() {
        std::vector<PostcodeEntry> entries = PostcodesOf(m_network);
        const bool sanitize = m_options.sanitizeZips;
        std::stable_sort(entries.begin(), entries.end(), [sanitize](const PostcodeEntry& a, const PostcodeEntry& b) {
            const int c = CompareZips(a.text, b.text, sanitize);
            return c != 0 ? c < 0 : a.state < b.state;
        });
        std::vector<std::string> texts;
        for (const PostcodeEntry& e : entries) {
            if (!texts.empty() && texts.back() == e.text) { // another state's box of the same postcode
                WriteBox(e);
                continue;
            }
            // The position in texts equals the number of the point record, which is what
            // WriteBuckets stores. The two must grow together.
            texts.push_back(e.text);
            std::vector<uint8_t>& out = m_out->postcodePoints;
            PutU16(out, 0);
            PutText(out, e.text, kPointTextBytes);
            PutU32(out, uint32_t(e.point.x));
            PutU32(out, uint32_t(e.point.y));
            // No grid is stored with the point, just the marker for none.
            PutU32(out, kNoGrid);
            PutU16(out, 0);
            PutU16(out, 0);
            WriteBox(e);
        }
        WriteBuckets(texts);
    }

    void WriteBox(const PostcodeEntry& e) {
        std::vector<uint8_t>& out = m_out->postcodeBoxes;
        const size_t at = out.size();
        PutText(out, e.text, kBoxTextBytes);
        PutU8(out, uint8_t(e.state));
        // The record is extended with zeros from the state byte to the fixed start of the corners.
        out.resize(at + kBoxCornersAt, 0);
        // A postcode without a box is recognised by kNoBox in the first corner's x; the three
        // other values are then zero.
        PutU32(out, uint32_t(e.hasBox ? e.boxMin.x : kNoBox));
        PutU32(out, uint32_t(e.hasBox ? e.boxMin.y : 0));
        PutU32(out, uint32_t(e.hasBox ? e.boxMax.x : 0));
        PutU32(out, uint32_t(e.hasBox ? e.boxMax.y : 0));
        // Fails the build if a width is changed without the offsets that depend on it.
        static_assert(kBoxCornersAt + 16 == kBoxBytes && kBoxStateAt == kBoxTextBytes);
    }

    // Writes for each bucket the first postcode in it, always kNameBucketCount entries. An empty
    // bucket gets the first text of a higher bucket, or the number of texts if there is none.
    // Texts in buckets 0, 0 and 2 give 0 for bucket 0, 2 for buckets 1 and 2, and 3 for those
    // after.
    void WriteBuckets(const std::vector<std::string>& texts) {
        std::vector<int32_t> bucketOf(texts.size());
        for (size_t i = 0; i < texts.size(); ++i)
            bucketOf[i] = NameBucketIndex(texts[i].c_str());
        for (int32_t b = 0; b < kNameBucketCount; ++b) {
            uint32_t first = uint32_t(texts.size());
            for (size_t i = 0; i < texts.size(); ++i)
                if (bucketOf[i] == b) {
                    first = uint32_t(i);
                    break;
                }
            if (first == texts.size())
                for (size_t i = 0; i < texts.size(); ++i)
                    if (bucketOf[i] > b) {
                        first = uint32_t(i);
                        break;
                    }
            PutU32(m_out->postcodeBuckets, first);
        }
    }

    const RoadNetwork& m_network;
    const MapSetLayout& m_layout;
    const CityFileOptions& m_options;
    MapSetCityFiles* m_out;
    LevelCells m_level0;
    LevelCells m_level1;
    std::vector<CityRow> m_rows;
    NamePool m_names;
    NamePool m_counties;
    // Run starts are kept per place, since the rows of a place share their names and county; the
    // postcode and SPLC positions below are kept per row.
    std::vector<uint32_t> m_nameRuns;
    std::vector<uint32_t> m_countyRuns;
    std::vector<uint32_t> m_zstOf;
    std::vector<uint32_t> m_splcOf;
};

} // namespace

// Expects an offset that ValidTimeZone accepts. 330 minutes is 5 hours, stored as 19, with the
// stored and half-hour bits: 0x73. For negative offsets the fraction counts away from zero, so
// -210 is -3 hours and a half: 0x6B.
uint8_t CityTimeZoneByte(int16_t minutesEast) {
    // Zero cannot be confused with a real offset, because real ones carry the kZoneStored bit.
    if (minutesEast == kRoadNoTimeZone) return 0;
    const int32_t hours = minutesEast / 60;
    const int32_t rest = std::abs(minutesEast % 60);
    uint8_t b = uint8_t(kZoneStored | uint8_t(hours + kZoneHourBias));
    // 45 minutes sets both bits, the half and the quarter hour.
    if (rest == 30 || rest == 45) b |= kZoneHalf;
    if (rest == 15 || rest == 45) b |= kZoneQuarter;
    return b;
}

int BuildCityFiles(const RoadNetwork& network, const MapSetLayout& layout, const CityFileOptions& options,
                   MapSetCityFiles* out) {
    *out = MapSetCityFiles();
    // Without places nothing is built or validated, even if the network declares postcodes or
    // areas.
    if (network.places.empty()) return CityFilesResult::kOk;
    if (const int r = Validate(network); r != CityFilesResult::kOk) return r;
    const int r = CityFilesBuilder(network, layout, options, out).Build();
    // WriteNames may already have filled part of the row data when it fails; clearing the output
    // means a caller gets either the complete set or an empty one.
    if (r != CityFilesResult::kOk) *out = MapSetCityFiles();
    return r;
}

std::string MapSetCitiesFolder(const std::string& root, const MapSetFileOptions& options) {
    std::string folder = MapSetDataFolder(root, options);
    // Relies on the data folder's path ending in "data/", which is cut off to reach the folder
    // beside it: "maps/x/data/" becomes "maps/x/cities/".
    folder.resize(folder.size() - std::strlen("data/"));
    return folder + "cities/";
}

int WriteCityFiles(const std::string& citiesFolder, const std::string& dataFolder, const MapSetCityFiles& files) {
    if (files.Empty()) return CityFilesResult::kOk;
    std::error_code ec;
    // An existing folder is no error here; ec is set when the folder cannot be made.
    std::filesystem::create_directories(citiesFolder, ec);
    if (ec) return CityFilesResult::kWriteFailed;
    // Holds references to the folders and images, so the list may not outlive this call's
    // arguments.
    struct File {
        const std::string& folder;
        const char* name;
        const std::vector<uint8_t>& bytes;
    };
    const File list[] = {
        {citiesFolder, "cities.dat", files.cities},
        {citiesFolder, "cities.inx", files.level0Index},
        {citiesFolder, "citiesb.inx", files.level1Index},
        {citiesFolder, "citiesb.gst", files.level1Towns},
        {citiesFolder, "cities.nms", files.names},
        {citiesFolder, "cities.cni", files.nameIndex},
        {citiesFolder, "cities.nst", files.sortedNames},
        {citiesFolder, "cities.zst", files.postcodes},
        {citiesFolder, "cities.ast", files.cityAreas},
        {citiesFolder, "cities.agt", files.areaGrids},
        {citiesFolder, "cities.act", files.areaCities},
        {citiesFolder, "cities.tmz", files.timeZones},
        {citiesFolder, "counties.nms", files.countyNames},
        {citiesFolder, "counties.cni", files.countyIndex},
        {dataFolder, "postcode.dat", files.postcodePoints},
        {dataFolder, "postcode.lup", files.postcodeBuckets},
        {dataFolder, "zipbbs.dat", files.postcodeBoxes},
        {citiesFolder, "splcs.dat", files.splcs},
        {citiesFolder, "cities.sst", files.stateSortedNames},
        {citiesFolder, "cities.six", files.stateIndex},
        {citiesFolder, "citiesl.map", files.largeCities},
        {citiesFolder, "citiesl.nms", files.largeNames},
        {citiesFolder, "citiesl.cni", files.largeNameIndex},
    };
    for (const File& f : list) {
        if (f.bytes.empty()) continue;
        std::string folder = f.folder;
        if (!folder.empty() && folder.back() != '/') folder += '/';
        // The first failure ends the call, and the files written before it stay on disk.
        if (!WriteWholeFile(folder + f.name, f.bytes.data(), f.bytes.size())) return CityFilesResult::kWriteFailed;
    }
    return CityFilesResult::kOk;
}

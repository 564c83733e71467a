// Reading written city files back through the program's readers (data/CityFiles.h, the record files,
// the grid indexes), for the tests of the city-file writer and of the importer's places.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "data/CityFiles.h"
#include "data/RecordFile.h"
#include "dqorutil/GeoMath.h"
#include "dqorutil/TextHelpers.h"
#include "grid/GridIndex.h"

namespace mapsettest {

// Reads a written set of city files back into plain structs and checks the orders its readers
// search by. ReadCities walks the city records and follows each one's references into the name,
// county, postcode, area and time zone files, so a test can compare plain values.
// ExpectCityFilesInOrder goes through the sorted files and the cell indexes instead, and reports
// through gtest expectations. Both open the files by number in the registry they are given, so the
// set must be installed there first; nothing is kept between calls.
struct ReadCity {
    uint32_t index = 0;
    uint32_t grid = 0;
    GeoPoint point;
    std::vector<std::pair<std::string, uint8_t>> names; // text, language byte
    std::string name;                                   // in the current language
    uint8_t country = 0;
    uint16_t state = 0;
    uint16_t placeClass = 0;
    uint16_t sizeClass = 0;
    std::string county; // in the current language
    std::string postcode;
    std::vector<uint32_t> areas; // cities.ast
    uint8_t timeZone = 0;
};

// A reader's null result becomes an empty text, so a missing name shows up as a failed comparison
// and not as a crash.
inline std::string TextOf(const uint8_t* bytes, uint32_t length) {
    return bytes ? std::string(reinterpret_cast<const char*>(bytes), length) : std::string();
}

// The field has a fixed width and a text may fill it without a closing zero, so the search for the
// end stops at the width.
inline std::string ZipText(const uint8_t* record, uint32_t bytes) {
    return std::string(reinterpret_cast<const char*>(record), strnlen(reinterpret_cast<const char*>(record), bytes));
}

// The walk stops at the first record that cannot be read and skips none, so a position in the
// result is also the city's record number. Tests index the result with record numbers found in
// other files.
inline std::vector<ReadCity> ReadCities(DataFileRegistry& registry, const Language* language) {
    std::vector<ReadCity> out;
    CityFiles files(&registry, language);
    CountyFiles county(&registry);
    RecordFile<16> zst(11, &registry);
    RecordFile<8> ast(14, &registry);
    RecordFile<1> tmz(17, &registry);
    const uint32_t count = files.cities.GetCount();
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = files.cities.Seek(i);
        if (r == nullptr) break;
        ReadCity c;
        c.index = i;
        c.grid = RecordBytes::U32(r + CityRecord::kGridAt);
        c.point = {int32_t(RecordBytes::U32(r + CityRecord::kLongitudeAt)),
                   int32_t(RecordBytes::U32(r + CityRecord::kLatitudeAt))};
        const uint32_t first = RecordBytes::U32(r + CityRecord::kFirstNameAt);
        const uint32_t names = r[CityRecord::kNameCountAt];
        c.country = r[CityRecord::kCountryAt];
        c.state = RecordBytes::U16(r + CityRecord::kStateAt);
        c.placeClass = RecordBytes::U16(r + CityRecord::kPlaceClassAt);
        c.sizeClass = RecordBytes::U16(r + CityRecord::kSizeClassAt);
        const uint32_t zip = RecordBytes::U32(r + CityRecord::kPostcodeAt);
        uint8_t record[CityRecord::kBytes];
        // What is needed from r is taken out by here; the lookups below work from the copy and the
        // saved values.
        std::memcpy(record, r, sizeof record);
        uint32_t length = 0;
        const char* countyName = CityFiles::FindCountyName(county, record, &length, language);
        c.county = TextOf(reinterpret_cast<const uint8_t*>(countyName), length);
        // The city's names are one run of the name index. An entry that cannot be read is dropped,
        // which leaves the list shorter than the record's count.
        for (uint32_t n = first; n < first + names; ++n) {
            const uint8_t* e = files.index.Seek(n);
            if (e == nullptr) continue;
            // This hides the parameter of the same name inside the loop. The byte is kept raw,
            // with the flag bit of an excluded name still in it.
            const uint8_t language = e[CityNameIndex::kLanguageAt];
            uint32_t l = 0;
            const uint8_t* t = files.names.GetName(RecordBytes::U32(e), &l);
            c.names.emplace_back(TextOf(t, l), language);
        }
        const char* name = files.GetCityName(i, &length);
        c.name = TextOf(reinterpret_cast<const uint8_t*>(name), length);
        // Record 0 stands for no postcode, so a zero reference leaves the text empty.
        const uint8_t* z = zip != 0 ? zst.Seek(zip) : nullptr;
        if (z) c.postcode = ZipText(z, 12);
        // The records pair a city with an area. The whole file is scanned for each city, which is
        // fine at the size of a test set.
        for (uint32_t a = 0; a < ast.GetCount(); ++a)
            if (const uint8_t* e = ast.Seek(a); e && RecordBytes::U32(e) == i) c.areas.push_back(RecordBytes::U32(e + 4));
        // One byte per city under the city's own number; without a record the value stays 0, the
        // byte for no time zone.
        if (const uint8_t* t = tmz.Seek(i)) c.timeZone = t[0];
        out.push_back(c);
    }
    return out;
}

// N must be the file's record size. Equal neighbours pass, as one key may have several records,
// and a file of fewer than two records passes unchecked.
template <uint32_t N> void ExpectFirstWordsAscending(DataFileRegistry& registry, int32_t fileId) {
    RecordFile<N> file(fileId, &registry);
    for (uint32_t i = 1; i < file.GetCount(); ++i) {
        const uint32_t a = RecordBytes::U32(file.Seek(i - 1));
        const uint32_t b = RecordBytes::U32(file.Seek(i));
        EXPECT_LE(a, b) << "file " << fileId << " record " << i;
    }
}

// The orders the readers bisect, and the cell runs of the city indexes.
inline void ExpectCityFilesInOrder(DataFileRegistry& registry, GridIndexSet& indexes, bool sanitize) {
    CityFiles files(&registry, nullptr);
    RecordFile<8> nst(8, &registry);
    std::string previous;
    for (uint32_t i = 0; i < nst.GetCount(); ++i) {
        const uint8_t* e = nst.Seek(i);
        // A failed assertion leaves this function only; the calling test goes on.
        ASSERT_NE(e, nullptr);
        uint32_t l = 0;
        const uint32_t city = RecordBytes::U32(e + 4);
        const uint8_t* text = files.names.GetName(RecordBytes::U32(e), &l);
        const std::string name = TextOf(text, l);
        EXPECT_LT(city, files.cities.GetCount());
        // Two cities may share a name, and their neighbouring entries then compare as 0, so the
        // order need not be strict.
        if (i > 0) {
            EXPECT_LE(CityFiles::CompareNames(previous.data(), int32_t(previous.size()), name.data(),
                                              int32_t(name.size()), sanitize),
                      0)
                << previous << " before " << name;
        }
        previous = name;
    }
    RecordFile<16> zst(11, &registry);
    // Starting at 2 makes records 1 and 2 the first pair, which leaves out the empty record 0.
    for (uint32_t i = 2; i < zst.GetCount(); ++i) {
        const std::string a = ZipText(zst.Seek(i - 1), 12);
        const std::string b = ZipText(zst.Seek(i), 12);
        EXPECT_LE(CompareUtf8Aware(a.data(), int32_t(a.size()), b.data(), int32_t(b.size()), sanitize, true), 0)
            << a << " before " << b;
    }
    // The first word is the city in file 14 and the area in files 15 and 16.
    ExpectFirstWordsAscending<8>(registry, 14);
    ExpectFirstWordsAscending<8>(registry, 15);
    ExpectFirstWordsAscending<12>(registry, 16);
    // Every city of a run lies in the cell of the run's slot. The level-1 index addresses citiesb.gst,
    // whose towns may be held by a level-0 cell inside the level-1 one (their grid is that cell's).
    RecordFile<4> towns(18, &registry);
    for (auto [fileId, levelBits] : {std::pair<int32_t, uint32_t>{10, 0u}, {19, 0x40000000u}}) {
        RecordFile<4> inx(fileId, &registry);
        GridIndex& index = *indexes.ForLevel(levelBits);
        // With a town list, the level-1 index holds positions in that list; without one, its
        // entries are taken as city record numbers.
        const bool viaList = fileId == 19 && towns.GetCount() > 0;
        // A run ends where the next slot's begins, so the last entry just closes the last run.
        for (uint32_t slot = 0; slot + 1 < inx.GetCount(); ++slot) {
            const uint32_t begin = RecordBytes::U32(inx.Seek(slot));
            const uint32_t end = RecordBytes::U32(inx.Seek(slot + 1));
            for (uint32_t at = begin; at < end; ++at) {
                const uint32_t c = viaList ? RecordBytes::U32(towns.Seek(at)) : at;
                const uint8_t* r = files.cities.Seek(c);
                ASSERT_NE(r, nullptr);
                const int32_t x = int32_t(RecordBytes::U32(r + CityRecord::kLongitudeAt));
                const int32_t y = int32_t(RecordBytes::U32(r + CityRecord::kLatitudeAt));
                // The cell is worked out from the town's coordinates, so a wrong stored grid
                // cannot hide a wrong slot.
                const uint32_t cell = index.GridIdAtPoint(x, y);
                EXPECT_EQ(index.FindGrid(cell), int32_t(slot)) << "city " << c << " at " << x << "," << y;
                if (!viaList || RecordBytes::U32(r + CityRecord::kGridAt) >> 30 == 1)
                    EXPECT_EQ(RecordBytes::U32(r + CityRecord::kGridAt), cell);
            }
        }
    }
}

} // namespace mapsettest

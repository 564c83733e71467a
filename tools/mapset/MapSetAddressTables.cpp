/*
 * Turns the house numbers, postcodes and admin areas of a grid's links into table records and
 * appends them to the grid blob. MakeGridPostalRows runs first, and its texts become the Postal
 * Code rows that WriteAddressTables writes. Both walk the grid's links in order, so a position in
 * that list is the link's key throughout. Records are gathered in memory first, and Flush then
 * lists and fills one table at a time.
 */
#include "tools/mapset/MapSetAddressTables.h"

#include <algorithm>
#include <cstring>

#include "grid/AdminLinkRangeRecord.h"
#include "grid/GridBytes.h"
#include "grid/LongLinkAddressRecord.h"
#include "grid/PostalCodeRecord.h"
#include "grid/ShortLinkAddressRecord.h"

namespace {

constexpr uint32_t kMaxPostalRows = 255;
constexpr uint32_t kMaxRunLinks = UINT16_MAX;

// The four numbers of a piece in its stored direction.
struct Ranges {
    int32_t v[4];
};

Ranges StoredRanges(const RoadLinkAddress& a, bool reversed) {
    if (!reversed) return Ranges{{a.side1From, a.side1To, a.side2From, a.side2To}};
    // Walking the link backwards turns its right side into the left one and each end into the
    // other. Side 1 from 1 to 9 and side 2 from 2 to 10 become 10, 2, 9, 1.
    return Ranges{{a.side2To, a.side2From, a.side1To, a.side1From}};
}

// One value below 0 or above 65535 sends all four numbers of the link to the long table.
bool FitsShort(const Ranges& r) {
    return std::all_of(r.v, r.v + 4, [](int32_t x) { return x >= 0 && x <= int32_t(UINT16_MAX); });
}

template <class Record> int Flush(uint32_t tableId, const std::vector<Record>& records, GridBlobBuilder* out) {
    // The table is listed even when it has no records, so an empty table still counts as done.
    if (!out->ListTable(tableId, Record::kSize)) return kGridNotDone;
    if (records.empty()) return kGridDone;
    std::vector<uint8_t> bytes(records.size() * Record::kSize);
    for (size_t i = 0; i < records.size(); ++i)
        records[i].Write(bytes.data() + i * Record::kSize);
    return out->AppendRecords(tableId, bytes.data(), uint32_t(records.size()));
}

} // namespace

GridPostalRows MakeGridPostalRows(const RoadNetwork& network, const LinkGridOut& grid) {
    GridPostalRows rows;
    rows.texts.emplace_back();
    std::unordered_map<std::string, uint8_t> rowOf;
    auto row = [&](const std::string& text) -> uint8_t {
        if (text.empty()) return 0;
        // The lookup comes before the limit test, so a postcode that already has a row keeps being
        // found once all 255 are taken. Only new texts then fall back to row 0.
        const auto it = rowOf.find(text);
        if (it != rowOf.end()) return it->second;
        if (rows.texts.size() > kMaxPostalRows) return 0;
        const uint8_t r = uint8_t(rows.texts.size());
        rows.texts.push_back(text);
        rowOf.emplace(text, r);
        return r;
    };
    for (const GridLinkOut& l : grid.links) {
        const RoadLinkAddress& a = network.Extras(l.link).address;
        const uint8_t left = row(a.side1Postcode);
        const uint8_t right = row(a.side2Postcode);
        rows.ofLink.emplace_back(l.reversed ? right : left, l.reversed ? left : right);
    }
    return rows;
}

int WriteAddressTables(const RoadNetwork& network, const LinkGridOut& grid, const GridPostalRows& postal,
                       GridBlobBuilder* out) {
    std::vector<ShortLinkAddressRecord> shorts;
    std::vector<LongLinkAddressRecord> longs;
    for (uint32_t i = 0; i < grid.links.size(); ++i) {
        const RoadLinkAddress& a = network.Extras(grid.links[i].link).address;
        const Ranges r = StoredRanges(a, grid.links[i].reversed);
        // Four zeros mean no house numbers, and such a link gets no row in either table.
        if (!r.v[0] && !r.v[1] && !r.v[2] && !r.v[3]) continue;
        if (FitsShort(r))
            shorts.push_back(ShortLinkAddressRecord{uint16_t(i),
                                                    {uint16_t(r.v[0]), uint16_t(r.v[1]), uint16_t(r.v[2]), uint16_t(r.v[3])}});
        else
            longs.push_back(LongLinkAddressRecord{int32_t(i), {r.v[0], r.v[1], r.v[2], r.v[3]}});
    }
    std::vector<PostalCodeRecord> codes;
    for (const std::string& text : postal.texts) {
        // The record starts zeroed, so a short text is padded with zeros. A text longer than the
        // field is cut to its size.
        PostalCodeRecord c{};
        std::memcpy(c.text, text.data(), std::min<size_t>(text.size(), sizeof c.text));
        codes.push_back(c);
    }
    if (postal.texts.size() == 1) codes.clear(); // no postcodes: no table rows at all
    // The runs of each area over the grid's links.
    std::unordered_map<uint32_t, std::vector<uint16_t>> gridLinksOf;
    // A declared link may appear as several pieces, so each link maps to a list of grid positions.
    for (uint32_t i = 0; i < grid.links.size(); ++i)
        gridLinksOf[grid.links[i].link].push_back(uint16_t(i));
    std::vector<const RoadAdminArea*> areas;
    for (const RoadAdminArea& a : network.adminAreas)
        areas.push_back(&a);
    std::sort(areas.begin(), areas.end(), [](const RoadAdminArea* a, const RoadAdminArea* b) { return a->id < b->id; });
    std::vector<AdminLinkRangeRecord> ranges;
    for (const RoadAdminArea* area : areas) {
        std::vector<uint16_t> in;
        for (uint32_t link : area->links)
            if (const auto it = gridLinksOf.find(link); it != gridLinksOf.end())
                in.insert(in.end(), it->second.begin(), it->second.end());
        std::sort(in.begin(), in.end());
        // A repeated index would break a run in two: 3, 4, 4, 5 would give 3-4 and 4-5 instead of
        // one run of three.
        in.erase(std::unique(in.begin(), in.end()), in.end());
        for (size_t k = 0; k < in.size();) {
            size_t end = k + 1;
            // The sum is computed as int, so 65535 + 1 does not wrap to 0. Positions 2, 3, 4, 9
            // give a run of three from 2 and a run of one from 9. The length limit keeps the count
            // within 16 bits.
            while (end < in.size() && in[end] == in[end - 1] + 1 && end - k < kMaxRunLinks)
                ++end;
            ranges.push_back(AdminLinkRangeRecord{in[k], uint16_t(end - k), area->id});
            k = end;
        }
    }
    return Flush(GridTableId::kShortLinkAddress, shorts, out) && Flush(GridTableId::kLongLinkAddress, longs, out) &&
                   Flush(GridTableId::kPostalCode, codes, out) && Flush(GridTableId::kAdminLinkRange, ranges, out)
               ? kGridDone
               : kGridNotDone;
}

/*
 * Turns the laid-out content of one grid into fixed-length table records and hands them to a
 * GridBlobBuilder. Each writer walks the grid's nodes, links or connections in order, fills one or
 * more in-memory stages and flushes them at its end, so row numbers and byte offsets come from how
 * much a stage already holds. Tables with one row for each link are joined by row number, while
 * sparse tables carry the link's row in the record. Shared texts, name sets, route numbers and
 * axle limits are stored once and referred to by row or offset. NameKeys outlives a single grid:
 * it supplies the text keys and collects the global name and phoneme data, so its ranking has to
 * run before the first names are written.
 */
#include "tools/mapset/MapSetTables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dqorutil/CTextConverter.h"
#include "dqorutil/EncodingConversion.h"
#include "grid/CoreLinksRecord.h"
#include "grid/GridBytes.h"
#include "grid/LaneConnectivityRecord.h"
#include "grid/LaneMarkerRecord.h"
#include "grid/LinkAngleRecord.h"
#include "grid/LinkBaseRecord.h"
#include "grid/LinkInfoRecord.h"
#include "grid/LinkJurisdictionRecord.h"
#include "grid/LinkLaneAssistRecord.h"
#include "grid/LinkRouteNumRecord.h"
#include "grid/LinkRoutingRecord.h"
#include "grid/LinkShapeRecord.h"
#include "grid/LinkSignPostRecord.h"
#include "grid/LinkTruckRecord.h"
#include "grid/NameInfoRecord.h"
#include "grid/NodeCoordsRecord.h"
#include "grid/RouteNumRecord.h"
#include "grid/ShapePointRecord.h"
#include "grid/SignPostConnectivityRecord.h"
#include "grid/WeightPerAxleRecord.h"
#include "tools/mapset/MapSetAddressTables.h"
#include "tools/mapset/MapSetHierarchy.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegreesPerRadian = 180.0 / kPi;
constexpr double kDegreesPerHeadingUnit = 2.0;
constexpr uint32_t kHeadingUnits = 180; // a full turn
constexpr double kKphPerMph = 1.609344;
constexpr uint32_t kSlowMark = 0x80000000;   // Link Info length bit 31
constexpr uint32_t kLengthMask = 0x7FFFFFFF; // Link Info length bits 0-30
constexpr int32_t kMaxShapeStep = 32767;     // micro-degrees a Shape Points record holds
// Counts the key alone. The length byte that follows it is added as + 1 wherever an entry is
// sized, so an entry takes 5 bytes plus its text.
constexpr uint32_t kNameHeaderBytes = 4;
constexpr uint8_t kRoutingToll = 0x01; // Link Routing byte 4 bit 0
constexpr uint8_t kDirectionsShift = 3;
constexpr uint8_t kFormShift = 5;
constexpr uint8_t kFormRoundabout = 1;
constexpr uint8_t kClassShift = 4;
constexpr uint32_t kLanguageShift = 24;
constexpr uint32_t kNameExcluded = 0x80000000;  // Name Info bit 31
constexpr uint32_t kGlobalFileBytes = 0x800000; // offsets a 24-bit reference reaches beyond 0x800000
constexpr uint32_t kLaneMarkerBytes = 4;
constexpr uint32_t kLaneShift = 16;
constexpr uint32_t kMarkerShift = 24;
constexpr uint32_t kAllLanes = 0x80000000;
constexpr uint8_t kLaneTotalShift = 4;
// Shares its byte with the connection count, which is left bits 0-6.
constexpr uint8_t kLaneMarkersFlag = 0x80;
constexpr uint32_t kMaxConnectivityRows = 0xFFFF; // 0xFFFF itself stands for none
constexpr uint8_t kSignExitPrefix = 4;
constexpr uint8_t kSignExitSuffix = 5;
constexpr uint8_t kSignValue = 6;
constexpr uint32_t kSignValueBytes = 8;
// The route search's usual and slow car speeds of road classes 0-8, miles per hour.
constexpr int kUsualMph[9] = {1, 65, 65, 45, 30, 5, 25, 30, 18};
constexpr int kSlowMph[9] = {1, 55, 55, 30, 20, 5, 15, 25, 10};
constexpr uint32_t kSpeedClasses = 9;

// The writers chain results with && and pass the outcome here, so the chains depend on kGridDone
// being nonzero and kGridNotDone being zero.
int Done(bool ok) {
    return ok ? kGridDone : kGridNotDone;
}

// The records of one table gathered in one buffer and handed to the builder at once: a builder grows
// its tables record by record, and for a million links that costs more than the rest of the writing.
class TableStage {
public:
    // recordLength 0: the schema's (1 for a byte table).
    TableStage(uint32_t tableId, GridBlobBuilder* out, uint32_t recordLength = 0)
        : m_tableId(tableId), m_out(out), m_length(recordLength) {}

    // Flush passes the record count and no byte size, so Record::kSize has to equal the length the
    // table is listed with.
    template <class Record> void Add(const Record& r) {
        const size_t at = m_bytes.size();
        m_bytes.resize(at + Record::kSize);
        r.Write(m_bytes.data() + at);
        ++m_count;
    }
    // Bytes of a byte table; the offset of the first.
    uint32_t AddBytes(const uint8_t* bytes, uint32_t n) {
        const uint32_t at = uint32_t(m_bytes.size());
        m_bytes.insert(m_bytes.end(), bytes, bytes + n);
        m_count += n;
        return at;
    }
    uint32_t Count() const { return m_count; }

    // A table without records is still listed, so it exists in the grid with no rows. Listing
    // comes first because AppendRecords adds to a table whose record length is set.
    int Flush() {
        const uint32_t length = m_length ? m_length : GridSchema::RecordLength(m_tableId);
        if (!m_out->ListTable(m_tableId, length ? length : 1)) return kGridNotDone;
        return m_count == 0 ? kGridDone : m_out->AppendRecords(m_tableId, m_bytes.data(), m_count);
    }

private:
    uint32_t m_tableId;
    GridBlobBuilder* m_out;
    uint32_t m_length;
    std::vector<uint8_t> m_bytes;
    uint32_t m_count = 0;
};

} // namespace

// Both buffers start with one zeroed entry: key 0 with length 0 for the names, 80 zero bytes for
// the phonemes. Text keys start at 1, so key 0 stays with the empty entry, and the first real
// phoneme becomes record 1.
NameKeys::NameKeys() : m_streetNames(kNameHeaderBytes + 1, 0), m_phonemes(kPhonemeRecordBytes, 0) {}

// Clears the earlier keys before numbering, so it must run before any entry is written: keys
// already copied into a table would no longer match. The byte-wise sort serves two ends, since
// unique needs equal texts side by side and the stable sort after it keeps byte order among texts
// it finds equal. "Elm" and "elm" tie in the folded comparison and in length, so "Elm" keeps the
// lower key.
void NameKeys::RankNames(const RoadNetwork& network) {
    std::vector<std::string> texts;
    for (uint32_t set = 0; set < network.NameSetCount(); ++set)
        for (const RoadName& n : network.NameSet(set))
            texts.push_back(n.text);
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    // A converter of our own: the writer runs without the utility module.
    static const CTextConverter converter;
    constexpr int kFoldedNoCase = CTextConverter::kFoldAccents | CTextConverter::kIgnoreCase;
    std::stable_sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) {
        const int32_t ca = NarrowToWideLength(a.c_str(), -1), cb = NarrowToWideLength(b.c_str(), -1);
        // Compares over the shorter of the two lengths only, so a text that begins another one
        // ties here and the length test below puts it first: "Main" comes before "Main Street".
        const int c = converter.CompareUtf8(a.c_str(), b.c_str(), kFoldedNoCase, std::min(ca, cb));
        if (c != 0) return c < 0;
        return ca < cb;
    });
    m_keys.clear();
    for (const std::string& text : texts)
        m_keys.emplace(text, uint32_t(m_keys.size() + 1));
}

// The size is read before the insertion, so a new text gets the next number and a known one keeps
// its own, emplace leaving the existing entry alone. After ranking 500 texts, the first unknown
// one gets 501.
uint32_t NameKeys::KeyOf(const std::string& text) {
    return m_keys.emplace(text, uint32_t(m_keys.size() + 1)).first->second;
}

// Appends key, length byte and text on first use and remembers the reference, so a repeated text
// costs no space.
int64_t NameKeys::NameFileReference(const std::string& text) {
    auto it = m_nameRefs.find(text);
    if (it != m_nameRefs.end()) return it->second;
    const size_t offset = m_streetNames.size();
    // The whole entry has to end within the limit, not merely start there. A text refused here is
    // not remembered and leaves the buffer unchanged.
    if (offset + kNameHeaderBytes + 1 + text.size() > kGlobalFileBytes) return -1;
    uint8_t header[kNameHeaderBytes + 1];
    StoreU32(header, KeyOf(text));
    header[kNameHeaderBytes] = uint8_t(text.size());
    m_streetNames.insert(m_streetNames.end(), header, header + sizeof header);
    m_streetNames.insert(m_streetNames.end(), text.begin(), text.end());
    const int64_t reference = int64_t(NameInfoRecord::kGlobalReference + offset);
    m_nameRefs.emplace(text, reference);
    return reference;
}

// Unlike a name reference, this one counts records and not bytes: the phoneme at byte 160 is
// record 2 and gets kGlobalReference + 2.
int64_t NameKeys::PhonemeFileReference(const std::string& phoneme) {
    auto it = m_phonemeRefs.find(phoneme);
    if (it != m_phonemeRefs.end()) return it->second;
    const size_t record = m_phonemes.size() / kPhonemeRecordBytes;
    if (record >= kGlobalFileBytes) return -1;
    // Growing with zeros first pads the record behind a phoneme shorter than 80 bytes.
    m_phonemes.resize(m_phonemes.size() + kPhonemeRecordBytes, 0);
    std::copy(phoneme.begin(), phoneme.end(), m_phonemes.end() - kPhonemeRecordBytes);
    const int64_t reference = int64_t(NameInfoRecord::kGlobalReference + record);
    m_phonemeRefs.emplace(phoneme, reference);
    return reference;
}

uint8_t HeadingUnits(GeoPoint a, GeoPoint b) {
    const double degrees = GeoAngle(a, b) * kDegreesPerRadian;
    return uint8_t(uint32_t(std::lround(degrees / kDegreesPerHeadingUnit)) % kHeadingUnits);
}

// Repeated points at either end are passed over, because a segment of no length has no direction.
// When all points coincide both headings stay 0, the same value as due east.
void PolylineHeadings(const std::vector<GeoPoint>& points, uint8_t* from, uint8_t* to) {
    *from = 0;
    *to = 0;
    const size_t n = points.size();
    for (size_t i = 1; i < n; ++i)
        if (points[i].x != points[0].x || points[i].y != points[0].y) {
            *from = HeadingUnits(points[0], points[i]);
            break;
        }
    // Searches backwards for the last point that differs from the end point, and still measures
    // towards the end, so the heading follows the stored direction.
    for (size_t i = n - 1; i-- > 0;)
        if (points[i].x != points[n - 1].x || points[i].y != points[n - 1].y) {
            *to = HeadingUnits(points[i], points[n - 1]);
            break;
        }
}

// Doubling the speed and comparing it with the sum of both table speeds tests against their
// midpoint without halving. For class 3 the sum is 45 + 30 = 75: 60 km/h is 37.28 mph, doubled
// 74.56, hence slow, while 61 km/h doubles to 75.81 and is not. A speed exactly halfway is not
// slow, nor is a link with speed 0. Classes beyond the tables use the last entry.
bool IsSlowLink(const RoadLink& link) {
    if (link.speedKph == 0) return false;
    const uint32_t c = link.StoredClass() < kSpeedClasses ? link.StoredClass() : kSpeedClasses - 1;
    const double mph = link.speedKph / kKphPerMph;
    return 2.0 * mph < double(kUsualMph[c] + kSlowMph[c]);
}

// Forms other than a roundabout are stored as 0. A roundabout with direction value 2 gives (2 <<
// 3) | (1 << 5) = 48.
uint8_t LinkBaseFlags(RoadDirection direction, RoadForm form) {
    const uint8_t f = form == RoadForm::kRoundabout ? kFormRoundabout : 0;
    return uint8_t((uint8_t(direction) << kDirectionsShift) | (f << kFormShift));
}

// Leaves out both end points, which the link's nodes already give, so a polyline of two points has
// an empty shape. The step from the last intermediate point to the end is not stored and therefore
// not split.
std::vector<GeoPoint> StoredShape(const std::vector<GeoPoint>& points) {
    std::vector<GeoPoint> shape;
    if (points.size() < 3) return shape;
    GeoPoint previous = points[0];
    for (size_t i = 1; i + 1 < points.size(); ++i) {
        const GeoPoint p = points[i];
        const int64_t dx = int64_t(p.x) - previous.x;
        const int64_t dy = int64_t(p.y) - previous.y;
        const int64_t longest = std::max(std::llabs(dx), std::llabs(dy));
        // Rounds up, so that no part exceeds the limit. A step of dx = 70000, dy = 0 gives (70000
        // + 32766) / 32767 = 3 parts, with points added at 23333 and 46667 before the declared
        // one. A step of no length gives 0 parts and just keeps its point.
        const int64_t parts = (longest + kMaxShapeStep - 1) / kMaxShapeStep;
        for (int64_t k = 1; k < parts; ++k)
            shape.push_back(GeoPoint{int32_t(previous.x + std::llround(double(dx) * k / parts)),
                                     int32_t(previous.y + std::llround(double(dy) * k / parts))});
        shape.push_back(p);
        previous = p;
    }
    return shape;
}

int WriteNodeCoords(const std::vector<GridNodeOut>& nodes, GridBlobBuilder* out) {
    TableStage table(GridTableId::kNodeCoords, out);
    for (const GridNodeOut& n : nodes)
        table.Add(NodeCoordsRecord{n.point.x, n.point.y, n.key, int8_t(n.border ? 1 : 0), 0});
    return table.Flush();
}

// Writes one row for each link in grid order, which makes the link's index its row number in the
// other tables. A piece stored against its declared direction needs the direction turned round as
// well, or one-way traffic would run the wrong way.
int WriteLinkBase(const RoadNetwork& network, const LinkGridOut& grid, GridBlobBuilder* out) {
    TableStage table(GridTableId::kLinkBase, out);
    for (const GridLinkOut& l : grid.links) {
        const RoadLink& link = network.Link(l.link);
        const RoadDirection d = l.reversed ? Reversed(link.direction) : link.direction;
        table.Add(LinkBaseRecord{l.fromNode, l.toNode, uint8_t(link.StoredClass() << kClassShift),
                                 LinkBaseFlags(d, link.form)});
    }
    return table.Flush();
}

// Links with an empty shape get no Link Shape row, so each row names its link.
int WriteShapes(const LinkGridOut& grid, GridBlobBuilder* out) {
    TableStage shapes(GridTableId::kLinkShape, out);
    TableStage points(GridTableId::kShapePoints, out);
    for (uint32_t i = 0; i < grid.links.size(); ++i) {
        const std::vector<GeoPoint>& polyline = grid.links[i].points;
        const std::vector<GeoPoint> shape = StoredShape(polyline);
        if (shape.empty()) continue;
        if (shape.size() > UINT16_MAX) return kGridNotDone;
        // The start row is read from the points stage before this link's points go in, so it must
        // be taken ahead of the loop below.
        shapes.Add(LinkShapeRecord{uint16_t(i), uint16_t(shape.size()), int32_t(points.Count())});
        GeoPoint previous = polyline[0];
        for (GeoPoint p : shape) {
            // The first difference is taken from the link's start point and the others from the
            // point before. StoredShape has cut the steps down to what int16_t holds, so the casts
            // lose nothing.
            points.Add(ShapePointRecord{int16_t(p.x - previous.x), int16_t(p.y - previous.y)});
            previous = p;
        }
    }
    return Done(shapes.Flush() && points.Flush());
}

// A link open to all access, without toll or routing flags, gets no record. The toll bit and the
// declared flags share one byte: a toll link with routingFlags 0x04 stores 0x05.
int WriteLinkRouting(const RoadNetwork& network, const LinkGridOut& grid, GridBlobBuilder* out) {
    TableStage table(GridTableId::kLinkRouting, out);
    for (uint32_t i = 0; i < grid.links.size(); ++i) {
        const RoadLink& link = network.Link(grid.links[i].link);
        if (link.access == kRoadAccessAll && !link.toll && link.routingFlags == 0) continue;
        const uint8_t flags = uint8_t((link.toll ? kRoutingToll : 0) | link.routingFlags);
        table.Add(LinkRoutingRecord{uint16_t(i), link.access, flags, 0});
    }
    return table.Flush();
}

namespace {

// Offset of a text's entry in the grid's Street Names, added on first use.
class StreetNamesTable {
public:
    StreetNamesTable(NameKeys* keys, GridBlobBuilder* out)
        : m_keys(keys), m_table(GridTableId::kStreetNames, out) {}

    // The map is per grid, while the key comes from the shared NameKeys, so a text has a different
    // offset in each grid's table but the same key throughout. The entry buffer has room for
    // kRoadMaxNameBytes of text.
    int64_t OffsetOf(const std::string& text) {
        auto it = m_offsets.find(text);
        if (it != m_offsets.end()) return it->second;
        uint8_t entry[kNameHeaderBytes + 1 + kRoadMaxNameBytes];
        StoreU32(entry, m_keys->KeyOf(text));
        entry[kNameHeaderBytes] = uint8_t(text.size());
        for (size_t i = 0; i < text.size(); ++i)
            entry[kNameHeaderBytes + 1 + i] = uint8_t(text[i]);
        const int64_t offset = m_table.AddBytes(entry, uint32_t(kNameHeaderBytes + 1 + text.size()));
        m_offsets.emplace(text, offset);
        return offset;
    }
    int Flush() { return m_table.Flush(); }

private:
    NameKeys* m_keys;
    TableStage m_table;
    std::unordered_map<std::string, int64_t> m_offsets;
};

} // namespace

namespace {

// Offset of a phoneme text in the grid's Phoneme Names (zero-terminated), added on first use.
class PhonemeTable {
public:
    explicit PhonemeTable(GridBlobBuilder* out) : m_table(GridTableId::kPhonemeNames, out) {}
    int64_t OffsetOf(const std::string& text) {
        auto it = m_offsets.find(text);
        if (it != m_offsets.end()) return it->second;
        std::vector<uint8_t> bytes(text.begin(), text.end());
        bytes.push_back(0);
        const int64_t offset = m_table.AddBytes(bytes.data(), uint32_t(bytes.size()));
        m_offsets.emplace(text, offset);
        return offset;
    }
    int Flush() { return m_table.Flush(); }

private:
    TableStage m_table;
    std::unordered_map<std::string, int64_t> m_offsets;
};

// The Name Info record of one declared name: -1 in *fault when a reference does not fit 24 bits.
NameInfoRecord NameRecord(const RoadName& n, NameKeys* keys, StreetNamesTable& names, PhonemeTable& phonemes,
                          bool* fault) {
    int64_t name = n.inNameFile ? keys->NameFileReference(n.text) : names.OffsetOf(n.text);
    // Without a phoneme the record points at the global record 0, which NameKeys leaves empty.
    int64_t phoneme = NameInfoRecord::kGlobalReference;
    if (!n.phoneme.empty())
        phoneme = n.inNameFile ? keys->PhonemeFileReference(n.phoneme) : phonemes.OffsetOf(n.phoneme);
    // References from kGlobalReference up mean the global name data, so an offset into the grid's
    // own Street Names has to stay below that value to be told apart.
    const int64_t limit =
        n.inNameFile ? int64_t(NameInfoRecord::kReferenceMask) : NameInfoRecord::kGlobalReference - 1;
    if (name < 0 || name > limit || phoneme < 0 || phoneme > int64_t(NameInfoRecord::kReferenceMask))
        *fault = true;
    // The reference fills bits 0-23 and exclusion takes bit 31, which leaves the language seven
    // bits.
    const uint32_t word = (uint32_t(name) & NameInfoRecord::kReferenceMask) |
                          (uint32_t(n.language) << kLanguageShift) | (n.excluded ? kNameExcluded : 0);
    return NameInfoRecord{word, n.streetType, n.prefix, n.suffix,
                          uint32_t(phoneme) & NameInfoRecord::kReferenceMask};
}

} // namespace

// Link Info gets one row for each link, pointing at a run of Name Info rows that links of the same
// name set share. If set 7 has two names and comes first, it takes rows 0-1; a nameless link then
// adds row 2, and a later link of set 7 points at row 0 again with count 2. Nameless links all
// share one row and store a count of 0.
int WriteNames(const RoadNetwork& network, const LinkGridOut& grid, NameKeys* keys, GridBlobBuilder* out) {
    TableStage info(GridTableId::kLinkInfo, out);
    TableStage nameInfo(GridTableId::kNameInfo, out);
    StreetNamesTable streetNames(keys, out);
    PhonemeTable phonemes(out);
    std::unordered_map<uint32_t, uint32_t> firstRowOfSet;
    int64_t nameless = -1; // the row nameless links share
    bool fault = false;
    for (const GridLinkOut& l : grid.links) {
        const RoadLink& link = network.Link(l.link);
        const std::vector<RoadName>& names = network.Names(l.link);
        uint32_t firstRow = 0;
        if (names.empty()) {
            if (nameless < 0) {
                nameless = nameInfo.Count();
                nameInfo.Add(NameInfoRecord::Read(GridSchema::DefaultRecord(GridTableId::kNameInfo)));
            }
            firstRow = uint32_t(nameless);
        } else {
            auto it = firstRowOfSet.find(link.nameSet);
            if (it == firstRowOfSet.end()) {
                firstRow = nameInfo.Count();
                // The rows of a set must follow one another directly, since a link stores only the
                // first row and the number of names.
                for (const RoadName& n : names)
                    nameInfo.Add(NameRecord(n, keys, streetNames, phonemes, &fault));
                firstRowOfSet.emplace(link.nameSet, firstRow);
            } else {
                firstRow = it->second;
            }
        }
        // Checked before the Link Info row is added, because the narrowing to 16 bits below would
        // otherwise turn row 65536 into row 0.
        if (fault || firstRow > UINT16_MAX) return kGridNotDone;
        const uint32_t length = (l.length & kLengthMask) | (IsSlowLink(link) ? kSlowMark : 0);
        info.Add(LinkInfoRecord{uint16_t(firstRow), uint8_t(names.size()), link.speedLimitMph, length});
    }
    return Done(info.Flush() && nameInfo.Flush() && streetNames.Flush() && phonemes.Flush());
}

// Equal route numbers share one Route Num row. A first link with two routes creates rows 1 and 2
// and stores {1, 2, 0}. Routes beyond kRoadMaxRouteNumbers are dropped.
int WriteRouteNumbers(const RoadNetwork& network, const LinkGridOut& grid, GridBlobBuilder* out) {
    TableStage linkRoutes(GridTableId::kLinkRouteNum, out);
    TableStage routeRows(GridTableId::kRouteNum, out);
    // Row 0 is no route: links without a record and unused slots read it.
    routeRows.Add(RouteNumRecord{{0, 0, 0, 0}, 0});
    // Mirrors the table row for row, including a placeholder for row 0, so an index found here is
    // the table row. The search starts at 1 so that a declared route never matches the
    // placeholder.
    std::vector<RoadRouteNumber> rows(1);
    for (uint32_t i = 0; i < grid.links.size(); ++i) {
        const std::vector<RoadRouteNumber>& routes = network.RouteNumbers(grid.links[i].link);
        if (routes.empty()) continue;
        LinkRouteNumRecord r{uint16_t(i), {0, 0, 0}};
        for (size_t k = 0; k < routes.size() && k < kRoadMaxRouteNumbers; ++k) {
            size_t row = 1;
            while (row < rows.size() && !(rows[row] == routes[k]))
                ++row;
            if (row == rows.size()) {
                // The prefix is zero-padded when short and cut at kRoadRoutePrefixBytes when long.
                RouteNumRecord n{{0, 0, 0, 0}, int32_t(routes[k].code)};
                for (size_t c = 0; c < routes[k].prefix.size() && c < kRoadRoutePrefixBytes; ++c)
                    n.prefix[c] = routes[k].prefix[c];
                routeRows.Add(n);
                rows.push_back(routes[k]);
            }
            if (row > UINT16_MAX) return kGridNotDone;
            r.routeRows[k] = uint16_t(row);
        }
        linkRoutes.Add(r);
    }
    return Done(linkRoutes.Flush() && routeRows.Flush());
}

int WriteLinkJurisdiction(const RoadNetwork& network, const LinkGridOut& grid, GridBlobBuilder* out) {
    TableStage table(GridTableId::kLinkJurisdiction, out);
    // Built once and handed to the address tables too, so both work from the same postal row
    // numbers. Its ofLink is indexed by the link's row in this grid.
    const GridPostalRows postal = MakeGridPostalRows(network, grid);
    for (size_t i = 0; i < grid.links.size(); ++i) {
        const RoadLink& link = network.Link(grid.links[i].link);
        table.Add(LinkJurisdictionRecord{link.country, link.jurisdiction, postal.ofLink[i].first,
                                         postal.ofLink[i].second});
    }
    return Done(table.Flush() && WriteAddressTables(network, grid, postal, out));
}

// Links without any truck limit get no record. Equal weight-per-axle limits share a row: limits
// 12000, 9000 and 12000 on three links give rows 1, 2 and 1.
int WriteLinkTruck(const RoadNetwork& network, const LinkGridOut& grid, GridBlobBuilder* out) {
    TableStage trucks(GridTableId::kLinkTruck, out);
    TableStage perAxle(GridTableId::kWeightPerAxle, out);
    // Row 0 is no limit: links without a weight-per-axle limit point at it.
    perAxle.Add(WeightPerAxleRecord{0, 0});
    std::unordered_map<uint16_t, uint16_t> rowOfLimit;
    for (uint32_t i = 0; i < grid.links.size(); ++i) {
        const RoadTruckLimits& t = network.Extras(grid.links[i].link).truck;
        if (!t.Any()) continue;
        uint16_t row = 0;
        if (t.weightPerAxle != 0) {
            // For a limit already known, emplace keeps the old row and ignores the one offered.
            auto [it, added] = rowOfLimit.emplace(t.weightPerAxle, uint16_t(perAxle.Count()));
            if (added) {
                // Row 65535 is the last that fits. The row number above was narrowed before this
                // test, but returning here keeps a wrapped one from being used.
                if (perAxle.Count() > UINT16_MAX) return kGridNotDone;
                perAxle.Add(WeightPerAxleRecord{0, t.weightPerAxle});
            }
            row = it->second;
        }
        trucks.Add(LinkTruckRecord{uint16_t(i), t.flags, t.routeType, 0, t.length, t.width, t.height, row,
                                   t.weight});
    }
    return Done(trucks.Flush() && perAxle.Flush());
}

namespace {

// An entry is type, subtype, value length and value, with the length held in one byte.
void AddSignEntry(std::vector<uint8_t>& bytes, uint8_t type, uint8_t subType, const uint8_t* value,
                  size_t n) {
    bytes.push_back(type);
    bytes.push_back(subType);
    bytes.push_back(uint8_t(n));
    bytes.insert(bytes.end(), value, value + n);
}

void AddSignText(std::vector<uint8_t>& bytes, uint8_t type, uint8_t subType, const std::string& text) {
    AddSignEntry(bytes, type, subType, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The entries of a signpost after their count byte: the exit-number prefix and suffix, the texts, the
// values.
std::vector<uint8_t> SignEntries(const RoadSignPost& s, uint8_t* count) {
    std::vector<uint8_t> bytes(1, 0);
    if (!s.exitPrefix.empty()) AddSignText(bytes, kSignExitPrefix, 0, s.exitPrefix);
    if (!s.exitSuffix.empty()) AddSignText(bytes, kSignExitSuffix, 0, s.exitSuffix);
    for (const RoadSignText& t : s.texts)
        AddSignText(bytes, t.type, t.subType, t.text);
    for (uint64_t v : s.values) {
        uint8_t value[kSignValueBytes];
        // Stores the lowest byte first whatever the machine's byte order: 0x0102 becomes 02 01
        // followed by six zeros.
        for (uint32_t b = 0; b < kSignValueBytes; ++b)
            value[b] = uint8_t(v >> (8 * b));
        AddSignEntry(bytes, kSignValue, 0, value, kSignValueBytes);
    }
    // Validate keeps the entries of one signpost within the count byte.
    const size_t n =
        size_t(!s.exitPrefix.empty()) + size_t(!s.exitSuffix.empty()) + s.texts.size() + s.values.size();
    bytes[0] = uint8_t(n);
    *count = uint8_t(n);
    return bytes;
}

} // namespace

// The stored offset points at the count byte in front of the entries, and the same count is
// repeated in the record.
int WriteSignPosts(const RoadNetwork& network, const LinkGridOut& grid, GridBlobBuilder* out) {
    TableStage posts(GridTableId::kLinkSignPost, out);
    TableStage description(GridTableId::kSignPostDescription, out);
    for (uint32_t i = 0; i < grid.links.size(); ++i) {
        const RoadSignPost& s = network.Extras(grid.links[i].link).signPost;
        if (!s.Any()) continue;
        uint8_t count = 0;
        const std::vector<uint8_t> entries = SignEntries(s, &count);
        const uint32_t offset = description.AddBytes(entries.data(), uint32_t(entries.size()));
        posts.Add(
            LinkSignPostRecord{uint16_t(i), s.exitNumber, s.formerExitNumber, 1, count, int32_t(offset)});
    }
    return Done(posts.Flush() && description.Flush());
}

// Packs a marker into one word: link row in bits 0-15, lane from bit 16, value from bit 24,
// all-lanes in bit 31. Row 5, lane 2, value 3 gives 0x03020005, or 0x83020005 for all lanes. The
// value has to stay below 0x80 to keep clear of the top bit.
int WriteLaneMarkers(const RoadNetwork& network, const LinkGridOut& grid, GridBlobBuilder* out) {
    TableStage table(GridTableId::kLaneMarker, out, kLaneMarkerBytes);
    for (uint32_t i = 0; i < grid.links.size(); ++i)
        for (const RoadLaneMarker& m : network.Extras(grid.links[i].link).laneMarkers)
            table.Add(LaneMarkerRecord{(i & 0xFFFFu) | (uint32_t(m.lane) << kLaneShift) |
                                       (uint32_t(m.value) << kMarkerShift) | (m.allLanes ? kAllLanes : 0)});
    return table.Flush();
}

// Of 5 lanes with 3 forward, a reversed piece stores 5 and 2.
void StoredLaneCounts(const RoadLink& link, bool reversed, uint8_t* total, uint8_t* forward) {
    *total = link.totalLanes;
    *forward = reversed ? uint8_t(link.totalLanes - link.forwardLanes) : link.forwardLanes;
}

// Walks links and connections side by side with a single cursor, so grid.lanes must be sorted by
// fromRow: an entry out of order would hold the cursor back and leave the ones behind it
// unwritten. With fromRow values 0, 0, 2, link 0 takes rows 0-1, link 1 none and link 2 row 2.
int WriteLaneAssist(const RoadNetwork& network, const LinkGridOut& grid, GridBlobBuilder* out) {
    TableStage assist(GridTableId::kLinkLaneAssist, out);
    TableStage connectivity(GridTableId::kLaneConnectivity, out);
    size_t next = 0;
    for (uint32_t i = 0; i < grid.links.size(); ++i) {
        const GridLinkOut& l = grid.links[i];
        const size_t first = next;
        while (next < grid.lanes.size() && grid.lanes[next].fromRow == i)
            ++next;
        const bool markers = !network.Extras(l.link).laneMarkers.empty();
        uint8_t total = 0;
        uint8_t forward = 0;
        StoredLaneCounts(network.Link(l.link), l.reversed, &total, &forward);
        if (total == 0 && !markers && next == first) continue;
        const size_t count = next - first;
        // The count has to fit beside the marker flag, and a first row must never reach the value
        // that means no connectivity.
        if (count > kRoadMaxLaneConnections || connectivity.Count() + count >= kMaxConnectivityRows)
            return kGridNotDone;
        LinkLaneAssistRecord r;
        r.link = uint16_t(i);
        // Total lanes go in the high four bits and forward lanes in the low four: 5 and 3 give
        // 0x53.
        r.laneCounts = uint8_t((total << kLaneTotalShift) | forward);
        r.laneFlags = uint8_t((markers ? kLaneMarkersFlag : 0) | count);
        // Must be read before this link's connections are added, while the stage's count is still
        // their first row.
        r.firstConnectivity = count ? uint16_t(connectivity.Count()) : LinkLaneAssistRecord::kNoConnectivity;
        for (size_t k = first; k < next; ++k) {
            const GridLaneOut& c = grid.lanes[k];
            connectivity.Add(LaneConnectivityRecord{c.sourceLane, c.targetLane, c.toRow, c.toGrid});
        }
        assist.Add(r);
    }
    return Done(assist.Flush() && connectivity.Flush());
}

// Only the link rows and the target grid are stored; the lane numbers of these connections are
// not.
int WriteSignPostConnectivity(const LinkGridOut& grid, GridBlobBuilder* out) {
    TableStage table(GridTableId::kSignPostConnectivity, out);
    for (const GridLaneOut& c : grid.signs)
        table.Add(SignPostConnectivityRecord{int16_t(c.fromRow), c.toRow, c.toGrid});
    return table.Flush();
}

int WriteLinkAngle(const LinkGridOut& grid, GridBlobBuilder* out) {
    TableStage table(GridTableId::kLinkAngle, out);
    for (const GridLinkOut& l : grid.links) {
        LinkAngleRecord r{0, 0};
        PolylineHeadings(l.points, &r.fromHeading, &r.toHeading);
        table.Add(r);
    }
    return table.Flush();
}

int WriteTurnData(const std::vector<TurnDataRecord>& turns, GridBlobBuilder* out) {
    TableStage table(GridTableId::kTurnData, out);
    for (const TurnDataRecord& t : turns)
        table.Add(t);
    return table.Flush();
}

// Class and direction are already in stored form here, so neither is converted as in
// WriteLinkBase.
int WriteCoreLinkBase(const CoreGridOut& grid, GridBlobBuilder* out) {
    TableStage table(GridTableId::kLinkBase, out);
    for (const CoreLinkOut& c : grid.links)
        table.Add(LinkBaseRecord{c.fromNode, c.toNode, uint8_t(c.roadClass << kClassShift),
                                 LinkBaseFlags(c.direction, c.form)});
    return table.Flush();
}

// Core links carry no names and no speed limit. The mask keeps bit 31 clear, so a core link is
// never marked slow.
int WriteCoreLinkInfo(const CoreGridOut& grid, GridBlobBuilder* out) {
    TableStage table(GridTableId::kLinkInfo, out);
    for (const CoreLinkOut& c : grid.links)
        table.Add(LinkInfoRecord{0, 0, 0, c.length & kLengthMask});
    return table.Flush();
}

int WriteCoreLinkAngle(const CoreGridOut& grid, GridBlobBuilder* out) {
    TableStage table(GridTableId::kLinkAngle, out);
    for (const CoreLinkOut& c : grid.links)
        table.Add(LinkAngleRecord{c.fromHeading, c.toHeading});
    return table.Flush();
}

// Row numbers match those of the core grid's Link Base, while firstLink counts rows in the layer-1
// grid, so the two must not be mixed.
int WriteCoreLinks(const CoreGridOut& grid, GridBlobBuilder* out) {
    TableStage table(GridTableId::kCoreLinks, out);
    for (const CoreLinkOut& c : grid.links)
        table.Add(CoreLinksRecord{c.firstLink, c.linkCount});
    return table.Flush();
}

int WriteLinkJunction(const CoreGridOut& grid, GridBlobBuilder* out) {
    TableStage table(GridTableId::kLinkJunction, out);
    for (const LinkJunctionRecord& j : grid.junctions)
        table.Add(j);
    return table.Flush();
}

// Stops at the first writer that fails. The tables flushed before it stay in the builder, which
// then does not hold a complete grid. The same NameKeys has to be passed for the grids of one
// network, or equal texts would get different keys.
int WriteLinkGrid(const RoadNetwork& network, const LinkGridOut& grid, NameKeys* keys, GridBlobBuilder* out) {
    // Listed empty: flow traffic's overrides add the links' measured speeds to it.
    if (!out->ListTable(GridTableId::kLinkTravelTime)) return Done(false);
    return Done(WriteNodeCoords(grid.nodes, out) && WriteLinkBase(network, grid, out) &&
                WriteShapes(grid, out) && WriteLinkRouting(network, grid, out) &&
                WriteNames(network, grid, keys, out) && WriteRouteNumbers(network, grid, out) &&
                WriteLinkJurisdiction(network, grid, out) && WriteLinkAngle(grid, out) &&
                WriteLinkTruck(network, grid, out) && WriteSignPosts(network, grid, out) &&
                WriteLaneMarkers(network, grid, out) && WriteLaneAssist(network, grid, out) &&
                WriteSignPostConnectivity(grid, out) && WriteTurnData(grid.turns, out));
}

// Needs neither the network nor NameKeys: a core grid has no names, and its links arrive with
// class, length and headings already worked out. As with a link grid, a failure leaves the earlier
// tables in the builder.
int WriteCoreGrid(const CoreGridOut& grid, GridBlobBuilder* out) {
    return Done(WriteNodeCoords(grid.nodes, out) && WriteCoreLinkBase(grid, out) &&
                WriteCoreLinkInfo(grid, out) && WriteCoreLinkAngle(grid, out) && WriteCoreLinks(grid, out) &&
                WriteLinkJunction(grid, out) && WriteTurnData(grid.turns, out));
}

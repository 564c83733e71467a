/*
 * Numbers the junctions of a network's main roads as TMC locations and writes them, with their
 * links and an event list, as binary tables. BuildTmcLocationTables groups links by the road
 * RoadOf gives them, has ChainBuilder join each group into chains, and makes a location of each
 * drivable stretch between neighbouring junctions. WriteTmcLocationFiles lays that result out in
 * four files; those of the link index refer to each other by position, so they must come from the
 * same tables. The event functions stand apart: a checked text list becomes sorted code records or
 * a UTF-16 text.
 */
#include "tools/mapset/TmcTables.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include <unistd.h>

#include "region/RouteCoder.h"

namespace {

constexpr uint8_t kMainRoadClassMax = 4;
constexpr uint16_t kMaxCode = 65535;
constexpr char kForwardSign = '+';
constexpr char kBackwardSign = '-';
constexpr int8_t kForwardKey = 1;
constexpr int8_t kBackwardKey = 0;
constexpr uint32_t kLocationBytes = 16;
constexpr uint32_t kLinkEntryBytes = 8;
constexpr uint32_t kIndexBytes = 12;
constexpr uint32_t kKeyBytes = 10;

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// The bytes go to a temporary file beside the target, with the process id in its name so that two
// processes do not share one, and a rename then puts it in place. error may be null.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    const std::string temp = path + ".tmp-" + std::to_string(getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out) {
            if (error) *error = "cannot write " + temp;
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        if (error) *error = "cannot rename " + temp;
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

// An empty folder stays empty, so that file names remain relative to the working directory instead
// of moving to the root.
std::string WithSlash(const std::string& folder) {
    return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

// The road a link belongs to: its first route number, else its first name; empty for none.
std::string RoadOf(const RoadNetwork& network, uint32_t link) {
    const RoadLink& l = network.Link(link);
    const uint8_t stored = l.StoredClass();
    // The stored class is tested, not the declared one: a ramp declared class 1 is stored as 7 and
    // belongs to no road.
    if (stored < 1 || stored > kMainRoadClassMax || l.form == RoadForm::kRamp || l.form == RoadForm::kFerry)
        return "";
    // A route is named by its display text, as the road texts of the navigator show it ("A 8").
    static const region::RouteCoder kCoder("", nullptr, false);
    const std::vector<RoadRouteNumber>& routes = network.RouteNumbers(link);
    for (const RoadRouteNumber& r : routes) {
        if (r.code == 0 && r.prefix.empty()) continue;
        region::RouteNumber value;
        std::memcpy(value.prefix, r.prefix.data(), std::min<size_t>(r.prefix.size(), region::kRoutePrefixBytes));
        value.code = r.code;
        CNarrowString text;
        kCoder.CodeToText(value, text, l.country, nullptr);
        // The mark keeps a route apart from a street whose name reads the same, as both are keys
        // of one map; BuildTmcLocationTables takes it off again.
        return "#" + std::string(text.GetBuffer() ? text.GetBuffer() : "");
    }
    const std::vector<RoadName>& names = network.Names(link);
    return names.empty() || names[0].text.empty() ? "" : names[0].text;
}

bool Drivable(const RoadLink& l, bool declaredWay) {
    switch (l.direction) {
    case RoadDirection::kNone:
        return false;
    case RoadDirection::kForward:
        return declaredWay;
    case RoadDirection::kBackward:
        return !declaredWay;
    default:
        return true;
    }
}

// One link of a chain, in chain order.
struct ChainLink {
    uint32_t link;
    bool declaredWay; // the chain runs from the link's from node to its to node
};

struct Chain {
    std::vector<uint32_t> nodes; // nodes.size() == links.size() + 1
    std::vector<ChainLink> links;
};

// Joins the links of one road end to end. m_at holds only the links given to the constructor, so a
// crossing street of another road does not end a chain, while a fork in the road itself does. A
// builder serves one Build, because m_used stays filled.
class ChainBuilder {
public:
    ChainBuilder(const RoadNetwork& network, const std::vector<uint32_t>& links) : m_network(network) {
        for (uint32_t l : links) {
            m_at[network.Link(l).from].push_back(l);
            m_at[network.Link(l).to].push_back(l);
        }
    }

    std::vector<Chain> Build(const std::vector<uint32_t>& links) {
        std::vector<Chain> chains;
        for (uint32_t l : links) {
            if (m_used.count(l)) continue;
            // Marked before the walks, so that on a ring the walk ahead stops on coming back here;
            // the walk behind then finds nothing left.
            m_used.insert({l, true});
            std::vector<ChainLink> ahead = Extend(l, m_network.Link(l).to);
            std::vector<ChainLink> behind = Extend(l, m_network.Link(l).from);
            Chain c;
            // behind runs away from the link's from node: turned round, it leads up to it.
            for (auto it = behind.rbegin(); it != behind.rend(); ++it)
                c.links.push_back({it->link, !it->declaredWay});
            c.links.push_back({l, true});
            c.links.insert(c.links.end(), ahead.begin(), ahead.end());
            const ChainLink& first = c.links.front();
            c.nodes.push_back(first.declaredWay ? m_network.Link(first.link).from
                                                : m_network.Link(first.link).to);
            for (const ChainLink& cl : c.links)
                c.nodes.push_back(cl.declaredWay ? m_network.Link(cl.link).to : m_network.Link(cl.link).from);
            chains.push_back(std::move(c));
        }
        return chains;
    }

private:
    // The links that continue the chain beyond node, away from link.
    std::vector<ChainLink> Extend(uint32_t link, uint32_t node) {
        std::vector<ChainLink> out;
        uint32_t current = link;
        for (;;) {
            const auto at = m_at.find(node);
            // Exactly two link ends must meet here: one is the end of the road, three or more a
            // fork with no single continuation.
            if (at == m_at.end() || at->second.size() != 2) break;
            const uint32_t next = at->second[0] == current ? at->second[1] : at->second[0];
            // A link from a node to itself is listed there twice, so next can be current.
            if (next == current || m_used.count(next)) break;
            m_used.insert({next, true});
            const RoadLink& n = m_network.Link(next);
            // With links 1 to 2, 3 to 2 and 3 to 4, the walk from the first takes the second
            // against its declared way to node 3, then the third along it to node 4.
            const bool declaredWay = n.from == node;
            out.push_back({next, declaredWay});
            node = declaredWay ? n.to : n.from;
            current = next;
        }
        return out;
    }

    const RoadNetwork& m_network;
    std::unordered_map<uint32_t, std::vector<uint32_t>> m_at;
    std::unordered_map<uint32_t, bool> m_used;
};

// The level-0 pieces of a chain link in the direction travelled.
std::vector<TmcLinkPiece> PiecesOf(const MapSetLayout& layout, uint32_t link, bool declaredWay) {
    std::vector<MapSetLinkRef> pieces = layout.LinksOf(0, link);
    // Against the declared way the pieces are taken last to first. A piece is driven against its
    // stored direction when exactly one of two turns applies: travel against the declared way, or
    // reversed set.
    if (!declaredWay) std::reverse(pieces.begin(), pieces.end());
    std::vector<TmcLinkPiece> out;
    for (const MapSetLinkRef& p : pieces)
        out.push_back({p, p.reversed == declaredWay});
    return out;
}

} // namespace

// Country is held to one digit and table to two, so country 1, table 2, forward, code 345 gives
// "102+00345". The link index is sorted by this text: without the zero padding, code 1000 would
// come before 345.
std::string TmcBuiltLocation::Key() const {
    char key[16];
    std::snprintf(key, sizeof key, "%d%02d%c%05u", int(record.country) % 10, int(record.tableNumber) % 100,
                  record.directionKey == kForwardKey ? kForwardSign : kBackwardSign,
                  unsigned(record.locationCode));
    return key;
}

// Reads a leading number and up to two letters right after it: "12AB" gives 12, A and B, while
// "12-A" gives 12 alone. A text without a leading digit, such as "A12", leaves all three results
// 0, as does a number of 0.
void TmcParseExitRef(const std::string& ref, uint16_t* number, uint8_t* letter1, uint8_t* letter2) {
    *number = 0;
    *letter1 = *letter2 = 0;
    size_t i = 0;
    uint32_t n = 0;
    // At most 6553 before a step means at most 65539 after it, so n cannot overflow; the test
    // below then refuses 65536 to 65539.
    while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9' && n <= 6553) {
        n = n * 10 + uint32_t(ref[i] - '0');
        ++i;
    }
    if (i == 0 || n == 0 || n > 65535) return;
    *number = uint16_t(n);
    auto letter = [&](size_t at) -> uint8_t {
        const unsigned char c = at < ref.size() ? static_cast<unsigned char>(ref[at]) : 0;
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ? c : 0;
    };
    *letter1 = letter(i);
    if (*letter1 != 0) *letter2 = letter(i + 1);
}

void BuildTmcLocationTables(const RoadNetwork& network, const MapSetLayout& layout, const TmcExitRefs& exits,
                            const TmcTableOptions& options, TmcBuiltTables* out) {
    out->locations.clear();
    // How many links meet at each node: a chain's inner node with more is a junction.
    std::vector<uint32_t> degree(network.NodeCount(), 0);
    // Links of every road and class count, so a side street makes a junction of an inner node.
    for (uint32_t l = 0; l < network.LinkCount(); ++l) {
        ++degree[network.Link(l).from];
        ++degree[network.Link(l).to];
    }
    // Roads in the order their first link was declared, so the numbering follows the network.
    std::map<std::string, std::vector<uint32_t>> roads;
    std::vector<std::string> order;
    for (uint32_t l = 0; l < network.LinkCount(); ++l) {
        const std::string road = RoadOf(network, l);
        if (road.empty()) continue;
        auto [it, added] = roads.emplace(road, std::vector<uint32_t>());
        if (added) order.push_back(road);
        it->second.push_back(l);
    }
    uint32_t code = options.firstCode;
    for (const std::string& road : order) {
        const std::vector<uint32_t>& links = roads[road];
        for (const Chain& chain : ChainBuilder(network, links).Build(links)) {
            // The junctions: both ends and every inner node other links meet.
            std::vector<size_t> junctions;
            for (size_t i = 0; i < chain.nodes.size(); ++i)
                if (i == 0 || i + 1 == chain.nodes.size() || degree[chain.nodes[i]] > 2)
                    junctions.push_back(i);
            // A chain that would run past the code range is left out whole and takes no codes, so
            // a shorter one later may still fit. From code 65530, five junctions pass and six do
            // not.
            if (junctions.size() < 2 || code + junctions.size() > kMaxCode) continue;
            const std::string roadText = road[0] == '#' ? road.substr(1) : road;
            for (size_t j = 0; j < junctions.size(); ++j) {
                const uint32_t node = chain.nodes[junctions[j]];
                TmcLocationRecord base;
                base.country = options.country;
                base.tableNumber = options.table;
                base.locationCode = uint16_t(code + j);
                if (const auto e = exits.find(node); e != exits.end())
                    TmcParseExitRef(e->second, &base.exitNumber, &base.exitLetter1, &base.exitLetter2);
                // Forward: the chain's links from this junction to the next; backward, to the previous.
                for (int way = 0; way < 2; ++way) {
                    const bool forward = way == 0;
                    // The last junction has no stretch ahead of it and the first none behind.
                    if (forward ? j + 1 == junctions.size() : j == 0) continue;
                    TmcBuiltLocation location;
                    location.record = base;
                    location.record.directionKey = forward ? kForwardKey : kBackwardKey;
                    location.node = node;
                    location.road = roadText;
                    bool drivable = true;
                    const size_t from = forward ? junctions[j] : junctions[j - 1];
                    const size_t to = forward ? junctions[j + 1] : junctions[j];
                    std::vector<TmcLinkPiece> run;
                    // In driving order: backwards the chain's links are taken last to first.
                    for (size_t n = 0; n < to - from; ++n) {
                        // With junctions at positions 0, 2 and 5, the middle one takes links 2, 3,
                        // 4 forward and links 1, 0 backward.
                        const ChainLink& cl = chain.links[forward ? from + n : to - 1 - n];
                        const bool declaredWay = forward ? cl.declaredWay : !cl.declaredWay;
                        // One link closed to this way drops the whole location, so a one-way road
                        // is listed in its open direction only.
                        if (!Drivable(network.Link(cl.link), declaredWay)) drivable = false;
                        std::vector<TmcLinkPiece> pieces = PiecesOf(layout, cl.link, declaredWay);
                        run.insert(run.end(), pieces.begin(), pieces.end());
                    }
                    // run is empty when the layout gives no level-0 piece for these links. The
                    // junction's code stays used up either way, so the listed codes can have gaps.
                    if (!drivable || run.empty()) continue;
                    location.record.gridId = run.front().link.gridId;
                    location.record.linkIndex = run.front().link.link;
                    location.run = std::move(run);
                    out->locations.push_back(std::move(location));
                }
            }
            // Four junctions from code 100 with a gap of 10 take 100 to 103, and the next chain,
            // of this road or another, starts at 114.
            code += uint32_t(junctions.size()) + options.roadGap;
        }
    }
    std::stable_sort(out->locations.begin(), out->locations.end(),
                     [](const TmcBuiltLocation& a, const TmcBuiltLocation& b) {
                         const TmcLocationRecord& x = a.record;
                         const TmcLocationRecord& y = b.record;
                         return TmcLocationRecord::Compare(x.country, x.tableNumber, x.directionKey,
                                                           x.locationCode, y.country, y.tableNumber,
                                                           y.directionKey, y.locationCode) < 0;
                     });
}

// Each file is replaced on its own and the first failure ends the work, so after a false the
// folder can hold new files beside old ones.
bool WriteTmcLocationFiles(const std::string& dataFolder, const TmcBuiltTables& tables, std::string* error) {
    const std::string folder = WithSlash(dataFolder);
    std::vector<uint8_t> codes(tables.locations.size() * TmcLocationRecord::kBytes);
    for (size_t i = 0; i < tables.locations.size(); ++i)
        tables.locations[i].record.Write(codes.data() + i * TmcLocationRecord::kBytes);
    if (!WriteBytes(folder + "tmcloccode.dat", codes, error)) return false;

    // The link index: keys in byte order, each key's pieces in tmc.dat, every piece back to its key.
    std::vector<const TmcBuiltLocation*> byKey;
    for (const TmcBuiltLocation& l : tables.locations)
        byKey.push_back(&l);
    // Bytes decide, and '+' comes before '-': within one country and table, the forward keys stand
    // ahead of the backward ones.
    std::stable_sort(byKey.begin(), byKey.end(), [](const TmcBuiltLocation* a, const TmcBuiltLocation* b) {
        return a->Key() < b->Key();
    });
    std::vector<uint8_t> loc, dat;
    struct IndexEntry {
        uint32_t grid;
        uint16_t link;
        uint32_t location;
    };
    std::vector<IndexEntry> index;
    // Position of a key's first piece in tmc.dat, counted in entries of 8 bytes: runs of 3, 2 and
    // 4 pieces start at 0, 3 and 5.
    uint32_t first = 0;
    for (uint32_t n = 0; n < byKey.size(); ++n) {
        const std::string key = byKey[n]->Key();
        for (uint32_t i = 0; i < kKeyBytes; ++i)
            loc.push_back(i < key.size() ? uint8_t(key[i]) : 0);
        const std::vector<TmcLinkPiece>& run = byKey[n]->run;
        // The count has 16 bits. The piece loop and the step of first keep to the same limit of
        // 65535; if one differed, later keys would point at the wrong pieces.
        PutU16(loc, uint16_t(std::min<size_t>(run.size(), 0xFFFF)));
        PutU32(loc, first);
        for (size_t p = 0; p < run.size() && p < 0xFFFF; ++p) {
            PutU32(dat, run[p].link.gridId);
            PutU16(dat, run[p].link.link);
            PutU16(dat, run[p].againstStored ? 1 : 0);
            // n is the row in tmc.loc, not the place in tables.locations.
            index.push_back({run[p].link.gridId, run[p].link.link, n});
        }
        first += uint32_t(std::min<size_t>(run.size(), 0xFFFF));
    }
    std::stable_sort(index.begin(), index.end(), [](const IndexEntry& a, const IndexEntry& b) {
        return a.grid != b.grid ? a.grid < b.grid : a.link < b.link;
    });
    std::vector<uint8_t> idx;
    for (const IndexEntry& e : index) {
        PutU32(idx, e.grid);
        PutU16(idx, e.link);
        PutU16(idx, 0);
        PutU32(idx, e.location);
    }
    // This compares the constants with each other only; the Put calls above have to be kept in
    // step with them by hand.
    static_assert(kLocationBytes == kKeyBytes + 6 && kLinkEntryBytes == 8 && kIndexBytes == 12);
    return WriteBytes(folder + "tmc.loc", loc, error) && WriteBytes(folder + "tmc.dat", dat, error) &&
           WriteBytes(folder + "tmc.idx", idx, error);
}

// Each line holds four fields split by tabs: code, urgency, update class and text, which runs to
// the end of the line. The first bad line ends the reading with false, and out then keeps the
// events before it.
bool ReadTmcEventList(const std::string& path, std::vector<TmcEventSpec>* out, std::string* error) {
    out->clear();
    std::ifstream in(path);
    if (!in) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // getline leaves the carriage return of a CRLF line, which would otherwise become part of
        // the text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string code, urgency, updateClass, text;
        if (!std::getline(fields, code, '\t') || !std::getline(fields, urgency, '\t') ||
            !std::getline(fields, updateClass, '\t') || !std::getline(fields, text)) {
            if (error) *error = path + ":" + std::to_string(number) + ": expected four fields";
            return false;
        }
        char* end = nullptr;
        const long c = std::strtol(code.c_str(), &end, 10);
        const long u = std::strtol(updateClass.c_str(), nullptr, 10);
        // Codes 1 to 2047, update classes 1 to 39 and a single U, X or - pass; these limits also
        // let the numbers fit the narrow casts below.
        if (end == code.c_str() || c <= 0 || c > 2047 || u < 1 || u > 39 || urgency.size() != 1 ||
            std::string("UX-").find(urgency[0]) == std::string::npos || text.empty()) {
            if (error) *error = path + ":" + std::to_string(number) + ": bad event";
            return false;
        }
        out->push_back({int16_t(c), int8_t(urgency[0] == '-' ? 0 : urgency[0]), int8_t(u), text});
    }
    return true;
}

// events is a copy, so the caller's list keeps its order. The sort is stable and repeats of a code
// are skipped, so the first declared wins: codes 5, 3, 5 give records for 3 and the first 5.
std::vector<uint8_t> TmcEventCodeBytes(std::vector<TmcEventSpec> events) {
    std::stable_sort(events.begin(), events.end(),
                     [](const TmcEventSpec& a, const TmcEventSpec& b) { return a.code < b.code; });
    std::vector<uint8_t> bytes;
    int32_t last = -1;
    for (const TmcEventSpec& e : events) {
        if (e.code == last) continue;
        last = e.code;
        TmcEventRecord r;
        r.code = e.code;
        r.urgency = e.urgency;
        r.updateClass = e.updateClass;
        uint8_t record[TmcEventRecord::kBytes];
        r.Write(record);
        bytes.insert(bytes.end(), record, record + TmcEventRecord::kBytes);
    }
    return bytes;
}

bool WriteTmcEventCodeFile(const std::string& path, const std::vector<TmcEventSpec>& events,
                           std::string* error) {
    return WriteBytes(path, TmcEventCodeBytes(events), error);
}

// Keeps the given order and repeated codes, unlike TmcEventCodeBytes.
std::string TmcEventTextFile(const std::vector<TmcEventSpec>& events) {
    std::string text;
    for (const TmcEventSpec& e : events)
        text += "Key=" + std::to_string(e.code) + "\r\nUK=" + e.text + "\r\n";
    // UTF-8 to UTF-16LE: the project's texts are ASCII and Latin letters.
    std::string bytes = "\xFF\xFE";
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t cp = c;
        size_t n = 1;
        // The bytes C3 A9 give 0xC0 | 0x29 = 0xE9, written as E9 00. The length test keeps a
        // sequence cut off at the end of the text from being read past it; its lead byte is then
        // taken as a character of its own.
        if (c >= 0xC0 && c < 0xE0 && i + 1 < text.size()) {
            cp = ((c & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F);
            n = 2;
        } else if (c >= 0xE0 && c < 0xF0 && i + 2 < text.size()) {
            cp = ((c & 0x0F) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3F) << 6) |
                 (static_cast<unsigned char>(text[i + 2]) & 0x3F);
            n = 3;
        }
        bytes.push_back(char(cp & 0xFF));
        bytes.push_back(char((cp >> 8) & 0xFF));
        i += n;
    }
    return bytes;
}

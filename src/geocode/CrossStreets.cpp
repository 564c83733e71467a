// Where streets meet: two streets entered ("A & B") are found at the nodes their links share, a match
// without house numbers is named by a street meeting it ("A & C" rather than a bare street), and the
// listing mode of a context turns every street meeting a matched street into a result of its own.
//
// Everything is read from the grids through bounded views; a link is only placed when its Link Base row
// and both its nodes are rows of their tables, so a damaged row names no node of another link.
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "config/ConfigStore.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/SafeSort.h"
#include "geocode/GeoContext.h"
#include "geocode/GeoModule.h"
#include "geocode/MatchRanker.h"
#include "geocode/address/PlaceText.h"
#include "link/LinkAddress.h"
#include "link/NearestLink.h"
#include "link/StreetNames.h"

namespace {

constexpr int32_t kTextBytes = int32_t(MatchRecord::kStreetTextBytes); // a street text's bytes
constexpr int32_t kNameBytes = 255;      // a street name of an intersection is read into this many
constexpr int32_t kCrossNameBytes = 127; // a listed cross street's names
constexpr int32_t kJoinBytes = 3;        // " & "
constexpr int32_t kDotsBytes = 3;        // "..."
constexpr uint32_t kRecordsPerNode = 3;  // matches or links recorded at one node
constexpr uint32_t kOwnName = 0x800000;  // the name reference of a link named by its route numbers
constexpr int32_t kStart = 0;
constexpr int32_t kMiddle = 5000;
constexpr int32_t kEnd = 10000;
constexpr uint32_t kAttributeShift = 4;

// The bytes of text up to max, backed off to the start of a character.
int32_t WholeCharacters(const char* text, int32_t length, int32_t max) {
    if (max >= length) return length;
    if (max <= 0) return 0;
    int32_t n = max;
    while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

int32_t BoundedLength(const char* text, int32_t max) {
    int32_t n = 0;
    while (n < max && text[n])
        ++n;
    return n;
}

uint64_t NodeKey(int32_t grid, uint16_t node) {
    return uint64_t(uint32_t(grid)) << 16 | node;
}

bool SamePoint(const NodeCoordsRecord& a, const NodeCoordsRecord& b) {
    return a.x == b.x && a.y == b.y;
}

bool AddressLess(const MatchRecord& m) {
    return !m.hasRanges || (m.minAddress == 0 && m.maxAddress == 0);
}

template <int (*Compare)(const MatchRecord&, const MatchRecord&)>
int ComparePointers(const void* a, const void* b) {
    return Compare(**static_cast<MatchRecord* const*>(a), **static_cast<MatchRecord* const*>(b));
}

// The records reordered by the comparator (through pointers: the records hold shared strings).
template <int (*Compare)(const MatchRecord&, const MatchRecord&)>
void SortRecords(std::vector<MatchRecord>& list) {
    std::vector<MatchRecord*> order(list.size());
    for (size_t i = 0; i < list.size(); ++i)
        order[i] = &list[i];
    SortElements(order.data(), order.size(), sizeof(MatchRecord*), ComparePointers<Compare>);
    std::vector<MatchRecord> sorted;
    sorted.reserve(list.size());
    for (MatchRecord* m : order)
        sorted.push_back(*m);
    list.swap(sorted);
}

void ReplaceMatches(MatchArray& matches, const std::vector<MatchRecord>& records) {
    matches.SetCount(0);
    for (const MatchRecord& m : records)
        matches.Append(&m, 1);
}

int CompareByGrid(const MatchRecord& a, const MatchRecord& b) {
    if (uint32_t(a.grid) != uint32_t(b.grid)) return uint32_t(a.grid) < uint32_t(b.grid) ? -1 : 1;
    return 0;
}

// Byte order of the texts, then the point (so that repeats stand side by side).
int CompareByTextAndPoint(const MatchRecord& a, const MatchRecord& b) {
    if (const int c = std::strncmp(a.streetText, b.streetText, MatchRecord::kStreetTextBytes + 1))
        return c < 0 ? -1 : 1;
    if (a.longitude != b.longitude) return a.longitude < b.longitude ? -1 : 1;
    if (a.latitude != b.latitude) return a.latitude < b.latitude ? -1 : 1;
    return 0;
}

int CompareByTrust(const MatchRecord& a, const MatchRecord& b) {
    if (a.trust != b.trust) return a.trust > b.trust ? -1 : 1;
    return 0;
}

// Matches or links recorded at one node.
struct NodeRecords {
    uint8_t count = 0;
    uint32_t items[kRecordsPerNode] = {};
    uint16_t values[kRecordsPerNode] = {};
    uint64_t keys[kRecordsPerNode] = {};
    void Add(uint32_t item, uint16_t value = 0, uint64_t key = 0) {
        if (count >= kRecordsPerNode) return;
        items[count] = item;
        values[count] = value;
        keys[count] = key;
        ++count;
    }
    bool Holds(uint64_t key) const {
        for (uint32_t i = 0; i < count; ++i)
            if (keys[i] == key) return true;
        return false;
    }
    void Remove(uint32_t k) {
        for (uint32_t i = k + 1; i < count; ++i) {
            items[i - 1] = items[i];
            values[i - 1] = values[i];
            keys[i - 1] = keys[i];
        }
        --count;
    }
};

} // namespace

int32_t JoinStreetTexts(const char* first, const char* second, char* out) {
    const char* a = first ? first : "";
    const char* b = second ? second : "";
    const int32_t la = BoundedLength(a, kNameBytes);
    const int32_t lb = BoundedLength(b, kNameBytes);
    int32_t keepA = la, keepB = lb;
    bool dotsA = false, dotsB = false;
    if (la + lb + kJoinBytes > kTextBytes) {
        const int32_t e = la + lb - (kTextBytes - kJoinBytes);
        const int32_t d = la - lb;
        // The longer name gives up the excess alone while it is the longer by more than the excess; else
        // both are cut, the longer by the difference more.
        if (d >= 0 && d > e) {
            keepA = la - e - kDotsBytes;
            dotsA = true;
        } else if (d >= 0) {
            const int32_t h = (e - d) / 2;
            keepB = lb - h - kDotsBytes;
            keepA = la - e + h - kDotsBytes;
            dotsA = dotsB = true;
        } else if (-d > e) {
            keepB = lb - e - kDotsBytes;
            dotsB = true;
        } else {
            const int32_t h = (e + d) / 2;
            keepA = la - h - kDotsBytes;
            keepB = lb - e + h - kDotsBytes;
            dotsA = dotsB = true;
        }
    }
    keepA = WholeCharacters(a, la, keepA);
    keepB = WholeCharacters(b, lb, keepB);
    std::string joined(a, size_t(keepA));
    if (dotsA) joined += "...";
    joined += " & ";
    joined.append(b, size_t(keepB));
    if (dotsB) joined += "...";
    const int32_t n = std::min<int32_t>(int32_t(joined.size()), kTextBytes);
    std::memcpy(out, joined.data(), size_t(n));
    out[n] = 0;
    return n;
}

// ---- grid tables ----

const MatchRanker::CrossTables* MatchRanker::CrossTablesOf(int32_t gridId) {
    for (const std::unique_ptr<CrossTables>& t : m_crossTables)
        if (int32_t(t->grid.GridId()) == gridId) return t->Usable() ? t.get() : nullptr;
    GridRef grid;
    for (const GridRef& held : m_heldGrids)
        if (int32_t(held.GridId()) == gridId) grid = held;
    if (!grid.HasGrid() && context) grid = Link_OpenGrid(context->Sources().links, uint32_t(gridId));
    if (!grid.HasGrid()) return nullptr;
    m_crossTables.push_back(std::make_unique<CrossTables>(grid));
    return m_crossTables.back()->Usable() ? m_crossTables.back().get() : nullptr;
}

bool MatchRanker::NamesCrossStreets() const {
    if (Intersection() || (context && context->rankMode != 0)) return false;
    if (context) return !context->FindCrossStreetsSetting();
    ConfigStore* store = GetConfigStore();
    return !(store && store->GetInt(GeoModule::kSection, "SDKFindCrossStreets") != 0);
}

// ---- intersections ----

void MatchRanker::SearchIntersection() {
    if (context == nullptr) return;
    if (contextOptions) *contextOptions |= RankOptions::kKeepSearching;
    auto scoreStreet = [this](const OwnedPtrArray<StreetVariant>& items) {
        for (uint32_t k = 0; k < items.Count(); ++k) {
            const StreetVariant* item = items.GetAt(k);
            if (item == nullptr) continue;
            if (found && !item->alwaysTry) break;
            uint8_t itemFound = 0;
            for (uint32_t g = 0; g < context->grids.Count(); ++g)
                ScoreGrid(context->grids[g], *item, &itemFound);
            found |= itemFound;
        }
        RankMatches();
    };
    auto copyOf = [](MatchArray& from, MatchArray& to) {
        for (uint32_t i = 0; i < from.Count(); ++i)
            to.Append(&from.At(i), 1);
    };
    auto emptyLists = [this] {
        matches.SetCount(0);
        candidates.SetCount(0);
        routeHits.SetCount(0);
        levelFirst.Clear();
        levelSecond.Clear();
        levelThird.Clear();
        results.Clear();
    };

    // The same street entered twice crosses nothing, whatever streets of names near it would cross.
    const StreetVariant* one = context->parser.variants.GetAt(0);
    const StreetVariant* other = context->parser.crossVariants.GetAt(0);
    if (one && other && one->searchName.GetLength() > 0 && one->searchName.Equals(other->searchName)) return;

    MatchArray first(kMatchGrowBy), second(kMatchGrowBy);
    scoreStreet(context->parser.variants);
    copyOf(matches, first);
    emptyLists();
    bestSoundex = savedBestSoundex = 0;
    bestLevel = savedBestLevel = 255;
    resultFlags = 0;
    found = 0;
    scoreStreet(context->parser.crossVariants);
    copyOf(matches, second);
    emptyLists();
    nodeList.clear();

    IntersectStreets(first, second);
    const StopRecord* stop = InputStop();
    CWideString city;
    city.Assign(stop ? stop->City : u"");
    AssembleResults(city);
}

void MatchRanker::IntersectStreets(MatchArray& first, MatchArray& second) {
    if (first.Count() == 0 || second.Count() == 0) return;
    const int32_t margin = Geo_GetSearchMargin();
    // The groups of a street; of each grouped match its end points and its street name (read when first
    // compared); of each group its matches by end point, so that a match meets only the matches of the
    // other street that touch one of its points (a street of thousands of links in one place would
    // otherwise compare every pair).
    struct Grouped {
        std::vector<std::unique_ptr<CrossGroup>> groups;
        std::vector<std::vector<std::pair<uint64_t, uint64_t>>> points;
        std::vector<std::vector<std::string>> names;
        std::vector<std::vector<uint8_t>> named;
        std::vector<std::unordered_map<uint64_t, std::vector<uint32_t>>> byPoint;
    };
    auto pointKey = [](const NodeCoordsRecord& p) { return uint64_t(uint32_t(p.x)) << 32 | uint32_t(p.y); };
    auto group = [&](MatchArray& list, Grouped& out) {
        for (uint32_t i = 0; i < list.Count(); ++i) {
            const MatchRecord& m = list.At(i);
            const CrossTables* t = CrossTablesOf(m.grid);
            LinkBaseRecord ends{};
            if (t == nullptr || !t->Ends(m.link, &ends)) continue;
            const NodeCoordsRecord from = t->nodes.Get(ends.fromNode), to = t->nodes.Get(ends.toNode);
            auto inside = [&](const CrossGroup& g, const NodeCoordsRecord& p) {
                return p.x >= g.minX && p.x <= g.maxX && p.y >= g.minY && p.y <= g.maxY;
            };
            size_t k = 0;
            while (k < out.groups.size() && !(inside(*out.groups[k], from) && inside(*out.groups[k], to)))
                ++k;
            if (k == out.groups.size()) {
                auto g = std::make_unique<CrossGroup>();
                g->minX = int32_t(std::max<int64_t>(int64_t(from.x) - margin, INT32_MIN));
                g->maxX = int32_t(std::min<int64_t>(int64_t(from.x) + margin, INT32_MAX));
                g->minY = int32_t(std::max<int64_t>(int64_t(from.y) - margin, INT32_MIN));
                g->maxY = int32_t(std::min<int64_t>(int64_t(from.y) + margin, INT32_MAX));
                out.groups.push_back(std::move(g));
                out.points.emplace_back();
                out.names.emplace_back();
                out.named.emplace_back();
                out.byPoint.emplace_back();
            }
            if (out.groups[k]->matches.Append(&m, 1) == MatchArray::kFailed) continue;
            const uint32_t index = uint32_t(out.points[k].size());
            out.points[k].push_back({pointKey(from), pointKey(to)});
            out.names[k].emplace_back();
            out.named[k].push_back(0);
            out.byPoint[k][pointKey(from)].push_back(index);
            if (pointKey(to) != pointKey(from)) out.byPoint[k][pointKey(to)].push_back(index);
        }
    };
    auto nameOf = [&](Grouped& g, size_t k, uint32_t i) -> const std::string& {
        if (!g.named[k][i]) {
            const MatchRecord& m = g.groups[k]->matches.At(i);
            char name[kNameBytes + 1] = {};
            if (const CrossTables* t = CrossTablesOf(m.grid))
                Link_GetStreetName(t->grid, m.link, name, sizeof name, StreetNameOptions(),
                                   context->Sources().names);
            g.names[k][i] = name;
            g.named[k][i] = 1;
        }
        return g.names[k][i];
    };
    Grouped a, b;
    group(first, a);
    group(second, b);

    std::vector<MatchRecord> crossings;
    std::vector<uint32_t> candidates;
    for (size_t ga = 0; ga < a.groups.size(); ++ga) {
        CrossGroup& groupA = *a.groups[ga];
        for (size_t gb = 0; gb < b.groups.size(); ++gb) {
            CrossGroup& groupB = *b.groups[gb];
            if (groupA.maxX < groupB.minX || groupB.maxX < groupA.minX || groupA.maxY < groupB.minY ||
                groupB.maxY < groupA.minY)
                continue;
            for (uint32_t i = 0; i < groupA.matches.Count(); ++i) {
                const MatchRecord& ma = groupA.matches.At(i);
                // The matches of the B group at a's points, in their order; none at a node of a reported
                // already, where a meets nothing more (a street of thousands of links in one place, or a
                // damaged grid naming one link many times, would otherwise compare every pair).
                const CrossTables* ta = CrossTablesOf(ma.grid);
                LinkBaseRecord ea{};
                if (ta == nullptr || !ta->Ends(ma.link, &ea)) continue;
                candidates.clear();
                const std::pair<uint64_t, uint16_t> ends[] = {{a.points[ga][i].first, ea.fromNode},
                                                              {a.points[ga][i].second, ea.toNode}};
                for (const auto& [point, node] : ends) {
                    if (nodeList.count(NodeKey(ma.grid, node))) continue;
                    const auto found = b.byPoint[gb].find(point);
                    if (found != b.byPoint[gb].end())
                        candidates.insert(candidates.end(), found->second.begin(), found->second.end());
                }
                std::sort(candidates.begin(), candidates.end());
                candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
                for (const uint32_t j : candidates) {
                    // A street does not cross itself ("A & A"), whichever links of it meet.
                    const std::string& nameA = nameOf(a, ga, i);
                    const std::string& nameB = nameOf(b, gb, j);
                    if (!nameA.empty() && nameA == nameB) continue;
                    const MatchRecord& mb = groupB.matches.At(j);
                    const int shared = SharedNode(ma, mb);
                    if (shared == 0) continue;
                    MatchRecord r = ma;
                    if (shared == 1) {
                        r.houseNumber = ma.minAddress;
                        r.position = kStart;
                    } else if (shared == 2) {
                        r.houseNumber = ma.maxAddress;
                        r.position = kEnd;
                    } else {
                        r.houseNumber = int32_t((uint32_t(ma.minAddress) + uint32_t(ma.maxAddress)) / 2);
                        r.position = kMiddle;
                    }
                    r.addressLevel = 0;
                    r.nameLevel = std::max(ma.nameLevel, mb.nameLevel);
                    r.typeId = r.prefixId = r.suffixId = 0;
                    JoinStreetTexts(nameA.c_str(), nameB.c_str(), r.streetText);
                    crossings.push_back(r);
                    break;
                }
            }
        }
    }
    SortRecords<CompareMatchFinal>(crossings);
    for (const MatchRecord& m : crossings)
        matches.Append(&m, 1);
    m_crossTables.clear();
}

int MatchRanker::SharedNode(const MatchRecord& a, const MatchRecord& b) {
    const CrossTables* ta = CrossTablesOf(a.grid);
    const CrossTables* tb = CrossTablesOf(b.grid);
    LinkBaseRecord ea{}, eb{};
    if (ta == nullptr || tb == nullptr || !ta->Ends(a.link, &ea) || !tb->Ends(b.link, &eb)) return 0;
    auto used = [this](int32_t grid, uint16_t node) { return nodeList.count(NodeKey(grid, node)) != 0; };
    if (a.grid == b.grid) {
        if (a.link == b.link) return 0;
        int bits = 0;
        if (ea.fromNode == eb.fromNode || ea.fromNode == eb.toNode) bits |= 1;
        if (ea.toNode == eb.fromNode || ea.toNode == eb.toNode) bits |= 2;
        if ((bits & 1) && used(a.grid, ea.fromNode)) bits &= ~1;
        if ((bits & 2) && used(a.grid, ea.toNode)) bits &= ~2;
        if (bits & 1) nodeList.insert(NodeKey(a.grid, ea.fromNode));
        if (bits & 2) nodeList.insert(NodeKey(a.grid, ea.toNode));
        return bits;
    }
    // Grids meet at border nodes: the same point, marked in one of them as going on in the other.
    const NodeCoordsRecord c = ta->nodes.Get(ea.fromNode), d = ta->nodes.Get(ea.toNode);
    const NodeCoordsRecord e = tb->nodes.Get(eb.fromNode), f = tb->nodes.Get(eb.toNode);
    int result = 0;
    uint16_t nodeA = 0, nodeB = 0;
    if (c.borderMark && (SamePoint(c, e) || SamePoint(c, f))) {
        result = 1;
        nodeA = ea.fromNode;
        nodeB = SamePoint(c, e) ? eb.fromNode : eb.toNode;
    } else if (d.borderMark && (SamePoint(d, e) || SamePoint(d, f))) {
        result = 2;
        nodeA = ea.toNode;
        nodeB = SamePoint(d, e) ? eb.fromNode : eb.toNode;
    } else if (e.borderMark && (SamePoint(e, c) || SamePoint(e, d))) {
        result = SamePoint(e, c) ? 1 : 2;
        nodeA = result == 1 ? ea.fromNode : ea.toNode;
        nodeB = eb.fromNode;
    } else if (f.borderMark && (SamePoint(f, c) || SamePoint(f, d))) {
        result = SamePoint(f, c) ? 1 : 2;
        nodeA = result == 1 ? ea.fromNode : ea.toNode;
        nodeB = eb.toNode;
    }
    if (result == 0 || used(a.grid, nodeA) || used(b.grid, nodeB)) return 0;
    nodeList.insert(NodeKey(a.grid, nodeA));
    nodeList.insert(NodeKey(b.grid, nodeB));
    return result;
}

// ---- naming by a cross street ----

void MatchRanker::NameByCrossStreet() {
    const uint32_t count = matches.Count();
    if (count == 0 || context == nullptr) return;
    const StreetNameSources& sources = context->Sources().names;
    std::vector<uint8_t> passed(count, 0), named(count, 0);
    // One pass for each grid, over its matches in their order (a pass per match of a grid would meet the
    // same links again for every match: quadratic in a street of many links).
    for (uint32_t start = 0; start < count; ++start) {
        if (passed[start]) continue;
        const int32_t gridId = matches.At(start).grid;
        std::vector<uint32_t> members;
        for (uint32_t j = start; j < count; ++j)
            if (!passed[j] && matches.At(j).grid == gridId) {
                passed[j] = 1;
                members.push_back(j);
            }
        // Most searches carry a house number: their matches have numbers and the grid is passed at once.
        // A street asked for without one is a place on it, which its crossings name as they do a
        // street without numbers (its numbers would name none of its houses).
        std::vector<uint32_t> takers;
        for (uint32_t j : members)
            if (AddressLess(matches.At(j)) || matches.At(j).houseNumber == 0) takers.push_back(j);
        if (takers.empty()) continue;
        const CrossTables* t = CrossTablesOf(gridId);
        if (t == nullptr) continue;
        std::vector<NodeRecords> nodes(size_t(t->NodeCount()));
        std::vector<uint8_t> matched(size_t(t->LinkCount()), 0);
        bool any = false;
        for (uint32_t j : takers) {
            const MatchRecord& m = matches.At(j);
            LinkBaseRecord ends{};
            if (!t->Ends(m.link, &ends)) continue;
            nodes[ends.fromNode].Add(j);
            nodes[ends.toNode].Add(j);
            matched[m.link] = 1;
            any = true;
        }
        if (!any) continue;
        for (int32_t link = 0; link < t->LinkCount(); ++link) {
            LinkBaseRecord cross{};
            if (matched[size_t(link)] || !t->Ends(link, &cross)) continue;
            for (const uint16_t node : {cross.fromNode, cross.toNode}) {
                NodeRecords& here = nodes[node];
                for (uint32_t k = 0; k < here.count;) {
                    const uint32_t j = here.items[k];
                    if (named[j]) {
                        ++k;
                        continue;
                    }
                    MatchRecord& m = matches.At(j);
                    char own[kTextBytes + 1] = {};
                    if (m.nameIndex >= 0 && uint32_t(m.nameIndex) != kOwnName) {
                        NameInfoRecord name{};
                        name.name = uint32_t(m.nameIndex);
                        name.prefix = uint8_t(m.prefixId);
                        name.streetType = m.typeId;
                        name.suffix = uint8_t(m.suffixId);
                        Link_ComposeStreetName(t->grid, m.link, name, own, sizeof own, StreetNameOptions(),
                                               sources);
                    } else {
                        Link_GetNameOrRoute(t->grid, m.link, own, sizeof own, true, true, true, sources);
                    }
                    char crossName[kTextBytes + 1] = {};
                    if (t->linkInfo.Get(link).NameCount() > 0)
                        Link_GetStreetName(t->grid, link, crossName, sizeof crossName, StreetNameOptions(),
                                           sources);
                    if (crossName[0] == 0 || std::strcmp(crossName, own) == 0) {
                        m.streetText[0] = 0;
                        ++k;
                        continue;
                    }
                    JoinStreetTexts(own, crossName, m.streetText);
                    // The crossing names the place; no range of numbers precedes it.
                    m.minAddress = m.maxAddress = 0;
                    LinkBaseRecord ends{};
                    t->Ends(m.link, &ends);
                    const bool atStart = ends.fromNode == cross.fromNode || ends.fromNode == cross.toNode;
                    const bool atEnd = ends.toNode == cross.fromNode || ends.toNode == cross.toNode;
                    if (atStart && !atEnd) m.position = kStart;
                    if (atEnd && !atStart) m.position = kEnd;
                    named[j] = 1;
                    here.Remove(k);
                }
            }
        }
    }
    m_crossTables.clear();
}

// ---- listing the cross streets ----

void MatchRanker::ListCrossStreets() {
    if (context == nullptr) return;
    const StreetNameSources& sources = context->Sources().names;
    std::vector<MatchRecord> list;
    list.reserve(matches.Count());
    for (uint32_t i = 0; i < matches.Count(); ++i)
        list.push_back(matches.At(i));
    SortRecords<CompareByGrid>(list);

    // Each match's cross streets: the named links, not matched themselves, at its link's two nodes.
    for (size_t start = 0; start < list.size();) {
        size_t stop = start;
        while (stop < list.size() && list[stop].grid == list[start].grid)
            ++stop;
        const CrossTables* t = CrossTablesOf(list[start].grid);
        if (t == nullptr) {
            start = stop;
            continue;
        }
        std::vector<uint8_t> matchedLink(size_t(t->LinkCount()), 0), matchedNode(size_t(t->NodeCount()), 0);
        for (size_t i = start; i < stop; ++i) {
            LinkBaseRecord ends{};
            if (!t->Ends(list[i].link, &ends)) continue;
            matchedLink[list[i].link] = 1;
            matchedNode[ends.fromNode] = matchedNode[ends.toNode] = 1;
        }
        std::vector<NodeRecords> nodes(size_t(t->NodeCount()));
        for (int32_t link = 0; link < t->LinkCount(); ++link) {
            LinkBaseRecord ends{};
            if (matchedLink[size_t(link)] || !t->Ends(link, &ends)) continue;
            if (!matchedNode[ends.fromNode] && !matchedNode[ends.toNode]) continue;
            const uint16_t attributes =
                uint16_t((uint32_t(ends.kind) | uint32_t(ends.flags) << 8) >> kAttributeShift);
            const LinkInfoRecord info = t->linkInfo.Get(link);
            for (uint32_t k = 0; k < info.NameCount(); ++k) {
                const NameInfoRecord name = t->nameInfo.Get(int32_t(info.firstName) + int32_t(k));
                // A name is there when its entry has a text: the grid's first entry lies at offset 0.
                uint8_t header[StreetNameLimits::kHeaderWithLength] = {};
                StreetName_ReadHeader(name.NameReference(), t->streetNames, header, sources);
                if (header[StreetNameLimits::kEntryHeaderBytes] == 0) continue;
                // A street going on through the node is one crossing: its second link would only take the
                // place of another street (three records a node).
                const uint64_t key = uint64_t(name.NameReference()) << 32 | uint64_t(name.streetType) << 16 |
                                     uint64_t(name.prefix) << 8 | name.suffix;
                for (const uint16_t node : {ends.fromNode, ends.toNode})
                    if (matchedNode[node] && !nodes[node].Holds(key))
                        nodes[node].Add(uint32_t(link), attributes, key);
            }
        }
        for (size_t i = start; i < stop; ++i) {
            MatchRecord& m = list[i];
            LinkBaseRecord ends{};
            if (!t->Ends(m.link, &ends)) continue;
            for (const uint16_t node : {ends.fromNode, ends.toNode}) {
                const NodeRecords& here = nodes[node];
                for (uint32_t k = 0; k < here.count && m.crossCount < int32_t(MatchRecord::kCrossStreets);
                     ++k) {
                    if (here.values[k] == 0) continue;
                    char shortName[kCrossNameBytes + 1] = {}, fullName[kCrossNameBytes + 1] = {};
                    StreetNameOptions bare;
                    bare.withPrefix = bare.withType = bare.withSuffix = false;
                    Link_GetPlainStreetName(t->grid, int32_t(here.items[k]), shortName, sizeof shortName,
                                            bare, sources);
                    Link_GetStreetName(t->grid, int32_t(here.items[k]), fullName, sizeof fullName,
                                       StreetNameOptions(), sources);
                    char16_t wide[kCrossNameBytes + 1] = {};
                    CrossStreetEntry& entry = m.crossStreets[m.crossCount++];
                    entry.atStart = node == ends.fromNode ? 1 : 0;
                    NarrowToWide(shortName, -1, wide, kCrossNameBytes + 1);
                    entry.shortName.Assign(wide);
                    NarrowToWide(fullName, -1, wide, kCrossNameBytes + 1);
                    entry.fullName.Assign(wide);
                }
            }
        }
        start = stop;
    }

    // One copy of a match for each cross street, placed where the two meet.
    std::vector<MatchRecord> copies;
    for (const MatchRecord& m : list) {
        const int32_t n = std::clamp<int32_t>(m.crossCount, 0, int32_t(MatchRecord::kCrossStreets));
        for (int32_t k = 0; k < n; ++k) {
            const CrossStreetEntry& entry = m.crossStreets[k];
            if (entry.fullName.IsEmpty()) continue;
            MatchRecord c = m;
            for (CrossStreetEntry& e : c.crossStreets) {
                e.atStart = 1;
                e.shortName = CWideString();
                e.fullName = CWideString();
            }
            c.minAddress = c.maxAddress = 0;
            c.minLeft = c.maxLeft = c.minRight = c.maxRight = 0;
            c.houseNumber = 0;
            c.position = entry.atStart ? kStart : kEnd;
            // What the match's own text leaves of the field, never less than nothing.
            const int32_t room = std::max<int32_t>(0, kTextBytes - BoundedLength(m.streetText, kTextBytes));
            char name[kCrossNameBytes * 3 + 1] = {};
            WideToNarrow(entry.fullName.GetBuffer(), -1, name, sizeof name);
            const int32_t keep = WholeCharacters(name, int32_t(std::strlen(name)), room);
            std::memcpy(c.streetText, name, size_t(keep));
            c.streetText[keep] = 0;
            if (c.streetText[0] == 0) continue;
            Geo_LinkPositionToLatLong(c.grid, c.link, c.position, &c.longitude, &c.latitude,
                                      context->Sources());
            copies.push_back(c);
        }
    }
    SortRecords<CompareByTextAndPoint>(copies);
    std::vector<MatchRecord> unique;
    for (const MatchRecord& c : copies) {
        if (!unique.empty()) {
            const MatchRecord& before = unique.back();
            if (before.minAddress == 0 && before.maxAddress == 0 && c.minAddress == 0 && c.maxAddress == 0 &&
                std::strcmp(before.streetText, c.streetText) == 0 && before.longitude == c.longitude &&
                before.latitude == c.latitude)
                continue;
        }
        unique.push_back(c);
    }
    SortRecords<CompareByTrust>(unique);

    for (MatchRecord& c : unique) {
        const CrossTables* t = CrossTablesOf(c.grid);
        char own[kTextBytes + 1] = {};
        if (t) Link_GetStreetName(t->grid, c.link, own, sizeof own, StreetNameOptions(), sources);
        char cross[kTextBytes + 1] = {};
        std::memcpy(cross, c.streetText, sizeof cross);
        JoinStreetTexts(own, cross, c.streetText);
    }
    ReplaceMatches(matches, unique);
    m_crossTables.clear();
}

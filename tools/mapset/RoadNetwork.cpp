/*
 * Holds a road network as flat tables whose rows refer to each other by number, and checks it on
 * request. The Add methods append what they are given and return the new row; range and
 * consistency checks wait for Validate. Equal name sets share one row, and so do equal route sets.
 * Row 0 of the name, route and extras tables means that nothing is attached, so links without such
 * data need no rows of their own.
 */
#include "tools/mapset/RoadNetwork.h"

#include <algorithm>

#include "grid/GridCells.h"

namespace {

constexpr uint32_t kMaxRouteNumber = 9999;
constexpr uint32_t kDecimalBase = 10;
constexpr uint32_t kMaxLanguage = 51;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A key that tells name sets apart: every field with its length, so no two sets share one.
std::string NameSetKey(const std::vector<RoadName>& names) {
    std::string key;
    for (const RoadName& n : names) {
        key += std::to_string(n.text.size());
        key += ':';
        key += n.text;
        key += char(n.language);
        key += std::to_string(n.phoneme.size());
        key += ':';
        key += n.phoneme;
        key += std::to_string(n.prefix) + ',' + std::to_string(n.streetType) + ',' + std::to_string(n.suffix);
        // The digit packs two flags: 0 neither, 1 excluded, 2 inNameFile, 3 both. Order counts:
        // the same names in another order form a different set.
        key += char('0' + (n.excluded ? 1 : 0) + (n.inNameFile ? 2 : 0));
    }
    return key;
}

std::string RouteSetKey(const std::vector<RoadRouteNumber>& routes) {
    std::string key;
    // Prefix A1 with code 2 and prefix A with code 12 would both read A12; the lengths turn them
    // into 2:A12; and 1:A12; instead.
    for (const RoadRouteNumber& r : routes) {
        key += std::to_string(r.prefix.size());
        key += ':';
        key += r.prefix;
        key += std::to_string(r.code);
        key += ';';
    }
    return key;
}

constexpr uint32_t kMaxSignTextBytes = 254;
constexpr uint32_t kMaxExitAffixBytes = 15;
constexpr uint32_t kMaxSignEntries = 255;
constexpr uint8_t kMaxLaneMarkerValue = 127;

// Rows a name may name in a word list: row 0 (no word) even when the list is empty.
uint32_t WordRows(const std::vector<RoadStreetWord>& list) {
    return list.empty() ? 1 : uint32_t(list.size());
}

bool ValidExtras(const RoadLinkExtras& e) {
    const RoadSignPost& s = e.signPost;
    if (s.exitPrefix.size() > kMaxExitAffixBytes || s.exitSuffix.size() > kMaxExitAffixBytes) return false;
    // A non-empty exit prefix or suffix takes an entry too, so 254 texts and values with both
    // affixes come to 256 and are refused.
    const size_t entries = s.texts.size() + s.values.size() + !s.exitPrefix.empty() + !s.exitSuffix.empty();
    if (entries > kMaxSignEntries) return false;
    for (const RoadSignText& t : s.texts)
        if (t.type < 1 || t.type > 3 || t.text.size() > kMaxSignTextBytes) return false;
    for (const RoadLaneMarker& m : e.laneMarkers)
        if (m.value > kMaxLaneMarkerValue) return false;
    const RoadLinkAddress& a = e.address;
    if (a.side1From < 0 || a.side1To < 0 || a.side2From < 0 || a.side2To < 0) return false;
    for (const std::string* p : {&a.side1Postcode, &a.side2Postcode})
        if (p->size() > kRoadMaxPostcodeBytes || p->find('\0') != std::string::npos) return false;
    return true;
}

bool InWorld(GeoPoint p) {
    return GridCellHolds(kGridWorldRect, p.x, p.y);
}

} // namespace

RoadRouteNumber RoadRouteNumber::FromText(const std::string& text) {
    RoadRouteNumber r;
    size_t i = 0;
    while (i < text.size() && !IsDigit(text[i]))
        ++i;
    r.prefix = text.substr(0, i < kRoadRoutePrefixBytes ? i : kRoadRoutePrefixBytes);
    uint32_t number = 0;
    // The cap is applied at each digit, so a long run of digits cannot overflow: 12345 passes 1234
    // and then becomes 9999. The first non-digit ends the number, so A12B3 has code 12; text
    // without digits has code 0.
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        number = number * kDecimalBase + uint32_t(text[i] - '0');
        if (number > kMaxRouteNumber) number = kMaxRouteNumber;
    }
    r.code = number;
    return r;
}

uint8_t RoadLink::StoredClass() const {
    if (form == RoadForm::kRamp) return kRoadClassRamp;
    if (form == RoadForm::kFerry) return kRoadClassFerry;
    return roadClass;
}

// Without these rows the first real set or extras would land in row 0, which links read as none.
RoadNetwork::RoadNetwork() {
    m_extras.emplace_back();
    m_nameSets.emplace_back();
    m_routeSets.emplace_back();
    m_nameSetIndex.emplace(std::string(), 0);
    m_routeSetIndex.emplace(std::string(), 0);
}

uint32_t RoadNetwork::AddNode(int32_t x, int32_t y) {
    m_nodes.push_back(GeoPoint{x, y});
    return uint32_t(m_nodes.size() - 1);
}

void RoadNetwork::Reserve(uint32_t nodes, uint32_t links) {
    m_nodes.reserve(nodes);
    m_links.reserve(links);
}

uint32_t RoadNetwork::InternNames(const std::vector<RoadName>& names) {
    if (names.empty()) return 0;
    // The candidate row is the current table size. For a known key emplace changes nothing and
    // returns the old row, so appending only when added keeps rows and keys in step: two distinct
    // sets get 1 and 2, and the first one given again gets 1.
    auto [it, added] = m_nameSetIndex.emplace(NameSetKey(names), uint32_t(m_nameSets.size()));
    if (added) m_nameSets.push_back(names);
    return it->second;
}

uint32_t RoadNetwork::InternRoutes(const std::vector<RoadRouteNumber>& routes) {
    if (routes.empty()) return 0;
    auto [it, added] = m_routeSetIndex.emplace(RouteSetKey(routes), uint32_t(m_routeSets.size()));
    if (added) m_routeSets.push_back(routes);
    return it->second;
}

uint32_t RoadNetwork::AddLink(const RoadLinkSpec& spec) {
    RoadLink link;
    link.from = spec.from;
    link.to = spec.to;
    // Read before the insert below, so it marks where this link's points begin in the shared pool.
    // LinkPoint supplies the end nodes from their own table.
    link.firstShape = uint32_t(m_shapePool.size());
    link.shapeCount = uint32_t(spec.shape.size());
    m_shapePool.insert(m_shapePool.end(), spec.shape.begin(), spec.shape.end());
    link.nameSet = InternNames(spec.names);
    link.routeSet = InternRoutes(spec.routeNumbers);
    link.length = spec.length;
    link.speedKph = spec.speedKph;
    link.speedLimitMph = spec.speedLimitMph;
    link.access = spec.access;
    link.roadClass = spec.roadClass;
    link.form = spec.form;
    link.direction = spec.direction;
    link.toll = spec.toll;
    link.country = spec.country;
    link.jurisdiction = spec.jurisdiction;
    link.routingFlags = spec.routingFlags;
    link.totalLanes = spec.totalLanes;
    link.forwardLanes = spec.forwardLanes;
    if (spec.truck.Any() || spec.signPost.Any() || !spec.laneMarkers.empty() || spec.address.Any()) {
        link.extras = uint32_t(m_extras.size());
        m_extras.push_back(RoadLinkExtras{spec.truck, spec.signPost, spec.laneMarkers, spec.address});
    }
    m_links.push_back(link);
    return uint32_t(m_links.size() - 1);
}

uint32_t RoadNetwork::AddWord(std::vector<RoadStreetWord>& list, const RoadStreetWord& word) {
    // The first word therefore gets row 1. Repeated words are not merged and get a row each.
    if (list.empty()) list.emplace_back(); // row 0: no word
    list.push_back(word);
    return uint32_t(list.size() - 1);
}

void RoadNetwork::SetAddress(uint32_t link, const RoadLinkAddress& address) {
    RoadLink& l = m_links[link];
    // Row 0 is shared by the links without extras, so this link needs a row of its own before
    // anything is written. An empty address changes nothing on such a link; on one that has a row
    // it replaces the old address and leaves the other extras alone.
    if (l.extras == 0) {
        if (!address.Any()) return;
        l.extras = uint32_t(m_extras.size());
        m_extras.emplace_back();
    }
    m_extras[l.extras].address = address;
}

void RoadNetwork::SetSignPost(uint32_t link, const RoadSignPost& signPost) {
    RoadLink& l = m_links[link];
    if (l.extras == 0) {
        if (!signPost.Any()) return;
        l.extras = uint32_t(m_extras.size());
        m_extras.emplace_back();
    }
    m_extras[l.extras].signPost = signPost;
}

uint32_t RoadNetwork::AddLaneConnection(const RoadLaneConnection& c) {
    m_laneConnections.push_back(c);
    return uint32_t(m_laneConnections.size() - 1);
}

uint32_t RoadNetwork::AddSignConnection(const RoadSignConnection& c) {
    m_signConnections.push_back(c);
    return uint32_t(m_signConnections.size() - 1);
}

// Picks the end of fromLink that the source lane leads to and returns it if toLink touches it. The
// 64-bit result keeps -1 apart from every node number. Both link rows must be in range, which
// LanesValid checks before it calls this.
int64_t RoadNetwork::LaneConnectionNode(const RoadLaneConnection& c) const {
    const RoadLink& from = m_links[c.fromLink];
    const RoadLink& to = m_links[c.toLink];
    const uint32_t node = LaneIsForward(c.fromLink, c.sourceLane) ? from.to : from.from;
    return to.from == node || to.to == node ? int64_t(node) : -1;
}

bool RoadNetwork::LanesValid() const {
    for (const RoadLink& l : m_links)
        if (l.totalLanes > kRoadMaxLanes || l.forwardLanes > l.totalLanes) return false;
    std::vector<uint32_t> perLink(m_links.size(), 0);
    for (const RoadLaneConnection& c : m_laneConnections) {
        if (c.fromLink >= m_links.size() || c.toLink >= m_links.size()) return false;
        const RoadLink& from = m_links[c.fromLink];
        const RoadLink& to = m_links[c.toLink];
        // Lanes count from 1, so a link with no lanes cannot be a source, while a target with none
        // still accepts lane 1.
        if (c.sourceLane < 1 || c.sourceLane > from.totalLanes || c.targetLane < 1 ||
            c.targetLane > std::max<uint8_t>(to.totalLanes, 1))
            return false;
        if (LaneConnectionNode(c) < 0 || ++perLink[c.fromLink] > kRoadMaxLaneConnections) return false;
    }
    for (const RoadSignConnection& c : m_signConnections)
        if (c.fromLink >= m_links.size() || c.toLink >= m_links.size() ||
            SharedNode(c.fromLink, c.toLink) < 0)
            return false;
    return true;
}

uint32_t RoadNetwork::AddRestriction(const RoadTurnRestriction& restriction) {
    m_restrictions.push_back(restriction);
    return uint32_t(m_restrictions.size() - 1);
}

// The span points into the shared pool, which a later AddLink may reallocate, so it must not be
// kept across one.
std::span<const GeoPoint> RoadNetwork::Shape(uint32_t link) const {
    const RoadLink& l = m_links[link];
    return std::span<const GeoPoint>(m_shapePool.data() + l.firstShape, l.shapeCount);
}

// With two shape points, 0 is the from node, 1 and 2 are the shape and 3 is the to node; larger
// numbers also give the to node.
GeoPoint RoadNetwork::LinkPoint(uint32_t link, uint32_t i) const {
    const RoadLink& l = m_links[link];
    if (i == 0) return m_nodes[l.from];
    if (i <= l.shapeCount) return m_shapePool[l.firstShape + i - 1];
    return m_nodes[l.to];
}

// Travel direction plays no part. If the links share both ends, the first link's to node is
// returned.
int64_t RoadNetwork::SharedNode(uint32_t first, uint32_t second) const {
    const RoadLink& a = m_links[first];
    const RoadLink& b = m_links[second];
    if (a.to == b.from || a.to == b.to) return a.to;
    if (a.from == b.from || a.from == b.to) return a.from;
    return -1;
}

// Stops at the first problem found. The link loop uses nameSet, routeSet and extras as row numbers
// without a range test, relying on AddLink and the setters to have assigned them.
int RoadNetwork::Validate() const {
    for (GeoPoint p : m_nodes)
        if (!InWorld(p)) return RoadNetworkResult::kBadCoordinate;
    for (GeoPoint p : m_shapePool)
        if (!InWorld(p)) return RoadNetworkResult::kBadCoordinate;
    for (const RoadLink& l : m_links) {
        if (l.from >= m_nodes.size() || l.to >= m_nodes.size()) return RoadNetworkResult::kBadNode;
        if (l.roadClass > kRoadClassMax || l.length > kRoadMaxLength) return RoadNetworkResult::kBadAttribute;
        const std::vector<RoadName>& names = m_nameSets[l.nameSet];
        if (names.size() > kRoadMaxNames || m_routeSets[l.routeSet].size() > kRoadMaxRouteNumbers)
            return RoadNetworkResult::kBadAttribute;
        for (const RoadName& n : names)
            if (n.text.size() > kRoadMaxNameBytes || n.language > kMaxLanguage ||
                n.phoneme.size() > kRoadMaxPhonemeBytes || n.phoneme.find('\0') != std::string::npos ||
                n.prefix >= WordRows(m_prefixes) || n.suffix >= WordRows(m_suffixes) ||
                n.streetType >= WordRows(m_streetTypes))
                return RoadNetworkResult::kBadAttribute;
        if (!ValidExtras(m_extras[l.extras])) return RoadNetworkResult::kBadAttribute;
        for (const RoadRouteNumber& r : m_routeSets[l.routeSet])
            if (r.prefix.size() > kRoadRoutePrefixBytes) return RoadNetworkResult::kBadAttribute;
    }
    for (const auto* list : {&m_prefixes, &m_suffixes, &m_streetTypes})
        for (const RoadStreetWord& w : *list)
            if (w.shortForm.size() > kRoadWordShortBytes || w.fullForm.size() > kRoadWordFullBytes)
                return RoadNetworkResult::kBadAttribute;
    if (!LanesValid()) return RoadNetworkResult::kBadLanes;
    // A restriction is a chain: links 3, 7, 9 need 3 to touch 7 and 7 to touch 9. The rows are
    // checked first because SharedNode indexes the links directly.
    for (const RoadTurnRestriction& r : m_restrictions) {
        if (r.links.size() < 2) return RoadNetworkResult::kBadRestriction;
        for (uint32_t link : r.links)
            if (link >= m_links.size()) return RoadNetworkResult::kBadRestriction;
        for (size_t i = 0; i + 1 < r.links.size(); ++i)
            if (SharedNode(r.links[i], r.links[i + 1]) < 0) return RoadNetworkResult::kBadRestriction;
    }
    return RoadNetworkResult::kOk;
}

// The tag values of OpenStreetMap ways are hand-typed text. Any bytes, read as lines of "key=value",
// must go through the importer's tag readers without a fault, and what they give must stay in range:
// speeds up to the largest one, names cut to what a link stores, at most three route numbers; a POI's
// texts UTF-8 and cut to what a POI set stores; turn:lanes and exit refs within what the lane and sign
// tables hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tools/mapset/OsmPOITags.h"
#include "tools/mapset/OsmTags.h"

namespace {

class Tags final : public OsmTagSource {
public:
    explicit Tags(std::string_view text) {
        while (!text.empty()) {
            const size_t end = text.find('\n');
            const std::string_view line = text.substr(0, end);
            const size_t equals = line.find('=');
            if (equals != std::string_view::npos)
                m_tags[std::string(line.substr(0, equals))] = std::string(line.substr(equals + 1));
            if (end == std::string_view::npos) break;
            text.remove_prefix(end + 1);
        }
    }
    const char* Get(const char* key) const override {
        const auto it = m_tags.find(key);
        return it == m_tags.end() ? nullptr : it->second.c_str();
    }
    const std::map<std::string, std::string>& All() const { return m_tags; }

private:
    std::map<std::string, std::string> m_tags;
};

void Check(bool ok) {
    if (!ok) std::abort();
}

const OsmPOICategories& POITable() {
    static const OsmPOICategories table = [] {
        OsmPOICategories t;
        std::string error;
        Check(t.Parse("- | 300 | 2 | Food | food | 5 | 20\n"
                      "amenity=cafe,amenity=restaurant | 301 | 300 | Cafe | cafe | 5 | 20\n"
                      "shop=* | 302 | 300 | Shop | shop | 6 | 30\n",
                      &error));
        return t;
    }();
    return table;
}

void CheckPOIText(const std::string& text) {
    Check(text.size() <= kOsmPOIMaxTextBytes && IsOsmUtf8(text));
}

void ReadPOI(const OsmTagSource& tags) {
    OsmPOI poi;
    uint64_t refused = 0, cut = 0;
    if (ReadOsmPOITags(tags, POITable(), &poi, &refused, &cut) != OsmPOITagResult::kPOI) return;
    Check(poi.category == 301 || poi.category == 302);
    for (const OsmPOIName& n : poi.names) {
        Check(!n.text.empty());
        CheckPOIText(n.text);
    }
    for (const std::string* t : {&poi.street, &poi.city, &poi.phone, &poi.openingHours})
        CheckPOIText(*t);
    Check(poi.postcode.size() <= kRoadMaxPostcodeBytes && poi.houseNumber >= 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Tags tags(text);
    const OsmRoadKind kind = ReadOsmRoadKind(tags);
    if (kind.drivable) {
        RoadLinkSpec spec;
        ReadOsmLinkTags(tags, kind, &spec);
        Check(spec.speedKph <= kOsmMaxSpeedKph);
        Check(spec.names.size() <= 1 && (spec.names.empty() || spec.names[0].text.size() <= kRoadMaxNameBytes));
        Check(spec.routeNumbers.size() <= kRoadMaxRouteNumbers);
        for (const RoadRouteNumber& r : spec.routeNumbers)
            Check(r.prefix.size() <= kRoadRoutePrefixBytes);
    }
    ReadOsmWayAttributes(tags);
    ReadPOI(tags);
    uint32_t v = 0;
    Check(ParseOsmSpeedKph(text) <= kOsmMaxSpeedKph);
    if (ParseOsmWeightKg(text, &v)) Check(v >= 1 && v <= kOsmMaxWeightKg);
    if (ParseOsmLengthCm(text, &v)) Check(v >= 1 && v <= kOsmMaxLengthCm);
    int32_t first = -1, second = -1;
    const int numbers = ParseOsmHouseNumber(text, &first, &second);
    Check(numbers >= 0 && numbers <= 2 && (numbers == 0 || first >= 0) && (numbers < 2 || second >= 0));
    std::string postcode;
    if (ReadOsmPostcode(text, &postcode)) Check(!postcode.empty() && postcode.size() <= kRoadMaxPostcodeBytes);
    std::vector<uint16_t> lanes;
    if (ParseOsmTurnLanes(text, &lanes)) {
        Check(!lanes.empty() && lanes.size() <= kRoadMaxLanes);
        for (uint16_t bits : lanes)
            Check(bits != 0 && (bits & ~0x0776u) == 0); // codes 1, 2, 4-6, 8-10 only
    } else {
        Check(lanes.empty());
    }
    int16_t exit = -1;
    std::string prefix, suffix;
    if (ParseOsmExitRef(text, &exit, &prefix, &suffix))
        Check(exit >= 0 && prefix.size() <= 15 && suffix.size() <= 15);
    return 0;
}

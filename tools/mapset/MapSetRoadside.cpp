// The roadside-assistance club file of a data set, from the club table the importer carries.
#include <cctype>
#include <string>
#include <vector>

#include "tools/mapset/MapSetFiles.h"
#include "tools/mapset/RoadNetwork.h"

namespace {

constexpr char kCommentMark = '#';
constexpr char kFieldSeparator = ';';
constexpr size_t kTableFields = 5;

struct ClubLine {
    std::string iso2, club, service, phone, icon;
};

std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t end = line.find(kFieldSeparator, start);
        fields.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return fields;
        start = end + 1;
    }
}

std::vector<ClubLine> ReadTable(const char* table) {
    std::vector<ClubLine> clubs;
    const std::string text = table != nullptr ? table : "";
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == kCommentMark) continue;
        const std::vector<std::string> f = SplitFields(line);
        if (f.size() != kTableFields || f[0].empty()) continue;
        clubs.push_back({f[0], f[1], f[2], f[3], f[4]});
    }
    return clubs;
}

bool SameCode(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string Field(const char* name, const std::string& text) {
    return std::string("<") + name + ">" + Escaped(text) + "</" + name + ">";
}

} // namespace

std::string MapSetRoadsideXml(const RoadRegions& regions, const char* table) {
    const RoadRegion* current = nullptr;
    for (const RoadRegion& r : regions.regions)
        if (r.current && current == nullptr) current = &r;
    if (current == nullptr || current->code.empty()) return {};
    const std::vector<ClubLine> clubs = ReadTable(table);
    // The reader takes every child of the data region as a club: no text between the elements.
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<RoadsideAssistance><DataRegion Region=\"" +
                      Escaped(current->code) + "\">";
    for (const RoadCountry& country : regions.countries) {
        for (const ClubLine& c : clubs) {
            if (!SameCode(c.iso2, country.iso2Code)) continue;
            xml += "<Club>" + Field("ClubName", c.club) + Field("ServiceName", c.service) +
                   Field("Phone", c.phone) + Field("IconName", c.icon) +
                   Field("CountryCode", std::to_string(country.code)) + "</Club>";
            break;
        }
    }
    xml += "</DataRegion></RoadsideAssistance>\n";
    return xml;
}

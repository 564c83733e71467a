// The roadside-assistance club file and the country information file of a data set, from the tables the
// importer carries.
#include <cctype>
#include <string>
#include <vector>

#include "tools/mapset/MapSetFiles.h"
#include "tools/mapset/RoadNetwork.h"

namespace {

// Counts only as the first character of a line; further on it is ordinary text.
constexpr char kCommentMark = '#';
constexpr char kFieldSeparator = ';';
// Country code, club name, service name, phone and icon, in this order.
constexpr size_t kClubFields = 5;
// ISO code, driving side, currency, units and sign style; the numeric code and the name come from
// the RoadCountry instead.
constexpr size_t kCountryFields = 5;

// Keeps empty fields so that positions hold: "DE;;x" gives three fields, the second empty, and a
// separator at the end adds an empty last one.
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

// The lines of a table of `fields` fields separated by ';' whose first field is set; others are skipped.
std::vector<std::vector<std::string>> ReadTable(const char* table, size_t fields) {
    std::vector<std::vector<std::string>> lines;
    // A null table reads as an empty one and gives no lines.
    const std::string text = table != nullptr ? table : "";
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack its newline; `start` then lands past the end and the loop stops.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // Drops the carriage return of CRLF line ends, which would otherwise stick to the last
        // field.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == kCommentMark) continue;
        std::vector<std::string> f = SplitFields(line);
        if (f.size() != fields || f[0].empty()) continue;
        lines.push_back(std::move(f));
    }
    return lines;
}

bool SameCode(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    // The casts matter: toupper is undefined for negative values, which a plain char above 127 may
    // have.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Covers element text and attributes in double quotes; an apostrophe needs no escape in either.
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

// Only the text is escaped, so `name` has to be a valid element name already.
std::string Field(const char* name, const std::string& text) {
    return std::string("<") + name + ">" + Escaped(text) + "</" + name + ">";
}

} // namespace

std::string MapSetRoadsideXml(const RoadRegions& regions, const char* table) {
    const RoadRegion* current = nullptr;
    // The first region marked current wins; without one, or without a code for it, the result is
    // empty.
    for (const RoadRegion& r : regions.regions)
        if (r.current && current == nullptr) current = &r;
    if (current == nullptr || current->code.empty()) return {};
    const std::vector<std::vector<std::string>> clubs = ReadTable(table, kClubFields);
    // The reader takes every child of the data region as a club: no text between the elements.
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<RoadsideAssistance><DataRegion Region=\"" +
                      Escaped(current->code) + "\">";
    for (const RoadCountry& country : regions.countries) {
        for (const std::vector<std::string>& c : clubs) {
            if (!SameCode(c[0], country.iso2Code)) continue;
            xml += "<Club>" + Field("ClubName", c[1]) + Field("ServiceName", c[2]) + Field("Phone", c[3]) +
                   Field("IconName", c[4]) +
                   Field("CountryCode", std::to_string(country.code)) + "</Club>";
            // One club per country: the first matching line counts. Countries without a line are
            // left out, and with no match the region is still written, empty.
            break;
        }
    }
    xml += "</DataRegion></RoadsideAssistance>\n";
    return xml;
}

std::string MapSetCountryInfoXml(const RoadRegions& regions, const char* table) {
    const std::vector<std::vector<std::string>> lines = ReadTable(table, kCountryFields);
    // The reader takes the siblings after the code in their order: no text between the elements.
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Countries>";
    size_t written = 0;
    for (const RoadCountry& country : regions.countries) {
        for (const std::vector<std::string>& c : lines) {
            if (!SameCode(c[0], country.iso2Code)) continue;
            // ISOCode is written as the table spells it, which may differ in case from the
            // country's own code.
            xml += "<CountryInfo>" + Field("Code", std::to_string(country.code)) + Field("Name", country.name) +
                   Field("DrivingSide", c[1]) + Field("Currency", c[2]) + Field("Units", c[3]) +
                   Field("ISOCode", c[0]) + Field("SignStyle", c[4]) + "</CountryInfo>";
            ++written;
            break;
        }
    }
    // Unlike the club file, no match at all gives an empty string rather than an empty list.
    if (written == 0) return {};
    xml += "</Countries>\n";
    return xml;
}

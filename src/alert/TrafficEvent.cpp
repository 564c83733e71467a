/*
 * Fills, copies and compares alert records, keeps their distances current, and turns them into
 * display text. A place record enters through FromPlace, which reads speed, direction and
 * description from its text fields and sanitizes the result. After that, one of the two distance
 * updates runs per tick: one works from the remaining route distance, the other from the straight
 * line to the vehicle and the distance stored by the call before. The text functions leave the
 * record alone and convert units only in what they return.
 */
#include "alert/TrafficEvent.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alert/AlertUnits.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/DQorUtil.h"
#include "grid/GridBlob.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "language/Translation.h"
#include "link/LinkAddress.h"
#include "poi/POICategory.h"
#include "poi/POIRecords.h"
#include "poi/POISetManager.h"
#include "trip/TripGrid.h"

namespace {

// Both constructors install this as the default item of linkSpan; assignment then takes over the
// default of the source.
constexpr LinkRef kSpanDefault{LinkRef::kNoGrid, LinkRef::kNoLink, 1, 0, 0};
constexpr uint32_t kEventTextForKey = 11;
constexpr char16_t kUiTextSection[] = u"text";
constexpr char16_t kIncidentKey[] = u"trafficincident";
constexpr char16_t kIncidentsKey[] = u"trafficincidents";
constexpr char16_t kCountPlaceholder[] = u"##";
constexpr char kAdvisedSpeedKey[] = "safety camera, Advised speed";
constexpr int32_t kTranslationChars = 256;
// Digits beyond these are not read as a camera speed (no speed has them; more would overflow).
constexpr int32_t kMaxSpeedDigits = 6;
// Place texts: the attribute text, and the first and second descriptive texts.
constexpr char kAttributeField = 'M';
constexpr char kFirstTextField = 'A';
constexpr char kSecondTextField = 'P';
// Matches the rounding of "%.1f": 1.04 prints as "1.0" and takes "mile", 1.06 prints as "1.1" and
// takes "miles".
constexpr double kSingularBelow = 1.05;
constexpr double kShortBelow = 0.1;

// Null gives an empty string. The cast to unsigned char is needed because tolower is undefined for
// negative values, which bytes above 127 can be where char is signed.
std::string Lower(const char* text) {
    std::string out = text ? text : "";
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Records without a name give an empty string, not null, so callers can use the result directly.
const char* PlaceName(const POIPlainRecord& place) {
    const auto* named = dynamic_cast<const POINamedRecord*>(&place);
    return named ? named->Name() : "";
}

// The category list is collected anew on each call. Without a manager no category counts as a
// camera.
bool IsCameraCategory(uint16_t category) {
    POISetManager* manager = POISetManager_Get();
    if (manager == nullptr) return false;
    CDynArray<uint16_t> ids;
    manager->CollectCategoryIds(kSafetyCameraTypeBits, ids, kPOITreeRootId);
    return ids.Find(category) >= 0;
}

// A grid that cannot be opened gives -1, which no record byte can equal, so its cameras are taken
// as km/h.
int32_t JurisdictionOfGrid(int32_t gridId) {
    GridRef grid;
    if (Trip_OpenGrid(uint32_t(gridId), grid) != kGridDone) return -1;
    uint8_t record[4] = {};
    Link_GetJurisdictionRecord(record, grid, 0);
    return record[0];
}

CWideString Wide(const char* utf8) {
    CWideString out;
    out.AssignNarrow(utf8 ? utf8 : "");
    return out;
}

// The word must be two lower-case ASCII letters. Case is ignored in the token, and a non-ASCII
// character becomes 0, which matches neither letter.
bool IsUnitWord(const std::u16string& token, const char16_t* word) {
    if (token.size() != 2) return false;
    return char16_t(std::tolower(token[0] < 128 ? token[0] : 0)) == word[0] &&
           char16_t(std::tolower(token[1] < 128 ? token[1] : 0)) == word[1];
}

// The token as a finite decimal number that fits the converted integer; false leaves it alone.
bool ReadDecimal(const std::u16string& token, double* out) {
    if (token.empty() || token.size() > 32) return false;
    std::string narrow;
    for (char16_t c : token) {
        if (c > 127) return false;
        narrow.push_back(char(c));
    }
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(narrow.c_str(), &end);
    // The whole token must be a number: "2.5" passes, "5km" and "A5" do not. The finite test turns
    // away "inf" and "nan", which strtod accepts.
    if (end == narrow.c_str() || *end != 0 || errno == ERANGE || !std::isfinite(value)) return false;
    // Tested with the factor for kilometres, the larger of the two, so the later cast to int32_t
    // fits in both directions. 2000000000 is refused because it would become about 3.2 billion.
    if (std::fabs(value) * kKilometresPerMile >= double(INT_MAX)) return false;
    *out = value;
    return true;
}

} // namespace

TrafficEvent::TrafficEvent() {
    linkSpan.SetDefaultItem(kSpanDefault);
    Reset();
}

// listChanged is not copied: a record made here starts with 0, while an assigned one keeps its own
// value.
TrafficEvent::TrafficEvent(const TrafficEvent& other) {
    linkSpan.SetDefaultItem(kSpanDefault);
    *this = other;
}

TrafficEvent& TrafficEvent::operator=(const TrafficEvent& other) {
    // Needed for more than speed: the array copy empties its target first, so self-assignment
    // would lose the points and links.
    if (this == &other) return *this;
    kind = other.kind;
    speedValue = other.speedValue;
    speedIsKmh = other.speedIsKmh;
    eventCode = other.eventCode;
    roadText = other.roadText;
    locationText = other.locationText;
    descriptionText = other.descriptionText;
    x = other.x;
    y = other.y;
    bearing = other.bearing;
    state = other.state;
    gridId = other.gridId;
    offRouteDistance = other.offRouteDistance;
    remainingAtEvent = other.remainingAtEvent;
    distance = other.distance;
    nearRoute = other.nearRoute;
    sourceRef = other.sourceRef;
    incidentId = other.incidentId;
    linkIndex = other.linkIndex;
    onRoute = other.onRoute;
    // A failed copy leaves the array empty rather than half filled.
    const auto copy = [](auto& to, const auto& from) {
        to.SetCount(0);
        if (from.Count() && to.Append(from.Data(), from.Count()) != from.Count()) to.SetCount(0);
    };
    copy(locationPoints, other.locationPoints);
    copy(shapePoints, other.shapePoints);
    linkSpan.SetDefaultItem(other.linkSpan.DefaultItem());
    copy(linkSpan, other.linkSpan);
    return *this;
}

// Leaves the points, shape and link span in place, so a record that is reused still holds them.
int32_t TrafficEvent::Reset() {
    eventCode = 0;
    roadText = CWideString();
    locationText = CWideString();
    descriptionText = CWideString();
    state = AlertState::kNew;
    x = y = 0;
    bearing = kNoBearing;
    onRoute = listChanged = nearRoute = 0;
    gridId = 0;
    linkIndex = 0;
    offRouteDistance = remainingAtEvent = distance = 0;
    kind = 0;
    speedValue = kNoSpeed;
    speedIsKmh = 0;
    incidentId = 0;
    sourceRef = 0;
    return 0;
}

// Coordinates and bearing must match exactly. Speed, grid and link are left out as well, so two
// copies of one event stay equal wherever they were placed on the route.
bool TrafficEvent::Equals(const TrafficEvent& other) const {
    if (this == &other) return true;
    return eventCode == other.eventCode && roadText.Equals(other.roadText) &&
           locationText.Equals(other.locationText) && descriptionText.Equals(other.descriptionText) &&
           x == other.x && y == other.y && bearing == other.bearing && kind == other.kind &&
           incidentId == other.incidentId && sourceRef == other.sourceRef;
}

void TrafficEvent::Sanitize() {
    for (CWideString* text : {&roadText, &locationText, &descriptionText})
        if (int32_t(text->GetLength()) > kMaxDescription) text->SetLength(kMaxDescription);
    // 360 becomes 0 and 450 becomes 90, while -5 becomes kNoBearing.
    bearing = bearing < 0 ? kNoBearing : bearing % kDegreesInCircle;
}

// Only the first run of digits counts: "50 mph" gives 50 in miles, "80 km/h" gives 80 in
// kilometres, and a bare "60" takes its unit from the grid. On failure both speed fields keep
// their values. The grid is read from the place because FromPlace has not yet set it in this
// record.
bool TrafficEvent::ParseCameraSpeed(const POIPlainRecord& place) {
    const std::string text = Lower(place.GetField(kSecondTextField));
    bool kmh;
    // Tested before the single letter, so a "k" elsewhere in the text cannot turn an mph speed
    // into km/h.
    if (text.find("mph") != std::string::npos)
        kmh = false;
    else if (text.find('k') != std::string::npos)
        kmh = true;
    else
        kmh = JurisdictionOfGrid(place.gridId) != kMilesJurisdiction;
    size_t at = 0;
    while (at < text.size() && !std::isdigit(static_cast<unsigned char>(text[at])))
        ++at;
    int32_t value = 0;
    int32_t digits = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at, ++digits) {
        // Reached on a seventh digit; the number is refused as a whole rather than cut.
        if (digits == kMaxSpeedDigits) return false;
        value = value * 10 + (text[at] - '0');
    }
    if (value <= 0) return false;
    speedValue = value;
    speedIsKmh = kmh ? 1 : 0;
    return true;
}

// Expects a new or reset record: kind is written only for cameras, and a speed that cannot be read
// leaves the old one standing.
void TrafficEvent::FromPlace(const POIPlainRecord& place) {
    if (IsCameraCategory(place.typeCode)) {
        kind = AlertKind::kSafetyCamera;
        ParseCameraSpeed(place);
    }
    x = place.x;
    y = place.y;
    eventCode = place.typeCode;
    gridId = place.gridId;
    int32_t direction = kNoBearing;
    // A field such as "90" gives a direction; an empty one or "90 deg" gives none.
    bearing = AlertMgr_ParseWholeNumber(place.GetField(kAttributeField), &direction) ? direction : kNoBearing;
    descriptionText = TrafficEvent_PlaceDescription(place);
    // Comes last because both the bearing and the description are taken from the place data
    // unchecked.
    Sanitize();
}

void TrafficEvent::UpdateRouteDistance(double remaining) {
    if (!onRoute) return;
    const double d = remaining - remainingAtEvent;
    // The off-route part is added away from zero, so the sign still tells ahead from passed. With
    // 8 miles remaining at the event and 0.2 off the route, 10 remaining gives 2.2 and 7 remaining
    // gives -1.2.
    distance = d > 0 ? d + offRouteDistance : d - offRouteDistance;
}

// Approach is judged against the distance left by the previous call. From 0.500 to 0.490 mile the
// drop of 0.010 exceeds 0.004 and counts; a standing vehicle has no drop and does not. A fresh
// record holds 0, so its first call reports not ahead and only sets the base.
bool TrafficEvent::UpdateDirectDistance(int32_t vx, int32_t vy, int32_t heading, bool* changed) {
    const double now = GeoDistance(vx, vy, x, y, kGeoUnitMiles);
    bool ahead = distance - now > kApproachMiles;
    if (ahead && bearing >= 0) ahead = HeadingDifference(heading, bearing) <= kAheadDegrees;
    // Must follow the comparison above, which needs the old value.
    distance = now;
    const uint8_t was = onRoute;
    onRoute = ahead ? 1 : 0;
    if (changed) *changed = was != onRoute;
    return onRoute != 0;
}

double DistanceToUserUnits(double miles) {
    return AlertMgr_UnitsAreKilometres() ? miles * kKilometresPerMile : miles;
}

// Splits the text at blanks and slashes, converts each number followed by the foreign unit, and
// joins it again. For a user of miles "Limit 80 km/h" becomes Limit, 80, km, h; 80 x 0.621 is
// 49.7, cut to 49, and the result is "Limit 49 mi/h ". Numbers already in the user's unit stay as
// written.
CWideString AlertMgr_FormatEventText(const TrafficEvent& event) {
    if (event.incidentId != 0) return event.descriptionText;
    const bool kilometres = AlertMgr_UnitsAreKilometres();
    const char16_t* foreign = kilometres ? u"mi" : u"km";
    const char16_t* own = kilometres ? u"km" : u"mi";
    const double factor = kilometres ? kKilometresPerMile : kMilesPerKilometre;
    std::vector<std::u16string> tokens;
    const char16_t* text = event.descriptionText.GetBuffer();
    std::u16string token;
    for (uint32_t i = 0; i <= event.descriptionText.GetLength(); ++i) {
        // Runs one step past the end with a made-up blank, so the last token is stored without
        // code of its own.
        const char16_t c = i < event.descriptionText.GetLength() ? text[i] : u' ';
        if (c == u' ' || c == u'/') {
            if (!token.empty()) tokens.push_back(token);
            token.clear();
        } else {
            token.push_back(c);
        }
    }
    // Starts at 1 because each unit looks back at the token before it.
    for (size_t i = 1; i < tokens.size(); ++i) {
        double value = 0;
        if (!IsUnitWord(tokens[i], foreign) || !ReadDecimal(tokens[i - 1], &value)) continue;
        tokens[i] = own;
        const std::string number = std::to_string(int32_t(value * factor));
        tokens[i - 1].assign(number.begin(), number.end());
    }
    std::u16string joined;
    for (size_t i = 0; i < tokens.size(); ++i) {
        joined += tokens[i];
        // The slash was lost in the split and is put back only between a unit and a single "h";
        // other tokens are joined by a blank.
        const bool speed = (IsUnitWord(tokens[i], u"km") || IsUnitWord(tokens[i], u"mi")) &&
                           i + 1 < tokens.size() && (tokens[i + 1] == u"h" || tokens[i + 1] == u"H");
        joined.push_back(speed ? u'/' : u' ');
    }
    CWideString out;
    out.Assign(joined.c_str(), int32_t(joined.size()));
    return out;
}

// Tries the most specific text first. A fixed, mobile or average camera with a second text gets
// first text, advised-speed wording and second text; a blackspot gets its first text alone. What
// is still empty after that, cameras included, gets name and second text, or just the name.
CWideString TrafficEvent_PlaceDescription(const POIPlainRecord& place) {
    const char* first = place.GetField(kFirstTextField);
    const char* second = place.GetField(kSecondTextField);
    const bool hasSecond = second && *second;
    CWideString out;
    if (IsCameraCategory(place.typeCode)) {
        const std::string lower = Lower(first);
        if ((lower.find("fixed") != std::string::npos || lower.find("mobile") != std::string::npos ||
             lower.find("average") != std::string::npos) &&
            hasSecond) {
            char16_t advised[kTranslationChars] = {};
            TranslateToBuffer(kAdvisedSpeedKey, advised, kTranslationChars, 0);
            out = Wide(first);
            out.Append(advised);
            out.Append(Wide(second));
        } else if (lower.find("blackspot") != std::string::npos) {
            out = Wide(first);
        }
    }
    if (out.IsEmpty() && hasSecond) {
        out = Wide(PlaceName(place));
        out.Append(u" ");
        out.Append(Wide(second));
    }
    if (out.IsEmpty()) out = Wide(PlaceName(place));
    return out;
}

CWideString TrafficEvent_GetIncidentText(const TrafficIncidentSummary& summary) {
    CWideString section;
    section.Assign(kUiTextSection);
    TextKeyPayload request(section, summary.incidentCount == 1 ? kIncidentKey : kIncidentsKey);
    // The payload lives on this stack and its output is read right after Send, so the answer has
    // to be filled in during the call.
    if (CEventBus* bus = GetEventBus()) bus->Send(kEventTextForKey, &request);
    CWideString text = request.output;
    // The count goes in before the marked text is translated. A count of 3 uses the plural key and
    // turns "##" into "3"; 0 takes the plural key too.
    text.Replace(kCountPlaceholder, CWideString::FromInt(summary.incidentCount).GetBuffer());
    if (Language* language = GetLanguage()) text = language->TranslateMarkedText(text);
    CWideString out;
    out.Assign(u"(");
    out.Append(text);
    out.Append(u")");
    return out;
}

void AlertMgr_WriteDistanceText(double miles, char* out, int32_t size) {
    if (out == nullptr || size <= 0) return;
    double value = miles;
    const char* unit;
    if (AlertMgr_UnitsAreKilometres()) {
        value *= kKilometresPerMile;
        unit = "km";
    } else {
        unit = value < kSingularBelow ? "mile" : "miles";
    }
    // Compared after conversion: 0.05 mile is 0.08 km and gives "< .1 km", 0.07 mile is 0.11 km
    // and gives "0.1 km". Negative distances also land in the short form.
    if (value < kShortBelow)
        std::snprintf(out, size_t(size), "< .1 %s", unit);
    else
        std::snprintf(out, size_t(size), "%.1f %s", value, unit);
}

// *out is written only on success, so a caller's preset value survives a failure. A sign is
// accepted; trailing characters, even a blank, are not.
bool AlertMgr_ParseWholeNumber(const char* text, int32_t* out) {
    if (text == nullptr) return false;
    while (*text == ' ' || *text == '\t')
        ++text;
    if (*text == 0) return false;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // The comparison with the int limits matters where long is wider than int; ERANGE covers
    // numbers that do not fit long itself.
    if (end == text || *end != 0 || errno == ERANGE || value < INT_MIN || value > INT_MAX) return false;
    *out = int32_t(value);
    return true;
}

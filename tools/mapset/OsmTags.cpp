/*
 * Turns the text of OSM tags into the numbers, flags and lists of a road link. Small parsers share
 * a few helpers that trim, take the first item of a list and read a leading decimal; they report
 * unusable text by false or 0 and do not throw. ReadOsmRoadKind comes first, and its result goes
 * into ReadOsmLinkTags, which fills the link's class, speeds, names, route numbers and access.
 * Physical limits take a separate path: ReadOsmWayAttributes collects them in metric units, and
 * ApplyOsmWayAttributes converts them to the truck record's units.
 */
#include "tools/mapset/OsmTags.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kKphPerMph = 1.609344;
constexpr double kKphPerKnot = 1.852;
constexpr double kKgPerTonne = 1000.0;
constexpr double kKgPerShortTon = 907.18474;
constexpr double kKgPerPound = 0.45359237;
constexpr double kCmPerMetre = 100.0;
constexpr double kCmPerFoot = 30.48;
constexpr double kCmPerInch = 2.54;
// The largest count that fits the uint8_t lane fields.
constexpr uint32_t kMaxLanes = 255;
// The largest value of the int16_t exit number.
constexpr uint32_t kMaxExitNumber = 32767;
constexpr size_t kMaxExitAffixBytes = 15;

// The code is a bit position in a lane's 16-bit mask, so it must stay below 16; 0 is reserved for
// an unknown value.
struct TurnValue {
    const char* text;
    uint8_t code;
};
// turn:lanes values and the turn codes of the route data they stand for (TurnCodes.h).
constexpr TurnValue kTurnValues[] = {
    {"through", 1},     {"none", 1},  {"merge_to_left", 1}, {"merge_to_right", 1},
    {"slight_left", 8}, {"left", 9},  {"sharp_left", 10},   {"reverse", 2},
    {"sharp_right", 6}, {"right", 5}, {"slight_right", 4},
};
// Link Truck's limits: one byte for length, width and height, 16 bits for weight in tens of pounds.
constexpr uint32_t kMaxByteLimit = 255;
// In tens of pounds this reaches 655350 pounds.
constexpr uint32_t kMaxWordLimit = 65535;
constexpr double kPoundsPerWeightUnit = 10.0;

// Speeds of the country forms ("FR:urban"); a country missing from a table takes its default.
constexpr uint16_t kUrbanKph = 50;
constexpr uint16_t kRuralKph = 90;
constexpr uint16_t kMotorwayKph = 130;
constexpr uint16_t kTrunkKph = 110;
constexpr uint16_t kLivingStreetKph = 20;
constexpr uint16_t kWalkKph = 5;
// Both values are rounded up, because ParseOsmSpeedLimitMph rounds down: 97 km/h is 60.27 mph and
// gives 60, while 96 would give 59.
constexpr uint16_t kGbSingleKph = 97; // 60 mph
constexpr uint16_t kGbDualKph = 113;  // 70 mph

struct CountrySpeed {
    const char* country;
    uint16_t kph;
};
constexpr CountrySpeed kRuralByCountry[] = {{"FR", 80}, {"DE", 100}, {"AT", 100}, {"CH", 80}, {"GB", 97}};
constexpr CountrySpeed kMotorwayByCountry[] = {
    {"CH", 120}, {"ES", 120}, {"GB", 113}, {"BE", 120}, {"NL", 100}};

// The ramp flag selects the form of the road; a link road keeps the class of the road it is named
// after.
struct HighwayClass {
    const char* highway;
    uint8_t roadClass;
    bool ramp;
};
constexpr HighwayClass kHighways[] = {
    {"motorway", OsmRoadClass::kMotorway, false},   {"motorway_link", OsmRoadClass::kMotorway, true},
    {"trunk", OsmRoadClass::kTrunk, false},         {"trunk_link", OsmRoadClass::kTrunk, true},
    {"primary", OsmRoadClass::kPrimary, false},     {"primary_link", OsmRoadClass::kPrimary, true},
    {"secondary", OsmRoadClass::kSecondary, false}, {"secondary_link", OsmRoadClass::kSecondary, true},
    {"tertiary", OsmRoadClass::kTertiary, false},   {"tertiary_link", OsmRoadClass::kTertiary, true},
    {"unclassified", OsmRoadClass::kLocal, false},  {"residential", OsmRoadClass::kLocal, false},
    {"living_street", OsmRoadClass::kLocal, false}, {"service", OsmRoadClass::kLocal, false},
    {"road", OsmRoadClass::kLocal, false},
};

// "official": only for the vehicles of an official designation (in practice those on public duty), not
// open to every car.
constexpr const char* kDenyingAccess[] = {"no",           "private",     "agricultural", "forestry",
                                          "emergency",    "military",    "psv",          "bus",
                                          "use_sidepath", "destination", "delivery",     "customers",
                                          "official"};

// Link Truck's route types of the hazardous-material tags.
constexpr uint8_t kOsmHazmatDesignated = 3;
constexpr uint8_t kOsmHazmatProhibited = 4;
constexpr uint8_t kOsmHazmatWaterProhibited = 6;

// A missing tag arrives as null and matches nothing.
bool Is(const char* value, const char* text) {
    return value && std::strcmp(value, text) == 0;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// "50; 30" gives "50"; a text without a semicolon is just trimmed.
std::string_view FirstOfList(std::string_view s) {
    const size_t semicolon = s.find(';');
    return Trim(semicolon == std::string_view::npos ? s : s.substr(0, semicolon));
}

// A decimal number at the start of the text ("3", "3.5", "3,5"); the rest of the text after it (blanks
// skipped) in `rest`. False when the text does not start with a digit.
bool ReadNumber(std::string_view s, double* value, std::string_view* rest) {
    size_t i = 0;
    double v = 0;
    // A sign or a leading point is not accepted, so the values read here are never negative.
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        v = v * 10 + (s[i] - '0');
    // A separator counts only with a digit behind it. "3,5 t" gives 3.5 and the rest "t"; "3."
    // gives 3 and leaves ".", which callers then reject as a unit.
    if (i + 1 < s.size() && (s[i] == '.' || s[i] == ',') && s[i + 1] >= '0' && s[i + 1] <= '9') {
        double scale = 0.1;
        for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, scale /= 10)
            v += (s[i] - '0') * scale;
    }
    *value = v;
    *rest = Trim(s.substr(i));
    return true;
}

uint16_t SpeedOfCountry(const CountrySpeed* table, size_t count, std::string_view country,
                        uint16_t fallback) {
    for (size_t i = 0; i < count; ++i)
        if (country == table[i].country) return table[i].kph;
    return fallback;
}

// "FR:urban", "DE:zone30", "GB:nsl_single": the speed the country's law gives the kind of road.
uint16_t CountrySpeedKph(std::string_view country, std::string_view kind) {
    // The kinds that ignore the country return the same speed for every prefix.
    if (kind == "urban") return kUrbanKph;
    if (kind == "rural")
        return SpeedOfCountry(kRuralByCountry, std::size(kRuralByCountry), country, kRuralKph);
    if (kind == "motorway")
        return SpeedOfCountry(kMotorwayByCountry, std::size(kMotorwayByCountry), country, kMotorwayKph);
    if (kind == "trunk" || kind == "expressway") return kTrunkKph;
    if (kind == "living_street") return kLivingStreetKph;
    if (kind == "walk") return kWalkKph;
    if (kind == "nsl_single") return kGbSingleKph;
    if (kind == "nsl_dual") return kGbDualKph;
    // The longer prefix is tried first. For "zone:30", the prefix "zone" would leave ":30", which
    // is not a number. The limit is tested before the cast to 16 bits.
    for (std::string_view zone : {"zone:", "zone"}) {
        if (kind.substr(0, zone.size()) != zone) continue;
        double v = 0;
        std::string_view rest;
        if (ReadNumber(kind.substr(zone.size()), &v, &rest) && rest.empty() && v <= kOsmMaxSpeedKph)
            return uint16_t(v);
    }
    return 0;
}

// Values outside the list count as permission, so an unusual access value leaves the road open.
bool Denies(const char* value) {
    if (!value) return false;
    for (const char* d : kDenyingAccess)
        if (std::strcmp(value, d) == 0) return true;
    return false;
}

// The first of the keys the way carries decides; none: allowed.
bool Allowed(const OsmTagSource& tags, std::initializer_list<const char*> keys) {
    // Callers list keys from the most specific to the most general: motor_vehicle=yes overrides
    // access=private, because access is not looked at any more.
    for (const char* key : keys)
        if (const char* v = tags.Get(key)) return !Denies(v);
    return true;
}

// As Allowed, for a bus: access=psv and access=bus deny every other vehicle but let it pass.
bool AllowedToBuses(const OsmTagSource& tags) {
    // "bus" and "psv" are in the denying list for the other vehicles, so they are let through here
    // by name.
    for (const char* key : {"bus", "psv", "motor_vehicle", "vehicle", "access"})
        if (const char* v = tags.Get(key))
            return !Denies(v) || std::strcmp(v, "psv") == 0 || std::strcmp(v, "bus") == 0;
    return true;
}

// Leaves the output untouched on failure. Text after the number makes the count invalid, and a
// fraction is cut: "2.5" gives 2.
bool ReadCount(const char* text, uint8_t* out) {
    if (!text) return false;
    double v = 0;
    std::string_view rest;
    if (!ReadNumber(FirstOfList(text), &v, &rest) || !rest.empty() || v < 1 || v > kMaxLanes) return false;
    *out = uint8_t(v);
    return true;
}

std::string CutName(std::string_view text) {
    return CutOsmText(text, kRoadMaxNameBytes);
}

// Route numbers of a data build take street-type words as prefix text, and no synonyms are read.
constexpr bool kBuildData = true;
constexpr int32_t kDefaultCountry = 1;

// Appends to the link's lists without clearing them. A ref that the coder cannot encode is kept as
// a name without a street type, so it is not lost. Both lists have a size limit, and entries
// beyond it are skipped. The report counts what was really added, not duplicates.
void AddRouteNumbers(const region::RouteCoder& coder, int32_t country, const char* refs, RoadLinkSpec* spec,
                     OsmRouteReport* report) {
    if (!refs) return;
    for (const std::string& ref : SplitOsmList(refs)) {
        region::RouteNumber value;
        if (!coder.TextToCode(value, ref.c_str(), country, true)) {
            const std::string name = CutName(ref);
            // An empty name is treated as already present, which keeps it out of the list.
            bool named = name.empty();
            for (const RoadName& n : spec->names)
                named = named || n.text == name;
            if (named || spec->names.size() >= kRoadMaxNames) continue;
            spec->names.push_back(RoadName{name, 0});
            if (report) ++report->refsKeptAsNames;
            continue;
        }
        if (spec->routeNumbers.size() >= kRoadMaxRouteNumbers) continue;
        RoadRouteNumber number;
        // The bounded length allows a prefix that fills its whole array without a terminating
        // zero.
        number.prefix.assign(value.prefix, strnlen(value.prefix, region::kRoutePrefixBytes));
        number.code = value.code;
        bool known = false;
        for (const RoadRouteNumber& r : spec->routeNumbers)
            known = known || r == number;
        if (known) continue;
        spec->routeNumbers.push_back(number);
        if (report) ++report->routeNumbers;
    }
}

// A posted limit converted to the data's whole units, rounded down so the stored limit never lets
// through a vehicle the sign forbids; a limit too small for one unit keeps 1 (0 would mean none).
template <typename T> T LimitInUnits(uint32_t value, double unitsPerValue, uint32_t most) {
    // Zero means no limit and must stay zero; the minimum of 1 below applies to real limits.
    if (value == 0) return 0;
    const double units = std::floor(double(value) * unitsPerValue);
    if (units < 1.0) return 1;
    // The value is capped before the cast, which would otherwise not hold it: 700 cm is 275 whole
    // inches and is stored as 255. Capping makes a limit stricter, not looser.
    return T(units > double(most) ? most : units);
}

} // namespace

namespace {

// The decimal number at the start of text; false when there is none or it passes 2^31 - 1.
bool LeadingNumber(std::string_view text, size_t* at, int32_t* out) {
    // Reading begins at *at, which moves past the digits, so the caller can go on from there.
    const size_t start = *at;
    int64_t v = 0;
    while (*at < text.size() && text[*at] >= '0' && text[*at] <= '9') {
        v = v * 10 + (text[*at] - '0');
        // Tested after each digit, which keeps the 64-bit sum far from overflow however long the
        // digit run is.
        if (v > INT32_MAX) return false;
        ++*at;
    }
    if (*at == start) return false;
    *out = int32_t(v);
    return true;
}

} // namespace

// Returns how many numbers were read, and an output is meaningful only if it is counted. "12-14"
// and "12 - 14" give 2. "12a-14" gives 1, since the dash must follow the number directly or after
// blanks, and "12-b" gives 1 as well.
int ParseOsmHouseNumber(std::string_view text, int32_t* first, int32_t* second) {
    size_t at = 0;
    while (at < text.size() && text[at] == ' ')
        ++at;
    if (!LeadingNumber(text, &at, first)) return 0;
    size_t dash = at;
    while (dash < text.size() && text[dash] == ' ')
        ++dash;
    if (dash < text.size() && text[dash] == '-') {
        size_t next = dash + 1;
        while (next < text.size() && text[next] == ' ')
            ++next;
        if (LeadingNumber(text, &next, second)) return 2;
    }
    return 1;
}

// An overlong code is refused, not cut, because a shortened postcode could be a different one. The
// output is empty after a failure.
bool ReadOsmPostcode(std::string_view text, std::string* out) {
    out->clear();
    const size_t a = text.find_first_not_of(' ');
    if (a == std::string_view::npos) return false;
    const size_t b = text.find_last_not_of(' ');
    const std::string_view trimmed = text.substr(a, b - a + 1);
    if (trimmed.size() > kRoadMaxPostcodeBytes) return false;
    // The cast makes bytes from 0x80 up compare as large values, so UTF-8 text passes even where
    // char is signed. A tab counts as a control character here and fails.
    for (char c : trimmed)
        if (uint8_t(c) < 0x20 || c == 0x7F) return false;
    out->assign(trimmed);
    return true;
}

std::string CutOsmText(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    size_t n = maxBytes;
    // Steps back while the first byte to be dropped is a UTF-8 continuation byte, so that no
    // character is split. With a limit of 5, "Mont\xC3\xA9" "e" would be cut inside the accented
    // letter and becomes "Mont".
    while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80)
        --n;
    return std::string(text.substr(0, n));
}

// Bars separate lanes and semicolons the turns of one lane, which are combined by OR.
// "left|through;right|" gives 512, 34 and 2: bit 9, then bits 1 and 5, then bit 1 for the empty
// last lane. One unknown value or too many lanes empties the whole result, since a partial list
// would assign turns to the wrong lanes.
bool ParseOsmTurnLanes(std::string_view text, std::vector<uint16_t>* lanes) {
    lanes->clear();
    while (true) {
        const size_t bar = text.find('|');
        std::string_view lane = text.substr(0, bar);
        uint16_t bits = 0;
        while (true) {
            const size_t semicolon = lane.find(';');
            const std::string_view value = Trim(lane.substr(0, semicolon));
            // A lane without a marking counts as through, so even an empty text yields one lane.
            uint8_t code = value.empty() ? 1 : 0;
            for (const TurnValue& t : kTurnValues)
                if (value == t.text) code = t.code;
            if (code == 0) {
                lanes->clear();
                return false;
            }
            bits |= uint16_t(1u << code);
            if (semicolon == std::string_view::npos) break;
            lane.remove_prefix(semicolon + 1);
        }
        lanes->push_back(bits);
        if (lanes->size() > kRoadMaxLanes) {
            lanes->clear();
            return false;
        }
        if (bar == std::string_view::npos) return true;
        text.remove_prefix(bar + 1);
    }
}

// Splits the first ref of the list around its first run of digits: "A 23b" gives prefix "A",
// number 23 and suffix "b". The outputs are written only on success.
bool ParseOsmExitRef(std::string_view text, int16_t* number, std::string* prefix, std::string* suffix) {
    const std::string_view ref = FirstOfList(text);
    size_t i = 0;
    while (i < ref.size() && !(ref[i] >= '0' && ref[i] <= '9'))
        ++i;
    if (i == ref.size()) return false;
    const std::string_view before = Trim(ref.substr(0, i));
    uint32_t n = 0;
    for (; i < ref.size() && ref[i] >= '0' && ref[i] <= '9'; ++i) {
        n = n * 10 + uint32_t(ref[i] - '0');
        // Checking after each digit also keeps n from wrapping on a long run of digits.
        if (n > kMaxExitNumber) return false;
    }
    const std::string_view after = Trim(ref.substr(i));
    if (before.size() > kMaxExitAffixBytes || after.size() > kMaxExitAffixBytes) return false;
    *number = int16_t(n);
    *prefix = std::string(before);
    *suffix = std::string(after);
    return true;
}

// Keeps order and duplicates but drops empty pieces: "A 6;; E 25" gives two entries.
std::vector<std::string> SplitOsmList(std::string_view text) {
    std::vector<std::string> out;
    while (true) {
        const size_t semicolon = text.find(';');
        const std::string_view piece = Trim(text.substr(0, semicolon));
        if (!piece.empty()) out.emplace_back(piece);
        if (semicolon == std::string_view::npos) return out;
        text.remove_prefix(semicolon + 1);
    }
}

OsmRoadKind ReadOsmRoadKind(const OsmTagSource& tags) {
    OsmRoadKind kind;
    if (Is(tags.Get("area"), "yes")) return kind; // a square or a car park drawn as a road's outline
    const char* highway = tags.Get("highway");
    // No early exit is needed, as a highway value occurs at most once in the table.
    for (const HighwayClass& h : kHighways) {
        if (!Is(highway, h.highway)) continue;
        kind.drivable = true;
        kind.roadClass = h.roadClass;
        kind.form = h.ramp ? RoadForm::kRamp : RoadForm::kPlain;
        // Motorway ramps have the motorway class too, so they are also one-way by default.
        kind.impliedOneway = h.roadClass == OsmRoadClass::kMotorway;
    }
    // Tested after the highway table so that a ferry overrides the form and the implied direction;
    // a class set by a highway tag remains.
    if (Is(tags.Get("route"), "ferry")) {
        kind.drivable = true;
        kind.form = RoadForm::kFerry;
        kind.impliedOneway = false;
    }
    if (!kind.drivable) return kind;
    const char* junction = tags.Get("junction");
    // Ramps and ferries keep their form even with a junction tag, because the link has room for
    // one form.
    if (kind.form == RoadForm::kPlain && (Is(junction, "roundabout") || Is(junction, "circular"))) {
        kind.form = RoadForm::kRoundabout;
        kind.impliedOneway = true;
    }
    return kind;
}

RoadDirection ReadOsmDirection(const char* oneway, bool impliedOneway) {
    if (Is(oneway, "yes") || Is(oneway, "true") || Is(oneway, "1")) return RoadDirection::kForward;
    if (Is(oneway, "-1") || Is(oneway, "reverse")) return RoadDirection::kBackward;
    // The implied direction applies only when the tag is missing. oneway=no on a motorway, like
    // any value not recognised above, gives both directions.
    if (oneway == nullptr && impliedOneway) return RoadDirection::kForward;
    return RoadDirection::kBoth;
}

// Returns 0 when the text gives no usable speed, including an unknown unit. "30 mph" is 48.28 and
// gives 48; "FR:rural" gives 80 from the country table.
uint16_t ParseOsmSpeedKph(std::string_view text) {
    const std::string_view s = FirstOfList(text);
    double v = 0;
    std::string_view unit;
    double kph = 0;
    if (ReadNumber(s, &v, &unit)) {
        if (unit.empty() || unit == "km/h" || unit == "kmh" || unit == "kph")
            kph = v;
        else if (unit == "mph")
            kph = v * kKphPerMph;
        else if (unit == "knots")
            kph = v * kKphPerKnot;
    } else if (s == "walk") {
        kph = kWalkKph;
    } else if (const size_t colon = s.find(':'); colon != std::string_view::npos) {
        kph = CountrySpeedKph(s.substr(0, colon), s.substr(colon + 1));
    }
    // The range is tested before rounding, so a huge number does not reach the conversion to 16
    // bits.
    return kph <= kOsmMaxSpeedKph ? uint16_t(std::lround(kph)) : 0;
}

uint8_t ParseOsmSpeedLimitMph(std::string_view text) {
    const std::string_view s = FirstOfList(text);
    if (s == "none") return kOsmNoSpeedLimit;
    double v = 0;
    std::string_view unit;
    // A value posted in mph is taken directly. Going through whole km/h would lose one: 30 mph
    // becomes 48 km/h, which is 29.83 mph and would be cut to 29.
    if (ReadNumber(s, &v, &unit) && unit == "mph")
        return v >= 1 && v < kOsmNoSpeedLimit ? uint8_t(v) : 0;
    // A hair of slack: 80 km/h is 49.7097 mph, and a km/h value that is a whole mph stays that mph.
    const double mph = ParseOsmSpeedKph(text) / kKphPerMph + 1e-9;
    return mph < kOsmNoSpeedLimit ? uint8_t(mph) : 0;
}

// Without a unit the number is in tonnes: "7.5" gives 7500. "10 st" is 9071.85 kg and gives 9072.
// The output is left alone on failure.
bool ParseOsmWeightKg(std::string_view text, uint32_t* kg) {
    double v = 0;
    std::string_view unit;
    if (!ReadNumber(FirstOfList(text), &v, &unit)) return false;
    if (unit.empty() || unit == "t")
        v *= kKgPerTonne;
    else if (unit == "st")
        v *= kKgPerShortTon;
    else if (unit == "lbs" || unit == "lb")
        v *= kKgPerPound;
    else if (unit != "kg")
        return false;
    // Anything below half a unit would round to 0, which LimitInUnits reads as no limit at all.
    if (v < 0.5 || v > kOsmMaxWeightKg) return false;
    *kg = uint32_t(std::lround(v));
    return true;
}

// Accepts metres (also without a unit), centimetres, decimal feet, and feet with inches. 12'6" is
// 365.76 plus 15.24 and gives 381. Centimetres need no factor, but their own branch keeps them
// from being rejected as unknown.
bool ParseOsmLengthCm(std::string_view text, uint32_t* cm) {
    double v = 0;
    std::string_view unit;
    if (!ReadNumber(FirstOfList(text), &v, &unit)) return false;
    if (unit.empty() || unit == "m") {
        v *= kCmPerMetre;
    } else if (unit == "cm") {
    } else if (unit == "ft") {
        v *= kCmPerFoot;
    } else if (unit[0] == '\'') {
        double inches = 0;
        std::string_view rest = Trim(unit.substr(1));
        if (!rest.empty()) {
            // Passing rest as both input and output works because the input view is taken by
            // value. After the inches exactly one double quote must remain.
            if (!ReadNumber(rest, &inches, &rest) || rest != "\"") return false;
        }
        v = v * kCmPerFoot + inches * kCmPerInch;
    } else {
        return false;
    }
    if (v < 0.5 || v > kOsmMaxLengthCm) return false;
    *cm = uint32_t(std::lround(v));
    return true;
}

// Each vehicle group is decided by its own chain of keys. With access=destination and
// motor_vehicle=yes, cars, trucks and buses get their bits, while the others are judged by access
// alone and do not.
uint16_t ReadOsmAccess(const OsmTagSource& tags) {
    uint16_t bits = 0;
    if (Allowed(tags, {"motorcar", "motor_vehicle", "vehicle", "access"})) bits |= kOsmAccessCars;
    if (Allowed(tags, {"hgv", "motor_vehicle", "vehicle", "access"})) bits |= kOsmAccessTrucks;
    if (AllowedToBuses(tags)) bits |= kOsmAccessBuses;
    if (Allowed(tags, {"access"})) bits |= kOsmAccessOthers;
    return bits;
}

// The report may be null, in which case nothing is counted; otherwise it must stay alive for as
// long as Read is called.
OsmRouteRefs::OsmRouteRefs(int32_t country, OsmRouteReport* report)
    : m_coder("", nullptr, kBuildData), m_country(country), m_report(report) {}

// Both tags feed the same lists, so a number found in both is stored once, and "ref" takes the
// places first when the limit is reached.
void OsmRouteRefs::Read(const OsmTagSource& tags, RoadLinkSpec* spec) const {
    AddRouteNumbers(m_coder, m_country, tags.Get("ref"), spec, m_report);
    AddRouteNumbers(m_coder, m_country, tags.Get("int_ref"), spec, m_report);
}

void ReadOsmLinkTags(const OsmTagSource& tags, const OsmRoadKind& kind, RoadLinkSpec* spec,
                     const OsmRouteRefs* refs) {
    spec->roadClass = kind.roadClass;
    spec->form = kind.form;
    spec->direction = ReadOsmDirection(tags.Get("oneway"), kind.impliedOneway);
    const char* maxspeed = tags.Get("maxspeed");
    spec->speedKph = maxspeed ? ParseOsmSpeedKph(maxspeed) : 0;
    spec->speedLimitMph = maxspeed ? ParseOsmSpeedLimitMph(maxspeed) : 0;
    // The name must be stored before the refs are read: refs that turn into names are compared
    // with it and go behind it.
    spec->names.clear();
    if (const char* name = tags.Get("name"); name && *name) spec->names.push_back(RoadName{CutName(name), 0});
    spec->routeNumbers.clear();
    if (refs == nullptr) {
        // Built on the first call that needs it and then shared, so the coder is not constructed
        // again for each link. It has no report.
        static const OsmRouteRefs kUncounted(kDefaultCountry);
        refs = &kUncounted;
    }
    refs->Read(tags, spec);
    spec->toll = Is(tags.Get("toll"), "yes");
    spec->access = ReadOsmAccess(tags);
}

// A tag that is missing or cannot be parsed leaves the field as the new struct has it. Turn lanes
// are kept as raw text here, not parsed.
OsmWayAttributes ReadOsmWayAttributes(const OsmTagSource& tags) {
    OsmWayAttributes a;
    const auto length = [&](const char* key, uint32_t* out) {
        if (const char* v = tags.Get(key)) ParseOsmLengthCm(v, out);
    };
    if (const char* v = tags.Get("maxweight")) ParseOsmWeightKg(v, &a.maxWeightKg);
    length("maxheight", &a.maxHeightCm);
    length("maxwidth", &a.maxWidthCm);
    length("maxlength", &a.maxLengthCm);
    const char* hazmat = tags.Get("hazmat");
    // The strictest tag is tested first: a general ban outranks the ban near water, and both
    // outrank a designated route.
    if (Is(hazmat, "no"))
        a.hazmatRouteType = kOsmHazmatProhibited;
    else if (Is(tags.Get("hazmat:water"), "no"))
        a.hazmatRouteType = kOsmHazmatWaterProhibited;
    else if (Is(hazmat, "designated"))
        a.hazmatRouteType = kOsmHazmatDesignated;
    ReadCount(tags.Get("lanes"), &a.lanes);
    ReadCount(tags.Get("lanes:forward"), &a.lanesForward);
    ReadCount(tags.Get("lanes:backward"), &a.lanesBackward);
    if (const char* v = tags.Get("destination")) a.destinations = SplitOsmList(v);
    if (const char* v = tags.Get("destination:ref")) a.destinationRefs = SplitOsmList(v);
    if (const char* v = tags.Get("turn:lanes")) a.turnLanes = v;
    if (const char* v = tags.Get("turn:lanes:forward")) a.turnLanesForward = v;
    if (const char* v = tags.Get("turn:lanes:backward")) a.turnLanesBackward = v;
    return a;
}

void ApplyOsmWayAttributes(const OsmWayAttributes& attributes, RoadLinkSpec* spec) {
    // Link Truck holds length in feet, width and height in inches, weight in tens of pounds. Lanes and
    // destination signs stay unmapped: lane markers are not lane counts, and a sign's text types cannot
    // be told from the tags alone.
    RoadTruckLimits& truck = spec->truck;
    // The factors are units per stored centimetre or kilogram. A height of 380 cm is 149.6 inches
    // and is stored as 149; a weight of 7500 kg, at 4.5359237 kg per unit, is stored as 1653. An
    // attribute of 0 stays 0, so untagged ways get no limit.
    truck.length = LimitInUnits<uint8_t>(attributes.maxLengthCm, 1.0 / kCmPerFoot, kMaxByteLimit);
    truck.width = LimitInUnits<uint8_t>(attributes.maxWidthCm, 1.0 / kCmPerInch, kMaxByteLimit);
    truck.height = LimitInUnits<uint8_t>(attributes.maxHeightCm, 1.0 / kCmPerInch, kMaxByteLimit);
    truck.routeType = attributes.hazmatRouteType;
    truck.weight = LimitInUnits<uint16_t>(attributes.maxWeightKg, 1.0 / (kKgPerPound * kPoundsPerWeightUnit),
                                          kMaxWordLimit);
}

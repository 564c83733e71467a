// The trip text: writing and reading a trip's header, its road speeds, its stops and their stop
// options, and the trip's own file.
#include "trip/TripFile.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "config/ConfigFileIo.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/TextCompare.h"
#include "trip/CTrip.h"
#include "trip/TripEnvironment.h"
#include "trip/TripRegions.h"
#include "trip/TripStopReader.h"
#include "trip/route/RouteCostParams.h"

namespace {

constexpr int32_t kRecordNameUnits = 32;
constexpr uint32_t kMemoLimit = 2048;      // characters of the memo written
constexpr uint32_t kTextValueLimit = 1000; // characters of the other text values written
constexpr uint32_t kStopOptionWidth = 4;
constexpr int32_t kSpeedValues = 2 * CTrip::kRoadClasses; // table 1, then table 2
constexpr uint32_t kJurisdictionKeyUnits = 2;             // the road-speed lines the reader takes
constexpr int32_t kCurrencyCan = 1;
constexpr int32_t kCurrencyUs = 0;
constexpr int32_t kHighwayOnly = 1;

using K = TripKeyKind;
namespace O = TripOption;

// Ties a key to a TripStop member by its byte offset and size, so the table-driven block reader
// and writer can reach the member without code of their own for it.
#define STOP_OPTION(key, field)                                                                              \
    MakeFieldTableEntry(key, static_cast<int32_t>(offsetof(TripStop, field)),                                \
                        static_cast<int32_t>(sizeof(TripStop::field)), kFieldInteger)

// The closing null ends the loop in IsFenceLine, so it has to stay last in each of these lists.
const char16_t* const kStopFences[] = {kTripStartKey, kTripVersionLine, kStopOptionStartKey, nullptr};
const char16_t* const kStopOptionFences[] = {kStopStartKey, kStopEndKey, kTripStartKey, kTripVersionLine,
                                             nullptr};
// A header, or a road-speed block, that runs into a stop block or the next trip has lost its end.
const char16_t* const kHeaderFences[] = {kStopStartKey, kStopEndKey, nullptr};
const char16_t* const kRoadSpeedFences[] = {kStopStartKey, kStopEndKey, kTripStartKey, kTripVersionLine,
                                            nullptr};

// Formats in narrow characters and widens them one by one. The text is cut at 31 characters plus
// the terminator, so out needs room for kRecordNameUnits units.
void RecordName(char16_t* out, int32_t index) {
    char narrow[kRecordNameUnits];
    std::snprintf(narrow, sizeof narrow, kStopRecordNameFormat, index);
    int32_t i = 0;
    for (; narrow[i] != 0 && i < kRecordNameUnits - 1; ++i)
        out[i] = static_cast<char16_t>(narrow[i]);
    out[i] = 0;
}

// The value of the line for the key ("key=value" or "key" alone), or null when the line has another key.
const char16_t* ValueOf(const char16_t* line, const char16_t* key) {
    // A prefix match alone is not enough: "RestrTrucksOnly=1" also starts with "RestrTrucks",
    // which comes first in the header table. The unit after the key decides: '=' or the end of the
    // line is a match, and the 'O' here is not. A bare key yields a pointer to the empty rest of
    // the line, so callers must test for null and not for empty text.
    if (!TripText_StartsWith(line, key)) return nullptr;
    const size_t n = std::char_traits<char16_t>::length(key);
    if (line[n] == 0) return line + n;
    return line[n] == u'=' ? line + n + 1 : nullptr;
}

bool IsFenceLine(const char16_t* line, const char16_t* const* fences) {
    for (; *fences; ++fences)
        if (ValueOf(line, *fences) != nullptr) return true;
    return false;
}

// Decimal as the block reader takes it: a sign, digits up to the first other character, clamped.
int32_t ParseDecimal(const char16_t* text) {
    while (*text == u' ' || *text == u'\t')
        ++text;
    int64_t value = 0;
    bool negative = false;
    if (*text == u'-' || *text == u'+') negative = *text++ == u'-';
    for (; *text >= u'0' && *text <= u'9'; ++text) {
        // The clamp sits inside the loop so that a long run of digits cannot overflow the 64-bit
        // value, which never exceeds ten times INT32_MAX plus 9. "-99999999999" gives -2147483647,
        // "12ab" gives 12, and text without digits gives 0.
        value = value * 10 + (*text - u'0');
        if (value > INT32_MAX) value = INT32_MAX;
    }
    return static_cast<int32_t>(negative ? -value : value);
}

// "||" in a stored value is a line break.
CWideString DecodedText(const char16_t* value) {
    CWideString text;
    text.Assign(value);
    text.ReplaceAll(u"||", u"\r\n", INT32_MAX);
    return text;
}

// Takes both letter cases although PutHexValues writes capitals only. The terminator is no digit
// either and gives -1, which DecodeHexValues relies on to stop at the end of a short text.
int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

// Exactly count pairs of hex digits; false for any other text.
bool DecodeHexValues(const char16_t* text, int32_t count, int32_t* out) {
    // With count 2, "1A2F" gives 26 and 47. "1A2" fails at the missing fourth digit and "1A2F0" at
    // the final length check. On failure out may be partly filled, so callers must not use it
    // then.
    for (int32_t i = 0; i < count; ++i) {
        const int high = HexDigit(text[2 * i]);
        if (high < 0) return false;
        const int low = HexDigit(text[2 * i + 1]);
        if (low < 0) return false;
        out[i] = high * 16 + low;
    }
    return text[2 * count] == 0;
}

// Writes each value as two hex digits with nothing between them, so 58 becomes "3A". The reader
// finds a value by its position alone, which is why a value outside the range is clamped to lowest
// or kMaxStoredValue and not left out.
void PutHexValues(TripTextWriter& out, const int32_t* values, int32_t count, int32_t lowest) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    for (int32_t i = 0; i < count; ++i) {
        // Every stored value is storable; a value that is not would shift every later one.
        int32_t v = values[i] < lowest ? lowest : values[i];
        if (v > CTrip::kMaxStoredValue) v = CTrip::kMaxStoredValue;
        const char16_t pair[2] = {kDigits[v >> 4], kDigits[v & 0xF]};
        out.Put(pair, 2);
    }
}

bool FoldedEqual(const char16_t* a, const char16_t* b) {
    const auto la = static_cast<int32_t>(std::char_traits<char16_t>::length(a));
    const auto lb = static_cast<int32_t>(std::char_traits<char16_t>::length(b));
    // Lengths are compared first, so a shorter text such as "CA" does not pass for "CAN".
    return la == lb && CompareWideFoldedCounted(a, la, b, lb) == 0;
}

// The default branch serves kM2MTime, the one other option the header table stores by name. A new
// named option needs a case here and in ParseOptionName, or it would be written and read as a time
// of day.
const char16_t* OptionName(int32_t id, int32_t value) {
    switch (id) {
    case O::kRouteType:
        return RouteTypeName(value);
    case O::kVehicleType:
        return VehicleTypeName(value);
    case O::kTollType:
        return TollTypeName(value);
    default:
        return TimeOfDayName(value);
    }
}

int32_t ParseOptionName(int32_t id, const char16_t* text) {
    switch (id) {
    case O::kRouteType:
        return ParseRouteType(text);
    case O::kVehicleType:
        return ParseVehicleType(text);
    case O::kTollType:
        return ParseTollType(text);
    default:
        return ParseTimeOfDay(text);
    }
}

// Writing and reading road speeds both look names up under this kind. It depends on an option that
// the header carries, so the header has to be read before the road-speed block.
int32_t JurisdictionKind(const CTrip& trip) {
    return trip.GetOption(O::kCountriesAsStates) ? TripRegionTables::kCountryKind
                                                 : TripRegionTables::kStateKind;
}

// The version and stamp lines a file was written with (empty when it has none), taken from the lines
// before its header; the reader is put back at its start.
void ReadFileIdentity(TripTextReader& in, CWideString* version, CWideString* stamp) {
    char16_t line[kTripHeaderLineUnits + 1];
    bool haveVersion = false;
    // Stops at the trip's start key, or at the end of the text when there is none.
    while (in.ReadLineW(line, kTripHeaderLineUnits + 1) != nullptr &&
           ValueOf(line, kTripStartKey) == nullptr) {
        const std::u16string_view text(line);
        const size_t at = text.find(kTripVersionLine);
        // The version key may stand anywhere in its line and the first such line counts. The stamp
        // key must open its line, and a later stamp line replaces an earlier one.
        if (!haveVersion && at != std::u16string_view::npos) {
            version->Assign(line + at + std::char_traits<char16_t>::length(kTripVersionLine));
            haveVersion = true;
        } else if (TripText_StartsWith(line, kTripStampLine)) {
            stamp->Assign(line + std::char_traits<char16_t>::length(kTripStampLine));
        }
    }
    // ReadText starts with the header and needs the text from its beginning again.
    in.Seek(0);
}

} // namespace

const FieldTableEntry StopOptionFieldTable[kStopOptionFieldCount] = {
    MakeFieldTableEntry(kStopOptionStartKey, 0, 0, kFieldBlockStart),
    STOP_OPTION(u"Cost", Cost),
    STOP_OPTION(u"Time", Time),
    STOP_OPTION(u"Loaded", Loaded),
    STOP_OPTION(u"OnDuty", OnDuty),
    MakeFieldTableEntry(kStopOptionEndKey, 0, 0, kFieldBlockEnd),
};
static_assert(sizeof(TripStop::Cost) == kStopOptionWidth && sizeof(TripStop::Time) == kStopOptionWidth,
              "the stop options are 32-bit numbers");

#undef STOP_OPTION

// Serves both directions: WriteHeader goes through it in this order, and ReadHeaderLine takes the
// first entry whose key matches, so lines may come in any order in a file. The meaning of the last
// column depends on the kind: an option id for options, a vehicle's row for speeds, and 0 where it
// is not used. Some kinds are only read, so their keys are accepted from a file but do not appear
// in a written one.
const TripHeaderKey TripHeaderTable[kTripHeaderKeyCount] = {
    {kTripStartKey, K::kStart, 0},
    {u"Memo", K::kMemo, 0},
    {u"DefaultTrip", K::kDefaultTrip, 0},
    {u"HasRoadSpeeds", K::kHasRoadSpeeds, 0},
    {u"HasStopOptions", K::kHasStopOptions, 0},
    {u"RouteType", K::kOptionName, O::kRouteType},
    {u"VehicleType", K::kOptionName, O::kVehicleType},
    {u"RoundTrip", K::kOption, O::kRoundTrip},
    {u"HubRouting", K::kOption, O::kHubRouting},
    {u"SeqType", K::kOption, O::kSeqType},
    {u"FavorAvoid", K::kOption, O::kFavorAvoid},
    {u"DistUnits", K::kOption, O::kDistUnits},
    {u"TakeABreak", K::kOption, O::kTakeABreak},
    {u"BreakTime", K::kOption, O::kBreakTime},
    {u"BreakWaitTime", K::kOption, O::kBreakWaitTime},
    {u"BorderWaitTime", K::kOption, O::kBorderWaitTime},
    {u"RestrTrucks", K::kOption, O::kRestrTrucks},
    {u"RestrTrucksOnly", K::kOption, O::kRestrTrucksOnly},
    {u"TranslateAlias", K::kOption, O::kTranslateAlias},
    {u"StateOrder", K::kOption, O::kStateOrder},
    {u"FerryMiles", K::kOption, O::kFerryMiles},
    {u"LoadedCost", K::kOption, O::kLoadedCost},
    {u"EmptyCost", K::kOption, O::kEmptyCost},
    {u"FirstStop", K::kOption, O::kFirstStop},
    {u"HazType", K::kOption, O::kHazType},
    {u"BordersOpen", K::kOption, O::kBordersOpen},
    {u"CongestionZonesOpen", K::kOption, O::kCongestionZonesOpen},
    {u"TollAvoid", K::kOption, O::kTollAvoid},
    {u"NationalNetwork", K::kOption, O::kNationalNetwork},
    {u"53FootRouting", K::kOption, O::kFiftyThreeFootRouting},
    {u"AccessRule", K::kOption, O::kAccessRule},
    {u"CountriesAsStates", K::kOption, O::kCountriesAsStates},
    {u"ScenicRoute", K::kOption, O::kScenicRoute},
    {u"PropaneRestricted", K::kOption, O::kPropaneRestricted},
    {u"TollAdjust", K::kOption, O::kTollAdjust},
    {u"UrbanAdjust", K::kIgnored, 0},
    {u"ScenicAdjust", K::kIgnored, 0},
    {u"TollType", K::kOptionName, O::kTollType},
    {u"TollDiscounts", K::kOption, O::kTollDiscounts},
    {u"M2MRouting", K::kOption, O::kM2MRouting},
    {u"M2MTime", K::kOptionName, O::kM2MTime},
    {u"Length", K::kOption, O::kLength},
    {u"Width", K::kOption, O::kWidth},
    {u"Height", K::kOption, O::kHeight},
    {u"Weight", K::kOption, O::kWeight},
    {u"WeightPerAxle", K::kOption, O::kWeightPerAxle},
    {u"UseHighwayOnly", K::kOption, O::kUseHighwayOnly},
    {u"TollClosed", K::kOption, O::kTollClosed},
    {u"FerryClosed", K::kOption, O::kFerryClosed},
    {u"RVHeightRestr", K::kOption, O::kRVHeightRestr},
    {u"RoadWeightAdjust", K::kWeights, 0},
    {u"DefAutoRoadSpeeds", K::kSpeeds, 0},
    {u"DefVanRoadSpeeds", K::kSpeeds, 1},
    {u"DefRVRoadSpeeds", K::kSpeeds, 2},
    {u"DefTruckRoadSpeeds", K::kSpeeds, 3},
    {u"DefBusRoadSpeeds", K::kSpeeds, 4},
    {u"DefTruckEditRoadSpeeds", K::kSpeeds, 5},
    {u"DefMotorcycleRoadSpeeds", K::kSpeeds, 6},
    {u"DefBicycleRoadSpeeds", K::kSpeeds, 7},
    {u"DefWalkingRoadSpeeds", K::kSpeeds, 8},
    {u"DefCrowRoadSpeeds", K::kSpeeds, 9},
    {u"DefCarpoolSpeeds", K::kReadSpeeds, 10},
    {u"DefTaxiSpeeds", K::kReadSpeeds, 11},
    {u"DefRoadSpeeds", K::kCurrentSpeeds, 0},
    {u"RoutePreference", K::kRoutePreference, 0},
    {u"VehicleProfile", K::kVehicleProfile, 0},
    {u"RptCurrency", K::kCurrency, O::kRptCurrency},
    {u"RptConvRate", K::kConvRate, O::kRptConvRate},
    {u"Units", K::kOption, O::kUnits},
    {u"OversizePermit", K::kOption, O::kOversizePermit},
    {u"NumAxles", K::kOption, O::kNumAxles},
    {u"LCV", K::kOption, O::kLCV},
    {u"CountryAbrev", K::kOption, O::kCountryAbrev},
    {u"FuelUnit", K::kOption, O::kFuelUnit},
    {u"FuelCost", K::kOption, O::kFuelCost},
    {u"MaintenenceCostLoaded", K::kOption, O::kMaintenenceCostLoaded},
    {u"MaintenenceCostEmpty", K::kOption, O::kMaintenenceCostEmpty},
    {u"CostTimeLoaded", K::kOption, O::kCostTimeLoaded},
    {u"CostTimeEmpty", K::kOption, O::kCostTimeEmpty},
    {u"GreenHouseGas", K::kOption, O::kGreenHouseGas},
    {u"MPGCostLoaded", K::kOption, O::kMPGCostLoaded},
    {u"MPGCostEmpty", K::kOption, O::kMPGCostEmpty},
    {kTripEndKey, K::kEnd, 0},
};

void TripFile_WriteStopOptions(TripTextWriter& out, const TripStop& stop, const char16_t* name) {
    FieldTable_WriteBlock(StopOptionFieldTable, &out, &stop, name);
}

int32_t TripFile_ReadStopOptions(TripTextReader& in, TripStop* stop) {
    return TripText_ReadBlock(StopOptionFieldTable, in, stop, kStopOptionFences, kTripStopLineUnits);
}

int32_t TripFile_ReadStop(TripTextReader& in, StopRecord* stop) {
    // ReadStops passes the same record for one stop after another, so it is reset before each
    // block and values of the previous stop do not carry over.
    ResetStopRecord(stop);
    return TripText_ReadBlock(StopRecordFieldTable, in, stop, kStopFences, kTripStopLineUnits);
}

// ---- writing ----

int CTrip::WriteText(TripTextWriter& out) {
    // Writes the identity lines first, then the header, the road speeds if the trip has its own,
    // and the stops. LoadFromFile compares the two identity lines with the installed data to
    // decide whether the stops must be snapped again.
    const TripEnvironment& environment = Trip_GetEnvironment();
    out.Put(kTripVersionLine);
    // The returned string is a temporary that lives until the end of this statement, so its buffer
    // may be passed to Put but must not be kept. Without a function, or with an empty answer, the
    // line holds the key alone.
    if (environment.dataVersion) out.Put(environment.dataVersion().GetBuffer());
    out.PutLineEnd();
    out.Put(kTripStampLine);
    if (environment.dataStamp) out.Put(environment.dataStamp().GetBuffer());
    out.PutLineEnd();
    WriteHeader(out);
    out.PutLineEnd();
    // The same test sets HasRoadSpeeds in the header. The two have to agree, because ReadText
    // looks for this block only when that flag is set.
    if (HasJurisdictionSpeeds()) WriteRoadSpeeds(out);
    // A trip without stops still gets a stop end line. It is a fence for the header and road-speed
    // readers, so a block that has lost its own end stops here.
    if (GetStopCount() == 0) {
        out.PutKey(kStopEndKey);
        out.PutLineEnd();
    }
    for (int32_t i = 0; i < GetStopCount(); ++i) {
        const TripStop* stop = GetStop(i);
        // The name is made from the slot index, so a skipped slot leaves a gap: with slot 1 empty,
        // the records are named from 0 and 2.
        if (stop == nullptr) continue;
        char16_t name[kRecordNameUnits];
        RecordName(name, i);
        FieldTable_WriteBlock(StopRecordFieldTable, &out, &stop->stop, name);
        out.PutLineEnd();
        // The options must directly follow their stop, since ReadStops reads one option block
        // after each stop before it goes on to the next.
        TripFile_WriteStopOptions(out, *stop, name);
        out.PutLineEnd();
    }
    return out.Ok() ? 1 : 0;
}

void CTrip::WriteHeader(TripTextWriter& out) {
    for (const TripHeaderKey& k : TripHeaderTable) {
        switch (k.kind) {
        case K::kStart:
            out.PutKeyValue(k.key, m_fileName.GetBuffer(), kTripHeaderLineUnits, kTripHeaderLineUnits);
            break;
        case K::kEnd:
            out.PutKey(k.key);
            break;
        case K::kMemo:
            out.PutKeyValue(k.key, m_memo.GetBuffer(), kMemoLimit, kTripHeaderLineUnits);
            break;
        case K::kDefaultTrip:
            out.PutKeyValue(k.key, m_defaultTrip.GetBuffer(), kTextValueLimit, kTripHeaderLineUnits);
            break;
        case K::kHasRoadSpeeds:
            out.PutKeyInteger(k.key, HasJurisdictionSpeeds() ? 1 : 0);
            break;
        case K::kHasStopOptions:
            // WriteText writes an option block for each stop it writes, so the flag is fixed. On
            // reading, a 0 or a missing line makes ReadStops skip the option blocks and leave the
            // defaults in place.
            out.PutKeyInteger(k.key, 1);
            break;
        case K::kOption:
        case K::kConvRate:
            out.PutKeyInteger(k.key, GetOption(k.arg));
            break;
        case K::kOptionName:
            out.PutKeyValue(k.key, OptionName(k.arg, GetOption(k.arg)), kTextValueLimit,
                            kTripHeaderLineUnits);
            break;
        case K::kCurrency:
            // Any value other than kCurrencyCan goes out as "US", just as reading takes any text
            // but "CAN" for US.
            out.PutKeyValue(k.key, GetOption(k.arg) == kCurrencyCan ? u"CAN" : u"US", kTextValueLimit,
                            kTripHeaderLineUnits);
            break;
        case K::kWeights:
            out.Put(k.key);
            out.Put(u"=");
            PutHexValues(out, m_roadWeights, kRoadClasses, kMinWeight);
            out.PutLineEnd();
            break;
        case K::kSpeeds:
            out.Put(k.key);
            out.Put(u"=");
            // Both tables share one line, first all classes of table 1, then all of table 2. The
            // reader splits the decoded values at kRoadClasses, so the order and the count must
            // stay the same on both sides.
            PutHexValues(out, m_roadSpeeds1[k.arg], kRoadClasses, kMinSpeed);
            PutHexValues(out, m_roadSpeeds2[k.arg], kRoadClasses, kMinSpeed);
            out.PutLineEnd();
            break;
        default:
            // Keys that are only read.
            break;
        }
    }
}

int32_t CTrip::MakeRoadSpeedKeys(CDynArray<RoadSpeedKey>& keys) const {
    keys.SetCount(0);
    const TripRegionTables* regions = Trip_GetRegionTables();
    // Without region tables there are no names to write, so WriteRoadSpeeds then puts out just the
    // start and end lines.
    if (regions == nullptr) return 0;
    const int32_t kind = JurisdictionKind(*this);
    for (int32_t i = 0; i < m_jurisdictionCount; ++i) {
        RoadSpeedKey key{};
        if (!regions->JurisdictionName(i, kind, key.name, sizeof key.name)) continue;
        // The row is looked up from the name, the way ReadRoadSpeeds does it, and not taken from
        // i. If the name of entry 7 leads back to row 3, the speeds of row 3 are written under it,
        // which is the row a reader will fill from that line.
        key.row = regions->JurisdictionIndex(regions->FindJurisdiction(key.name, kind, kind), kind);
        // A text that does not lead back to a row could not be read back: it gets no line.
        if (key.row < 0 || key.row >= m_jurisdictionCount) continue;
        keys.Append(key);
    }
    return static_cast<int32_t>(keys.Count());
}

void CTrip::WriteRoadSpeeds(TripTextWriter& out) {
    out.PutKeyValue(kRoadSpeedsStartKey, u"", 0, kTripHeaderLineUnits);
    CDynArray<RoadSpeedKey> keys;
    MakeRoadSpeedKeys(keys);
    for (uint32_t i = 0; i < keys.Count(); ++i) {
        const RoadSpeedKey& key = keys[i];
        out.PutNarrow(key.name);
        out.Put(u"=");
        PutHexValues(out, JurisdictionSpeedRow(0, key.row), kRoadClasses, kMinSpeed);
        PutHexValues(out, JurisdictionSpeedRow(1, key.row), kRoadClasses, kMinSpeed);
        out.PutLineEnd();
    }
    out.PutKey(kRoadSpeedsEndKey);
}

int CTrip::SaveToFile() {
    // The save name goes before the trip's file name. LoadFromFile chooses in the same way, so
    // both work on the same file.
    const CWideString& path = m_saveFileName.IsEmpty() ? m_fileName : m_saveFileName;
    if (path.IsEmpty()) return 0;
    TripTextWriter text;
    CDynArray<uint8_t> bytes;
    // The whole text is built and converted in memory before the disk is touched, so a failure
    // here leaves the existing file as it was.
    if (!WriteText(text) || !text.ToFileBytes(bytes)) return 0;
    // The file goes to a temporary file first and is renamed into place: a failed save keeps the old one.
    return ConfigFileIo::Replace(path.GetNarrowText(), reinterpret_cast<const char*>(bytes.Data()),
                                 bytes.Count());
}

// ---- reading ----

int CTrip::ReadHeader(TripTextReader& in, int* readRoadSpeeds, int* readStopOptions) {
    *readRoadSpeeds = 0;
    *readStopOptions = 0;
    char16_t line[kTripHeaderLineUnits + 1];
    bool started = false;
    for (;;) {
        // The position before the line is kept so that a line belonging to the next block can be
        // handed back. After a fence the reader stands in front of the stop, and ReadStops can
        // still read it although the header was incomplete.
        const uint32_t before = in.Tell();
        // A return of 0 does not undo anything: the options stored from earlier lines stay in the
        // trip.
        if (in.ReadLineW(line, kTripHeaderLineUnits + 1) == nullptr) return 0;
        if (IsFenceLine(line, kHeaderFences)) {
            in.Seek(before);
            return 0;
        }
        if (const char16_t* name = ValueOf(line, kTripStartKey)) {
            if (started) {
                // The next trip's header: left for the next read.
                in.Seek(before);
                return 0;
            }
            started = true;
            // A name the trip already has is kept, so loading a file does not rename the trip to
            // what the text says.
            if (m_fileName.IsEmpty()) m_fileName = DecodedText(name);
            continue;
        }
        // Lines in front of the start key, such as the version and stamp lines, are passed over.
        if (!started) continue;
        if (ValueOf(line, kTripEndKey)) return 1;
        ReadHeaderLine(line, readRoadSpeeds, readStopOptions);
    }
}

void CTrip::ReadHeaderLine(const char16_t* line, int* readRoadSpeeds, int* readStopOptions) {
    const TripHeaderKey* key = nullptr;
    const char16_t* v = nullptr;
    for (const TripHeaderKey& k : TripHeaderTable) {
        v = ValueOf(line, k.key);
        if (v) {
            key = &k;
            break;
        }
    }
    // Unknown keys are ignored and not counted as bad values.
    if (key == nullptr) return;
    int32_t values[kSpeedValues];
    switch (key->kind) {
    case K::kMemo:
        m_memo = DecodedText(v);
        break;
    case K::kDefaultTrip:
        m_defaultTrip = DecodedText(v);
        break;
    case K::kHasRoadSpeeds:
        *readRoadSpeeds = ParseDecimal(v) != 0;
        break;
    case K::kHasStopOptions:
        *readStopOptions = ParseDecimal(v) != 0;
        break;
    case K::kOption:
        StoreOption(key->arg, ParseDecimal(v));
        break;
    case K::kOptionName:
        StoreOption(key->arg, ParseOptionName(key->arg, v));
        break;
    case K::kRoutePreference:
        // RoutePreference and VehicleProfile store into the same options as RouteType and
        // VehicleType. When a header holds both forms, the later line is stored last.
        StoreOption(O::kRouteType, ParseRouteType(v, true));
        break;
    case K::kVehicleProfile:
        StoreOption(O::kVehicleType, ParseVehicleType(v));
        break;
    case K::kCurrency:
        StoreOption(key->arg, FoldedEqual(v, u"CAN") ? kCurrencyCan : kCurrencyUs);
        break;
    case K::kConvRate:
        StoreOption(key->arg, ParseConvRate(v));
        break;
    case K::kWeights:
        // StoreWeights runs only after a complete decode, since values is otherwise not fully set.
        // ReadText adds the count of refused lines to its report.
        if (!DecodeHexValues(v, kRoadClasses, values) || !StoreWeights(values)) ++m_readBadValues;
        break;
    case K::kSpeeds:
    case K::kReadSpeeds:
    case K::kCurrentSpeeds: {
        // DefRoadSpeeds names no vehicle and goes to the one set at this moment, so a VehicleType
        // line has to come before it in the file to have an effect on it.
        const int32_t vehicle = key->kind == K::kCurrentSpeeds ? GetOption(O::kVehicleType) : key->arg;
        if (!DecodeHexValues(v, kSpeedValues, values) ||
            !StoreSpeedRows(vehicle, values, values + kRoadClasses))
            ++m_readBadValues;
        break;
    }
    default:
        break;
    }
}

int CTrip::ReadRoadSpeeds(TripTextReader& in, TripReadReport* report) {
    // Fresh tables, filled with the vehicle's speeds, for the rows the block gives.
    FreeJurisdictionSpeeds();
    // Rows that the block leaves out, or gives with bad values, keep the speeds filled in here.
    AllocJurisdictionSpeeds();
    const TripRegionTables* regions = Trip_GetRegionTables();
    const int32_t kind = JurisdictionKind(*this);
    char16_t line[kTripHeaderLineUnits + 1];
    bool started = false;
    for (;;) {
        const uint32_t before = in.Tell();
        if (in.ReadLineW(line, kTripHeaderLineUnits + 1) == nullptr) return 0;
        // The end line may be missing. The fence is handed back so that the stop or trip behind it
        // is still read.
        if (IsFenceLine(line, kRoadSpeedFences)) {
            in.Seek(before);
            return 0;
        }
        if (ValueOf(line, kRoadSpeedsStartKey)) {
            started = true;
            continue;
        }
        // An end line without a start line gives 0. ReadText does not look at this result and goes
        // on to the stops either way.
        if (ValueOf(line, kRoadSpeedsEndKey)) return started ? 1 : 0;
        // A speed line is a key of two units, then '=' and the hex digits. Without region tables
        // no row can be found, but the loop goes on so that the reader still ends up behind the
        // block.
        if (!started || line[kJurisdictionKeyUnits] != u'=' || regions == nullptr) continue;
        // The lookup takes narrow text. Units outside ASCII become '?' so that the cast cannot
        // turn them into some other letter.
        const char key[] = {static_cast<char>(line[0] < 0x80 ? line[0] : '?'),
                            static_cast<char>(line[1] < 0x80 ? line[1] : '?'), 0};
        const int32_t row = regions->JurisdictionIndex(regions->FindJurisdiction(key, kind, kind), kind);
        int32_t* row1 = JurisdictionSpeedRow(0, row);
        int32_t* row2 = JurisdictionSpeedRow(1, row);
        // A key that leads to no row is skipped without being counted as a bad value.
        if (row1 == nullptr || row2 == nullptr) continue;
        int32_t values[kSpeedValues];
        bool storable = DecodeHexValues(line + kJurisdictionKeyUnits + 1, kSpeedValues, values);
        // All values of both tables are checked before either row is touched, so one bad value
        // rejects the line as a whole and no row is left half replaced.
        for (int32_t i = 0; storable && i < kSpeedValues; ++i)
            storable = IsStorableValue(kRoadSpeed1Kind, values[i]);
        if (!storable) {
            if (report) ++report->badSpeedValues;
            continue;
        }
        std::memcpy(row1, values, sizeof(int32_t) * kRoadClasses);
        std::memcpy(row2, values + kRoadClasses, sizeof(int32_t) * kRoadClasses);
    }
}

// Reads in a fixed order: header, road speeds, stops. The header decides whether the other two
// have extra blocks, which kind of jurisdiction the speeds are keyed by and which network the
// stops are snapped to. The report is reset on entry, and a local one stands in when the caller
// passes null.
int CTrip::ReadText(TripTextReader& in, bool resnap, TripReadReport* report) {
    TripReadReport local;
    TripReadReport& r = report ? *report : local;
    r = TripReadReport();
    // The reader's count runs on over several trips in one text, so the report takes the
    // difference and covers this trip alone.
    const uint32_t cutBefore = in.CutLines();
    m_readBadValues = 0;
    // Has to be taken before ReadHeader, which may overwrite the option.
    const int32_t highwayBefore = GetOption(O::kUseHighwayOnly);
    int readRoadSpeeds = 0;
    int readStopOptions = 0;
    r.headerComplete = ReadHeader(in, &readRoadSpeeds, &readStopOptions) == 1;
    // Stops snapped for the other network would not lie on the roads the trip now uses.
    if (GetOption(O::kUseHighwayOnly) != highwayBefore) resnap = true;
    r.resnapped = resnap;
    if (m_costParams)
        m_costParams->SetVehicleAndRoute(static_cast<uint32_t>(GetOption(O::kVehicleType)),
                                         static_cast<uint32_t>(GetOption(O::kRouteType)), false);
    if (readRoadSpeeds) ReadRoadSpeeds(in, &r);
    // The old stops go even when the header was incomplete, so a failed read does not leave the
    // trip with its former stops.
    m_stops.Clear();
    ReadStops(in, readStopOptions != 0, resnap, r);
    RenumberStops();
    // The stops are new, so an earlier route no longer belongs to them: the trip is marked as not
    // routed and both stops and route as changed.
    m_routed = 0;
    m_stopsChanged = 1;
    m_routeChanged = 1;
    ClearDirectionsBuilt();
    r.badSpeedValues += m_readBadValues;
    r.cutLines = in.CutLines() - cutBefore;
    // Partial success counts: a text whose header has lost its end but that gives two stops
    // returns 1, with headerComplete false in the report.
    return r.headerComplete || r.stopsRead > 0 ? 1 : 0;
}

void CTrip::ReadStops(TripTextReader& in, bool withOptions, bool resnap, TripReadReport& report) {
    const bool highwayOnly = GetOption(O::kUseHighwayOnly) == kHighwayOnly;
    StopRecord record;
    bool snapped = false;
    // One record is used for all stops, and its contents are copied into a new TripStop before the
    // next pass overwrites it.
    while (StopRecord_ReadSnapped(in, &record, resnap, highwayOnly, &snapped)) {
        if (snapped) ++report.stopsSnapped;
        TripStop* stop = HeapNew<TripStop>();
        if (stop == nullptr) return;
        // The order matters: defaults first, then the record over them, then the options. A stop
        // without an option block thus keeps the default options.
        GetNewStopDefaults(stop);
        StopRecord_Copy(&stop->stop, &record);
        // A missing block is counted and the stop is kept.
        if (withOptions && !TripFile_ReadStopOptions(in, stop)) ++report.stopOptionBlocksMissing;
        const int32_t count = GetStopCount();
        int32_t at = record.Sequence;
        // A Sequence past the stops read so far would leave empty slots: the stop goes to the end.
        if (at > count) ++report.sequenceGaps;
        // With 2 stops read so far, Sequence 1 or 2 is passed on as the position, while 5 is
        // counted as a gap and becomes -1, the end. Sequence 0 also goes to the end, without being
        // counted.
        if (at == 0 || at > count) at = -1;
        if (!AdoptStop(stop, at)) return;
        ++report.stopsRead;
    }
}

int CTrip::LoadFromFile(TripReadReport* report) {
    TripReadReport local;
    TripReadReport& r = report ? *report : local;
    // Reset here as well as in ReadText, so that the early returns below do not leave results of a
    // former load in the caller's report.
    r = TripReadReport();
    const CWideString& path = m_saveFileName.IsEmpty() ? m_fileName : m_saveFileName;
    TripTextReader in;
    // An empty path or a file that does not load returns 0 before anything in the trip is changed.
    if (path.IsEmpty() || in.LoadFile(path) != TripTextReader::kLoaded) return 0;
    if (!in.HadByteOrderMark()) {
        // Not a text this program wrote: its bytes are not taken for trip text.
        r.noByteOrderMark = true;
        return 0;
    }
    CWideString version;
    CWideString stamp;
    ReadFileIdentity(in, &version, &stamp);
    const TripEnvironment& environment = Trip_GetEnvironment();
    const CWideString installed = environment.dataVersion ? environment.dataVersion() : CWideString();
    const CWideString current = environment.dataStamp ? environment.dataStamp() : CWideString();
    // Each file carries the stamp it was written against, so every file read after a map update is
    // snapped again, not only the first one that notices the change.
    const bool resnap = !version.Equals(installed) || !stamp.Equals(current);
    return ReadText(in, resnap, &r);
}

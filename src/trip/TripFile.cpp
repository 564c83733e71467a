// The trip text: writing and reading a trip's header, its stops and their stop options.
#include "trip/TripFile.h"

#include <cstddef>
#include <cstdio>

#include "dqorutil/CHeap.h"
#include "trip/CTrip.h"
#include "trip/TripEnvironment.h"

namespace {

constexpr int32_t kRecordNameUnits = 32;
constexpr uint32_t kMemoLimit = 2048;      // characters of the memo written
constexpr uint32_t kTextValueLimit = 1000; // characters of the other text values written
constexpr uint32_t kStopOptionWidth = 4;

#define STOP_OPTION(key, field)                                                                              \
    MakeFieldTableEntry(key, static_cast<int32_t>(offsetof(TripStop, field)),                                \
                        static_cast<int32_t>(sizeof(TripStop::field)), kFieldInteger)

const char16_t* const kStopFences[] = {kTripStartKey, kTripVersionLine, kStopOptionStartKey, nullptr};
const char16_t* const kStopOptionFences[] = {kStopStartKey, kStopEndKey, kTripStartKey, kTripVersionLine,
                                             nullptr};
// A header that runs into a stop block has lost its end.
const char16_t* const kHeaderFences[] = {kStopStartKey, kStopEndKey, nullptr};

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
    if (!TripText_StartsWith(line, key)) return nullptr;
    const size_t n = std::char_traits<char16_t>::length(key);
    if (line[n] == 0) return line + n;
    return line[n] == u'=' ? line + n + 1 : nullptr;
}

int32_t ParseDecimal(const char16_t* text) {
    int64_t value = 0;
    bool negative = false;
    if (*text == u'-' || *text == u'+') negative = *text++ == u'-';
    for (; *text >= u'0' && *text <= u'9'; ++text) {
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

bool IsFenceLine(const char16_t* line, const char16_t* const* fences) {
    for (; *fences; ++fences)
        if (ValueOf(line, *fences) != nullptr) return true;
    return false;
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

void TripFile_WriteStopOptions(TripTextWriter& out, const TripStop& stop, const char16_t* name) {
    FieldTable_WriteBlock(StopOptionFieldTable, &out, &stop, name);
}

int32_t TripFile_ReadStopOptions(TripTextReader& in, TripStop* stop) {
    return TripText_ReadBlock(StopOptionFieldTable, in, stop, kStopOptionFences, kTripStopLineUnits);
}

int32_t TripFile_ReadStop(TripTextReader& in, StopRecord* stop) {
    ResetStopRecord(stop);
    return TripText_ReadBlock(StopRecordFieldTable, in, stop, kStopFences, kTripStopLineUnits);
}

// ---- writing ----

int CTrip::WriteText(TripTextWriter& out) {
    out.Put(kTripVersionLine);
    out.Put(Trip_GetEnvironment().dataVersion().GetBuffer());
    out.PutLineEnd();
    WriteHeader(out);
    out.PutLineEnd();
    if (GetStopCount() == 0) {
        out.PutKey(kStopEndKey);
        out.PutLineEnd();
    }
    for (int32_t i = 0; i < GetStopCount(); ++i) {
        const TripStop* stop = GetStop(i);
        if (stop == nullptr) continue;
        char16_t name[kRecordNameUnits];
        RecordName(name, i);
        FieldTable_WriteBlock(StopRecordFieldTable, &out, &stop->stop, name);
        out.PutLineEnd();
        TripFile_WriteStopOptions(out, *stop, name);
        out.PutLineEnd();
    }
    return out.Ok() ? 1 : 0;
}

void CTrip::WriteHeader(TripTextWriter& out) {
    out.PutKeyValue(kTripStartKey, m_fileName.GetBuffer(), kTripHeaderLineUnits, kTripHeaderLineUnits);
    out.PutKeyValue(u"Memo", m_memo.GetBuffer(), kMemoLimit, kTripHeaderLineUnits);
    out.PutKeyValue(u"DefaultTrip", m_defaultTrip.GetBuffer(), kTextValueLimit, kTripHeaderLineUnits);
    out.PutKeyInteger(u"HasRoadSpeeds", HasJurisdictionSpeeds() ? 1 : 0);
    out.PutKeyInteger(u"HasStopOptions", 1);
    out.PutKey(kTripEndKey);
}

// ---- reading ----

int CTrip::ReadHeader(TripTextReader& in, int* readRoadSpeeds, int* readStopOptions) {
    *readRoadSpeeds = 0;
    *readStopOptions = 0;
    char16_t line[kTripHeaderLineUnits + 1];
    bool started = false;
    for (;;) {
        const uint32_t before = in.Tell();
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
            if (m_fileName.IsEmpty()) m_fileName = DecodedText(name);
            continue;
        }
        if (!started) continue;
        if (ValueOf(line, kTripEndKey)) return 1;
        ReadHeaderLine(line, readRoadSpeeds, readStopOptions);
    }
}

void CTrip::ReadHeaderLine(const char16_t* line, int* readRoadSpeeds, int* readStopOptions) {
    if (const char16_t* v = ValueOf(line, u"Memo")) {
        m_memo = DecodedText(v);
    } else if (const char16_t* v = ValueOf(line, u"DefaultTrip")) {
        m_defaultTrip = DecodedText(v);
    } else if (const char16_t* v = ValueOf(line, u"HasRoadSpeeds")) {
        *readRoadSpeeds = ParseDecimal(v) != 0;
    } else if (const char16_t* v = ValueOf(line, u"HasStopOptions")) {
        *readStopOptions = ParseDecimal(v) != 0;
    }
}

int CTrip::ReadText(TripTextReader& in, bool resnap, TripReadReport* report) {
    TripReadReport local;
    TripReadReport& r = report ? *report : local;
    r = TripReadReport();
    r.resnapped = resnap;
    const uint32_t cutBefore = in.CutLines();
    int readRoadSpeeds = 0;
    int readStopOptions = 0;
    r.headerComplete = ReadHeader(in, &readRoadSpeeds, &readStopOptions) == 1;
    m_stops.Clear();
    ReadStops(in, readStopOptions != 0, r);
    RenumberStops();
    m_routed = 0;
    m_stopsChanged = 1;
    m_routeChanged = 1;
    ClearDirectionsBuilt();
    r.cutLines = in.CutLines() - cutBefore;
    return r.headerComplete || r.stopsRead > 0 ? 1 : 0;
}

void CTrip::ReadStops(TripTextReader& in, bool withOptions, TripReadReport& report) {
    StopRecord record;
    while (TripFile_ReadStop(in, &record)) {
        TripStop* stop = HeapNew<TripStop>();
        if (stop == nullptr) return;
        GetNewStopDefaults(stop);
        StopRecord_Copy(&stop->stop, &record);
        if (withOptions && !TripFile_ReadStopOptions(in, stop)) ++report.stopOptionBlocksMissing;
        const int32_t count = GetStopCount();
        int32_t at = record.Sequence;
        // A Sequence past the stops read so far would leave empty slots: the stop goes to the end.
        if (at > count) ++report.sequenceGaps;
        if (at == 0 || at > count) at = -1;
        if (!AdoptStop(stop, at)) return;
        ++report.stopsRead;
    }
}

// The line lists every directions formatter shares (DirectionsFormatter.h).
#include "trip/directions/DirectionsFormatter.h"

#include <cstdio>
#include <cstring>

#include "dqorutil/CHeap.h"
#include "dqorutil/EncodingConversion.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "region/RegionCodes.h"
#include "region/RegionTables.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/directions/DirectionsReport.h"
#include "trip/directions/DirectionsText.h"
#include "trip/directions/ManeuverList.h"
#include "trip/directions/PhraseText.h"
#include "trip/directions/TripDirections.h"
#include "trip/route/RouteLeg.h"

namespace {

// The largest value ReportTextItem::length can hold. It is also the largest count a 16-bit record
// can announce, so LoadBodyLines passes its lines through Init uncut.
constexpr int32_t kMaxLineChars = 65535;
constexpr int32_t kHeaderKeyChars = 63;
constexpr int32_t kHeaderLineChars = 511;
constexpr int32_t kStopNameChars = 255;
// Holds a stop line in full: two characters of line code and tab, at most 255 of name and 63 of
// figures make 320.
constexpr int32_t kStopLineChars = 511;
constexpr int32_t kFigureBytes = 64;
constexpr double kThousandth = 0.001;
constexpr uint32_t kCountBytes = 2;

std::atomic<DirectionsStopNameFunction> g_stopName{nullptr};
std::atomic<DirectionsLegBoundsFunction> g_legBounds{nullptr};

int32_t CountryCode(const char16_t* shortCode) {
    // Goes through Directions_GetRegionTables so that tables installed by a test also decide the
    // country codes. The answer is 0 without tables, which callers must read as "country unknown".
    const region::RegionTables* tables = Directions_GetRegionTables();
    return tables ? tables->FindJurisdiction(nullptr, shortCode, region::kFormShortCode, region::kSpaceCountry) : 0;
}

} // namespace

ReportTextItem::~ReportTextItem() {
    ProgramFree(text);
}

int ReportTextItem::Init(uint32_t itemKind, const char16_t* from, int32_t count, RectPoint a, RectPoint b) {
    kind = itemKind;
    // The minima and maxima are taken per axis, so a corner may mix both points: a (5,1) and b
    // (2,9) give corner1 (2,1) and corner2 (5,9).
    corner1 = {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y};
    corner2 = {a.x < b.x ? b.x : a.x, a.y < b.y ? b.y : a.y};
    // An item may be initialised again: the text it owned is released first. For that reason
    // `from` must not point into this item's own text.
    ProgramFree(text);
    text = nullptr;
    length = 0;
    if (count < 0) {
        count = 0;
        while (from != nullptr && from[count] != 0 && count < kMaxLineChars)
            ++count;
    }
    // Applies to a count given by the caller as well; beyond this the cast to the 16-bit length
    // below would wrap.
    if (count > kMaxLineChars) count = kMaxLineChars;
    if (from == nullptr) count = 0;
    const size_t bytes = (size_t(count) + 1) * sizeof(char16_t);
    text = static_cast<char16_t*>(CHeap::AllocOrFallback(bytes, nullptr, true, false));
    if (text == nullptr) return 0;
    if (count > 0) std::memcpy(text, from, size_t(count) * sizeof(char16_t));
    text[count] = 0;
    length = uint16_t(count);
    return 1;
}

// The country codes are looked up once, here, and kept for the formatter's life. Without a trip
// manager the decimals stay at 0.
DirectionsFormatter::DirectionsFormatter(CTrip* trip)
    : m_trip(trip), m_canada(CountryCode(u"CA")), m_mexico(CountryCode(u"MX")) {
    if (const TripManager* manager = Trip_PeekManager()) decimals = manager->DistanceDecimals();
}

DirectionsFormatter::~DirectionsFormatter() = default;

int DirectionsFormatter::GetLineRoads(int32_t, KeyTextList&) {
    return 0;
}

OwnedPtrArray<ReportTextItem>* DirectionsFormatter::List(int32_t list) {
    return list == kHeaderList ? &m_header : list == kBodyList ? &m_body : nullptr;
}

const OwnedPtrArray<ReportTextItem>* DirectionsFormatter::List(int32_t list) const {
    return list == kHeaderList ? &m_header : list == kBodyList ? &m_body : nullptr;
}

Language* DirectionsFormatter::LanguageObject() const {
    Language* language = m_trip != nullptr ? m_trip->GetLanguageObject() : nullptr;
    return language != nullptr ? language : GetLanguage();
}

int32_t DirectionsFormatter::AddLine(int32_t list, const char16_t* text, RectPoint a, RectPoint b) {
    OwnedPtrArray<ReportTextItem>* lines = List(list);
    if (lines == nullptr) return -1;
    ReportTextItem* item = HeapNew<ReportTextItem>();
    if (item != nullptr) item->Init(ReportTextItem::kFormatted, text, -1, a, b);
    // Appended whether or not the item or its text could be allocated, so a body index still
    // counts every line asked for. Append answers the new count, hence the index is one less. A
    // failed append leaves the item with this method, which must delete it.
    const uint32_t count = lines->Append(item);
    if (count == CPtrArray::kFailed) {
        HeapDelete(item);
        return -1;
    }
    return int32_t(count) - 1;
}

const ReportTextItem* DirectionsFormatter::GetLine(int32_t list, int32_t index) const {
    const OwnedPtrArray<ReportTextItem>* lines = List(list);
    if (lines == nullptr || index < 0) return nullptr;
    return lines->GetAt(uint32_t(index));
}

const char16_t* DirectionsFormatter::GetLineText(int32_t list, int32_t index) const {
    const ReportTextItem* item = GetLine(list, index);
    return item != nullptr ? item->text : nullptr;
}

int32_t DirectionsFormatter::LineCount(int32_t list) const {
    const OwnedPtrArray<ReportTextItem>* lines = List(list);
    return lines != nullptr ? int32_t(lines->Count()) : 0;
}

void DirectionsFormatter::LoadBodyLines(uint32_t byteCount, const uint8_t* bytes) {
    m_body.Clear();
    if (bytes == nullptr) return;
    char16_t* units = nullptr;
    size_t room = 0;
    uint32_t at = 0;
    // `at` never passes byteCount, so the unsigned difference cannot wrap. The bytes 02 00 41 00
    // 42 00 give count 2, then 4 bytes left for 2 characters, and `at` ends at 6 with nothing more
    // to read. A single trailing byte is ignored.
    while (byteCount - at >= kCountBytes) {
        const uint32_t count = uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8;
        at += kCountBytes;
        // The bytes left are divided rather than the count multiplied, so the test is exact for an
        // odd number of bytes too: 5 bytes left admit 2 characters.
        if (count > (byteCount - at) / sizeof(char16_t)) break;
        // The message's bytes need not be aligned for UTF-16: the characters are put together here.
        if (count + 1 > room) {
            // One buffer serves all records and grows only when a longer one comes. Its old
            // characters are already copied into an item, so it is freed and allocated anew
            // without keeping them.
            ProgramFree(units);
            room = count + 1;
            units = static_cast<char16_t*>(CHeap::AllocOrFallback(room * sizeof(char16_t), nullptr, true, false));
            if (units == nullptr) break;
        }
        for (uint32_t i = 0; i < count; ++i)
            units[i] = char16_t(bytes[at + 2 * i] | bytes[at + 2 * i + 1] << 8);
        units[count] = 0;
        at += count * uint32_t(sizeof(char16_t));
        ReportTextItem* item = HeapNew<ReportTextItem>();
        // Unlike AddLine, a line without text is not kept here: reading stops, and the body holds
        // the lines made up to that point. Init copies the units, so the buffer can be used for
        // the next record.
        if (item == nullptr || item->Init(ReportTextItem::kLoaded, units, int32_t(count), {0, 0}, {0, 0}) == 0) {
            HeapDelete(item);
            break;
        }
        if (m_body.Append(item) == CPtrArray::kFailed) {
            HeapDelete(item);
            break;
        }
    }
    ProgramFree(units);
}

void DirectionsFormatter::AddStopLine(ManeuverList& list, int32_t kind, int32_t index, int32_t distanceDecimals,
                                      bool singleTime) {
    if (m_trip == nullptr) return;
    const Maneuver* m = list.Get(index);
    RouteLeg* leg = nullptr;
    if (kind == 0) {
        // The origin does not depend on the maneuver at index; it is the start stop of the first
        // leg. The other kinds show the end stop of the leg their maneuver belongs to.
        leg = m_trip->GetLeg(0);
    } else if (m != nullptr && m->legIndex >= 0 && m->legIndex < m_trip->GetLegCount()) {
        // A list loaded from outside may name a leg the trip does not have: no line for it.
        leg = m_trip->GetLeg(m->legIndex);
    }
    if (leg == nullptr) return;
    char16_t name[kStopNameChars + 1];
    Directions_GetStopName(kind == 0 ? &leg->startStop : &leg->endStop, name, kStopNameChars + 1);
    char16_t text[kStopLineChars + 1];
    phrasetext::Phrase line(text, kStopLineChars);
    line << (kind == 0 ? u"0\t" : kind == 1 ? u"1\t" : u"2\t") << name;
    if (kind != 0 && m != nullptr) {
        int32_t hours = 0;
        int32_t minutes = 0;
        // Trip times are kept in thousandths of an hour: 2500 becomes 2.5 hours. The two branches
        // round differently in the last bits, which can matter when a time lies right at a minute
        // boundary, so keep each caller's choice of singleTime.
        const double time = singleTime ? double(float(m->tripTime) * 0.001f) : m->tripTime * kThousandth;
        HoursToHoursMinutes(time, &hours, &minutes);
        char figures[kFigureBytes];
        // Distance and time each open with a tab to land in their own column. A tripDistance of
        // 12345 is 12.345 and prints as 12.3 with one decimal.
        std::snprintf(figures, sizeof figures, "\t%.*f\t%d:%02d", int(distanceDecimals),
                      m->tripDistance * kThousandth, int(hours), int(minutes));
        char16_t wide[kFigureBytes];
        NarrowToWide(figures, -1, wide, kFigureBytes);
        line << wide;
    }
    AddLine(kBodyList, u"S\t");
    // The origin is placed on the first segment of its leg, a reached stop on the last. The spacer
    // above gets no place.
    const Rect box = Directions_GetLegBounds(leg, kind == 0 ? 0 : 1);
    AddLine(kBodyList, text, {box.left, box.top}, {box.right, box.bottom});
}

void DirectionsFormatter::AddColumnTitles() {
    m_header.Clear();
    Language* language = LanguageObject();
    char16_t text[kHeaderLineChars + 1];
    phrasetext::Phrase line(text, kHeaderLineChars);
    // The leading tab leaves the line code's column untitled, so the three titles stand over the
    // name or instruction, the distance and the time of the body rows. A column added to the rows
    // needs a title here.
    line << u"\t" << phrasetext::Word(language, "Driving directions", phrasetext::kUpper, kHeaderKeyChars) << u"\t"
         << phrasetext::Word(language, "Odometer", phrasetext::kUpper, kHeaderKeyChars) << u"\t"
         << phrasetext::Word(language, "Time", phrasetext::kUpper, kHeaderKeyChars);
    AddLine(kHeaderList, text);
}

void DirectionsFormatter::AddDriveLine(Maneuver& m, const char16_t* text) {
    RectPoint low, high;
    StepBox(m, low, high);
    // The index stamped is -1 when the line could not be appended.
    m.driveLine = AddLine(kBodyList, text, low, high);
}

void DirectionsFormatter::HeadingSquare(const Maneuver& m, RectPoint& low, RectPoint& high) {
    // The width is odd, so half is 7241 and the square reaches 7241 below the point and 7242 above
    // it. Deriving high from low keeps the full width of 14483.
    const int32_t half = kHeadingSquare / 2;
    low = {m.startPoint.x - half, m.startPoint.y - half};
    high = {low.x + kHeadingSquare, low.y + kHeadingSquare};
}

void DirectionsFormatter::StepBox(const Maneuver& m, RectPoint& low, RectPoint& high) {
    // A maneuver never given a step box (its minima above its maxima) has no place on the map.
    const bool placed = m.bounds[0] <= m.bounds[2] && m.bounds[1] <= m.bounds[3];
    // The bounds are stored as x minimum, y minimum, x maximum, y maximum. Four zeros are the mark
    // of a line without a place.
    low = placed ? RectPoint{m.bounds[0], m.bounds[1]} : RectPoint{0, 0};
    high = placed ? RectPoint{m.bounds[2], m.bounds[3]} : RectPoint{0, 0};
}

void Directions_SetStopNameFunction(DirectionsStopNameFunction function) {
    g_stopName.store(function, std::memory_order_release);
}

void Directions_SetLegBoundsFunction(DirectionsLegBoundsFunction function) {
    g_legBounds.store(function, std::memory_order_release);
}

void Directions_GetStopName(const StopRecord* stop, char16_t* out, int32_t units) {
    if (out == nullptr || units <= 0) return;
    // Emptied before anything else, so a null stop, or an installed function that writes nothing,
    // leaves an empty name rather than stale characters.
    out[0] = 0;
    if (stop == nullptr) return;
    if (DirectionsStopNameFunction function = g_stopName.load(std::memory_order_acquire))
        function(stop, out, units);
    else
        directionstext::CopyText(out, units, stop->Name);
    // Ends the text even if the installed function filled every unit.
    out[units - 1] = 0;
}

Rect Directions_GetLegBounds(RouteLeg* leg, int last) {
    // Stays all zero when no function is installed or the function leaves it alone, which the
    // lines read as "no place on the map".
    Rect box{0, 0, 0, 0};
    if (DirectionsLegBoundsFunction function = g_legBounds.load(std::memory_order_acquire))
        function(leg, last, &box);
    return box;
}

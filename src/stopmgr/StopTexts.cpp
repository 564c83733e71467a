/*
 * Turns stop records into text and fills their place fields from outside text. The setters clear a
 * fixed-size field and then convert into it, so a null or empty text leaves it empty. The display
 * functions pick fields by style or stop type and write them through Builder, which cuts at the
 * end of the buffer; the string and narrow variants run the same code over a local buffer and
 * convert the result. The place line comes from the region functions and is shared by the display
 * name, the short text and the description.
 */
#include "stopmgr/StopTexts.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "dqorutil/EncodingConversion.h"
#include "dqorutil/UtfConversion.h"
#include "region/RegionCodes.h"
#include "region/RegionFunctions.h"

namespace {

constexpr int64_t kMicroDegrees = 1000000;
constexpr int32_t kStateChars = StopRecord::kStateUnits - 1;
constexpr int32_t kZipChars = StopRecord::kZipUnits - 1;
constexpr int32_t kShortTextUnits = 256;
constexpr int32_t kCoordinateBytes = 64;
constexpr char16_t kJoin[] = u", ";
constexpr char16_t kLineFeed[] = u"\n";

// A given length is an upper bound: a terminator before it ends the text, so length 10 with "Reno"
// gives 4. A negative length relies on the terminator alone.
int32_t Length(const char* text, int32_t length) {
    if (text == nullptr) return 0;
    return length < 0 ? int32_t(std::strlen(text)) : int32_t(strnlen(text, size_t(length)));
}

// UTF-8 into the field when it is valid; otherwise its bytes widened one by one.
template <size_t N> void SetUtf8Field(char16_t (&field)[N], const char* text, int32_t length, int32_t maxChars) {
    // The zeros double as the terminator: at most maxChars units are written, which the callers
    // set to one less than the field holds.
    std::memset(field, 0, sizeof field);
    const int32_t n = Length(text, length);
    if (n == 0) return;
    const uint8_t* source = reinterpret_cast<const uint8_t*>(text);
    char16_t* target = field;
    const int32_t r = Utf8ToUtf16(&source, source + n, &target, field + maxChars);
    // A full target counts as success and keeps what fitted. After any other result the units
    // converted so far are wiped before the bytes are widened, so the bytes 57 E9 (hex) become
    // U+0057 and U+00E9.
    if (r == utf::kConversionOk || r == utf::kTargetExhausted) return;
    std::memset(field, 0, sizeof field);
    for (int32_t i = 0; i < n && i < maxChars; ++i)
        field[i] = char16_t(uint8_t(text[i]));
}

template <size_t N> void SetNarrowField(char16_t (&field)[N], const char* text, int32_t length) {
    std::memset(field, 0, sizeof field);
    const int32_t n = Length(text, length);
    if (n > 0) NarrowToWide(text, n, field, int32_t(N));
}

// The two loops together write the whole field. The copy stops one unit short of the end, so the
// target is terminated even when the source is full and has no zero.
template <size_t N, size_t M> void CopyField(char16_t (&target)[N], const char16_t (&source)[M]) {
    // Both records must declare the field with the same size; a mismatch stops the build instead
    // of cutting text at run time.
    static_assert(N == M, "the same field");
    size_t i = 0;
    for (; i + 1 < N && source[i] != 0; ++i)
        target[i] = source[i];
    for (; i < N; ++i)
        target[i] = 0;
}

bool Empty(const char16_t* text) {
    return text == nullptr || text[0] == 0;
}

// A text appended within a buffer of `size` units that always stays terminated.
class Builder {
public:
    Builder(char16_t* buffer, int32_t size) : m_buffer(buffer), m_size(size) {
        // Terminated from the start, so the buffer reads as empty even when nothing is appended.
        if (m_buffer && m_size > 0) m_buffer[0] = 0;
    }
    bool IsEmpty() const { return m_used == 0; }
    void Append(const char16_t* text) {
        if (m_buffer == nullptr || text == nullptr) return;
        // One unit is held back for the zero: a size of 8 takes 7 units and the rest is dropped
        // silently.
        for (; *text != 0 && m_used + 1 < m_size; ++text)
            m_buffer[m_used++] = *text;
        m_buffer[m_used] = 0;
    }
    // ", " first when something is there already.
    void Join(const char16_t* text) {
        // The separator depends on what was written so far, so a missing name leaves no leading
        // comma. An empty text would still get its comma, which is why callers test for that
        // before they join.
        if (!IsEmpty()) Append(kJoin);
        Append(text);
    }

private:
    char16_t* m_buffer;
    int32_t m_size;
    // Units written without the zero, which makes it the index of the terminator too.
    int32_t m_used = 0;
};

// City, then ", " and the state when asked and there.
void AppendCityState(Builder& out, const StopRecord& stop, bool withState) {
    out.Append(stop.City);
    if (withState && !Empty(stop.State)) {
        out.Append(kJoin);
        out.Append(stop.State);
    }
}

// "%0.6f" of micro-degrees, from the integer itself so that no locale can change the decimal point.
void AppendDegrees(char* out, size_t size, int64_t micro) {
    // Needs micro >= 0, because the remainder of a negative number is negative and would put a
    // sign into the fraction. 40500000 splits into 40 and 500000 and gives "40.500000"; the
    // padding to six digits keeps 74000005 as "74.000005".
    const int64_t whole = micro / kMicroDegrees;
    const int64_t fraction = micro % kMicroDegrees;
    std::snprintf(out, size, "%" PRId64 ".%06" PRId64, whole, fraction);
}

void AppendNarrow(CWideString& out, const char* text) {
    CWideString wide;
    wide.AssignNarrow(text);
    out.Append(wide);
}

} // namespace

void StopRecord_SetCity(StopRecord* stop, const char* text, int32_t length) {
    if (stop) SetNarrowField(stop->City, text, length);
}

void StopRecord_SetCounty(StopRecord* stop, const char* text, int32_t length) {
    if (stop) SetNarrowField(stop->County, text, length);
}

void StopRecord_SetStateUtf8(StopRecord* stop, const char* text, int32_t length) {
    if (stop) SetUtf8Field(stop->State, text, length, kStateChars);
}

void StopRecord_SetZipUtf8(StopRecord* stop, const char* text) {
    if (stop) SetUtf8Field(stop->Zip, text, -1, kZipChars);
}

void StopRecord_GetCityNarrow(const StopRecord* stop, char* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0) return;
    buffer[0] = 0;
    if (stop) WideToNarrow(stop->City, -1, buffer, size);
}

void StopRecord_GetStateNarrow(const StopRecord* stop, char* buffer) {
    // Calling the city getter without a stop blanks the buffer and copes with a null one; the
    // conversion below then runs only for a real stop.
    StopRecord_GetCityNarrow(nullptr, buffer, kStopStateNarrowBytes);
    if (stop && buffer) WideToNarrow(stop->State, -1, buffer, kStopStateNarrowBytes);
}

void StopRecord_FromLiveAddress(const LiveAddressRecord* record, StopRecord* stop) {
    if (stop == nullptr) return;
    // The reset comes before the record check, so a null record gives a reset stop rather than the
    // old contents.
    ResetStopRecord(stop);
    if (record == nullptr) return;
    CopyField(stop->Address, record->Address);
    CopyField(stop->City, record->City);
    CopyField(stop->County, record->County);
    CopyField(stop->State, record->State);
    CopyField(stop->Zip, record->Zip);
    stop->Longitude = record->Longitude;
    stop->Latitude = record->Latitude;
    stop->Version = record->Version;
    // Only the first element of the grid, link and percent arrays is filled; any others keep what
    // the reset gave them.
    stop->Grid[0] = record->Grid;
    stop->Link[0] = record->Link;
    stop->Percent[0] = record->Percent;
}

CWideString StopRecord_GetPlaceLine(const StopRecord* stop) {
    CWideString line;
    if (stop == nullptr) return line;
    // An empty state skips the lookup and formats the line with country 0.
    const int32_t country =
        Empty(stop->State) ? 0 : Region_FindJurisdiction(nullptr, stop->State, region::kFormState, region::kSpaceCountry);
    Region_FormatPlaceLine(line, country, stop->City, stop->State, stop->Zip);
    return line;
}

void StopRecord_GetDisplayName(const StopRecord* stop, char16_t* buffer, int32_t size, int32_t style, bool withState) {
    // Builder is made before the checks so that a null stop still leaves an empty, terminated text
    // in a usable buffer.
    Builder out(buffer, size);
    if (stop == nullptr || buffer == nullptr || size <= 0) return;
    const StopRecord& s = *stop;
    switch (style) {
    case StopDisplayStyle::kFirstPart:
        if (!Empty(s.Name))
            out.Append(s.Name);
        else if (!Empty(s.Address))
            out.Append(s.Address);
        else if (!Empty(s.City))
            AppendCityState(out, s, withState);
        else
            out.Append(s.Zip);
        return;
    case StopDisplayStyle::kNameAddress:
        if (!Empty(s.Name)) out.Append(s.Name);
        // "Home" and "1 Main St" give "Home, 1 Main St"; without a name the address stands alone.
        if (!Empty(s.Address)) out.Join(s.Address);
        if (Empty(s.Name) && Empty(s.Address)) AppendCityState(out, s, withState);
        return;
    case StopDisplayStyle::kNameOrCity:
        if (!Empty(s.Name))
            out.Append(s.Name);
        else
            AppendCityState(out, s, withState);
        return;
    case StopDisplayStyle::kAddressPlace: {
        if (!Empty(s.Address)) out.Append(s.Address);
        const CWideString place = StopRecord_GetPlaceLine(stop);
        if (!place.IsEmpty()) out.Join(place.GetBuffer());
        return;
    }
    // kNameAddressPlace lands here, and so does a style value that has no case of its own.
    default: {
        if (!Empty(s.Name)) out.Append(s.Name);
        if (!Empty(s.Address)) out.Join(s.Address);
        const CWideString place = StopRecord_GetPlaceLine(stop);
        if (!place.IsEmpty()) out.Join(place.GetBuffer());
        return;
    }
    }
}

CWideString StopRecord_GetDisplayNameString(const StopRecord* stop, int32_t style) {
    char16_t buffer[kStopDisplayNameUnits];
    StopRecord_GetDisplayName(stop, buffer, kStopDisplayNameUnits, style, true);
    CWideString text;
    text.Assign(buffer);
    return text;
}

void StopRecord_GetDisplayNameNarrow(const StopRecord* stop, char* buffer, int32_t size, int32_t style) {
    if (buffer == nullptr || size <= 0) return;
    char16_t wide[kStopDisplayNameUnits];
    StopRecord_GetDisplayName(stop, wide, kStopDisplayNameUnits, style, true);
    WideToNarrow(wide, -1, buffer, size);
    // Puts a terminator in the last byte whatever the conversion wrote there.
    buffer[size - 1] = 0;
}

void StopRecord_GetShortText(const StopRecord* stop, char16_t* buffer, int32_t size) {
    if (stop == nullptr || buffer == nullptr || size <= 0) return;
    Builder out(buffer, size);
    const StopRecord& s = *stop;
    if (!Empty(s.Name)) {
        out.Append(s.Name);
        return;
    }
    if (s.Type == kStopTypeCoordinates) {
        char lat[kCoordinateBytes], lon[kCoordinateBytes], text[2 * kCoordinateBytes + 4];
        // Widening to 64 bits before negating keeps the lowest int32 value from overflowing. The
        // sign moves into the letter, so a longitude of -74000000 gives "74.000000W".
        AppendDegrees(lat, sizeof lat, s.Latitude < 0 ? -int64_t(s.Latitude) : int64_t(s.Latitude));
        AppendDegrees(lon, sizeof lon, s.Longitude < 0 ? -int64_t(s.Longitude) : int64_t(s.Longitude));
        std::snprintf(text, sizeof text, "%s%c,%s%c", lat, s.Latitude < 0 ? 'S' : 'N', lon,
                      s.Longitude < 0 ? 'W' : 'E');
        CWideString wide;
        wide.AssignNarrow(text);
        out.Append(wide.GetBuffer());
        return;
    }
    // An address stop with an empty Address falls through to the place line.
    if ((s.Type == kStopTypeAddress || s.Type == kStopTypeAddressAlt) && !Empty(s.Address)) {
        out.Append(s.Address);
        return;
    }
    // The temporary line lives to the end of this statement, long enough for Append to copy from
    // its buffer.
    out.Append(StopRecord_GetPlaceLine(stop).GetBuffer());
}

CWideString StopRecord_Describe(const StopRecord* stop, bool withName, bool shortText) {
    CWideString text;
    if (stop == nullptr) return text;
    bool anyLine = false;
    if (withName && !Empty(stop->Name)) {
        text.Append(stop->Name);
        text.Append(kLineFeed);
        anyLine = true;
    }
    if (!Empty(stop->Address)) {
        text.Append(stop->Address);
        text.Append(kLineFeed);
        anyLine = true;
    } else if (shortText) {
        char16_t brief[kShortTextUnits];
        StopRecord_GetShortText(stop, brief, kShortTextUnits);
        text.Append(brief);
        text.Append(kLineFeed);
        anyLine = true;
    }
    const CWideString place = StopRecord_GetPlaceLine(stop);
    if (!place.IsEmpty()) {
        text.Append(place);
        anyLine = true;
    }
    // Name and address lines end in a line feed whether or not another line follows, hence the
    // trim.
    text = text.TrimmedCopy();
    // Longitude 0 with latitude 0 counts as having no position.
    if (!anyLine && (stop->Longitude != 0 || stop->Latitude != 0)) {
        char lat[kCoordinateBytes], lon[kCoordinateBytes];
        const auto signedDegrees = [](char* out, size_t size, int32_t micro) {
            // The minus is written by hand because the whole part can be 0: -500000 gives
            // "-0.500000", where the division alone would lose the sign.
            if (micro < 0) {
                out[0] = '-';
                AppendDegrees(out + 1, size - 1, -int64_t(micro));
            } else {
                AppendDegrees(out, size, micro);
            }
        };
        signedDegrees(lat, sizeof lat, stop->Latitude);
        signedDegrees(lon, sizeof lon, stop->Longitude);
        text.Release();
        AppendNarrow(text, "Lat: ");
        AppendNarrow(text, lat);
        text.Append(kLineFeed);
        AppendNarrow(text, "Lon: ");
        AppendNarrow(text, lon);
    }
    return text;
}

// The four region files come with downloaded map data. Any bytes must load without a fault; every
// look-up over what was loaded must keep its output inside its buffer and terminated; and the written
// form of every record must be a fixed point: the line written for a record read from a written line is
// the line itself. The input holds the four files one after the other, each ended by the marker bytes
// 0xFF 0xFF: country.dat, region.dat, jurisdiction.dat, accessrule.dat.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "dqorutil/DQorUtil.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/ProgramDirectory.h"
#include "platform/fs/DeviceFiles.h"
#include "region/RegionFileFormat.h"
#include "region/RegionTables.h"

using namespace region;
using namespace region::regionfile;

namespace {

// Capacity in UTF-16 units passed to each look-up. The buffers are one unit longer, and that ninth
// unit keeps a '#' as a guard.
constexpr int32_t kOutUnits = 8;
// Bounds the code sweep, since each code costs 9 spaces times 10 forms times 4 calls, or 360 calls
// before the checks that follow.
constexpr uint32_t kMaxSweptCodes = 64;
// Inclusive, so spaces 0 to 8 are tried.
constexpr int32_t kLastSpace = 8;
constexpr int32_t kLastSweptForm = 9;

void Ignore(const char*) {}

// The work sits in a static initialiser, so it runs on the first input and later calls only test
// the flag. The reference taken on DQorUtil is held for the life of the process.
void Setup() {
    static bool done = [] {
        // mkdtemp overwrites the six X characters in place, which is why it gets the string's own
        // writable buffer.
        std::string t = (std::filesystem::temp_directory_path() / "region-fuzz-XXXXXX").string();
        std::string folder = mkdtemp(t.data());
        platform::fs::SetDeviceRoot(folder);
        // The log files would go to the program's folder, which does not exist.
        SetProgramFileName((folder + "-program/absent/region-fuzz").c_str());
        DQorUtil::Instance().AddRef();
        RegionTables::SetLogSink(Ignore);
        return true;
    }();
    (void)done;
}

// Expects a buffer that the caller filled with '#'. A zero must stand somewhere in units 0 to 7
// and unit 8 must be untouched, so a look-up that finds nothing still has to write a terminator.
void CheckWide(const char16_t* out) {
    bool terminated = false;
    for (int32_t i = 0; i < kOutUnits; ++i)
        terminated = terminated || out[i] == 0;
    if (!terminated || out[kOutUnits] != u'#') __builtin_trap();
}

// The loaded record is not compared with the one read back, because the first writing may
// normalise it; only the two written lines must agree. A record whose formatter returns 0 has no
// written form and is passed over.
template <class Record, class Parse, class Format>
void CheckFixedPoint(const Record& record, Parse parse, Format format) {
    char once[kFormattedLineBytes];
    if (format(record, once, sizeof once) == 0) return;
    Record back;
    if (parse(once, back) != kLineParsed) __builtin_trap();
    char twice[kFormattedLineBytes];
    format(back, twice, sizeof twice);
    if (std::strcmp(once, twice) != 0) __builtin_trap();
}

// Strips the whole trailing run of line-end bytes, so "A\r\n" becomes "A". The jurisdiction and
// access rule parsers are handed their text this way, while the country and region parsers get the
// full line with its length.
std::string WithoutLineEnd(const char* line) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n'))
        s.pop_back();
    return s;
}

// Cuts at each newline and also when a line reaches kMaxLineBytes. The byte met at that limit
// opens the next line unless it is a newline, so no byte is dropped. Because the text is passed as
// a C string, a zero byte ends the line as the callee sees it.
void AddLines(const uint8_t* data, size_t size, void (RegionTables::*add)(const char*),
              RegionTables& tables) {
    std::string line;
    // Runs one step past the data to flush the last line: "a\n" gives "a" and then an empty line,
    // and an empty part still gives one empty line.
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == '\n' || line.size() == kMaxLineBytes) {
            (tables.*add)(line.c_str());
            line.clear();
            if (i < size && data[i] != '\n') line.push_back(char(data[i]));
            continue;
        }
        line.push_back(char(data[i]));
    }
}

// The upper end is the largest of three table counts, capped at 64. With 3 states, 5 countries and
// 2 regions the codes run from -1 to 5, so both ends lie outside a zero-based index.
void SweepCodes(const RegionTables& tables) {
    uint32_t count = tables.states.Count();
    if (tables.countries.Count() > count) count = tables.countries.Count();
    if (tables.regions.Count() > count) count = tables.regions.Count();
    if (count > kMaxSweptCodes) count = kMaxSweptCodes;
    for (int32_t code = -1; code <= int32_t(count); ++code) {
        for (int32_t space = 0; space <= kLastSpace; ++space) {
            for (int32_t form = 0; form <= kLastSweptForm; ++form) {
                char16_t out[kOutUnits + 1];
                std::fill(out, out + kOutUnits + 1, u'#');
                tables.GetJurisdictionText(nullptr, code, space, form, out, kOutUnits);
                CheckWide(out);
                tables.GetJurisdictionName("EU", code, space, form, out, kOutUnits);
                CheckWide(out);
                tables.GetTextAndRegion(code, space, form, out, kOutUnits);
                CheckWide(out);
                tables.ConvertCode(nullptr, code, space, form);
            }
            tables.CheckCode(code, space);
        }
        // The remainder keeps the sign of the code: -1 gives 0, then 0, 1 and 2 give 1, 2 and 3.
        tables.GetAccessRuleValue(code, 1 + code % 3);
    }
}

// The search texts are taken from the loaded records themselves, so that look-ups can also hit and
// not just miss.
void SweepTexts(const RegionTables& tables) {
    for (uint32_t i = 0; i < tables.states.Count() && i < kMaxSweptCodes; ++i) {
        const JurisdictionRecord* state = tables.states.GetAt(i);
        if (state == nullptr) continue;
        for (int32_t form = 0; form <= kLastSweptForm; ++form) {
            char16_t out[kOutUnits + 1];
            std::fill(out, out + kOutUnits + 1, u'#');
            // The space is derived from the form to avoid another nested loop: forms 8 and 9 wrap
            // to spaces 0 and 1 here, while the modulus of 9 further down also reaches space 8.
            tables.FindJurisdiction(nullptr, state->abbrev.GetBuffer(), form, form % 8);
            tables.GetNameForText(nullptr, state->abbrev.GetBuffer(), form, form % 8, out, kOutUnits);
            CheckWide(out);
            tables.ConvertTextInRegion("EU", state->abbrev.GetBuffer(), form, form % 9, out, kOutUnits);
            CheckWide(out);
        }
    }
    for (uint32_t i = 0; i < tables.countries.Count(); ++i) {
        const CountryRecord* country = tables.countries.GetAt(i);
        if (country == nullptr) continue;
        for (int32_t form = 0; form <= kLastSweptForm; ++form) {
            char16_t out[kOutUnits + 1];
            std::fill(out, out + kOutUnits + 1, u'#');
            tables.FindJurisdiction(nullptr, country->iso2Code, form, form % 8);
            tables.ConvertTextInRegion("NA", country->iso3Code, form, form % 9, out, kOutUnits);
            CheckWide(out);
        }
        char name[256];
        WideToNarrow(country->name.GetBuffer(), -1, name, sizeof name);
        // This call takes no buffer size. Index 2 must come back zero for every country, whether
        // or not its name is found, and the fourth byte is the guard.
        char abbrev[4] = {'#', '#', '#', '#'};
        tables.GetAbbrevForName(name, kSpaceCountry, kFormAbbrev, abbrev);
        if (abbrev[2] != 0 || abbrev[3] != '#') __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    // Parts that the input never reaches keep length 0, so an input without markers is all country
    // data.
    const uint8_t* parts[4] = {data, data, data, data};
    size_t lengths[4] = {0, 0, 0, 0};
    size_t part = 0, start = 0;
    for (size_t i = 0; i <= size && part < 4; ++i) {
        bool marker = i + 1 < size && data[i] == 0xFF && data[i + 1] == 0xFF;
        if (i == size || marker) {
            parts[part] = data + start;
            lengths[part] = i - start;
            ++part;
            // The marker is two bytes long: this step and the loop's own increment move past both.
            // For the bytes A, FF, FF, B the first part is A, the second starts at offset 3 and
            // holds B, and the other two stay empty.
            start = i + 2;
            ++i;
        }
    }

    RegionTables tables;
    // The first two files go in whole, with a length and no terminator; the other two are fed line
    // by line through AddLines.
    tables.AddCountryData(reinterpret_cast<const char*>(parts[0]), lengths[0]);
    tables.AddRegionData(reinterpret_cast<const char*>(parts[1]), lengths[1]);
    AddLines(parts[2], lengths[2], &RegionTables::AddStateLine, tables);
    AddLines(parts[3], lengths[3], &RegionTables::AddAccessRuleLine, tables);
    tables.ComputeMembers();

    for (uint32_t i = 0; i < tables.countries.Count(); ++i)
        if (const CountryRecord* c = tables.countries.GetAt(i))
            CheckFixedPoint(
                *c,
                [](const char* line, CountryRecord& r) {
                    return ParseCountryLine(line, uint32_t(std::strlen(line)), r);
                },
                FormatCountryLine);
    for (uint32_t i = 0; i < tables.regions.Count(); ++i)
        if (const RegionRecord* r = tables.regions.GetAt(i))
            CheckFixedPoint(
                *r,
                [](const char* line, RegionRecord& x) {
                    return ParseRegionLine(line, uint32_t(std::strlen(line)), x);
                },
                FormatRegionLine);
    for (uint32_t i = 0; i < tables.states.Count(); ++i)
        if (const JurisdictionRecord* s = tables.states.GetAt(i))
            CheckFixedPoint(
                *s,
                [](const char* line, JurisdictionRecord& x) {
                    return ParseJurisdictionLine(WithoutLineEnd(line).c_str(), x);
                },
                FormatJurisdictionLine);
    for (uint32_t i = 0; i < tables.accessRules.Count(); ++i)
        if (const AccessRule* a = tables.accessRules.GetAt(i))
            CheckFixedPoint(
                *a,
                [](const char* line, AccessRule& x) {
                    return ParseAccessRuleLine(WithoutLineEnd(line).c_str(), x);
                },
                FormatAccessRuleLine);

    SweepCodes(tables);
    SweepTexts(tables);
    return 0;
}

// The fixed-column text lines of the four region files: jurisdiction.dat, country.dat, region.dat and
// accessrule.dat. Each parser reads one line into one record, each formatter writes one record as one
// line that the parser reads back to the same record. The map-set writer and the region tables share
// them; docs/region.md describes the columns.
//
// Columns count characters: a line is taken as UTF-8 when it is valid UTF-8 and otherwise as
// Windows-1252 (one byte, one character), as all 8-bit text from outside is; the formatters write
// UTF-8. A line keeps at most kMaxLineBytes bytes. Nothing here allocates beyond the records' strings,
// takes a lock or logs; any bytes are read without a fault.
#pragma once

#include <cstddef>
#include <cstdint>

#include "region/RegionRecords.h"

namespace region::regionfile {

constexpr uint32_t kMaxLineBytes = 255;
constexpr uint32_t kLineBufferBytes = kMaxLineBytes + 1;
// Room a formatted line needs, terminator included: at most 127 characters of up to 3 bytes each.
constexpr uint32_t kFormattedLineBytes = 400;

// Results of the parsers.
constexpr int32_t kLineParsed = 0;
// A line of jurisdiction.dat or accessrule.dat whose numbers do not all parse.
constexpr int32_t kLineNumbersMissing = 1;
// The line's code lies outside its table's bounds (RegionRecords.h).
constexpr int32_t kLineCodeOutOfRange = 2;

// How a whole-file image is cut where a line runs past kMaxLineBytes: country.dat drops the byte after
// the cut, region.dat keeps it as the start of the next line.
constexpr int kDropByteAfterCut = 0;
constexpr int kKeepByteAfterCut = 1;

// Cuts a file image into lines at CR, LF and NUL, skipping runs of line ends, and hands each line
// (never empty, at most kMaxLineBytes bytes, not terminated) to sink(line, length).
template <class Sink> void CutLines(const char* data, size_t size, int longLines, Sink&& sink) {
    size_t at = 0;
    auto isEnd = [](char c) { return c == '\r' || c == '\n' || c == '\0'; };
    while (at < size) {
        while (at < size && isEnd(data[at]))
            ++at;
        size_t start = at;
        while (at < size && !isEnd(data[at]) && at - start < kMaxLineBytes)
            ++at;
        if (at > start) sink(data + start, uint32_t(at - start));
        if (at - start == kMaxLineBytes && at < size && !isEnd(data[at]) && longLines == kDropByteAfterCut)
            ++at;
    }
}

int32_t ParseCountryLine(const char* line, uint32_t length, CountryRecord& out);
int32_t ParseRegionLine(const char* line, uint32_t length, RegionRecord& out);
// Terminated lines, as the line reader gives them.
int32_t ParseJurisdictionLine(const char* line, JurisdictionRecord& out);
int32_t ParseAccessRuleLine(const char* line, AccessRule& out);

// Each writes one line with its CR LF into out (size bytes, terminated) and answers its length in
// bytes; 0 with an empty out when it does not fit. Texts too long for their columns are cut.
uint32_t FormatCountryLine(const CountryRecord& country, char* out, uint32_t size);
uint32_t FormatRegionLine(const RegionRecord& region, char* out, uint32_t size);
uint32_t FormatJurisdictionLine(const JurisdictionRecord& state, char* out, uint32_t size);
uint32_t FormatAccessRuleLine(const AccessRule& rule, char* out, uint32_t size);

} // namespace region::regionfile

/*
 * Finds the GPS position and title of a JPEG by stepping from marker to marker through a small
 * refillable buffer and parsing APP1 segments on the way. Read drives it all: ReadBytes and Skip
 * move through the file, and an APP1 segment is copied whole to the heap and given to ParseApp1.
 * That sets the byte order and the TIFF window, which Get16, Get32 and ValueOf read through, so it
 * has to come before them. WalkIfd then follows nested and chained IFDs, and ReadGpsIfd takes the
 * coordinates. Offsets inside the TIFF data count from m_tiff, not from the segment.
 */
#include "poi/ExifReader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "dqorutil/CFileStream.h"
#include "dqorutil/CHeap.h"

namespace {

constexpr uint8_t kMarkerStart = 0xFF;
constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kApp1 = 0xE1;
// Markers after which no APP1 follows that matters: frame, tables, scan, end of image.
constexpr uint8_t kStopMarkers[] = {0xC0, 0xC4, 0xD9, 0xDA, 0xDB};

constexpr uint32_t kTiffStart = 8; // length bytes and "Exif\0\0"
constexpr uint32_t kTiffHeaderBytes = 8;
constexpr uint16_t kTiffMagic = 42;
constexpr uint32_t kEntryBytes = 12;
constexpr uint32_t kInlineValueBytes = 4;

constexpr uint16_t kTagExifIfd = 0x8769;
constexpr uint16_t kTagGpsIfd = 0x8825;
constexpr uint16_t kTagTitle = 0x9C9B;
constexpr uint16_t kGpsLatitudeRef = 1;
constexpr uint16_t kGpsLatitude = 2;
constexpr uint16_t kGpsLongitudeRef = 3;
constexpr uint16_t kGpsLongitude = 4;
constexpr uint16_t kTypeRational = 5;
constexpr uint16_t kTypeSignedRational = 10;
constexpr uint32_t kRationalBytes = 8;
constexpr uint32_t kCoordinateRationals = 3;

// Bytes of one value of TIFF types 0 to 12.
constexpr uint32_t kTypeSize[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
constexpr uint16_t kMaxType = 12;

// Testing offset first keeps size - offset from wrapping. With offset 90, bytes 12 and size 100,
// 12 exceeds the 10 bytes left, so the answer is false.
bool Within(uint64_t offset, uint64_t bytes, uint64_t size) {
    return offset <= size && bytes <= size - offset;
}

} // namespace

ExifReader::~ExifReader() {
    Reset();
}

// A position of -1 means that nothing has been buffered yet, which Fill and Skip test for.
// m_ifdsWalked is left alone, so that IfdsWalked can still answer after Read has closed the file.
void ExifReader::Reset() {
    if (m_stream != nullptr) {
        m_stream->Close();
        HeapDelete(m_stream);
    }
    m_stream = nullptr;
    m_position = -1;
    m_valid = 0;
    m_bufferStart = 0;
    m_bigEndian = false;
    m_tiff = nullptr;
    m_tiffSize = 0;
}

bool ExifReader::Fill() {
    if (m_stream == nullptr) return false;
    // The first fill leaves the start at 0; a later one moves it on by what the old buffer held,
    // so full buffers start at 0, 1024, 2048.
    if (m_position >= 0) m_bufferStart += m_valid;
    m_valid = m_stream->Read(m_buffer, kBufferBytes, 1);
    m_position = 0;
    return m_valid > 0;
}

// Copies across buffer ends: with 10 bytes buffered and n = 30 it takes 10, refills and takes 20.
// When the file ends early the result is false, though out may already be partly written.
bool ExifReader::ReadBytes(void* out, uint32_t n) {
    auto* to = static_cast<uint8_t*>(out);
    while (n > 0) {
        if (m_position < 0 || uint32_t(m_position) >= m_valid)
            if (!Fill()) return false;
        const uint32_t take = std::min(n, m_valid - uint32_t(m_position));
        std::memcpy(to, m_buffer + m_position, take);
        m_position += int32_t(take);
        to += take;
        n -= take;
    }
    return true;
}

bool ExifReader::Skip(uint32_t n) {
    if (m_position >= 0 && n <= m_valid - uint32_t(m_position)) {
        m_position += int32_t(n);
        return true;
    }
    // The stream itself stands at the buffer's end, so the target is counted from the logical
    // position: start 1024, position 1000 and a skip of 5000 seek to 7024.
    const int64_t logical = m_bufferStart + (m_position < 0 ? 0 : m_position);
    if (m_stream == nullptr || m_stream->Seek(logical + n, kSeekStart) != 0) return false;
    m_bufferStart = logical + n;
    m_valid = m_stream->Read(m_buffer, kBufferBytes, 1);
    m_position = 0;
    // A skip to the very end is no failure; the next read finds nothing.
    return m_bufferStart <= m_stream->GetSize();
}

int ExifReader::Read(const CWideString& path, ExifGpsInfo* result) {
    *result = ExifGpsInfo{};
    Reset();
    m_ifdsWalked = 0;
    // The budget is set once for the file and not for each segment, so several APP1 segments share
    // it.
    m_entriesLeft = kMaxEntriesPerFile;
    m_stream = HeapNew<CFileStream>(path, kOpenRead, kKindBinary, 0u, nullptr);
    if (m_stream == nullptr || m_stream->Open() != 0) {
        Reset();
        return kCannotOpen;
    }
    uint8_t start[2];
    if (!ReadBytes(start, 2) || start[0] != kMarkerStart || start[1] != kStartOfImage) {
        Reset();
        return kNotJpeg;
    }
    int code = kOk;
    uint8_t* segment = nullptr;
    uint32_t segmentCapacity = 0;
    for (;;) {
        // Starting from 0xFF enters the loop; the first byte that differs is the marker code. Six
        // 0xFF bytes pass and the seventh gives kTooManyFills. Running out of file here leaves the
        // code at kOk.
        uint8_t marker = kMarkerStart;
        int32_t fills = 0;
        bool read = true;
        while (marker == kMarkerStart) {
            if (!(read = ReadBytes(&marker, 1))) break;
            if (marker == kMarkerStart && ++fills > kMaxFillBytes) {
                code = kTooManyFills;
                break;
            }
        }
        if (!read || code != kOk) break;
        uint8_t lengthBytes[2];
        if (!ReadBytes(lengthBytes, 2)) break;
        const uint32_t length = uint32_t(lengthBytes[0]) << 8 | lengthBytes[1];
        // The length counts its own two bytes. A smaller value would make length - 2 wrap below.
        if (length < 2) {
            code = kShortSegment;
            break;
        }
        if (std::memchr(kStopMarkers, marker, sizeof kStopMarkers) != nullptr) break;
        if (marker == kApp1) {
            // One block serves the segments in turn and grows only for a longer one; a 16-bit
            // length keeps it under 64 KB. If realloc fails, the old block is still owned and is
            // freed after the loop.
            if (length > segmentCapacity) {
                auto* grown = static_cast<uint8_t*>(std::realloc(segment, length));
                if (grown == nullptr) {
                    code = kNoMemory;
                    break;
                }
                segment = grown;
                segmentCapacity = length;
            }
            std::memcpy(segment, lengthBytes, 2);
            if (!ReadBytes(segment + 2, length - 2)) break;
            // The result is 1 once the first IFD could be walked, even if it gave no GPS data, and
            // the search ends. An APP1 segment of another kind gives 0 and the loop goes on.
            if (ParseApp1(segment, length, result) == 1) break;
        } else if (!Skip(length - 2)) {
            break;
        }
    }
    std::free(segment);
    Reset();
    return code;
}

// There is no bounds check here or in Get32: the caller must first have shown that the bytes lie
// within m_tiffSize.
uint16_t ExifReader::Get16(uint32_t at) const {
    const uint8_t* p = m_tiff + at;
    return m_bigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
}

uint32_t ExifReader::Get32(uint32_t at) const {
    const uint8_t* p = m_tiff + at;
    return m_bigEndian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                       : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

int ExifReader::ParseApp1(const uint8_t* segment, uint32_t length, ExifGpsInfo* result) {
    static constexpr uint8_t kExifName[] = {'E', 'x', 'i', 'f', 0, 0};
    if (segment == nullptr || length < kTiffStart + kTiffHeaderBytes) return 0;
    if (std::memcmp(segment + 2, kExifName, sizeof kExifName) != 0) return 0;
    const uint8_t* tiff = segment + kTiffStart;
    if (tiff[0] == 'I' && tiff[1] == 'I') m_bigEndian = false;
    else if (tiff[0] == 'M' && tiff[1] == 'M') m_bigEndian = true;
    else return 0;
    m_tiff = tiff;
    m_tiffSize = length - kTiffStart;
    // The magic number is read in the byte order just set. Bytes 2A 00 give 42 under "II" but
    // 10752 under "MM", which is rejected.
    if (Get16(2) != kTiffMagic) return 0;
    return WalkIfd(Get32(4), 0, result);
}

bool ExifReader::TakeEntry() {
    if (m_entriesLeft == 0) return false;
    --m_entriesLeft;
    return true;
}

// A value of up to four bytes sits in the entry itself, at byte 8; for a larger one that field is
// an offset from m_tiff. The entry's own 12 bytes must already have been checked.
const uint8_t* ExifReader::ValueOf(uint32_t entry, uint32_t size) const {
    if (size <= kInlineValueBytes) return m_tiff + entry + 8;
    const uint32_t offset = Get32(entry + 8);
    return Within(offset, size, m_tiffSize) ? m_tiff + offset : nullptr;
}

int ExifReader::WalkIfd(uint32_t ifd, int32_t depth, ExifGpsInfo* result) {
    if (!Within(ifd, 2, m_tiffSize)) return 0;
    const uint32_t n = Get16(ifd);
    // The count, the entries and the link to the next IFD must all fit: three entries need 2 + 36
    // + 4 = 42 bytes. This covers the unchecked reads in the loop and the one after it.
    if (!Within(ifd, 2 + uint64_t(kEntryBytes) * n + 4, m_tiffSize)) return 0;
    ++depth;
    ++m_ifdsWalked;
    for (uint32_t k = 0; k < n && TakeEntry(); ++k) {
        const uint32_t entry = ifd + 2 + kEntryBytes * k;
        const uint16_t tag = Get16(entry);
        const uint16_t type = Get16(entry + 2);
        const uint32_t count = Get32(entry + 4);
        // The type limit guards the index into kTypeSize, and the count limit keeps count * size
        // at 524288 or less, so the product can't overflow.
        if ((tag != kTagExifIfd && tag != kTagGpsIfd && tag != kTagTitle) || type > kMaxType || count > kMaxEntryCount)
            continue;
        const uint32_t size = count * kTypeSize[type];
        const uint8_t* value = ValueOf(entry, size);
        if (value == nullptr) continue;
        if (tag == kTagTitle) {
            char16_t units[kMaxTitleUnits + 1] = {};
            int32_t most = std::min<int32_t>(kMaxTitleUnits, int32_t(size / 2));
            int32_t used = 0;
            while (used < most) {
                // Title units are put together low byte first, whatever m_bigEndian says. An odd
                // last byte is dropped by size / 2.
                const char16_t unit = char16_t(value[2 * used] | value[2 * used + 1] << 8);
                if (unit == 0) break;
                units[used++] = unit;
            }
            result->title.Assign(units, used);
            continue;
        }
        // An IFD pointer is one 32-bit value.
        if (size != kInlineValueBytes) continue;
        const uint32_t target = Get32(entry + 8);
        if (!Within(target, 2, m_tiffSize)) continue;
        if (tag == kTagExifIfd) {
            if (depth < kMaxIfdDepth) WalkIfd(target, depth, result);
        } else {
            ReadGpsIfd(target, result);
        }
    }
    // The link follows the last entry: an IFD at 8 with three entries has it at 8 + 2 + 36 = 46.
    // Chained IFDs use up depth just as nested ones do.
    const uint32_t next = Get32(ifd + 2 + kEntryBytes * n);
    if (next != 0 && Within(next, 2, m_tiffSize) && depth < kMaxIfdDepth) WalkIfd(next, depth, result);
    return 1;
}

int ExifReader::ReadGpsIfd(uint32_t ifd, ExifGpsInfo* result) {
    if (!Within(ifd, 2, m_tiffSize)) return 0;
    const uint32_t n = Get16(ifd);
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t entry = ifd + 2 + kEntryBytes * k;
        // Entries are checked one at a time, unlike in WalkIfd, so a GPS IFD that is cut short
        // still yields the entries before the cut.
        if (!Within(entry, kEntryBytes, m_tiffSize) || !TakeEntry()) return 0;
        const uint16_t tag = Get16(entry);
        const uint16_t type = Get16(entry + 2);
        const uint32_t count = Get32(entry + 4);
        if (type > kMaxType || count > kMaxEntryCount) continue;
        const uint32_t size = count * kTypeSize[type];
        const uint8_t* value = ValueOf(entry, size);
        if (value == nullptr) continue;
        switch (tag) {
        case kGpsLatitudeRef:
        case kGpsLongitudeRef:
            // A type of 0 or a count of 0 gives size 0, and then not even value[0] has been
            // checked.
            if (size == 0) break;
            (tag == kGpsLatitudeRef ? result->latitudeRef : result->longitudeRef) = char(value[0]);
            break;
        case kGpsLatitude:
        case kGpsLongitude: {
            if (type != kTypeRational && type != kTypeSignedRational) return 0;
            // Degrees, minutes and seconds: a value of fewer rationals is no coordinate.
            if (count < kCoordinateRationals) break;
            const uint32_t at = uint32_t(value - m_tiff);
            double parts[kCoordinateRationals];
            for (uint32_t r = 0; r < kCoordinateRationals; ++r) {
                const int32_t numerator = int32_t(Get32(at + r * kRationalBytes));
                const int32_t denominator = int32_t(Get32(at + r * kRationalBytes + 4));
                parts[r] = denominator == 0 ? 0.0 : double(numerator) / double(denominator);
            }
            // 48/1, 30/1 and 36/1 give 48 + 0.5 + 0.01 = 48.51 degrees. A zero denominator has
            // already made its part 0.
            const double degrees = parts[0] + parts[1] * (1.0 / 60) + parts[2] * (1.0 / 3600);
            (tag == kGpsLatitude ? result->latitude : result->longitude) = degrees;
            break;
        }
        default:
            break;
        }
    }
    return 1;
}

// What the photo library needs of a JPEG file: the GPS latitude and longitude with their hemisphere
// letters, and the photo's title, from the TIFF structure inside the APP1 "Exif" segment (JPEG, TIFF 6.0
// and EXIF 2.2 layouts). Everything else in the file is skipped. The file is outside input: every count,
// offset and length is checked against the segment before it is used, a coordinate is taken only when
// its three rationals lie in the data, and a file's IFDs are read to a bounded number of entries.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"

class CFileStream;

struct ExifGpsInfo {
    double latitude = 0;  // degrees as stored, not signed by the hemisphere
    double longitude = 0; // likewise
    char latitudeRef = 0;  // 'N' or 'S' as the file gives it; 0 when absent
    char longitudeRef = 0; // 'E' or 'W'; 0 when absent
    CWideString title;
};

class ExifReader {
public:
    static constexpr int kOk = 0;
    static constexpr int kCannotOpen = -2;
    static constexpr int kNotJpeg = -3;
    static constexpr int kTooManyFills = -4;
    static constexpr int kShortSegment = -5;
    static constexpr int kNoMemory = -6;

    static constexpr uint32_t kBufferBytes = 1024;
    // Deepest IFD nesting read (IFD0 is level 1): a chain that loops ends here.
    static constexpr int32_t kMaxIfdDepth = 5;
    // Consecutive 0xFF fill bytes allowed before a marker code.
    static constexpr int32_t kMaxFillBytes = 6;
    static constexpr uint32_t kMaxEntryCount = 0x10000;
    static constexpr int32_t kMaxTitleUnits = 255;
    // IFD entries examined in one file, GPS IFDs included: IFDs that point at one another many times
    // over would otherwise cost the product of their entry counts.
    static constexpr uint32_t kMaxEntriesPerFile = 0x10000;

    ExifReader() = default;
    ~ExifReader();
    ExifReader(const ExifReader&) = delete;
    ExifReader& operator=(const ExifReader&) = delete;

    // kOk whether or not GPS data was found, else one of the negative codes. The result is cleared first.
    int Read(const CWideString& path, ExifGpsInfo* result);
    // The IFDs walked by the last Read (GPS IFDs not counted).
    int32_t IfdsWalked() const { return m_ifdsWalked; }

    // The TIFF parts, over one APP1 segment of length bytes (its two length bytes first).
    int ParseApp1(const uint8_t* segment, uint32_t length, ExifGpsInfo* result);

private:
    int WalkIfd(uint32_t ifd, int32_t depth, ExifGpsInfo* result);
    int ReadGpsIfd(uint32_t ifd, ExifGpsInfo* result);
    bool ReadBytes(void* out, uint32_t n);
    bool Skip(uint32_t n);
    bool Fill();
    void Reset();
    uint16_t Get16(uint32_t at) const;
    uint32_t Get32(uint32_t at) const;
    // The bytes of an entry's value when they lie within the TIFF data, else null.
    const uint8_t* ValueOf(uint32_t entry, uint32_t size) const;
    bool TakeEntry();

    uint8_t m_buffer[kBufferBytes] = {};
    int32_t m_position = -1;
    uint32_t m_valid = 0;
    int64_t m_bufferStart = 0; // file offset of m_buffer[0]
    CFileStream* m_stream = nullptr;
    bool m_bigEndian = false;
    // The TIFF data of the segment being parsed.
    const uint8_t* m_tiff = nullptr;
    uint32_t m_tiffSize = 0;
    uint32_t m_entriesLeft = 0;
    int32_t m_ifdsWalked = 0;
};

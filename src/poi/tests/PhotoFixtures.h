// JPEG files with an EXIF block written by the tests: a TIFF structure of the IFDs a test states,
// in either byte order, inside an APP1 "Exif" segment, followed by the usual table, scan and end markers.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace photofixture {

constexpr uint16_t kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kSRational = 10;

struct IfdEntry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    std::string bytes; // the value in the file's byte order; more than 4 bytes go after the IFD
};

class Tiff {
public:
    explicit Tiff(bool bigEndian) : m_big(bigEndian) {
        data = bigEndian ? "MM" : "II";
        data += U16(42);
        data += U32(8);
    }
    std::string U16(uint16_t v) const {
        return m_big ? std::string{char(v >> 8), char(v)} : std::string{char(v), char(v >> 8)};
    }
    std::string U32(uint32_t v) const { return m_big ? U16(uint16_t(v >> 16)) + U16(uint16_t(v)) : U16(uint16_t(v)) + U16(uint16_t(v >> 16)); }
    std::string Rationals(const std::vector<std::pair<int32_t, int32_t>>& values) const {
        std::string out;
        for (const auto& [n, d] : values) out += U32(uint32_t(n)) + U32(uint32_t(d));
        return out;
    }
    static std::string Utf16Le(const std::u16string& text) {
        std::string out;
        for (char16_t c : text) out += std::string{char(c), char(c >> 8)};
        return out + std::string(2, '\0');
    }
    // Writes the IFD at the end and returns its offset; fields: where each entry's value field lies.
    uint32_t AddIfd(const std::vector<IfdEntry>& entries, uint32_t next = 0, std::vector<uint32_t>* fields = nullptr) {
        const uint32_t at = uint32_t(data.size());
        uint32_t values = at + 2 + 12 * uint32_t(entries.size()) + 4;
        std::string tail;
        data += U16(uint16_t(entries.size()));
        for (const IfdEntry& e : entries) {
            data += U16(e.tag) + U16(e.type) + U32(e.count);
            if (fields) fields->push_back(uint32_t(data.size()));
            if (e.bytes.size() <= 4) {
                data += e.bytes + std::string(4 - e.bytes.size(), '\0');
            } else {
                data += U32(values + uint32_t(tail.size()));
                tail += e.bytes;
            }
        }
        data += U32(next);
        data += tail;
        return at;
    }
    void Patch32(uint32_t at, uint32_t v) { data.replace(at, 4, U32(v)); }

    std::string data;

private:
    bool m_big;
};

// FF D8, the APP1 segment of the TIFF data, then DQT, SOS, some scan bytes and EOI; before: segments
// placed ahead of the APP1 (each given whole, marker included).
inline std::string Jpeg(const std::string& tiff, const std::string& before = std::string(),
                        const std::string& after = std::string()) {
    const std::string body = std::string("Exif\0\0", 6) + tiff;
    const size_t length = body.size() + 2;
    std::string out = "\xFF\xD8" + before;
    out += std::string("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + body;
    out += std::string("\xFF\xDB\x00\x04\x00\x00", 6);
    out += std::string("\xFF\xDA\x00\x02", 4) + "scan" + after + "\xFF\xD9";
    return out;
}

struct Dms {
    int32_t degrees, minutes, secondsTimes10;
};

// A photo as cameras write it: IFD0 with the title and the GPS pointer, the GPS IFD with both references
// (0: left out) and coordinates.
inline std::string GpsPhoto(bool bigEndian, Dms lat, char latRef, Dms lon, char lonRef,
                            const std::u16string& title = std::u16string()) {
    Tiff t(bigEndian);
    std::vector<IfdEntry> ifd0;
    if (!title.empty()) {
        const std::string text = Tiff::Utf16Le(title);
        ifd0.push_back({0x9C9B, kByte, uint32_t(text.size()), text});
    }
    ifd0.push_back({0x8825, kLong, 1, t.U32(0)});
    std::vector<uint32_t> fields;
    t.AddIfd(ifd0, 0, &fields);
    std::vector<IfdEntry> gps;
    if (latRef) gps.push_back({1, kAscii, 2, std::string{latRef, 0}});
    gps.push_back({2, kRational, 3, t.Rationals({{lat.degrees, 1}, {lat.minutes, 1}, {lat.secondsTimes10, 10}})});
    if (lonRef) gps.push_back({3, kAscii, 2, std::string{lonRef, 0}});
    gps.push_back({4, kRational, 3, t.Rationals({{lon.degrees, 1}, {lon.minutes, 1}, {lon.secondsTimes10, 10}})});
    t.Patch32(fields.back(), t.AddIfd(gps));
    return Jpeg(t.data);
}

} // namespace photofixture

/*
 * Encodes a bitmap as a GIF by walking its pixels two or three times. Palette::Choose scans them
 * first and fixes the colour mode and table size, with one more pass to count frequent colours
 * when the image is too rich. Compressor then walks them again, asks the palette for each index
 * and hands LZW codes to CodeWriter, which packs them into a vector. In exact mode the palette
 * entries are filled during that compression, so EncodeGif writes the header and colour table only
 * afterwards, into one block of known size.
 */
#include "map/GifEncoder.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "dqorutil/CHeap.h"

namespace {

constexpr uint32_t kPaletteSize = 256;
constexpr uint32_t kExactLimit = 256;    // more distinct colours than this: the web palette
constexpr uint32_t kWebColours = 216;    // 6 levels per channel
constexpr uint32_t kWebStep = 51;        // between levels
constexpr uint32_t kFrequentColours = 40; // most used non-web colours added after the web ones
constexpr uint32_t kSampleMask = 8;      // (column + row) with this bit clear is sampled
constexpr uint32_t kHashSlots = 5003;    // prime, about 1.2 times the 4096 codes
constexpr uint32_t kMaxCodes = 4096;     // 12-bit codes
constexpr int kMaxCodeBits = 12;
constexpr int kHashShift = 5;
constexpr size_t kSubBlockFlush = 254;   // whole bytes that make a sub-block
constexpr size_t kHeaderBytes = 13;
constexpr size_t kControlExtensionBytes = 8;
constexpr size_t kDescriptorBytes = 10;
constexpr size_t kOutputSlack = 20000;   // the output grows by this beyond what it needs
// Colours use 24 bits, so no pixel can equal this marker.
constexpr uint32_t kNoColour = 0xFFFFFFFFu;

// Red sits in the low byte, the layout of EncodeGif's transparent argument, so the two compare
// directly.
uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }
uint32_t Red(uint32_t c) { return c & 0xFF; }
uint32_t Green(uint32_t c) { return (c >> 8) & 0xFF; }
uint32_t Blue(uint32_t c) { return (c >> 16) & 0xFF; }

uint32_t Distance(uint32_t a, uint32_t b) {
    const int32_t dr = int32_t(Red(a)) - int32_t(Red(b));
    const int32_t dg = int32_t(Green(a)) - int32_t(Green(b));
    const int32_t db = int32_t(Blue(a)) - int32_t(Blue(b));
    return uint32_t(dr * dr + dg * dg + db * db);
}

bool IsWebColour(uint32_t c) {
    return Red(c) % kWebStep == 0 && Green(c) % kWebStep == 0 && Blue(c) % kWebStep == 0;
}

// Walks the pixels top row first (the last row in memory), each row left to right.
class PixelCursor {
public:
    // Holds a reference: the bitmap must outlive the cursor.
    PixelCursor(const GifBitmap& bitmap, size_t stride) : m_bitmap(bitmap), m_stride(stride) {}

    template <typename Visit> void ForEach(Visit&& visit) const {
        for (int32_t row = 0; row < m_bitmap.height; ++row) {
            const uint8_t* line = m_bitmap.pixels + size_t(m_bitmap.height - 1 - row) * m_stride;
            // The visitor gets the column counted from 1 but the row from 0; AddFrequent's
            // sampling pattern depends on both.
            for (int32_t column = 0; column < m_bitmap.width; ++column) visit(Colour(line, column), column + 1, row);
        }
    }

private:
    uint32_t Colour(const uint8_t* line, int32_t column) const {
        switch (m_bitmap.bitsPerPixel) {
        case 8: {
            const uint32_t i = line[column];
            if (m_bitmap.colourTable == nullptr || i >= m_bitmap.colourCount) return 0;
            const uint8_t* e = m_bitmap.colourTable + size_t(i) * 4;
            return Rgb(e[2], e[1], e[0]);
        }
        case 16: {
            const uint32_t v = uint32_t(line[column * 2]) | uint32_t(line[column * 2 + 1]) << 8;
            // Each 5-bit channel is shifted without filling the low bits, so full intensity 31
            // becomes 248, not 255.
            return Rgb(((v >> 10) & 0x1F) << 3, ((v >> 5) & 0x1F) << 3, (v & 0x1F) << 3);
        }
        default: {
            const uint8_t* p = line + size_t(column) * size_t(m_bitmap.bitsPerPixel / 8);
            return Rgb(p[2], p[1], p[0]);
        }
        }
    }

    const GifBitmap& m_bitmap;
    size_t m_stride;
};

// Maps colours to table indexes in one of two modes. Exact mode hands out indexes in the order
// colours are first met; fixed mode has its whole table ready before the first lookup. Choose must
// run before IndexOf, and Entry gives the final table only after every pixel has been looked up.
class Palette {
public:
    // Counts the distinct colours up to one past the exact limit and picks the mode.
    void Choose(const PixelCursor& pixels, int32_t transparent) {
        std::vector<uint32_t> seen;
        // Open addressing with linear probing. At most 257 of the 1024 slots are ever filled, so a
        // probe always reaches its colour or an empty slot.
        std::vector<uint32_t> slots(1024, kNoColour);
        uint32_t previous = kNoColour;
        bool full = false;
        pixels.ForEach([&](uint32_t c, int32_t, int32_t) {
            if (full || c == previous) return;
            previous = c;
            // The product wraps at 32 bits and its top 10 bits give a slot from 0 to 1023.
            size_t s = (c * 2654435761u) >> 22;
            while (slots[s] != kNoColour && slots[s] != c) s = (s + 1) & 1023;
            if (slots[s] == c) return;
            slots[s] = c;
            seen.push_back(c);
            full = seen.size() > kExactLimit;
        });
        if (!full) {
            // Only the size is settled here; Exact adds the colours themselves later.
            m_bits = BitsFor(uint32_t(seen.size()));
            return;
        }
        m_fixed = true;
        // The entry order is what Nearest computes with: red level * 36 + green level * 6 + blue
        // level.
        for (uint32_t r = 0; r < 6; ++r)
            for (uint32_t g = 0; g < 6; ++g)
                for (uint32_t b = 0; b < 6; ++b) m_entries[r * 36 + g * 6 + b] = Rgb(r * kWebStep, g * kWebStep, b * kWebStep);
        m_count = kWebColours;
        AddFrequent(pixels);
        // A transparent colour not yet in the table takes the last entry, which is where the
        // fortieth frequent colour goes when that many were found (216 + 40 = 256).
        if (transparent >= 0 && std::find(m_entries, m_entries + kPaletteSize, uint32_t(transparent)) ==
                                    m_entries + kPaletteSize)
            m_entries[kPaletteSize - 1] = uint32_t(transparent);
        m_bits = 8;
    }

    // Runs of one colour skip the search. Not const, since a new colour in exact mode extends the
    // table.
    uint8_t IndexOf(uint32_t c) {
        if (c == m_lastColour) return m_lastIndex;
        m_lastColour = c;
        m_lastIndex = m_fixed ? Nearest(c) : Exact(c);
        return m_lastIndex;
    }

    int Bits() const { return m_bits; }
    uint32_t Entry(uint32_t i) const { return m_entries[i]; }

private:
    static int BitsFor(uint32_t colours) {
        // The table has 16 to 256 entries, always a power of two: 10 colours give 4 bits, 17 give
        // 5.
        int bits = 4;
        while (bits < 8 && colours > (1u << bits)) ++bits;
        return bits;
    }

    void AddFrequent(const PixelCursor& pixels) {
        std::unordered_map<uint32_t, uint32_t> slotOf;
        std::vector<std::pair<uint32_t, uint32_t>> counts; // colour, count; in the order first met
        pixels.ForEach([&](uint32_t c, int32_t column, int32_t row) {
            // Keeps diagonal bands 8 pixels wide and skips the next 8: in row 0, columns 1 to 7
            // count, 8 to 15 do not, 16 to 23 do again. Web colours already have an entry.
            if (((column + row) & kSampleMask) != 0 || IsWebColour(c)) return;
            auto [it, added] = slotOf.emplace(c, uint32_t(counts.size()));
            if (added) counts.emplace_back(c, 0);
            ++counts[it->second].second;
        });
        // Stable, so colours used equally often stay in the order they were met and the same image
        // gives the same table.
        std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        const size_t n = std::min<size_t>(counts.size(), kFrequentColours);
        for (size_t i = 0; i < n; ++i) m_entries[m_count++] = counts[i].first;
    }

    uint8_t Exact(uint32_t c) {
        for (uint32_t i = 0; i < m_count; ++i)
            if (m_entries[i] == c) return uint8_t(i);
        if (m_count >= kPaletteSize) return 0;
        m_entries[m_count] = c;
        return uint8_t(m_count++);
    }

    uint8_t Nearest(uint32_t c) const {
        // Rounds a channel to its closest web level: 25 gives 0, 26 gives 1, 255 gives 5. Rounding
        // each channel on its own yields the closest web colour, so only the added colours remain
        // to be compared; on a tie the web colour stays.
        auto level = [](uint32_t v) { return (v + kWebStep / 2) / kWebStep; };
        uint32_t best = level(Red(c)) * 36 + level(Green(c)) * 6 + level(Blue(c));
        uint32_t bestDistance = Distance(c, m_entries[best]);
        for (uint32_t i = kWebColours; i < m_count && bestDistance != 0; ++i) {
            const uint32_t d = Distance(c, m_entries[i]);
            if (d < bestDistance) best = i, bestDistance = d;
        }
        return uint8_t(best);
    }

    uint32_t m_entries[kPaletteSize] = {};
    uint32_t m_count = 0;
    bool m_fixed = false;
    int m_bits = 4;
    uint32_t m_lastColour = kNoColour;
    uint8_t m_lastIndex = 0;
};

// Codes packed least significant bit first into sub-blocks of 254 or 255 bytes.
class CodeWriter {
public:
    explicit CodeWriter(std::vector<uint8_t>& out) : m_out(out) {}

    void Write(uint32_t code, int bits) {
        // Checked before the code is added: at most 2031 bits are then pending, and a 12-bit code
        // makes 2043, which is 255 whole bytes. A flush therefore never exceeds what its one
        // length byte can hold.
        if (m_bitCount / 8 >= kSubBlockFlush) FlushWhole();
        for (int i = 0; i < bits; ++i, ++m_bitCount) {
            // A byte is cleared when its first bit arrives, since the buffer still holds data from
            // earlier sub-blocks.
            if (m_bitCount % 8 == 0) m_acc[m_bitCount / 8] = 0;
            if (code >> i & 1) m_acc[m_bitCount / 8] |= uint8_t(1u << (m_bitCount % 8));
        }
    }

    void Finish() {
        const size_t bytes = (m_bitCount + 7) / 8;
        if (bytes > 0) SubBlock(bytes);
        m_out.push_back(0);
    }

private:
    void FlushWhole() {
        const size_t whole = m_bitCount / 8;
        SubBlock(whole);
        // Carries the unfinished byte over. When no bits are left over, the copied byte is stale,
        // but the next Write clears it first.
        m_acc[0] = m_acc[whole];
        m_bitCount %= 8;
    }
    void SubBlock(size_t bytes) {
        m_out.push_back(uint8_t(bytes));
        m_out.insert(m_out.end(), m_acc, m_acc + bytes);
    }

    std::vector<uint8_t>& m_out;
    uint8_t m_acc[259] = {};
    size_t m_bitCount = 0;
};

// LZW with a hash table from (prefix code, next index) to the code of the longer string. The code
// width and the moment of each reset must match what a decoder works out from the codes alone.
class Compressor {
public:
    Compressor(int bits, CodeWriter& writer) : m_bits(bits), m_writer(writer) { Reset(); }

    void Run(const PixelCursor& pixels, Palette& palette) {
        bool first = true;
        uint32_t prefix = 0;
        Emit(m_clear);
        pixels.ForEach([&](uint32_t colour, int32_t, int32_t) {
            const uint32_t c = palette.IndexOf(colour);
            if (first) {
                prefix = c;
                first = false;
                return;
            }
            // Pixel indexes reach 255 and prefixes 4095, so the mixed value can pass the table
            // size and needs the modulo. Fewer than 4096 entries in 5003 slots leave an empty one
            // to end the probe.
            uint32_t slot = ((prefix ^ (c << kHashShift)) % kHashSlots);
            while (m_slots[slot].code != 0 && !(m_slots[slot].prefix == prefix && m_slots[slot].pixel == c))
                slot = slot + 1 == kHashSlots ? 0 : slot + 1;
            if (m_slots[slot].code != 0) {
                // The string is already known, so it just grows by this pixel and nothing is
                // written.
                prefix = m_slots[slot].code;
                return;
            }
            const uint32_t before = m_free;
            Emit(prefix);
            // Once all 4096 codes are taken the pair is not stored; the Grow below then clears the
            // table.
            if (m_free < kMaxCodes) m_slots[slot] = {uint16_t(prefix), uint8_t(c), uint16_t(m_free++)};
            prefix = c;
            // The decoder's table runs one entry behind, so the width changes one code after the
            // limit is reached. With 4 colour bits, codes start at 18 and 5 bits wide; the code
            // written while 32 is the next free one still has 5 bits, the one after it 6.
            if (before == m_maxCode) Grow();
        });
        // The decoder widens its codes after the last one too; the end code is read at that width.
        const uint32_t before = m_free;
        Emit(prefix);
        if (before == m_maxCode && m_codeBits < kMaxCodeBits) Grow();
        Emit(m_clear + 1);
        m_writer.Finish();
    }

private:
    struct Slot {
        uint16_t prefix;
        uint8_t pixel;
        uint16_t code; // 0: empty
    };

    void Reset() {
        m_clear = 1u << m_bits;
        // The clear code and the end code after it are reserved. Assigned codes therefore start at
        // 18 or higher, which leaves 0 free to mark an empty slot.
        m_free = m_clear + 2;
        m_codeBits = m_bits + 1;
        m_maxCode = 1u << m_codeBits;
        std::fill(std::begin(m_slots), std::end(m_slots), Slot{0, 0, 0});
    }
    void Grow() {
        if (m_codeBits < kMaxCodeBits) {
            ++m_codeBits;
            m_maxCode <<= 1;
            return;
        }
        // The clear code must go out at the old 12-bit width, before Reset narrows it. The pending
        // prefix survives and becomes the first code of the new table.
        Emit(m_clear);
        Reset();
    }
    void Emit(uint32_t code) { m_writer.Write(code, m_codeBits); }

    int m_bits;
    CodeWriter& m_writer;
    uint32_t m_clear = 0, m_free = 0, m_maxCode = 0;
    int m_codeBits = 0;
    Slot m_slots[kHashSlots];
};

void Put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v & 0xFF);
    p[1] = uint8_t((v >> 8) & 0xFF);
}

} // namespace

uint8_t* EncodeGif(const GifBitmap& bitmap, uint32_t* outLength, int32_t transparent) {
    if (outLength) *outLength = 0;
    const int32_t depth = bitmap.bitsPerPixel;
    if (depth != 8 && depth != 16 && depth != 24 && depth != 32) return nullptr;
    if (bitmap.width < 1 || bitmap.height < 1 || bitmap.width > kGifMaxSide || bitmap.height > kGifMaxSide ||
        bitmap.pixels == nullptr || bitmap.rowBytes < 0)
        return nullptr;
    // 64-bit arithmetic keeps the rounding from overflowing. Three 24-bit pixels need 9 bytes, so
    // a rowBytes of 9 gives a stride of 12.
    const uint64_t stride = (uint64_t(bitmap.rowBytes) + 3) & ~uint64_t(3);
    if (stride < uint64_t(bitmap.width) * uint64_t(depth / 8)) return nullptr;

    const PixelCursor pixels(bitmap, size_t(stride));
    Palette palette;
    palette.Choose(pixels, transparent);
    const int bits = palette.Bits();
    const uint32_t tableEntries = 1u << bits;
    const bool withControl = transparent >= 0;

    std::vector<uint8_t> data;
    data.reserve(kOutputSlack);
    data.push_back(uint8_t(bits));
    CodeWriter writer(data);
    // The slot table alone takes about 30 KB, so the object lives on the heap instead of the
    // stack.
    Compressor* compressor = new (std::nothrow) Compressor(bits, writer);
    if (compressor == nullptr) return nullptr;
    compressor->Run(pixels, palette);
    delete compressor;

    // The colour table follows the compression: exact colours are met in it.
    const uint64_t before = kHeaderBytes + 3ull * tableEntries + (withControl ? kControlExtensionBytes : 0) + kDescriptorBytes;
    // The extra byte is the closing trailer. With 16 colours and no transparency, 13 + 48 + 10 =
    // 71 bytes come before the image data.
    const uint64_t total = before + data.size() + 1;
    if (total > UINT32_MAX) return nullptr;
    auto* out = static_cast<uint8_t*>(CHeap::AllocOrFallback(size_t(total), "GifEncoder", true, false));
    if (out == nullptr) return nullptr;
    uint8_t* p = out;
    std::memcpy(p, "GIF89a", 6);
    Put16(p + 6, uint32_t(bitmap.width));
    Put16(p + 8, uint32_t(bitmap.height));
    // The top bit announces a global colour table; the low three bits hold its size as bits - 1,
    // so 4 bits give 0xB3 and 8 bits give 0xF7.
    p[10] = uint8_t(0x80 | (bits - 1) << 4 | (bits - 1));
    p[11] = 0;
    p[12] = 0;
    p += kHeaderBytes;
    int32_t transparentIndex = -1;
    for (uint32_t i = 0; i < tableEntries; ++i, p += 3) {
        const uint32_t c = palette.Entry(i);
        p[0] = uint8_t(Red(c));
        p[1] = uint8_t(Green(c));
        p[2] = uint8_t(Blue(c));
        if (withControl && transparentIndex < 0 && c == uint32_t(transparent)) transparentIndex = int32_t(i);
    }
    if (withControl) {
        // The transparency flag is set only if the colour was found in the table; otherwise the
        // extension is still written, with flag and index 0, so the size computed above holds.
        const uint8_t control[kControlExtensionBytes] = {0x21, 0xF9, 4, uint8_t(transparentIndex >= 0 ? 1 : 0), 0, 0,
                                                         uint8_t(std::max(transparentIndex, 0)), 0};
        std::memcpy(p, control, sizeof control);
        p += sizeof control;
    }
    p[0] = 0x2C;
    Put16(p + 1, 0);
    Put16(p + 3, 0);
    Put16(p + 5, uint32_t(bitmap.width));
    Put16(p + 7, uint32_t(bitmap.height));
    // The top bit stays clear, so no local colour table follows and the global one applies.
    p[9] = uint8_t(bits - 1);
    p += kDescriptorBytes;
    std::memcpy(p, data.data(), data.size());
    p += data.size();
    *p = 0x3B;
    if (outLength) *outLength = uint32_t(total);
    return out;
}

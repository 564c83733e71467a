// A GIF reader of the tests, written from the GIF89a format alone so that the encoder is checked by
// something that shares none of its code: it reads the screen descriptor and global table, notes a
// Graphic Control Extension, and decodes the variable-length LZW data of one image into indices.
// Anything malformed leaves ok false with the reason in error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DecodedGif {
    bool ok = false;
    std::string error;
    int width = 0, height = 0;
    int tableBits = 0;       // the global table holds 2^tableBits entries
    int minCodeSize = 0;
    bool hasControl = false; // a Graphic Control Extension came before the image
    int transparentIndex = -1;
    std::vector<uint32_t> table;    // red | green << 8 | blue << 16
    std::vector<uint8_t> indices;   // row by row from the top
    std::vector<size_t> subBlocks;  // lengths of the image's data sub-blocks
    int clears = 0;                 // clear codes read, the first included
    bool clearOnlyWhenFull = true;  // every later clear came when the table held 4096 codes

    uint32_t Colour(size_t pixel) const { return table[indices[pixel]]; }
};

inline DecodedGif DecodeGifForTest(const uint8_t* data, size_t size) {
    DecodedGif g;
    size_t at = 0;
    auto fail = [&](const char* why) {
        g.ok = false;
        g.error = why;
        return g;
    };
    auto u16 = [&](size_t p) { return int(data[p] | data[p + 1] << 8); };
    if (size < 13 || std::string(reinterpret_cast<const char*>(data), 6) != "GIF89a") return fail("signature");
    g.width = u16(6);
    g.height = u16(8);
    const uint8_t flags = data[10];
    if (!(flags & 0x80)) return fail("no global table");
    g.tableBits = (flags & 7) + 1;
    at = 13;
    const size_t entries = size_t(1) << g.tableBits;
    if (at + entries * 3 > size) return fail("table");
    for (size_t i = 0; i < entries; ++i, at += 3) g.table.push_back(data[at] | data[at + 1] << 8 | data[at + 2] << 16);
    while (at < size && data[at] == 0x21) {
        if (at + 2 > size) return fail("extension");
        const uint8_t label = data[at + 1];
        at += 2;
        if (label == 0xF9) {
            if (at + 6 > size || data[at] != 4) return fail("control extension");
            g.hasControl = true;
            if (data[at + 1] & 1) g.transparentIndex = data[at + 4];
        }
        while (at < size && data[at] != 0) at += size_t(data[at]) + 1;
        ++at;
    }
    if (at + 11 > size || data[at] != 0x2C) return fail("image descriptor");
    if (u16(at + 5) != g.width || u16(at + 7) != g.height) return fail("image size");
    if (data[at + 9] & 0xC0) return fail("local table or interlace");
    at += 10;
    g.minCodeSize = data[at++];
    if (g.minCodeSize < 2 || g.minCodeSize > 8) return fail("code size");
    std::vector<uint8_t> stream;
    while (true) {
        if (at >= size) return fail("data");
        const size_t n = data[at++];
        if (n == 0) break;
        if (at + n > size) return fail("sub-block");
        g.subBlocks.push_back(n);
        stream.insert(stream.end(), data + at, data + at + n);
        at += n;
    }
    if (at >= size || data[at] != 0x3B) return fail("trailer");

    const int clear = 1 << g.minCodeSize, end = clear + 1;
    std::vector<std::vector<uint8_t>> strings;
    auto reset = [&] {
        strings.assign(size_t(clear) + 2, {});
        for (int i = 0; i < clear; ++i) strings[size_t(i)] = {uint8_t(i)};
    };
    reset();
    int codeBits = g.minCodeSize + 1;
    size_t bit = 0;
    int previous = -1;
    const size_t pixels = size_t(g.width) * size_t(g.height);
    while (true) {
        if (bit + size_t(codeBits) > stream.size() * 8) return fail("stream ends without end code");
        int code = 0;
        for (int i = 0; i < codeBits; ++i, ++bit) code |= ((stream[bit / 8] >> (bit % 8)) & 1) << i;
        if (code == clear) {
            if (g.clears > 0 && strings.size() != 4096) g.clearOnlyWhenFull = false;
            ++g.clears;
            reset();
            codeBits = g.minCodeSize + 1;
            previous = -1;
            continue;
        }
        if (code == end) break;
        if (g.clears == 0) return fail("no clear code first");
        std::vector<uint8_t> out;
        if (size_t(code) < strings.size() && (code < clear || code > end)) {
            out = strings[size_t(code)];
            if (previous >= 0 && strings.size() < 4096) {
                auto s = strings[size_t(previous)];
                s.push_back(out[0]);
                strings.push_back(std::move(s));
            }
        } else if (size_t(code) == strings.size() && previous >= 0) {
            out = strings[size_t(previous)];
            out.push_back(out[0]);
            strings.push_back(out);
        } else {
            return fail("code out of the table");
        }
        for (uint8_t i : out) {
            if (i >= entries) return fail("index beyond the table");
        }
        g.indices.insert(g.indices.end(), out.begin(), out.end());
        if (g.indices.size() > pixels) return fail("too many pixels");
        previous = code;
        if (strings.size() == (size_t(1) << codeBits) && codeBits < 12) ++codeBits;
    }
    if (g.indices.size() != pixels) return fail("too few pixels");
    // The end code is read at the width the table has reached; one written narrower shows as a stream
    // that ends before it or after it.
    if ((bit + 7) / 8 != stream.size()) return fail("end code at another width");
    g.ok = true;
    return g;
}

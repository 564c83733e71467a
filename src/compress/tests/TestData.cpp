#include "TestData.h"

#include <zlib.h>

#include <random>

namespace compresstest {

Bytes RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& v : b)
        v = static_cast<uint8_t>(rng());
    return b;
}

Bytes TextLike(size_t n, uint32_t seed) {
    static const char* const kWords[] = {"the",     "road",   "turn",  "left",    "right", "street",
                                         "avenue",  "north",  "south", "exit",    "keep",  "continue",
                                         "onto",    "bridge", "main",  "highway", "km",    "miles",
                                         "station", "Park",   "Lane",  "12",      "340"};
    std::mt19937 rng(seed);
    Bytes b;
    b.reserve(n + 16);
    while (b.size() < n) {
        const char* w = kWords[rng() % (sizeof kWords / sizeof kWords[0])];
        b.insert(b.end(), w, w + std::char_traits<char>::length(w));
        b.push_back(rng() % 11 == 0 ? '\n' : ' ');
    }
    b.resize(n);
    return b;
}

Bytes MapLike(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b;
    b.reserve(n + 16);
    int32_t x = 123456789;
    int32_t y = -98765432;
    while (b.size() < n) {
        x += static_cast<int32_t>(rng() % 200) - 100;
        y += static_cast<int32_t>(rng() % 200) - 100;
        const uint16_t flags = static_cast<uint16_t>(rng() % 4 == 0 ? rng() : 0x0101);
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>(x >> (8 * i)));
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>(y >> (8 * i)));
        b.push_back(static_cast<uint8_t>(flags));
        b.push_back(static_cast<uint8_t>(flags >> 8));
        b.push_back(static_cast<uint8_t>(rng() % 7));
        b.push_back(0);
    }
    b.resize(n);
    return b;
}

Bytes FromString(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

Bytes ZlibDeflate(const Bytes& in, int level, int strategy) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy);
    Bytes out(deflateBound(&z, in.size()) + 16);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

bool ZlibInflate(const uint8_t* stream, size_t length, size_t limit, Bytes& out) {
    z_stream z{};
    inflateInit2(&z, -15);
    out.assign(limit + 1, 0);
    z.next_in = const_cast<Bytef*>(stream);
    z.avail_in = static_cast<uInt>(length);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int r = inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    inflateEnd(&z);
    return r == Z_STREAM_END && out.size() <= limit;
}

Bytes Framed(uint16_t method, const Bytes& stream) {
    Bytes b = {static_cast<uint8_t>(method), static_cast<uint8_t>(method >> 8), 0, 0, 0, 0};
    b.insert(b.end(), stream.begin(), stream.end());
    return b;
}

} // namespace compresstest

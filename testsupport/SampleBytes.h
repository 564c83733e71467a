// Generated inputs for the compression tests and benchmarks: text-like, map-like binary and random
// bytes, each reproducible from a seed. Header-only so that the benchmarks can use them without
// linking the test framework.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<uint8_t>;

inline Bytes RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& v : b)
        v = static_cast<uint8_t>(rng());
    return b;
}

// Words drawn from a small vocabulary, like the texts and names in the map and content files.
inline Bytes TextLike(size_t n, uint32_t seed) {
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

// Records of small integers and coordinates that change slowly, like map data blocks.
inline Bytes MapLike(size_t n, uint32_t seed) {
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

} // namespace testsupport

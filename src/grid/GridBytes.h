// Little-endian access to the bytes of grid blobs and override records. Every stored field of the grid
// store is read and written through these, one byte at a time, so the code neither depends on the
// host's byte order nor on the alignment of a field inside its buffer. No locks, no allocation.
#pragma once

#include <cstdint>

inline uint8_t LoadU8(const uint8_t* p) {
    return p[0];
}

inline uint16_t LoadU16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

inline uint32_t LoadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline int8_t LoadI8(const uint8_t* p) {
    return int8_t(p[0]);
}

inline int16_t LoadI16(const uint8_t* p) {
    return int16_t(LoadU16(p));
}

inline int32_t LoadI32(const uint8_t* p) {
    return int32_t(LoadU32(p));
}

inline void StoreU8(uint8_t* p, uint8_t v) {
    p[0] = v;
}

inline void StoreU16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

inline void StoreU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

inline void StoreI16(uint8_t* p, int16_t v) {
    StoreU16(p, uint16_t(v));
}

inline void StoreI32(uint8_t* p, int32_t v) {
    StoreU32(p, uint32_t(v));
}

// Fixed-length texts of the tables (route-number prefixes, postal codes): copied as bytes.
inline void LoadBytes(const uint8_t* p, char* out, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        out[i] = char(p[i]);
}

inline void StoreBytes(uint8_t* p, const char* in, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        p[i] = uint8_t(in[i]);
}

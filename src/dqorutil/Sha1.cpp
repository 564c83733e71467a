#include "dqorutil/Sha1.h"

#include <cstring>

namespace {

constexpr uint32_t kInitialState[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
// Round constants of the four groups of 20 steps.
constexpr uint32_t kK0 = 0x5A827999u;
constexpr uint32_t kK1 = 0x6ED9EBA1u;
constexpr uint32_t kK2 = 0x8F1BBCDCu;
constexpr uint32_t kK3 = 0xCA62C1D6u;
// The bit count takes the last 8 bytes of the final block.
constexpr uint32_t kLengthOffset = kSha1BlockBytes - 8;
constexpr uint8_t kPadMarker = 0x80;

inline uint32_t Rotl(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

inline uint32_t LoadBigEndian(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline void StoreBigEndian(uint32_t w, uint8_t* p) {
    p[0] = static_cast<uint8_t>(w >> 24);
    p[1] = static_cast<uint8_t>(w >> 16);
    p[2] = static_cast<uint8_t>(w >> 8);
    p[3] = static_cast<uint8_t>(w);
}

// The four step functions of SHA-1, one per group of 20 steps.
struct Choose {
    static uint32_t F(uint32_t b, uint32_t c, uint32_t d) { return d ^ (b & (c ^ d)); }
};
struct Parity {
    static uint32_t F(uint32_t b, uint32_t c, uint32_t d) { return b ^ c ^ d; }
};
struct Majority {
    static uint32_t F(uint32_t b, uint32_t c, uint32_t d) { return (b & c) | (d & (b | c)); }
};

// Word i of the message schedule, kept in a ring of 16 words.
inline uint32_t Schedule(uint32_t* w, uint32_t i) {
    if (i < 16) return w[i];
    uint32_t v = Rotl(w[(i - 3) & 15] ^ w[(i - 8) & 15] ^ w[(i - 14) & 15] ^ w[i & 15], 1);
    w[i & 15] = v;
    return v;
}

// One step with the five working words renamed instead of moved: the caller rotates the arguments.
template <class Fn>
inline void Step(uint32_t a, uint32_t& b, uint32_t c, uint32_t d, uint32_t& e, uint32_t k, uint32_t wi) {
    e += Rotl(a, 5) + Fn::F(b, c, d) + k + wi;
    b = Rotl(b, 30);
}

// Twenty steps starting at step first, four turns of the five renamings.
template <class Fn> inline void Group(uint32_t* s, uint32_t* w, uint32_t first, uint32_t k) {
    uint32_t &a = s[0], &b = s[1], &c = s[2], &d = s[3], &e = s[4];
    for (uint32_t i = first; i < first + 20; i += 5) {
        Step<Fn>(a, b, c, d, e, k, Schedule(w, i));
        Step<Fn>(e, a, b, c, d, k, Schedule(w, i + 1));
        Step<Fn>(d, e, a, b, c, k, Schedule(w, i + 2));
        Step<Fn>(c, d, e, a, b, k, Schedule(w, i + 3));
        Step<Fn>(b, c, d, e, a, k, Schedule(w, i + 4));
    }
}

} // namespace

void Sha1Init(Sha1Context* ctx) {
    ctx->bitCountLow = 0;
    ctx->bitCountHigh = 0;
    std::memcpy(ctx->state, kInitialState, sizeof(kInitialState));
    ctx->used = 0;
}

void Sha1Transform(Sha1Context* ctx, const uint8_t* block) {
    uint32_t w[16];
    for (uint32_t i = 0; i < 16; ++i)
        w[i] = LoadBigEndian(block + 4 * i);
    uint32_t s[5] = {ctx->state[0], ctx->state[1], ctx->state[2], ctx->state[3], ctx->state[4]};
    Group<Choose>(s, w, 0, kK0);
    Group<Parity>(s, w, 20, kK1);
    Group<Majority>(s, w, 40, kK2);
    Group<Parity>(s, w, 60, kK3);
    for (int i = 0; i < 5; ++i)
        ctx->state[i] += s[i];
}

void Sha1Update(Sha1Context* ctx, const uint8_t* data, uint32_t length) {
    while (length > 0) {
        uint32_t n = kSha1BlockBytes - ctx->used;
        if (n > length) n = length;
        // A whole block straight from the caller's buffer saves the copy on long messages.
        if (ctx->used == 0 && n == kSha1BlockBytes) {
            Sha1Transform(ctx, data);
        } else {
            std::memcpy(ctx->block + ctx->used, data, n);
            ctx->used += n;
            if (ctx->used == kSha1BlockBytes) {
                Sha1Transform(ctx, ctx->block);
                ctx->used = 0;
            }
        }
        uint32_t bits = n * 8;
        ctx->bitCountLow += bits;
        if (ctx->bitCountLow < bits) ++ctx->bitCountHigh;
        data += n;
        length -= n;
    }
}

void Sha1Final(Sha1Context* ctx, uint8_t* digest) {
    uint8_t count[8];
    StoreBigEndian(ctx->bitCountHigh, count);
    StoreBigEndian(ctx->bitCountLow, count + 4);

    uint8_t padding[kSha1BlockBytes + kLengthOffset] = {kPadMarker};
    uint32_t padBytes =
        ctx->used < kLengthOffset ? kLengthOffset - ctx->used : kSha1BlockBytes + kLengthOffset - ctx->used;
    Sha1Update(ctx, padding, padBytes);
    Sha1Update(ctx, count, sizeof(count));

    if (digest == nullptr) return;
    for (int i = 0; i < 5; ++i)
        StoreBigEndian(ctx->state[i], digest + 4 * i);
}

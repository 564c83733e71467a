#include "dqorutil/Sha1.h"

#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define TROVELA_SHA1_X86 1
#endif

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

void PortableBlocks(uint32_t* state, const uint8_t* data, size_t blocks);

using BlocksFn = void (*)(uint32_t* state, const uint8_t* data, size_t blocks);

#ifdef TROVELA_SHA1_X86
// CPUID leaf 7 reports the SHA extensions in EBX bit 29; the code also needs SSSE3 (byte shuffle) and
// SSE4.1 (lane extraction), leaf 1 ECX bits 9 and 19.
constexpr unsigned kLeafFeatures = 1, kLeafExtended = 7;
constexpr unsigned kSsse3Bit = 1u << 9, kSse41Bit = 1u << 19, kShaBit = 1u << 29;

bool CpuHasSha() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(kLeafFeatures, &a, &b, &c, &d)) return false;
    if ((c & kSsse3Bit) == 0 || (c & kSse41Bit) == 0) return false;
    if (unsigned(__get_cpuid_max(0, nullptr)) < kLeafExtended) return false;
    __cpuid_count(kLeafExtended, 0, a, b, c, d);
    return (b & kShaBit) != 0;
}

// Four steps of group fn (the step function and constant of steps 20·fn to 20·fn + 19).
__attribute__((target("sha,sse4.1"))) inline __m128i FourSteps(__m128i abcd, __m128i ew, unsigned fn) {
    switch (fn) {
    case 0:
        return _mm_sha1rnds4_epu32(abcd, ew, 0);
    case 1:
        return _mm_sha1rnds4_epu32(abcd, ew, 1);
    case 2:
        return _mm_sha1rnds4_epu32(abcd, ew, 2);
    default:
        return _mm_sha1rnds4_epu32(abcd, ew, 3);
    }
}

// The instructions hold A, B, C, D in the lanes 3 to 0 of one register and E in lane 3 of another;
// each message register holds four schedule words, the earliest in lane 3. Words w[4g .. 4g + 3] form
// group g; from group 4 on a group is made from the four before it: msg1 gives W[t-16] ^ W[t-14],
// the xor adds W[t-8], msg2 adds W[t-3] and rotates.
__attribute__((target("sha,sse4.1"))) void HardwareBlocks(uint32_t* state, const uint8_t* data, size_t blocks) {
    // Big-endian words, the first in the highest lane.
    const __m128i order = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
    __m128i abcd = _mm_set_epi32(int(state[0]), int(state[1]), int(state[2]), int(state[3]));
    __m128i e = _mm_set_epi32(int(state[4]), 0, 0, 0);
    for (; blocks > 0; --blocks, data += kSha1BlockBytes) {
        const __m128i abcdIn = abcd, eIn = e;
        __m128i w[4];
        for (int i = 0; i < 4; ++i)
            w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), order);
        // before: A to D as they were ahead of the last four steps, whose A gives the next E.
        __m128i before = abcd;
        abcd = FourSteps(abcd, _mm_add_epi32(e, w[0]), 0);
#pragma GCC unroll 19
        for (unsigned g = 1; g < 20; ++g) {
            if (g >= 4) {
                const __m128i partial = _mm_xor_si128(_mm_sha1msg1_epu32(w[g & 3], w[(g + 1) & 3]), w[(g + 2) & 3]);
                w[g & 3] = _mm_sha1msg2_epu32(partial, w[(g + 3) & 3]);
            }
            const __m128i ew = _mm_sha1nexte_epu32(before, w[g & 3]);
            before = abcd;
            abcd = FourSteps(abcd, ew, g / 5);
        }
        e = _mm_sha1nexte_epu32(before, eIn);
        abcd = _mm_add_epi32(abcd, abcdIn);
    }
    state[0] = uint32_t(_mm_extract_epi32(abcd, 3));
    state[1] = uint32_t(_mm_extract_epi32(abcd, 2));
    state[2] = uint32_t(_mm_extract_epi32(abcd, 1));
    state[3] = uint32_t(_mm_extract_epi32(abcd, 0));
    state[4] = uint32_t(_mm_extract_epi32(e, 3));
}
#endif

bool HardwarePresent() {
#ifdef TROVELA_SHA1_X86
    static const bool present = CpuHasSha();
    return present;
#else
    return false;
#endif
}

BlocksFn Best() {
#ifdef TROVELA_SHA1_X86
    if (HardwarePresent()) return HardwareBlocks;
#endif
    return PortableBlocks;
}

std::atomic<BlocksFn> g_blocks{nullptr};

BlocksFn Blocks() {
    BlocksFn fn = g_blocks.load(std::memory_order_acquire);
    if (fn) return fn;
    fn = Best();
    g_blocks.store(fn, std::memory_order_release);
    return fn;
}

} // namespace

bool Sha1HardwareAvailable() {
    return HardwarePresent();
}

bool Sha1UseHardware(bool on) {
    const BlocksFn fn = on ? Best() : PortableBlocks;
    g_blocks.store(fn, std::memory_order_release);
    return fn != PortableBlocks;
}

void Sha1Init(Sha1Context* ctx) {
    ctx->bitCountLow = 0;
    ctx->bitCountHigh = 0;
    std::memcpy(ctx->state, kInitialState, sizeof(kInitialState));
    ctx->used = 0;
}

namespace {

void PortableBlocks(uint32_t* state, const uint8_t* data, size_t blocks) {
    for (; blocks > 0; --blocks, data += kSha1BlockBytes) {
        uint32_t w[16];
        for (uint32_t i = 0; i < 16; ++i)
            w[i] = LoadBigEndian(data + 4 * i);
        uint32_t s[5] = {state[0], state[1], state[2], state[3], state[4]};
        Group<Choose>(s, w, 0, kK0);
        Group<Parity>(s, w, 20, kK1);
        Group<Majority>(s, w, 40, kK2);
        Group<Parity>(s, w, 60, kK3);
        for (int i = 0; i < 5; ++i)
            state[i] += s[i];
    }
}

} // namespace

void Sha1Transform(Sha1Context* ctx, const uint8_t* block) {
    Blocks()(ctx->state, block, 1);
}

void Sha1Update(Sha1Context* ctx, const uint8_t* data, uint32_t length) {
    while (length > 0) {
        uint32_t n = kSha1BlockBytes - ctx->used;
        if (n > length) n = length;
        // Whole blocks straight from the caller's buffer, all in one call: no copy, and the hardware
        // keeps the chaining values in its registers from block to block.
        if (ctx->used == 0 && n == kSha1BlockBytes) {
            n = length / kSha1BlockBytes * kSha1BlockBytes;
            Blocks()(ctx->state, data, n / kSha1BlockBytes);
        } else {
            std::memcpy(ctx->block + ctx->used, data, n);
            ctx->used += n;
            if (ctx->used == kSha1BlockBytes) {
                Sha1Transform(ctx, ctx->block);
                ctx->used = 0;
            }
        }
        // n may be up to 4 GiB - 64 bytes: its bit count takes 35 bits.
        const uint64_t bits = uint64_t(n) * 8;
        const uint32_t low = uint32_t(bits);
        ctx->bitCountLow += low;
        ctx->bitCountHigh += uint32_t(bits >> 32) + (ctx->bitCountLow < low ? 1 : 0);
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

#include "compress/Inflater.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "dqorutil/CHeap.h"

static_assert(std::endian::native == std::endian::little, "the bit reader loads words as little-endian");

namespace {

// Results of the inflation core, turned into the caller's results by DecompressBuffer.
constexpr int kInflateOk = 0;
constexpr int kInflateBadData = 1;
constexpr int kInflateBadSet = 2; // block type 3 or an impossible set of code lengths
constexpr int kInflateNoMemory = 3;
constexpr int kInflateOutputFull = 50;
// The fast decoder stopped short of the input's or the output's end; the slow one goes on.
constexpr int kFastStopped = -1;

constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflate = 8;

constexpr uint32_t kMaxBits = 15;
constexpr uint32_t kMaxMatch = 258;
constexpr uint32_t kEndOfBlock = 256;
constexpr uint32_t kFixedLitLenCodes = 288;
constexpr uint32_t kFixedDistCodes = 30;
constexpr uint32_t kCodeLenCodes = 19;
constexpr uint32_t kMaxLitLenLengths = 288; // 257 + 31
constexpr uint32_t kMaxDistLengths = 32;    // 1 + 31

// The fast loop refills the bit buffer at most twice a round, each time loading 8 bytes and taking in
// at most 7 of them, so it runs while this many input bytes are left.
constexpr size_t kFastInputMargin = 16;
// The most bits a distance takes: a code of 15 bits and 13 extra bits.
constexpr uint32_t kDistWorstBits = kMaxBits + 13;
// Match copies go by 32 or 8 bytes at a time and may write up to this far past the match's end.
constexpr size_t kCopyOverrun = 32;
// A round writes a literal or a longest match with its overrun.
constexpr size_t kFastOutputMargin = kMaxMatch + kCopyOverrun;

// First-level lookup widths. The literal/length table is wide enough that nearly every code of
// real data is found with one look-up; longer codes go through a second-level array.
constexpr uint32_t kLitBits = 11;
constexpr uint32_t kDistBits = 8;
constexpr uint32_t kCodeLenBits = 7;

// A table entry packs: bits 0-7 the bits it takes in all (code and extra bits; for a link, the
// first-level width), bits 8-11 the code's own bits (for a link, the next level's width), bits 12-15
// flags, bits 16-31 a literal, a length or distance base, or the link's offset. An entry that is
// special and neither a link nor the end of the block is an invalid code.
constexpr uint32_t kFlagEnd = 1u << 12;
constexpr uint32_t kFlagLink = 1u << 13;
constexpr uint32_t kFlagSpecial = 1u << 14;
constexpr uint32_t kFlagLiteral = 1u << 15;
constexpr uint32_t kCodeBitsShift = 8;
constexpr uint32_t kValueShift = 16;
constexpr uint32_t kInvalidEntry = kFlagSpecial;

constexpr uint32_t SymbolOf(uint32_t codeBits, uint32_t extraBits, uint32_t flags, uint32_t value) {
    return (codeBits + extraBits) | (codeBits << kCodeBitsShift) | flags | (value << kValueShift);
}
constexpr uint32_t LinkOf(uint32_t rootBits, uint32_t subBits, uint32_t offset) {
    return rootBits | (subBits << kCodeBitsShift) | kFlagSpecial | kFlagLink | (offset << kValueShift);
}
constexpr uint32_t TotalBits(uint32_t e) {
    return e & 0xFF;
}
constexpr uint32_t CodeBits(uint32_t e) {
    return (e >> kCodeBitsShift) & 0xF;
}
constexpr uint32_t ValueOf(uint32_t e) {
    return e >> kValueShift;
}
constexpr bool IsInvalid(uint32_t e) {
    return (e & (kFlagSpecial | kFlagLink | kFlagEnd)) == kFlagSpecial;
}
// The base plus the extra bits of a length or distance entry, from the bits as they were before the
// entry was taken.
// Both counts are taken modulo 64, as the shifts of the machine do, so no field needs masking out: the
// total is below 64 and the flags above the code's bits are clear in length and distance entries.
// Bits keeps the low bits of a word: the portable way, or by one instruction where the processor has it.
template <class Bits>
inline uint32_t BasePlusExtra(uint32_t e, uint64_t bitsBefore) {
    return ValueOf(e) + static_cast<uint32_t>(Bits::Low(bitsBefore, e) >> ((e >> kCodeBitsShift) & 63));
}

struct PortableBits {
    // The low (n modulo 64) bits of v; n's bits above the low byte are ignored.
    static uint64_t Low(uint64_t v, uint32_t n) { return v & ((uint64_t{1} << (n & 63)) - 1); }
};

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TROVELA_INFLATE_BMI2 1
// BZHI keeps the low bits of a word counted by an index's low byte, in one step where the portable
// form takes four. Written as assembly so that only the loop compiled for BMI2 (and chosen only on
// a processor that has it) contains it; the compiler does not form it from the portable expression.
struct Bmi2Bits {
    static uint64_t Low(uint64_t v, uint32_t n) {
        uint64_t r;
        asm("bzhi %2, %1, %0" : "=r"(r) : "rm"(v), "r"(uint64_t{n}));
        return r;
    }
};

bool HasBmi2() {
    static const bool has = __builtin_cpu_supports("bmi2");
    return has;
}
#endif

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t kCodeLenOrder[kCodeLenCodes] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                  11, 4,  12, 3, 13, 2, 14, 1, 15};

enum class Alphabet { LitLen, Dist, CodeLen };

// Every entry of a symbol is its template plus its code length counted into both length fields, so
// the tables are built from these without a test per symbol.
constexpr uint32_t kCodeBitsUnit = SymbolOf(1, 0, 0, 0);

struct EntryTemplates {
    uint32_t litLen[kMaxLitLenLengths];
    uint32_t dist[kMaxDistLengths];
    uint32_t codeLen[kCodeLenCodes];
};

constexpr EntryTemplates MakeEntryTemplates() {
    EntryTemplates t{};
    for (uint32_t sym = 0; sym < kMaxLitLenLengths; ++sym) {
        if (sym < kEndOfBlock)
            t.litLen[sym] = SymbolOf(0, 0, kFlagLiteral, sym);
        else if (sym == kEndOfBlock)
            t.litLen[sym] = SymbolOf(0, 0, kFlagSpecial | kFlagEnd, 0);
        else if (sym < kEndOfBlock + 1 + 29)
            t.litLen[sym] =
                SymbolOf(0, kLengthExtra[sym - kEndOfBlock - 1], 0, kLengthBase[sym - kEndOfBlock - 1]);
        else
            t.litLen[sym] =
                SymbolOf(0, 0, kFlagSpecial, 0); // 286 and 287 take part in the code but mean nothing
    }
    for (uint32_t sym = 0; sym < kMaxDistLengths; ++sym)
        t.dist[sym] =
            sym < 30 ? SymbolOf(0, kDistExtra[sym], 0, kDistBase[sym]) : SymbolOf(0, 0, kFlagSpecial, 0);
    for (uint32_t sym = 0; sym < kCodeLenCodes; ++sym)
        t.codeLen[sym] = SymbolOf(0, 0, kFlagLiteral, sym);
    return t;
}
constexpr EntryTemplates kEntryTemplates = MakeEntryTemplates();

constexpr const uint32_t* TemplatesOf(Alphabet alphabet) {
    return alphabet == Alphabet::LitLen ? kEntryTemplates.litLen
           : alphabet == Alphabet::Dist ? kEntryTemplates.dist
                                        : kEntryTemplates.codeLen;
}

uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The next canonical code after a code of len bits, both reversed: the increment carries from the top
// bit down (the widening by zeros of a longer next code changes nothing reversed). After the last code
// of a complete set (all ones) nothing reads the result. The carry stops at the highest zero bit of
// the code (the low bit set keeps the count of leading zeros defined, and changes nothing below it).
inline uint32_t NextReversedCode(uint32_t r, uint32_t len) {
    const uint32_t bit = 0x80000000u >> std::countl_zero((~r & ((1u << len) - 1)) | 1u);
    return (r & (bit - 1)) | bit;
}

enum class SetCheck { Ok, Empty, Incomplete, OverSubscribed };

// A built lookup table: one block holding the first-level array and, behind it, the next-level
// arrays of the codes longer than the first-level width.
struct Table {
    uint32_t* entries = nullptr;
};

// Builds the lookup table of a set of code lengths. storage (of storageEntries) is used when it is
// big enough, else the table is allocated. Returns 0, kInflateBadData or kInflateBadSet, or
// kInflateNoMemory; an incomplete set is refused unless allowIncomplete, an empty one always.
int BuildTable(const uint8_t* lens, uint32_t n, Alphabet alphabet, uint32_t rootBits, bool allowIncomplete,
               uint32_t* storage, uint32_t storageEntries, Table& table) {
    const uint32_t* const templates = TemplatesOf(alphabet);
    uint32_t count[kMaxBits + 1] = {};
    for (uint32_t s = 0; s < n; ++s)
        ++count[lens[s]];
    if (count[0] == n) return kInflateBadSet;

    int32_t left = 1;
    for (uint32_t len = 1; len <= kMaxBits; ++len) {
        left = (left << 1) - static_cast<int32_t>(count[len]);
        if (left < 0) return kInflateBadSet;
    }
    if (left > 0 && !allowIncomplete) return kInflateBadData;

    uint32_t minLen = 1;
    while (count[minLen] == 0)
        ++minLen;
    // The first level is always rootBits wide, even where every code is shorter, so that the fast
    // decoder's masks are constants.
    const uint32_t root = rootBits;

    // Symbols in canonical order (by length, then symbol). After the sort offset[len] is where the
    // codes of len bits end. Symbols without a code go behind all the others (no test a symbol).
    const uint32_t m = n - count[0];
    uint32_t offset[kMaxBits + 2] = {m};
    for (uint32_t len = 1; len <= kMaxBits; ++len)
        offset[len + 1] = offset[len] + count[len];
    uint16_t sorted[kMaxLitLenLengths];
    for (uint32_t s = 0; s < n; ++s)
        sorted[offset[lens[s]]++] = static_cast<uint16_t>(s);
    const uint32_t rootSize = 1u << root;
    const uint32_t rootMask = rootSize - 1;
    const uint32_t longStart = offset[root];

    // Codes longer than the root share a next-level array per root prefix; in canonical order those
    // codes come together, the longest last. Their codes, reversed for a reader that takes bits least
    // significant first, are kept for the second level; the first canonical one is the count of
    // shorter codes carried up to its length.
    uint16_t rev[kMaxLitLenLengths];
    uint32_t total = rootSize;
    if (longStart < m) {
        uint32_t code = 0;
        for (uint32_t len = 1; len <= root; ++len)
            code = (code + count[len]) << 1;
        uint32_t r = 0;
        for (uint32_t b = 0; b <= root; ++b)
            r |= ((code >> b) & 1) << (root - b);
        for (uint32_t i = longStart; i < m; ++i) {
            rev[i] = static_cast<uint16_t>(r);
            r = NextReversedCode(r, lens[sorted[i]]);
        }
        for (uint32_t i = longStart; i < m;) {
            uint32_t j = i;
            while (j < m && (rev[j] & rootMask) == (rev[i] & rootMask))
                ++j;
            total += 1u << (lens[sorted[j - 1]] - root);
            i = j;
        }
    }

    uint32_t* entries = storage;
    if (entries == nullptr || total > storageEntries) {
        entries =
            static_cast<uint32_t*>(CHeap::AllocOrFallback(total * sizeof(uint32_t), "Inflater", true, false));
        if (entries == nullptr) return kInflateNoMemory;
    }
    // The first level grows by doubling: a code of len bits fills every slot whose low len bits are
    // its reversed code, so the table for len bits, copied behind itself, is the table for len + 1
    // bits before the codes of len + 1 bits go in. Slots no code takes stay invalid (an incomplete
    // set) or become links. The codes of one length are walked together, so the length is known.
    uint32_t i = 0;
    uint32_t r = 0;
    const uint32_t firstLen = std::min(minLen, root);
    std::fill(entries, entries + (1u << firstLen), kInvalidEntry);
    for (uint32_t len = firstLen;; ++len) {
        const uint32_t lengths = len * kCodeBitsUnit;
        for (const uint32_t end = offset[len]; i < end; ++i) {
            entries[r] = templates[sorted[i]] + lengths;
            r = NextReversedCode(r, len);
        }
        if (len == root) break;
        std::memcpy(entries + (1u << len), entries, (sizeof *entries) << len);
    }
    std::fill(entries + rootSize, entries + total, kInvalidEntry);

    uint32_t next = rootSize;
    while (i < m) {
        const uint32_t prefix = rev[i] & rootMask;
        uint32_t j = i;
        while (j < m && (rev[j] & rootMask) == prefix)
            ++j;
        const uint32_t subBits = lens[sorted[j - 1]] - root;
        entries[prefix] = LinkOf(root, subBits, next);
        for (; i < j; ++i) {
            const uint32_t sublen = lens[sorted[i]] - root;
            const uint32_t e = templates[sorted[i]] + sublen * kCodeBitsUnit;
            for (uint32_t k = rev[i] >> root; k < (1u << subBits); k += 1u << sublen)
                entries[next + k] = e;
        }
        next += 1u << subBits;
    }
    table.entries = entries;
    return kInflateOk;
}

void FreeTable(uint32_t*& entries) {
    if (entries != nullptr) ProgramFree(entries);
    entries = nullptr;
}


void Store64(uint8_t* p, uint64_t v) {
    std::memcpy(p, &v, sizeof v);
}

// 16 bytes as the compiler's vector type, so that a block copied through it stays in registers on
// any processor it builds for (a byte array in between was written to the stack and read back).
using Chunk16 = uint8_t __attribute__((vector_size(16)));

// 32 bytes from src to dst, all of them read before any is written.
inline void Copy32(uint8_t* dst, const uint8_t* src) {
    Chunk16 a;
    Chunk16 b;
    std::memcpy(&a, src, sizeof a);
    std::memcpy(&b, src + 16, sizeof b);
    std::memcpy(dst, &a, sizeof a);
    std::memcpy(dst + 16, &b, sizeof b);
}

// A match longer than its distance repeats bytes it writes itself: from 8 bytes back on a word at a
// time, each word then read from bytes already written, the first four without a test; shorter
// distances repeat their period inside one word, built from one load (no byte-wise stores for a word
// load to wait on) and stored every multiple of the period up to 8. Writes up to kCopyOverrun bytes
// past the match's end. Out of the decoding loop's line: such matches are rare in most data, and
// inline, the pointers and the pattern of this copy took registers the loop then kept on the stack
// for every match (a few per cent of the decoding of short map-record matches).
__attribute__((noinline)) void CopyOverlapping(uint8_t* dst, uint32_t distance, uint32_t length) {
    const uint8_t* src = dst - distance;
    uint8_t* const end = dst + length;
    if (distance >= 8) {
        for (int k = 0; k < 4; ++k) {
            std::memcpy(dst, src, 8);
            dst += 8;
            src += 8;
        }
        while (dst < end) {
            std::memcpy(dst, src, 8);
            dst += 8;
            src += 8;
        }
        return;
    }
    // The period's bytes, then doubled until they fill the word; the load's bytes past the period are
    // masked off (they are not written yet).
    uint64_t pattern = Load64(src) & ((uint64_t{1} << (8 * distance)) - 1);
    pattern |= pattern << (8 * distance);
    if (distance < 4) pattern |= pattern << (16 * distance);
    if (distance == 1) pattern |= pattern << 32;
    // The largest multiple of the period that fits in a word (no division in the loop's way).
    constexpr uint8_t kStep[8] = {0, 8, 8, 6, 8, 5, 6, 7};
    const uint32_t step = kStep[distance];
    for (;;) {
        Store64(dst, pattern);
        dst += step;
        if (dst >= end) return;
    }
}

// Copies a match of distance bytes back. A match no longer than its distance (nearly all) reads only
// bytes written before it, so it goes 32 bytes at a time, each block read whole before it is
// written: a load never waits for a store of the same match to reach the cache (a load overlapping
// a store it cannot take its bytes from waits for it, and on map records, whose matches are short and
// 12 or 24 bytes back, the word-by-word copy stalled on that up to three times a match). Writes up to
// kCopyOverrun bytes past the match's end.
inline void CopyMatch(uint8_t* dst, uint32_t distance, uint32_t length) {
    if (length <= distance) [[likely]] {
        const uint8_t* src = dst - distance;
        // The first block before any test: nearly every match is 32 bytes or shorter, and its copy is
        // then straight code that leaves the pointers alone.
        Copy32(dst, src);
        for (uint32_t done = 32; done < length; done += 32)
            Copy32(dst + done, src + done);
        return;
    }
    CopyOverlapping(dst, distance, length);
}

} // namespace

Inflater* Inflater::Create() {
    void* p = CHeap::AllocOrFallback(sizeof(Inflater), "Inflater", true, false);
    if (p == nullptr) return nullptr;
    std::memset(p, 0, sizeof(Inflater));
    return new (p) Inflater();
}

void Inflater::Destroy(Inflater* inflater) {
    if (inflater == nullptr) return;
    inflater->FreeTables();
    inflater->~Inflater();
    ProgramFree(inflater);
}

void Inflater::FreeTables() {
    FreeTable(m_fixedLit);
    FreeTable(m_fixedDist);
    FreeSpare();
}

void Inflater::FreeSpare() {
    if (m_spare != nullptr) ProgramFree(m_spare);
    m_spare = nullptr;
}

int Inflater::DecompressBuffer(uint8_t* out, uint32_t capacity, const uint8_t* in, uint32_t inLength,
                               bool inPlace) {
    m_outputLength = 0;
    if (inLength < kHeaderBytes) return kFailed;
    m_in = in + kHeaderBytes;
    m_inEnd = in + inLength;
    m_outStart = m_out = out;
    m_outEnd = out + capacity;
    m_inPlace = inPlace;
    m_inputMoved = false;
    FreeSpare();

    const uint16_t method = static_cast<uint16_t>(in[0] | (in[1] << 8));
    if (method == kMethodStored) {
        const size_t n = InAvail();
        if (n > capacity) return kFailed;
        if (n != 0) std::memmove(out, m_in, n);
        m_outputLength = static_cast<uint32_t>(n);
        return kOk;
    }
    if (method != kMethodDeflate) return kFailed;
    const int r = Inflate();
    if (r == kInflateOk) {
        m_outputLength = static_cast<uint32_t>(m_out - m_outStart);
        return kOk;
    }
    return r == kInflateNoMemory ? kNoMemory : kFailed;
}

int Inflater::Inflate() {
    m_bitBuf = 0;
    m_bitCount = 0;
    bool last = false;
    do {
        if (!Need(3)) return kInflateBadData;
        last = Bits(1) != 0;
        const uint32_t type = Bits(3) >> 1;
        Drop(3);
        int r = kInflateBadSet;
        if (type == 0) r = InflateStored();
        if (type == 1) r = InflateFixed();
        if (type == 2) r = InflateDynamic();
        if (r != kInflateOk) return r;
    } while (!last);
    return kInflateOk;
}

bool Inflater::Pull() {
    if (m_in == m_inEnd) return false;
    m_bitBuf |= static_cast<uint64_t>(*m_in++) << m_bitCount;
    m_bitCount += 8;
    return true;
}

void Inflater::PullWord() {
    if (InAvail() < sizeof(uint64_t)) return;
    m_bitBuf |= Load64(m_in) << m_bitCount;
    m_in += (63 - m_bitCount) >> 3;
    m_bitCount |= 56;
}

bool Inflater::Need(uint32_t bits) {
    while (m_bitCount < bits) {
        if (!Pull()) return false;
    }
    return true;
}

// Decodes one code near the end of the input, taking bytes only as the code needs them, so a stream
// that ends right after its last code decodes. Takes the code's own bits; extra bits are left.
bool Inflater::DecodeSlow(const uint32_t* table, uint32_t rootBits, uint32_t& entry) {
    // Away from the end a whole word comes in at once.
    if (m_bitCount < kMaxBits) PullWord();
    for (;;) {
        const uint32_t e = table[Bits(rootBits)];
        if ((e & kFlagLink) != 0) {
            const uint32_t subBits = CodeBits(e);
            const uint32_t s = table[ValueOf(e) + ((m_bitBuf >> rootBits) & ((1u << subBits) - 1))];
            const uint32_t need = rootBits + (IsInvalid(s) ? subBits : CodeBits(s));
            if (need > m_bitCount) {
                if (!Pull()) return false;
                continue;
            }
            if (IsInvalid(s)) return false;
            Drop(rootBits + CodeBits(s));
            entry = s;
            return true;
        }
        // An invalid entry found with bits still missing may only be the padding's fault.
        const uint32_t need = IsInvalid(e) ? rootBits : CodeBits(e);
        if (need > m_bitCount) {
            if (!Pull()) return false;
            continue;
        }
        if (IsInvalid(e)) return false;
        Drop(CodeBits(e));
        entry = e;
        return true;
    }
}

// Makes sure n bytes may be written at the output cursor: they fit in the area and, in place, reach
// no compressed byte not read yet (the unread rest moves aside first).
int Inflater::Room(size_t n) {
    if (n > static_cast<size_t>(m_outEnd - m_out)) return kInflateOutputFull;
    if (InputAhead() && reinterpret_cast<uintptr_t>(m_out) + n > reinterpret_cast<uintptr_t>(m_in) &&
        m_in != m_inEnd) {
        if (!MoveInputAside()) return kInflateNoMemory;
    }
    return kInflateOk;
}

// Moves the unread input out of the output area's way, once a call. The bit buffer's copies of the
// next bytes stay right: the bytes are the same, only their place changes.
bool Inflater::MoveInputAside() {
    const size_t n = InAvail();
    uint8_t* to = m_inlineSpare;
    if (n > kInlineSpareBytes) {
        m_spare = static_cast<uint8_t*>(CHeap::AllocOrFallback(n, "Inflater", true, false));
        if (m_spare == nullptr) return false;
        to = m_spare;
    }
    if (n != 0) std::memcpy(to, m_in, n);
    m_in = to;
    m_inEnd = to + n;
    m_inputMoved = true;
    return true;
}

int Inflater::InflateStored() {
    Drop(m_bitCount & 7);
    if (!Need(32)) return kInflateBadData;
    uint32_t length = Bits(16);
    const uint32_t complement = static_cast<uint32_t>(m_bitBuf >> 16) & 0xFFFF;
    Drop(32);
    if (length != (~complement & 0xFFFF)) return kInflateBadData;

    // Whole bytes may still wait in the bit buffer; the bit count is a multiple of 8 here.
    for (; length > 0 && m_bitCount >= 8; --length) {
        const int r = Room(1);
        if (r != kInflateOk) return r;
        *m_out++ = static_cast<uint8_t>(m_bitBuf);
        Drop(8);
    }
    if (length == 0) return kInflateOk;
    m_bitBuf = 0; // only copies of the bytes about to be taken directly are left in it
    if (length > InAvail()) return kInflateBadData;
    if (length > static_cast<size_t>(m_outEnd - m_out)) return kInflateOutputFull;
    // In place the copy runs from the input down to the output, which memmove does right even where
    // the two overlap; only an output ahead of the input needs the input moved first.
    if (InputAhead() && reinterpret_cast<uintptr_t>(m_out) > reinterpret_cast<uintptr_t>(m_in)) {
        if (!MoveInputAside()) return kInflateNoMemory;
    }
    std::memmove(m_out, m_in, length);
    m_out += length;
    m_in += length;
    return kInflateOk;
}

int Inflater::InflateFixed() {
    if (m_fixedLit == nullptr || m_fixedDist == nullptr) {
        uint8_t lens[kFixedLitLenCodes];
        for (uint32_t s = 0; s < kFixedLitLenCodes; ++s)
            lens[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        Table lit;
        Table dist;
        int r = BuildTable(lens, kFixedLitLenCodes, Alphabet::LitLen, kLitBits, false, nullptr, 0, lit);
        if (r != kInflateOk) return r;
        // Thirty codes of five bits: the two left over (30 and 31) stay invalid.
        std::fill(lens, lens + kFixedDistCodes, 5);
        r = BuildTable(lens, kFixedDistCodes, Alphabet::Dist, kDistBits, true, nullptr, 0, dist);
        if (r != kInflateOk) {
            FreeTable(lit.entries);
            return r;
        }
        m_fixedLit = lit.entries;
        m_fixedDist = dist.entries;
    }
    return InflateCodes(m_fixedLit, m_fixedDist);
}

int Inflater::InflateDynamic() {
    if (!Need(14)) return kInflateBadData;
    const uint32_t litCount = Bits(5) + 257;
    Drop(5);
    const uint32_t distCount = Bits(5) + 1;
    Drop(5);
    const uint32_t codeLenCount = Bits(4) + 4;
    Drop(4);

    uint8_t codeLens[kCodeLenCodes] = {};
    for (uint32_t i = 0; i < codeLenCount; ++i) {
        if (!Need(3)) return kInflateBadData;
        codeLens[kCodeLenOrder[i]] = static_cast<uint8_t>(Bits(3));
        Drop(3);
    }
    uint32_t codeLenStorage[1u << kCodeLenBits];
    Table codeLen;
    int r = BuildTable(codeLens, kCodeLenCodes, Alphabet::CodeLen, kCodeLenBits, false, codeLenStorage,
                       1u << kCodeLenBits, codeLen);
    if (r != kInflateOk) return r;

    uint8_t lens[kMaxLitLenLengths + kMaxDistLengths];
    const uint32_t total = litCount + distCount;
    // A code-length code and its extra bits take at most 14 bits. Away from the input's end they are
    // taken straight from the buffer: the set of these codes is complete, so every entry is a symbol.
    constexpr uint32_t kCodeLenWorstBits = kCodeLenBits + 7;
    for (uint32_t i = 0; i < total;) {
        uint32_t e = 0;
        if (m_bitCount < kCodeLenWorstBits) PullWord();
        if (m_bitCount >= kCodeLenWorstBits) {
            e = codeLen.entries[Bits(kCodeLenBits)];
            Drop(CodeBits(e));
        } else if (!DecodeSlow(codeLen.entries, kCodeLenBits, e)) {
            return kInflateBadData;
        }
        const uint32_t sym = ValueOf(e);
        if (sym < 16) {
            lens[i++] = static_cast<uint8_t>(sym);
            continue;
        }
        uint32_t repeat = 0;
        uint8_t value = 0;
        if (sym == 16) {
            if (i == 0 || !Need(2)) return kInflateBadData;
            value = lens[i - 1];
            repeat = 3 + Bits(2);
            Drop(2);
        } else if (sym == 17) {
            if (!Need(3)) return kInflateBadData;
            repeat = 3 + Bits(3);
            Drop(3);
        } else {
            if (!Need(7)) return kInflateBadData;
            repeat = 11 + Bits(7);
            Drop(7);
        }
        if (i + repeat > total) return kInflateBadData;
        std::fill(lens + i, lens + i + repeat, value);
        i += repeat;
    }
    // A block without an end-of-block code could never end.
    if (lens[kEndOfBlock] == 0) return kInflateBadData;

    Table lit;
    r = BuildTable(lens, litCount, Alphabet::LitLen, kLitBits, false, m_litStorage, kLitStorageEntries, lit);
    if (r != kInflateOk) return r;
    Table dist;
    bool hasLengthCodes = false;
    for (uint32_t s = kEndOfBlock + 1; s < litCount; ++s)
        hasLengthCodes = hasLengthCodes || lens[s] != 0;
    // A block of literals only may have no distance code at all; its table then rejects every code.
    r = BuildTable(lens + litCount, distCount, Alphabet::Dist, kDistBits, true, m_distStorage,
                   kDistStorageEntries, dist);
    if (r == kInflateBadSet && !hasLengthCodes &&
        std::all_of(lens + litCount, lens + total, [](uint8_t l) { return l == 0; })) {
        std::fill(m_distStorage, m_distStorage + (1u << kDistBits), kInvalidEntry);
        dist.entries = m_distStorage;
        r = kInflateOk;
    }
    if (r != kInflateOk) {
        if (lit.entries != m_litStorage) FreeTable(lit.entries);
        return r;
    }
    r = InflateCodes(lit.entries, dist.entries);
    if (lit.entries != m_litStorage) FreeTable(lit.entries);
    if (dist.entries != m_distStorage) FreeTable(dist.entries);
    return r;
}

int Inflater::InflateCodes(const uint32_t* lit, const uint32_t* dist) {
    for (;;) {
        if (InAvail() >= kFastInputMargin && static_cast<size_t>(m_outEnd - m_out) >= kFastOutputMargin) {
            // In place, the guarded loop stops where its writes could reach the unread input; from
            // there on that input is better out of the way than decoded slowly.
            if (InputAhead() && (reinterpret_cast<uintptr_t>(m_in) < reinterpret_cast<uintptr_t>(m_out) ||
                                 static_cast<size_t>(reinterpret_cast<uintptr_t>(m_in) -
                                                     reinterpret_cast<uintptr_t>(m_out)) < kFastOutputMargin)) {
                if (!MoveInputAside()) return kInflateNoMemory;
            }
            const int r = InputAhead() ? DecodeFastAsTheProcessorAllows<true>(lit, dist)
                                       : DecodeFastAsTheProcessorAllows<false>(lit, dist);
            if (r != kFastStopped) return r;
            continue;
        }
        const int r = DecodeOneSlow(lit, dist);
        if (r != kFastStopped) return r;
    }
}

// One literal or match near the end of the input or output, with every bound checked as it comes.
// Returns kFastStopped to go on.
int Inflater::DecodeOneSlow(const uint32_t* lit, const uint32_t* dist) {
    uint32_t e = 0;
    if (!DecodeSlow(lit, kLitBits, e)) return kInflateBadData;
    if ((e & kFlagLiteral) != 0) {
        const int r = Room(1);
        if (r != kInflateOk) return r;
        *m_out++ = static_cast<uint8_t>(ValueOf(e));
        return kFastStopped;
    }
    if ((e & kFlagEnd) != 0) return kInflateOk;
    uint32_t extra = TotalBits(e) - CodeBits(e);
    if (!Need(extra)) return kInflateBadData;
    const uint32_t length = ValueOf(e) + Bits(extra);
    Drop(extra);
    if (!DecodeSlow(dist, kDistBits, e)) return kInflateBadData;
    extra = TotalBits(e) - CodeBits(e);
    if (!Need(extra)) return kInflateBadData;
    const uint32_t distance = ValueOf(e) + Bits(extra);
    Drop(extra);
    if (distance > static_cast<size_t>(m_out - m_outStart)) return kInflateBadData;
    const int r = Room(length);
    if (r != kInflateOk) return r;
    const uint8_t* src = m_out - distance;
    for (uint32_t i = 0; i < length; ++i)
        m_out[i] = src[i];
    m_out += length;
    return kFastStopped;
}

// Decodes while enough input is left for two whole-word refills and enough output room for a round's
// writes with their overrun. A round is one literal or one match, and starts with at least 56 bits
// in the buffer: a literal or a length code with its extra bits (20 at most) and the look-up behind
// it fit. A refill, when fewer than 39 bits are left (after a length through a second-level array
// only), covers the distance code and its extra bits (28 at most) and the next round's first look-up,
// which is made before the round's last refill (its bits are there already), so that the refill is
// off the chain of dependent look-ups. One literal a round, not two or three: the literal-or-match
// test then comes once a symbol, as the same well-placed branch, and the refill after each literal
// costs less than the tests it spares. The state lives
// in locals: stores into the output could otherwise alias the members. kGuardInput (in place, input
// not moved) also keeps a round's writes below the next unread compressed byte.
//
// An entry is taken by shifting the buffer by the whole entry and subtracting it from the count: the
// shift uses only the low six bits (the entry's total, at most 28), and only the count's low byte is
// kept right (the borrow of a subtraction runs upwards), so neither needs the total masked out first.
template <bool kGuardInput, class Bits>
inline __attribute__((always_inline)) int Inflater::DecodeFast(const uint32_t* lit, const uint32_t* dist) {
    constexpr uint64_t kLitMask = (uint64_t{1} << kLitBits) - 1;
    constexpr uint64_t kDistMask = (uint64_t{1} << kDistBits) - 1;
    uint64_t bitBuf = m_bitBuf;
    uint32_t bitCount = m_bitCount; // the low byte counts; the bits above it are left over from entries
    const uint8_t* in = m_in;
    const uint8_t* const inLast = m_inEnd - kFastInputMargin;
    uint8_t* out = m_out;
    uint8_t* const outStart = m_outStart;
    uint8_t* const outLast = m_outEnd - kFastOutputMargin;
    int result = kFastStopped;

    auto refill = [&] {
        bitBuf |= Load64(in) << (bitCount & 63);
        in += 7 - ((bitCount >> 3) & 7);
        bitCount |= 56;
    };
    // Takes an entry's bits; bitsBefore keeps the buffer as it was, for the entry's extra bits.
    uint64_t bitsBefore = 0;
    auto take = [&](uint32_t e) {
        bitsBefore = bitBuf;
        bitBuf >>= e & 63;
        bitCount -= e;
    };
    auto literal = [&](uint32_t e) { *out++ = static_cast<uint8_t>(ValueOf(e)); };

    // Each round starts with the bit buffer refilled and its first entry looked up, so that the
    // look-up of the next round overlaps the copying of a match.
    refill();
    uint32_t e = lit[bitBuf & kLitMask];
    while (in <= inLast && out <= outLast) {
        if constexpr (kGuardInput) {
            if (reinterpret_cast<uintptr_t>(out) + kFastOutputMargin > reinterpret_cast<uintptr_t>(in)) break;
        }
        // Whatever the entry is, its bits go: a literal's, a length's with its extra bits, a link's
        // first-level bits, the end's (an invalid code ends the loop anyway). The rare ways out are
        // marked so that a match's code runs straight through without a taken jump.
        take(e);
        if ((e & kFlagLiteral) != 0) {
            literal(e);
            e = lit[bitBuf & kLitMask];
            refill();
            continue;
        }
        if ((e & kFlagSpecial) != 0) [[unlikely]] {
            if ((e & kFlagLink) != 0) {
                e = lit[ValueOf(e) + (bitBuf & ((uint64_t{1} << CodeBits(e)) - 1))];
                take(e);
                if ((e & kFlagLiteral) != 0) {
                    literal(e);
                    e = lit[bitBuf & kLitMask];
                    refill();
                    continue;
                }
            }
            if ((e & kFlagSpecial) != 0) {
                result = (e & kFlagEnd) != 0 ? kInflateOk : kInflateBadData;
                break;
            }
        }
        const uint32_t length = BasePlusExtra<Bits>(e, bitsBefore);

        // Enough bits for the distance and, behind it, the next round's first look-up.
        if ((bitCount & 0xFF) < kDistWorstBits + kLitBits) refill();
        e = dist[bitBuf & kDistMask];
        take(e);
        if ((e & kFlagSpecial) != 0) [[unlikely]] {
            if ((e & kFlagLink) != 0) {
                e = dist[ValueOf(e) + (bitBuf & ((uint64_t{1} << CodeBits(e)) - 1))];
                take(e);
            }
            if ((e & kFlagSpecial) != 0) {
                result = kInflateBadData;
                break;
            }
        }
        const uint32_t distance = BasePlusExtra<Bits>(e, bitsBefore);
        if (distance > static_cast<size_t>(out - outStart)) [[unlikely]] {
            result = kInflateBadData;
            break;
        }
        // The bits of this look-up are there already, so it need not wait for the refill.
        e = lit[bitBuf & kLitMask];
        refill();
        CopyMatch(out, distance, length);
        out += length;
    }
    m_bitBuf = bitBuf;
    m_bitCount = bitCount & 0xFF;
    m_in = in;
    m_out = out;
    return result;
}

template <bool kGuardInput>
int Inflater::DecodeFastPortable(const uint32_t* lit, const uint32_t* dist) {
    return DecodeFast<kGuardInput, PortableBits>(lit, dist);
}

#ifdef TROVELA_INFLATE_BMI2
// The same loop compiled for BMI2: besides BZHI, shifts by a register and three-operand forms spare
// the moves through the shift-count register.
template <bool kGuardInput>
__attribute__((target("bmi2"))) int Inflater::DecodeFastBmi2(const uint32_t* lit, const uint32_t* dist) {
    return DecodeFast<kGuardInput, Bmi2Bits>(lit, dist);
}
#endif

template <bool kGuardInput>
int Inflater::DecodeFastAsTheProcessorAllows(const uint32_t* lit, const uint32_t* dist) {
#ifdef TROVELA_INFLATE_BMI2
    if (!m_portableOnly && HasBmi2()) return DecodeFastBmi2<kGuardInput>(lit, dist);
#endif
    return DecodeFastPortable<kGuardInput>(lit, dist);
}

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
// The fast decoder stopped short of the input's or the window's end; the slow one goes on.
constexpr int kFastStopped = -1;

constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflate = 8;

constexpr uint32_t kBlockStored = 0;
constexpr uint32_t kStoredHeaderBytes = 5; // header byte, length, complement
// Stored blocks looked at ahead when deciding whether a window can go to the output directly.
constexpr uint32_t kStoredLookahead = 8;

constexpr uint32_t kMaxBits = 15;
constexpr uint32_t kMaxMatch = 258;
constexpr uint32_t kRingMask = 2 * Inflater::kWindowSize - 1;
constexpr uint32_t kEndOfBlock = 256;
constexpr uint32_t kFixedLitLenCodes = 288;
constexpr uint32_t kFixedDistCodes = 30;
constexpr uint32_t kCodeLenCodes = 19;
constexpr uint32_t kMaxLitLenLengths = 288; // 257 + 31
constexpr uint32_t kMaxDistLengths = 32;    // 1 + 31

// First-level lookup widths.
constexpr uint32_t kLitBits = 9;
constexpr uint32_t kDistBits = 6;
constexpr uint32_t kCodeLenBits = 7;
constexpr uint32_t kFixedLitBits = 7;
constexpr uint32_t kFixedDistBits = 5;

// A table entry packs: bits taken at this level (bits 0-7), operation (8-15), value or link (16-31).
// Operations: 0-13 a length or distance base with that many extra bits; 15 end of block; 16 a literal
// (or a code-length symbol); 17 and above a link to a next-level array of (operation - 16) bits; 99
// an invalid code.
constexpr uint32_t kOpEndOfBlock = 15;
constexpr uint32_t kOpLiteral = 16;
constexpr uint32_t kOpInvalid = 99;

constexpr uint32_t Entry(uint32_t op, uint32_t bits, uint32_t value) {
    return bits | (op << 8) | (value << 16);
}
constexpr uint32_t EntryBits(uint32_t e) {
    return e & 0xFF;
}
constexpr uint32_t EntryOp(uint32_t e) {
    return (e >> 8) & 0xFF;
}
constexpr uint32_t EntryValue(uint32_t e) {
    return e >> 16;
}
constexpr bool IsLink(uint32_t op) {
    return op > kOpLiteral && op != kOpInvalid;
}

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

uint32_t SymbolEntry(Alphabet alphabet, uint32_t sym, uint32_t bits) {
    switch (alphabet) {
    case Alphabet::LitLen:
        if (sym < kEndOfBlock) return Entry(kOpLiteral, bits, sym);
        if (sym == kEndOfBlock) return Entry(kOpEndOfBlock, bits, 0);
        if (sym < kEndOfBlock + 1 + 29) {
            return Entry(kLengthExtra[sym - kEndOfBlock - 1], bits, kLengthBase[sym - kEndOfBlock - 1]);
        }
        return Entry(kOpInvalid, bits, 0); // 286 and 287 take part in the code but mean nothing
    case Alphabet::Dist:
        if (sym < 30) return Entry(kDistExtra[sym], bits, kDistBase[sym]);
        return Entry(kOpInvalid, bits, 0); // 30 and 31 likewise
    case Alphabet::CodeLen:
        break;
    }
    return Entry(kOpLiteral, bits, sym);
}

uint32_t Reverse(uint32_t code, uint32_t bits) {
    uint32_t r = 0;
    for (uint32_t i = 0; i < bits; ++i) {
        r = (r << 1) | (code & 1);
        code >>= 1;
    }
    return r;
}

uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The header of a stored block that starts on a byte boundary: 3 bits (final flag, type 0), padding,
// then the length and its one's complement.
enum class StoredHeader { None, Bad, Ok };

StoredHeader ReadStoredHeader(const uint8_t* p, size_t avail, uint32_t& length, bool& last) {
    if (avail < kStoredHeaderBytes || ((p[0] >> 1) & 3u) != kBlockStored) return StoredHeader::None;
    const uint32_t len = p[1] | (uint32_t{p[2]} << 8);
    const uint32_t complement = p[3] | (uint32_t{p[4]} << 8);
    if (len != (~complement & 0xFFFF)) return StoredHeader::Bad;
    length = len;
    last = (p[0] & 1) != 0;
    return StoredHeader::Ok;
}

enum class SetCheck { Ok, Empty, Incomplete, OverSubscribed };

// A built lookup table: one block holding the first-level array and, behind it, the next-level
// arrays of the codes longer than the first-level width.
struct Table {
    uint32_t* entries = nullptr;
    uint32_t rootBits = 0;
};

// Builds the lookup table of a set of code lengths. storage (of storageEntries) is used when it is
// big enough, else the table is allocated. Returns 0, kInflateBadData or kInflateBadSet, or
// kInflateNoMemory; an incomplete set is refused unless allowIncomplete, an empty one always.
int BuildTable(const uint8_t* lens, uint32_t n, Alphabet alphabet, uint32_t wantBits, bool allowIncomplete,
               uint32_t* storage, uint32_t storageEntries, Table& table) {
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
    uint32_t maxLen = kMaxBits;
    while (count[maxLen] == 0)
        --maxLen;
    const uint32_t root = std::clamp(wantBits, minLen, maxLen);

    // Symbols in canonical order (by length, then symbol), with their codes reversed for a reader
    // that takes bits least significant first.
    uint32_t offset[kMaxBits + 2] = {};
    for (uint32_t len = 1; len <= kMaxBits; ++len)
        offset[len + 1] = offset[len] + count[len];
    uint16_t sorted[kMaxLitLenLengths];
    for (uint32_t s = 0; s < n; ++s) {
        if (lens[s] != 0) sorted[offset[lens[s]]++] = static_cast<uint16_t>(s);
    }
    const uint32_t m = n - count[0];
    uint16_t rev[kMaxLitLenLengths];
    uint32_t code = 0;
    uint32_t prevLen = lens[sorted[0]];
    for (uint32_t i = 0; i < m; ++i) {
        const uint32_t len = lens[sorted[i]];
        code <<= len - prevLen;
        prevLen = len;
        rev[i] = static_cast<uint16_t>(Reverse(code++, len));
    }

    // Codes longer than the root share a next-level array per root prefix; in canonical order those
    // codes come together, the longest last.
    const uint32_t rootSize = 1u << root;
    const uint32_t rootMask = rootSize - 1;
    uint32_t total = rootSize;
    for (uint32_t i = 0; i < m;) {
        if (lens[sorted[i]] <= root) {
            ++i;
            continue;
        }
        uint32_t j = i;
        while (j < m && (rev[j] & rootMask) == (rev[i] & rootMask))
            ++j;
        total += 1u << (lens[sorted[j - 1]] - root);
        i = j;
    }

    uint32_t* entries = storage;
    if (entries == nullptr || total > storageEntries) {
        entries =
            static_cast<uint32_t*>(CHeap::AllocOrFallback(total * sizeof(uint32_t), "Inflater", true, false));
        if (entries == nullptr) return kInflateNoMemory;
    }
    std::fill(entries, entries + total, Entry(kOpInvalid, 0, 0));

    uint32_t next = rootSize;
    for (uint32_t i = 0; i < m;) {
        const uint32_t len = lens[sorted[i]];
        if (len <= root) {
            const uint32_t e = SymbolEntry(alphabet, sorted[i], len);
            for (uint32_t k = rev[i]; k < rootSize; k += 1u << len)
                entries[k] = e;
            ++i;
            continue;
        }
        const uint32_t prefix = rev[i] & rootMask;
        uint32_t j = i;
        while (j < m && (rev[j] & rootMask) == prefix)
            ++j;
        const uint32_t subBits = lens[sorted[j - 1]] - root;
        entries[prefix] = Entry(kOpLiteral + subBits, root, next);
        for (; i < j; ++i) {
            const uint32_t sublen = lens[sorted[i]] - root;
            const uint32_t e = SymbolEntry(alphabet, sorted[i], sublen);
            for (uint32_t k = rev[i] >> root; k < (1u << subBits); k += 1u << sublen)
                entries[next + k] = e;
        }
        next += 1u << subBits;
    }
    table.entries = entries;
    table.rootBits = root;
    return kInflateOk;
}

void FreeTable(uint32_t*& entries) {
    if (entries != nullptr) ProgramFree(entries);
    entries = nullptr;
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
    m_inCursor = in + kHeaderBytes;
    m_inAvail = inLength - kHeaderBytes;
    m_inEnd = in + inLength;
    m_outStart = m_outCursor = out;
    m_outSpace = capacity;
    m_outEnd = out + capacity;
    m_inPlace = inPlace;
    FreeSpare();

    const uint16_t method = static_cast<uint16_t>(in[0] | (in[1] << 8));
    if (method == kMethodStored) {
        if (m_inAvail > capacity) return kFailed;
        if (m_inAvail != 0) std::memmove(out, m_inCursor, m_inAvail);
        m_outputLength = static_cast<uint32_t>(m_inAvail);
        return kOk;
    }
    if (method != kMethodDeflate) return kFailed;
    const int r = Inflate();
    if (r == kInflateOk) {
        m_outputLength = static_cast<uint32_t>(Produced());
        return kOk;
    }
    return r == kInflateNoMemory ? kNoMemory : kFailed;
}

int Inflater::Inflate() {
    m_windowStart = 0;
    m_windowPos = 0;
    m_historyInOutput = false;
    m_bitBuf = 0;
    m_bitCount = 0;
    bool last = false;
    do {
        if (!Need(3)) return kInflateBadData;
        last = Bits(1) != 0;
        const uint32_t type = Bits(3) >> 1;
        Drop(3);
        int r = kInflateBadSet;
        if (type == 0) r = InflateStored(last);
        if (type == 1) r = InflateFixed();
        if (type == 2) r = InflateDynamic();
        if (r != kInflateOk) return r;
    } while (!last);
    return FlushWindow();
}

bool Inflater::Pull() {
    if (m_inAvail == 0) return false;
    m_bitBuf |= static_cast<uint64_t>(*m_inCursor++) << m_bitCount;
    m_bitCount += 8;
    --m_inAvail;
    return true;
}

bool Inflater::Need(uint32_t bits) {
    while (m_bitCount < bits) {
        if (!Pull()) return false;
    }
    return true;
}

// Decodes one code near the end of the input, taking bytes only as the code needs them, so a stream
// that ends right after its last code decodes.
bool Inflater::DecodeSlow(const uint32_t* table, uint32_t rootBits, uint32_t& entry) {
    for (;;) {
        const uint32_t e = table[Bits(rootBits)];
        const uint32_t op = EntryOp(e);
        if (IsLink(op)) {
            const uint32_t subBits = op - kOpLiteral;
            const uint32_t s = table[EntryValue(e) + ((m_bitBuf >> rootBits) & ((1u << subBits) - 1))];
            const uint32_t need = rootBits + (EntryOp(s) == kOpInvalid ? subBits : EntryBits(s));
            if (need > m_bitCount) {
                if (!Pull()) return false;
                continue;
            }
            if (EntryOp(s) == kOpInvalid) return false;
            Drop(rootBits + EntryBits(s));
            entry = s;
            return true;
        }
        // An invalid entry found with bits still missing may only be the padding's fault.
        const uint32_t need = op == kOpInvalid ? rootBits : EntryBits(e);
        if (need > m_bitCount) {
            if (!Pull()) return false;
            continue;
        }
        if (op == kOpInvalid) return false;
        Drop(EntryBits(e));
        entry = e;
        return true;
    }
}

int Inflater::InflateStored(bool& last) {
    Drop(m_bitCount & 7);
    if (!Need(32)) return kInflateBadData;
    uint32_t length = Bits(16);
    const uint32_t complement = static_cast<uint32_t>(m_bitBuf >> 16) & 0xFFFF;
    Drop(32);
    if (length != (~complement & 0xFFFF)) return kInflateBadData;

    for (; length > 0 && m_bitCount >= 8; --length) {
        const int r = PutByteSlow(static_cast<uint8_t>(m_bitBuf));
        if (r != kInflateOk) return r;
        Drop(8);
    }
    if (m_bitCount >= 8) return kInflateOk; // the next header is in the bit buffer already
    m_bitBuf = 0; // only copies of the bytes about to be taken directly are left in it
    // Stored blocks that follow one another are taken here together, so that a window spanning two of
    // them can still go to the output in one piece.
    for (;;) {
        const int r = CopyStored(length, last);
        if (r != kInflateOk || last) return r;
        uint32_t nextLength = 0;
        bool nextLast = false;
        const StoredHeader h = ReadStoredHeader(m_inCursor, m_inAvail, nextLength, nextLast);
        if (h == StoredHeader::None) return kInflateOk; // another kind of block, or too few bytes
        if (h == StoredHeader::Bad) return kInflateBadData;
        m_inCursor += kStoredHeaderBytes;
        m_inAvail -= kStoredHeaderBytes;
        length = nextLength;
        last = nextLast;
    }
}

// Copies the bytes of a stored block, taken straight from the input. A window that the stored bytes
// at hand are sure to complete goes to the output directly; the rest passes through the window, so
// the output area holds whole windows only, as with blocks with codes.
int Inflater::CopyStored(uint32_t& length, bool& last) {
    while (length > 0) {
        if (m_inAvail == 0) return kInflateBadData;
        const uint32_t filled = m_windowPos - m_windowStart;
        // The direct copy is left to the window path when the output area is full (that path gives the
        // result) and, in place before the input moved aside, when the window would reach the next
        // compressed byte: the window path then moves the input aside at the very same point.
        const bool fits = m_outSpace >= kWindowSize;
        const bool clear =
            !m_inPlace || m_spare != nullptr ||
            reinterpret_cast<uintptr_t>(m_outCursor) + kWindowSize <= reinterpret_cast<uintptr_t>(m_inCursor);
        if (fits && clear && StoredRunCovers(length, last, kWindowSize - filled)) {
            CompleteWindowDirect(length, last);
            continue;
        }
        const uint32_t n =
            static_cast<uint32_t>(std::min<size_t>({length, WindowEnd() - m_windowPos, m_inAvail}));
        std::memcpy(m_window + m_windowPos, m_inCursor, n);
        m_inCursor += n;
        m_inAvail -= n;
        m_windowPos += n;
        length -= n;
        if (m_windowPos == WindowEnd()) {
            const int r = FlushWindow();
            if (r != kInflateOk) return r;
        }
    }
    return kInflateOk;
}

// Whether the stored bytes in the input make up the next want bytes: the rest of the current block
// and then the stored blocks right behind it, with sound headers and their bytes all there. Only a
// few blocks are looked at; a run of tiny blocks takes the ordinary path.
bool Inflater::StoredRunCovers(uint32_t length, bool last, uint32_t want) const {
    const uint8_t* p = m_inCursor;
    size_t avail = m_inAvail;
    for (uint32_t block = 0; block < kStoredLookahead; ++block) {
        if (length >= want) return avail >= want;
        if (avail < length || last) return false;
        want -= length;
        p += length;
        avail -= length;
        if (ReadStoredHeader(p, avail, length, last) != StoredHeader::Ok) return false;
        p += kStoredHeaderBytes;
        avail -= kStoredHeaderBytes;
    }
    return false;
}

// Completes the window from the stored bytes that StoredRunCovers found (their headers are sound),
// writing straight into the output area, and empties it there as FlushWindow would. In place the
// destination stays behind the next compressed byte; the moves keep even overlapping areas right.
void Inflater::CompleteWindowDirect(uint32_t& length, bool& last) {
    const uint32_t filled = m_windowPos - m_windowStart;
    std::memcpy(m_outCursor, m_window + m_windowStart, filled);
    uint8_t* dst = m_outCursor + filled;
    uint32_t need = kWindowSize - filled;
    while (need > 0) {
        if (length == 0) {
            ReadStoredHeader(m_inCursor, m_inAvail, length, last);
            m_inCursor += kStoredHeaderBytes;
            m_inAvail -= kStoredHeaderBytes;
            continue;
        }
        const uint32_t n = std::min(length, need);
        std::memmove(dst, m_inCursor, n);
        dst += n;
        m_inCursor += n;
        m_inAvail -= n;
        length -= n;
        need -= n;
    }
    m_outCursor += kWindowSize;
    m_outSpace -= kWindowSize;
    m_windowStart ^= kWindowSize;
    m_windowPos = m_windowStart;
    m_historyInOutput = true;
}

int Inflater::InflateFixed() {
    if (m_fixedLit == nullptr || m_fixedDist == nullptr) {
        uint8_t lens[kFixedLitLenCodes];
        for (uint32_t s = 0; s < kFixedLitLenCodes; ++s)
            lens[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        Table lit;
        Table dist;
        int r = BuildTable(lens, kFixedLitLenCodes, Alphabet::LitLen, kFixedLitBits, false, nullptr, 0, lit);
        if (r != kInflateOk) return r;
        // Thirty codes of five bits: the two left over (30 and 31) stay invalid.
        std::fill(lens, lens + kFixedDistCodes, 5);
        r = BuildTable(lens, kFixedDistCodes, Alphabet::Dist, kFixedDistBits, true, nullptr, 0, dist);
        if (r != kInflateOk) {
            FreeTable(lit.entries);
            return r;
        }
        m_fixedLit = lit.entries;
        m_fixedLitBits = lit.rootBits;
        m_fixedDist = dist.entries;
        m_fixedDistBits = dist.rootBits;
    }
    return InflateCodes(m_fixedLit, m_fixedLitBits, m_fixedDist, m_fixedDistBits);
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
    for (uint32_t i = 0; i < total;) {
        uint32_t e = 0;
        if (!DecodeSlow(codeLen.entries, codeLen.rootBits, e)) return kInflateBadData;
        const uint32_t sym = EntryValue(e);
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
    uint32_t noDistance[2] = {Entry(kOpInvalid, 0, 0), Entry(kOpInvalid, 0, 0)};
    r = BuildTable(lens + litCount, distCount, Alphabet::Dist, kDistBits, true, m_distStorage,
                   kDistStorageEntries, dist);
    if (r == kInflateBadSet && !hasLengthCodes &&
        std::all_of(lens + litCount, lens + total, [](uint8_t l) { return l == 0; })) {
        dist.entries = noDistance;
        dist.rootBits = 1;
        r = kInflateOk;
    }
    if (r != kInflateOk) {
        if (lit.entries != m_litStorage) FreeTable(lit.entries);
        return r;
    }
    r = InflateCodes(lit.entries, lit.rootBits, dist.entries, dist.rootBits);
    if (lit.entries != m_litStorage) FreeTable(lit.entries);
    if (dist.entries != noDistance && dist.entries != m_distStorage) FreeTable(dist.entries);
    return r;
}

// Decodes while a whole word of input is there and a longest match fits in the window, so that one
// refill covers a literal/length code, its extra bits, a distance code and its extra bits. The state
// lives in locals meanwhile: stores into the window could otherwise alias the members.
int Inflater::DecodeFast(const uint32_t* lit, uint32_t litBits, const uint32_t* dist, uint32_t distBits) {
    const uint64_t litMask = (uint64_t{1} << litBits) - 1;
    const uint64_t distMask = (uint64_t{1} << distBits) - 1;
    uint64_t bitBuf = m_bitBuf;
    uint32_t bitCount = m_bitCount;
    const uint8_t* in = m_inCursor;
    const uint8_t* const inLast = m_inEnd - 8;
    uint8_t* const window = m_window;
    uint32_t pos = m_windowPos;
    const uint32_t posLimit = WindowEnd() - kMaxMatch;
    // Produced() is this plus the window position.
    const size_t producedBefore = static_cast<size_t>(m_outCursor - m_outStart) - m_windowStart;
    int result = kFastStopped;

    while (in <= inLast && pos <= posLimit) {
        bitBuf |= Load64(in) << bitCount;
        in += (63 - bitCount) >> 3;
        bitCount |= 56;

        uint32_t e = lit[bitBuf & litMask];
        uint32_t op = EntryOp(e);
        if (IsLink(op)) {
            bitBuf >>= litBits;
            bitCount -= litBits;
            e = lit[EntryValue(e) + (bitBuf & ((1u << (op - kOpLiteral)) - 1))];
            op = EntryOp(e);
        }
        bitBuf >>= EntryBits(e);
        bitCount -= EntryBits(e);
        if (op == kOpLiteral) {
            window[pos++] = static_cast<uint8_t>(EntryValue(e));
            continue;
        }
        if (op >= kOpEndOfBlock) {
            result = op == kOpEndOfBlock ? kInflateOk : kInflateBadData;
            break;
        }
        const uint32_t length = EntryValue(e) + static_cast<uint32_t>(bitBuf & ((uint64_t{1} << op) - 1));
        bitBuf >>= op;
        bitCount -= op;

        e = dist[bitBuf & distMask];
        op = EntryOp(e);
        if (IsLink(op)) {
            bitBuf >>= distBits;
            bitCount -= distBits;
            e = dist[EntryValue(e) + (bitBuf & ((1u << (op - kOpLiteral)) - 1))];
            op = EntryOp(e);
        }
        if (op == kOpInvalid) {
            result = kInflateBadData;
            break;
        }
        bitBuf >>= EntryBits(e);
        bitCount -= EntryBits(e);
        const uint32_t distance = EntryValue(e) + static_cast<uint32_t>(bitBuf & ((uint64_t{1} << op) - 1));
        bitBuf >>= op;
        bitCount -= op;
        if (distance > producedBefore + pos) {
            result = kInflateBadData;
            break;
        }
        CopyMatch(window, pos, distance, length);
        pos += length;
    }
    m_bitBuf = bitBuf;
    m_bitCount = bitCount;
    m_inCursor = in;
    m_inAvail = static_cast<size_t>(m_inEnd - in);
    m_windowPos = pos;
    return result;
}

int Inflater::InflateCodes(const uint32_t* lit, uint32_t litBits, const uint32_t* dist, uint32_t distBits) {
    if (m_historyInOutput) {
        std::memcpy(m_window + (m_windowStart ^ kWindowSize), m_outCursor - kWindowSize, kWindowSize);
        m_historyInOutput = false;
    }
    for (;;) {
        if (m_inAvail >= 8 && m_windowPos <= WindowEnd() - kMaxMatch) {
            const int r = DecodeFast(lit, litBits, dist, distBits);
            if (r != kFastStopped) return r;
            if (m_windowPos == WindowEnd()) {
                const int f = FlushWindow();
                if (f != kInflateOk) return f;
            }
            continue;
        }

        // Slow path, one code at a time with bytes taken only as needed.
        uint32_t e = 0;
        if (!DecodeSlow(lit, litBits, e)) return kInflateBadData;
        const uint32_t op = EntryOp(e);
        if (op == kOpLiteral) {
            const int r = PutByteSlow(static_cast<uint8_t>(EntryValue(e)));
            if (r != kInflateOk) return r;
            continue;
        }
        if (op == kOpEndOfBlock) return kInflateOk;
        if (!Need(op)) return kInflateBadData;
        const uint32_t length = EntryValue(e) + Bits(op);
        Drop(op);
        if (!DecodeSlow(dist, distBits, e)) return kInflateBadData;
        const uint32_t dop = EntryOp(e);
        if (!Need(dop)) return kInflateBadData;
        const uint32_t distance = EntryValue(e) + Bits(dop);
        Drop(dop);
        if (distance > Produced()) return kInflateBadData;
        const int r = CopyMatchSlow(distance, length);
        if (r != kInflateOk) return r;
    }
}

// Copies a match that fits in the window. Distances of 8 and more copy a word at a time, which is
// right also when source and destination overlap, since each word is read from bytes already there.
// Only a match near the start of the lower half can reach back across the ring's end.
void Inflater::CopyMatch(uint8_t* window, uint32_t pos, uint32_t distance, uint32_t length) {
    uint8_t* dst = window + pos;
    if (distance > pos) {
        // The source starts in the upper half; the destination lies wholly in the lower one.
        const uint32_t src = pos + 2 * kWindowSize - distance;
        const uint32_t first = std::min(length, 2 * kWindowSize - src);
        std::memcpy(dst, window + src, first);
        dst += first;
        length -= first;
        if (length == 0) return;
    }
    const uint8_t* src = dst - distance;
    if (distance >= 8) {
        uint8_t* const end = dst + length;
        do {
            std::memcpy(dst, src, 8);
            dst += 8;
            src += 8;
        } while (dst < end);
        return;
    }
    if (distance == 1) {
        std::memset(dst, *src, length);
        return;
    }
    for (uint32_t i = 0; i < length; ++i)
        dst[i] = src[i];
}

int Inflater::CopyMatchSlow(uint32_t distance, uint32_t length) {
    for (; length > 0; --length) {
        const int r = PutByteSlow(m_window[(m_windowPos - distance) & kRingMask]);
        if (r != kInflateOk) return r;
    }
    return kInflateOk;
}

int Inflater::PutByteSlow(uint8_t b) {
    m_window[m_windowPos++] = b;
    if (m_windowPos == WindowEnd()) return FlushWindow();
    return kInflateOk;
}

int Inflater::FlushWindow() {
    const uint32_t n = m_windowPos - m_windowStart;
    if (n == 0) return kInflateOk;
    if (n > m_outSpace) return kInflateOutputFull;
    // In place, the compressed bytes not read yet lie ahead in the output area: move them aside
    // before this window would overwrite them. Once moved they are safe for the rest of the call.
    const auto outEndOfCopy = reinterpret_cast<uintptr_t>(m_outCursor) + n;
    if (m_inPlace && m_spare == nullptr && m_inAvail > 0 &&
        outEndOfCopy > reinterpret_cast<uintptr_t>(m_inCursor)) {
        m_spare = static_cast<uint8_t*>(CHeap::AllocOrFallback(m_inAvail, "Inflater", true, false));
        if (m_spare == nullptr) return kInflateNoMemory;
        std::memcpy(m_spare, m_inCursor, m_inAvail);
        m_inCursor = m_spare;
        m_inEnd = m_spare + m_inAvail;
    }
    std::memcpy(m_outCursor, m_window + m_windowStart, n);
    m_outCursor += n;
    m_outSpace -= n;
    // A full half becomes the history of the other one, which is filled next.
    if (m_windowPos == WindowEnd()) {
        m_windowStart ^= kWindowSize;
        m_historyInOutput = false;
    }
    m_windowPos = m_windowStart;
    return kInflateOk;
}

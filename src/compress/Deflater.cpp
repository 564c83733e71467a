#include "compress/Deflater.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the matcher compares words as little-endian");

namespace {

// Tuning of the one level the program uses (6): lazy evaluation.
constexpr uint32_t kGoodLength = 8;   // a previous match this long cuts the chain search to a quarter
constexpr uint32_t kLazyLength = 16;  // a previous match this long is taken without looking further
constexpr uint32_t kNiceLength = 128; // a match this long ends the chain search
constexpr uint32_t kMaxChain = 128;   // candidates followed per position
constexpr int32_t kLevel = 6;
// A three-byte match up to this far back is always taken; a farther one only when the block so far
// says it codes shorter than the three literals it replaces.
constexpr uint32_t kTooFar = 4096;
// Bits a far three-byte match must save by that estimate: the estimate leaves out what a rarely used
// length or distance code adds to the block's tree description.
constexpr uint32_t kFarTripletMarginBits = 1;
// Programming errors (capacity below the minimum, level out of range) end the program with this code.
constexpr int kFatalExitCode = 5;

constexpr uint32_t kMaxBits = 15;          // longest literal/length or distance code
constexpr uint32_t kMaxBlBits = 7;         // longest code of the code-length alphabet
constexpr uint32_t kStoredMax = 65535;     // longest stored block
constexpr uint32_t kStoredHeaderBytes = 4; // length and its complement
constexpr uint32_t kStoredBlockCost = 5;   // every further stored block: 3 bits, padding, 4 bytes

constexpr uint32_t kBlockStored = 0;
constexpr uint32_t kBlockFixed = 1;
constexpr uint32_t kBlockDynamic = 2;

constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// Code-length symbols 16 (repeat previous 3-6), 17 (zeros 3-10) and 18 (zeros 11-138).
constexpr uint32_t kRepeatPrev = 16;
constexpr uint32_t kRepeatZeroShort = 17;
constexpr uint32_t kRepeatZeroLong = 18;
constexpr uint8_t kBlExtra[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
constexpr uint8_t kBlOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

uint16_t Reverse(uint32_t code, uint32_t bits) {
    uint32_t r = 0;
    for (uint32_t i = 0; i < bits; ++i) {
        r = (r << 1) | (code & 1);
        code >>= 1;
    }
    return static_cast<uint16_t>(r);
}

uint16_t Load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Multiplicative hashes spread the bytes over all 15 bits (a shift-and-xor hash keeps only part of
// the first byte, so text's letters and their capitals would share a chain). Each takes the bytes
// from one little-endian load and uses its low three, four, six or eight; the window's slack keeps
// an eight-byte load at its last positions inside the object.
constexpr uint32_t kGolden = 0x9E3779B1u;

uint32_t Hash3(uint32_t bytes) {
    return ((bytes & 0x00FFFFFFu) * kGolden) >> (32 - 15);
}

uint32_t Hash4(uint32_t bytes) {
    return (bytes * kGolden) >> (32 - 15);
}

uint32_t Hash6(uint64_t bytes) {
    return static_cast<uint32_t>(((bytes << 16) * 0x9E3779B97F4A7C15ull) >> (64 - 15));
}

uint32_t Hash8(uint64_t bytes) {
    return static_cast<uint32_t>((bytes * 0x9E3779B97F4A7C15ull) >> (64 - 15));
}

// A best match this long sends the walk over to the eight-byte chains, for at most this many of the
// steps left: those chains hold only candidates of eight bytes or more, and the steps beyond it
// made text 0.7% smaller for some 10% more time.
constexpr uint32_t kLongChainFrom = 7;
constexpr uint32_t kLongChainBudget = 48;
// The same from a best of five over the six-byte chains, with the whole budget: text's walks at five
// and six took most of its steps on the four-byte chains.
constexpr uint32_t kMidChainFrom = 5;
constexpr uint32_t kMidChainBudget = kMaxChain;
// A best of four, the one that needs a fifth byte, takes at most this many further steps: on the
// common four-byte strings of map records (flags, small fields) the chain is full of candidates that
// share four bytes and seldom five. Map-like 5-10 % faster for 153 bytes in 512 K, text 0.6 % larger.
constexpr uint32_t kFourBudget = 40;
// Chain candidates MayMatch looks at: on random data a four-byte hash has about one position in reach
// (the reach over the table's size), so the chain goes on past three at some 2 % of the positions.
constexpr uint32_t kScreenedCandidates = 3;

} // namespace

Deflater::Deflater() : m_level(kLevel) {
    std::memset(m_window, 0, sizeof m_window);

    // The length, distance and fixed-code tables never change, so they are made once here.
    uint32_t length = 0;
    for (uint32_t code = 0; code < kLengthCodes - 1; ++code) {
        m_baseLength[code] = static_cast<uint8_t>(length);
        for (uint32_t n = 0; n < (1u << kLengthExtra[code]); ++n)
            m_lengthCode[length++] = code;
    }
    // Length 258 has a code of its own although 227 + 31 would reach it with code 27.
    m_lengthCode[255] = kLengthCodes - 1;
    m_baseLength[kLengthCodes - 1] = 255;

    uint32_t dist = 0;
    for (uint32_t code = 0; code < 16; ++code) {
        m_baseDist[code] = static_cast<uint16_t>(dist);
        for (uint32_t n = 0; n < (1u << kDistExtra[code]); ++n)
            m_distCode[dist++] = code;
    }
    dist >>= 7;
    for (uint32_t code = 16; code < kDistCodes; ++code) {
        m_baseDist[code] = static_cast<uint16_t>(dist << 7);
        for (uint32_t n = 0; n < (1u << (kDistExtra[code] - 7)); ++n)
            m_distCode[256 + dist++] = code;
    }
    BuildFixedTrees();
}

void Deflater::BuildFixedTrees() {
    for (uint32_t s = 0; s < kFixedLitLenCodes; ++s) {
        m_fixedLit.len[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    }
    BuildCodes(m_fixedLit, kFixedLitLenCodes);
    for (uint32_t s = 0; s < kDistCodes; ++s)
        m_fixedDist.len[s] = 5;
    BuildCodes(m_fixedDist, kDistCodes);
}

int32_t Deflater::CompressBuffer(uint8_t* out, uint32_t capacity, const uint8_t* in, uint32_t inLength) {
    if (capacity < kMinCapacity || m_level < 0 || m_level > 9) std::exit(kFatalExitCode);

    out[0] = kMethodDeflate & 0xFF;
    out[1] = kMethodDeflate >> 8;
    m_out = out + kHeaderBytes;
    m_outCapacity = capacity - kHeaderBytes;
    m_outOffset = 0;
    m_streamBytes = 0;
    m_bitAcc = 0;
    m_bitCount = 0;
    m_overflow = false;
    m_in = in;
    m_inLength = inLength;
    m_inOffset = 0;

    ResetBlock();
    std::memset(m_head, 0, sizeof m_head);
    std::memset(m_head3, 0, sizeof m_head3);
    std::memset(m_head8, 0, sizeof m_head8);
    std::memset(m_head6, 0, sizeof m_head6);
    m_windowBase = 0;
    m_strStart = 0;
    m_blockStart = 0;
    m_lookahead = 0;
    m_matchStart = 0;
    FillWindow();

    CompressLazy();
    if (m_overflow) return -1;
    return static_cast<int32_t>(m_streamBytes + kHeaderBytes);
}

void Deflater::ResetBlock() {
    std::memset(m_litTree.freq, 0, sizeof m_litTree.freq);
    std::memset(m_distTree.freq, 0, sizeof m_distTree.freq);
    m_lastLit = 0;
    m_lastDist = 0;
}

void Deflater::FillWindow() {
    do {
        uint32_t room = 2 * kWindowSize - m_lookahead - m_strStart;
        if (m_strStart >= kWindowSize + kMaxDistance) {
            SlideWindow();
            room += kWindowSize;
        }
        if (m_inOffset >= m_inLength) return;
        uint32_t n = std::min(room, m_inLength - m_inOffset);
        std::memcpy(m_window + m_strStart + m_lookahead, m_in + m_inOffset, n);
        m_inOffset += n;
        m_lookahead += n;
    } while (m_lookahead < kMinLookahead && m_inOffset < m_inLength);
}

void Deflater::SlideWindow() {
    std::memcpy(m_window, m_window + kWindowSize, kWindowSize);
    m_matchStart -= kWindowSize; // stale values wrap harmlessly: they are only read after a new match
    m_strStart -= kWindowSize;
    m_windowBase += kWindowSize;
    // Positions that fall out of the window become 0, "none"; five tables a slide (the compiler makes
    // vector code of the loop).
    auto slide = [](uint16_t* table, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            table[i] = static_cast<uint16_t>(std::max<uint32_t>(table[i], kWindowSize) - kWindowSize);
    };
    slide(m_head, kHashSize);
    slide(m_head3, kHashSize);
    slide(m_head8, kHashSize);
    slide(m_head6, kHashSize);
    slide(m_prev6, kWindowSize);
    slide(m_prev, kWindowSize);
    slide(m_prev8, kWindowSize);
}

// The matcher's per-byte steps: inlined into their loops.
#define DEFLATER_HOT [[gnu::always_inline]] inline
// The search stays out of the lazy loop's line: inlined, its walk kept the candidate on the stack, a
// store and a reload every step (text 6 %, map-like 2 % slower). With it out of line, GCC's
// straight-line vectorizer pairs the loop's two block counts in one vector register and takes them
// out at every tally (random 4 % slower), so that pass is off for the loop.
#define DEFLATER_SEARCH [[gnu::noinline]]
#if defined(__GNUC__) && !defined(__clang__)
#define DEFLATER_SCALAR_STATE __attribute__((optimize("no-tree-slp-vectorize")))
#else
#define DEFLATER_SCALAR_STATE
#endif

// The chains link positions by their next four bytes, so the walk spends its budget on candidates
// that can give a match of four or more; matches of three come from m_head3, which keeps only the
// nearest position with the same three bytes (the only one a three-byte match would take). At the
// input's last three bytes the fourth is stale: such a chain entry is a false candidate, which the
// byte compare rejects. Returns the chain's previous head; near3 gets m_head3's.
DEFLATER_HOT uint32_t Deflater::InsertString(uint32_t pos, uint32_t& near3) {
    // One load for the four hashes.
    const uint64_t bytes = Load64(m_window + pos);
    const uint32_t h4 = Hash4(static_cast<uint32_t>(bytes));
    const uint32_t h3 = Hash3(static_cast<uint32_t>(bytes));
    const uint32_t h6 = Hash6(bytes);
    const uint32_t h8 = Hash8(bytes);
    const uint32_t head = m_head[h4];
    m_prev[pos & kWindowMask] = static_cast<uint16_t>(head);
    m_head[h4] = static_cast<uint16_t>(pos);
    near3 = m_head3[h3];
    m_head3[h3] = static_cast<uint16_t>(pos);
    m_prev6[pos & kWindowMask] = m_head6[h6];
    m_head6[h6] = static_cast<uint16_t>(pos);
    m_prev8[pos & kWindowMask] = m_head8[h8];
    m_head8[h8] = static_cast<uint16_t>(pos);
    return head;
}

// Says whether a search from pos with no match to beat could find one, without a branch: on data
// that seldom repeats (random, packed) most positions have a position of the same three-byte hash in
// reach and yet no match, and the walk's tests would go either way at random. Such a match is three
// bytes or more, at near3 or at a chain candidate in reach; the answer is no only when neither near3
// nor the first kScreenedCandidates candidates start with the position's three bytes and the chain
// ends in reach there. Out of reach, a candidate's bytes and link are read all the same (they are
// inside the window and the chain) and left out.
DEFLATER_HOT bool Deflater::MayMatch(uint32_t pos, uint32_t candidate, uint32_t near3) const {
    const uint8_t* const window = m_window;
    const uint32_t three = Load32(window + pos) & 0x00FFFFFFu;
    const uint32_t limit = pos > kMaxDistance ? pos - kMaxDistance : 0;
    auto same = [&](uint32_t at) {
        return static_cast<uint32_t>((Load32(window + at) & 0x00FFFFFFu) == three);
    };
    // The walk's own reach: its first candidate may be at the limit, the later ones only above it.
    uint32_t inReach =
        static_cast<uint32_t>(candidate != 0) & static_cast<uint32_t>(pos - candidate <= kMaxDistance);
    uint32_t may = same(near3);
    for (uint32_t i = 0; i < kScreenedCandidates; ++i) {
        may |= inReach & same(candidate);
        candidate = m_prev[candidate & kWindowMask];
        inReach &= static_cast<uint32_t>(candidate > limit);
    }
    return (may | inReach) != 0;
}

// Searches from pos for a match longer than prevLength (the one found one position back, starting at
// matchStart); near3, the nearest position with the same three-byte hash, is in reach. Returns the
// best length, clamped to the lookahead, and leaves its start in matchStart.
DEFLATER_SEARCH uint32_t Deflater::LongestMatch(uint32_t pos, uint32_t lookahead, uint32_t prevLength,
                                                uint32_t& matchStart, uint32_t candidate, uint32_t near3) {
    // A search one position after a match (the lazy one) takes half the steps, a quarter after a good
    // one.
    uint32_t chain = prevLength >= kGoodLength ? kMaxChain >> 2
                     : prevLength >= kMinMatch ? kMaxChain >> 1
                                               : kMaxChain;
    const uint8_t* const window = m_window;
    const uint16_t* const prev = m_prev;
    const uint8_t* scan = window + pos;
    uint32_t best = prevLength;
    uint32_t bestStart = matchStart;
    const uint32_t maxLen = std::min(kMaxMatch, lookahead);
    const uint32_t nice = std::min(kNiceLength, lookahead);
    const uint32_t limit = pos > kMaxDistance ? pos - kMaxDistance : 0;
    const uint16_t scanStart = Load16(scan);
    // The four bytes that end a match one longer than the best so far (for a best of 2, the first
    // three bytes).
    uint32_t endOffset = best >= 3 ? best - 3 : 0;
    uint32_t endMask = best >= 3 ? 0xFFFFFFFFu : 0x00FFFFFFu;
    uint32_t scanEnd = Load32(scan + endOffset) & endMask;

    if (best < kMinMatch && (Load32(window + near3) & 0x00FFFFFFu) == (Load32(scan) & 0x00FFFFFFu)) {
        best = kMinMatch;
        bestStart = near3;
        endOffset = 0;
        endMask = 0xFFFFFFFFu;
        scanEnd = Load32(scan);
    }
    if (best == kMinMatch + 1) chain = std::min(chain, kFourBudget);
    if (candidate == 0 || pos - candidate > kMaxDistance) {
        matchStart = bestStart;
        return std::min(best, lookahead);
    }

    // A best of five or more can be beaten only by a candidate sharing six bytes, one of seven or
    // more only by one sharing eight, so the walk moves to the six- and eight-byte chains as the best
    // grows (the scan's bytes are all input then: the best is below the lookahead). The chains run
    // from newer to older positions, so a walk that moves over goes on from the last position of the
    // new chain at or after its candidate, which the shorter chain's walk has seen already.
    const uint16_t* links = prev;
    uint32_t tier = 0;
    auto moveOn = [&] {
        const uint16_t* next = best >= kLongChainFrom ? m_prev8 : m_prev6;
        chain = std::min(chain, best >= kLongChainFrom ? kLongChainBudget : kMidChainBudget);
        tier = best >= kLongChainFrom ? 2 : 1;
        links = next;
        uint32_t seen = pos;
        while (next[seen & kWindowMask] >= candidate)
            seen = next[seen & kWindowMask];
        candidate = seen;
    };
    if (best >= kMidChainFrom) {
        candidate = pos + 1; // every position of the new chain is older
        moveOn();
        if ((candidate = links[candidate & kWindowMask]) <= limit) {
            matchStart = bestStart;
            return std::min(best, lookahead);
        }
    }

    do {
        const uint8_t* match = window + candidate;
        // Most candidates fail on their first two bytes or on the two that would make them longer.
        if ((Load32(match + endOffset) & endMask) != scanEnd || Load16(match) != scanStart) [[likely]]
            continue;
        uint32_t len = 2;
        while (len < maxLen) {
            const uint64_t diff = Load64(scan + len) ^ Load64(match + len);
            if (diff != 0) {
                len += static_cast<uint32_t>(std::countr_zero(diff)) >> 3;
                break;
            }
            len += 8;
        }
        if (len > maxLen) len = maxLen;
        if (len > best) {
            bestStart = candidate;
            best = len;
            if (len >= nice) break;
            endOffset = best - 3;
            endMask = 0xFFFFFFFFu;
            scanEnd = Load32(scan + endOffset);
            if (best == kMinMatch + 1) chain = std::min(chain, kFourBudget);
            if ((tier == 0 && best >= kMidChainFrom) || (tier == 1 && best >= kLongChainFrom)) moveOn();
        }
    } while ((candidate = links[candidate & kWindowMask]) > limit && --chain != 0);

    matchStart = bestStart;
    return std::min(best, lookahead);
}

// The loop's state lives in locals, the block's fill counts too: the block buffers are bytes, which
// could alias every member, so members would be reloaded after each tally. They go back to the
// members around the calls that read them (filling and sliding the window, ending a block, pricing
// a far match).
DEFLATER_SCALAR_STATE void Deflater::CompressLazy() {
    uint32_t strStart = m_strStart;
    uint32_t lookahead = m_lookahead;
    uint32_t matchLength = kMinMatch - 1;
    uint32_t matchStart = m_matchStart;
    bool matchAvailable = false;
    uint32_t lastLit = m_lastLit;
    uint32_t lastDist = m_lastDist;
    uint32_t flagByte = lastLit & 7 ? m_flagBuf[lastLit >> 3] : 0;
    auto store = [&] {
        m_strStart = strStart;
        m_lookahead = lookahead;
        m_matchStart = matchStart;
        m_lastLit = lastLit;
        m_lastDist = lastDist;
    };
    // Each tally writes its entry's flag byte whole (a new byte starts from zero) and says whether
    // the block is full.
    auto tallyLiteral = [&](uint8_t c) {
        flagByte = (lastLit & 7) == 0 ? 0 : flagByte;
        m_flagBuf[lastLit >> 3] = static_cast<uint8_t>(flagByte);
        m_litBuf[lastLit++] = c;
        ++m_litTree.freq[c];
        return lastLit == kLitBufferSize - 1;
    };
    auto tallyMatch = [&](uint32_t distance, uint32_t length) {
        flagByte = ((lastLit & 7) == 0 ? 0 : flagByte) | (1u << (lastLit & 7));
        m_flagBuf[lastLit >> 3] = static_cast<uint8_t>(flagByte);
        m_litBuf[lastLit++] = static_cast<uint8_t>(length - kMinMatch);
        m_distBuf[lastDist++] = static_cast<uint16_t>(distance);
        ++m_litTree.freq[m_lengthCode[length - kMinMatch] + kLiteralCodes + 1];
        ++m_distTree.freq[DistCode(distance - 1)];
        return lastLit == kLitBufferSize - 1 || lastDist == kLitBufferSize;
    };
    auto flush = [&] {
        store();
        FlushBlock(false);
        lastLit = m_lastLit;
        lastDist = m_lastDist;
    };
    for (;;) {
        if (lookahead < kMinLookahead) {
            store();
            FillWindow();
            strStart = m_strStart;
            lookahead = m_lookahead;
            matchStart = m_matchStart;
            if (lookahead == 0) break;
        }
        uint32_t head = 0;
        uint32_t near3 = 0;
        if (lookahead >= kMinMatch) head = InsertString(strStart, near3);
        const uint32_t next = Load32(m_window + strStart + 1);
        __builtin_prefetch(&m_head[Hash4(next)]);
        __builtin_prefetch(&m_head3[Hash3(next)]);

        const uint32_t prevLength = matchLength;
        const uint32_t prevMatch = matchStart;
        matchLength = kMinMatch - 1;
        // Every position is in m_head3, so a match of three or more needs the nearest position with
        // the same three-byte hash in reach: without it no candidate can match, and none is walked.
        // With no match to beat, MayMatch tells most positions without one from the rest without a
        // branch.
        const uint32_t nearInReach =
            static_cast<uint32_t>(near3 != 0) & static_cast<uint32_t>(strStart - near3 <= kMaxDistance);
        const bool search = prevLength < kMinMatch
                                ? (nearInReach & static_cast<uint32_t>(MayMatch(strStart, head, near3))) != 0
                                : nearInReach != 0 && prevLength < kLazyLength;
        if (search) {
            matchLength = LongestMatch(strStart, lookahead, prevLength, matchStart, head, near3);
            if (matchLength == kMinMatch && strStart - matchStart > kTooFar) {
                m_lastLit = lastLit;
                m_lastDist = lastDist;
                if (!FarTripletPays(strStart, strStart - matchStart)) matchLength = kMinMatch - 1;
            }
        }
        if (prevLength >= kMinMatch && matchLength <= prevLength) {
            // The match found one position back is at least as good: emit it and hash the positions
            // it covers, so later matches can start inside it.
            const uint32_t maxInsert = strStart + lookahead - kMinMatch;
            const bool full = tallyMatch(strStart - 1 - prevMatch, prevLength);
            lookahead -= prevLength - 1;
            for (uint32_t n = prevLength - 2; n != 0; --n) {
                uint32_t unused;
                if (++strStart <= maxInsert) InsertString(strStart, unused);
            }
            matchAvailable = false;
            matchLength = kMinMatch - 1;
            ++strStart;
            if (full) flush();
        } else if (matchAvailable) {
            if (tallyLiteral(m_window[strStart - 1])) flush();
            ++strStart;
            --lookahead;
        } else {
            matchAvailable = true;
            ++strStart;
            --lookahead;
        }
    }
    if (matchAvailable) tallyLiteral(m_window[strStart - 1]);
    store();
    FlushBlock(true);
}

// Estimates code lengths from the current block's counts (each count plus one, so a symbol not yet
// seen is dear, not free). Map records and binaries have dear literals and gain from far three-byte
// matches; text has cheap ones and loses by them.
bool Deflater::FarTripletPays(uint32_t pos, uint32_t distance) const {
    // The estimate in bits, sum of log2(total / count) over the three literals against the same for
    // the length and distance codes plus the extra bits and the margin, compared as products of the
    // counts: exact, and without logarithms. The products stay below 2^75.
    using Wide = unsigned __int128;
    const uint64_t symbols = m_lastLit + kLitLenCodes;
    Wide literals = 1;
    for (uint32_t i = 0; i < kMinMatch; ++i)
        literals *= m_litTree.freq[m_window[pos + i]] + 1;
    const uint32_t dcode = DistCode(distance - 1);
    const uint64_t lengthCount = m_litTree.freq[m_lengthCode[0] + kEndOfBlock + 1] + 1;
    const uint64_t distCount = m_distTree.freq[dcode] + 1;
    const Wide lhs = static_cast<Wide>(symbols * symbols) * (lengthCount * distCount);
    const Wide rhs = literals * (m_lastDist + kDistCodes) << (kDistExtra[dcode] + kFarTripletMarginBits);
    return lhs > rhs;
}

// Blocks end only when their buffers are full (see the tallies in CompressLazy): ending blocks of
// mostly literals early made text larger than it gains elsewhere.
void Deflater::FlushBlock(bool last) {
    const uint32_t blockEnd = m_windowBase + m_strStart;
    const uint32_t storedLen = blockEnd - m_blockStart;

    m_litTree.freq[kEndOfBlock] = 1;
    BuildLengths(m_litTree, kLitLenCodes, kMaxBits);
    BuildCodes(m_litTree, kLitLenCodes);
    BuildLengths(m_distTree, kDistCodes, kMaxBits);
    BuildCodes(m_distTree, kDistCodes);
    uint32_t litCount = 0;
    uint32_t distCount = 0;
    uint32_t blCount = 0;
    uint64_t dynamicBits = 3 + DescribeTrees(litCount, distCount, blCount);
    uint64_t fixedBits = 3;
    for (uint32_t s = 0; s < kLitLenCodes; ++s) {
        const uint64_t f = m_litTree.freq[s];
        if (f == 0) continue;
        const uint32_t extra = s > kEndOfBlock ? kLengthExtra[s - kEndOfBlock - 1] : 0;
        dynamicBits += f * (m_litTree.len[s] + extra);
        fixedBits += f * (m_fixedLit.len[s] + extra);
    }
    for (uint32_t d = 0; d < kDistCodes; ++d) {
        const uint64_t f = m_distTree.freq[d];
        dynamicBits += f * (m_distTree.len[d] + kDistExtra[d]);
        fixedBits += f * (m_fixedDist.len[d] + kDistExtra[d]);
    }
    const uint64_t dynamicBytes = (dynamicBits + 7) >> 3;
    const uint64_t fixedBytes = (fixedBits + 7) >> 3;
    const uint64_t codedBytes = std::min(dynamicBytes, fixedBytes);
    const uint64_t storedBytes =
        storedLen == 0 ? kStoredHeaderBytes
                       : storedLen + kStoredHeaderBytes + kStoredBlockCost * ((storedLen - 1) / kStoredMax);

    if (storedBytes <= codedBytes) {
        SendStored(m_in + m_blockStart, storedLen, last);
    } else if (fixedBytes <= dynamicBytes) {
        PutBits((kBlockFixed << 1) | (last ? 1 : 0), 3);
        SendSymbols(m_fixedLit, m_fixedDist);
    } else {
        PutBits((kBlockDynamic << 1) | (last ? 1 : 0), 3);
        SendTreeDescription(litCount, distCount, blCount);
        SendSymbols(m_litTree, m_distTree);
    }
    ResetBlock();
    m_blockStart = blockEnd;
    if (last) AlignToByte();
}

// Code lengths by Huffman's construction over the symbols in ascending weight (two queues: leaves and
// the internal nodes, which are made in ascending weight), then limited to maxBits by moving leaves up
// the way the JPEG standard's Annex K.3 adjusts its counts. Every tree gets at least two codes, so a
// decoder always sees a complete set.
void Deflater::BuildLengths(Tree& tree, uint32_t count, uint32_t maxBits) {
    uint32_t n = 0;
    for (uint32_t s = 0; s < count; ++s) {
        if (tree.freq[s] != 0) m_sorted[n++] = static_cast<uint16_t>(s);
    }
    for (uint32_t s = 0; n < 2 && s < count; ++s) {
        if (tree.freq[s] == 0) m_sorted[n++] = static_cast<uint16_t>(s);
    }
    std::sort(m_sorted, m_sorted + n, [&tree](uint16_t a, uint16_t b) {
        return tree.freq[a] != tree.freq[b] ? tree.freq[a] < tree.freq[b] : a < b;
    });
    std::memset(tree.len, 0, count);

    // Node ids: leaves 0..n-1 in sorted order, internal nodes n.. in the order they are made.
    uint32_t leaf = 0;
    uint32_t next = 0;
    uint32_t made = 0;
    auto takeSmallest = [&](uint32_t& weight) -> uint32_t {
        if (leaf < n && (next >= made || tree.freq[m_sorted[leaf]] <= m_nodeWeight[next])) {
            weight = tree.freq[m_sorted[leaf]];
            return leaf++;
        }
        weight = m_nodeWeight[next];
        return n + next++;
    };
    for (uint32_t k = 0; k + 1 < n; ++k) {
        uint32_t wa = 0;
        uint32_t wb = 0;
        const uint32_t a = takeSmallest(wa);
        const uint32_t b = takeSmallest(wb);
        m_nodeWeight[made] = wa + wb;
        m_nodeParent[a] = m_nodeParent[b] = static_cast<uint16_t>(n + made);
        ++made;
    }
    const uint32_t root = n + made - 1;
    m_depth[root] = 0;
    uint32_t maxDepth = 0;
    std::memset(m_lenCount, 0, sizeof m_lenCount);
    for (uint32_t node = root; node-- > 0;) {
        m_depth[node] = static_cast<uint16_t>(m_depth[m_nodeParent[node]] + 1);
        if (node < n) {
            ++m_lenCount[m_depth[node]];
            maxDepth = std::max<uint32_t>(maxDepth, m_depth[node]);
        }
    }

    for (uint32_t bits = maxDepth; bits > maxBits; --bits) {
        while (m_lenCount[bits] > 0) {
            uint32_t j = bits - 2;
            while (m_lenCount[j] == 0)
                --j;
            m_lenCount[bits] -= 2;
            m_lenCount[bits - 1] += 1;
            m_lenCount[j + 1] += 2;
            m_lenCount[j] -= 1;
        }
    }
    // The least frequent symbols take the longest codes.
    uint32_t idx = 0;
    for (uint32_t bits = std::min(maxDepth, maxBits); bits >= 1; --bits) {
        for (uint32_t c = 0; c < m_lenCount[bits]; ++c)
            tree.len[m_sorted[idx++]] = static_cast<uint8_t>(bits);
    }
}

void Deflater::BuildCodes(Tree& tree, uint32_t count) {
    uint32_t lenCount[kMaxBits + 1] = {};
    for (uint32_t s = 0; s < count; ++s)
        ++lenCount[tree.len[s]];
    lenCount[0] = 0;
    uint32_t nextCode[kMaxBits + 1] = {};
    uint32_t code = 0;
    for (uint32_t bits = 1; bits <= kMaxBits; ++bits) {
        code = (code + lenCount[bits - 1]) << 1;
        nextCode[bits] = code;
    }
    for (uint32_t s = 0; s < count; ++s) {
        if (tree.len[s] != 0) tree.code[s] = Reverse(nextCode[tree.len[s]]++, tree.len[s]);
    }
}

// Run-length codes the literal/length and distance code lengths as one sequence, builds the
// code-length tree over it and returns the bits the description takes.
uint64_t Deflater::DescribeTrees(uint32_t& litCount, uint32_t& distCount, uint32_t& blCount) {
    litCount = kLitLenCodes;
    while (litCount > kEndOfBlock + 1 && m_litTree.len[litCount - 1] == 0)
        --litCount;
    distCount = kDistCodes;
    while (distCount > 1 && m_distTree.len[distCount - 1] == 0)
        --distCount;

    uint8_t lengths[kMaxTreeSymbols];
    std::memcpy(lengths, m_litTree.len, litCount);
    std::memcpy(lengths + litCount, m_distTree.len, distCount);
    const uint32_t total = litCount + distCount;

    std::memset(m_blTree.freq, 0, sizeof m_blTree.freq);
    m_treeSymCount = 0;
    auto emit = [this](uint32_t sym, uint32_t extra) {
        m_treeSym[m_treeSymCount] = static_cast<uint8_t>(sym);
        m_treeExtra[m_treeSymCount++] = static_cast<uint8_t>(extra);
        ++m_blTree.freq[sym];
    };
    for (uint32_t i = 0; i < total;) {
        const uint8_t value = lengths[i];
        uint32_t run = 1;
        while (i + run < total && lengths[i + run] == value)
            ++run;
        i += run;
        if (value == 0) {
            for (; run >= 11; run -= std::min(run, 138u))
                emit(kRepeatZeroLong, std::min(run, 138u) - 11);
            if (run >= 3) {
                emit(kRepeatZeroShort, run - 3);
                run = 0;
            }
        } else {
            emit(value, 0);
            --run;
            for (; run >= 3; run -= std::min(run, 6u))
                emit(kRepeatPrev, std::min(run, 6u) - 3);
        }
        for (; run > 0; --run)
            emit(value, 0);
    }

    BuildLengths(m_blTree, kBitLenCodes, kMaxBlBits);
    BuildCodes(m_blTree, kBitLenCodes);
    blCount = kBitLenCodes;
    while (blCount > 4 && m_blTree.len[kBlOrder[blCount - 1]] == 0)
        --blCount;

    uint64_t bits = 5 + 5 + 4 + 3 * blCount;
    for (uint32_t i = 0; i < m_treeSymCount; ++i)
        bits += m_blTree.len[m_treeSym[i]] + kBlExtra[m_treeSym[i]];
    return bits;
}

void Deflater::SendTreeDescription(uint32_t litCount, uint32_t distCount, uint32_t blCount) {
    PutBits(litCount - (kEndOfBlock + 1), 5);
    PutBits(distCount - 1, 5);
    PutBits(blCount - 4, 4);
    for (uint32_t i = 0; i < blCount; ++i)
        PutBits(m_blTree.len[kBlOrder[i]], 3);
    for (uint32_t i = 0; i < m_treeSymCount; ++i) {
        const uint32_t sym = m_treeSym[i];
        const uint32_t len = m_blTree.len[sym];
        PutBits(m_blTree.code[sym] | (static_cast<uint64_t>(m_treeExtra[i]) << len), len + kBlExtra[sym]);
    }
}

// The block's symbols go through a bit buffer in locals (the output bytes could alias the members).
// While the area has room for the whole block at its dearest (48 bits a match), every code leaves
// the buffer as one 8-byte store without a test; otherwise each goes through the writer's checked path.
void Deflater::SendSymbols(const Tree& lit, const Tree& dist) {
    constexpr uint32_t kMostBytesPerEntry = 6;
    const bool roomy =
        static_cast<uint64_t>(m_outOffset) + kMostBytesPerEntry * uint64_t{m_lastLit} + 16 <= m_outCapacity;
    uint64_t acc = m_bitAcc;
    uint32_t count = m_bitCount;
    uint8_t* out = m_out + m_outOffset;
    uint8_t* const outStart = out;
    auto put = [&](uint64_t value, uint32_t bits) {
        // Roomy, below 8 bits are held and at most 48 added (a match's length and distance); else
        // below 32 and at most 28 (one code and its extra bits).
        acc |= value << count;
        count += bits;
        if (roomy) [[likely]] {
            std::memcpy(out, &acc, sizeof acc);
            out += count >> 3;
            acc >>= count & ~7u;
            count &= 7;
        } else {
            m_bitAcc = acc;
            m_bitCount = count;
            if (m_bitCount >= 32) Emit32();
            acc = m_bitAcc;
            count = m_bitCount;
        }
    };
    if (roomy) put(0, 0); // what the tree description left: below 8 bits from here on
    uint32_t flags = 0;
    uint32_t match = 0;
    for (uint32_t i = 0; i < m_lastLit; ++i) {
        if ((i & 7) == 0) flags = m_flagBuf[i >> 3];
        const uint32_t value = m_litBuf[i];
        if ((flags & 1) == 0) {
            put(lit.code[value], lit.len[value]);
        } else {
            // Length and distance leave as one code of at most 48 bits where there is room.
            const uint32_t code = m_lengthCode[value];
            const uint32_t sym = code + kEndOfBlock + 1;
            const uint32_t n = lit.len[sym];
            const uint64_t length = lit.code[sym] | (static_cast<uint64_t>(value - m_baseLength[code]) << n);
            const uint32_t lengthBits = n + kLengthExtra[code];
            const uint32_t d = m_distBuf[match++] - 1u;
            const uint32_t dcode = DistCode(d);
            const uint32_t dn = dist.len[dcode];
            const uint64_t distance = dist.code[dcode] | (static_cast<uint64_t>(d - m_baseDist[dcode]) << dn);
            if (roomy) [[likely]] {
                put(length | (distance << lengthBits), lengthBits + dn + kDistExtra[dcode]);
            } else {
                put(length, lengthBits);
                put(distance, dn + kDistExtra[dcode]);
            }
        }
        flags >>= 1;
    }
    m_bitAcc = acc;
    m_bitCount = count;
    if (roomy) {
        m_outOffset += static_cast<uint32_t>(out - outStart);
        m_streamBytes += static_cast<uint64_t>(out - outStart);
    }
    PutBits(lit.code[kEndOfBlock], lit.len[kEndOfBlock]);
}

void Deflater::SendStored(const uint8_t* data, uint32_t length, bool last) {
    do {
        const uint32_t piece = std::min(length, kStoredMax);
        length -= piece;
        PutBits((kBlockStored << 1) | (last && length == 0 ? 1 : 0), 3);
        AlignToByte();
        PutByte(piece & 0xFF);
        PutByte(piece >> 8);
        PutByte(~piece & 0xFF);
        PutByte((~piece >> 8) & 0xFF);
        if (m_outOffset + static_cast<uint64_t>(piece) <= m_outCapacity) {
            if (piece != 0) std::memcpy(m_out + m_outOffset, data, piece);
            m_outOffset += piece;
        } else {
            m_overflow = true;
            m_outOffset = 0;
        }
        m_streamBytes += piece;
        data += piece;
    } while (length > 0);
}

DEFLATER_HOT void Deflater::PutBits(uint64_t value, uint32_t count) {
    m_bitAcc |= value << m_bitCount;
    m_bitCount += count;
    if (m_bitCount >= 32) Emit32();
}

void Deflater::Emit32() {
    const uint32_t word = static_cast<uint32_t>(m_bitAcc);
    if (m_outOffset + 4 <= m_outCapacity) {
        uint8_t* p = m_out + m_outOffset;
        p[0] = static_cast<uint8_t>(word);
        p[1] = static_cast<uint8_t>(word >> 8);
        p[2] = static_cast<uint8_t>(word >> 16);
        p[3] = static_cast<uint8_t>(word >> 24);
        m_outOffset += 4;
        m_streamBytes += 4;
    } else {
        for (uint32_t i = 0; i < 4; ++i)
            PutByte(static_cast<uint8_t>(word >> (8 * i)));
    }
    m_bitAcc >>= 32;
    m_bitCount -= 32;
}

// Once the area is full the writer starts again at its beginning: the call is failing anyway, and
// this keeps every write inside the area without a test on the fast path.
void Deflater::PutByte(uint8_t b) {
    if (m_outOffset >= m_outCapacity) {
        m_overflow = true;
        m_outOffset = 0;
    }
    m_out[m_outOffset++] = b;
    ++m_streamBytes;
}

void Deflater::AlignToByte() {
    while (m_bitCount > 0) {
        PutByte(static_cast<uint8_t>(m_bitAcc));
        m_bitAcc >>= 8;
        m_bitCount = m_bitCount > 8 ? m_bitCount - 8 : 0;
    }
    m_bitAcc = 0;
}

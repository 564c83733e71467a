// The program's one compressor state: a hash-chain matcher with lazy evaluation that turns one memory
// buffer into one compressed buffer (2-byte method, 4 reserved bytes, raw DEFLATE stream). Everything
// a call needs lives inside the object, so compressing allocates nothing; the object is big (some
// 590 KB) and is allocated once by the Compress module.
#pragma once

#include <cstdint>

class Deflater {
public:
    // Window of back references, two halves so the upper one can slide down.
    static constexpr uint32_t kWindowSize = 32768;
    static constexpr uint32_t kMinMatch = 3;
    static constexpr uint32_t kMaxMatch = 258;
    static constexpr uint32_t kMinLookahead = kMaxMatch + kMinMatch + 1;
    // Farthest back a match may start, so a match never reads bytes that a slide would drop.
    static constexpr uint32_t kMaxDistance = kWindowSize - kMinLookahead;
    static constexpr uint32_t kHeaderBytes = 6;
    static constexpr uint16_t kMethodDeflate = 8;
    // Smallest output area a caller may pass: header plus one stream byte.
    static constexpr uint32_t kMinCapacity = kHeaderBytes + 1;

    Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Writes method 8 at offset 0 and the stream from offset 6 (offsets 2 to 5 untouched). Returns the
    // bytes written, header included, or -1 when the result did not fit; nothing is ever written past
    // the capacity. A capacity below 7 is a programming error that ends the program.
    int32_t CompressBuffer(uint8_t* out, uint32_t capacity, const uint8_t* in, uint32_t inLength);

private:
    static constexpr uint32_t kWindowMask = kWindowSize - 1;
    static constexpr uint32_t kHashBits = 15;
    static constexpr uint32_t kHashSize = 1u << kHashBits;
    static constexpr uint32_t kLitBufferSize = 16384;
    static constexpr uint32_t kLiteralCodes = 256;
    static constexpr uint32_t kEndOfBlock = 256;
    static constexpr uint32_t kLengthCodes = 29;
    static constexpr uint32_t kLitLenCodes = kLiteralCodes + 1 + kLengthCodes; // 286
    static constexpr uint32_t kFixedLitLenCodes = 288;
    static constexpr uint32_t kDistCodes = 30;
    static constexpr uint32_t kBitLenCodes = 19;
    // Room for the bit-length symbols of one tree description (286 + 30 lengths, at worst one each).
    static constexpr uint32_t kMaxTreeSymbols = kLitLenCodes + kDistCodes;

    struct Tree {
        uint32_t freq[kFixedLitLenCodes];
        uint8_t len[kFixedLitLenCodes];
        uint16_t code[kFixedLitLenCodes]; // bit-reversed, ready to send least significant bit first
    };

    void BuildFixedTrees();
    void ResetBlock();
    void FillWindow();
    void SlideWindow();
    uint32_t InsertString(uint32_t pos, uint32_t& near3);
    bool MayMatch(uint32_t pos, uint32_t candidate, uint32_t near3) const;
    uint32_t LongestMatch(uint32_t pos, uint32_t lookahead, uint32_t prevLength, uint32_t& matchStart,
                          uint32_t candidate, uint32_t near3);
    void CompressLazy();

    bool FarTripletPays(uint32_t pos, uint32_t distance) const;
    void FlushBlock(bool last);

    void BuildLengths(Tree& tree, uint32_t count, uint32_t maxBits);
    static void BuildCodes(Tree& tree, uint32_t count);
    uint64_t DescribeTrees(uint32_t& litCount, uint32_t& distCount, uint32_t& blCount);
    void SendTreeDescription(uint32_t litCount, uint32_t distCount, uint32_t blCount);
    void SendSymbols(const Tree& lit, const Tree& dist);
    void SendStored(const uint8_t* data, uint32_t length, bool last);

    void PutBits(uint64_t value, uint32_t count);
    void PutByte(uint8_t b);
    void AlignToByte();
    void Emit32();

    uint32_t DistCode(uint32_t distMinusOne) const {
        return distMinusOne < 256 ? m_distCode[distMinusOne] : m_distCode[256 + (distMinusOne >> 7)];
    }

    int32_t m_level;
    bool m_overflow = false;

    // The window and the hash chains over it. The slack behind the window lets the matcher compare 8
    // bytes at a time without a bounds test; lengths are clamped to the bytes really there.
    uint8_t m_window[2 * kWindowSize + 16];
    uint16_t m_head[kHashSize];
    uint16_t m_head3[kHashSize]; // nearest position of each three-byte hash
    uint16_t m_prev[kWindowSize];
    // Chains by the next six and eight bytes: once a match of five (seven) is known, only candidates
    // on these can beat it.
    uint16_t m_head6[kHashSize];
    uint16_t m_prev6[kWindowSize];
    uint16_t m_head8[kHashSize];
    uint16_t m_prev8[kWindowSize];

    // The current block: literal bytes or match lengths minus 3, match distances, one flag bit each.
    uint8_t m_litBuf[kLitBufferSize];
    uint16_t m_distBuf[kLitBufferSize];
    uint8_t m_flagBuf[kLitBufferSize / 8];
    uint32_t m_lastLit = 0;
    uint32_t m_lastDist = 0;

    Tree m_litTree;
    Tree m_distTree;
    Tree m_blTree;
    Tree m_fixedLit;
    Tree m_fixedDist;
    // Run-length coded lengths of the current tree description: symbol and its extra bits.
    uint8_t m_treeSym[kMaxTreeSymbols];
    uint8_t m_treeExtra[kMaxTreeSymbols];
    uint32_t m_treeSymCount = 0;

    uint8_t m_lengthCode[256]; // per match length minus 3
    uint8_t m_distCode[512];   // per distance minus 1: direct below 256, else by (distance - 1) >> 7
    uint8_t m_baseLength[kLengthCodes];
    uint16_t m_baseDist[kDistCodes];

    // Huffman construction work areas.
    uint16_t m_sorted[kFixedLitLenCodes];
    uint32_t m_nodeWeight[kFixedLitLenCodes];
    uint16_t m_nodeParent[2 * kFixedLitLenCodes];
    uint16_t m_depth[2 * kFixedLitLenCodes];
    uint32_t m_lenCount[2 * kFixedLitLenCodes];

    // Bit writer: bits collect least significant first and leave four bytes at a time.
    uint64_t m_bitAcc = 0;
    uint32_t m_bitCount = 0;
    uint8_t* m_out = nullptr;
    uint32_t m_outCapacity = 0;
    uint32_t m_outOffset = 0;
    uint64_t m_streamBytes = 0;

    const uint8_t* m_in = nullptr;
    uint32_t m_inLength = 0;
    uint32_t m_inOffset = 0;

    // Matching state. Window positions are relative to m_windowBase, the input offset of m_window[0];
    // the block start is an input offset, so a stored block copies straight from the caller's input.
    uint32_t m_windowBase = 0;
    uint32_t m_strStart = 0;
    uint32_t m_lookahead = 0;
    uint32_t m_blockStart = 0;
    uint32_t m_matchStart = 0;
};

// The program's one decompressor state: turns a compressed buffer (2-byte method, 4 reserved bytes,
// then a raw DEFLATE stream or stored bytes) back into its bytes in the caller's output area.
// Decoded bytes collect in a 32 KB window that is emptied into the output area whenever it fills, so
// the compressed bytes may lie at the end of the output area itself (in-place decoding): before a
// window would overwrite compressed bytes not read yet, the unread rest is moved to a spare block.
#pragma once

#include <cstddef>
#include <cstdint>

class Inflater {
public:
    // Results of DecompressBuffer.
    static constexpr int kOk = 0;
    static constexpr int kFailed = 2;
    static constexpr int kNoMemory = 6;

    static constexpr uint32_t kWindowSize = 32768;
    static constexpr uint32_t kHeaderBytes = 6;
    static constexpr uint32_t kWindowSlack = 16;

    // A zeroed object from the program allocator, or null.
    static Inflater* Create();
    // Frees the tables, the spare input and the object.
    static void Destroy(Inflater* inflater);

    // The capacity is the expected uncompressed size; OutputLength tells how much of it the call filled.
    int DecompressBuffer(uint8_t* out, uint32_t capacity, const uint8_t* in, uint32_t inLength, bool inPlace);
    // Bytes the last successful DecompressBuffer placed in the output area (0 after a failure), so a
    // caller that knows the size to expect can refuse a stream that ended early.
    uint32_t OutputLength() const { return m_outputLength; }

    // Frees the fixed-code tables and the spare input; the object stays usable.
    void FreeTables();

    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

private:
    Inflater() = default;
    ~Inflater() = default;

    int Inflate();
    int InflateStored(bool& last);
    int CopyStored(uint32_t& length, bool& last);
    bool StoredRunCovers(uint32_t length, bool last, uint32_t want) const;
    void CompleteWindowDirect(uint32_t& length, bool& last);
    int InflateFixed();
    int InflateDynamic();
    int InflateCodes(const uint32_t* lit, uint32_t litBits, const uint32_t* dist, uint32_t distBits);
    int CopyMatchSlow(uint32_t distance, uint32_t length);
    int PutByteSlow(uint8_t b);
    int DecodeFast(const uint32_t* lit, uint32_t litBits, const uint32_t* dist, uint32_t distBits);
    static void CopyMatch(uint8_t* window, uint32_t pos, uint32_t distance, uint32_t length);
    int FlushWindow();
    void FreeSpare();

    bool Pull();
    bool Need(uint32_t bits);
    bool DecodeSlow(const uint32_t* table, uint32_t rootBits, uint32_t& entry);
    uint32_t Bits(uint32_t n) const { return static_cast<uint32_t>(m_bitBuf & ((uint64_t{1} << n) - 1)); }
    void Drop(uint32_t n) {
        m_bitBuf >>= n;
        m_bitCount -= n;
    }
    uint32_t WindowEnd() const { return m_windowStart + kWindowSize; }
    // Bytes produced by this call so far; no distance may reach back farther.
    size_t Produced() const {
        return static_cast<size_t>(m_outCursor - m_outStart) + m_windowPos - m_windowStart;
    }

    bool m_inPlace = false;
    uint32_t m_outputLength = 0;
    uint8_t* m_spare = nullptr;
    const uint8_t* m_inEnd = nullptr;
    uint8_t* m_outEnd = nullptr;
    // Two halves that take turns as the window: while one fills, the other holds the 32 KB emptied
    // last. Matches are copied a word at a time; the last word may run up to 7 bytes past the match,
    // into bytes no distance can reach any more (or into the slack).
    uint8_t m_window[2 * kWindowSize + kWindowSlack];
    const uint8_t* m_inCursor = nullptr;
    size_t m_inAvail = 0;
    uint8_t* m_outStart = nullptr;
    uint8_t* m_outCursor = nullptr;
    uint32_t m_outSpace = 0;
    uint32_t* m_fixedLit = nullptr;
    uint32_t* m_fixedDist = nullptr;
    uint32_t m_fixedLitBits = 0;
    uint32_t m_fixedDistBits = 0;
    // The tables of a dynamic block live here when they fit, which every real encoder's do; only an
    // unusual set of code lengths needs a block of its own. Allocating per block would cost more
    // than decoding a small block.
    static constexpr uint32_t kLitStorageEntries = 4096;
    static constexpr uint32_t kDistStorageEntries = 2048;
    uint32_t m_litStorage[kLitStorageEntries];
    uint32_t m_distStorage[kDistStorageEntries];
    uint32_t m_windowStart = 0; // 0 or kWindowSize: the half being filled
    uint32_t m_windowPos = 0;   // index into m_window; m_windowStart when the window is empty
    // A window of stored bytes went to the output area without passing through the window, so the
    // other half does not hold it: the last 32 KB of the output do, and are fetched back only when a
    // block with codes may reach into them.
    bool m_historyInOutput = false;
    // Bits not decoded yet, least significant first. Bits above m_bitCount may hold copies of the next
    // input bytes (the fast refill loads whole words); they are always the same bytes at the same
    // places, so taking those bytes in again changes nothing.
    uint64_t m_bitBuf = 0;
    uint32_t m_bitCount = 0;
};

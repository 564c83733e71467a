// The program's one decompressor state: turns a compressed buffer (2-byte method, 4 reserved bytes,
// then a raw DEFLATE stream or stored bytes) back into its bytes in the caller's output area.
// Bytes are decoded straight into the output area, which also serves as the history that matches
// copy from. The compressed bytes may lie at the end of the output area itself (in-place decoding):
// writes never reach a compressed byte not read yet; before one would, the unread rest moves aside
// (into a small block inside the object, or an allocated one when it is larger).
//
// No locks: one object serves one thread at a time (the caller's lock or a thread's own object).
// Failures are results, never exceptions; after a failure the output area holds a partial result
// (never anything outside it is touched), and OutputLength is 0.
#pragma once

#include <cstddef>
#include <cstdint>

class Inflater {
public:
    // Results of DecompressBuffer.
    static constexpr int kOk = 0;
    static constexpr int kFailed = 2;
    static constexpr int kNoMemory = 6;

    // The farthest a DEFLATE distance reaches back.
    static constexpr uint32_t kWindowSize = 32768;
    static constexpr uint32_t kHeaderBytes = 6;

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

    // Where the processor has BMI2 the fast loop uses a build of itself for it; this keeps to the
    // portable build, so that both can be checked to give the same results on one machine.
    void UsePortableLoopOnly(bool portableOnly) { m_portableOnly = portableOnly; }

    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

private:
    Inflater() = default;
    ~Inflater() = default;

    int Inflate();
    int InflateStored();
    int InflateFixed();
    int InflateDynamic();
    int InflateCodes(const uint32_t* lit, const uint32_t* dist);
    int DecodeOneSlow(const uint32_t* lit, const uint32_t* dist);
    template <bool kGuardInput, class Bits>
    int DecodeFast(const uint32_t* lit, const uint32_t* dist);
    template <bool kGuardInput>
    int DecodeFastPortable(const uint32_t* lit, const uint32_t* dist);
    template <bool kGuardInput>
    int DecodeFastBmi2(const uint32_t* lit, const uint32_t* dist);
    template <bool kGuardInput>
    int DecodeFastAsTheProcessorAllows(const uint32_t* lit, const uint32_t* dist);
    int Room(size_t n);
    bool MoveInputAside();
    void FreeSpare();
    bool InputAhead() const { return m_inPlace && !m_inputMoved; }

    bool Pull();
    // Takes in whole bytes up to 56 bits or more with one load, when 8 input bytes are left.
    void PullWord();
    bool Need(uint32_t bits);
    bool DecodeSlow(const uint32_t* table, uint32_t rootBits, uint32_t& entry);
    uint32_t Bits(uint32_t n) const { return static_cast<uint32_t>(m_bitBuf & ((uint64_t{1} << n) - 1)); }
    void Drop(uint32_t n) {
        m_bitBuf >>= n;
        m_bitCount -= n;
    }
    size_t InAvail() const { return static_cast<size_t>(m_inEnd - m_in); }

    bool m_inPlace = false;
    bool m_portableOnly = false;
    // The unread input was moved out of the output area's way (to m_spare or m_inlineSpare).
    bool m_inputMoved = false;
    uint32_t m_outputLength = 0;
    uint8_t* m_spare = nullptr;
    const uint8_t* m_in = nullptr;
    const uint8_t* m_inEnd = nullptr;
    uint8_t* m_outStart = nullptr;
    uint8_t* m_out = nullptr;
    uint8_t* m_outEnd = nullptr;
    uint32_t* m_fixedLit = nullptr;
    uint32_t* m_fixedDist = nullptr;
    // Bits not decoded yet, least significant first. Bits above m_bitCount may hold copies of the next
    // input bytes (the fast refill loads whole words); they are always the same bytes at the same
    // places, so taking those bytes in again changes nothing.
    uint64_t m_bitBuf = 0;
    uint32_t m_bitCount = 0;
    // In place the output catches up with the input near the end of most streams; a short unread rest
    // moves here rather than into an allocated block.
    static constexpr uint32_t kInlineSpareBytes = 2048;
    uint8_t m_inlineSpare[kInlineSpareBytes];
    // The tables of a dynamic block live here when they fit, which every real encoder's do; only an
    // unusual set of code lengths needs a block of its own. Allocating per block would cost more
    // than decoding a small block.
    static constexpr uint32_t kLitStorageEntries = 4096;
    static constexpr uint32_t kDistStorageEntries = 2048;
    uint32_t m_litStorage[kLitStorageEntries];
    uint32_t m_distStorage[kDistStorageEntries];
};

/*
 * Packs a message's body for sending and restores it on receipt. A sender asks MsgShouldCompress,
 * sizes its buffer with MsgCompressCapacity and calls MsgCompressInto; a receiver sizes with
 * MsgRestoredLength and calls MsgRestoreInto. The header stays uncompressed, so its flags can be
 * read before anything is inflated. A length of 0 means failure throughout.
 */
#include "LiveMsg/MsgCompression.h"

#include <cstring>

#include "LiveMsg/MsgHeader.h"
#include "compress/api/CompressBuffer.h"

namespace {

// The compressor's framing alone (method and reserved bytes) takes this many bytes, and it refuses a
// smaller output area.
constexpr uint32_t kFramingMinBytes = 7;
// DEFLATE expands its input at most about 1032 times, so a stated body beyond that many times the
// compressed bytes cannot be real; refusing it spares the allocation a hostile length asks for.
constexpr uint64_t kDeflateMaxExpansion = 1032;

} // namespace

bool MsgShouldCompress(bool peerAsked, const uint8_t* message, uint32_t length) {
    // The length test must come before MsgFlags, which reads byte 13 unchecked.
    if (!peerAsked || message == nullptr || length < kMsgCompressMinBytes) return false;
    return (MsgFlags(message) & (MSGFLAG_COMPRESSED | MSGFLAG_NOT_COMPRESSIBLE)) == 0;
}

uint32_t MsgCompressCapacity(uint32_t length) {
    // Without this test the unsigned subtraction would wrap for a message shorter than its header.
    if (length <= kMsgHeaderBytes) return 0;
    const uint64_t body = length - kMsgHeaderBytes;
    // The product is taken in 64 bits so that it cannot overflow. A 101-byte message has an
    // 85-byte body and gets 255 / 4 = 63 bytes, so it travels in at most 87.
    return uint32_t(body * kMsgCompressShareNumerator / kMsgCompressShareDenominator);
}

uint32_t MsgCompressInto(const uint8_t* message, uint32_t length, uint8_t* out, uint32_t outCapacity) {
    const uint32_t capacity = MsgCompressCapacity(length);
    if (message == nullptr || out == nullptr || capacity < kFramingMinBytes) return 0;
    if (outCapacity < kMsgCompressedPrefixBytes + capacity) return 0;
    const uint32_t body = length - kMsgHeaderBytes;
    const uint32_t packed =
        Comp_CompressBuffer(out + kMsgCompressedPrefixBytes, capacity, message + kMsgHeaderBytes, body);
    if (packed == 0 || packed > capacity) return 0;
    std::memcpy(out, message, kMsgHeaderBytes);
    // The flag goes on the copy only; the caller's message stays plain.
    MsgSetFlags(out, uint8_t(MsgFlags(out) | MSGFLAG_COMPRESSED));
    msgwire::PutU32(out + kMsgCompressedBodyLengthOffset, body);
    msgwire::PutU32(out + kMsgCompressedZeroOffset, 0);
    return kMsgCompressedPrefixBytes + packed;
}

uint32_t MsgRestoredLength(const uint8_t* message, uint32_t length) {
    if (message == nullptr || length < kMsgCompressedPrefixBytes) return 0;
    if ((MsgFlags(message) & MSGFLAG_COMPRESSED) == 0) return 0;
    if (msgwire::GetU32(message + kMsgCompressedZeroOffset) != 0) return 0;
    const uint32_t body = msgwire::GetU32(message + kMsgCompressedBodyLengthOffset);
    // The header size is subtracted from the limit, not added to the stated body, because that sum
    // could wrap past 32 bits.
    if (body == 0 || body > kMsgMaxMessageBytes - kMsgHeaderBytes) return 0;
    // A 30-byte message has 6 bytes after the prefix, so a stated body above 6 * 1032 = 6192 is
    // refused.
    if (body > uint64_t(length - kMsgCompressedPrefixBytes) * kDeflateMaxExpansion) return 0;
    return kMsgHeaderBytes + body;
}

uint32_t MsgRestoreInto(const uint8_t* message, uint32_t length, uint8_t* out, uint32_t outCapacity) {
    // Repeats every check on the stated length, so the subtractions below cannot wrap even if the
    // caller skipped them.
    const uint32_t plain = MsgRestoredLength(message, length);
    if (plain == 0 || out == nullptr || outCapacity < plain) return 0;
    const uint32_t body = plain - kMsgHeaderBytes;
    uint32_t produced = 0;
    const int r =
        Comp_DecompressBufferCounted(out + kMsgHeaderBytes, body, message + kMsgCompressedPrefixBytes,
                                     length - kMsgCompressedPrefixBytes, 0, &produced);
    // A shorter result would leave the end of the output body unwritten, so only an exact match
    // counts.
    if (r != comp::kDecompressOk || produced != body) return 0;
    std::memcpy(out, message, kMsgHeaderBytes);
    MsgSetFlags(out, uint8_t(MsgFlags(out) & ~MSGFLAG_COMPRESSED));
    return plain;
}

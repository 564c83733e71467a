// The rule that decides whether a message travels compressed, and the compressed layout:
//   [0]  the 16 header bytes of the plain message, MSGFLAG_COMPRESSED set in byte 13
//   [16] u32 the plain body's length (plain message length - 16)
//   [20] u32 0
//   [24] the body in the compressor's buffer framing (u16 method, 4 reserved bytes, raw DEFLATE or
//        the stored bytes), at most floor(0.75 x body length) bytes
// Pure functions over caller-given buffers; CompressMessage and DecompressMessage of the message layer
// allocate around them.
#pragma once

#include <cstdint>

constexpr uint32_t kMsgCompressedPrefixBytes = 24;
constexpr uint32_t kMsgCompressedBodyLengthOffset = 16;
constexpr uint32_t kMsgCompressedZeroOffset = 20;
// Messages shorter than this are never offered for compression, bytes.
constexpr uint32_t kMsgCompressMinBytes = 101;
// The compressed body may take at most this share of the plain body (3/4, rounded down).
constexpr uint32_t kMsgCompressShareNumerator = 3;
constexpr uint32_t kMsgCompressShareDenominator = 4;

// Whether a connection compresses this message: the peer asked, the message is neither compressed nor
// marked not compressible, and it is at least 101 bytes long (a header is needed to tell).
bool MsgShouldCompress(bool peerAsked, const uint8_t* message, uint32_t length);

// floor(0.75 x (length - 16)); 0 for a message without a body.
uint32_t MsgCompressCapacity(uint32_t length);

// Writes the compressed layout of the plain message into out, which must hold
// 24 + MsgCompressCapacity(length) bytes. Answers the compressed message's length, or 0 when the body
// does not compress into the capacity (or compression fails); the plain message is left alone either
// way, setting MSGFLAG_NOT_COMPRESSIBLE on it is the caller's step.
uint32_t MsgCompressInto(const uint8_t* message, uint32_t length, uint8_t* out, uint32_t outCapacity);

// The plain length (16 + the stated body length) a compressed message restores to, or 0 when it is no
// compressed message this system reads: shorter than 24 bytes, bit 0 clear, word 20 not 0, a stated
// body of 0, one that would make a message above kMsgMaxMessageBytes, or one more than DEFLATE could
// expand the bytes there into.
uint32_t MsgRestoredLength(const uint8_t* message, uint32_t length);

// Restores a compressed message into out (outCapacity at least MsgRestoredLength): the header with
// bit 0 cleared, other bits kept, then the body. Answers the plain length, or 0 when the data do not
// inflate to exactly the stated body length.
uint32_t MsgRestoreInto(const uint8_t* message, uint32_t length, uint8_t* out, uint32_t outCapacity);

// SHA-1 digests of byte streams fed in pieces of any size. The context is a plain record on the
// caller's stack, so any number of digests can run at once. The compression runs on the processor's
// SHA instructions where it has them (checked once, at the first digest) and in portable code
// elsewhere; both give the same digests.
#pragma once

#include <cstdint>

constexpr uint32_t kSha1BlockBytes = 64;
constexpr uint32_t kSha1DigestBytes = 20;

struct Sha1Context {
    uint32_t bitCountLow;  // message bits taken so far, low word
    uint32_t bitCountHigh; // and the carry out of it
    uint32_t state[5];     // chaining values H0 to H4
    uint32_t used;         // bytes waiting in block (0 to 63)
    uint8_t block[kSha1BlockBytes];
};

void Sha1Init(Sha1Context* ctx);
void Sha1Update(Sha1Context* ctx, const uint8_t* data, uint32_t length);
// Pads, and writes the 20-byte digest when digest is not null. The context is not reset afterwards.
void Sha1Final(Sha1Context* ctx, uint8_t* digest);
// One compression step over a 64-byte block.
void Sha1Transform(Sha1Context* ctx, const uint8_t* block);

// Whether this processor has the SHA instructions, and which compression the digests use: the
// instructions when asked and present, else the portable code (tests run both on the same vectors).
// Answers whether the instructions are in use afterwards. Process-wide; safe from any thread.
bool Sha1HardwareAvailable();
bool Sha1UseHardware(bool on);

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <string>
#include <vector>

#include "dqorutil/Sha1.h"

namespace {

std::string ToHex(const uint8_t* data, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < n; ++i) {
        hex += kDigits[data[i] >> 4];
        hex += kDigits[data[i] & 15];
    }
    return hex;
}

// Digest of message fed in pieces of at most piece bytes (0: one piece).
std::string Digest(const std::string& message, size_t piece = 0) {
    Sha1Context ctx;
    Sha1Init(&ctx);
    const auto* data = reinterpret_cast<const uint8_t*>(message.data());
    if (piece == 0) piece = message.size() ? message.size() : 1;
    for (size_t at = 0; at < message.size(); at += piece) {
        size_t n = std::min(piece, message.size() - at);
        Sha1Update(&ctx, data + at, static_cast<uint32_t>(n));
    }
    uint8_t digest[kSha1DigestBytes];
    Sha1Final(&ctx, digest);
    return ToHex(digest, sizeof(digest));
}

// An independent implementation to compare with where no published value exists.
std::string ReferenceDigest(const std::string& message) {
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(message.data(), message.size(), digest, &n, EVP_sha1(), nullptr);
    return ToHex(digest, n);
}

// The compressions this processor can run: the portable one always, the SHA instructions where present.
std::vector<bool> Implementations() {
    std::vector<bool> hardware{false};
    if (Sha1HardwareAvailable()) hardware.push_back(true);
    return hardware;
}

// Selects one compression for a test's length and restores the best one after.
struct UsingImplementation {
    explicit UsingImplementation(bool hardware) { EXPECT_EQ(Sha1UseHardware(hardware), hardware); }
    ~UsingImplementation() { Sha1UseHardware(true); }
};

std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('a' + i * 7 % 26);
    return s;
}

} // namespace

TEST(Sha1, PublishedDigests) {
    struct Case {
        const char* source;
        std::string message;
        const char* digest;
    };
    const Case cases[] = {
        {"NIST CAVP SHA1ShortMsg, Len = 0", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"FIPS 180-1 appendix A", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"FIPS 180-1 appendix B", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"FIPS 180-1 appendix C", std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (bool hardware : Implementations()) {
        SCOPED_TRACE(hardware ? "SHA instructions" : "portable");
        UsingImplementation use(hardware);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.source);
            EXPECT_EQ(Digest(c.message), c.digest);
            EXPECT_EQ(Digest(c.message, 1000), c.digest);
        }
    }
}

// 55 bytes and the padding fit one block; 56 to 63 need a second; 64 is a data block plus a padding
// block. Every way of cutting the message must give the same digest.
TEST(Sha1, BlockBoundaryLengthsInAnyPiecesMatchTheReference) {
    for (bool hardware : Implementations()) {
        SCOPED_TRACE(hardware ? "SHA instructions" : "portable");
        UsingImplementation use(hardware);
        for (size_t length : {1, 55, 56, 63, 64, 65, 119, 120, 127, 128, 1000, 65536 + 13}) {
            SCOPED_TRACE(length);
            const std::string message = Pattern(length);
            const std::string expected = ReferenceDigest(message);
            EXPECT_EQ(Digest(message), expected);
            EXPECT_EQ(Digest(message, 1), expected);
            EXPECT_EQ(Digest(message, 7), expected);
            EXPECT_EQ(Digest(message, 64), expected);
        }
    }
}

// On a processor with the SHA instructions the digests use them unless told otherwise.
TEST(Sha1, TheInstructionsAreUsedWherePresent) {
    EXPECT_EQ(Sha1UseHardware(true), Sha1HardwareAvailable());
    EXPECT_FALSE(Sha1UseHardware(false));
    Sha1UseHardware(true);
}

TEST(Sha1, FinalWithoutDigestCompletesThePaddingOnly) {
    const std::string message = Pattern(70);
    Sha1Context withOut, without;
    for (Sha1Context* ctx : {&withOut, &without}) {
        Sha1Init(ctx);
        Sha1Update(ctx, reinterpret_cast<const uint8_t*>(message.data()), 70);
    }
    uint8_t digest[kSha1DigestBytes];
    Sha1Final(&withOut, digest);
    Sha1Final(&without, nullptr);
    EXPECT_EQ(without.used, 0u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(without.state[i], withOut.state[i]);
}

TEST(Sha1, BitCountCarriesIntoTheHighWord) {
    Sha1Context ctx;
    Sha1Init(&ctx);
    ctx.bitCountLow = 0xFFFFFFF8u; // one byte short of wrapping
    const uint8_t bytes[2] = {1, 2};
    Sha1Update(&ctx, bytes, 2);
    EXPECT_EQ(ctx.bitCountHigh, 1u);
    EXPECT_EQ(ctx.bitCountLow, 8u);
}

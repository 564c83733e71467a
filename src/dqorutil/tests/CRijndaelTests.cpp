#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dqorutil/CRijndael.h"

namespace {

std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

std::string ToHex(const uint8_t* data, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < n; ++i) {
        hex += kDigits[data[i] >> 4];
        hex += kDigits[data[i] & 15];
    }
    return hex;
}

// A cipher keyed for enciphering (or deciphering) with the given key bytes.
struct Keyed {
    CRijndael cipher;
    Keyed(const std::vector<uint8_t>& key, bool decrypt) {
        EXPECT_EQ(cipher.BuildTables(), 1);
        cipher.SetKeySize(static_cast<int32_t>(key.size() * 8), 256);
        if (decrypt) {
            cipher.ExpandDecryptKey(key.data());
        } else {
            cipher.ExpandKey(key.data());
        }
    }
};

// The published example vectors for Rijndael with a 256-bit block in Brian Gladman's Rijndael test
// vector set (aesdvec: key and plaintext are prefixes of the digits of e and pi), also listed in the
// Bouncy Castle RijndaelTest vectors.
constexpr char kGladmanKey[] = "2b7e151628aed2a6abf7158809cf4f3c762e7160f38b4da56a784d9045190cfe";
constexpr char kGladmanPlain[] = "3243f6a8885a308d313198a2e03707344a4093822299f31d0082efa98ec4e6c8";

struct KnownAnswer {
    int keyBits;
    const char* cipherHex;
};

constexpr KnownAnswer kGladman256Block[] = {
    {128, "7d15479076b69a46ffb3b3beae97ad8313f622f67fedb487de9f06b9ed9c8f19"},
    {192, "5d7101727bb25781bf6715b0e6955282b9610e23a43c2eb062699f0ebf5887b2"},
    {256, "a49406115dfb30a40418aafa4869b7c6a886ff31602a7dd19c889dc64f7e4e7a"},
};

} // namespace

TEST(CRijndael, KeySizesAlwaysGiveA256BitBlockOf14Rounds) {
    struct Case {
        int keyBits, blockBits, nb, nk, nr;
    };
    const Case cases[] = {{128, 256, 8, 4, 14}, {192, 256, 8, 6, 14}, {256, 256, 8, 8, 14},
                          {128, 128, 8, 4, 14}, {100, 256, 0, 0, 0},  {0, 256, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyBits);
        CRijndael cipher;
        cipher.SetKeySize(256, 256); // a refused size must also clear an earlier one
        cipher.SetKeySize(c.keyBits, c.blockBits);
        EXPECT_EQ(cipher.blockWords, c.nb);
        EXPECT_EQ(cipher.keyWords, c.nk);
        EXPECT_EQ(cipher.rounds, c.nr);
    }
}

// S-box entries and round constants as printed in FIPS 197 (figure 7 and section 5.2).
TEST(CRijndael, TablesMatchThePublishedSboxAndRoundConstants) {
    CRijndael cipher;
    ASSERT_EQ(cipher.BuildTables(), 1);
    const std::pair<int, int> sbox[] = {{0x00, 0x63}, {0x01, 0x7c}, {0x53, 0xed}, {0x10, 0xca},
                                        {0x9a, 0xb8}, {0xc9, 0xdd}, {0xfe, 0xbb}, {0xff, 0x16}};
    for (auto [in, out] : sbox) {
        EXPECT_EQ(cipher.sbox[in], out) << in;
        EXPECT_EQ(cipher.invSbox[out], in) << in;
    }
    const uint32_t rcon[] = {0, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1b, 0x36};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(cipher.rcon[i], rcon[i]) << i;
    for (int i = 1; i < 256; ++i) {
        ASSERT_NE(cipher.inverse[i], 0) << i;
        EXPECT_EQ(cipher.inverse[cipher.inverse[i]], i) << i;
    }
}

// The key expansion depends on the key length only, so the first words of our 256-bit-block schedule
// are the words of the FIPS 197 appendix A.1 (128-bit key) and A.3 (256-bit key) expansions, here as
// little-endian words.
TEST(CRijndael, KeyExpansionReproducesTheFips197AppendixWords) {
    struct Case {
        const char* key;
        std::vector<std::pair<int, uint32_t>> words; // index, word as printed (big-endian)
    };
    const Case cases[] = {
        {"2b7e151628aed2a6abf7158809cf4f3c",
         {{4, 0xa0fafe17}, {5, 0x88542cb1}, {10, 0x5935807a}, {40, 0xd014f9a8}, {43, 0xb6630ca6}}},
        {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
         {{8, 0x9ba35411}, {12, 0xa8b09c1a}, {56, 0xfe4890d1}, {59, 0x706c631e}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Keyed keyed(FromHex(c.key), false);
        for (auto [index, word] : c.words)
            EXPECT_EQ(keyed.cipher.roundKeys[index], __builtin_bswap32(word));
    }
}

TEST(CRijndael, BlockCipherReproducesPublishedRijndaelVectors) {
    const std::vector<uint8_t> fullKey = FromHex(kGladmanKey);
    const std::vector<uint8_t> plain = FromHex(kGladmanPlain);
    for (const KnownAnswer& v : kGladman256Block) {
        SCOPED_TRACE(v.keyBits);
        std::vector<uint8_t> key(fullKey.begin(), fullKey.begin() + v.keyBits / 8);
        uint8_t out[32];
        Keyed enc(key, false);
        enc.cipher.EncryptBlock(plain.data(), out);
        EXPECT_EQ(ToHex(out, 32), v.cipherHex);

        Keyed dec(key, true);
        const std::vector<uint8_t> cipherBytes = FromHex(v.cipherHex);
        dec.cipher.DecryptBlock(cipherBytes.data(), out);
        EXPECT_EQ(ToHex(out, 32), kGladmanPlain);
    }
}

TEST(CRijndael, CbcChainsBlocksAndRoundTrips) {
    const std::vector<uint8_t> key = FromHex(kGladmanKey);
    constexpr int kBlocks = 4;
    std::vector<uint8_t> plain(kBlocks * 32);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<uint8_t>(i < 64 ? 0x5a : i * 7);
    std::vector<uint8_t> cipherText(plain.size());
    Keyed enc(key, false);
    enc.cipher.EncryptCbc(plain.data(), cipherText.data(), kBlocks);

    uint8_t single[32];
    enc.cipher.EncryptBlock(plain.data(), single);
    EXPECT_EQ(0, std::memcmp(single, cipherText.data(), 32)) << "zero chain: block 0 is plain ECB";
    EXPECT_NE(0, std::memcmp(cipherText.data(), cipherText.data() + 32, 32))
        << "identical plaintext blocks must not give identical ciphertext";

    std::vector<uint8_t> again(plain.size());
    enc.cipher.EncryptCbc(plain.data(), again.data(), kBlocks);
    EXPECT_EQ(again, cipherText) << "every call starts again from the chain value";

    Keyed dec(key, true);
    std::vector<uint8_t> back(plain.size(), 0xEE);
    dec.cipher.DecryptCbc(cipherText.data(), back.data(), kBlocks);
    EXPECT_EQ(back, plain);

    std::vector<uint8_t> untouched(32, 0xEE);
    dec.cipher.DecryptCbc(cipherText.data(), untouched.data(), 0);
    EXPECT_EQ(untouched, std::vector<uint8_t>(32, 0xEE));
}

TEST(CRijndael, CbcUsesANonZeroChainOnBothSides) {
    const std::vector<uint8_t> key = FromHex("000102030405060708090a0b0c0d0e0f");
    std::vector<uint8_t> plain(64, 0x11);
    std::vector<uint8_t> withZero(64), withVector(64), back(64);
    Keyed enc(key, false);
    enc.cipher.EncryptCbc(plain.data(), withZero.data(), 2);
    for (int i = 0; i < CRijndael::kBlockWords; ++i)
        enc.cipher.chain[i] = 0x01010101u * (i + 1);
    enc.cipher.EncryptCbc(plain.data(), withVector.data(), 2);
    EXPECT_NE(withZero, withVector);

    Keyed dec(key, true);
    std::memcpy(dec.cipher.chain, enc.cipher.chain, sizeof(dec.cipher.chain));
    dec.cipher.DecryptCbc(withVector.data(), back.data(), 2);
    EXPECT_EQ(back, plain);
}

TEST(CRijndael, ExpandDecryptKeyClearsTheChain) {
    CRijndael cipher;
    cipher.BuildTables();
    cipher.SetKeySize(128, 256);
    for (uint32_t& w : cipher.chain)
        w = 0xFFFFFFFFu;
    const uint8_t key[16] = {};
    cipher.ExpandDecryptKey(key);
    for (uint32_t w : cipher.chain)
        EXPECT_EQ(w, 0u);
}

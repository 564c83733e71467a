// The block cipher behind every enciphered value of the program: Rijndael with 256-bit blocks and a
// 128-, 192- or 256-bit key, in cipher-block chaining. Each object builds its own tables and holds one
// key schedule, so objects on different threads share nothing.
//
// Byte order: byte 4j + r of a block or key is row r of column j, and a column is one little-endian
// word (row 0 in the low byte).
//
// Use: BuildTables, SetKeySize, then ExpandKey (to encipher) or ExpandDecryptKey (to decipher), set
// chain when the initial vector is not zero, then EncryptCbc/DecryptCbc as often as needed.
#pragma once

#include <cstdint>

class CRijndael {
public:
    static constexpr int32_t kBlockBits = 256;
    static constexpr int32_t kBlockWords = kBlockBits / 32;
    static constexpr int32_t kBlockBytes = kBlockBits / 8;
    static constexpr int32_t kMaxRounds = 14;
    static constexpr int32_t kRoundKeyWords = 120; // room for 15 round keys of 8 words
    static constexpr int32_t kChainWords = 16;
    static constexpr int32_t kRconCount = 59;

    // 1 when every table was built, else 0.
    int32_t BuildTables();
    // keyBits 128, 192 or 256 selects the key length; anything else clears the sizes, after which the
    // other calls do nothing. The block is always 256 bits whatever blockBits says.
    void SetKeySize(int32_t keyBits, int32_t blockBits);
    // key holds 4 x keyWords bytes.
    void ExpandKey(const uint8_t* key);
    // The schedule of the equivalent inverse cipher; also zeroes chain.
    void ExpandDecryptKey(const uint8_t* key);
    void EncryptBlock(const uint8_t* in, uint8_t* out) const;
    void DecryptBlock(const uint8_t* in, uint8_t* out) const;
    // blocks x 32 bytes, starting from chain every call (chain itself is not advanced). in and out must
    // not overlap.
    void EncryptCbc(const uint8_t* in, uint8_t* out, int32_t blocks) const;
    void DecryptCbc(const uint8_t* in, uint8_t* out, int32_t blocks) const;

    int32_t blockWords = 0; // Nb
    int32_t keyWords = 0;   // Nk
    int32_t rounds = 0;     // Nr
    uint32_t roundKeys[kRoundKeyWords] = {};
    uint32_t chain[kChainWords] = {};
    uint8_t inverse[256] = {};
    uint8_t sbox[256] = {};
    uint8_t invSbox[256] = {};
    uint32_t rcon[kRconCount] = {};
    // Round function per state byte of row k: S-box value times (2, 1, 1, 3) rotated by k rows.
    uint32_t encTable[4][256] = {};
    // Inverse S-box value times (14, 9, 13, 11) rotated by k rows.
    uint32_t decTable[4][256] = {};
    // [k]: S-box value in byte k; [4 + k]: inverse S-box value in byte k.
    uint32_t finalTable[8][256] = {};

private:
    int32_t BuildInverses();
    int32_t BuildSboxes();
    void BuildRoundTables();
    uint32_t SubWord(uint32_t word) const;
    uint32_t InvMixColumn(uint32_t word) const;
};

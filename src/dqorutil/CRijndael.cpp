#include "dqorutil/CRijndael.h"

#include <cstring>

namespace {

// x^8 + x^4 + x^3 + x + 1 without its x^8 term: what folds back in when the top bit falls out.
constexpr uint8_t kReduction = 0x1B;
constexpr uint8_t kAffineConstant = 0x63;

// Rounds by block length (rows) and key length (columns), both in words 4, 6, 8.
constexpr int32_t kRoundTable[3][3] = {{10, 12, 14}, {12, 12, 14}, {14, 14, 14}};

// How far row r moves left in ShiftRows for an 8-column block.
constexpr int kShift1 = 1;
constexpr int kShift2 = 3;
constexpr int kShift3 = 4;
constexpr int kCols = CRijndael::kBlockWords;

uint8_t TimesX(uint8_t a) {
    return static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? kReduction : 0));
}

uint8_t Multiply(uint8_t a, uint8_t b) {
    uint8_t product = 0;
    for (; b != 0; b >>= 1) {
        if (b & 1) product ^= a;
        a = TimesX(a);
    }
    return product;
}

uint8_t RotateByte(uint8_t v, int n) {
    return static_cast<uint8_t>((v << n) | (v >> (8 - n)));
}

uint32_t RotateWord(uint32_t w, int bits) {
    return bits == 0 ? w : (w << bits) | (w >> (32 - bits));
}

uint32_t Pack(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    return uint32_t(b0) | uint32_t(b1) << 8 | uint32_t(b2) << 16 | uint32_t(b3) << 24;
}

uint32_t Load(const uint8_t* p) {
    return Pack(p[0], p[1], p[2], p[3]);
}

void Store(uint32_t w, uint8_t* p) {
    p[0] = static_cast<uint8_t>(w);
    p[1] = static_cast<uint8_t>(w >> 8);
    p[2] = static_cast<uint8_t>(w >> 16);
    p[3] = static_cast<uint8_t>(w >> 24);
}

inline uint8_t Row(uint32_t w, int r) {
    return static_cast<uint8_t>(w >> (8 * r));
}

int RoundIndex(int32_t words) {
    return words == 4 ? 0 : words == 6 ? 1 : 2;
}

} // namespace

int32_t CRijndael::BuildTables() {
    int32_t ok = BuildInverses();
    ok &= BuildSboxes();
    BuildRoundTables();
    return ok;
}

// By trial, as the tables must come from first principles.
int32_t CRijndael::BuildInverses() {
    inverse[0] = 0;
    for (int i = 1; i < 256; ++i) {
        int a = 1;
        while (a < 256 && Multiply(static_cast<uint8_t>(i), static_cast<uint8_t>(a)) != 1)
            ++a;
        if (a == 256) return 0;
        inverse[i] = static_cast<uint8_t>(a);
    }
    return 1;
}

int32_t CRijndael::BuildSboxes() {
    for (int i = 0; i < 256; ++i) {
        uint8_t x = inverse[i];
        sbox[i] = static_cast<uint8_t>(x ^ RotateByte(x, 1) ^ RotateByte(x, 2) ^ RotateByte(x, 3) ^
                                       RotateByte(x, 4) ^ kAffineConstant);
    }
    for (int i = 0; i < 256; ++i) {
        int j = 0;
        while (j < 256 && sbox[j] != i)
            ++j;
        if (j == 256) return 0;
        invSbox[i] = static_cast<uint8_t>(j);
    }
    return 1;
}

void CRijndael::BuildRoundTables() {
    rcon[0] = 0;
    rcon[1] = 1;
    for (int i = 2; i < kRconCount; ++i)
        rcon[i] = TimesX(static_cast<uint8_t>(rcon[i - 1]));

    for (int x = 0; x < 256; ++x) {
        uint8_t s = sbox[x];
        uint8_t v = invSbox[x];
        uint32_t enc = Pack(Multiply(s, 2), s, s, Multiply(s, 3));
        uint32_t dec = Pack(Multiply(v, 14), Multiply(v, 9), Multiply(v, 13), Multiply(v, 11));
        for (int k = 0; k < 4; ++k) {
            encTable[k][x] = RotateWord(enc, 8 * k);
            decTable[k][x] = RotateWord(dec, 8 * k);
            finalTable[k][x] = uint32_t(s) << (8 * k);
            finalTable[4 + k][x] = uint32_t(v) << (8 * k);
        }
    }
}

void CRijndael::SetKeySize(int32_t keyBits, int32_t) {
    if (keyBits != 128 && keyBits != 192 && keyBits != 256) {
        blockWords = keyWords = rounds = 0;
        return;
    }
    keyWords = keyBits / 32;
    blockWords = kBlockWords;
    rounds = kRoundTable[RoundIndex(blockWords)][RoundIndex(keyWords)];
}

uint32_t CRijndael::SubWord(uint32_t w) const {
    return Pack(sbox[Row(w, 0)], sbox[Row(w, 1)], sbox[Row(w, 2)], sbox[Row(w, 3)]);
}

// The decryption tables hold InvMixColumns of the inverse S-box, so feeding them S-box values leaves
// InvMixColumns alone.
uint32_t CRijndael::InvMixColumn(uint32_t w) const {
    return decTable[0][sbox[Row(w, 0)]] ^ decTable[1][sbox[Row(w, 1)]] ^ decTable[2][sbox[Row(w, 2)]] ^
           decTable[3][sbox[Row(w, 3)]];
}

void CRijndael::ExpandKey(const uint8_t* key) {
    if (keyWords == 0 || key == nullptr) return;
    for (int i = 0; i < keyWords; ++i)
        roundKeys[i] = Load(key + 4 * i);
    const int total = blockWords * (rounds + 1);
    for (int i = keyWords; i < total; ++i) {
        uint32_t temp = roundKeys[i - 1];
        if (i % keyWords == 0) {
            // RotWord moves row 1 to row 0: with row 0 in the low byte that is a right rotation.
            temp = SubWord(RotateWord(temp, 24)) ^ rcon[i / keyWords];
        } else if (keyWords > 6 && i % keyWords == 4) {
            temp = SubWord(temp);
        }
        roundKeys[i] = roundKeys[i - keyWords] ^ temp;
    }
}

void CRijndael::ExpandDecryptKey(const uint8_t* key) {
    ExpandKey(key);
    std::memset(chain, 0, sizeof(chain));
    if (keyWords == 0 || key == nullptr) return;
    for (int i = blockWords; i < blockWords * rounds; ++i)
        roundKeys[i] = InvMixColumn(roundKeys[i]);
    for (int lo = 0, hi = rounds; lo < hi; ++lo, --hi) {
        for (int j = 0; j < blockWords; ++j) {
            uint32_t t = roundKeys[lo * blockWords + j];
            roundKeys[lo * blockWords + j] = roundKeys[hi * blockWords + j];
            roundKeys[hi * blockWords + j] = t;
        }
    }
}

void CRijndael::EncryptBlock(const uint8_t* in, uint8_t* out) const {
    if (rounds == 0) return;
    uint32_t s[kCols];
    uint32_t t[kCols];
    const uint32_t* rk = roundKeys;
    for (int j = 0; j < kCols; ++j)
        s[j] = Load(in + 4 * j) ^ rk[j];
    for (int r = 1; r < rounds; ++r) {
        rk += kCols;
        for (int j = 0; j < kCols; ++j) {
            t[j] = encTable[0][Row(s[j], 0)] ^ encTable[1][Row(s[(j + kShift1) % kCols], 1)] ^
                   encTable[2][Row(s[(j + kShift2) % kCols], 2)] ^
                   encTable[3][Row(s[(j + kShift3) % kCols], 3)] ^ rk[j];
        }
        std::memcpy(s, t, sizeof(s));
    }
    rk += kCols;
    for (int j = 0; j < kCols; ++j) {
        uint32_t w = finalTable[0][Row(s[j], 0)] ^ finalTable[1][Row(s[(j + kShift1) % kCols], 1)] ^
                     finalTable[2][Row(s[(j + kShift2) % kCols], 2)] ^
                     finalTable[3][Row(s[(j + kShift3) % kCols], 3)] ^ rk[j];
        Store(w, out + 4 * j);
    }
}

void CRijndael::DecryptBlock(const uint8_t* in, uint8_t* out) const {
    if (rounds == 0) return;
    uint32_t s[kCols];
    uint32_t t[kCols];
    const uint32_t* rk = roundKeys;
    // InvShiftRows moves row r right, so column j takes row r from column j - shift.
    constexpr int back1 = kCols - kShift1;
    constexpr int back2 = kCols - kShift2;
    constexpr int back3 = kCols - kShift3;
    for (int j = 0; j < kCols; ++j)
        s[j] = Load(in + 4 * j) ^ rk[j];
    for (int r = 1; r < rounds; ++r) {
        rk += kCols;
        for (int j = 0; j < kCols; ++j) {
            t[j] = decTable[0][Row(s[j], 0)] ^ decTable[1][Row(s[(j + back1) % kCols], 1)] ^
                   decTable[2][Row(s[(j + back2) % kCols], 2)] ^ decTable[3][Row(s[(j + back3) % kCols], 3)] ^
                   rk[j];
        }
        std::memcpy(s, t, sizeof(s));
    }
    rk += kCols;
    for (int j = 0; j < kCols; ++j) {
        uint32_t w = finalTable[4][Row(s[j], 0)] ^ finalTable[5][Row(s[(j + back1) % kCols], 1)] ^
                     finalTable[6][Row(s[(j + back2) % kCols], 2)] ^
                     finalTable[7][Row(s[(j + back3) % kCols], 3)] ^ rk[j];
        Store(w, out + 4 * j);
    }
}

void CRijndael::EncryptCbc(const uint8_t* in, uint8_t* out, int32_t blocks) const {
    uint8_t vector[kBlockBytes];
    for (int j = 0; j < kCols; ++j)
        Store(chain[j], vector + 4 * j);
    for (int32_t b = 0; b < blocks; ++b, in += kBlockBytes, out += kBlockBytes) {
        for (int i = 0; i < kBlockBytes; ++i)
            vector[i] ^= in[i];
        EncryptBlock(vector, out);
        std::memcpy(vector, out, kBlockBytes);
    }
}

void CRijndael::DecryptCbc(const uint8_t* in, uint8_t* out, int32_t blocks) const {
    uint8_t first[kBlockBytes];
    for (int j = 0; j < kCols; ++j)
        Store(chain[j], first + 4 * j);
    const uint8_t* previous = first;
    for (int32_t b = 0; b < blocks; ++b, in += kBlockBytes, out += kBlockBytes) {
        DecryptBlock(in, out);
        for (int i = 0; i < kBlockBytes; ++i)
            out[i] ^= previous[i];
        previous = in;
    }
}

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dqorutil/CHeap.h"
#include "dqorutil/CRijndael.h"
#include "dqorutil/StoredValue.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pattern(size_t n, uint8_t seed = 1) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(seed + i * 13);
    return b;
}

// Text without zero bytes, so it can stand in a terminated buffer.
Bytes Printable(size_t n, char first = 'a') {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(first + i * 7 % 26);
    return b;
}

// Enciphers already padded blocks the way the stored values are, with a key of the test's choosing.
Bytes Encipher(const Bytes& padded, const std::string& key) {
    CRijndael cipher;
    cipher.BuildTables();
    cipher.SetKeySize(static_cast<int32_t>(key.size() * 8), 256);
    cipher.ExpandKey(reinterpret_cast<const uint8_t*>(key.data()));
    Bytes out(padded.size());
    cipher.EncryptCbc(padded.data(), out.data(), static_cast<int32_t>(padded.size() / 32));
    return out;
}

std::u16string Wide(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

std::string HexOf(const Bytes& value, uint32_t capacity = 4096) {
    std::string hex(capacity, '\0');
    if (!EncryptStoredBytes(value.data(), static_cast<uint32_t>(value.size()), hex.data(), capacity))
        return "";
    return hex.substr(0, hex.find('\0'));
}

std::string Decrypted(const std::string& hex, uint32_t outSize = 1024) {
    std::string out(outSize, '\x7f');
    const std::u16string wide = Wide(hex);
    if (!DecryptStoredHex(wide.data(), static_cast<uint32_t>(wide.size()), out.data(), outSize))
        return "<fail>";
    return out.substr(0, out.find('\0'));
}

std::string Text(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

// Restores the default stored-value key whatever a test installed.
struct StoredValueTest : ::testing::Test {
    ~StoredValueTest() override { SetStoredValueKeyProvider(nullptr); }
};

const char kOtherKey[] = "0123456789abcdef";

int32_t OtherKey(uint8_t* key) {
    std::memcpy(key, kOtherKey, kStoredValueKeyBytes);
    return 1;
}

int32_t NoKey(uint8_t*) {
    return 0;
}

} // namespace

TEST_F(StoredValueTest, BuffersRoundTripAtEveryPaddingShape) {
    for (uint32_t length : {1u, 2u, 31u, 32u, 33u, 63u, 64u, 65u, 479u, 480u, 5000u}) {
        SCOPED_TRACE(length);
        const Bytes value = Pattern(length);
        uint8_t* cipher = nullptr;
        uint32_t cipherLength = 0;
        ASSERT_EQ(EncryptBuffer(value.data(), length, &cipher, &cipherLength), 1);
        EXPECT_EQ(cipherLength, (length / 32 + 1) * 32);

        uint8_t* plain = nullptr;
        uint32_t plainLength = 0;
        ASSERT_EQ(DecryptBuffer(cipher, cipherLength, &plain, &plainLength, nullptr, 0), 1);
        ASSERT_EQ(plainLength, length);
        EXPECT_EQ(Bytes(plain, plain + length), value);
        EXPECT_EQ(Bytes(plain + length, plain + cipherLength), Bytes(cipherLength - length, 0))
            << "padding is wiped";
        ProgramFree(plain);
        ProgramFree(cipher);
    }
}

TEST_F(StoredValueTest, EncryptBufferRefusesEmptyInput) {
    const uint8_t byte = 1;
    uint8_t* cipher = reinterpret_cast<uint8_t*>(1);
    uint32_t cipherLength = 0;
    EXPECT_EQ(EncryptBuffer(&byte, 0, &cipher, &cipherLength), 0);
    EXPECT_EQ(cipher, nullptr);
    EXPECT_EQ(EncryptBuffer(nullptr, 1, &cipher, &cipherLength), 0);
    EXPECT_EQ(EncryptBuffer(&byte, 1, nullptr, &cipherLength), 0);
}

// Only the padding bytes the encryptor writes are accepted: anything else is a wrong key or damage.
// The blocks are enciphered here under the default key spelled out, which also pins that key.
TEST_F(StoredValueTest, DecryptAcceptsOnlyPaddingTheEncryptorWrites) {
    struct Case {
        uint32_t blocks;
        uint8_t padByte;
        int32_t result;
        uint32_t plainLength;
    };
    const Case cases[] = {{1, 1, 1, 1},  {1, 31, 1, 31}, {2, 0, 1, 32}, {1, 0, 0, 0},
                          {1, 32, 0, 0}, {1, 96, 0, 0},  {1, 97, 0, 0}, {2, 255, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.blocks << " blocks, pad " << int(c.padByte));
        Bytes padded = Pattern(c.blocks * 32);
        padded.back() = c.padByte;
        const Bytes cipher = Encipher(padded, kDefaultStoredValueKey);
        uint8_t* plain = nullptr;
        uint32_t plainLength = 99;
        EXPECT_EQ(DecryptBuffer(cipher.data(), uint32_t(cipher.size()), &plain, &plainLength, nullptr, 0),
                  c.result);
        EXPECT_EQ(plainLength, c.plainLength);
        EXPECT_EQ(plain != nullptr, c.result == 1);
        if (plain) {
            EXPECT_EQ(Bytes(plain, plain + plainLength),
                      Bytes(padded.begin(), padded.begin() + c.plainLength));
        }
        ProgramFree(plain);
    }
}

TEST_F(StoredValueTest, DecryptRefusesBadLengthsAndKeySizes) {
    const Bytes data = Pattern(64);
    const uint8_t key[32] = {};
    struct Case {
        uint32_t length;
        const uint8_t* key;
        int32_t keyBytes;
    };
    const Case cases[] = {{48, nullptr, 0}, {0, nullptr, 0}, {31, nullptr, 0}, {64, key, 0}, {64, key, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        uint8_t* plain = reinterpret_cast<uint8_t*>(1);
        uint32_t plainLength = 0;
        EXPECT_EQ(DecryptBuffer(data.data(), c.length, &plain, &plainLength, c.key, c.keyBytes), 0);
        EXPECT_EQ(plain, nullptr);
    }
}

TEST_F(StoredValueTest, ExplicitKeysOfEverySizeDecipher) {
    const std::string fullKey = "k3y-for-a-data-file-k3y-for-dat!";
    for (size_t bytes : {16, 24, 32}) {
        SCOPED_TRACE(bytes);
        const std::string key = fullKey.substr(0, bytes);
        Bytes padded = Pattern(64);
        padded.back() = 5;
        const Bytes cipher = Encipher(padded, key);
        uint8_t* plain = nullptr;
        uint32_t plainLength = 0;
        ASSERT_EQ(DecryptBuffer(cipher.data(), 64, &plain, &plainLength,
                                reinterpret_cast<const uint8_t*>(key.data()), int32_t(bytes)),
                  1);
        EXPECT_EQ(plainLength, 37u);
        EXPECT_EQ(Bytes(plain, plain + 37), Bytes(padded.begin(), padded.begin() + 37));
        ProgramFree(plain);
    }
}

TEST_F(StoredValueTest, HexTextRoundTripsAndNeedsItsFullCapacity) {
    // Capacity limits: 64 digits for a 1-byte value; the configuration store's 1023 digits hold
    // values up to 479 bytes (15 blocks), 480 bytes take 16 blocks.
    struct Case {
        uint32_t length;
        uint32_t capacity;
        size_t digits; // 0: refused
    };
    const Case cases[] = {{1, 63, 0},     {1, 64, 64},      {31, 64, 64},   {32, 127, 0},
                          {32, 128, 128}, {479, 1023, 960}, {480, 1023, 0}, {480, 1024, 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " bytes, capacity " << c.capacity);
        const Bytes value = Printable(c.length, 'A');
        std::string hex(c.capacity + 1, '\0');
        const int32_t result = EncryptStoredBytes(value.data(), c.length, hex.data(), c.capacity);
        EXPECT_EQ(result, c.digits ? 1 : 0);
        if (!result) {
            EXPECT_EQ(hex, std::string(c.capacity + 1, '\0'));
            continue;
        }
        EXPECT_EQ(hex.find('\0'), c.digits) << "exactly the digits, no terminator";
        EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), c.digits);
        EXPECT_EQ(Decrypted(hex.substr(0, c.digits)), Text(value));
    }
}

TEST_F(StoredValueTest, RandomFillMakesEachTextNewUnlessTheLastBlockIsFull) {
    const Bytes shortValue = Printable(5);
    const std::string first = HexOf(shortValue);
    const std::string second = HexOf(shortValue);
    EXPECT_NE(first, second);
    EXPECT_EQ(Decrypted(first), Text(shortValue));
    EXPECT_EQ(Decrypted(second), Text(shortValue));

    const Bytes full = Printable(31); // 31 bytes leave no room for fill
    EXPECT_EQ(HexOf(full), HexOf(full));
}

TEST_F(StoredValueTest, MalformedHexTextsAreRefusedWithTheBufferUntouched) {
    const std::string good = HexOf(Printable(31, 'a')); // no fill: the same text every time
    std::string upper = good;
    for (char& ch : upper)
        ch = static_cast<char>(std::toupper(ch));
    std::string badDigit = good;
    badDigit[10] = 'g';
    struct Case {
        std::string text;
        bool ok;
    };
    const Case cases[] = {{good, true},
                          {upper, true},
                          {good.substr(0, 62), false},
                          {good + "0", false},
                          {good.substr(0, 63), false},
                          {badDigit, false},
                          {std::string(64, ' '), false},
                          {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string out(64, '\x7f');
        const std::u16string wide = Wide(c.text);
        EXPECT_EQ(DecryptStoredHex(wide.data(), uint32_t(wide.size()), out.data(), 64), c.ok ? 1 : 0);
        if (!c.ok) {
            EXPECT_EQ(out, std::string(64, '\x7f'));
        }
    }
    std::u16string wide = Wide(good);
    wide[3] = u'\u0e37'; // a non-ASCII character whose low byte is a digit
    char out[64];
    EXPECT_EQ(DecryptStoredHex(wide.data(), uint32_t(wide.size()), out, sizeof(out)), 0);
}

TEST_F(StoredValueTest, PlaintextMustFitTheCallersBufferWithItsZero) {
    const Bytes value = Printable(31, 'a');
    const std::string hex = HexOf(value);
    EXPECT_EQ(Decrypted(hex, 32), Text(value));
    std::string out(31, '\x7f');
    const std::u16string wide = Wide(hex);
    EXPECT_EQ(DecryptStoredHex(wide.data(), uint32_t(wide.size()), out.data(), 31), 0);
    EXPECT_EQ(out, std::string(31, '\x7f'));
}

TEST_F(StoredValueTest, TheKeyComesFromTheInstalledProvider) {
    const Bytes value = Printable(31, 'p');
    const std::string underDefault = HexOf(value);

    SetStoredValueKeyProvider(OtherKey);
    const std::string underOther = HexOf(value);
    EXPECT_NE(underOther, underDefault);
    EXPECT_EQ(Decrypted(underOther), Text(value));
    EXPECT_EQ(Decrypted(underDefault), "<fail>") << "a wrong key must not give a plaintext";

    SetStoredValueKeyProvider(NoKey);
    EXPECT_EQ(HexOf(value), "");
    EXPECT_EQ(Decrypted(underDefault), "<fail>");

    SetStoredValueKeyProvider(nullptr);
    EXPECT_EQ(Decrypted(underDefault), Text(value));
}

TEST_F(StoredValueTest, TableTextsDecipherUnderTheirOwnKeys) {
    const char* texts[] = {"maps/core.dat", "a-longer-name-that-spans-two-blocks.bin"};
    const std::string keys[] = {"first-entry-key!", "second-entry-k3y"};
    Bytes blob;
    uint16_t starts[2], lengths[2];
    uint8_t keyTable[2][kStoredValueKeyBytes];
    for (int i = 0; i < 2; ++i) {
        const size_t n = std::strlen(texts[i]);
        Bytes padded(texts[i], texts[i] + n);
        padded.resize((n / 32 + 1) * 32, 0xAA);
        padded.back() = static_cast<uint8_t>(n % 32);
        const Bytes cipher = Encipher(padded, keys[i]);
        starts[i] = uint16_t(blob.size());
        lengths[i] = uint16_t(cipher.size());
        blob.insert(blob.end(), cipher.begin(), cipher.end());
        std::memcpy(keyTable[i], keys[i].data(), kStoredValueKeyBytes);
    }
    const CipherTextTable table = {blob.data(), uint32_t(blob.size()), starts, lengths, keyTable, 2};

    char text[kMaxTableTextBytes + 1];
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(DecryptTableText(table, i, text, sizeof(text)), 1) << i;
        EXPECT_STREQ(text, texts[i]);
    }
    EXPECT_EQ(DecryptTableText(table, 2, text, sizeof(text)), 0);
    EXPECT_EQ(DecryptTableText(table, -1, text, sizeof(text)), 0);
    EXPECT_EQ(DecryptTableText(table, 0, text, 13), 0) << "13 characters and a zero need 14";

    const CipherTextTable cut = {blob.data(), uint32_t(blob.size()) - 1, starts, lengths, keyTable, 2};
    EXPECT_EQ(DecryptTableText(cut, 1, text, sizeof(text)), 0) << "entry runs past the bytes";
    EXPECT_EQ(DecryptTableText(BuiltinCipherTexts(), 0, text, sizeof(text)), 0);
}

TEST_F(StoredValueTest, WideValuesAreEncipheredAsAllTheirUtf8Bytes) {
    CWideString value;
    value.Assign(u"a-stored-password-with-one-\u00e9-!!"); // 31 characters, 32 UTF-8 bytes
    ASSERT_EQ(value.GetLength(), 31u);
    char hex[1024] = {};
    ASSERT_EQ(EncryptStoredValue(value, hex, 1023), 1);
    EXPECT_EQ(std::strlen(hex), 128u) << "32 bytes take a second block";

    CWideString hexText;
    hexText.AssignNarrow(hex);
    char out[64];
    ASSERT_EQ(DecryptStoredValue(hexText, out, sizeof(out)), 1);
    EXPECT_STREQ(out, "a-stored-password-with-one-\xc3\xa9-!!");

    char untouched[8] = {};
    EXPECT_EQ(EncryptStoredValue(CWideString(), untouched, 7), 0);
    EXPECT_EQ(DecryptStoredValue(CWideString(), untouched, sizeof(untouched)), 0);
    EXPECT_EQ(std::string(untouched, 8), std::string(8, '\0'));
}

TEST_F(StoredValueTest, UnknownBuiltinEntriesLeaveTheStringAlone) {
    CWideString out;
    out.Assign(u"kept");
    EXPECT_EQ(DecryptBuiltinString(0, &out), 0);
    EXPECT_EQ(DecryptBuiltinString(-1, &out), 0);
    EXPECT_TRUE(out.EqualsText(u"kept"));
    EXPECT_EQ(DecryptBuiltinString(0, nullptr), 0);
}

TEST_F(StoredValueTest, ConcurrentEncryptionsRoundTrip) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 20;
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            for (int r = 0; r < kRounds; ++r) {
                const Bytes value = Printable(10 + t * 7 + r, char('a' + t));
                if (Decrypted(HexOf(value)) != Text(value)) ++failures[t];
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(failures[t], 0) << t;
}

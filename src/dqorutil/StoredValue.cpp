#include "dqorutil/StoredValue.h"

#include <sys/random.h>

#include <atomic>
#include <cstring>

#include "dqorutil/CHeap.h"
#include "dqorutil/CNarrowString.h"
#include "dqorutil/CRijndael.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/FileFunctions.h"
#include "platform/kernel/Clock.h"

namespace {

constexpr uint32_t kBlockBytes = CRijndael::kBlockBytes;
constexpr int32_t kStoredKeyBits = kStoredValueKeyBytes * 8;
// The padding byte holds the count of plaintext bytes in the last block, so 0 to 31.
constexpr uint32_t kMaxPadValue = kBlockBytes - 1;
// Zero bytes kept behind every deciphered buffer.
constexpr uint32_t kPlainSlackBytes = 64;
constexpr uint32_t kMaxCipherBytes = 0xFFFFFFFFu - kPlainSlackBytes - kBlockBytes;

std::atomic<StoredValueKeyProvider> g_keyProvider{nullptr};

// The padding fill. It only has to differ from one encryption to the next; a generator of our own
// keeps the program-wide C generator, which other code draws from, out of it. Lock-free, so any
// thread may encipher at any time.
class FillRandom {
public:
    static void Fill(uint8_t* out, uint32_t n) {
        while (n > 0) {
            uint64_t v = Next();
            for (int i = 0; i < 8 && n > 0; ++i, --n, v >>= 8)
                *out++ = static_cast<uint8_t>(v);
        }
    }

private:
    static constexpr uint64_t kGolden = 0x9E3779B97F4A7C15ull;

    static uint64_t Seed() {
        uint64_t seed = 0;
        if (getrandom(&seed, sizeof(seed), GRND_NONBLOCK) != static_cast<ssize_t>(sizeof(seed))) {
            seed = (uint64_t(platform::MonotonicMs()) << 32) ^ reinterpret_cast<uintptr_t>(&seed);
        }
        return seed;
    }

    // splitmix64 over a shared counter.
    static uint64_t Next() {
        static std::atomic<uint64_t> state{Seed()};
        uint64_t z = state.fetch_add(kGolden, std::memory_order_relaxed) + kGolden;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
};

uint8_t* AllocZeroedBytes(uint32_t n) {
    return static_cast<uint8_t*>(AllocZeroed(n, 1));
}

void FreeAndClear(uint8_t** block) {
    ProgramFree(*block);
    *block = nullptr;
}

bool ValidKeyBytes(int32_t keyBytes) {
    return keyBytes == 16 || keyBytes == 24 || keyBytes == 32;
}

// 0 to 15 for a hex digit of either case, -1 for anything else.
int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

} // namespace

void SetStoredValueKeyProvider(StoredValueKeyProvider provider) {
    g_keyProvider.store(provider);
}

int32_t StoredValueKey(uint8_t* key) {
    if (key == nullptr) return 0;
    StoredValueKeyProvider provider = g_keyProvider.load();
    if (provider != nullptr) return provider(key) ? 1 : 0;
    std::memcpy(key, kDefaultStoredValueKey, kStoredValueKeyBytes);
    return 1;
}

int32_t EncryptBuffer(const uint8_t* data, uint32_t length, uint8_t** cipher, uint32_t* cipherLength) {
    if (cipher == nullptr) return 0;
    *cipher = nullptr;
    if (data == nullptr || cipherLength == nullptr || length == 0 || length > kMaxCipherBytes) return 0;

    const uint32_t blocks = length / kBlockBytes + 1;
    const uint32_t total = blocks * kBlockBytes;
    uint8_t key[kStoredValueKeyBytes];
    if (!StoredValueKey(key)) return 0;
    uint8_t* padded = AllocZeroedBytes(total);
    *cipher = AllocZeroedBytes(total);
    if (padded == nullptr || *cipher == nullptr) {
        ProgramFree(padded);
        FreeAndClear(cipher);
        return 0;
    }

    std::memcpy(padded, data, length);
    const uint32_t tail = length % kBlockBytes;
    uint8_t* last = padded + total - kBlockBytes;
    FillRandom::Fill(last + tail, kMaxPadValue - tail);
    last[kMaxPadValue] = static_cast<uint8_t>(tail);

    CRijndael rijndael;
    rijndael.BuildTables();
    rijndael.SetKeySize(kStoredKeyBits, CRijndael::kBlockBits);
    rijndael.ExpandKey(key);
    std::memset(rijndael.chain, 0, sizeof(rijndael.chain));
    rijndael.EncryptCbc(padded, *cipher, static_cast<int32_t>(blocks));

    *cipherLength = total;
    ProgramFree(padded);
    return 1;
}

int32_t DecryptBuffer(const uint8_t* cipher, uint32_t length, uint8_t** plain, uint32_t* plainLength,
                      const uint8_t* key, int32_t keyBytes) {
    if (plain == nullptr) return 0;
    *plain = nullptr;
    if (plainLength != nullptr) *plainLength = 0;
    if (cipher == nullptr || plainLength == nullptr || length == 0 || length % kBlockBytes != 0 ||
        length > kMaxCipherBytes)
        return 0;
    if (key != nullptr && !ValidKeyBytes(keyBytes)) return 0;

    uint8_t storedKey[kStoredValueKeyBytes];
    if (key == nullptr) {
        if (!StoredValueKey(storedKey)) return 0;
        key = storedKey;
        keyBytes = kStoredValueKeyBytes;
    }
    *plain = AllocZeroedBytes(length + kPlainSlackBytes);
    if (*plain == nullptr) return 0;

    CRijndael rijndael;
    rijndael.BuildTables();
    rijndael.SetKeySize(keyBytes * 8, CRijndael::kBlockBits);
    rijndael.ExpandDecryptKey(key);
    rijndael.DecryptCbc(cipher, *plain, static_cast<int32_t>(length / kBlockBytes));

    // A wrong key or damaged data shows as a padding byte the encryptor never writes: above 31, or 0
    // in a single block (an empty plaintext, which is never enciphered).
    const uint32_t tail = (*plain)[length - 1];
    if (tail > kMaxPadValue || (tail == 0 && length == kBlockBytes)) {
        FreeAndClear(plain);
        return 0;
    }
    *plainLength = length - kBlockBytes + tail;
    // Wipe the padding so the plaintext is followed by zeros only.
    std::memset(*plain + *plainLength, 0, length - *plainLength);
    return 1;
}

int32_t BytesToHex(const uint8_t* data, uint32_t n, char* out) {
    static const char kDigits[] = "0123456789abcdef";
    if (data == nullptr || out == nullptr) return 1;
    for (uint32_t i = 0; i < n; ++i) {
        out[2 * i] = kDigits[data[i] >> 4];
        out[2 * i + 1] = kDigits[data[i] & 15];
    }
    return 1;
}

int32_t EncryptStoredBytes(const uint8_t* value, uint32_t length, char* hexOut, uint32_t hexCapacity) {
    if (value == nullptr || length == 0 || hexOut == nullptr) return 0;
    uint8_t* cipher = nullptr;
    uint32_t cipherLength = 0;
    int32_t result = EncryptBuffer(value, length, &cipher, &cipherLength);
    if (result && uint64_t(hexCapacity) < 2 * uint64_t(cipherLength)) result = 0;
    if (result) BytesToHex(cipher, cipherLength, hexOut);
    ProgramFree(cipher);
    return result;
}

int32_t DecryptStoredHex(const char16_t* hex, uint32_t n, char* out, uint32_t outSize) {
    // The encryptor writes whole blocks, two digits a byte: anything else is damaged.
    if (hex == nullptr || out == nullptr || n == 0 || n % 2 != 0) return 0;
    const uint32_t byteCount = n / 2;
    if (byteCount % kBlockBytes != 0) return 0;

    uint8_t* bytes = AllocZeroedBytes(byteCount);
    if (bytes == nullptr) return 0;
    for (uint32_t i = 0; i < byteCount; ++i) {
        int hi = HexValue(hex[2 * i]);
        int lo = HexValue(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            ProgramFree(bytes);
            return 0;
        }
        bytes[i] = static_cast<uint8_t>(hi << 4 | lo);
    }

    uint8_t* plain = nullptr;
    uint32_t plainLength = 0;
    int32_t result = DecryptBuffer(bytes, byteCount, &plain, &plainLength, nullptr, 0);
    if (result && uint64_t(plainLength) + 1 > outSize) result = 0;
    if (result) {
        std::memcpy(out, plain, plainLength);
        out[plainLength] = '\0';
    }
    ProgramFree(plain);
    ProgramFree(bytes);
    return result;
}

int32_t DecryptTableText(const CipherTextTable& table, int32_t index, char* text, uint32_t textSize) {
    if (text == nullptr || index < 0 || index >= table.count) return 0;
    const uint32_t start = table.starts[index];
    const uint32_t length = table.lengths[index];
    if (uint64_t(start) + length > table.byteCount) return 0;

    uint8_t* plain = nullptr;
    uint32_t plainLength = 0;
    int32_t result = DecryptBuffer(table.bytes + start, length, &plain, &plainLength, table.keys[index],
                                   kStoredValueKeyBytes);
    if (result && (plainLength > kMaxTableTextBytes || uint64_t(plainLength) + 1 > textSize)) result = 0;
    if (result) {
        std::memcpy(text, plain, plainLength);
        text[plainLength] = '\0';
    }
    ProgramFree(plain);
    return result;
}

int32_t EncryptStoredValue(CWideString value, char* hexOut, uint32_t hexCapacity) {
    if (value.IsEmpty() || hexOut == nullptr) return 0;
    const CNarrowString* utf8 = value.GetNarrow();
    if (utf8 == nullptr) return 0;
    return EncryptStoredBytes(reinterpret_cast<const uint8_t*>(utf8->GetBuffer()), utf8->GetLength(), hexOut,
                              hexCapacity);
}

int32_t DecryptStoredValue(CWideString hexText, char* out, uint32_t outSize) {
    return DecryptStoredHex(hexText.GetBuffer(), hexText.GetLength(), out, outSize);
}

int32_t DecryptBuiltinString(int32_t index, CWideString* out) {
    if (out == nullptr) return 0;
    char text[kMaxTableTextBytes + 1];
    if (!DecryptTableText(BuiltinCipherTexts(), index, text, sizeof(text))) return 0;
    return out->AssignNarrow(text) ? 1 : 0;
}

const CipherTextTable& BuiltinCipherTexts() {
    // No enciphered file names are in use yet; entries join here as the data store needs them.
    static const CipherTextTable kTable = {nullptr, 0, nullptr, nullptr, nullptr, 0};
    return kTable;
}

int32_t DecryptDataFile(const char* path, uint8_t** plain, uint32_t* plainLength, const uint8_t* key,
                        int32_t keyBytes) {
    if (path == nullptr || plain == nullptr || GetFileSystem() == nullptr) return 0;
    uint8_t* bytes = nullptr;
    uint32_t length = FileLoad(path, &bytes);
    if (length == 0 || bytes == nullptr) {
        ProgramFree(bytes);
        return 0;
    }
    int32_t result = DecryptBuffer(bytes, length, plain, plainLength, key, keyBytes);
    ProgramFree(bytes);
    return result;
}

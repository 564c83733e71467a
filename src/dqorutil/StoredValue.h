// Values that must not stand in clear text in files users can read: the stored login password (as
// hexadecimal text), enciphered data files and the built-in enciphered texts. All of them are Rijndael
// with 256-bit blocks, a zero initial vector and this padding: a plaintext of L bytes becomes
// floor(L / 32) + 1 blocks; the last block holds the L mod 32 remaining bytes, random fill up to byte
// 30, and L mod 32 in byte 31 (a whole extra block of fill and a 0 when L is a multiple of 32).
//
// Buffers handed out through cipher/plain pointers come from the program heap; the caller frees them
// with ProgramFree whenever they are not null. Every call builds its own cipher, so calls on different
// threads do not interfere.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"

constexpr uint32_t kStoredValueKeyBytes = 16;
// The installation's stored-value key until the settings say otherwise. Values enciphered under one
// key read back only under the same key, so this must stay as it is for existing installations.
constexpr char kDefaultStoredValueKey[] = "790!790!790!790!";

// Fills kStoredValueKeyBytes bytes with the configured stored-value key; 1 on success, 0 when no key
// can be had (the operation needing it then fails).
using StoredValueKeyProvider = int32_t (*)(uint8_t* key);
// Installs the source of the key (the settings store); null restores the default key.
void SetStoredValueKeyProvider(StoredValueKeyProvider provider);
// The stored-value key every operation without an explicit key uses; 1 on success.
int32_t StoredValueKey(uint8_t* key);

// Enciphers length bytes (at least 1) under the stored-value key. 1 on success with cipher and
// cipherLength set; 0 on failure with cipher null.
int32_t EncryptBuffer(const uint8_t* data, uint32_t length, uint8_t** cipher, uint32_t* cipherLength);
// Deciphers whole 32-byte blocks under key (16, 24 or 32 bytes) or, when key is null, the stored-value
// key. Only a padding the encryptor can produce is accepted, so a wrong key or damaged data fails
// (0, plain null) in most cases; the format has no check value, so a wrong key that happens to leave
// a valid padding byte (about one case in eight) still yields meaningless bytes. The plaintext is
// followed by zero bytes in the returned buffer.
int32_t DecryptBuffer(const uint8_t* cipher, uint32_t length, uint8_t** plain, uint32_t* plainLength,
                      const uint8_t* key, int32_t keyBytes);
// Two lower-case digits per byte into out (2 x n characters, not terminated). Always 1.
int32_t BytesToHex(const uint8_t* data, uint32_t n, char* out);

// Enciphers all UTF-8 bytes of value into hexOut (see EncryptStoredBytes). The configuration store
// passes a zero-filled buffer one longer than hexCapacity, so the text ends up terminated.
int32_t EncryptStoredValue(CWideString value, char* hexOut, uint32_t hexCapacity);
// Deciphers a hex text into out (see DecryptStoredHex).
int32_t DecryptStoredValue(CWideString hexText, char* out, uint32_t outSize);
// Entry index of the built-in table as a string; 0, with out unchanged, when it does not decipher.
int32_t DecryptBuiltinString(int32_t index, CWideString* out);
// Reads the whole file and deciphers it with the key given, or the stored-value key when key is null.
// plain follows DecryptBuffer's rules; 0 when the file system is missing or the file gives no bytes.
int32_t DecryptDataFile(const char* path, uint8_t** plain, uint32_t* plainLength, const uint8_t* key,
                        int32_t keyBytes);

// The byte forms under the wide-string entry points.
// Enciphers the UTF-8 bytes of a value and writes 2 x cipher length hex digits into hexOut, which is
// not terminated; 0 when the value is empty or the digits would exceed hexCapacity.
int32_t EncryptStoredBytes(const uint8_t* value, uint32_t length, char* hexOut, uint32_t hexCapacity);
// Deciphers n hex digits (upper or lower case) under the stored-value key into out with a terminating
// zero. 0, with out untouched, when the text is not whole 32-byte blocks of hex digits, when it does
// not decipher, or when the plaintext and its zero do not fit in outSize bytes.
int32_t DecryptStoredHex(const char16_t* hex, uint32_t n, char* out, uint32_t outSize);

// A table of enciphered texts: entry i is lengths[i] bytes at bytes + starts[i], under keys[i].
struct CipherTextTable {
    const uint8_t* bytes;
    uint32_t byteCount;
    const uint16_t* starts;
    const uint16_t* lengths;
    const uint8_t (*keys)[kStoredValueKeyBytes];
    int32_t count;
};
// An entry's text holds at most this many bytes; the buffer it is deciphered into is one longer.
constexpr uint32_t kMaxTableTextBytes = 511;
// Deciphers entry index into text (textSize bytes) and terminates it; 0 for an unknown index, an
// entry that does not decipher or a text that does not fit.
int32_t DecryptTableText(const CipherTextTable& table, int32_t index, char* text, uint32_t textSize);
// The built-in table; its entries are names of enciphered data files.
const CipherTextTable& BuiltinCipherTexts();

/*
 * Reads a user name and password from a settings section into two fixed buffers, keeps the
 * password enciphered on the settings side, and lends the texts to a call's authentication header.
 * Load clears the object, reads both settings through ReadSetting, then either deciphers the
 * stored text or takes it as it stands and stores it back through QorService_StorePasswordAs. Fill
 * hands out pointers into the buffers, so Load must come first and the object must stay alive and
 * unchanged until the call has ended.
 */
#include "qorwebservices/QorServiceCredentials.h"

#include <cstring>

#include "config/ConfigStore.h"
#include "dqorutil/StoredValue.h"
#include "soapH.h"

namespace {

// Enciphered text of the longest password: whole 32-byte blocks, two hex digits a byte.
constexpr size_t kCipherTextBytes = 1024;

void Wipe(void* bytes, size_t size) {
    // Writes through a volatile pointer may not be dropped, whereas a plain memset on a buffer
    // about to die can be optimised away.
    volatile unsigned char* p = static_cast<volatile unsigned char*>(bytes);
    for (size_t i = 0; i < size; ++i)
        p[i] = 0;
}

int ReadSetting(const char* section, const char* key, char* out, size_t size) {
    out[0] = 0;
    ConfigStore* store = GetConfigStore();
    if (store == nullptr) return 0;
    store->GetString(section, key, out, size);
    // Ends the text whatever the store left in the last byte; size must be at least 1.
    out[size - 1] = 0;
    return out[0] != 0;
}

// The form the cipher writes: whole 32-byte blocks as hexadecimal digits.
bool LooksEnciphered(const char* text) {
    constexpr size_t kHexDigitsPerBlock = 64;
    const size_t length = std::strlen(text);
    // Zero is a multiple of 64 too, so the empty text needs its own test. 64 or 128 characters go
    // on to the digit check, 63 do not.
    if (length == 0 || length % kHexDigitsPerBlock != 0) return false;
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

} // namespace

int QorService_StorePassword(const char* section, const char* password) {
    return QorService_StorePasswordAs(section, kServicePasswordKey, password);
}

int QorService_StorePasswordAs(const char* section, const char* passwordKey, const char* password) {
    if (section == nullptr || passwordKey == nullptr) return 0;
    if (password == nullptr || password[0] == 0) return Config_SetUserString(section, passwordKey, "");
    // 16 blocks fill all 1024 digits; the extra zeroed byte still ends the text.
    char cipher[kCipherTextBytes + 1] = {};
    const size_t length = std::strlen(password);
    if (EncryptStoredBytes(reinterpret_cast<const uint8_t*>(password), static_cast<uint32_t>(length), cipher,
                           kCipherTextBytes) == 0)
        return 0;
    return Config_SetUserString(section, passwordKey, cipher) != 0 ? 1 : 0;
}

QorServiceCredentials::~QorServiceCredentials() {
    Clear();
}

void QorServiceCredentials::Clear() {
    Wipe(m_username, sizeof m_username);
    Wipe(m_password, sizeof m_password);
}

int QorServiceCredentials::Load(const char* section) {
    return Load(section, kServiceUsernameKey, kServicePasswordKey);
}

int QorServiceCredentials::Load(const char* section, const char* usernameKey, const char* passwordKey) {
    // Clearing first drops an earlier account even when this load finds nothing, and leaves the
    // zero last byte that the strncpy below, copying at most 255 characters, relies on.
    Clear();
    if (section == nullptr || usernameKey == nullptr || passwordKey == nullptr) return 0;
    ReadSetting(section, usernameKey, m_username, sizeof m_username);
    char stored[kCipherTextBytes + 1] = {};
    if (ReadSetting(section, passwordKey, stored, sizeof stored)) {
        if (LooksEnciphered(stored)) {
            // Cipher text that does not decipher (another key, damage) gives no password, as the
            // login password does.
            CWideString hex;
            hex.AssignNarrow(stored);
            if (DecryptStoredValue(hex, m_password, sizeof m_password) == 0) m_password[0] = 0;
        } else {
            // A password put in by hand: used as it stands and from now on kept enciphered.
            std::strncpy(m_password, stored, sizeof m_password - 1);
            QorService_StorePasswordAs(section, passwordKey, m_password);
        }
    }
    // The buffer may have held a password in clear.
    Wipe(stored, sizeof stored);
    return (m_username[0] || m_password[0]) ? 1 : 0;
}

void QorServiceCredentials::Fill(qor3__AuthHeader* header) const {
    if (header == nullptr) return;
    header->Username = const_cast<char*>(Username());
    header->Password = const_cast<char*>(Password());
    header->TokenId = nullptr;
}

void QorServiceCredentials::Fill(qor1__AuthHeader* header) const {
    if (header == nullptr) return;
    header->Username = const_cast<char*>(Username());
    header->Password = const_cast<char*>(Password());
    header->CustomerLanguage = nullptr;
    header->CentralVersionNo = nullptr;
    header->ApplicationName = nullptr;
}

// The accounts of the two web services: "TrovelaWebService" (every live client: flow traffic, local
// search, weather, fuel prices) and "WebStoreSettings" (both store clients), each a "Username" and a
// "Password" setting. The password stands in the settings only enciphered under the stored-value key,
// as the Config module keeps the login password; a password found there in clear (put in by hand or
// by an older installation) is taken and written back enciphered at once. The clear text exists only
// in a QorServiceCredentials object, wiped when it goes, and in the authentication header it fills
// for one call; nothing here logs it. Settings are read and written through the installed store.
#pragma once

#include <cstddef>

class qor1__AuthHeader;
class qor3__AuthHeader;

inline constexpr char kLiveServiceSection[] = "TrovelaWebService";
inline constexpr char kStoreServiceSection[] = "WebStoreSettings";
inline constexpr char kServiceUsernameKey[] = "Username";
inline constexpr char kServicePasswordKey[] = "Password";

// Enciphers and stores the password of section ("" empties the setting). 1 on success, 0 when it
// could not be enciphered or stored (nothing is then stored in clear).
int QorService_StorePassword(const char* section, const char* password);
// The same under another key of the section (the clients' own "SoapPassword").
int QorService_StorePasswordAs(const char* section, const char* passwordKey, const char* password);
// False when a call to url may not carry a password: only https, or http to this machine (localhost,
// 127.0.0.0/8, ::1). Several URLs separated by blanks count each.
bool QorService_UrlMayCarryPassword(const char* url);

class QorServiceCredentials {
public:
    // Longest user name or password kept, in bytes, terminator included.
    static constexpr size_t kTextBytes = 256;

    QorServiceCredentials() = default;
    ~QorServiceCredentials();
    QorServiceCredentials(const QorServiceCredentials&) = delete;
    QorServiceCredentials& operator=(const QorServiceCredentials&) = delete;

    // Reads both settings of section; a password in clear is stored enciphered on the way. 1 when a
    // user name or a password is set, else 0.
    int Load(const char* section);
    // The same with the section's own key names.
    int Load(const char* section, const char* usernameKey, const char* passwordKey);
    // Points the header's Username and Password at the texts held here (null for an absent one) and
    // leaves the other members null. The header must not outlive this object.
    void Fill(qor3__AuthHeader* header) const;
    void Fill(qor1__AuthHeader* header) const;
    // Forgets both texts, wiping their bytes.
    void Clear();

    const char* Username() const { return m_username[0] ? m_username : nullptr; }
    const char* Password() const { return m_password[0] ? m_password : nullptr; }

private:
    char m_username[kTextBytes] = {};
    char m_password[kTextBytes] = {};
};

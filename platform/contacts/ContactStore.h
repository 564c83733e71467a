// The handheld's contact store and SIM phonebook on a Linux host: vCard files, one contact a file, as
// address-book programs that keep a folder of them write (vCard 2.1, 3.0 and 4.0; folded lines,
// quoted-printable values). The contacts folder is the host folder TROVELA_CONTACTS_DIR when it is set,
// else the device folder "\Contacts"; its ".vcf" files are the store's items, numbered from 1 in the
// order of their names. Its subfolder "SIM" stands for the SIM card: its ".vcf" files are the phonebook's
// entries (only the name and the first telephone number count), numbered from 1 likewise; the card holds
// as many entries as the registry value HKLM "Platform" "SimPhonebookSize" says (250 without it).
//
// vCard files are the user's: every text is cut to a bound, invalid UTF-8 becomes '?', and a file is
// read no further than kMaxCardBytes. Texts are UTF-8. Used from one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::contacts {

constexpr const char* kContactsFolderVariable = "TROVELA_CONTACTS_DIR";
constexpr const char* kDeviceContactsFolder = "\\Contacts";
constexpr const char* kSimFolderName = "SIM";
constexpr const char* kSimSizeKey = "Platform";
constexpr const char* kSimSizeValue = "SimPhonebookSize";
constexpr uint32_t kDefaultSimEntries = 250;
// A card with an embedded photo runs to a few hundred kilobytes; what lies beyond this is not read.
constexpr size_t kMaxCardBytes = 4u << 20;
// Bytes kept of one property's value (a photo's data is cut, never needed).
constexpr size_t kMaxValueBytes = 4096;

// Address kinds: 0 home, 1 any other, 2 work.
constexpr int kAddressKinds = 3;
constexpr int kAddressHome = 0;
constexpr int kAddressOther = 1;
constexpr int kAddressWork = 2;

struct PostalAddress {
    std::string street; // may hold line feeds: a street over several lines
    std::string city;
    std::string state;
    std::string postalCode;
    std::string country;
};

struct ContactCard {
    std::string name;   // FN, else the given and family names of N
    std::string mobile; // the first TEL of type cell
    std::string phone;  // the first TEL of any type
    std::string email;  // the first EMAIL
    PostalAddress addresses[kAddressKinds]; // the first ADR of each kind
};

// Reads the first vCard of the bytes. False when they hold no BEGIN:VCARD line.
bool ParseVCard(const char* data, size_t size, ContactCard* out);

// The card of a host file (at most kMaxCardBytes of it read). False when it cannot be read or holds no card.
bool ReadCardFile(const std::string& hostPath, ContactCard* out);

// The contacts folder's host path: TROVELA_CONTACTS_DIR, else the device folder; empty when that
// folder does not exist.
std::string ContactsFolder();

class ContactStore {
public:
    // Finds the contacts folder and lists its cards. False without the folder.
    bool LogOn();
    void LogOff();
    bool IsLoggedOn() const { return m_loggedOn; }
    int32_t ItemCount() const { return int32_t(m_files.size()); }
    // Item 1 .. ItemCount. False for any other number or a file that no longer reads as a card.
    bool GetItem(int32_t number, ContactCard* out) const;

private:
    bool m_loggedOn = false;
    std::vector<std::string> m_files;
};

struct SimEntry {
    std::string text;   // the name
    std::string number; // the first telephone number
};

class SimPhonebook {
public:
    // False when the contacts folder has no SIM folder.
    bool Open();
    void Close();
    // Used: the cards on the card (at most the total); total: the card's size.
    bool GetStatus(uint32_t* used, uint32_t* total) const;
    // Entry 1 .. used. False for any other number or an entry that does not read.
    bool ReadEntry(uint32_t number, SimEntry* out) const;

private:
    bool m_open = false;
    uint32_t m_total = 0;
    std::vector<std::string> m_files;
};

} // namespace platform::contacts

// The device's contacts and the SIM card's phonebook as destinations: read once when the source is
// made, kept as a small index of the contacts that have a postal address or a usable mobile number, and
// filtered by the name prefix the user types, one level per typed character, so that deleting a
// character returns the level kept for the shorter text at once. Addresses, numbers and e-mail
// addresses are fetched from the store when asked for.
//
// Threads: the user-interface thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "dqorutil/CWideString.h"
#include "platform/contacts/ContactStore.h"

struct ContactEntry {
    CWideString name;
    int32_t index = 0; // the item's number in the store, or the SIM phonebook entry's
    uint8_t sim = 0;   // 1 for a SIM phonebook entry
};

class ContactSource {
public:
    static constexpr int32_t kLevels = 30;
    static constexpr int32_t kMaxLevel = kLevels - 1;
    static constexpr uint32_t kEmptyFilterLimit = 50;
    static constexpr int32_t kNameCompareUnits = 63;
    static constexpr uint32_t kInitialFlags = 7;
    // Filter flags: contacts with an address, contacts with a usable number.
    static constexpr uint32_t kWithAddress = 0x1;
    static constexpr uint32_t kWithPhone = 0x2;
    // Bits of GetAddressKinds by kind.
    static constexpr uint32_t kKind0Bit = 2;
    static constexpr uint32_t kKind1Bit = 1;
    static constexpr uint32_t kKind2Bit = 8;
    static constexpr int32_t kMaxLineBreaks = 100;

    // Reads the store and the SIM phonebook.
    ContactSource();
    virtual ~ContactSource();
    ContactSource(const ContactSource&) = delete;
    ContactSource& operator=(const ContactSource&) = delete;

    bool IsAvailable() const { return m_available != 0; }

    // The level of the text's length (at most kMaxLevel), made current; its entry count.
    virtual int32_t Filter(const CWideString& text, int32_t unused, uint32_t flags);
    // At level 0 at most kEmptyFilterLimit.
    virtual int32_t Count() const;
    virtual CWideString GetName(int32_t i) const;
    virtual CWideString GetPhone(int32_t i, uint8_t* simOut) const;
    virtual CWideString GetEmail(int32_t i) const;
    // The five texts of the kind (0, 1 or 2); 1 when read.
    virtual int GetAddress(int32_t i, int32_t kind, CWideString& street, CWideString& city, CWideString& state,
                           CWideString& postalCode, CWideString& country) const;
    virtual int LoadContactStore();
    // True when i is within the level; bits kKind0Bit, kKind1Bit, kKind2Bit of the kinds present.
    virtual bool GetAddressKinds(int32_t i, uint32_t* bits) const;

    int LoadSimPhonebook();
    static bool HasAddress(const platform::contacts::ContactCard& card, int32_t kind);
    int32_t CurrentLevel() const { return m_level; }

private:
    struct Level {
        CWideString text;
        std::vector<int32_t> entries;
    };

    const ContactEntry* EntryAt(int32_t i) const;
    CWideString ReadSimNumber(int32_t entry) const;
    void BuildLevel(int32_t level, const CWideString& text, uint32_t flags);

    uint8_t m_available = 0;
    platform::contacts::ContactStore m_store;
    platform::contacts::SimPhonebook m_sim;
    bool m_simOpen = false;
    int32_t m_level = 0;
    uint32_t m_flags = kInitialFlags;
    Level m_levels[kLevels];
    std::vector<ContactEntry> m_entries;
    std::vector<int32_t> m_withAddress;
    std::vector<int32_t> m_withPhone;
};

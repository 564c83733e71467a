#include "poi/ContactSource.h"

#include <algorithm>

#include "dqorutil/CTextConverter.h"
#include "dqorutil/DQorUtil.h"

namespace pc = platform::contacts;

namespace {

CWideString Wide(const std::string& utf8) {
    CWideString text;
    text.AssignNarrow(utf8.c_str(), int32_t(utf8.size()));
    return text;
}

// The first n units of the text, as a text of its own.
CWideString Head(const CWideString& text, int32_t n) {
    return text.Mid(0, std::min<int32_t>(n, int32_t(text.GetLength())));
}

} // namespace

ContactSource::ContactSource() {
    const int store = LoadContactStore();
    const int sim = LoadSimPhonebook();
    m_available = store == 1 || sim == 1 ? 1 : 0;
}

ContactSource::~ContactSource() {
    m_store.LogOff();
    if (m_simOpen) m_sim.Close();
}

bool ContactSource::HasAddress(const pc::ContactCard& card, int32_t kind) {
    if (kind < 0 || kind >= pc::kAddressKinds) return false;
    const pc::PostalAddress& address = card.addresses[kind];
    return !address.city.empty() || !address.postalCode.empty();
}

int ContactSource::LoadContactStore() {
    if (!m_store.LogOn()) return 0;
    const int32_t count = m_store.ItemCount();
    // Item numbers start at 1: number 0 never reads and is passed over like any item that does not.
    for (int32_t number = 0; number <= count; ++number) {
        pc::ContactCard card;
        if (!m_store.GetItem(number, &card)) continue;
        const bool address = HasAddress(card, 0) || HasAddress(card, 1) || HasAddress(card, 2);
        const bool phone = Wide(card.mobile).IsPhoneNumber();
        if (!address && !phone) continue;
        const int32_t entry = int32_t(m_entries.size());
        m_entries.push_back(ContactEntry{Wide(card.name), number, 0});
        m_levels[0].entries.push_back(entry);
        if (address) m_withAddress.push_back(entry);
        if (phone) m_withPhone.push_back(entry);
    }
    m_levels[0].text = CWideString();
    return 1;
}

int ContactSource::LoadSimPhonebook() {
    if (!m_sim.Open()) return 0;
    m_simOpen = true;
    uint32_t used = 0, total = 0;
    if (!m_sim.GetStatus(&used, &total)) return 0;
    uint32_t found = 0;
    for (uint32_t number = 0; found < used && number <= total; ++number) {
        pc::SimEntry entry;
        if (!m_sim.ReadEntry(number, &entry) || !Wide(entry.number).IsPhoneNumber()) continue;
        ++found;
        const int32_t at = int32_t(m_entries.size());
        m_entries.push_back(ContactEntry{Wide(entry.text), int32_t(number), 1});
        m_levels[0].entries.push_back(at);
        m_withPhone.push_back(at);
    }
    return 1;
}

void ContactSource::BuildLevel(int32_t level, const CWideString& text, uint32_t flags) {
    Level& built = m_levels[level];
    built.text = text;
    built.entries.clear();
    if (level == 0) {
        if (flags & kWithAddress) built.entries.insert(built.entries.end(), m_withAddress.begin(), m_withAddress.end());
        if (flags & kWithPhone) built.entries.insert(built.entries.end(), m_withPhone.begin(), m_withPhone.end());
        return;
    }
    // The level below holds the matches of the shorter text only when it was built for that text: a
    // text that arrives whole (pasted, or set by a screen) builds the levels under it first.
    const Level& below = m_levels[level - 1];
    const CWideString shorter = Head(text, level - 1);
    if (!below.text.Equals(shorter) || flags != m_flags) BuildLevel(level - 1, shorter, flags);
    CTextConverter* converter = GetTextConverter();
    const int32_t n = int32_t(text.GetLength());
    for (int32_t entry : m_levels[level - 1].entries) {
        const CWideString name = Head(m_entries[size_t(entry)].name, kNameCompareUnits);
        const bool match = converter != nullptr
                               ? converter->CompareWideFoldedN(name.GetBuffer(), text.GetBuffer(), n) == 0
                               : Head(name, n).Compare(text, true) == 0;
        if (match) built.entries.push_back(entry);
    }
}

int32_t ContactSource::Filter(const CWideString& text, int32_t, uint32_t flags) {
    if (!IsAvailable()) return 0;
    const int32_t level = std::min<int32_t>(int32_t(text.GetLength()), kMaxLevel);
    m_level = level;
    if (flags == m_flags && m_levels[level].text.Equals(text)) return int32_t(m_levels[level].entries.size());
    BuildLevel(level, text, flags);
    m_flags = flags;
    return int32_t(m_levels[level].entries.size());
}

int32_t ContactSource::Count() const {
    if (m_level < 0 || m_level > kMaxLevel) return 0;
    const uint32_t n = uint32_t(m_levels[m_level].entries.size());
    return int32_t(m_level == 0 ? std::min(n, kEmptyFilterLimit) : n);
}

const ContactEntry* ContactSource::EntryAt(int32_t i) const {
    if (i < 0 || i >= Count()) return nullptr;
    return &m_entries[size_t(m_levels[m_level].entries[size_t(i)])];
}

CWideString ContactSource::GetName(int32_t i) const {
    const ContactEntry* entry = EntryAt(i);
    return entry != nullptr ? entry->name : CWideString();
}

CWideString ContactSource::ReadSimNumber(int32_t entry) const {
    pc::SimEntry read;
    if (!m_simOpen || entry < 0 || !m_sim.ReadEntry(uint32_t(entry), &read)) return CWideString();
    CWideString number = Wide(read.number);
    return number.IsPhoneNumber() ? number : CWideString();
}

CWideString ContactSource::GetPhone(int32_t i, uint8_t* simOut) const {
    const ContactEntry* entry = EntryAt(i);
    if (simOut != nullptr) *simOut = entry != nullptr ? entry->sim : 0;
    if (entry == nullptr) return CWideString();
    if (entry->sim) return ReadSimNumber(entry->index);
    pc::ContactCard card;
    return m_store.GetItem(entry->index, &card) ? Wide(card.mobile) : CWideString();
}

CWideString ContactSource::GetEmail(int32_t i) const {
    const ContactEntry* entry = EntryAt(i);
    pc::ContactCard card;
    if (entry == nullptr || entry->sim || !m_store.GetItem(entry->index, &card)) return CWideString();
    return Wide(card.email);
}

int ContactSource::GetAddress(int32_t i, int32_t kind, CWideString& street, CWideString& city, CWideString& state,
                              CWideString& postalCode, CWideString& country) const {
    const ContactEntry* entry = EntryAt(i);
    pc::ContactCard card;
    if (entry == nullptr || entry->sim || kind < 0 || kind >= pc::kAddressKinds ||
        !m_store.GetItem(entry->index, &card))
        return 0;
    const pc::PostalAddress& address = card.addresses[kind];
    street = Wide(address.street);
    // The street as one line: the user may have written it over several.
    street.ReplaceAll(u"\n", u" ", kMaxLineBreaks);
    street.ReplaceAll(u"\r", u" ", kMaxLineBreaks);
    city = Wide(address.city);
    state = Wide(address.state);
    postalCode = Wide(address.postalCode);
    country = Wide(address.country);
    return 1;
}

bool ContactSource::GetAddressKinds(int32_t i, uint32_t* bits) const {
    const ContactEntry* entry = EntryAt(i);
    if (bits != nullptr) *bits = 0;
    if (entry == nullptr) return false;
    pc::ContactCard card;
    if (entry->sim || !m_store.GetItem(entry->index, &card) || bits == nullptr) return true;
    if (HasAddress(card, 0)) *bits |= kKind0Bit;
    if (HasAddress(card, 1)) *bits |= kKind1Bit;
    if (HasAddress(card, 2)) *bits |= kKind2Bit;
    return true;
}

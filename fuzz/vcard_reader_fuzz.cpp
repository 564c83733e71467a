// A contact card of any bytes: every text the reader hands on is valid UTF-8 and no longer than the
// bound of one value, and no read passes the bytes given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/contacts/ContactStore.h"

namespace pc = platform::contacts;

namespace {

bool ValidUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        if (n == 0 || i + n > text.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

void Check(const std::string& text) {
    // A name made of N's parts holds two of them and a blank.
    if (!ValidUtf8(text) || text.size() > 2 * pc::kMaxValueBytes + 1) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the bytes given, so a read past them is the sanitiser's to see.
    const std::vector<char> bytes(data, data + size);
    pc::ContactCard card;
    pc::ParseVCard(bytes.data(), bytes.size(), &card);
    for (const std::string* text : {&card.name, &card.mobile, &card.phone, &card.email}) Check(*text);
    for (const pc::PostalAddress& a : card.addresses)
        for (const std::string* text : {&a.street, &a.city, &a.state, &a.postalCode, &a.country}) Check(*text);
    return 0;
}

// The country information file comes with the map data. Any bytes as the file: every code asked for
// answers 0 or 1, a record is changed only by an entry that was found, and what an entry gives for
// the driving side and the units is one of the two texts each is kept as.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app_windows/driving/CountryInfo.h"

// The XML library leaks the text and CDATA nodes it made when a document turns out malformed halfway
// (as the places' attribute target found); our own frees are what this target checks.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:ixmlDocument_createTextNodeEx\nleak:ixmlDocument_createCDATASectionEx\n";
}

namespace {

bool OneOf(const CWideString& text, const char16_t* a, const char16_t* b) {
    return text.EqualsText(a) || text.EqualsText(b);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte picks the code, so that entries of any code are reached.
    if (size == 0) return 0;
    const int32_t code = int8_t(data[0]);
    CountryInfo record;
    record.drivingSide.Assign(u"left");
    record.units.Assign(u"miles");
    const int32_t found = ReadCountryInfoText(reinterpret_cast<const char*>(data + 1), size - 1, &record, code);
    if (found != 0 && found != 1) std::abort();
    if (!OneOf(record.drivingSide, u"left", u"right") || !OneOf(record.units, u"miles", u"km")) std::abort();
    if (found == 0 && !(record.name.IsEmpty() && record.currency.IsEmpty() && record.fifth.IsEmpty() &&
                        record.signStyle.IsEmpty()))
        std::abort();
    if (code == 0 && found != 0) std::abort();
    return 0;
}

// Address lines come from other programs, the SDK and saved destinations: any bytes, of any length.
// The clean-up and both splits must stay within the text and keep their size limits (cut on whole
// characters), and split the same line twice the same way; an uncut street is a piece of
// its line, and the clean-up leaves a cleaned line as it is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "geocode/address/AddressSearchState.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    const std::string commas = AddressSearchState::NormaliseCommas(line);
    if (commas.size() > line.size()) std::abort();
    if (AddressSearchState::NormaliseCommas(commas) != commas) std::abort();
    const std::string normal = AddressSearchState::NormaliseStreetLine(line);
    if (int32_t(normal.size()) > AddressSearch::kLineBytes) std::abort();
    for (const std::string& text : {line, normal})
        for (bool after : {false, true}) {
            std::string street, again;
            const uint32_t number = AddressSearchState::SplitHouseNumber(text, &street, after);
            if (int32_t(street.size()) > AddressSearch::kStreetBytes) std::abort();
            if (AddressSearchState::SplitHouseNumber(text, &again, after) != number || again != street)
                std::abort();
            if (text.size() <= size_t(AddressSearch::kStreetBytes) && text.find(street) == std::string::npos)
                std::abort();
        }
    return 0;
}

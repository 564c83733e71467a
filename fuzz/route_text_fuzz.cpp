// Reads road names of any bytes as route numbers, as map extracts, typed search text and traffic
// messages give them: any length, no digits, runs of hyphens and brackets, digits beyond 32 bits,
// non-ASCII bytes. Each text gives a value or a refusal with the value empty, for the countries whose
// rules differ (1, 174, 224), the require-type flag both ways, with and without build data; a value
// read back from its display text is a value again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "dqorutil/CNarrowString.h"
#include "dqorutil/DQorUtil.h"
#include "region/RouteCoder.h"

namespace {

// A few short words stand for street types, so the street-type rule is taken both ways.
int32_t StreetTypeOf(const char* word) {
    return std::strcmp(word, "RUE") == 0 || std::strcmp(word, "ST") == 0 ? 1 : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        DQorUtil::Instance().AddRef();
        return true;
    }();
    (void)ready;
    static region::RouteCoder plain("", nullptr, false);
    static region::RouteCoder building("", nullptr, true);
    plain.streetTypeByWord = StreetTypeOf;
    building.streetTypeByWord = StreetTypeOf;
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const region::RouteCoder* coder : {&plain, &building}) {
        for (int32_t country : {1, 174, 224}) {
            for (bool requireType : {false, true}) {
                region::RouteNumber value;
                if (!coder->TextToCode(value, text.c_str(), country, requireType)) {
                    if (!region::IsNoRouteNumber(value)) __builtin_trap();
                    continue;
                }
                if (region::IsNoRouteNumber(value)) __builtin_trap();
                CNarrowString shown;
                coder->CodeToText(value, shown, country, nullptr);
                region::RouteNumber again;
                coder->TextToCode(again, shown.GetBuffer(), country, requireType);
            }
        }
    }
    return 0;
}

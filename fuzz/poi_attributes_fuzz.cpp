// The attribute texts of places come from set files. Any bytes, as the text up to their first NUL, are
// parsed; a parsed element prints back into a text that parses again with the same attributes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "poi/POIAttributes.h"

// The XML library itself leaks the text nodes it made when a document turns out malformed halfway (seen
// with "<pooi/>/poi>>i<</poi>/poi>>" in a plain C program that frees what the parser hands back); our
// own frees are what this target checks, so that one library leak is not reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:ixmlDocument_createTextNodeEx\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    POIAttributes a;
    if (!a.Parse(text.c_str())) return 0;
    const CNarrowString misc = a.Get("Misc");
    a.Set("VP", "1");
    const CNarrowString printed = a.GetText();
    POIAttributes b;
    if (!b.Parse(printed.GetBuffer())) std::abort();
    if (!b.Get("Misc").Equals(misc)) std::abort();
    return 0;
}

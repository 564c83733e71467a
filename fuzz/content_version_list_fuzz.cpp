// The content version list arrives from the store. Any bytes as the list document: the parse gives no
// or some items, each with a content name, and never more items than the bound of elements allows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "qorapp/qorotadata/OTAData.h"

// The XML library leaks the text and CDATA nodes it made when a document turns out malformed halfway
// (as the places' attribute target found); our own frees are what this target checks.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:ixmlDocument_createTextNodeEx\nleak:ixmlDocument_createCDATASectionEx\n";
}

namespace {
constexpr uint32_t kMaxItems = 16384;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OwnedPtrArray<ContentItemRecord> list{8};
    const bool parsed = ParseContentVersionList(reinterpret_cast<const char*>(data), size, list);
    if (!parsed && list.Count() != 0) std::abort();
    if (list.Count() > kMaxItems) std::abort();
    for (uint32_t i = 0; i < list.Count(); ++i) {
        const ContentItemRecord* item = list.GetAt(i);
        if (item == nullptr || item->contentName.IsEmpty() || item->updateFlag != 0) std::abort();
    }
    return 0;
}

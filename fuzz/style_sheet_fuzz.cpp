// Loads arbitrary bytes as a style sheet, as one from a skin or an add-on would arrive, builds its name
// index and converts every entry. The first byte chooses whether the display stretches (sizes are
// then scaled at load). Every entry's name must be found at its own number or an earlier one of the
// same name, and every image name must end within its record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "grfxengine/StyleSheet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StyleScaling scaling;
    if (size > 0) {
        DisplaySettings settings;
        settings.baseLayout = (data[0] & 2) ? "ls" : "";
        if (data[0] & 1) ComputeDisplayInfo(&scaling.info, 480, 640, true, 0, settings, &scaling.stretchAxis);
        ++data;
        --size;
    }
    StyleTable* table = StyleTable::FromBytes("fuzz", data, size, scaling);
    if (table == nullptr) return 0;
    StyleIndex* index = StyleIndex::Create(*table);
    for (uint32_t i = 0; i < table->EntryCount(); ++i) {
        const StyleEntry* entry = table->GetEntry(int32_t(i));
        DrawStyle style{};
        entry->ToDrawStyle(&style);
        if (std::strlen(style.imageName) > StyleEntry::kBytes - StyleEntry::kImageName) std::abort();
        (void)style.Hash();
        if (index == nullptr) continue;
        char name[StyleEntry::kNameBytes + 1] = {};
        std::memcpy(name, entry->Name(), entry->NameLength());
        // A name cut at a byte that is not valid UTF-8 may read as another entry's; only its own or an
        // earlier number can come back.
        const int32_t found = index->FindNarrow(name);
        if (found < 0 || uint32_t(found) > i) std::abort();
    }
    if (index) index->Release();
    table->Release();
    return 0;
}

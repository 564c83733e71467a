// synonym.tab, synonym.afx and synonym.typ come from the data medium and the content folder. The
// input is loaded as each of them; every row and pair must lie within the bytes given, and a variant
// of a text from the input must be made without reading outside either.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dqorutil/CWideString.h"
#include "dqorutil/DQorUtil.h"
#include "geocode/address/SynonymTables.h"
#include "geocode/address/WordSynonyms.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (DQorUtil::Instance().AddRef(), true);
    (void)ready;
    WordSynonyms table;
    if (table.LoadImage(data, size) == WordSynonymsResult::kLoaded) {
        for (int32_t r = 0; r < table.RowCount(); ++r)
            if (std::strlen(table.Row(r)) > size_t(table.RowWidth())) std::abort();
        // The first bytes of the input as the text to vary.
        CWideString text;
        text.AssignNarrow(reinterpret_cast<const char*>(data), int32_t(size < 40 ? size : 40));
        CWideString variant;
        int32_t cursor = 0;
        for (int guard = 0; guard <= table.RowCount() && table.NextVariant(text, variant, &cursor); ++guard)
            if (cursor <= 0 || cursor > table.RowCount()) std::abort();
    }
    SynonymPairList pairs(8);
    pairs.LoadImage(data, size);
    for (uint32_t i = 0; i < pairs.Count(); ++i) {
        if (pairs.GetAt(i)->canonical.GetLength() > SynonymTables::kWordBytes) std::abort();
        if (pairs.GetAt(i)->alias.GetLength() >= SynonymTables::kAliasLineBytes) std::abort();
        if (i > 0 && CompareSynonymAliases(*pairs.GetAt(i - 1), *pairs.GetAt(i)) > 0) std::abort();
    }
    return 0;
}

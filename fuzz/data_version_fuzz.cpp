// Version texts come from version files and place-set headers, content names from downloaded file
// names. Any text must split, compare and parse without a fault and in bounded time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/ContentName.h"
#include "data/DataVersion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Texts separated by zero bytes.
    std::vector<std::string> texts(1);
    for (size_t i = 0; i < size && texts.size() < 4; ++i) {
        if (data[i] == 0)
            texts.emplace_back();
        else
            texts.back().push_back(char(data[i]));
    }
    texts.resize(4);

    DataVersionInfo a, b;
    DataVersion::Build(a, texts[0].c_str(), texts[1].c_str(), texts[2].c_str());
    CWideString grid;
    DataVersion::GridDataText(a, grid);
    DataVersion::BuildFromGridData(b, grid.GetNarrowText(), texts[1].c_str());
    // The grid-data text of a record whose parts are all there gives the same parts back (ASCII, so
    // that the text keeps its length through the conversions).
    bool simple = grid.GetLength() <= DataVersion::kMaxTextBytes;
    for (int i : {0, 1, 2, 3, 4, 5})
        simple = simple && !a.parts[i].IsEmpty();
    for (const std::string& text : texts)
        for (char c : text)
            simple = simple && c > 0 && c < 0x7F;
    if (simple && !DataVersion::Matches(a, b)) std::abort();
    DataVersion::Equals(a, b);
    VendorCodeToEnum(a.parts[DataVersionInfo::kVendor]);

    CWideString first, second;
    first.AssignNarrow(texts[0].c_str());
    second.AssignNarrow(texts[3].c_str());
    DataVersion::Compare(first, second);
    DataVersion::Compare(second, first);

    CWideString type, name, version, mapVersion;
    uint32_t bits = 0;
    ContentName::Parse(first, type, name, version, bits);
    ContentName::MapVersion(mapVersion, second);
    Continent_FromCode(second);
    return 0;
}

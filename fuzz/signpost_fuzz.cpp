// Signpost entries come from map files. The input's first 12 bytes are a Link SignPost record of link 0
// (its offset taken modulo the rest), the rest the grid's SignPost Description table. Decoding must
// never read outside the table, and the exit texts of every flag set, in every small output size, must
// stay inside their buffers and be terminated; so must the turn view's reading of the same signpost and
// its exit and sign texts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "grid/GridBlobBuilder.h"
#include "grid/GridBytes.h"
#include "grid/GridRef.h"
#include "guidance/TurnView.h"
#include "link/ExitText.h"
#include "region/RegionTables.h"

namespace {

constexpr size_t kRecordBytes = LinkSignPostRecord::kSize;
constexpr int32_t kMaxOut = 70;
constexpr int32_t kFlagSets = 16;
constexpr char16_t kCanary = 0xA5A5;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kRecordBytes) return 0;
    LinkSignPostRecord record = LinkSignPostRecord::Read(data);
    record.link = 0;
    const size_t tableBytes = size - kRecordBytes;
    if (tableBytes && record.descriptionOffset >= 0) record.descriptionOffset %= int32_t(tableBytes);
    GridBlobBuilder builder(1);
    builder.Append(record);
    builder.AppendBytes(GridTableId::kSignPostDescription, data + kRecordBytes, uint32_t(tableBytes));
    GridRef grid;
    grid.Adopt(builder.Build());

    JunctionLanes lanes;
    SignPost_DecodeEntries(SignPostDescriptionView(grid), uint32_t(record.descriptionOffset),
                           record.entryCount, lanes);
    for (uint32_t i = 0; i < lanes.signTexts.Count(); ++i)
        if (lanes.signTexts.GetAt(i) == nullptr) std::abort();
    if (lanes.exitPrefix[JunctionLanes::kAffixUnits - 1] != 0 ||
        lanes.exitSuffix[JunctionLanes::kAffixUnits - 1] != 0)
        std::abort();

    JunctionLanes sign;
    TurnView::ReadSign(sign, grid, 0);
    for (int32_t units : {1, 2, 5, TurnView::kExitTextUnits}) {
        char16_t exitText[TurnView::kExitTextUnits + 4];
        char16_t signText[TurnView::kExitTextUnits + 4];
        for (char16_t& c : exitText)
            c = kCanary;
        for (char16_t& c : signText)
            c = kCanary;
        TurnView::RecordTexts(sign, exitText, units, signText, units);
        if (std::char_traits<char16_t>::find(exitText, size_t(units), 0) == nullptr ||
            std::char_traits<char16_t>::find(signText, size_t(units), 0) == nullptr)
            std::abort();
        for (int32_t i = units; i < TurnView::kExitTextUnits + 4; ++i)
            if (exitText[i] != kCanary || signText[i] != kCanary) std::abort();
    }
    sign.FreeLists();

    region::RegionTables tables;
    char16_t out[kMaxOut + 4];
    for (int32_t flags = 0; flags < kFlagSets; ++flags) {
        for (int32_t length = 1; length <= kMaxOut; length += 9) {
            for (char16_t& c : out)
                c = kCanary;
            Link_GetExitText(grid, 0, out, length, flags, nullptr, &tables);
            bool terminated = false;
            for (int32_t i = 0; i < length && !terminated; ++i)
                terminated = out[i] == 0;
            if (!terminated) std::abort();
            for (int32_t i = length; i < kMaxOut + 4; ++i)
                if (out[i] != kCanary) std::abort();
        }
        char narrow[8];
        Link_GetExitTextNarrow(grid, 0, narrow, sizeof narrow, flags, nullptr, &tables);
        if (std::memchr(narrow, 0, sizeof narrow) == nullptr) std::abort();
    }
    return 0;
}

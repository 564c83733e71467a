// The street scoring reads a grid of the medium: Name Info rows that point anywhere into Street Names
// (or past it), name counts past Name Info, postcode rows past Postal Code, address, route and admin rows
// of any content. The input's head is the reading (name, house number, route number, option bits), the
// rest a grid blob. Every match made must name a link of the grid and carry terminated texts within
// their fields; the ranking of what was made must end with no more matches than were made, and the
// crossings and cross streets of the ranked matches name links of the grid with joined, terminated texts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "GridReadAll.h"
#include "fuzz/FuzzDataFiles.h"
#include "geocode/GeoContext.h"
#include "geocode/MatchRanker.h"
#include "grid/GridBlob.h"
#include "grid/GridDataHeap.h"

namespace {

constexpr size_t kMaxInput = 1 << 18;
constexpr size_t kHead = 12; // name length, option bits, house number (4), route number (4), spare (2)
constexpr uint32_t kGridId = 0x00001234;
constexpr size_t kMaxName = 40;

bool Terminated(const char* text, size_t size) {
    return std::memchr(text, 0, size) != nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (gridfuzz::InstallQuietSink(), fuzzdata::Setup("match-scoring-fuzz"));
    (void)ready;
    if (size < kHead || size > kMaxInput) return 0;
    const size_t nameBytes = std::min<size_t>(data[0] % kMaxName, size - kHead);
    const uint32_t options = uint32_t(data[1]) & 0x0F;
    const uint32_t house = fuzzdata::Word(data, size, 2) % 100000;
    const uint32_t route = fuzzdata::Word(data, size, 6);
    char name[kMaxName + 1] = {};
    for (size_t i = 0; i < nameBytes; ++i)
        name[i] = char('A' + data[kHead + i] % 26);
    const uint8_t* blobBytes = data + kHead + nameBytes;
    const size_t blobSize = size - kHead - nameBytes;

    auto* bytes = static_cast<uint8_t*>(ProgramGridDataHeap().Alloc(blobSize ? blobSize : 1));
    if (bytes == nullptr) return 0;
    if (blobSize) std::memcpy(bytes, blobBytes, blobSize);
    GridRef grid;
    grid.Adopt(GridBlob::Create(kGridId, bytes, uint32_t(blobSize)));
    if (!grid.HasGrid()) return 0;

    GeoContext context;
    context.options = options;
    context.parser.streetCount = 1;
    StreetVariant item;
    item.displayName.AssignNarrow(name);
    item.searchName = MakeCompactKey(item.displayName);
    char number[16];
    std::snprintf(number, sizeof number, "%u", unsigned(house));
    item.houseNumber.AssignNarrow(number);
    item.routeNumber = route & 0xFFFF;
    MatchRanker& ranker = context.ranker;
    uint8_t found = 0;
    ranker.ScoreGrid(grid, item, &found);
    const uint32_t made = ranker.matches.Count();
    const GridTableView links(GridTableId::kLinkInfo, 8, grid);
    const GridTableView routes(GridTableId::kLinkRouteNum, 8, grid);
    for (uint32_t i = 0; i < made; ++i) {
        const MatchRecord& m = ranker.matches.At(i);
        if (m.link > std::max(links.MaxIndex(), routes.MaxIndex())) std::abort();
        if (!Terminated(m.streetText, sizeof m.streetText) || !Terminated(m.zipLeft, sizeof m.zipLeft) ||
            !Terminated(m.zipRight, sizeof m.zipRight) || m.trust > 100)
            std::abort();
    }
    // The ranking names address-less matches by the links meeting them in the grid.
    ranker.HoldGrid(grid);
    if (ranker.RankMatches() > made) std::abort();
    auto check = [&](bool listed) {
        for (uint32_t i = 0; i < ranker.matches.Count(); ++i) {
            const MatchRecord& m = ranker.matches.At(i);
            if (m.link > std::max(links.MaxIndex(), routes.MaxIndex())) std::abort();
            if (!Terminated(m.streetText, sizeof m.streetText) || m.crossCount < 0 ||
                m.crossCount > int32_t(MatchRecord::kCrossStreets) ||
                (listed && !std::strstr(m.streetText, " & ")))
                std::abort();
        }
    };
    check(false);
    // The street crossing itself (its matches as both streets), then its cross streets listed.
    MatchArray ranked;
    for (uint32_t i = 0; i < ranker.matches.Count(); ++i)
        ranked.Append(&ranker.matches.At(i), 1);
    ranker.matches.SetCount(0);
    ranker.nodeList.clear();
    ranker.IntersectStreets(ranked, ranked);
    if (uint64_t(ranker.matches.Count()) > uint64_t(ranked.Count()) * ranked.Count()) std::abort();
    check(true);
    ranker.matches.SetCount(0);
    for (uint32_t i = 0; i < ranked.Count(); ++i)
        ranker.matches.Append(&ranked.At(i), 1);
    ranker.ListCrossStreets();
    if (ranker.matches.Count() > ranked.Count() * MatchRecord::kCrossStreets) std::abort();
    check(true);
    return 0;
}

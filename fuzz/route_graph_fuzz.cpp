// Route graphs are built from grid blobs, which come from data files. Any two blobs must give a graph
// (from the links or from the ready-made tables) whose every successor names a node of the graph and
// whose offsets rise, or no graph at all; nothing may read outside a table or an array.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "GridReadAll.h"
#include "dqorutil/MessageBoxHandler.h"
#include "grid/GridBlob.h"
#include "grid/GridBytes.h"
#include "trip/route/LevelGrids.h"
#include "trip/route/RouteGraph.h"
#include "trip/route/RouteGraphBuilder.h"

namespace {

constexpr size_t kMaxInput = 1 << 18;
constexpr uint32_t kGridIds[2] = {0x00000001, 0x00000002};

// Shared by MakeGrid, which fills the slots, and Open, which hands them out. They are emptied at
// the end of each input, so no blob carries over to the next.
GridRef g_grids[2];

// Answers at once, so a message box can't halt the run, and ignores requests to quit.
class QuietBox final : public MessageBoxHandler {
public:
    int Show(const char16_t*, const char*, uint32_t) override { return kAnswerOk; }
    void PostQuit(int) override {}
};

// Grid source for the builder. A slot left empty yields a null blob and kGridNotDone.
int Open(uint32_t gridId, GridRef& ref) {
    for (int i = 0; i < 2; ++i)
        if (gridId == kGridIds[i] && g_grids[i].HasGrid()) {
            ref = g_grids[i];
            return kGridDone;
        }
    ref.SetBlob(nullptr);
    return kGridNotDone;
}

void MakeGrid(int i, const uint8_t* data, size_t size) {
    // At least one byte is requested, so a null result means failure even for an empty blob; the
    // slot then stays empty.
    auto* bytes = static_cast<uint8_t*>(ProgramGridDataHeap().Alloc(size ? size : 1));
    if (!bytes) return;
    if (size) std::memcpy(bytes, data, size);
    g_grids[i].Adopt(GridBlob::Create(kGridIds[i], bytes, uint32_t(size)));
}

// The offsets hold one entry more than there are nodes. Starting at 0, never falling and ending at
// the edge count, they split the edges among the nodes without gaps; equal neighbours mean a node
// without edges.
void Check(const RouteGraph& g) {
    const int32_t nodes = g.NodeCount();
    if (nodes == 0) return;
    if (g.Offsets()[0] != 0 || g.Offsets()[nodes] != g.EdgeCount()) std::abort();
    for (int32_t n = 0; n < nodes; ++n) {
        if (g.FirstEdge(n) > g.EndEdge(n)) std::abort();
        for (int32_t i = g.FirstEdge(n); i < g.EndEdge(n); ++i)
            if (g.Successor(i) < 0 || g.Successor(i) >= nodes) std::abort();
    }
}

// The list and the memory are declared before the builder and the graphs that use them, so they
// are destroyed after them. Both grids are added before their shared nodes are merged.
void BuildAll(bool monument) {
    LevelGridList list;
    list.Init(kGridIds, 2);
    SearchMemory memory(nullptr);
    RouteGraphBuilder builder(list, monument, memory, Open);
    builder.AddGrid(kGridIds[0]);
    builder.AddGrid(kGridIds[1]);
    builder.MergeSharedNodes();
    const uint8_t flags[] = {
        0, kLevelForward, kLevelPedestrian, uint8_t(monument ? kLevelMonument : 0),
        uint8_t(monument ? kLevelMonument | kLevelForward : kLevelForward | kLevelPedestrian)};
    for (uint8_t f : flags)
        for (bool vendor : {false, true}) {
            RouteGraph graph(memory);
            graph.SetFlags(f, vendor);
            if (graph.Build(builder)) Check(graph);
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QuietBox box;
    static bool ready = (gridfuzz::InstallQuietSink(), SetMessageBoxHandler(&box), true);
    (void)ready;
    if (size < 4 || size > kMaxInput) return 0;
    // The remainder runs from 0 to size - 4, so either blob may be empty. With size 10 and a
    // leading value of 8, 8 % 7 gives 1: one byte for the first grid and five for the second.
    const size_t split = std::min<size_t>(LoadU32(data) % (size - 3), size - 4);
    MakeGrid(0, data + 4, split);
    MakeGrid(1, data + 4 + split, size - 4 - split);
    BuildAll(false);
    BuildAll(true);
    // Released only after both builds have returned, when their builders and graphs are gone.
    g_grids[0].SetBlob(nullptr);
    g_grids[1].SetBlob(nullptr);
    return 0;
}

// GetGridHeader over every grid of a generated data set (10^5 and 10^6 links in lattice grids of 924
// links each, written compressed by the map-set writer): cold (no cache: every grid located, read and
// inflated from the .cgd through the data-file registry), warm (every grid cached; 4 threads either all
// over every grid, or each over a part of its own), each on 1 and 4 threads, beside zlib reading and
// inflating the same blocks straight from the file. It prints grids per second and the ratios after
// the runs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "MapSetBench.h"
#include "PairedRatios.h"
#include "grid/GridBlobBuilder.h"
#include "grid/GridDataMgr.h"
#include "grid/GridId.h"
#include "grid/LinkAngleRecord.h"
#include "grid/LinkBaseRecord.h"
#include "grid/LinkInfoRecord.h"
#include "grid/LinkShapeRecord.h"
#include "grid/NodeCoordsRecord.h"
#include "grid/ShapePointRecord.h"
#include "tools/mapset/MapSetFiles.h"

namespace {

constexpr uint32_t kLatticeSide = 22;                                     // nodes per side of a grid
constexpr uint32_t kLinksPerGrid = 2 * kLatticeSide * (kLatticeSide - 1); // 924
constexpr uint32_t kShapePointsPerLink = 2;
constexpr int32_t kNodeSpacing = 900;      // micro-degrees
constexpr uint64_t kBudgetSlack = 1 << 20; // bytes beyond the blobs in the warm budget
constexpr int kRawWindowBits = -15;
constexpr uint32_t kBlockHeader = 6;

std::vector<uint8_t> LatticeGrid(uint32_t gridId) {
    GridBlobBuilder b(gridId);
    for (uint32_t y = 0; y < kLatticeSide; ++y)
        for (uint32_t x = 0; x < kLatticeSide; ++x) {
            NodeCoordsRecord n{};
            n.x = int32_t(x) * kNodeSpacing + int32_t(gridId % 997);
            n.y = int32_t(y) * kNodeSpacing;
            n.nodeKey = uint16_t(y * kLatticeSide + x);
            b.Append(n);
        }
    uint32_t link = 0;
    for (uint32_t y = 0; y < kLatticeSide; ++y)
        for (uint32_t x = 0; x < kLatticeSide; ++x)
            for (int dir = 0; dir < 2; ++dir) {
                if ((dir == 0 && x + 1 == kLatticeSide) || (dir == 1 && y + 1 == kLatticeSide)) continue;
                const uint32_t from = y * kLatticeSide + x;
                LinkBaseRecord base{};
                base.fromNode = uint16_t(from);
                base.toNode = uint16_t(dir == 0 ? from + 1 : from + kLatticeSide);
                base.kind = uint8_t((1 + (x + y) % 6) << 4);
                b.Append(base);
                LinkInfoRecord info{};
                info.firstName = uint16_t(link % 64);
                info.nameCount = 1;
                info.length = 560 + (link * 37) % 90;
                b.Append(info);
                LinkAngleRecord angle{};
                angle.fromHeading = uint8_t(dir == 0 ? 64 : 0);
                angle.toHeading = uint8_t(dir == 0 ? 64 : 0);
                b.Append(angle);
                LinkShapeRecord shape{};
                shape.link = uint16_t(link);
                shape.pointCount = kShapePointsPerLink;
                shape.firstPoint = int32_t(link * kShapePointsPerLink);
                b.Append(shape);
                for (uint32_t p = 0; p < kShapePointsPerLink; ++p) {
                    ShapePointRecord point{};
                    point.dx = int16_t(dir == 0 ? 300 : int16_t((link * 7 + p) % 11) - 5);
                    point.dy = int16_t(dir == 1 ? 300 : int16_t((link * 5 + p) % 11) - 5);
                    b.Append(point);
                }
                ++link;
            }
    std::vector<uint8_t> blob(b.BlobSize());
    b.Write(blob.data(), uint32_t(blob.size()));
    return blob;
}

// The first `count` cells of the smallest depth that has enough.
std::vector<MapSetGrid> LatticeSet(uint32_t links) {
    const uint32_t count = (links + kLinksPerGrid - 1) / kLinksPerGrid;
    int depth = 0;
    while ((uint64_t(1) << (2 * depth)) < count)
        ++depth;
    std::vector<MapSetGrid> grids;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t cell = 0;
        for (int d = 0; d < depth; ++d)
            cell |= ((i >> (2 * d)) & 3u) << (2 * d);
        grids.push_back({cell, depth, LatticeGrid(cell)});
    }
    return grids;
}

struct Block {
    uint32_t offset;
    uint32_t length;
    uint32_t size;
};

// A set stays open for the whole run: the runs of both sizes come in turn, and on several threads.
struct DataSet {
    mapbench::DataSet map; // the registry, the grid indexes and the warm grid data manager
    std::vector<uint32_t> ids;
    std::vector<Block> blocks; // of the .cgd, per grid in ids order
    uint64_t blobBytes = 0;
    uint64_t compressedBytes = 0;
    std::unique_ptr<GridDataMgr> cold;
    int fd = -1;

    ~DataSet() {
        if (fd >= 0) close(fd);
    }
};

// Made after the map sets' environment, so gone before it.
std::map<uint32_t, std::unique_ptr<DataSet>>& Sets() {
    mapbench::Env();
    static std::map<uint32_t, std::unique_ptr<DataSet>> sets;
    return sets;
}

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) |
           (uint32_t(b[at + 3]) << 24);
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::vector<uint8_t> bytes(std::filesystem::file_size(path));
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f) {
        if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
        std::fclose(f);
    }
    return bytes;
}

// Each data set has a folder of its own (opened as MapSetBench.h opens one).
DataSet& SetOf(uint32_t links) {
    // The threads of a run all ask; the first makes the set.
    static std::mutex making;
    std::lock_guard<std::mutex> one(making);
    std::map<uint32_t, std::unique_ptr<DataSet>>& sets = Sets();
    auto found = sets.find(links);
    if (found != sets.end()) return *found->second;
    auto set = std::make_unique<DataSet>();
    const std::string name = "set" + std::to_string(links);
    const std::string host = mapbench::Env().device + "/" + name + "/NA/data/";
    const std::vector<MapSetGrid> grids = LatticeSet(links);
    MapSetFilesReport report;
    if (WriteMapSet(mapbench::Env().device + "/" + name, grids, MapSetFileOptions{}, &report) !=
        MapSetResult::kOk)
        std::abort();
    set->compressedBytes = report.compressedBytes;
    for (const MapSetGrid& g : grids) {
        set->ids.push_back(g.gridId);
        set->blobBytes += g.blob.size();
    }
    // A budget that holds every grid, and the bucket count that goes with it.
    set->map.folder = "\\" + name + "\\NA\\data\\";
    set->map.cacheBytes = set->blobBytes + kBudgetSlack;
    set->map.Open(*mapbench::Env().store);
    set->cold = set->map.NewManager();
    const std::vector<uint8_t> index = ReadAll(host + "00000000.cix");
    for (uint32_t id : set->ids) {
        const uint32_t k = uint32_t(set->map.indexes->FindGrid(id));
        set->blocks.push_back(
            {U32(index, k * 8), U32(index, k * 8 + 8) - U32(index, k * 8), U32(index, k * 8 + 4)});
    }
    set->fd = open((host + "00000000.cgd").c_str(), O_RDONLY);
    set->map.Load(set->ids);
    DataSet& result = *set;
    sets[links] = std::move(set);
    return result;
}

// Grids per second of each run, for the ratios printed at the end.
std::map<std::string, double>& Rates() {
    static std::map<std::string, double> rates;
    return rates;
}

void Record(benchmark::State& state, uint64_t grids) {
    state.SetItemsProcessed(int64_t(grids));
    state.counters["grids/s"] = benchmark::Counter(double(grids), benchmark::Counter::kIsRate);
}

// The slice of the grids a thread reads.
std::pair<size_t, size_t> Slice(const benchmark::State& state, size_t count) {
    const size_t per = (count + size_t(state.threads()) - 1) / size_t(state.threads());
    const size_t first = per * size_t(state.thread_index());
    return {std::min(first, count), std::min(first + per, count)};
}

void BM_GetGridHeaderCold(benchmark::State& state) {
    DataSet& set = SetOf(uint32_t(state.range(0)));
    auto [first, last] = Slice(state, set.ids.size());
    uint64_t grids = 0;
    for (auto _ : state) {
        // No cache: every fetch locates, reads and inflates its grid.
        for (size_t i = first; i < last; ++i) {
            GridRef ref;
            benchmark::DoNotOptimize(GetGridHeader(set.cold.get(), set.ids[i], ref, true, false));
        }
        grids += last - first;
    }
    Record(state, grids);
}

size_t Gcd(size_t a, size_t b) {
    while (b) {
        const size_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

void BM_GetGridHeaderWarm(benchmark::State& state) {
    DataSet& set = SetOf(uint32_t(state.range(0)));
    uint64_t grids = 0;
    const size_t count = set.ids.size();
    // Each thread walks all grids with a step of its own, as readers of different areas do: they meet
    // on a grid now and then but never move in step.
    size_t step = 1 + 6 * size_t(state.thread_index());
    while (Gcd(step, count) != 1)
        ++step;
    size_t at = count * size_t(state.thread_index()) / size_t(state.threads());
    for (auto _ : state) {
        GridRef ref;
        benchmark::DoNotOptimize(GetGridHeader(set.map.manager.get(), set.ids[at], ref, false, false));
        at += step;
        if (at >= count) at -= count;
        ++grids;
    }
    Record(state, grids);
}

// Each thread reads a part of the grids of its own (readers of different areas).
void BM_GetGridHeaderWarmOwnGrids(benchmark::State& state) {
    DataSet& set = SetOf(uint32_t(state.range(0)));
    auto [first, last] = Slice(state, set.ids.size());
    size_t at = first;
    uint64_t grids = 0;
    for (auto _ : state) {
        GridRef ref;
        benchmark::DoNotOptimize(GetGridHeader(set.map.manager.get(), set.ids[at], ref, false, false));
        if (++at == last) at = first;
        ++grids;
    }
    Record(state, grids);
}

void BM_ZlibReadAndInflate(benchmark::State& state) {
    DataSet& set = SetOf(uint32_t(state.range(0)));
    auto [first, last] = Slice(state, set.ids.size());
    std::vector<uint8_t> in, out;
    z_stream z{};
    inflateInit2(&z, kRawWindowBits);
    uint64_t grids = 0;
    for (auto _ : state) {
        for (size_t i = first; i < last; ++i) {
            const Block& b = set.blocks[i];
            in.resize(b.length);
            out.resize(b.size);
            if (pread(set.fd, in.data(), b.length, b.offset) != ssize_t(b.length)) std::abort();
            const uint16_t method = uint16_t(in[0] | (in[1] << 8));
            if (method == 0) {
                std::memcpy(out.data(), in.data() + kBlockHeader, b.size);
            } else {
                inflateReset(&z);
                z.next_in = in.data() + kBlockHeader;
                z.avail_in = b.length - kBlockHeader;
                z.next_out = out.data();
                z.avail_out = b.size;
                if (inflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
            }
            benchmark::DoNotOptimize(out.data());
        }
        grids += last - first;
    }
    inflateEnd(&z);
    Record(state, grids);
}

// The same reads as the zlib run, decoded by our inflater: what of the cold path is the decoder's.
void BM_OurReadAndInflate(benchmark::State& state) {
    DataSet& set = SetOf(uint32_t(state.range(0)));
    auto [first, last] = Slice(state, set.ids.size());
    std::vector<uint8_t> in, out;
    uint64_t grids = 0;
    for (auto _ : state) {
        for (size_t i = first; i < last; ++i) {
            const Block& b = set.blocks[i];
            in.resize(b.length);
            out.resize(b.size);
            if (pread(set.fd, in.data(), b.length, b.offset) != ssize_t(b.length)) std::abort();
            if (GridDataFiles::DecodeBlock(out.data(), b.size, in.data(), b.length, false) != 0) std::abort();
            benchmark::DoNotOptimize(out.data());
        }
        grids += last - first;
    }
    Record(state, grids);
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(100000)->Arg(1000000)->UseRealTime()->Threads(1)->Threads(4);
}

BENCHMARK(BM_GetGridHeaderCold)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibReadAndInflate)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OurReadAndInflate)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetGridHeaderWarm)->Apply(Sizes);
BENCHMARK(BM_GetGridHeaderWarmOwnGrids)->Apply(Sizes);

// Keeps the grids/s of every run to print the ratios.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto c = run.counters.find("grids/s");
            if (c != run.counters.end()) Rates()[run.benchmark_name()] = c->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

double RateOf(const std::string& name, uint32_t links, int threads) {
    const std::string key =
        name + "/" + std::to_string(links) + "/real_time/threads:" + std::to_string(threads);
    auto it = Rates().find(key);
    return it == Rates().end() ? 0 : it->second;
}

void PrintRatios() {
    for (uint32_t links : {100000u, 1000000u}) {
        auto found = Sets().find(links);
        if (found == Sets().end()) continue;
        const DataSet& set = *found->second;
        std::printf("\n%u links: %zu grids, %.1f MB of blobs, %.1f MB compressed\n", links, set.ids.size(),
                    double(set.blobBytes) / 1e6, double(set.compressedBytes) / 1e6);
        for (int threads : {1, 4}) {
            const double cold = RateOf("BM_GetGridHeaderCold", links, threads);
            const double zlib = RateOf("BM_ZlibReadAndInflate", links, threads);
            const double decoder = RateOf("BM_OurReadAndInflate", links, threads);
            const double warm = RateOf("BM_GetGridHeaderWarm", links, threads);
            const double own = RateOf("BM_GetGridHeaderWarmOwnGrids", links, threads);
            std::printf(
                "  %d thread(s): cold %.0f grids/s, zlib %.0f grids/s (our time / zlib's %.2f); warm %.0f "
                "grids/s (%.1f ns a fetch a thread), own grids %.0f grids/s\n",
                threads, cold, zlib, cold > 0 ? zlib / cold : 0, warm, warm > 0 ? 1e9 * threads / warm : 0,
                own);
            std::printf(
                "    the same reads through our inflater alone: %.0f grids/s (its time / zlib's %.2f)\n",
                decoder, decoder > 0 ? zlib / decoder : 0);
            if (links == 1000000u && threads == 4)
                bench::PrintGoal("grid fetch, 10^6 links, 4 threads, cold / zlib read and inflate",
                                 cold > 0 ? zlib / cold : 0, bench::Goal::kAtMost, 1.0, " x");
        }
        auto scale = [&](const char* name) {
            const double one = RateOf(name, links, 1), four = RateOf(name, links, 4);
            return one > 0 ? four / one : 0;
        };
        std::printf("  4 threads over 1: cold %.2fx, zlib %.2fx, warm %.2fx, warm own grids %.2fx\n",
                    scale("BM_GetGridHeaderCold"), scale("BM_ZlibReadAndInflate"),
                    scale("BM_GetGridHeaderWarm"), scale("BM_GetGridHeaderWarmOwnGrids"));
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios();
    benchmark::Shutdown();
    return 0;
}

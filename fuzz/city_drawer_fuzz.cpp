// The town layer reads city files from the data medium, which may be damaged or forged: the input is cut
// into every file the drawer reads (the cell indexes, the level-1 record list, the records, the names,
// the large-city list, postcodes and counties) and drawn at several zoom levels over cells the input
// names; then hit records of any content are tapped, marked and turned into stops. Nothing may read
// outside the bytes really there, and every frame and query must end.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/DataFileRegistry.h"
#include "fuzz/FuzzDataFiles.h"
#include "map/CityDrawer.h"
#include "map/LabelGrid.h"
#include "map/MapContext.h"
#include "map/MapView.h"

namespace {

constexpr int32_t kX = 7427700;
constexpr int32_t kY = 43739300;
constexpr int32_t kScreenW = 320, kScreenH = 240;
constexpr uint32_t kCells = 4;

// Cells 0x101.. at positions 0.., both levels; no images beyond a fixed size, no fonts.
class FuzzCities final : public CityDrawer {
public:
    using CityDrawer::CityDrawer;
    CDynArray<uint32_t> grids;

protected:
    ImageRef* FindImage(const char*) override { return nullptr; }
    int32_t ScaleX(int32_t length) override { return length; }
    int32_t ScaleY(int32_t length) override { return length; }
    int32_t LookUpStyle(MapContext*, const char*, int8_t* fontSize) override {
        *fontSize = 10;
        return 1;
    }
    void PaintIcon(MapContext*, RectPoint, ImageRef*) override {}
    void PaintLabel(MapContext*, RectPoint, uint32_t, const CityItem& item, int32_t) override {
        volatile char sink = 0;
        for (uint32_t i = 0; i < item.nameBytes && i < CityItem::kNameBytes; ++i)
            sink = char(sink + item.name[i]);
    }
    const CDynArray<uint32_t>& ViewGrids() override { return grids; }
    void GridsInRect(uint32_t levelBits, const Rect&, CDynArray<uint32_t>& out) override {
        out.SetCount(0);
        for (uint32_t i = 0; i < kCells; ++i)
            out.Append(levelBits | (0x101 + i));
    }
    int32_t GridPosition(uint32_t gridId) override {
        const uint32_t k = (gridId & 0x0FFFFFFF) - 0x101;
        return k < kCells ? int32_t(k) : -1;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = fuzzdata::Setup("city-drawer-fuzz");
    (void)ready;
    std::vector<fuzzdata::File> files = {{"hits"},        {"cities.inx"},  {"citiesb.inx"}, {"citiesb.gst"},
                                         {"cities.dat"},  {"cities.cni"},  {"cities.nms"},  {"citiesl.map"},
                                         {"citiesl.cni"}, {"citiesl.nms"}, {"cities.zst"},  {"counties.cni"},
                                         {"counties.nms"}};
    if (!fuzzdata::CutInput(data, size, files)) return 0;
    DataFileRegistry registry(fuzzdata::MakeStream, &files);
    const int32_t ids[] = {0,
                           CityDrawer::kLevel0IndexFile,
                           CityDrawer::kLevel1IndexFile,
                           CityDrawer::kLevel1ListFile,
                           CityFiles::kCitiesFile,
                           CityFiles::kIndexFile,
                           CityFiles::kNamesFile,
                           CityDrawer::kLargeMapFile,
                           CityDrawer::kLargeIndexFile,
                           CityDrawer::kLargeNamesFile,
                           CityDrawer::kPostcodesFile,
                           CountyFiles::kCountyIndexFile,
                           CountyFiles::kCountyNamesFile};
    for (size_t i = 1; i < files.size(); ++i)
        registry.Register(ids[i], "", files[i].name);

    MapView view{MapViewSettings{}};
    MapContext2D context(&view);
    LabelGrid grid;
    CityDrawerSources sources;
    sources.registry = &registry;
    FuzzCities drawer(sources);
    drawer.SetView(&view);
    drawer.SetLabelGrid(&grid);
    const fuzzdata::File& hits = files[0];
    const uint32_t first = fuzzdata::Word(hits.data, hits.size, 0);
    // Level-0 cells in view, level-1 ones, and none (the large-city list far out).
    const uint32_t views[] = {0x101, 0x40000101, 0xFFFFFFFF};
    const int32_t widths[] = {3000, 24000, 400000, 40000000};
    for (int32_t width : widths) {
        for (uint32_t v : views) {
            drawer.grids.SetCount(0);
            if (v != 0xFFFFFFFF || (first & 1)) drawer.grids.Append(v);
            view.SetScreenRect(Rect{0, 0, kScreenW, kScreenH}, false);
            view.SetExtent(Rect{kX - width / 2, kY - width * 3 / 8, kX + width / 2, kY + width * 3 / 8});
            const Rect screen{0, 0, kScreenW, kScreenH};
            context.UpdateWorldBounds(&screen);
            grid.Reset(screen);
            drawer.SetMarkingMode((first & 2) != 0);
            drawer.LoadResources(&context);
            drawer.BeginDraw();
            drawer.PrepareDraw(&context);
            drawer.Draw(&context);
            // Hit records of any content: the words from the input.
            for (size_t at = 0; at + 28 <= hits.size && at < 28 * 8; at += 28) {
                MapHitInfo hit{};
                for (int w = 0; w < 7; ++w)
                    hit.words[w] = fuzzdata::Word(hits.data, hits.size, at + 4 * size_t(w));
                StopRecord stop{};
                drawer.GetCityStop(&hit, &stop);
                drawer.SetCityMark(&hit, uint8_t(hit.words[3]));
                drawer.LabelFlag(&hit);
                MapHitInfo tap{};
                drawer.HitTest(RectPoint{int32_t(hit.words[4] % 400) - 40, int32_t(hit.words[5] % 300) - 30},
                               &tap, hit.words[6]);
            }
            drawer.EstimateCacheBytes();
        }
    }
    drawer.FreeCaches();
    return 0;
}

// One frame of the road network drawer over Monaco beside Cairo drawing the same roads. The view is
// at zoom 12 (street level), 10 and 8 (maprender's mapping of zoom to extent), flat and pitched 30
// degrees, at 480x272 and 800x480, with the link cache warm; ours is the whole frame (the view's
// drawing cycle: grids synced, laid out, the passes drawn into an RGB565 surface). Cairo (image
// surface RGB16_565, antialiasing off, same process) strokes the polylines and fills the ribbon
// quads our frame drew, with the same widths and colours: flat, the world points through the view's
// projection set as Cairo's matrix; pitched, where the projection is no affine map, the projected
// points. It prints `frame/cairo ratio = <x>` per case (goal: at most 1.5) and the cold-cache frame
// time apart. A pitched case whose frame draws nothing gives Cairo nothing to do: its ratio means
// nothing.
//
// OpenStreetMap data (c) OpenStreetMap contributors, Open Database License 1.0.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ImportedSetBench.h"
#include "MapSetBench.h"
#include "dqorutil/CHeap.h"
#include "grfxengine/DisplaySurface.h"
#include "grfxengine/StyleSheet.h"
#include "grfxengine/displaylib/DlDevice.h"
#include "map/LinkCache.h"
#include "map/MapContext.h"
#include "map/MapView.h"
#include "map/NetworkDrawer.h"
#include "tools/stylesheet/StyleSheetText.h"

namespace {

constexpr GeoPoint kCentre{7424600, 43738400};
constexpr int32_t kStreetHalfWidth = 3000; // micro-degrees at detail 12, doubled per step out

struct Stroke {
    uint32_t colour;
    int32_t width;
    bool subpixel;
    std::vector<GeoPoint> points; // screen (or 1/64 pixel)
    bool fill = false;
};

// Draws as the program does and keeps what it drew.
class KeepingPainter : public RoadPainter {
public:
    void SelectForLink(MapContext* c, int32_t style, uint8_t flags) override {
        RoadPainter::SelectForLink(c, style, flags);
        Take(c);
    }
    void SelectWithWidth(MapContext* c, int32_t style, int32_t width) override {
        RoadPainter::SelectWithWidth(c, style, width);
        Take(c);
    }
    void Polyline(MapContext* c, const GeoPoint* p, uint32_t n) override {
        RoadPainter::Polyline(c, p, n);
        if (keep) strokes.push_back({m_colour, m_width, false, {p, p + n}});
    }
    void FillPolygon(MapContext* c, const GeoPoint* p, uint32_t n) override {
        RoadPainter::FillPolygon(c, p, n);
        if (keep) strokes.push_back({m_colour, m_width, false, {p, p + n}, true});
    }
    void Line26(MapContext* c, const GeoPoint* p, uint32_t n) override {
        RoadPainter::Line26(c, p, n);
        if (keep) strokes.push_back({m_colour, m_width, true, {p, p + n}});
    }
    bool keep = false;
    std::vector<Stroke> strokes;

private:
    void Take(MapContext* c) {
        m_colour = c->Style().lineColour;
        m_width = c->Style().lineWidth;
    }
    uint32_t m_colour = 0;
    int32_t m_width = 1;
};

struct Rig {
    DlContext display;
    std::unique_ptr<LinkCache> cache;
    StyleTable* table = nullptr;
    StyleIndex* index = nullptr;
    KeepingPainter painter;
    std::unique_ptr<MapView> view;
    NetworkDrawer* drawer = nullptr;
};

Rig* g_rig = nullptr;

MapDrawer* MakeDrawer(void* ctx, const char* type, const char*) {
    Rig& rig = *static_cast<Rig*>(ctx);
    if (type == nullptr) {
        MapDrawer* root = HeapNew<MapDrawer>();
        root->AddRef();
        return root;
    }
    if (std::string(type) != NetworkDrawer::kName) return nullptr;
    NetworkDrawerSources s;
    s.cache = rig.cache.get();
    s.roadWidth3D = 12;
    s.threeDAs2D = 3;
    s.painter = &rig.painter;
    s.useSmoother = false;
    s.imageSize = [](const char*, int32_t* w, int32_t* h) {
        *w = 480;
        *h = 40;
        return true;
    };
    auto* d = HeapNew<NetworkDrawer>(s);
    d->AddRef();
    rig.drawer = d;
    return d;
}

Surface* MakeSurface(void* ctx, int32_t w, int32_t h) {
    Surface* s = DisplaySurface565::New(&static_cast<Rig*>(ctx)->display);
    if (s && w > 0 && h > 0) s->Create(0, w, h);
    return s;
}

std::unique_ptr<Rig> MakeRig(mapbench::DataSet& set, int32_t w, int32_t h, int zoom, double pitch, std::string* error) {
    auto rig = std::make_unique<Rig>();
    DlOpenOffscreen(rig->display, w, h);
    std::ifstream in(std::string(TROVELA_SOURCE_DIR) + "/content/styles/international.txt");
    std::stringstream text;
    text << in.rdbuf();
    std::string sheet;
    if (!stylesheet::Compile(text.str(), &sheet, error)) return nullptr;
    rig->table = StyleTable::FromBytes("international", reinterpret_cast<const uint8_t*>(sheet.data()), sheet.size(),
                                       StyleScaling{});
    rig->index = StyleIndex::Create(*rig->table);
    rig->cache = std::make_unique<LinkCache>(int64_t(64) << 20);
    LinkCacheSources links;
    links.manager = set.manager.get();
    links.indexes = set.indexes.get();
    links.useModuleDefaults = false;
    rig->cache->SetSources(links);
    GetConfigStore()->SetInt("user\\BenchMap\\Network", "Order", 1);
    rig->view = std::make_unique<MapView>(MapViewSettings{});
    MapDrawSources s;
    s.ctx = rig.get();
    s.makeSurface = &MakeSurface;
    s.makeDrawer = &MakeDrawer;
    s.lockLinks = [](void* ctx, bool lock) {
        LinkCache& c = *static_cast<Rig*>(ctx)->cache;
        lock ? c.Lock() : c.Unlock();
    };
    s.globalStyle = [](void* ctx, StyleTable** t, StyleIndex** i) {
        *t = static_cast<Rig*>(ctx)->table;
        *i = static_cast<Rig*>(ctx)->index;
    };
    s.ticks = [](void*) { return uint32_t(0); };
    rig->view->SetDrawSources(s);
    rig->view->SetGridIndexes(set.indexes.get());
    rig->view->LoadConfig("user\\BenchMap");
    rig->view->SetScreenRect(Rect{0, 0, w, h}, false);
    const int32_t half = kStreetHalfWidth << (12 - zoom), halfH = int32_t(int64_t(half) * h / w);
    rig->view->SetExtent(Rect{kCentre.x - half, kCentre.y - halfH, kCentre.x + half, kCentre.y + halfH});
    if (pitch > 0) rig->view->SetPerspective(pitch);
    if (rig->drawer) rig->drawer->LoadResources(nullptr);
    return rig;
}

void Frame(Rig& rig) {
    rig.view->SetRedraw();
    rig.view->Render(true, false);
}

std::map<std::string, double>& Times() {
    static std::map<std::string, double> t;
    return t;
}

std::string Name(int32_t w, int32_t h, int zoom, double pitch) {
    char s[64];
    std::snprintf(s, sizeof s, "%dx%d zoom %d %s", int(w), int(h), zoom, pitch > 0 ? "pitched 30" : "flat");
    return s;
}

mapbench::DataSet* Monaco(std::string* error) {
    return mapbench::Serve("monaco", [&] { return mapbench::ImportMonaco("monaco", error); });
}

// The case's rig over Monaco, or null with the benchmark skipped.
std::unique_ptr<Rig> CaseRig(benchmark::State& state, int32_t* w, int32_t* h, int* zoom, double* pitch) {
    *w = int32_t(state.range(0));
    *h = int32_t(state.range(1));
    *zoom = int(state.range(2));
    *pitch = state.range(3) ? 30.0 : 0.0;
    std::string error;
    mapbench::DataSet* set = Monaco(&error);
    std::unique_ptr<Rig> rig;
    if (set) {
        mapbench::Env().serving = set;
        rig = MakeRig(*set, *w, *h, *zoom, *pitch, &error);
    }
    if (!rig) state.SkipWithError(error.c_str());
    return rig;
}

void BM_Frame(benchmark::State& state) {
    int32_t w, h;
    int zoom;
    double pitch;
    auto rig = CaseRig(state, &w, &h, &zoom, &pitch);
    if (!rig) return;
    // Cold: the first frame builds the grids.
    const auto cold0 = std::chrono::steady_clock::now();
    Frame(*rig);
    const double cold = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - cold0).count();
    for (auto _ : state) Frame(*rig);
    state.counters["links"] = rig->cache->LinkTotal();
    state.counters["cold ms"] = cold;
    Times()["cold " + Name(w, h, zoom, pitch)] = cold;
}

void BM_Cairo(benchmark::State& state) {
    int32_t w, h;
    int zoom;
    double pitch;
    auto rig = CaseRig(state, &w, &h, &zoom, &pitch);
    if (!rig) return;
    Frame(*rig);
    rig->painter.keep = true;
    Frame(*rig);
    MapView& view = *rig->view;
    // Flat: the world points and the view's affine map from three projected points.
    const bool affine = pitch == 0;
    struct Path {
        double r, g, b, width;
        std::vector<std::pair<double, double>> points;
        bool fill;
    };
    std::vector<Path> paths;
    for (const Stroke& s : rig->painter.strokes) {
        Path p{(s.colour & 0xFF) / 255.0, ((s.colour >> 8) & 0xFF) / 255.0, ((s.colour >> 16) & 0xFF) / 255.0,
               double(s.width < 1 ? 1 : s.width), {}, s.fill};
        for (const GeoPoint& q : s.points) {
            if (s.subpixel)
                p.points.push_back({q.x / 64.0, q.y / 64.0});
            else if (affine && !s.fill) {
                GeoPoint world;
                view.ScreenToWorld(&q, &world, 1);
                p.points.push_back({double(world.x), double(world.y)});
            } else {
                p.points.push_back({double(q.x), double(q.y)});
            }
        }
        if (s.subpixel && affine) continue; // flat frames have no sub-pixel strokes
        paths.push_back(std::move(p));
    }
    cairo_matrix_t matrix;
    cairo_matrix_init_identity(&matrix);
    if (affine) {
        const GeoPoint world[3] = {kCentre, {kCentre.x + 1000, kCentre.y}, {kCentre.x, kCentre.y + 1000}};
        GeoPoint screen[3];
        view.WorldToScreen2D(world, screen, 3);
        const double xx = (screen[1].x - screen[0].x) / 1000.0, yx = (screen[1].y - screen[0].y) / 1000.0;
        const double xy = (screen[2].x - screen[0].x) / 1000.0, yy = (screen[2].y - screen[0].y) / 1000.0;
        cairo_matrix_init(&matrix, xx, yx, xy, yy, screen[0].x - xx * kCentre.x - xy * kCentre.y,
                          screen[0].y - yx * kCentre.x - yy * kCentre.y);
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB16_565, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (auto _ : state) {
        for (const Path& p : paths) {
            if (p.points.size() < 2) continue;
            cairo_set_source_rgb(cr, p.r, p.g, p.b);
            cairo_set_matrix(cr, &matrix);
            for (size_t i = 0; i < p.points.size(); ++i)
                (i ? cairo_line_to : cairo_move_to)(cr, p.points[i].first, p.points[i].second);
            cairo_identity_matrix(cr);
            if (p.fill) {
                cairo_fill(cr);
                continue;
            }
            cairo_set_line_width(cr, p.width);
            cairo_stroke(cr);
        }
        cairo_surface_flush(surface);
    }
    state.counters["strokes"] = double(paths.size());
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

void Cases(benchmark::internal::Benchmark* b) {
    for (auto [w, h] : {std::pair{480, 272}, std::pair{800, 480}})
        for (int zoom : {8, 10, 12})
            for (int pitched : {0, 1}) b->Args({w, h, zoom, pitched});
}

BENCHMARK(BM_Frame)->Apply(Cases)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cairo)->Apply(Cases)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& [name, t] : reporter.times) {
        if (name.rfind("BM_Frame/", 0) != 0) continue;
        const std::string args = name.substr(9);
        auto cairo = reporter.times.find("BM_Cairo/" + args);
        if (cairo == reporter.times.end() || cairo->second <= 0) continue;
        std::printf("%s: frame/cairo ratio = %.2f\n", args.c_str(), t / cairo->second);
    }
    for (const auto& [name, ms] : Times()) std::printf("%s: %.2f ms\n", name.c_str(), ms);
    benchmark::Shutdown();
    return 0;
}

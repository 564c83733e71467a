// One frame of the road network drawer over Monaco beside Cairo drawing the same roads. The view is
// at zoom 12 (street level), 10 and 8 (maprender's mapping of zoom to extent), flat and pitched (the
// view's perspective value 8, the configured 3D maps' value, and 30), at 480x272 and 800x480, with the
// link cache warm; pitched, Monaco's centre is placed where the driving map keeps the vehicle in 3D,
// as maprender places it; ours is the whole frame (the view's
// drawing cycle: grids synced, laid out, the passes drawn into an RGB565 surface). Cairo (image
// surface RGB16_565, antialiasing off, same process) strokes the polylines and fills the ribbon
// quads our frame drew, with the same widths and colours: flat, the world points through the view's
// projection set as Cairo's matrix; pitched, where the projection is no affine map, the projected
// points; the round joints between ribbon pieces are filled ellipses there too. It prints
// `frame/cairo ratio = <x>` per case (goal: at most 1.5), said beside it that Cairo's strokes are
// pre-culled and drawn without antialiasing and without a present, and the cold-cache frame time
// apart. A case whose frame draws in under 0.2 ms (a pitched case that draws nothing) gives no ratio.
// The overlay cases add the street names, route shields, one-way arrows and no-turn signs to the frame;
// Cairo then also writes the same texts along the same segments (cairo-ft, the same DejaVu face and
// size), the arrows' and signs' strokes our frame drew and each shield's outline box and text:
// `frame+labels/cairo ratio = <x>` (goal: at most 1.5).
// The marks cases make the routed trip the current one and a truck (4.5 m, 12 t, 16 m) at zoom 10 and
// 12, flat and pitched 8: the frame holds the route, its distance marks and the truck's signs and
// highlighted roads; Cairo adds to the route case's drawing the marks' discs, the highlighted links'
// strokes and the signs' pictures: `frame+marks/cairo ratio = <x>` (goal: at most 1.5).
//
// OpenStreetMap data (c) OpenStreetMap contributors, Open Database License 1.0.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <chrono>
#include <functional>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <cmath>
#include <cstring>

#include "ImportedSetBench.h"
#include "MapSetBench.h"
#include "PairedRatios.h"
#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CWideString.h"
#include "grfxengine/DisplaySurface.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "grfxengine/ImageRef.h"
#include "grfxengine/StyleSheet.h"
#include "grfxengine/displaylib/DlDevice.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "guidance/GuidanceMapDrawers.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceState.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "link/LinkShape.h"
#include "map/ArrowDrawer.h"
#include "map/AvoidFavorDrawer.h"
#include "map/BackgroundDrawer.h"
#include "map/ChevronDrawer.h"
#include "map/CityDrawer.h"
#include "map/DistMarkerDrawer.h"
#include "map/LinkCache.h"
#include "map/LinkLabelDrawer.h"
#include "map/LinkSignDrawer.h"
#include "map/MapContext.h"
#include "map/MapControl.h"
#include "map/MapInstance.h"
#include "map/MapModule.h"
#include "map/MapView.h"
#include "map/NetworkDrawer.h"
#include "map/PlaceDrawer.h"
#include "map/PolygonDrawer.h"
#include "map/RouteDrawer.h"
#include "map/RouteShield.h"
#include "map/ShieldDrawer.h"
#include "platform/display/Panel.h"
#include "platform/fs/DeviceFiles.h"
#include "platform/window/Screen.h"
#include "platform/window/Window.h"
#include "poi/POISetManager.h"
#include "tools/dataset/ToolDataSet.h"
#include "tools/dataset/ToolTripSet.h"
#include "tools/mapsteps/MapToolSetup.h"
#include "tools/stylesheet/StyleSheetText.h"
#include "trip/AvoidFavorStore.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/TripOptions.h"
#include "trip/directions/Maneuver.h"
#include "trip/directions/ManeuverList.h"
#include "trip/directions/TripDirections.h"
#include <filesystem>

namespace {

constexpr GeoPoint kCentre{7424600, 43738400};
constexpr int32_t kStreetHalfWidth = 3000; // micro-degrees at detail 12, doubled per step out
constexpr int32_t kVehicleRow = 45;        // 64ths of the height: the driving map's 3D vehicle row

struct Stroke {
    uint32_t colour;
    int32_t width;
    bool subpixel;
    std::vector<GeoPoint> points; // screen (or 1/64 pixel); a joint: its box's corners in 1/64 pixel
    bool fill = false;
    bool joint = false;
    uint32_t fillColour = 0;
    bool scratch = false; // drawn into the context's scratch surface (the route's translucent pass)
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
        if (keep) Keep(c, {m_colour, m_width, false, {p, p + n}});
    }
    void FillPolygon(MapContext* c, const GeoPoint* p, uint32_t n) override {
        RoadPainter::FillPolygon(c, p, n);
        if (keep) Keep(c, {m_colour, m_width, false, {p, p + n}, true});
    }
    void Line26(MapContext* c, const GeoPoint* p, uint32_t n) override {
        RoadPainter::Line26(c, p, n);
        if (keep) Keep(c, {m_colour, m_width, true, {p, p + n}});
    }
    // The round joint's box as the map context works it out: the four points half the width away
    // across and along the heading, projected, widened by half the pen; tiny joints are skipped.
    void Joint(MapContext* c, GeoPoint at, int32_t half, int32_t pen) override {
        RoadPainter::Joint(c, at, half, pen);
        if (!keep || view == nullptr) return;
        const int64_t cs = view->HeadingCos1024(), sn = view->HeadingSin1024(), yf = view->YFactor1024();
        const int64_t offsets[4][2] = {{cs, -sn}, {sn, cs}, {-cs, sn}, {-sn, -cs}};
        GeoPoint corners[4], p[4];
        for (int i = 0; i < 4; ++i)
            corners[i] = {int32_t(at.x + offsets[i][0] * half / 1024),
                          int32_t(at.y + offsets[i][1] * half / 1024 * yf / 1024)};
        view->WorldToScreenSubpixel(corners, p, 4);
        const int64_t d = int64_t(p[2].x) - p[0].x;
        if (((d * d) & ~int64_t(63)) < 12288) return;
        const int32_t m = pen * 32;
        const int32_t l1 = p[2].x - m, l2 = p[0].x + m, t1 = p[1].y - m, t2 = p[3].y + m;
        Stroke joint{m_colour, m_width, true, {{std::min(l1, l2), std::min(t1, t2)}, {std::max(l1, l2), std::max(t1, t2)}}};
        joint.joint = true;
        joint.fillColour = m_fill;
        Keep(c, joint);
    }
    bool keep = false;
    std::vector<Stroke> strokes;
    const MapView* view = nullptr;

private:
    // The route's strokes take their pen from the context: it selects no link style.
    void Keep(MapContext* c, Stroke s) {
        if (c->Target() != nullptr && c->Target() == c->Scratch()) {
            s.scratch = true;
            s.colour = c->Style().lineColour;
            s.fillColour = c->Style().fillColour;
            s.width = c->Style().lineWidth;
        }
        strokes.push_back(std::move(s));
    }
    void Take(MapContext* c) {
        m_colour = c->Style().lineColour;
        m_width = c->Style().lineWidth;
        m_fill = c->Style().fillColour;
    }
    uint32_t m_colour = 0;
    int32_t m_width = 1;
    uint32_t m_fill = 0;
};

// What both rigs hand their map alike: the link cache locked while a frame reads it, the compiled day
// sheet, and a clock that stands still (no animation moves between frames). Surfaces and drawers are
// the rig's own.
template <class R>
MapDrawSources RigDrawSources(R* rig) {
    MapDrawSources s;
    s.ctx = rig;
    s.lockLinks = [](void* ctx, bool lock) {
        LinkCache& c = *static_cast<R*>(ctx)->cache;
        lock ? c.Lock() : c.Unlock();
    };
    s.globalStyle = [](void* ctx, StyleTable** t, StyleIndex** i) {
        *t = static_cast<R*>(ctx)->table;
        *i = static_cast<R*>(ctx)->index;
    };
    s.ticks = [](void*) { return uint32_t(0); };
    return s;
}

// The day sheet compiled into the rig's table and index; false with the message when it is not.
template <class R>
bool LoadDaySheet(R* rig, std::string* error) {
    std::string text, sheet;
    if (!ReadWholeFile(std::string(TROVELA_SOURCE_DIR) + "/content/styles/international.txt", &text))
        return *error = "the day sheet is unreadable", false;
    if (!stylesheet::Compile(text, &sheet, error)) return false;
    rig->table = StyleTable::FromBytes("international", reinterpret_cast<const uint8_t*>(sheet.data()), sheet.size(),
                                       StyleScaling{});
    rig->index = rig->table ? StyleIndex::Create(*rig->table) : nullptr;
    return true;
}

// The view about a point at a street zoom level (12 the nearest), tilted by pitch with the point on
// the vehicle's row as the driving view holds it.
void PlaceView(MapView& view, GeoPoint at, int32_t w, int32_t h, int zoom, double pitch) {
    const int32_t half = kStreetHalfWidth << (12 - zoom), halfH = int32_t(int64_t(half) * h / w);
    view.SetExtent(Rect{at.x - half, at.y - halfH, at.x + half, at.y + halfH});
    if (pitch > 0) {
        view.SetPerspective(pitch);
        view.MoveScreenPointTo(at, GeoPoint{w / 2, h * kVehicleRow / 64});
    }
}

// The benchmark's network drawer over the rig's cache and painter: no smoothing, and every named image
// the size of the sky strip. Counted once for its caller.
NetworkDrawer* NewBenchNetworkDrawer(LinkCache* cache, RoadPainter* painter, int32_t roadWidth3D, int32_t threeDAs2D) {
    NetworkDrawerSources s;
    s.cache = cache;
    s.roadWidth3D = roadWidth3D;
    s.threeDAs2D = threeDAs2D;
    s.painter = painter;
    s.useSmoother = false;
    s.imageSize = [](const char*, int32_t* w, int32_t* h) {
        *w = 480;
        *h = 40;
        return true;
    };
    auto* d = HeapNew<NetworkDrawer>(s);
    if (d) d->AddRef();
    return d;
}

struct Rig {
    DlContext display;
    std::unique_ptr<LinkCache> cache;
    StyleTable* table = nullptr;
    StyleIndex* index = nullptr;
    KeepingPainter painter;
    std::unique_ptr<MapView> view;
    NetworkDrawer* drawer = nullptr;
    bool overlays = false; // street names, shields, arrows and signs as well

    // The view draws with the sheet, so it goes before the sheet is released.
    ~Rig() {
        view.reset();
        if (index) index->Release();
        if (table) table->Release();
    }
};

MapDrawer* MakeDrawer(void* ctx, const char* type, const char*) {
    Rig& rig = *static_cast<Rig*>(ctx);
    if (type == nullptr) {
        MapDrawer* root = HeapNew<MapDrawer>();
        root->AddRef();
        return root;
    }
    if (rig.overlays && std::string(type) == LinkLabelDrawer::kName) {
        LinkLabelSources sources;
        sources.cache = rig.cache.get();
        sources.skyHeight = 40;
        auto* d = HeapNew<LinkLabelDrawer>(sources);
        d->AddRef();
        return d;
    }
    if (rig.overlays && std::string(type) == ShieldDrawer::kName) {
        ShieldDrawerSources sources;
        sources.cache = rig.cache.get();
        auto* d = HeapNew<ShieldDrawer>(sources);
        d->AddRef();
        return d;
    }
    if (std::string(type) != NetworkDrawer::kName) return nullptr;
    NetworkDrawer* d = NewBenchNetworkDrawer(rig.cache.get(), &rig.painter, 12, 3);
    rig.drawer = d;
    return d;
}

Surface* MakeSurface(void* ctx, int32_t w, int32_t h) {
    Surface* s = DisplaySurface565::New(&static_cast<Rig*>(ctx)->display);
    if (s && w > 0 && h > 0) s->Create(0, w, h);
    return s;
}

std::unique_ptr<Rig> MakeRig(mapbench::DataSet& set, int32_t w, int32_t h, int zoom, double pitch, std::string* error,
                             bool overlays = false) {
    auto rig = std::make_unique<Rig>();
    rig->overlays = overlays;
    DlOpenOffscreen(rig->display, w, h);
    if (!LoadDaySheet(rig.get(), error)) return nullptr;
    rig->cache = std::make_unique<LinkCache>(int64_t(64) << 20);
    LinkCacheSources links;
    links.manager = set.manager.get();
    links.indexes = set.indexes.get();
    links.useModuleDefaults = false;
    rig->cache->SetSources(links);
    const char* section = overlays ? "user\\BenchMapOverlays" : "user\\BenchMap";
    GetConfigStore()->SetInt((std::string(section) + "\\Network").c_str(), "Order", 1);
    if (overlays) {
        GetConfigStore()->SetInt((std::string(section) + "\\Shield").c_str(), "Order", 2);
        GetConfigStore()->SetInt((std::string(section) + "\\LinkLabel").c_str(), "Order", 3);
        GetConfigStore()->SetInt("user\\User Settings", "DisplayTurnRestrictions", 1);
    }
    // The view's graphics context finds its fonts in the skin beside the program (the build links them).
    CWideString skin;
    skin.AssignNarrow((platform::fs::ProgramDevicePath() + "\\skin\\").c_str());
    GetConfigStore()->SetUserDirectory("SkinDir", skin);
    rig->view = std::make_unique<MapView>(MapViewSettings{});
    MapDrawSources s = RigDrawSources(rig.get());
    s.makeSurface = &MakeSurface;
    s.makeDrawer = &MakeDrawer;
    rig->view->SetDrawSources(s);
    rig->painter.view = rig->view.get();
    rig->view->SetGridIndexes(set.indexes.get());
    rig->view->LoadConfig(section);
    rig->view->SetScreenRect(Rect{0, 0, w, h}, false);
    PlaceView(*rig->view, kCentre, w, h, zoom, pitch);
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
    if (pitch > 0)
        std::snprintf(s, sizeof s, "%dx%d zoom %d pitched %g", int(w), int(h), zoom, pitch);
    else
        std::snprintf(s, sizeof s, "%dx%d zoom %d flat", int(w), int(h), zoom);
    return s;
}

mapbench::DataSet* Monaco(std::string* error) {
    return mapbench::Serve("monaco", [&] { return mapbench::ImportMonaco("monaco", error); });
}

// The case's rig over Monaco, or null with the benchmark skipped.
std::unique_ptr<Rig> CaseRig(benchmark::State& state, int32_t* w, int32_t* h, int* zoom, double* pitch,
                             bool overlays = false) {
    *w = int32_t(state.range(0));
    *h = int32_t(state.range(1));
    *zoom = int(state.range(2));
    *pitch = double(state.range(3));
    std::string error;
    mapbench::DataSet* set = Monaco(&error);
    std::unique_ptr<Rig> rig;
    if (set) {
        mapbench::Env().serving = set;
        rig = MakeRig(*set, *w, *h, *zoom, *pitch, &error, overlays);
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

// Cairo drawing what the rig's last frame drew: its strokes, then what extra draws, every iteration.
void RunCairo(benchmark::State& state, Rig* rig, int32_t w, int32_t h, double pitch,
              const std::function<void(cairo_t*)>& extra) {
    MapView& view = *rig->view;
    // Flat: the world points and the view's affine map from three projected points.
    const bool affine = pitch == 0;
    struct Path {
        double r, g, b, width;
        std::vector<std::pair<double, double>> points;
        bool fill;
        bool joint = false;
        double fr = 0, fg = 0, fb = 0; // a joint's fill; its outline is the pen's colour
        bool outline = false;
    };
    std::vector<Path> paths;
    auto channel = [](uint32_t colour, int shift) { return ((colour >> shift) & 0xFF) / 255.0; };
    for (const Stroke& s : rig->painter.strokes) {
        Path p{channel(s.colour, 0), channel(s.colour, 8), channel(s.colour, 16), double(s.width < 1 ? 1 : s.width),
               {}, s.fill};
        if (s.joint) {
            p.joint = true;
            p.fr = channel(s.fillColour, 0);
            p.fg = channel(s.fillColour, 8);
            p.fb = channel(s.fillColour, 16);
            p.outline = s.width > 0 && s.colour != s.fillColour;
            for (const GeoPoint& q : s.points) p.points.push_back({q.x / 64.0, q.y / 64.0});
            paths.push_back(std::move(p));
            continue;
        }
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
            if (p.joint) {
                // The pen's ring, then the fill inside it, as the program's joint paints them.
                const double l = p.points[0].first, t = p.points[0].second;
                const double rw = p.points[1].first - l, rh = p.points[1].second - t;
                auto ellipse = [&](double inset, double r, double g, double b) {
                    if (rw <= 2 * inset || rh <= 2 * inset) return;
                    cairo_save(cr);
                    cairo_translate(cr, l + rw / 2, t + rh / 2);
                    cairo_scale(cr, rw / 2 - inset, rh / 2 - inset);
                    cairo_arc(cr, 0, 0, 1, 0, 6.283185307179586);
                    cairo_restore(cr);
                    cairo_set_source_rgb(cr, r, g, b);
                    cairo_fill(cr);
                };
                if (p.outline) ellipse(0, p.r, p.g, p.b);
                ellipse(p.outline ? p.width : 0, p.fr, p.fg, p.fb);
                continue;
            }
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
        if (extra) extra(cr);
        cairo_surface_flush(surface);
    }
    state.counters["strokes"] = double(paths.size());
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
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
    RunCairo(state, rig.get(), w, h, pitch, nullptr);
}

// ---- the road overlays ----

void BM_FrameOverlays(benchmark::State& state) {
    int32_t w, h;
    int zoom;
    double pitch;
    auto rig = CaseRig(state, &w, &h, &zoom, &pitch, true);
    if (!rig) return;
    Frame(*rig);
    Frame(*rig);
    for (auto _ : state) Frame(*rig);
    auto* labels = dynamic_cast<LinkLabelDrawer*>(rig->view->RootDrawer()->FindChild(LinkLabelDrawer::kName));
    auto* shields = dynamic_cast<ShieldDrawer*>(rig->view->RootDrawer()->FindChild(ShieldDrawer::kName));
    state.counters["labels"] = labels ? labels->DrawnCount() : 0;
    state.counters["shields"] = shields ? shields->KeptCount() : 0;
    state.counters["arrows"] = rig->drawer ? rig->drawer->OneWayArrowCount() : 0;
    state.counters["signs"] = rig->drawer ? rig->drawer->TurnSignCount() : 0;
}

// The DejaVu face the program's skin links, for cairo-ft; null when it cannot be read.
cairo_font_face_t* DejaVuFace() {
    static cairo_font_face_t* face = [] {
        FT_Library library = nullptr;
        FT_Face ft = nullptr;
        if (FT_Init_FreeType(&library) != 0) return static_cast<cairo_font_face_t*>(nullptr);
        if (FT_New_Face(library, TROVELA_FONT_FILE, 0, &ft) != 0) return static_cast<cairo_font_face_t*>(nullptr);
        return cairo_ft_font_face_create_for_ft_face(ft, 0);
    }();
    return face;
}

void BM_CairoOverlays(benchmark::State& state) {
    int32_t w, h;
    int zoom;
    double pitch;
    auto rig = CaseRig(state, &w, &h, &zoom, &pitch, true);
    if (!rig) return;
    Frame(*rig);
    rig->painter.keep = true;
    Frame(*rig);
    // The texts along their segments, read left to right as ours are, and the shields' boxes and texts.
    struct Text {
        std::string text;
        double x0, y0, x1, y1, size;
    };
    std::vector<Text> texts;
    if (auto* labels = dynamic_cast<LinkLabelDrawer*>(rig->view->RootDrawer()->FindChild(LinkLabelDrawer::kName)))
        for (uint32_t i = 0; i < labels->DrawnCount(); ++i) {
            const LinkLabelDrawer::DrawnLabel& d = labels->Drawn(i);
            const char* t = d.text->GetNarrowText();
            Text one{t ? t : "", double(d.x0), double(d.y0), double(d.x1), double(d.y1), double(d.fontSize)};
            if (one.x1 < one.x0) {
                std::swap(one.x0, one.x1);
                std::swap(one.y0, one.y1);
            }
            texts.push_back(one);
        }
    struct Shield {
        std::string text;
        double x, y;
    };
    std::vector<Shield> shieldTexts;
    const int32_t level = std::clamp(rig->view->ZoomLevel() + rig->view->ZoomOffset(), 1, 12);
    if (auto* shields = dynamic_cast<ShieldDrawer*>(rig->view->RootDrawer()->FindChild(ShieldDrawer::kName)))
        for (uint32_t i = 0; i < shields->KeptCount(); ++i) {
            const ShieldDrawer::ShieldPlacement* p = shields->Kept(i);
            if (p->route == nullptr) continue;
            const ShieldText t = ComposeShieldText(*p->route, level);
            shieldTexts.push_back({std::string(t.text1) + t.text2, double(p->screen.x), double(p->screen.y)});
        }
    cairo_font_face_t* face = DejaVuFace();
    if (face == nullptr) {
        state.SkipWithError("DejaVuSans.ttf cannot be read");
        return;
    }
    RunCairo(state, rig.get(), w, h, pitch, [&](cairo_t* cr) {
        cairo_set_font_face(cr, face);
        cairo_set_source_rgb(cr, 0.19, 0.19, 0.19);
        for (const Text& t : texts) {
            cairo_save(cr);
            cairo_translate(cr, t.x0, t.y0);
            cairo_rotate(cr, std::atan2(t.y1 - t.y0, t.x1 - t.x0));
            cairo_set_font_size(cr, t.size);
            cairo_move_to(cr, 0, 0);
            cairo_show_text(cr, t.text.c_str());
            cairo_restore(cr);
        }
        cairo_set_font_size(cr, 11);
        for (const Shield& s : shieldTexts) {
            cairo_text_extents_t e;
            cairo_text_extents(cr, s.text.c_str(), &e);
            const double bw = e.width * 100 / 30 * 0.34, bh = e.height * 100 / 20 * 0.22;
            cairo_rectangle(cr, s.x - bw / 2, s.y - bh / 2, bw, bh);
            cairo_set_source_rgb(cr, 0.75, 0.13, 0.13);
            cairo_fill_preserve(cr);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            cairo_move_to(cr, s.x - e.width / 2, s.y + e.height / 2);
            cairo_show_text(cr, s.text.c_str());
        }
    });
    state.counters["texts"] = double(texts.size() + shieldTexts.size());
}

// Each case's frame and then its Cairo run, side by side: on the shared machine the load drifts over
// the minutes a sweep takes, and a ratio of two times taken minutes apart carries that drift.
[[maybe_unused]] const bool g_casesRegistered = [] {
    for (auto [w, h] : {std::pair{480, 272}, std::pair{800, 480}})
        for (int zoom : {8, 10, 12})
            for (int pitch : {0, 8, 30}) {
                benchmark::RegisterBenchmark("BM_Frame", BM_Frame)
                    ->Args({w, h, zoom, pitch})
                    ->Unit(benchmark::kMillisecond);
                benchmark::RegisterBenchmark("BM_Cairo", BM_Cairo)
                    ->Args({w, h, zoom, pitch})
                    ->Unit(benchmark::kMillisecond);
            }
    return true;
}();

[[maybe_unused]] const bool g_overlayCasesRegistered = [] {
    for (int zoom : {10, 12})
        for (int pitch : {0, 8}) {
            benchmark::RegisterBenchmark("BM_FrameOverlays", BM_FrameOverlays)
                ->Args({800, 480, zoom, pitch})
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("BM_CairoOverlays", BM_CairoOverlays)
                ->Args({800, 480, zoom, pitch})
                ->Unit(benchmark::kMillisecond);
        }
    return true;
}();

// A routed trip over Monaco with the arrow of its first manoeuvre and the vehicle chevron, the whole
// map instance as the program makes it (the map configuration's drawers, guidance's chevron), beside
// Cairo drawing the same: the network strokes our frame drew, the route polyline at the route style's
// width and colour, the arrow's centreline at its outline width and the chevron's image where ours
// stood. `frame+route/cairo ratio` per case (goal: at most 1.5).
namespace routecase {

namespace win = platform::window;

constexpr const char* kMapSection = "map";
const std::pair<double, double> kStops[2] = {{43.7276, 7.4155}, {43.7445, 7.4335}};
constexpr double kVehicleMph = 30;
// The manoeuvre whose arrow is shown: the first turn (manoeuvre 0 is the start).
constexpr int32_t kArrowManeuver = 1;
// The marks cases' truck: 4.5 m, 12 t and 16 m in the trip's units (tenths of an inch, tens of pounds).
constexpr int32_t kTruckHeight = 1772;
constexpr int32_t kTruckWeight = 2646;
constexpr int32_t kTruckLength = 6299;
bool g_truck = false;

struct RouteRig {
    std::unique_ptr<ToolTripSet> trips;
    std::unique_ptr<EngineDisplay> display;
    std::unique_ptr<MapModule> module;
    std::unique_ptr<LinkCache> cache;
    StyleTable* table = nullptr;
    StyleIndex* index = nullptr;
    KeepingPainter painter;
    int32_t tripId = 0;
    int mapId = 0;
    MapInstance* map = nullptr;
    ChevronDrawer* chevron = nullptr;
    bool guidance = false;
    bool tripModule = false;

    ~RouteRig() {
        if (map) map->Release();
        if (mapId > 0) MapControl_Destroy(*module, mapId);
        if (index) index->Release();
        if (table) table->Release();
        if (tripId) Trip_GetManager()->DeleteTrip(tripId);
        if (guidance) GuidanceModule::Instance().Release();
        if (tripModule) TripModule::Instance().Release();
    }
};

MapDrawer* MakeDrawer(void* ctx, const char* type, const char* section) {
    RouteRig& rig = *static_cast<RouteRig*>(ctx);
    if (type != nullptr && std::strcmp(type, NetworkDrawer::kName) == 0) {
        return NewBenchNetworkDrawer(rig.cache.get(), &rig.painter, rig.module->GetRoadWidth3D(),
                                     rig.module->Get3DAs2D());
    }
    return rig.module->CreateDrawer(type, section);
}

RouteDrawer* FindRoute(MapView& view) {
    MapDrawer* root = view.RootDrawer();
    return root ? dynamic_cast<RouteDrawer*>(root->FindChild(RouteDrawer::kName)) : nullptr;
}

ArrowDrawer* FindArrow(MapView& view) {
    MapDrawer* root = view.RootDrawer();
    return root ? dynamic_cast<ArrowDrawer*>(root->FindChild(ArrowDrawer::kName)) : nullptr;
}

bool NoDisplayScaling(int32_t*, int32_t*) {
    return false;
}

int NoCurrentTrip() {
    return 0;
}

// A Monaco rig's map module, link cache and map over its data set, w by h pixels, drawn by the case's
// drawer maker (with the guidance drawers' factory for a route case): its view, or null.
template <typename R>
MapView* OpenRigMap(R* rig, ToolDataSet& data, MapDrawer* (*makeDrawer)(void*, const char*, const char*),
                    bool guidanceDrawers, int32_t w, int32_t h) {
    MapModuleSources moduleSources;
    moduleSources.polygons.registry = &data.Registry();
    moduleSources.polygons.indexes = &data.Indexes();
    moduleSources.displayScale = &NoDisplayScaling;
    rig->module = std::make_unique<MapModule>(moduleSources);
    rig->cache = std::make_unique<LinkCache>(int64_t(64) << 20);
    LinkCacheSources links;
    links.manager = &data.Manager();
    links.indexes = &data.Indexes();
    rig->cache->SetSources(links);
    MapDrawSources draw = RigDrawSources(rig);
    draw.makeSurface = &MakeEngineSurface;
    draw.makeDrawer = makeDrawer;
    MapInstanceSources instance;
    instance.draw = draw;
    instance.regionType = 0;
    instance.hasCurrentTrip = &NoCurrentTrip;
    if (guidanceDrawers)
        rig->module->RegisterDrawerFactory(&Guidance_FindDrawerFactory, ChevronDrawer::kModuleName);
    rig->mapId = MapControl_Create(*rig->module, kMapSection, &instance);
    rig->map = rig->mapId > 0 ? MapControl_Acquire(*rig->module, rig->mapId) : nullptr;
    if (rig->map == nullptr || rig->map->View() == nullptr) return nullptr;
    MapView& view = *rig->map->View();
    rig->painter.view = &view;
    view.SetGridIndexes(&data.Indexes());
    rig->map->Resize(w, h);
    return &view;
}

std::unique_ptr<RouteRig> MakeRouteRig(int32_t w, int32_t h, int zoom, double pitch, std::string* error) {
    mapbench::DataSet* set = Monaco(error);
    if (set == nullptr) return nullptr;
    mapbench::Env().serving = set;
    auto rig = std::make_unique<RouteRig>();
    rig->trips = std::make_unique<ToolTripSet>(ToolDataFolder(mapbench::Env().device + "/monaco"));
    ToolDataSet& data = rig->trips->DataSet();
    if (!data.HasGrids()) return *error = "the imported set holds no grids", nullptr;
    const std::string content = std::string(TROVELA_SOURCE_DIR) + "/content/";
    if (!LoadMapConfig(content + "map/map.cfg", data.Store())) return *error = "map.cfg unreadable", nullptr;
    if (!LoadDaySheet(rig.get(), error)) return nullptr;
    UseProgramSkin();
    rig->display = std::make_unique<EngineDisplay>(w, h);
    if (!rig->display->IsOpen()) return *error = "no headless display", nullptr;

    // The rig holds the trip module as the program does: one that nobody holds may be shut down already.
    TripModule::Instance().AddRef();
    rig->tripModule = true;
    // Guidance starts before the trip is made: started after it, the route and the arrow of the trip are
    // no longer drawn.
    GuidanceModule::Instance().AddRef();
    rig->guidance = true;
    if (Guidance_GetState() == nullptr || Guidance_GetGpsManager() == nullptr) return *error = "no guidance", nullptr;
    // The trip: the stops snapped to their roads, routed, its manoeuvres listed for the arrow.
    TripManager* trips = Trip_GetManager();
    rig->tripId = trips ? trips->CreateTrip() : 0;
    CTrip* trip = rig->tripId > 0 ? trips->GetTrip(rig->tripId) : nullptr;
    if (trip == nullptr) return *error = trips ? "the trip manager made no trip" : "no trip manager", nullptr;
    trip->ClearStops();
    for (const auto& [lat, lon] : kStops) {
        StopRecord stop;
        if (!rig->trips->Snap(lat, lon, &stop)) return *error = "a stop has no road", nullptr;
        trip->AppendStop(stop);
    }
    if (trip->RunRoute(nullptr, false, false) != 0) return *error = "no route between the stops", nullptr;
    trip->BuildDirections(0);
    if (g_truck) {
        // The current trip's truck, before the first frame builds the grids' masks for it; stored as a
        // trip file gives them, the route already made.
        trips->SetCurrentTripId(rig->tripId);
        trip->StoreOption(TripOption::kVehicleType, LinkSignDrawer::kVehicleTruck);
        trip->StoreOption(TripOption::kHeight, kTruckHeight);
        trip->StoreOption(TripOption::kWeight, kTruckWeight);
        trip->StoreOption(TripOption::kLength, kTruckLength);
    }

    MapView* opened = OpenRigMap(rig.get(), data, &MakeDrawer, true, w, h);
    if (opened == nullptr) return *error = "the map cannot be made", nullptr;
    MapView& view = *opened;
    RouteDrawer* route = FindRoute(view);
    if (route == nullptr || FindArrow(view) == nullptr) return *error = "the map has no route or arrow drawer", nullptr;
    route->SetSmoothing(false);
    if (MapDrawer* root = view.RootDrawer())
        if (auto* marks = dynamic_cast<DistMarkerDrawer*>(root->FindChild(DistMarkerDrawer::kName)))
            marks->SetSmoothing(false);
    MapControl_AddTripRoute(*rig->module, rig->mapId, rig->tripId, nullptr);
    MapControl_SetArrowTrip(*rig->module, rig->mapId, rig->tripId);
    MapControl_AddArrowManeuver(*rig->module, rig->mapId, kArrowManeuver, false);
    // The vehicle where the route starts, heading for the turn whose arrow is shown, as while guidance
    // approaches it, and the view about it as the existing cases place Monaco's centre. (A vehicle off the
    // route and past that turn leaves the turn below the tilted view's bottom edge: no arrow to draw.)
    const StopRecord& start = trip->GetStop(0)->stop;
    const GeoPoint at{start.Longitude, start.Latitude};
    const ManeuverList& maneuvers = trip->Directions()->Maneuvers();
    const Maneuver* turn = maneuvers.Get(kArrowManeuver);
    if (turn == nullptr) return *error = "the route has no first turn", nullptr;
    const double east = (turn->endPoint.x - at.x) * std::cos(at.y * 1e-6 * M_PI / 180), north = turn->endPoint.y - at.y;
    const double heading = std::fmod(std::atan2(east, north) * 180 / M_PI + 360, 360);
    PlaceView(view, at, w, h, zoom, pitch);
    if (MapDrawer* root = view.RootDrawer()) root->LoadResources(nullptr);
    MapDrawer* c = view.RootDrawer() ? view.RootDrawer()->FindChild(ChevronDrawer::kName) : nullptr;
    rig->chevron = dynamic_cast<ChevronDrawer*>(c);
    if (rig->chevron == nullptr) return *error = "the map has no chevron drawer", nullptr;
    // The first frame before the fix, as maprender does: a fix in guidance acts on the trip.
    rig->map->Redraw();
    GuidanceState* state = Guidance_GetState();
    GpsManager* gps = Guidance_GetGpsManager();
    if (state == nullptr || gps == nullptr) return *error = "no guidance state", nullptr;
    state->AddPosition(at.y * 1e-6, at.x * 1e-6, kVehicleMph, heading, 10126, 120000, nullptr, false, 0);
    state->FollowLatestPosition();
    gps->tick.fixLost = 0;
    return rig;
}

// One frame as the program draws it: the map instance redrawn, the view's sprites (the chevron) over it.
void RouteFrame(RouteRig& rig) {
    rig.map->Redraw();
}

std::unique_ptr<RouteRig> RouteCaseRig(benchmark::State& state, int32_t* w, int32_t* h, double* pitch) {
    *w = int32_t(state.range(0));
    *h = int32_t(state.range(1));
    *pitch = double(state.range(3));
    std::string error;
    auto rig = MakeRouteRig(*w, *h, int(state.range(2)), *pitch, &error);
    if (!rig) state.SkipWithError(error.c_str());
    return rig;
}

void BM_FrameRoute(benchmark::State& state) {
    int32_t w, h;
    double pitch;
    auto rig = RouteCaseRig(state, &w, &h, &pitch);
    if (!rig) return;
    RouteFrame(*rig);
    for (auto _ : state) RouteFrame(*rig);
    const TripRoute* route = FindRoute(*rig->map->View())->FindRoute(rig->tripId);
    ArrowDrawer* arrow = FindArrow(*rig->map->View());
    state.counters["route points"] = route ? route->DrawnPoints() : 0;
    state.counters["arrow points"] = arrow->ArrowsDrawn() ? arrow->LastArrow().Count() : 0;
    GeoPoint at;
    state.counters["chevron"] = rig->chevron->LastDrawn(&at) ? 1 : 0;
}

template <class T> T* FindLayer(MapView& view, const char* name) {
    MapDrawer* root = view.RootDrawer();
    return root ? dynamic_cast<T*>(root->FindChild(name)) : nullptr;
}

void CairoRouteCase(benchmark::State& state, bool marks) {
    int32_t w, h;
    double pitch;
    auto rig = RouteCaseRig(state, &w, &h, &pitch);
    if (!rig) return;
    RouteFrame(*rig);
    rig->painter.keep = true;
    RouteFrame(*rig);
    rig->painter.keep = false;
    MapView& view = *rig->map->View();
    auto channel = [](uint32_t colour, int shift) { return ((colour >> shift) & 0xFF) / 255.0; };
    struct Path {
        double r, g, b, width;
        std::vector<std::pair<double, double>> points;
        bool fill;
        bool ellipse = false; // a joint: the ellipse in the box of its two points
    };
    std::vector<Path> paths, routePaths;
    // The network as our frame drew it, in screen points (joints drawn as their boxes' ellipses are
    // left to the network cases); the route's strokes, joints included, as it drew them into the
    // scratch surface, which Cairo paints as a group at the route style's alpha.
    for (const Stroke& s : rig->painter.strokes) {
        if (s.joint && !s.scratch) continue;
        const uint32_t c = s.joint || s.fill ? s.fillColour : s.colour;
        Path p{channel(c, 0), channel(c, 8), channel(c, 16), double(s.width < 1 ? 1 : s.width), {}, s.fill || s.joint};
        p.ellipse = s.joint;
        for (const GeoPoint& q : s.points)
            p.points.push_back(s.subpixel ? std::pair{q.x / 64.0, q.y / 64.0} : std::pair{double(q.x), double(q.y)});
        (s.scratch ? routePaths : paths).push_back(std::move(p));
    }
    auto projected = [&](const GeoPoint* world, uint32_t n, Path* p) {
        std::vector<GeoPoint> screen(n);
        view.WorldToScreen(world, screen.data(), n);
        for (const GeoPoint& q : screen) p->points.push_back({double(q.x), double(q.y)});
    };
    RouteDrawer* routes = FindRoute(view);
    DrawStyle routeStyle{};
    routes->GetTripRouteStyle(rig->tripId, nullptr, &routeStyle);
    const double routeAlpha = routeStyle.alpha >= 1 && routeStyle.alpha <= 254 ? routeStyle.alpha / 255.0 : 1.0;
    double routeBox[4] = {double(w), double(h), 0, 0};
    for (const Path& p : routePaths)
        for (const auto& [x, y] : p.points) {
            const double m = p.ellipse ? 0 : p.width / 2 + 1;
            routeBox[0] = std::max(0.0, std::min(routeBox[0], x - m));
            routeBox[1] = std::max(0.0, std::min(routeBox[1], y - m));
            routeBox[2] = std::min(double(w), std::max(routeBox[2], x + m));
            routeBox[3] = std::min(double(h), std::max(routeBox[3], y + m));
        }
    ArrowDrawer* arrow = FindArrow(view);
    if (arrow->ArrowsDrawn() && arrow->LastArrow().Count() >= 2) {
        Path p{1, 1, 1, double(std::max<int32_t>(routeStyle.lineWidth, 1) + ArrowDrawer::kMinOutlineWidth), {}, false};
        projected(arrow->LastArrow().Data(), arrow->LastArrow().Count(), &p);
        paths.push_back(std::move(p));
    }
    // The marks' discs, the highlighted links and the signs' pictures as the marks case's frame drew them.
    struct Picture {
        cairo_surface_t* image;
        double x, y, w, h;
    };
    std::vector<Picture> pictures;
    std::map<std::string, cairo_surface_t*> images;
    if (marks) {
        if (auto* dist = FindLayer<DistMarkerDrawer>(view, DistMarkerDrawer::kName)) {
            const double r = std::max(1, dist->LastRadius());
            for (uint32_t i = 0; i < dist->Marks().Count(); ++i) {
                GeoPoint s;
                view.WorldToScreen(&dist->Marks()[i], &s, 1);
                if (s.x < 0 || s.y < 0 || s.x > w || s.y > h) continue;
                Path p{1, 1, 1, 1, {{s.x - r, s.y - r}, {s.x + r, s.y + r}}, true};
                p.ellipse = true;
                paths.push_back(std::move(p));
            }
        }
        if (pitch == 0)
            for (uint32_t g = 0; g < rig->cache->EntryCount(); ++g) {
                const LinkCacheGrid* grid = rig->cache->EntryAt(g);
                for (uint32_t l = 0; grid && l < grid->links.Count(); ++l) {
                    const CachedLink& link = grid->links[l];
                    if (!link.visible || (link.truckMask & TruckRestrictionDrawer::kSignBits) == 0 || link.screenCount < 2)
                        continue;
                    Path p{0.8, 0.1, 0.1, 3, {}, false};
                    for (uint32_t i = 0; i < link.screenCount; ++i) {
                        const GeoPoint q = grid->screenPoints[uint32_t(link.firstScreen) + i];
                        p.points.push_back({double(q.x), double(q.y)});
                    }
                    paths.push_back(std::move(p));
                }
            }
        for (LinkSignDrawer* layer : {static_cast<LinkSignDrawer*>(FindLayer<TruckRestrictionDrawer>(view, TruckRestrictionDrawer::kName)),
                                      static_cast<LinkSignDrawer*>(FindLayer<HazmatDrawer>(view, HazmatDrawer::kName))}) {
            const char* prefix = dynamic_cast<HazmatDrawer*>(layer) ? "hazmat_" : "truck_restr_";
            for (uint32_t i = 0; layer && i < layer->DrawnCount(); ++i) {
                const LinkSign& sign = layer->Drawn(i);
                const std::string name = std::string(prefix) + sign.icon->name + (pitch > 0 ? "_3d" : "_2d");
                cairo_surface_t*& image = images[name];
                if (image == nullptr)
                    image = cairo_image_surface_create_from_png(
                        (std::string(TROVELA_SOURCE_DIR) + "/content/skin/pack/" + name + ".png").c_str());
                GeoPoint s;
                view.WorldToScreen(&sign.icon->world, &s, 1);
                const double iw = std::max(1, sign.icon->size[0]), ih = std::max(1, sign.icon->size[1]);
                pictures.push_back({image, s.x - iw / 2, s.y - ih / 2, iw, ih});
            }
        }
    }
    GeoPoint chevronAt{w / 2, h / 2};
    rig->chevron->LastDrawn(&chevronAt);
    const std::string png = std::string(TROVELA_SOURCE_DIR) + "/content/skin/chevron_10_" + (pitch > 0 ? "3d" : "2d") + ".png";
    cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        state.SkipWithError(("no chevron image " + png).c_str());
        return;
    }
    const double iw = cairo_image_surface_get_width(image), ih = cairo_image_surface_get_height(image);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB16_565, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    auto draw = [cr](const Path& p) {
        if (p.points.size() < 2) return;
        cairo_set_source_rgb(cr, p.r, p.g, p.b);
        if (p.ellipse) {
            const double x0 = p.points[0].first, y0 = p.points[0].second;
            const double w = p.points[1].first - x0, h = p.points[1].second - y0;
            if (w <= 0 || h <= 0) return;
            cairo_save(cr);
            cairo_translate(cr, x0 + w / 2, y0 + h / 2);
            cairo_scale(cr, w / 2, h / 2);
            cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
            cairo_restore(cr);
            cairo_fill(cr);
            return;
        }
        for (size_t i = 0; i < p.points.size(); ++i)
            (i ? cairo_line_to : cairo_move_to)(cr, p.points[i].first, p.points[i].second);
        if (p.fill) {
            cairo_fill(cr);
            return;
        }
        cairo_set_line_width(cr, p.width);
        cairo_stroke(cr);
    };
    for (auto _ : state) {
        for (const Path& p : paths) draw(p);
        if (!routePaths.empty()) {
            // The group only as large as the route, as ours blends only the box it drew in.
            cairo_rectangle(cr, routeBox[0], routeBox[1], routeBox[2] - routeBox[0], routeBox[3] - routeBox[1]);
            cairo_clip(cr);
            cairo_push_group(cr);
            for (const Path& p : routePaths) draw(p);
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, routeAlpha);
            cairo_reset_clip(cr);
        }
        for (const Picture& p : pictures) {
            if (cairo_surface_status(p.image) != CAIRO_STATUS_SUCCESS) continue;
            cairo_save(cr);
            cairo_rectangle(cr, p.x, p.y, p.w, p.h);
            cairo_clip(cr);
            cairo_set_source_surface(cr, p.image, p.x, p.y);
            cairo_paint(cr);
            cairo_restore(cr);
        }
        cairo_set_source_surface(cr, image, chevronAt.x - iw / 2, chevronAt.y - ih / 2);
        cairo_paint(cr);
        cairo_surface_flush(surface);
    }
    state.counters["strokes"] = double(paths.size() + routePaths.size());
    state.counters["pictures"] = double(pictures.size());
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    cairo_surface_destroy(image);
    for (auto& [name, picture] : images)
        if (picture) cairo_surface_destroy(picture);
}

void BM_CairoRoute(benchmark::State& state) {
    CairoRouteCase(state, false);
}

void BM_FrameMarks(benchmark::State& state) {
    g_truck = true;
    int32_t w, h;
    double pitch;
    auto rig = RouteCaseRig(state, &w, &h, &pitch);
    g_truck = false;
    if (!rig) return;
    RouteFrame(*rig);
    for (auto _ : state) RouteFrame(*rig);
    MapView& view = *rig->map->View();
    auto* dist = FindLayer<DistMarkerDrawer>(view, DistMarkerDrawer::kName);
    auto* trucks = FindLayer<TruckRestrictionDrawer>(view, TruckRestrictionDrawer::kName);
    state.counters["marks"] = dist ? dist->MarksDrawn() : 0;
    state.counters["truck signs"] = trucks ? trucks->DrawnCount() : 0;
    state.counters["highlights"] = trucks ? trucks->HighlightedCount() : 0;
}

void BM_CairoMarks(benchmark::State& state) {
    g_truck = true;
    CairoRouteCase(state, true);
    g_truck = false;
}

void RouteCases(benchmark::internal::Benchmark* b) {
    for (int pitch : {0, 8}) b->Args({800, 480, 12, pitch});
}

BENCHMARK(BM_FrameRoute)->Apply(RouteCases)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoRoute)->Apply(RouteCases)->Unit(benchmark::kMillisecond);

// A finger's drag over the same map: a press, 100 moves and a release through Map_HandleMessage and the
// touch handler, beside the same 100 drag steps made by MapControl_Drag directly and the drag's end.
// `drag/map_drag ratio = <x>` (goal: at most 1.1).
constexpr int32_t kDragMoves = 100;
constexpr int32_t kDragStartX = 200, kDragY = 240;

intptr_t Packed(int32_t x, int32_t y) {
    return intptr_t(uint32_t(uint16_t(x)) | (uint32_t(uint16_t(y)) << 16));
}

void BM_TouchDrag(benchmark::State& state) {
    std::string error;
    auto rig = MakeRouteRig(800, 480, 12, 0, &error);
    if (!rig) return state.SkipWithError(error.c_str());
    MapModule& m = *rig->module;
    const int32_t id = rig->mapId;
    for (auto _ : state) {
        MapControl_HandleMessage(m, id, win::kWmLButtonDown, 0, Packed(kDragStartX, kDragY));
        for (int32_t i = 1; i <= kDragMoves; ++i)
            MapControl_HandleMessage(m, id, win::kWmMouseMove, 0, Packed(kDragStartX + 4 * i, kDragY));
        MapControl_HandleMessage(m, id, win::kWmLButtonUp, 0, Packed(kDragStartX + 4 * kDragMoves, kDragY));
    }
}

void BM_MapDrag(benchmark::State& state) {
    std::string error;
    auto rig = MakeRouteRig(800, 480, 12, 0, &error);
    if (!rig) return state.SkipWithError(error.c_str());
    MapModule& m = *rig->module;
    const int32_t id = rig->mapId;
    for (auto _ : state) {
        for (int32_t i = 1; i <= kDragMoves; ++i) {
            const GeoPoint from = {kDragStartX + 4 * (i - 1), kDragY}, to = {kDragStartX + 4 * i, kDragY};
            MapControl_Drag(m, id, &from, &to);
        }
        MapControl_EndDrag(m, id);
    }
}

BENCHMARK(BM_TouchDrag)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapDrag)->Unit(benchmark::kMicrosecond);

void MarksCases(benchmark::internal::Benchmark* b) {
    for (int zoom : {10, 12})
        for (int pitch : {0, 8}) b->Args({800, 480, zoom, pitch});
}

BENCHMARK(BM_FrameMarks)->Apply(MarksCases)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoMarks)->Apply(MarksCases)->Unit(benchmark::kMillisecond);

// ---- towns and places ----
// Monaco imported with its POIs, the program's map instance (content/map/map.cfg) with only the roads,
// the towns and the places shown, at 800x480, zoom 12 and 10, flat and pitched 8, beside Cairo
// stroking the same roads, painting each icon our frame drew (the skin's own pictures, at the size our
// frame drew them) and writing each town name (cairo-ft, DejaVu, the town style's size):
// `frame+places/cairo ratio = <x>` (goal: at most 1.5). A view's first frame (the POI search, the
// city reads) is timed apart as "first frame places ...".
namespace placescase {

struct DrawnPicture {
    std::string image;
    double x, y, w, h;
};
struct DrawnText {
    std::string text;
    double x, y, size;
};

// The town layer, keeping what it painted.
class KeepingCities final : public CityDrawer {
public:
    using CityDrawer::CityDrawer;
    bool keep = false;
    std::vector<DrawnPicture> pictures;
    std::vector<DrawnText> texts;

protected:
    void PaintIcon(MapContext* context, RectPoint at, ImageRef* image) override {
        CityDrawer::PaintIcon(context, at, image);
        if (keep && image)
            pictures.push_back(
                {"city3", double(at.x), double(at.y), double(image->width), double(image->height)});
    }
    void PaintLabel(MapContext* context, RectPoint anchor, uint32_t alignment, const CityItem& item,
                    int32_t style) override {
        CityDrawer::PaintLabel(context, anchor, alignment, item, style);
        if (!keep) return;
        double size = 11;
        for (uint32_t c = 0; c < kClasses; ++c)
            for (uint32_t l = 0; l < kLevels; ++l)
                if (Style(c, l).style == style && Style(c, l).fontSize > 0) size = Style(c, l).fontSize;
        texts.push_back({item.name, double(anchor.x), double(anchor.y), size});
    }
};

// The place layer, keeping the icons it drew (with their count badges).
class KeepingPlaces final : public PlaceDrawer {
public:
    using PlaceDrawer::PlaceDrawer;
    bool keep = false;
    std::vector<DrawnPicture> pictures;

    void DrawPlaceIcon(MapContext* context, uint16_t iconCode, GeoPoint world, int32_t size[2], bool is3D,
                       uint32_t count) override {
        PlaceDrawer::DrawPlaceIcon(context, iconCode, world, size, is3D, count);
        MapView* view = GetView();
        if (!keep || view == nullptr) return;
        GeoPoint at;
        view->WorldToScreen(&world, &at, 1);
        const double w = size[0] > 0 ? size[0] : 26, h = size[1] > 0 ? size[1] : 26;
        // A pin stands on its shadow.
        if (is3D) pictures.push_back({"poi_shadow_3d", at.x, at.y - h / 4, w, h / 2});
        pictures.push_back({is3D ? "poi_other_3d" : "poi_other_2d", at.x - w / 2, at.y - h / 2, w, h});
        if (count > 1)
            pictures.push_back(
                {is3D ? "poi_cluster_3d_2" : "poi_cluster_2d_2", at.x, at.y - h / 2, w / 2, h / 2});
    }
};

// The ground case's avoided road: Boulevard Princesse Charlotte by the Casino.
constexpr double kAvoidedRoadLat = 43.7390, kAvoidedRoadLon = 7.4270;
std::pair<uint32_t, uint16_t> s_avoided{0, 0};

// A filled or stroked shape of the ground or the area layer, in screen pixels, with its colour.
struct GroundShape {
    uint32_t colour;
    int32_t width;
    bool fill;
    std::vector<std::vector<std::pair<double, double>>> rings;
};

std::vector<std::pair<double, double>> OnScreen(const MapView& view, const GeoPoint* points, uint32_t count) {
    std::vector<GeoPoint> world(points, points + count), screen(count);
    if (count > 0) view.WorldToScreen(world.data(), screen.data(), count);
    std::vector<std::pair<double, double>> out;
    for (const GeoPoint& p : screen)
        out.push_back({double(p.x), double(p.y)});
    return out;
}

// The ground layer, keeping its land rings and coast runs.
class KeepingGround final : public BackgroundDrawer {
public:
    using BackgroundDrawer::BackgroundDrawer;
    bool keep = false;
    std::vector<GroundShape> shapes;

protected:
    void FillRings(MapContext* context, const GeoPoint* points, const uint32_t* lengths,
                   uint32_t rings) override {
        BackgroundDrawer::FillRings(context, points, lengths, rings);
        if (!keep || GetView() == nullptr) return;
        GroundShape shape{context->Style().fillColour, 0, true, {}};
        for (uint32_t r = 0, at = 0; r < rings; at += lengths[r++])
            shape.rings.push_back(OnScreen(*GetView(), points + at, lengths[r]));
        shapes.push_back(std::move(shape));
    }
    void StrokeRun(MapContext* context, const GeoPoint* points, uint32_t count) override {
        BackgroundDrawer::StrokeRun(context, points, count);
        if (keep && GetView())
            shapes.push_back({context->Style().lineColour,
                              context->Style().lineWidth,
                              false,
                              {OnScreen(*GetView(), points, count)}});
    }
};

// The area layer (the sea of the cells, water, parks, built-up land, rail), keeping what it drew.
class KeepingAreas final : public PolygonDrawer {
public:
    using PolygonDrawer::PolygonDrawer;
    bool keep = false;
    std::vector<GroundShape> shapes;

protected:
    void FillArea(MapContext* context, const GeoPoint* points, uint32_t count) override {
        PolygonDrawer::FillArea(context, points, count);
        if (keep && GetView())
            shapes.push_back({context->Style().fillColour, 0, true, {OnScreen(*GetView(), points, count)}});
    }
    void StrokeLine(MapContext* context, const GeoPoint* points, uint32_t count) override {
        PolygonDrawer::StrokeLine(context, points, count);
        if (keep && GetView())
            shapes.push_back({context->Style().lineColour,
                              context->Style().lineWidth,
                              false,
                              {OnScreen(*GetView(), points, count)}});
    }
};

struct PlacesRig {
    std::unique_ptr<ToolTripSet> trips;
    std::unique_ptr<EngineDisplay> display;
    std::unique_ptr<MapModule> module;
    std::unique_ptr<LinkCache> cache;
    StyleTable* table = nullptr;
    StyleIndex* index = nullptr;
    KeepingPainter painter;
    int mapId = 0;
    MapInstance* map = nullptr;
    KeepingCities* cities = nullptr;
    KeepingPlaces* places = nullptr;
    bool ground = false; // the ground case: the ground, the areas and the roads, one of them avoided
    uint32_t avoidedGrid = 0;
    uint16_t avoidedLink = 0;
    KeepingGround* background = nullptr;
    KeepingAreas* areas = nullptr;

    ~PlacesRig() {
        if (map) map->Release();
        if (mapId > 0) MapControl_Destroy(*module, mapId);
        if (index) index->Release();
        if (table) table->Release();
    }
};

MapDrawer* MakeDrawer(void* ctx, const char* type, const char* section) {
    PlacesRig& rig = *static_cast<PlacesRig*>(ctx);
    ToolDataSet& data = rig.trips->DataSet();
    if (type != nullptr && std::strcmp(type, NetworkDrawer::kName) == 0) {
        return NewBenchNetworkDrawer(rig.cache.get(), &rig.painter, rig.module->GetRoadWidth3D(),
                                     rig.module->Get3DAs2D());
    }
    if (type != nullptr && std::strcmp(type, BackgroundDrawer::kName) == 0) {
        rig.background = HeapNew<KeepingGround>(rig.module.get());
        if (rig.background) rig.background->AddRef();
        return rig.background;
    }
    if (type != nullptr && std::strcmp(type, PolygonDrawer::kName) == 0) {
        PolygonDrawerSources sources;
        sources.module = rig.module.get();
        rig.areas = HeapNew<KeepingAreas>(sources);
        if (rig.areas) rig.areas->AddRef();
        return rig.areas;
    }
    if (type != nullptr && std::strcmp(type, CityDrawer::kName) == 0) {
        CityDrawerSources sources;
        sources.registry = &data.Registry();
        sources.indexes = &data.Indexes();
        rig.cities = HeapNew<KeepingCities>(sources);
        if (rig.cities) rig.cities->AddRef();
        return rig.cities;
    }
    if (type != nullptr && std::strcmp(type, PlaceDrawer::kName) == 0) {
        rig.places = HeapNew<KeepingPlaces>(nullptr, rig.module->GetPoiIconSet());
        if (rig.places) rig.places->AddRef();
        return rig.places;
    }
    return rig.module->CreateDrawer(type, section);
}

mapbench::DataSet* MonacoWithPlaces(std::string* error) {
    return mapbench::Serve("monaco_places", [&]() -> std::unique_ptr<mapbench::DataSet> {
        const std::string extract = mapbench::MonacoExtract();
        if (!std::filesystem::exists(extract)) return *error = "no extract at " + extract, nullptr;
        OsmImportOptions options;
        options.poiCategoryFile = std::string(TROVELA_SOURCE_DIR) + "/content/poi/categories.txt";
        OsmImportReport report;
        OsmRoadNetwork network;
        MapSetBuild build;
        if (ImportOsmExtract(extract, mapbench::Env().device + "/monaco_places", options, &report, error,
                             &network, &build) != OsmImportResult::kOk)
            return nullptr;
        auto set = std::make_unique<mapbench::DataSet>();
        mapbench::Describe(network.network, build, "monaco_places", options.regionCode, set.get());
        return set;
    });
}

std::unique_ptr<PlacesRig> MakePlacesRig(int32_t w, int32_t h, int zoom, double pitch, std::string* error,
                                         bool ground = false) {
    mapbench::DataSet* set = MonacoWithPlaces(error);
    if (set == nullptr) return nullptr;
    mapbench::Env().serving = set;
    auto rig = std::make_unique<PlacesRig>();
    rig->ground = ground;
    rig->trips = std::make_unique<ToolTripSet>(ToolDataFolder(mapbench::Env().device + "/monaco_places"));
    ToolDataSet& data = rig->trips->DataSet();
    if (!data.HasGrids()) return *error = "the imported set holds no grids", nullptr;
    // The set's places, for the place layer (the POI module scans the folder when it starts).
    CWideString places;
    places.AssignNarrow("\\places\\");
    data.Store().SetUserDirectory("LRGeoDir", places);
    // The POI module may have scanned its folders before (another set's benchmark): this set's are
    // made ready now.
    if (POISetManager* manager = POISetManager_Get()) {
        CWideString geo;
        data.Store().GetDirectoryString("LRGeoDir", geo, true);
        const CWideString& scanned = manager->GeoFolder();
        const bool same = scanned.GetLength() == geo.GetLength() &&
                          std::equal(geo.GetBuffer(), geo.GetBuffer() + geo.GetLength(), scanned.GetBuffer());
        if (!same) manager->ScanFolder(geo);
        if (manager->SetCount() == 0) return *error = "the set's places are not ready", nullptr;
    }
    const std::string content = std::string(TROVELA_SOURCE_DIR) + "/content/";
    if (!LoadMapConfig(content + "map/map.cfg", data.Store())) return *error = "map.cfg unreadable", nullptr;
    if (!LoadDaySheet(rig.get(), error)) return nullptr;
    UseProgramSkin();
    rig->display = std::make_unique<EngineDisplay>(w, h);
    if (!rig->display->IsOpen()) return *error = "no headless display", nullptr;
    MapView* opened = OpenRigMap(rig.get(), data, &MakeDrawer, false, w, h);
    if (opened == nullptr) return *error = "the map cannot be made", nullptr;
    MapView& view = *opened;
    if (rig->cities == nullptr || rig->places == nullptr || rig->background == nullptr ||
        rig->areas == nullptr)
        return *error = "the map lacks a layer of the case", nullptr;
    // Only the roads and the towns and places, or the ground and the areas: what Cairo draws too.
    if (MapDrawer* root = view.RootDrawer())
        for (int32_t i = 0; i < root->GetChildCount(); ++i) {
            MapDrawer* layer = root->GetChild(uint32_t(i));
            const bool shown = ground ? layer == rig->background || layer == rig->areas
                                      : layer == rig->cities || layer == rig->places;
            layer->SetVisible(shown || dynamic_cast<NetworkDrawer*>(layer) != nullptr);
        }
    if (ground) {
        // One road avoided near the centre (once for the process: the store is the trip module's).
        static int32_t group = -1;
        AvoidFavorStore* store = Trip_GetAvoidFavorStore();
        if (store != nullptr && group < 0) {
            StopRecord stop;
            if (!rig->trips->Snap(kAvoidedRoadLat, kAvoidedRoadLon, &stop))
                return *error = "no road to avoid", nullptr;
            group = store->NewGroup("bench");
            store->AddLink(group, 1, uint32_t(stop.Grid[0]), uint16_t(stop.Link[0]), kAvoidFavorCostingMask,
                           kAvoidFlag, false);
            rig->avoidedGrid = uint32_t(stop.Grid[0]);
            rig->avoidedLink = uint16_t(stop.Link[0]);
            s_avoided = {rig->avoidedGrid, rig->avoidedLink};
        }
        rig->avoidedGrid = s_avoided.first;
        rig->avoidedLink = s_avoided.second;
        if (MapDrawer* root = view.RootDrawer())
            if (MapDrawer* roads = root->FindChild(AvoidFavorDrawer::kName)) roads->SetVisible(true);
    }
    PlaceView(view, kCentre, w, h, zoom, pitch);
    if (MapDrawer* root = view.RootDrawer()) root->LoadResources(nullptr);
    return rig;
}

std::unique_ptr<PlacesRig> PlacesCaseRig(benchmark::State& state, int32_t* w, int32_t* h, double* pitch) {
    *w = int32_t(state.range(0));
    *h = int32_t(state.range(1));
    *pitch = double(state.range(3));
    std::string error;
    auto rig = MakePlacesRig(*w, *h, int(state.range(2)), *pitch, &error);
    if (!rig) state.SkipWithError(error.c_str());
    return rig;
}

void BM_FramePlaces(benchmark::State& state) {
    int32_t w, h;
    double pitch;
    auto rig = PlacesCaseRig(state, &w, &h, &pitch);
    if (!rig) return;
    const auto first0 = std::chrono::steady_clock::now();
    rig->map->Redraw();
    const double first =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - first0).count();
    rig->map->Redraw();
    uint32_t icons = 0, frames = 0;
    for (auto _ : state) {
        rig->map->Redraw();
        icons += rig->places->IconsDrawn();
        ++frames;
    }
    state.counters["places"] = frames ? double(icons) / frames : 0;
    state.counters["towns"] = rig->cities->DrawCount();
    Times()["first frame places " + Name(w, h, int(state.range(2)), pitch)] = first;
}

void BM_CairoPlaces(benchmark::State& state) {
    int32_t w, h;
    double pitch;
    auto rig = PlacesCaseRig(state, &w, &h, &pitch);
    if (!rig) return;
    rig->map->Redraw();
    rig->painter.keep = rig->cities->keep = rig->places->keep = true;
    rig->map->Redraw();
    rig->painter.keep = rig->cities->keep = rig->places->keep = false;
    cairo_font_face_t* face = DejaVuFace();
    if (face == nullptr) return state.SkipWithError("DejaVuSans.ttf cannot be read");
    auto channel = [](uint32_t colour, int shift) { return ((colour >> shift) & 0xFF) / 255.0; };
    struct Path {
        double r, g, b, width;
        std::vector<std::pair<double, double>> points;
        bool fill;
    };
    std::vector<Path> paths;
    for (const Stroke& s : rig->painter.strokes) {
        if (s.joint) continue;
        Path p{channel(s.colour, 0),
               channel(s.colour, 8),
               channel(s.colour, 16),
               double(s.width < 1 ? 1 : s.width),
               {},
               s.fill};
        for (const GeoPoint& q : s.points)
            p.points.push_back(s.subpixel ? std::pair{q.x / 64.0, q.y / 64.0}
                                          : std::pair{double(q.x), double(q.y)});
        paths.push_back(std::move(p));
    }
    std::map<std::string, cairo_surface_t*> images;
    std::vector<DrawnPicture> pictures = rig->cities->pictures;
    pictures.insert(pictures.end(), rig->places->pictures.begin(), rig->places->pictures.end());
    for (const DrawnPicture& p : pictures)
        if (images.count(p.image) == 0)
            images[p.image] = cairo_image_surface_create_from_png(
                (std::string(TROVELA_SOURCE_DIR) + "/content/skin/pack/" + p.image + ".png").c_str());
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB16_565, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_font_face(cr, face);
    for (auto _ : state) {
        for (const Path& p : paths) {
            if (p.points.size() < 2) continue;
            cairo_set_source_rgb(cr, p.r, p.g, p.b);
            for (size_t i = 0; i < p.points.size(); ++i)
                (i ? cairo_line_to : cairo_move_to)(cr, p.points[i].first, p.points[i].second);
            if (p.fill) {
                cairo_fill(cr);
                continue;
            }
            cairo_set_line_width(cr, p.width);
            cairo_stroke(cr);
        }
        for (const DrawnPicture& p : pictures) {
            cairo_surface_t* image = images[p.image];
            if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) continue;
            cairo_save(cr);
            cairo_rectangle(cr, p.x, p.y, p.w, p.h);
            cairo_clip(cr);
            cairo_set_source_surface(cr, image, p.x, p.y);
            cairo_paint(cr);
            cairo_restore(cr);
        }
        cairo_set_source_rgb(cr, 0.13, 0.13, 0.13);
        for (const DrawnText& t : rig->cities->texts) {
            cairo_set_font_size(cr, t.size);
            cairo_move_to(cr, t.x, t.y);
            cairo_show_text(cr, t.text.c_str());
        }
        cairo_surface_flush(surface);
    }
    state.counters["strokes"] = double(paths.size());
    state.counters["pictures"] = double(pictures.size());
    state.counters["texts"] = double(rig->cities->texts.size());
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    for (auto& [name, image] : images)
        if (image) cairo_surface_destroy(image);
}

// ---- the ground ----
// The same instance with the ground ("Background": land close in, the sea and the coast's land far out)
// and the area layer (the cells' sea, water, parks, built-up land, rail) under the roads, at 800x480,
// zoom 7, 10 and 12 flat; Cairo paints the ground's colour, fills and strokes the same rings, runs and
// lines (their screen points as our frame projected them) and strokes the same roads:
// `frame+ground/cairo ratio = <x>`.
std::unique_ptr<PlacesRig> GroundCaseRig(benchmark::State& state) {
    std::string error;
    auto rig =
        MakePlacesRig(int32_t(state.range(0)), int32_t(state.range(1)), int(state.range(2)), 0, &error, true);
    if (!rig) state.SkipWithError(error.c_str());
    return rig;
}

void BM_FrameGround(benchmark::State& state) {
    auto rig = GroundCaseRig(state);
    if (!rig) return;
    rig->map->Redraw();
    for (auto _ : state)
        rig->map->Redraw();
    state.counters["sea"] = rig->background->SeaDrawn() ? 1 : 0;
    state.counters["coast sets"] = rig->background->SetsFilled();
    state.counters["areas"] = rig->areas->LastFrame().polygons;
    if (MapDrawer* root = rig->map->View()->RootDrawer())
        if (auto* roads = dynamic_cast<AvoidFavorDrawer*>(root->FindChild(AvoidFavorDrawer::kName)))
            state.counters["avoided"] = roads->Avoided();
}

void BM_CairoGround(benchmark::State& state) {
    auto rig = GroundCaseRig(state);
    if (!rig) return;
    const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
    rig->map->Redraw();
    rig->painter.keep = rig->background->keep = rig->areas->keep = true;
    rig->map->Redraw();
    rig->painter.keep = rig->background->keep = rig->areas->keep = false;
    auto channel = [](uint32_t colour, int shift) { return ((colour >> shift) & 0xFF) / 255.0; };
    std::vector<GroundShape> shapes = rig->background->shapes;
    shapes.insert(shapes.end(), rig->areas->shapes.begin(), rig->areas->shapes.end());
    for (const Stroke& s : rig->painter.strokes) {
        if (s.joint || s.subpixel) continue;
        GroundShape road{s.colour, s.width < 1 ? 1 : s.width, s.fill, {{}}};
        for (const GeoPoint& q : s.points)
            road.rings[0].push_back({double(q.x), double(q.y)});
        shapes.push_back(std::move(road));
    }
    // The avoided road over the roads, in the day sheet's "Avoid" at the outer width of a street.
    CDynArray<GeoPoint> avoided;
    MapDrawer* root = rig->map->View()->RootDrawer();
    auto* roads = root ? dynamic_cast<AvoidFavorDrawer*>(root->FindChild(AvoidFavorDrawer::kName)) : nullptr;
    if (roads && roads->Avoided() > 0 && Link_GetPolyline(rig->avoidedGrid, rig->avoidedLink, avoided) >= 2) {
        GroundShape road{0x2828DC, 6, false, {OnScreen(*rig->map->View(), avoided.Data(), avoided.Count())}};
        shapes.push_back(std::move(road));
    }
    // The day sheet's "Water" and "LandArea".
    const uint32_t groundColour = rig->background->SeaDrawn() ? 0xEBCDAA : 0xE8F0F0;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB16_565, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (auto _ : state) {
        cairo_set_source_rgb(cr, channel(groundColour, 0), channel(groundColour, 8),
                             channel(groundColour, 16));
        cairo_paint(cr);
        for (const GroundShape& shape : shapes) {
            cairo_set_source_rgb(cr, channel(shape.colour, 0), channel(shape.colour, 8),
                                 channel(shape.colour, 16));
            for (const auto& ring : shape.rings)
                for (size_t i = 0; i < ring.size(); ++i)
                    (i ? cairo_line_to : cairo_move_to)(cr, ring[i].first, ring[i].second);
            if (shape.fill) {
                cairo_fill(cr);
                continue;
            }
            cairo_set_line_width(cr, shape.width);
            cairo_stroke(cr);
        }
        cairo_surface_flush(surface);
    }
    state.counters["shapes"] = double(shapes.size());
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

} // namespace placescase

void GroundCases(benchmark::internal::Benchmark* b) {
    for (int zoom : {7, 10, 12})
        b->Args({800, 480, zoom, 0});
}

BENCHMARK(placescase::BM_FrameGround)->Apply(GroundCases)->Unit(benchmark::kMillisecond);
BENCHMARK(placescase::BM_CairoGround)->Apply(GroundCases)->Unit(benchmark::kMillisecond);

void PlacesCases(benchmark::internal::Benchmark* b) {
    for (int zoom : {12, 10})
        for (int pitch : {0, 8})
            b->Args({800, 480, zoom, pitch});
}

BENCHMARK(placescase::BM_FramePlaces)->Apply(PlacesCases)->Unit(benchmark::kMillisecond);
BENCHMARK(placescase::BM_CairoPlaces)->Apply(PlacesCases)->Unit(benchmark::kMillisecond);

} // namespace routecase

} // namespace

// The frame's goal over Cairo; below the floor a frame's time is noise, not a ratio (milliseconds, the
// frame benchmarks' unit).
constexpr double kFrameGoal = 1.5;
constexpr double kDragGoal = 1.1;
constexpr double kNoRatioBelowMs = 0.2;

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    PairedRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Cairo is given less work than our frame: only the strokes our frame kept after culling, no
    // antialiasing, no present. That is said beside every ratio, and a frame too small to time against
    // it gets no ratio at all. The goal holds for every case: the worst of each kind stands for it.
    const auto ratios = [&](const std::string& ours, const std::string& theirs, const char* what) {
        double worst = 0;
        std::string worstCase;
        for (const auto& [name, t] : reporter.times) {
            if (name.rfind(ours, 0) != 0) continue;
            const std::string args = name.substr(ours.size());
            auto cairo = reporter.times.find(theirs + args);
            if (cairo == reporter.times.end() || cairo->second <= 0) continue;
            if (t < kNoRatioBelowMs || cairo->second < kNoRatioBelowMs) {
                std::printf("%s: %s/cairo no ratio (ours %.3f ms, cairo %.3f ms: a frame that draws next to "
                            "nothing)\n",
                            args.c_str(), what, t, cairo->second);
                continue;
            }
            std::printf("%s: %s/cairo ratio = %.2f (cairo pre-culled, no antialiasing, no present)\n",
                        args.c_str(), what, t / cairo->second);
            if (t / cairo->second > worst) {
                worst = t / cairo->second;
                worstCase = args;
            }
        }
        const std::string goal = std::string(what) + "/cairo, the worst case (" + worstCase +
                                 "; cairo pre-culled, no antialiasing, no present)";
        bench::PrintGoal(goal.c_str(), worst, bench::Goal::kAtMost, kFrameGoal, " x");
    };
    ratios("BM_Frame/", "BM_Cairo/", "frame");
    ratios("BM_FrameRoute/", "BM_CairoRoute/", "frame+route");
    ratios("BM_FrameMarks/", "BM_CairoMarks/", "frame+marks");
    ratios("BM_FrameOverlays/", "BM_CairoOverlays/", "frame+labels");
    ratios("placescase::BM_FramePlaces/", "placescase::BM_CairoPlaces/", "frame+places");
    ratios("placescase::BM_FrameGround/", "placescase::BM_CairoGround/", "frame+ground");
    const double direct = reporter.TimeOf("BM_MapDrag");
    if (direct > 0) std::printf("drag/map_drag ratio = %.2f\n", reporter.TimeOf("BM_TouchDrag") / direct);
    bench::PrintGoal("touch drag / the map's own drag", direct > 0 ? reporter.TimeOf("BM_TouchDrag") / direct : 0,
                     bench::Goal::kAtMost, kDragGoal, " x");
    for (const auto& [name, ms] : Times()) std::printf("%s: %.2f ms\n", name.c_str(), ms);
    benchmark::Shutdown();
    return 0;
}

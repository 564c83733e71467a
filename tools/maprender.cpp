// maprender: draws one frame of a map view over an installed data set into a PNG.
//
//   maprender <data set folder> --center <lat>,<lon> --zoom <1-12> [--size <w>x<h>] [--pitch <deg>]
//             [--hit <x>,<y>] --out <file.png>
//
// The view, its 16-bit off-screen surfaces and its drawer tree come from the map configuration in
// content/map ("map.cfg": one section per drawer), its looks from the day sheet of content/styles, and
// the sky height from content/skin/sk3.png. It prints
//   frame <w>x<h>: <links> links in <grids> grids, <ms> ms
// and answers 0, or 1 with a message for an unreadable data set, a bad size or an unwritable output.
// The frame is drawn the way a screen draws its map: a map instance made from the "map" section, sized,
// centred and redrawn. Pitched (--pitch: the view's perspective value; the configured 3D maps use 8),
// the centre point is placed where the driving map keeps the vehicle in 3D, low on the screen with the
// road ahead of it up to the sky line; the view's own centre then lies far ahead, as it does in the
// program. With --hit it then asks that instance what lies at the screen point and prints
//   hit <kind> at <lat>,<lon>
// with the kind "road", "place", "city", "traffic", another kind's bit in hex, or "none".
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/ConfigStore.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/GeoMath.h"
#include "grfxengine/DisplaySurface.h"
#include "grfxengine/StyleSheet.h"
#include "grfxengine/displaylib/DlDevice.h"
#include "map/LinkCache.h"
#include "map/MapContext.h"
#include "map/MapControl.h"
#include "map/MapDrawer.h"
#include "map/MapInstance.h"
#include "map/MapModule.h"
#include "map/MapView.h"
#include "map/NetworkDrawer.h"
#include "platform/fs/DeviceFiles.h"
#include "tools/dataset/ToolDataSet.h"
#include "tools/stylesheet/StyleSheetText.h"

namespace {

constexpr const char* kMapSection = "map";
constexpr int32_t kMaxSide = 4096;
constexpr int64_t kCacheBudget = 16 << 20;
// Half the width of the area shown at each zoom step, micro-degrees: zoom 12 shows about 500 m.
constexpr int32_t kStreetHalfWidth = 3000;
constexpr uint32_t kAnyHit = 0xFFFFFFFF;
// The driving map's space below the vehicle in 3D, percent of the screen height ("GPS\ChevronBufferPct3d"),
// taken in 64ths of the height as the driving map takes it.
constexpr const char* kVehicleMarginKey = "ChevronBufferPct3d";
constexpr int32_t kScreenUnits = 64;

struct Arguments {
    std::string folder;
    double lat = 0, lon = 0;
    bool centred = false;
    int zoom = 0;
    int32_t width = 480, height = 272;
    double pitch = 0;
    std::string out;
    bool hit = false;
    int32_t hitX = 0, hitY = 0;
};

// "<x>,<y>": two whole numbers of pixels (a point off the frame hits nothing).
bool ParsePoint(const char* text, int32_t* x, int32_t* y) {
    char* end = nullptr;
    const long a = std::strtol(text, &end, 10);
    if (end == text || *end != ',') return false;
    const char* second = end + 1;
    const long b = std::strtol(second, &end, 10);
    if (end == second || *end != 0 || a < -kMaxSide || a > kMaxSide || b < -kMaxSide || b > kMaxSide) return false;
    *x = int32_t(a);
    *y = int32_t(b);
    return true;
}

std::string HitKindName(uint32_t kind) {
    switch (kind) {
    case 0: return "none";
    case 0x1: return "road";
    case 0x8: return "place";
    case 0x10: return "city";
    case 0x4000: return "traffic";
    default: {
        char text[16];
        std::snprintf(text, sizeof text, "0x%x", unsigned(kind));
        return text;
    }
    }
}

bool ParseSize(const char* text, int32_t* w, int32_t* h) {
    char* end = nullptr;
    const long a = std::strtol(text, &end, 10);
    if (end == text || (*end != 'x' && *end != 'X')) return false;
    const char* second = end + 1;
    const long b = std::strtol(second, &end, 10);
    if (end == second || *end != 0) return false;
    if (a <= 0 || b <= 0 || a > kMaxSide || b > kMaxSide) return false;
    *w = int32_t(a);
    *h = int32_t(b);
    return true;
}

// 0 parsed, else the message has been printed and the answer is the exit status.
int Parse(int argc, char** argv, Arguments* a) {
    if (argc < 2) return 2;
    a->folder = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string opt = argv[i];
        if (i + 1 >= argc) return 2;
        const char* value = argv[++i];
        if (opt == "--center") {
            if (!ToolParseStop(value, &a->lat, &a->lon)) {
                std::fprintf(stderr, "maprender: \"%s\" is no <lat>,<lon>\n", value);
                return 1;
            }
            a->centred = true;
        } else if (opt == "--zoom") {
            char* end = nullptr;
            a->zoom = int(std::strtol(value, &end, 10));
            if (*end != 0 || a->zoom < 1 || a->zoom > 12) {
                std::fprintf(stderr, "maprender: zoom \"%s\" is not 1-12\n", value);
                return 1;
            }
        } else if (opt == "--size") {
            if (!ParseSize(value, &a->width, &a->height)) {
                std::fprintf(stderr, "maprender: size \"%s\" is not <w>x<h> with sides 1-%d\n", value, int(kMaxSide));
                return 1;
            }
        } else if (opt == "--pitch") {
            char* end = nullptr;
            a->pitch = std::strtod(value, &end);
            if (*end != 0 || !(a->pitch >= 0 && a->pitch < 90)) {
                std::fprintf(stderr, "maprender: pitch \"%s\" is not 0-89 degrees\n", value);
                return 1;
            }
        } else if (opt == "--hit") {
            if (!ParsePoint(value, &a->hitX, &a->hitY)) {
                std::fprintf(stderr, "maprender: \"%s\" is no <x>,<y> screen point\n", value);
                return 1;
            }
            a->hit = true;
        } else if (opt == "--out") {
            a->out = value;
        } else {
            return 2;
        }
    }
    return a->centred && a->zoom != 0 && !a->out.empty() ? 0 : 2;
}

bool ReadFile(const std::string& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *out = s.str();
    return true;
}

// The map configuration's sections into the store below "map\": [Section] lines, then "Key"=number or
// "Key"="text" lines; ';' starts a comment.
bool LoadMapConfig(const std::string& path, ConfigStore& store) {
    std::string text;
    if (!ReadFile(path, &text)) return false;
    std::istringstream lines(text);
    std::string line, section;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            if (close == std::string::npos) return false;
            section = std::string(kMapSection) + "\\" + line.substr(1, close - 1);
            continue;
        }
        const size_t eq = line.find('=');
        if (section.empty() || line[0] != '"' || eq == std::string::npos || eq < 2 || line[eq - 1] != '"') return false;
        const std::string key = line.substr(1, eq - 2), value = line.substr(eq + 1);
        if (!value.empty() && value[0] == '"') {
            const size_t end = value.find('"', 1);
            store.SetString(section.c_str(), key.c_str(), value.substr(1, end == std::string::npos ? end : end - 1).c_str());
        } else {
            store.SetInt(section.c_str(), key.c_str(), int32_t(std::strtol(value.c_str(), nullptr, 10)));
        }
    }
    return true;
}

// The program's start-up takes the skin beside the program when the configured one is not there; the
// tool's settings do the same, so that the view's text finds its fonts (the build links them there).
void UseProgramSkin(ConfigStore& store) {
    char skin[512];
    CFileSystem* fs = GetFileSystem();
    if (fs == nullptr || (store.GetDirectory("SkinDir", skin, sizeof skin, true) == 1 && fs->IsDirectoryNarrow(skin)))
        return;
    const std::string program = platform::fs::ProgramDevicePath() + "\\skin";
    if (program.size() <= 5 || !fs->IsDirectoryNarrow(program.c_str())) return;
    CWideString wide;
    wide.AssignNarrow((program + "\\").c_str());
    store.SetUserDirectory("SkinDir", wide);
}

// Moves the view so that the world point is drawn at the screen point (the view keeps its size).
void PlaceAt(MapView& view, GeoPoint world, GeoPoint screen) {
    GeoPoint under = {0, 0};
    view.ScreenToWorld(&screen, &under, 1);
    const int64_t cx = int64_t(view.Center().x) + world.x - under.x;
    const int64_t cy = int64_t(view.Center().y) + world.y - under.y;
    const int64_t hw = view.RequestedWidth() / 2, hh = view.RequestedHeight() / 2;
    view.SetExtent(Rect{int32_t(cx - hw), int32_t(cy - hh), int32_t(cx + hw), int32_t(cy + hh)});
}

// Width and height from a PNG's header chunk.
bool PngSize(const std::string& path, int32_t* w, int32_t* h) {
    std::string bytes;
    if (!ReadFile(path, &bytes) || bytes.size() < 24 || bytes.compare(12, 4, "IHDR") != 0) return false;
    auto be32 = [&](size_t at) {
        return int32_t(uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
                       uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3])));
    };
    *w = be32(16);
    *h = be32(20);
    return true;
}

struct Tool {
    DlContext display;
    LinkCache* cache = nullptr;
    int32_t roadWidth3D = 0;
    int32_t threeDAs2D = 3;
    StyleTable* table = nullptr;
    StyleIndex* index = nullptr;
    MapModule* module = nullptr;
};

Tool* g_tool = nullptr;

bool SkyImageSize(const char* name, int32_t* w, int32_t* h) {
    return PngSize(std::string(TROVELA_SOURCE_DIR) + "/content/skin/" + name + ".png", w, h);
}

MapDrawer* MakeDrawer(void* ctx, const char* type, const char* section) {
    Tool& tool = *static_cast<Tool*>(ctx);
    if (type != nullptr && std::strcmp(type, NetworkDrawer::kName) == 0) {
        NetworkDrawerSources sources;
        sources.cache = tool.cache;
        sources.roadWidth3D = tool.roadWidth3D;
        sources.threeDAs2D = tool.threeDAs2D;
        sources.imageSize = &SkyImageSize;
        sources.useSmoother = false;
        NetworkDrawer* drawer = HeapNew<NetworkDrawer>(sources);
        if (drawer) drawer->AddRef();
        return drawer;
    }
    return tool.module->CreateDrawer(type, section);
}

Surface* MakeSurface(void* ctx, int32_t w, int32_t h) {
    Tool& tool = *static_cast<Tool*>(ctx);
    Surface* s = DisplaySurface565::New(&tool.display);
    if (s && w > 0 && h > 0 && s->Create(0, w, h) != 0) {
        delete s;
        return nullptr;
    }
    return s;
}

void GlobalStyle(void* ctx, StyleTable** table, StyleIndex** index) {
    *table = static_cast<Tool*>(ctx)->table;
    *index = static_cast<Tool*>(ctx)->index;
}

void LockLinks(void* ctx, bool lock) {
    LinkCache* cache = static_cast<Tool*>(ctx)->cache;
    if (lock)
        cache->Lock();
    else
        cache->Unlock();
}

uint32_t Ticks(void*) {
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The tool plans no trip.
int NoTrip() {
    return 0;
}

bool NoDisplayScaling(int32_t*, int32_t*) {
    return false;
}

bool WritePng(Surface& surface, const std::string& path) {
    std::vector<uint8_t> png(size_t(surface.GetWidth()) * size_t(surface.GetHeight()) * 4 + 4096);
    uint32_t length = uint32_t(png.size());
    if (surface.SavePng(nullptr, nullptr, png.data(), &length) != kSurfaceOk) return false;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    const bool written = std::fwrite(png.data(), 1, length, out) == length;
    return std::fclose(out) == 0 && written;
}

int Run(const Arguments& args) {
    const std::string folder = ToolDataFolder(args.folder);
    if (!std::filesystem::is_directory(folder)) {
        std::fprintf(stderr, "maprender: no data set folder \"%s\"\n", args.folder.c_str());
        return 1;
    }
    // Refuse an output that cannot be written before the work.
    {
        FILE* probe = std::fopen(args.out.c_str(), "ab");
        if (probe == nullptr) {
            std::fprintf(stderr, "maprender: cannot write \"%s\"\n", args.out.c_str());
            return 1;
        }
        std::fclose(probe);
    }
    ToolDataSet data(folder);
    if (!data.HasGrids()) {
        std::fprintf(stderr, "maprender: \"%s\" holds no readable grids\n", args.folder.c_str());
        return 1;
    }
    const std::string content = std::string(TROVELA_SOURCE_DIR) + "/content/";
    if (!LoadMapConfig(content + "map/map.cfg", data.Store())) {
        std::fprintf(stderr, "maprender: cannot read %smap/map.cfg\n", content.c_str());
        return 1;
    }
    std::string sheetText, sheet, error;
    if (!ReadFile(content + "styles/international.txt", &sheetText) || !stylesheet::Compile(sheetText, &sheet, &error)) {
        std::fprintf(stderr, "maprender: the day sheet does not compile: %s\n", error.c_str());
        return 1;
    }

    UseProgramSkin(data.Store());
    Tool tool;
    DlOpenOffscreen(tool.display, args.width, args.height);
    MapModuleSources moduleSources;
    moduleSources.polygons.registry = &data.Registry();
    moduleSources.polygons.indexes = &data.Indexes();
    moduleSources.displayScale = &NoDisplayScaling;
    MapModule module(moduleSources);
    tool.module = &module;
    LinkCache cache(kCacheBudget);
    LinkCacheSources linkSources;
    linkSources.manager = &data.Manager();
    linkSources.indexes = &data.Indexes();
    cache.SetSources(linkSources);
    tool.cache = &cache;
    tool.roadWidth3D = module.GetRoadWidth3D();
    tool.threeDAs2D = module.Get3DAs2D();
    tool.table = StyleTable::FromBytes("international", reinterpret_cast<const uint8_t*>(sheet.data()), sheet.size(),
                                       StyleScaling{});
    tool.index = tool.table ? StyleIndex::Create(*tool.table) : nullptr;
    g_tool = &tool;

    MapDrawSources draw;
    draw.ctx = &tool;
    draw.makeSurface = &MakeSurface;
    draw.makeDrawer = &MakeDrawer;
    draw.lockLinks = &LockLinks;
    draw.globalStyle = &GlobalStyle;
    draw.ticks = &Ticks;
    MapInstanceSources instanceSources;
    instanceSources.draw = draw;
    instanceSources.regionType = 0; // the whole world's limits: the set's own region is not installed
    instanceSources.hasCurrentTrip = &NoTrip;
    const int id = MapControl_Create(module, kMapSection, &instanceSources);
    MapInstance* map = id > 0 ? MapControl_Acquire(module, id) : nullptr;
    int status = 0;
    if (map == nullptr || map->View() == nullptr) {
        std::fprintf(stderr, "maprender: the map \"%s\" cannot be made (%d)\n", kMapSection, id);
        status = 1;
    } else {
        MapView& view = *map->View();
        view.SetGridIndexes(&data.Indexes());
        map->Resize(args.width, args.height);
        // Each zoom step out doubles the half width shown; the radius covers the shorter side.
        const int64_t half = int64_t(kStreetHalfWidth) << (12 - args.zoom);
        const GeoPoint centre = {int32_t(std::lround(args.lon * 1e6)), int32_t(std::lround(args.lat * 1e6))};
        const double shortHalf = double(half) * std::min(args.width, args.height) / args.width;
        map->SetCenter(&centre, float(LongitudeSpanToMiles(shortHalf, centre.y)));
        if (args.pitch > 0) {
            view.SetPerspective(args.pitch);
            const int32_t margin = data.Store().GetInt("GPS", kVehicleMarginKey) * kScreenUnits / 100;
            PlaceAt(view, centre, GeoPoint{args.width / 2, args.height * (kScreenUnits - margin) / kScreenUnits});
        }
        if (MapDrawer* root = view.RootDrawer()) root->LoadResources(nullptr);
        // No drawer paints the land yet: the sheet's default fill stands in for it.
        view.EnsureSurfaces();
        if (Surface* back = view.BackSurface()) {
            const StyleEntry* base = tool.table ? tool.table->GetEntry(0) : nullptr;
            DrawStyle ground{};
            if (base) base->ToDrawStyle(&ground);
            back->FillRectColor(nullptr, base ? ground.fillColour : 0xFFFFFF, 0, nullptr);
        }
        const auto start = std::chrono::steady_clock::now();
        map->Redraw();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        Surface* surface = view.BackSurface();
        if (surface == nullptr || !WritePng(*surface, args.out)) {
            std::fprintf(stderr, "maprender: cannot write \"%s\"\n", args.out.c_str());
            status = 1;
        } else {
            std::printf("frame %dx%d: %d links in %u grids, %.1f ms\n", int(args.width), int(args.height),
                        int(cache.LinkTotal()), cache.EntryCount(), ms);
        }
        if (status == 0 && args.hit) {
            GeoPoint world = {0, 0};
            MapHitInfo hit{};
            map->HitTest(args.hitX, args.hitY, kAnyHit, &world, &hit);
            std::printf("hit %s at %.6f,%.6f\n", HitKindName(hit.words[0]).c_str(), world.y / 1e6, world.x / 1e6);
        }
    }
    // The instance's drawers use the cache and the styles below: it goes first.
    if (map) map->Release();
    if (id > 0) MapControl_Destroy(module, id);
    if (tool.index) tool.index->Release();
    if (tool.table) tool.table->Release();
    return status;
}

} // namespace

int main(int argc, char** argv) {
    Arguments args;
    const int parsed = Parse(argc, argv, &args);
    if (parsed != 0) {
        if (parsed == 2)
            std::fprintf(stderr,
                         "usage: %s <data set folder> --center <lat>,<lon> --zoom <1-12> [--size <w>x<h>] "
                         "[--pitch <deg>] [--hit <x>,<y>] --out <file.png>\n",
                         argv[0]);
        return 1;
    }
    return Run(args);
}

// liveclient --live friendsmap (LiveClientFriendsMap.h).
#include "tools/liveclientlive/LiveClientFriendsMap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/AppHub.h"
#include "config/ConfigStore.h"
#include "dqorutil/GeoMath.h"
#include "dqorutil/WideLiteral.h"
#include "grfxengine/StyleSheet.h"
#include "map/MapControl.h"
#include "map/MapDrawer.h"
#include "map/MapInstance.h"
#include "map/MapModule.h"
#include "map/MapView.h"
#include "platform/fs/DeviceFiles.h"
#include "qorapp/qorlivemain/amicor/AmicorMessaging.h"
#include "qorapp/qorlivemain/friendsmap/AmicorFriendsDrawer.h"
#include "tools/mapsteps/MapToolSetup.h"
#include "tools/stylesheet/StyleSheetText.h"
#include "widgets/QorWidget.h"

namespace {

constexpr const char* kMapSection = "map";
constexpr const char* kAppDrawerModule = "qorapp";
// Half the width shown at zoom 12, micro-degrees, doubling with each step out (as maprender).
constexpr int32_t kStreetHalfWidth = 3000;
// The configured 3D maps' perspective, and the driving map's space below the vehicle in 3D (percent of
// the screen height, taken in 64ths of it).
constexpr double kTiltPerspective = 8;
constexpr const char* kVehicleMarginKey = "ChevronBufferPct3d";
constexpr int32_t kScreenUnits = 64;

std::string g_mapRoot;

// The set's device root while the map is drawn, the run's again afterwards.
class MapRoot {
public:
    MapRoot() : m_saved(platform::fs::DeviceRoot()) {
        if (!g_mapRoot.empty()) platform::fs::SetDeviceRoot(g_mapRoot);
    }
    ~MapRoot() {
        if (!g_mapRoot.empty()) platform::fs::SetDeviceRoot(m_saved);
    }
    MapRoot(const MapRoot&) = delete;
    MapRoot& operator=(const MapRoot&) = delete;

private:
    std::string m_saved;
};

struct Styles {
    StyleTable* table = nullptr;
    StyleIndex* index = nullptr;
    ~Styles() {
        if (index) index->Release();
        if (table) table->Release();
    }
};

void GlobalStyle(void* ctx, StyleTable** table, StyleIndex** index) {
    *table = static_cast<Styles*>(ctx)->table;
    *index = static_cast<Styles*>(ctx)->index;
}

int Fail(const char* text) {
    std::printf("%s\n", text);
    return 1;
}

std::string Shown(CWideString label) {
    label.ReplaceAll(u"<<", u"", 2);
    label.ReplaceAll(u">>", u"", 2);
    const char* narrow = label.GetNarrowText();
    return narrow ? narrow : "";
}

} // namespace

void SetFriendsMapDeviceRoot(const std::string& root) {
    g_mapRoot = root;
}

bool ParseFriendsMap(const std::vector<std::string>& w, FriendsMapRequest* r) {
    if (w.size() < 2 || w[0] != "friendsmap" || w[1].empty() || w[1][0] == '-') return false;
    r->out = w[1];
    for (size_t i = 2; i < w.size(); ++i) {
        const bool value = i + 1 < w.size();
        if (w[i] == "--tilt") {
            r->tilt = true;
        } else if (w[i] == "--set" && value) {
            ++i; // read by the caller before the run's settings
        } else if (w[i] == "--size" && value) {
            if (!ParseSize(w[++i].c_str(), &r->width, &r->height)) return false;
        } else if (w[i] == "--zoom" && value) {
            char* end = nullptr;
            const long zoom = std::strtol(w[++i].c_str(), &end, 10);
            if (*end != 0 || zoom < 1 || zoom > 12) return false;
            r->zoom = int32_t(zoom);
        } else {
            return false;
        }
    }
    return true;
}

int DrawFriendsMap(AmicorMessaging& engine, const FriendsMapRequest& request) {
    // The view is centred on the middle of the friends' box.
    AmicorFriendList friends;
    if (engine.FriendsOnMap(friends) == 0) return Fail("no friend on the map");
    Rect box = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (uint32_t i = 0; i < friends.Count(); ++i) {
        const AmicorFriend* f = friends.GetAt(i);
        box.left = std::min(box.left, f->Longitude());
        box.right = std::max(box.right, f->Longitude());
        box.top = std::min(box.top, f->Latitude());
        box.bottom = std::max(box.bottom, f->Latitude());
    }
    const GeoPoint centre = {int32_t((int64_t(box.left) + box.right) / 2), int32_t((int64_t(box.top) + box.bottom) / 2)};

    ConfigStore* store = GetConfigStore();
    const std::string content = std::string(TROVELA_SOURCE_DIR) + "/content/";
    if (store == nullptr || !LoadMapConfig(content + "map/map.cfg", *store, kMapSection))
        return Fail("cannot read the map configuration");
    std::string text, sheet, error;
    if (!ReadWholeFile(content + "styles/international.txt", &text) || !stylesheet::Compile(text, &sheet, &error))
        return Fail("the day sheet does not compile");
    Styles styles;
    styles.table = StyleTable::FromBytes("international", reinterpret_cast<const uint8_t*>(sheet.data()),
                                         sheet.size(), StyleScaling{});
    styles.index = styles.table ? StyleIndex::Create(*styles.table) : nullptr;
    UseProgramSkin();
    // The labels' texts come from the UI declarations of the run's folder: read before the root moves.
    GetGuiDataString(wideliteral::Wide(FriendGroup::kTextSection), wideliteral::Wide(FriendGroup::kAndOthersKey));
    const MapRoot root;
    EngineDisplay display(request.width, request.height);
    if (!display.IsOpen()) return Fail("the graphics engine's display does not open");

    MapModule& module = MapModule::Instance();
    module.AddRef();
    // The application's layers come from the hub's factories, as in the program.
    module.RegisterDrawerFactory(&AppHub::FindDrawerFactory, kAppDrawerModule);
    MapInstanceSources sources;
    sources.draw.ctx = &styles;
    sources.draw.makeSurface = &MakeEngineSurface;
    sources.draw.globalStyle = &GlobalStyle;
    sources.regionType = 0; // the whole world's limits: the set's own region is not installed
    const int32_t id = MapControl_Create(module, kMapSection, &sources);
    MapInstance* map = id > 0 ? Map_AcquireInstance(id) : nullptr;
    int status = 0;
    MapView* view = map ? map->View() : nullptr;
    auto* layer = view && view->RootDrawer()
                      ? dynamic_cast<AmicorFriendsDrawer*>(view->RootDrawer()->FindChild(AppHub::kFriendsFactory))
                      : nullptr;
    if (view == nullptr || layer == nullptr) {
        status = Fail("the map with the friends layer cannot be made");
    } else {
        map->Resize(request.width, request.height);
        const int64_t half = int64_t(kStreetHalfWidth) << (12 - request.zoom);
        const double shortHalf = double(half) * std::min(request.width, request.height) / request.width;
        map->SetCenter(&centre, float(LongitudeSpanToMiles(shortHalf, centre.y)));
        if (request.tilt) {
            // Tilted, the friends stand where the driving map keeps the vehicle: low on the screen, the
            // map ahead of them up to the sky line (as maprender places its centre).
            view->SetPerspective(kTiltPerspective);
            const int32_t margin = store->GetInt("GPS", kVehicleMarginKey) * kScreenUnits / 100;
            view->MoveScreenPointTo(centre, GeoPoint{request.width / 2,
                                                     request.height * (kScreenUnits - margin) / kScreenUnits});
        }
        if (MapDrawer* root = view->RootDrawer()) root->LoadResources(nullptr);
        view->EnsureSurfaces();
        if (Surface* back = view->BackSurface()) FillGround(*back, styles.table);
        map->Redraw();
        Surface* back = view->BackSurface();
        if (back == nullptr || !WriteSurfacePng(*back, request.out)) {
            status = Fail("cannot write the picture");
        } else {
            for (uint32_t i = 0; i < layer->GroupCount(); ++i) {
                uint32_t members = 0;
                CWideString label;
                int32_t x = 0, y = 0;
                if (!layer->GroupAt(i, &members, &label, &x, &y)) continue;
                std::printf("group %u %u \"%s\" %d,%d\n", unsigned(i), unsigned(members), Shown(label).c_str(),
                            int(x), int(y));
            }
        }
    }
    if (map) map->Release();
    if (id > 0) Map_Destroy(id);
    module.Release();
    return status;
}

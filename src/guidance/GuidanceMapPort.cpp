/*
 * Carries out guidance's map operations by map id and decides which port receives them. An
 * operation takes one of two paths: it calls a Map module function with the id, or it holds a
 * reference to the map instance while it works on the map or its view. Both paths give a fixed
 * answer for an id below 1, except the image calls, which pass the id on. The only state that
 * changes here is the atomic pointer to an installed port, where null selects the port defined in
 * this file.
 */
#include "guidance/GuidanceMapPort.h"

#include <atomic>

#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "map/ArrowDrawer.h"
#include "map/ChevronDrawer.h"
#include "map/DistMarkerDrawer.h"
#include "map/MapControl.h"
#include "map/MapDrawer.h"
#include "map/MapErrors.h"
#include "map/MapInitialView.h"
#include "map/MapInstance.h"
#include "map/MapView.h"

namespace {

// Ids below 1 name no map; they are answered without asking the Map module, which guidance does not
// start on its own.
constexpr int kNoMap = kMapErrorNoSuchMap;

// A reference on the map for the length of one operation.
class HeldMap {
public:
    // An id of 0 or less skips the acquire and leaves the holder empty. A positive id may still
    // end with a null map, so users test map() or view() before going on.
    explicit HeldMap(int32_t id) : m_map(id > 0 ? Map_AcquireInstance(id) : nullptr) {}
    ~HeldMap() {
        if (m_map) m_map->Release();
    }
    // A copy would release the same reference a second time.
    HeldMap(const HeldMap&) = delete;
    HeldMap& operator=(const HeldMap&) = delete;
    MapInstance* map() const { return m_map; }
    // Null both without a map and for a map that has no view. Use the pointer only while the
    // holder lives, since its destructor gives up the reference behind it.
    MapView* view() const { return m_map ? m_map->View() : nullptr; }

private:
    MapInstance* m_map;
};

class ProgramMapPort final : public GuidanceMapPort {
public:
    // The id goes through unchecked here and in the next two calls, so for an id below 1 the
    // caller gets the Map module's own answer.
    int RenderImage(int32_t id, int32_t width, int32_t height, uint32_t* outSize, int32_t kind) override {
        return Map_RenderImage(id, width, height, nullptr, outSize, kind);
    }
    int CopyImage(int32_t id, uint8_t* dest, const uint32_t* size) override { return Map_CopyImage(id, dest, size); }
    int ExportImage(int32_t id, uint32_t size) override { return Map_ExportImageToSharedMemory(id, size); }
    bool GetScreenSize(int32_t id, int32_t* width, int32_t* height) override {
        RectPoint size{0, 0};
        // On failure the caller's width and height keep their old values; they are written only
        // after the Map module has answered 0.
        if (id < 1 || Map_GetScreenSize(id, &size) != 0) return false;
        *width = size.x;
        *height = size.y;
        return true;
    }
    bool Is3D(int32_t id) override { return id > 0 && Map_Is3D(id) != 0; }
    bool Centered(int32_t id) override {
        HeldMap held(id);
        // A missing map counts as centred, but a map without a view goes on to the next line and
        // counts as not centred.
        if (held.map() == nullptr) return true;
        return held.view() && held.view()->Centered();
    }
    bool Dragged(int32_t id) override {
        HeldMap held(id);
        return held.map() && held.map()->Dragged();
    }
    void ClearDragged(int32_t id) override {
        HeldMap held(id);
        if (held.map()) held.map()->SetDragged(false);
    }
    void MarkDirty(int32_t id) override {
        HeldMap held(id);
        if (held.view()) held.view()->SetRedraw();
    }
    void ClearToolTip(int32_t id) override {
        HeldMap held(id);
        if (held.map()) held.map()->ShowToolTip(false);
    }
    int SetHeading(int32_t id, double heading) override { return id > 0 ? Map_SetHeading(id, heading) : kNoMap; }
    int SetCenter(int32_t id, const GeoPoint* point, float radius) override {
        return id > 0 ? Map_SetCenter(id, point, radius) : kNoMap;
    }
    int Zoom(int32_t id, double factor) override { return id > 0 ? Map_Zoom(id, factor) : kNoMap; }
    int MoveWorldPointToScreen(int32_t id, GeoPoint world, GeoPoint screen) override {
        // The points arrive by value, so anything written through these addresses stays in the
        // local copies and does not reach the caller.
        return id > 0 ? Map_MoveWorldPointToScreen(id, &world, &screen) : kNoMap;
    }
    bool GetExtent(int32_t id, Rect* out) override { return id > 0 && Map_GetExtent(id, out, nullptr) == 0; }
    void SetExtent(int32_t id, const Rect& world) override {
        HeldMap held(id);
        if (held.view()) held.view()->SetExtent(world);
    }
    bool IsWidthUnder15Miles(int32_t id, int32_t width) override {
        HeldMap held(id);
        return held.view() && held.view()->IsWidthUnder15Miles(width);
    }
    int SetRegionLimits(int32_t id, int32_t region) override {
        return id > 0 ? Map_SetRegionLimits(id, region) : kNoMap;
    }
    int SetViewFlags(int32_t id, uint32_t mask, uint32_t values) override {
        return id > 0 ? Map_SetViewFlags(id, mask, values) : kNoMap;
    }
    int32_t ChevronHeight(int32_t id) override {
        MapDrawer* drawer = nullptr;
        if (id < 1 || Map_GetDrawer(id, ChevronDrawer::kName, &drawer) != 0) return 0;
        // The drawer was found by name, so its class is checked before use: another class gives a
        // null cast and a height of 0, the same answer as no drawer.
        auto* chevron = dynamic_cast<ChevronDrawer*>(drawer);
        return chevron ? chevron->GetChevronHeight() : 0;
    }
    int32_t ArrowLength(int32_t id) override { return id > 0 ? Map_GetArrowLength(id) : 0; }
    void ClearArrows(int32_t id) override {
        MapDrawer* drawer = nullptr;
        if (id < 1 || Map_GetDrawer(id, ArrowDrawer::kName, &drawer) != 0) return;
        if (auto* arrows = dynamic_cast<ArrowDrawer*>(drawer)) arrows->ClearArrows();
    }
    int32_t ArrowCount(int32_t id) override { return id > 0 ? Map_GetArrowCount(id) : 0; }
    void SetArrowTrip(int32_t id, int32_t tripId) override {
        if (id > 0) Map_SetArrowTrip(id, tripId);
    }
    void AddArrowManeuver(int32_t id, int32_t maneuver, bool continueFlag) override {
        if (id > 0) Map_AddArrowManeuver(id, maneuver, continueFlag);
    }
    void SetDistMarkerPosition(int32_t id, int32_t tripId, int32_t maneuver, int32_t gridId,
                               uint16_t link) override {
        if (id > 0) Map_SetDistMarkerPosition(id, tripId, maneuver, gridId, link);
    }
    void ShowInitialView(int32_t id) override {
        if (id > 0) Map_ShowInitialView(id);
    }
    void DisplayLayout(int32_t* layoutClass, char* suffix, int32_t capacity) override {
        *layoutClass = -1;
        // Both outputs have their defaults before the display is asked, so the early return leaves
        // class -1 and an empty suffix. With a capacity of 0 the buffer is not touched.
        if (capacity > 0) suffix[0] = 0;
        // The display is asked only once the graphics engine runs: guidance does not start it.
        CQorSurfaceMgr* manager = GrfxEngineModule::Instance().IsInitialised() ? GetSurfaceMgr() : nullptr;
        if (manager == nullptr) return;
        const DisplayInfo info = manager->GetDisplayInfo(false);
        *layoutClass = info.layoutClass;
        int32_t i = 0;
        // Stops at the end of the suffix or one short of the capacity, which leaves room for the
        // terminator: with capacity 4 and a six-character suffix, three characters are copied and
        // the zero goes to index 3.
        for (; info.suffix && info.suffix[i] && i + 1 < capacity; ++i)
            suffix[i] = char(info.suffix[i]);
        if (capacity > 0) suffix[i] = 0;
    }
};

ProgramMapPort g_programPort;
std::atomic<GuidanceMapPort*> g_port{nullptr};

} // namespace

GuidanceMapPort& Guidance_MapPort() {
    // Pairs with the release store in Guidance_SetMapPort: a thread that sees the new pointer also
    // sees everything written to the port before it was installed.
    GuidanceMapPort* port = g_port.load(std::memory_order_acquire);
    return port ? *port : g_programPort;
}

// Only the pointer is stored, so the port must outlive its installation and any call still running
// on a reference handed out earlier. Storing null does not wait for such calls.
void Guidance_SetMapPort(GuidanceMapPort* port) {
    g_port.store(port, std::memory_order_release);
}

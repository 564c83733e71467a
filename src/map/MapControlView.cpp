// The map control functions that move, turn, zoom and question a map by its id. Each looks the map up
// (holding a reference for the call), checks its arguments before it changes anything, and forwards
// to the instance or its view.
#include <cmath>

#include "map/DrawerFactory.h"
#include "map/MapControl.h"
#include "map/MapDrawer.h"
#include "map/MapInstance.h"
#include "map/MapInstanceList.h"
#include "map/MapModule.h"
#include "map/ToolTipDrawer.h"

namespace {

// Every kind bit set, so the mask filters nothing out. It is the same mask a caller gets by
// passing -1 in *ioKind, since -1 converts to 0xFFFFFFFF.
constexpr uint32_t kAllKinds = 0xFFFFFFFF;
constexpr int32_t kIdBits = 0x00FFFFFF; // the zoom level query reads only the low 24 bits of its id
// Answered for any map found, with or without a view, so this -1 carries no news of success or
// failure; only a missing map gives a different number.
constexpr int kRegionResult = -1;
constexpr const char* kPhotoNavDrawer = "PhotoNav";

// Runs f on the map of the id (the answer for no map otherwise), holding a reference meanwhile.
template <class F> int WithMap(MapModule& module, int32_t id, int noMap, F&& f) {
    // The reference taken here keeps the map alive while f runs, even if another thread destroys
    // the id meanwhile. f must leave by returning, because the release is a plain call after it.
    MapInstance* map = MapControl_Acquire(module, id);
    if (map == nullptr) return noMap;
    // The result is kept as a plain int because the release may drop the last reference and delete
    // the map; nothing may touch the map after it.
    const int result = f(*map);
    map->Release();
    return result;
}

// The same for the operations that need the map's view: -1007 without one.
template <class F> int WithView(MapModule& module, int32_t id, F&& f) {
    // The order of checks decides which code a caller sees: a missing map first, then a missing
    // view, and only then whatever f tests. Functions that must report a null argument ahead of a
    // missing view use WithMap and test the view themselves.
    return WithMap(module, id, kMapErrorNoSuchMap, [&](MapInstance& map) {
        MapView* view = map.View();
        return view ? f(map, *view) : kMapErrorNoView;
    });
}

// Turns away NaN and both infinities. A float argument widened to double keeps these values, so
// the test holds for float callers too.
bool Finite(double v) {
    return std::isfinite(v);
}

// Null in three cases: the view has no root drawer, no child has the tool tip's name, or the child
// of that name is of another class. Callers have to test the result.
ToolTipDrawer* ToolTipOf(MapView& view) {
    MapDrawer* root = view.RootDrawer();
    return root ? dynamic_cast<ToolTipDrawer*>(root->FindChild(ToolTipDrawer::kName)) : nullptr;
}

// The one source of the level for both MapControl_GetZoomLevel and MapControl_SetCenterAndHeading,
// so the two report the same scale.
int32_t ZoomLevelOf(const MapView& view) {
    return view.ZoomStepLevel();
}

// The rectangle starts zeroed and the preset call's result is not looked at, so a region for which
// nothing is filled in comes back as {0, 0, 0, 0}.
Rect RegionRect(int32_t region) {
    Rect rect = {0, 0, 0, 0};
    // Type -1 would only order the rectangle passed in; a region code of -1 is no region.
    MapInstance::GetRegionPreset(region == -1 ? 0 : region, &rect);
    return rect;
}

// Shared body of the three zoom calls, which differ only in the point and the step count. The view
// is not tested here but left to the instance, so a bad factor answers -1006 even on a map without
// a view.
int ZoomWith(MapModule& module, int32_t id, double factor, const GeoPoint* point, int32_t steps) {
    return WithMap(module, id, kMapErrorNoSuchMap, [&](MapInstance& map) {
        // The finite test is needed beside the sign test: NaN <= 0.0 is false, so a NaN factor
        // would pass the second test alone, and so would positive infinity.
        if (!Finite(factor) || factor <= 0.0) return kMapErrorBadConfig;
        return map.Zoom(factor, point, steps, false);
    });
}

} // namespace

int MapControl_Pan(MapModule& module, int32_t id, uint32_t flags, float fraction) {
    return WithView(module, id, [&](MapInstance& map, MapView&) {
        // Only the finiteness is tested; a negative or large fraction and unknown flag bits go on
        // to the instance as they are.
        if (!Finite(fraction)) return kMapErrorBadConfig;
        // The instance's pan moves a pitched view a tenth as far.
        return map.Pan(flags, double(fraction));
    });
}

// Looks the view up itself rather than through WithView, so that a null request answers -1010 even
// when the map has no view.
int MapControl_Throw(MapModule& module, int32_t id, const MapThrowRequest* request) {
    return WithMap(module, id, kMapErrorNoSuchMap, [&](MapInstance& map) {
        if (request == nullptr) return kMapErrorMissingArgument;
        MapView* view = map.View();
        if (view == nullptr) return kMapErrorNoView;
        // The tool tip goes only once both checks have passed; a refused throw leaves a shown tip
        // in place.
        map.ShowToolTip(false);
        view->Throw(*request);
        return 0;
    });
}

int MapControl_Drag(MapModule& module, int32_t id, const GeoPoint* from, const GeoPoint* to) {
    return WithMap(module, id, kMapErrorNoSuchMap, [&](MapInstance& map) {
        // Both pointers are dereferenced for the view's call, so one null is enough to refuse the
        // step.
        if (from == nullptr || to == nullptr) return kMapErrorMissingArgument;
        MapView* view = map.View();
        if (view == nullptr) return kMapErrorNoView;
        view->DragTo(*from, *to);
        // The mark is set after the view has moved. MapControl_EndDrag ends the drag in the view
        // and does not itself clear this mark.
        map.SetDragged(true);
        return 0;
    });
}

int MapControl_EndDrag(MapModule& module, int32_t id) {
    return WithView(module, id, [](MapInstance&, MapView& view) {
        view.EndDrag();
        return 0;
    });
}

int MapControl_TrackSelection(MapModule& module, int32_t id, int32_t x, int32_t y, int32_t type,
                              int32_t final) {
    // The instance takes the type before the coordinates, while this function takes it after them.
    // All are int32_t, so the compiler would not notice a swapped order.
    return WithView(module, id,
                    [&](MapInstance& map, MapView&) { return map.TrackSelection(type, x, y, final); });
}

int MapControl_EndSelection(MapModule& module, int32_t id, int32_t x, int32_t y, Rect* outWorld) {
    return WithView(module, id, [&](MapInstance& map, MapView&) { return map.EndSelection(x, y, outWorld); });
}

int MapControl_HitTest(MapModule& module, int32_t id, int32_t x, int32_t y, int32_t* ioKind,
                       GeoPoint* outWorld, MapHitInfo* outHit) {
    return WithView(module, id, [&](MapInstance& map, MapView&) {
        // *ioKind is read here as a mask and may be overwritten below with a single kind. A caller
        // that reuses the variable must set the mask again: with 6 going in and a hit of kind 2,
        // it holds 2 afterwards, and the next call would search for kind 2 only.
        const uint32_t mask = ioKind ? uint32_t(*ioKind) : kAllKinds;
        const int hit = map.HitTest(x, y, mask, outWorld, outHit);
        // The kind comes back through the record, so without outHit the caller's *ioKind keeps its
        // mask. Both writes happen on a miss as well; the return value, not *ioKind, tells whether
        // something was hit.
        if (outHit) {
            outHit->words[1] = uint32_t(id);
            if (ioKind) *ioKind = int32_t(outHit->words[0]);
        }
        return hit;
    });
}

// Neither out nor the view is tested here; the instance's answer is returned as it stands.
int MapControl_GetScreenSize(MapModule& module, int32_t id, RectPoint* out) {
    return WithMap(module, id, kMapErrorNoSuchMap, [&](MapInstance& map) { return map.GetScreenSize(out); });
}

int MapControl_RenderImage(MapModule& module, int32_t id, int32_t width, int32_t height, const char16_t* title,
                           uint32_t* outBytes, int32_t type) {
    return WithMap(module, id, kMapErrorNoSuchMap, [&](MapInstance& map) {
        // Types 1 and 2 take the image path. Every other value, unknown ones included, goes to the
        // surface path, which receives the type and has to judge it.
        if (type == MapInstance::kImageBmp || type == MapInstance::kImageGif)
            return map.RenderImage(width, height, title, outBytes, type);
        return map.RenderSurfaceImage(width, height, title, outBytes, type);
    });
}

// Hands out the image an earlier MapControl_RenderImage left in the instance, so rendering comes
// first and MapControl_FreeImage last.
int MapControl_CopyImage(MapModule& module, int32_t id, uint8_t* buffer, const uint32_t* size) {
    return WithMap(module, id, kMapErrorNoSuchMap, [&](MapInstance& map) { return map.CopyImage(buffer, size); });
}

// The export is the module's work with the map as its source; the reference held by WithMap spans
// the whole export.
int MapControl_ExportImageToSharedMemory(MapModule& module, int32_t id, uint32_t size) {
    return WithMap(module, id, kMapErrorNoSuchMap, [&](MapInstance& map) { return module.ExportImage(map, size); });
}

// Answers 0 for any map found, whether or not it was holding an image.
int MapControl_FreeImage(MapModule& module, int32_t id) {
    return WithMap(module, id, kMapErrorNoSuchMap, [&](MapInstance& map) {
        map.FreeImage();
        return 0;
    });
}

int MapControl_ShowToolTip(MapModule& module, int32_t id, int32_t show, int32_t x, int32_t y,
                           const char* text, const StopRecord* item, int32_t flags) {
    return WithView(module, id, [&](MapInstance& map, MapView& view) {
        // A view without a tool tip drawer is no error: nothing is shown, yet the item below is
        // still stored and the answer is 0. Hiding takes the same call, with show at 0.
        if (ToolTipDrawer* tip = ToolTipOf(view)) tip->Show(show, x, y, text, flags);
        // Hiding, or showing without an item, leaves the item from an earlier call as it was.
        if (show && item) map.SetToolTipItem(*item);
        return 0;
    });
}

// Only marks the view for drawing; several calls before the next frame ask for nothing more than
// one does.
int MapControl_Refresh(MapModule& module, int32_t id) {
    return WithView(module, id, [](MapInstance&, MapView& view) {
        view.SetRedraw();
        return 0;
    });
}

int MapControl_AnimateSprites(MapModule& module) {
    MapInstanceList* list = module.GetMapInstanceList();
    // No list means no maps to step, so the count is 0 and not an error code.
    if (list == nullptr) return 0;
    int moved = 0;
    for (uint32_t slot = 0; slot < list->SlotCount(); ++slot) {
        // Slots count from 0 and ids from 1, so slot 0 is map 1. An empty slot gives null and is
        // skipped without a release, as no reference was taken. With slots 0 and 2 filled, maps 1
        // and 3 are stepped; if only map 3 wants another frame, the answer is 1.
        MapInstance* map = list->AcquireById(int32_t(slot) + 1);
        if (map == nullptr) continue;
        // Every map gets the message, even one without a view, since the message is sent before
        // the view is tested. Such a map is neither marked nor counted.
        if (map->HandleMessage(MapInstance::kMessageAnimate, 0, 0, map->Kind()) > 0 &&
            map->View() != nullptr) {
            map->View()->SetRedraw();
            ++moved;
        }
        // Runs for each map acquired, moved or not; leaving it out on either path would keep a
        // destroyed map from ever being deleted.
        map->Release();
    }
    return moved;
}

int MapControl_ScreenToWorld(MapModule& module, int32_t id, const GeoPoint* screen, GeoPoint* outWorld) {
    return WithMap(module, id, kMapErrorNoSuchMap, [&](MapInstance& map) {
        // Arguments come before the view: a null pointer answers -1010 even on a map without a
        // view. On either failure outWorld is not written.
        if (screen == nullptr || outWorld == nullptr) return kMapErrorMissingArgument;
        if (map.View() == nullptr) return kMapErrorNoView;
        map.View()->ScreenToWorld(screen, outWorld, 1);
        return 0;
    });
}

int MapControl_SetRegionLimits(MapModule& module, int32_t id, int32_t region) {
    return WithMap(module, id, kMapErrorNoSuchMap, [&](MapInstance& map) {
        // A map without a view keeps no bounds and still answers -1, which is why this goes
        // through WithMap and never gives -1007.
        if (MapView* view = map.View()) view->SetWorldBounds(RegionRect(region));
        return kRegionResult;
    });
}

int MapControl_ZoomToRegion(MapModule& module, int32_t id, int32_t region) {
    return WithView(module, id, [&](MapInstance&, MapView& view) {
        // Sets the extent on the view directly, not through the instance as
        // MapControl_SetCenterAndHeading does, and answers 0 whatever comes of it.
        view.SetExtent(RegionRect(region));
        return 0;
    });
}

int MapControl_SetCenterAndHeading(MapModule& module, int32_t id, const Rect* world, double heading,
                                   int32_t* outLevel) {
    return WithView(module, id, [&](MapInstance& map, MapView& view) {
        if (world == nullptr) return kMapErrorMissingArgument;
        if (!Finite(heading)) return kMapErrorBadConfig;
        // The order matters: the level is read after the rectangle has been fitted, so it is the
        // new one, and before the turn. The heading is set even if the fit fails, and the fit's
        // code then wins: a fit answering -1007 and a turn answering 0 give -1007.
        int result = map.SetExtent(world, nullptr);
        if (outLevel) *outLevel = ZoomLevelOf(view);
        const int turned = map.SetHeading(heading);
        return result != 0 ? result : turned;
    });
}

int MapControl_SetCenter(MapModule& module, int32_t id, const GeoPoint* point, float radius) {
    return WithView(module, id, [&](MapInstance& map, MapView&) {
        // NaN compares false with every number, so it would not be recognised as the negative
        // radius that keeps the size. Other values, a null point included, are for the instance to
        // interpret.
        if (std::isnan(radius)) return kMapErrorBadConfig;
        return map.SetCenter(point, radius);
    });
}

int MapControl_SetCenterNorthUp(MapModule& module, int32_t id, const GeoPoint* point, float radius) {
    // Two separate lookups, with no reference held between them. If centring fails the heading is
    // untouched; if the map is destroyed between the two, the second answers -1001 after the
    // centre has already moved.
    const int result = MapControl_SetCenter(module, id, point, radius);
    if (result != 0) return result;
    return MapControl_SetHeading(module, id, 0.0);
}

int MapControl_SetHeading(MapModule& module, int32_t id, double heading) {
    return WithView(module, id, [&](MapInstance& map, MapView&) {
        // No range is imposed: headings such as -10 or 370 are passed on unchanged.
        if (!Finite(heading)) return kMapErrorBadConfig;
        return map.SetHeading(heading);
    });
}

// A null outHeading is accepted; the answer then only tells whether the map and its view exist.
int MapControl_GetHeading(MapModule& module, int32_t id, double* outHeading) {
    return WithView(module, id, [&](MapInstance&, MapView& view) {
        const double heading = view.GetHeading();
        if (outHeading) *outHeading = heading;
        return 0;
    });
}

// The instance sees to a missing view or extent itself, so the heading can be given even when the
// extent cannot.
int MapControl_GetExtent(MapModule& module, int32_t id, Rect* outWorld, double* outHeading) {
    return WithMap(module, id, kMapErrorNoSuchMap,
                   [&](MapInstance& map) { return map.GetExtent(outWorld, outHeading); });
}

int MapControl_GetScreenRect(MapModule& module, int32_t id, Rect* out) {
    return WithMap(module, id, kMapErrorNoSuchMap, [&](MapInstance& map) {
        if (out == nullptr) return kMapErrorMissingArgument;
        if (map.View() == nullptr) return kMapErrorNoView;
        *out = map.View()->ScreenRect();
        return 0;
    });
}

int MapControl_Zoom(MapModule& module, int32_t id, double factor) {
    // Passes -1 as the step count, which is distinct from the 0 that MapControl_ZoomAt uses for a
    // zoom in a single step.
    return ZoomWith(module, id, factor, nullptr, -1);
}

int MapControl_ZoomTimed(MapModule& module, int32_t id, double factor, int32_t steps) {
    return ZoomWith(module, id, factor, nullptr, steps);
}

int MapControl_ZoomAt(MapModule& module, int32_t id, double factor, const GeoPoint* point, int32_t steps,
                      int32_t animate) {
    // Without the animate flag the caller's step count is dropped: steps 12 goes on as 12 with
    // animate 1, and as 0 with animate 0.
    return ZoomWith(module, id, factor, point, animate ? steps : 0);
}

int MapControl_ZoomToStop(MapModule& module, int32_t id, const StopRecord* stop) {
    return WithMap(module, id, kMapErrorNoSuchMap, [&](MapInstance& map) { return map.ZoomToStop(stop); });
}

int MapControl_MoveWorldPointToScreen(MapModule& module, int32_t id, const GeoPoint* world,
                                      const GeoPoint* screen) {
    return WithMap(module, id, kMapErrorNoSuchMap, [&](MapInstance& map) {
        // Tested here because both points are passed on dereferenced; a missing view is left to
        // the instance.
        if (world == nullptr || screen == nullptr) return kMapErrorMissingArgument;
        return map.MoveWorldPointToScreen(*world, *screen);
    });
}

int MapControl_GetPerspective(MapModule& module, int32_t id, double* out) {
    return WithMap(module, id, kMapErrorNoSuchMap, [&](MapInstance& map) {
        // Checked before the view, so a null out answers -1010 on a map without one.
        if (out == nullptr) return kMapErrorMissingArgument;
        if (map.View() == nullptr) return kMapErrorNoView;
        *out = map.View()->Pitch();
        return 0;
    });
}

int MapControl_GetConvergence(MapModule& module, int32_t id, double* out) {
    return WithMap(module, id, kMapErrorNoSuchMap, [&](MapInstance& map) {
        if (out == nullptr) return kMapErrorMissingArgument;
        if (map.View() == nullptr) return kMapErrorNoView;
        *out = map.View()->Convergence();
        return 0;
    });
}

// A missing map and a flat map both answer 0, so this cannot be used to find out whether an id
// exists.
int MapControl_Is3D(MapModule& module, int32_t id) {
    return WithMap(module, id, 0, [](MapInstance& map) { return map.Is3D() ? 1 : 0; });
}

int MapControl_SetPerspective(MapModule& module, int32_t id, double pitch) {
    return WithMap(module, id, kMapErrorNoSuchMap, [&](MapInstance& map) {
        // Here the view comes before the value: a bad pitch on a map without a view answers -1007,
        // not -1006.
        if (map.View() == nullptr) return kMapErrorNoView;
        // 0 is allowed, as it makes the view flat again; MapControl_SetConvergence below refuses
        // 0.
        if (!std::isfinite(pitch) || pitch < 0.0) return kMapErrorBadConfig;
        return map.View()->SetPerspective(pitch);
    });
}

int MapControl_SetConvergence(MapModule& module, int32_t id, double convergence) {
    return WithMap(module, id, kMapErrorNoSuchMap, [&](MapInstance& map) {
        if (map.View() == nullptr) return kMapErrorNoView;
        if (!std::isfinite(convergence) || convergence <= 0.0) return kMapErrorBadConfig;
        return map.View()->SetConvergence(convergence);
    });
}

int MapControl_GetZoomLevel(MapModule& module, int32_t id, int32_t* outLevel, int32_t* outOffset) {
    // The mask drops the high byte: 0x05000002 & 0x00FFFFFF is 2, so map 2 is asked. The other
    // functions here look the id up whole, and there 0x05000002 would not be taken for map 2.
    return WithView(module, id & kIdBits, [&](MapInstance&, MapView& view) {
        if (outLevel) *outLevel = ZoomLevelOf(view);
        if (outOffset) *outOffset = view.ZoomOffset();
        return 0;
    });
}

int MapControl_SetViewFlags(MapModule& module, int32_t id, uint32_t mask, uint32_t values) {
    return WithView(module, id, [&](MapInstance&, MapView& view) {
        const uint32_t flags = view.DrawFlags();
        // Bits outside the mask keep their state, and values bits outside it are ignored. With
        // flags 1010, mask 0110 and values 0100 (binary), the kept part is 1000 and the result
        // 1100. The setter is skipped when the masked bits already match, so a mask of 0 never
        // reaches it.
        if ((flags & mask) != (values & mask)) view.SetDrawFlags((flags & ~mask) | (values & mask));
        return 0;
    });
}

int MapControl_SetPhotoNavLocation(MapModule& module, int32_t id, int32_t x, int32_t y) {
    MapDrawer* drawer = nullptr;
    const int found = MapControl_GetDrawer(module, id, kPhotoNavDrawer, &drawer);
    // Only the missing map is passed on as an error. Any other failure to find the drawer becomes
    // 0, the same answer as for a map that has no such drawer.
    if (found == kMapErrorNoSuchMap) return found;
    if (found != 0) return 0;
    // The lookup goes by name alone, so the class is checked before the location is set; a drawer
    // of another class under this name answers 0.
    auto* photo = dynamic_cast<PhotoNavDrawer*>(drawer);
    if (photo == nullptr) return 0;
    photo->SetLocation(GeoPoint{x, y});
    return 1;
}

// From here down each Map_ function except Map_UsesOpenGL hands its arguments on in the same order
// and returns the result untouched. New checks belong in the MapControl_ forms above, where
// callers with their own module get them too.
int Map_Pan(int32_t id, uint32_t flags, float fraction) {
    return MapControl_Pan(MapModule::Instance(), id, flags, fraction);
}
int Map_Throw(int32_t id, const MapThrowRequest* request) {
    return MapControl_Throw(MapModule::Instance(), id, request);
}
int Map_Drag(int32_t id, const GeoPoint* from, const GeoPoint* to) {
    return MapControl_Drag(MapModule::Instance(), id, from, to);
}
int Map_EndDrag(int32_t id) {
    return MapControl_EndDrag(MapModule::Instance(), id);
}
int Map_TrackSelection(int32_t id, int32_t x, int32_t y, int32_t type, int32_t final) {
    return MapControl_TrackSelection(MapModule::Instance(), id, x, y, type, final);
}
int Map_EndSelection(int32_t id, int32_t x, int32_t y, Rect* outWorld) {
    return MapControl_EndSelection(MapModule::Instance(), id, x, y, outWorld);
}
int Map_HitTest(int32_t id, int32_t x, int32_t y, int32_t* ioKind, GeoPoint* outWorld, MapHitInfo* outHit) {
    return MapControl_HitTest(MapModule::Instance(), id, x, y, ioKind, outWorld, outHit);
}
int Map_GetScreenSize(int32_t id, RectPoint* out) {
    return MapControl_GetScreenSize(MapModule::Instance(), id, out);
}
int Map_RenderImage(int32_t id, int32_t width, int32_t height, const char16_t* title, uint32_t* outBytes,
                    int32_t type) {
    return MapControl_RenderImage(MapModule::Instance(), id, width, height, title, outBytes, type);
}
int Map_CopyImage(int32_t id, uint8_t* buffer, const uint32_t* size) {
    return MapControl_CopyImage(MapModule::Instance(), id, buffer, size);
}
int Map_ExportImageToSharedMemory(int32_t id, uint32_t size) {
    return MapControl_ExportImageToSharedMemory(MapModule::Instance(), id, size);
}
int Map_FreeImage(int32_t id) {
    return MapControl_FreeImage(MapModule::Instance(), id);
}
int Map_AnimateSprites() {
    return MapControl_AnimateSprites(MapModule::Instance());
}
int Map_ShowToolTip(int32_t id, int32_t show, int32_t x, int32_t y, const char* text, const StopRecord* item,
                    int32_t flags) {
    return MapControl_ShowToolTip(MapModule::Instance(), id, show, x, y, text, item, flags);
}
int Map_Refresh(int32_t id) {
    return MapControl_Refresh(MapModule::Instance(), id);
}
int Map_ScreenToWorld(int32_t id, const GeoPoint* screen, GeoPoint* outWorld) {
    return MapControl_ScreenToWorld(MapModule::Instance(), id, screen, outWorld);
}
int Map_SetRegionLimits(int32_t id, int32_t region) {
    return MapControl_SetRegionLimits(MapModule::Instance(), id, region);
}
int Map_ZoomToRegion(int32_t id, int32_t region) {
    return MapControl_ZoomToRegion(MapModule::Instance(), id, region);
}
int Map_SetCenterAndHeading(int32_t id, const Rect* world, double heading, int32_t* outLevel) {
    return MapControl_SetCenterAndHeading(MapModule::Instance(), id, world, heading, outLevel);
}
int Map_SetCenter(int32_t id, const GeoPoint* point, float radius) {
    return MapControl_SetCenter(MapModule::Instance(), id, point, radius);
}
int Map_SetCenterNorthUp(int32_t id, const GeoPoint* point, float radius) {
    return MapControl_SetCenterNorthUp(MapModule::Instance(), id, point, radius);
}
int Map_SetHeading(int32_t id, double heading) {
    return MapControl_SetHeading(MapModule::Instance(), id, heading);
}
int Map_GetHeading(int32_t id, double* outHeading) {
    return MapControl_GetHeading(MapModule::Instance(), id, outHeading);
}
int Map_GetExtent(int32_t id, Rect* outWorld, double* outHeading) {
    return MapControl_GetExtent(MapModule::Instance(), id, outWorld, outHeading);
}
int Map_GetScreenRect(int32_t id, Rect* out) {
    return MapControl_GetScreenRect(MapModule::Instance(), id, out);
}
int Map_Zoom(int32_t id, double factor) {
    return MapControl_Zoom(MapModule::Instance(), id, factor);
}
int Map_ZoomTimed(int32_t id, double factor, int32_t steps) {
    return MapControl_ZoomTimed(MapModule::Instance(), id, factor, steps);
}
int Map_ZoomAt(int32_t id, double factor, const GeoPoint* point, int32_t steps, int32_t animate) {
    return MapControl_ZoomAt(MapModule::Instance(), id, factor, point, steps, animate);
}
int Map_ZoomToStop(int32_t id, const StopRecord* stop) {
    return MapControl_ZoomToStop(MapModule::Instance(), id, stop);
}
int Map_MoveWorldPointToScreen(int32_t id, const GeoPoint* world, const GeoPoint* screen) {
    return MapControl_MoveWorldPointToScreen(MapModule::Instance(), id, world, screen);
}
int Map_GetPerspective(int32_t id, double* out) {
    return MapControl_GetPerspective(MapModule::Instance(), id, out);
}
int Map_GetConvergence(int32_t id, double* out) {
    return MapControl_GetConvergence(MapModule::Instance(), id, out);
}
int Map_Is3D(int32_t id) {
    return MapControl_Is3D(MapModule::Instance(), id);
}
int Map_SetPerspective(int32_t id, double pitch) {
    return MapControl_SetPerspective(MapModule::Instance(), id, pitch);
}
int Map_SetConvergence(int32_t id, double convergence) {
    return MapControl_SetConvergence(MapModule::Instance(), id, convergence);
}
// A constant that touches no module, so it can be asked before any map exists.
bool Map_UsesOpenGL() {
    return false;
}
// The id goes on whole; its high byte is dropped in MapControl_GetZoomLevel.
int Map_GetZoomLevel(int32_t id, int32_t* outLevel, int32_t* outOffset) {
    return MapControl_GetZoomLevel(MapModule::Instance(), id, outLevel, outOffset);
}
int Map_SetViewFlags(int32_t id, uint32_t mask, uint32_t values) {
    return MapControl_SetViewFlags(MapModule::Instance(), id, mask, values);
}
// Compare the result with 1 rather than testing it for non-zero, since a missing map answers
// -1001.
int Map_SetPhotoNavLocation(int32_t id, int32_t x, int32_t y) {
    return MapControl_SetPhotoNavLocation(MapModule::Instance(), id, x, y);
}

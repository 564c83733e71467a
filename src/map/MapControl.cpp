/*
 * Manages maps by number: calls on an existing map turn its id into an instance through the
 * module's list, hold a reference while working and release it on the way out. MapControl_Acquire
 * instead hands its reference to the caller. The Map_ functions run the same code on the module
 * that MapModule::Instance gives.
 */
#include "map/MapControl.h"

#include "dqorutil/CHeap.h"
#include "map/MapDrawer.h"
#include "map/MapInstanceList.h"
#include "map/MapModule.h"
#include "map/MouseHandler.h"
#include "platform/window/Window.h"

namespace {

// Both ranges are inclusive and compare message numbers, so a message added between their ends is
// passed on too.
bool GoesToTouchHandler(uint32_t message) {
    namespace win = platform::window;
    return message == win::kWmTimer || (message >= win::kWmMouseMove && message <= win::kWmRButtonUp) ||
           message == kMapMessageHoldDown || (message >= kMapMessageThrow && message <= kMapMessageMultiTouchUp);
}

} // namespace

int MapControl_Create(MapModule& module, const char* section, const MapInstanceSources* sources) {
    if (section == nullptr) return kMapErrorBadConfig;
    MapInstanceList* list = module.GetMapInstanceList();
    if (list == nullptr) return kMapErrorNoMemory;
    MapInstance* instance = sources ? HeapNew<MapInstance>(*sources) : HeapNew<MapInstance>();
    if (instance == nullptr) return kMapErrorNoMemory;
    // This reference becomes the list's once Add succeeds; both failure exits below give it back.
    instance->AddRef();
    if (instance->CreateView(section) != 0) {
        instance->Release();
        return kMapErrorBadConfig;
    }
    const uint32_t slot = list->Add(instance);
    if (slot == MapInstanceList::kFailed) {
        instance->Release();
        return kMapErrorNoMemory;
    }
    // Ids are one above the slot, so slot 0 is map 1.
    const int id = int(slot) + 1;
    if (MouseHandler* touch = module.GetMouseHandler()) touch->EnsureMapState(id);
    return id;
}

int MapControl_Destroy(MapModule& module, int32_t id) {
    MapInstanceList* list = module.GetMapInstanceList();
    MapInstance* instance = list ? list->AcquireById(id) : nullptr;
    if (instance == nullptr) return kMapErrorNoSuchMap;
    // Removed first, so that no new lookup finds the map while its references are given up.
    list->Remove(uint32_t(id - 1));
    if (MouseHandler* touch = module.GetMouseHandler()) touch->RemoveMapState(id);
    instance->Release(); // the list's
    instance->Release(); // this lookup's: deletes it unless another thread still holds one
    return 0;
}

MapInstance* MapControl_Acquire(MapModule& module, int32_t id) {
    MapInstanceList* list = module.GetMapInstanceList();
    return list ? list->AcquireById(id) : nullptr;
}

// The instance sees the message first; only an answer of 0 lets the touch handler have it. The
// held reference keeps the instance alive even if handling the message destroys the map.
intptr_t MapControl_HandleMessage(MapModule& module, int32_t id, uint32_t message, uintptr_t wParam,
                                  intptr_t lParam) {
    MapInstance* instance = MapControl_Acquire(module, id);
    if (instance == nullptr) return 0;
    intptr_t result = instance->HandleMessage(message, wParam, lParam, instance->Kind());
    if (result == 0 && message != MapInstance::kMessageAnimate && GoesToTouchHandler(message) &&
        !instance->InputSuspended()) {
        MouseHandler* touch = module.GetMouseHandler();
        result = touch ? touch->HandleEvent(id, message, wParam, lParam) : 0;
    }
    instance->Release();
    return result;
}

// The output is null on every failure. The reference is released before returning, so a caller
// that uses the drawer must hold the map itself through Map_AcquireInstance. With a view present,
// a null name answers kMapErrorNotFound, as an unknown one does.
int MapControl_GetDrawer(MapModule& module, int32_t id, const char* name, MapDrawer** out) {
    if (out) *out = nullptr;
    MapInstance* instance = MapControl_Acquire(module, id);
    if (instance == nullptr) return kMapErrorNoSuchMap;
    int result = kMapErrorNoView;
    if (MapView* view = instance->View()) {
        MapDrawer* root = view->RootDrawer();
        MapDrawer* found = root && name ? root->FindChild(name) : nullptr;
        if (out) *out = found;
        result = found ? 0 : kMapErrorNotFound;
    }
    instance->Release();
    return result;
}

int Map_Create(const char* section) {
    return MapControl_Create(MapModule::Instance(), section);
}
int Map_Destroy(int32_t id) {
    return MapControl_Destroy(MapModule::Instance(), id);
}
intptr_t Map_HandleMessage(int32_t id, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return MapControl_HandleMessage(MapModule::Instance(), id, message, wParam, lParam);
}
int Map_GetDrawer(int32_t id, const char* name, MapDrawer** out) {
    return MapControl_GetDrawer(MapModule::Instance(), id, name, out);
}
// The caller must Release the instance it gets; null means no map was found.
MapInstance* Map_AcquireInstance(int32_t id) {
    return MapControl_Acquire(MapModule::Instance(), id);
}


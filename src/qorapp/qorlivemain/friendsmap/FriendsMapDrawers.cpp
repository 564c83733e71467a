/*
 * Stores the engine lookup and then gives the hub one maker function for each of the two map
 * layers.
 */
#include "qorapp/qorlivemain/friendsmap/FriendsMapDrawers.h"

#include "app/AppHub.h"
#include "dqorutil/CHeap.h"
#include "qorapp/qorlivemain/friendsmap/AmicorFriendsDrawer.h"
#include "qorapp/qorlivemain/friendsmap/MapViewerLocationDrawer.h"

namespace {

template <class T> MapDrawer* Make() {
    T* drawer = HeapNew<T>();
    // The new drawer is returned with one reference taken, or null without memory.
    if (drawer) drawer->AddRef();
    return drawer;
}

} // namespace

void RegisterFriendsMapDrawers(FriendsEngineLookup engine) {
    SetFriendsEngineLookup(engine);
    AppHub::RegisterDrawerMakers(&Make<AmicorFriendsDrawer>, &Make<MapViewerLocationDrawer>);
}

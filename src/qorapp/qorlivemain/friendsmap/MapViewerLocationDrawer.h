// The map viewer's marks: the picture "mapviewer_location" centred on every place of the hub's stop
// pair list, in the list's order; empty entries are passed over, and without the picture nothing is
// drawn.
//
// Threads: the draw pass runs on the thread that draws the map and holds the stop pair's lock while it
// reads the list, which the map-viewer screens change on the user-interface thread under the same lock.
#pragma once

#include <cstdint>

#include "map/InteractionDrawers.h"
#include "map/MapDrawer.h"

struct HubStopPair;

class MapViewerLocationDrawer : public MapDrawer, protected DrawerImages {
public:
    static constexpr const char* kImageName = "mapviewer_location";
    // The anchor mode the marks are drawn with: centred on their place.
    static constexpr int32_t kAnchorCentre = 0;

    // pair: the places to mark (null: the hub's stop pair, looked up at each pass).
    explicit MapViewerLocationDrawer(HubStopPair* pair = nullptr) : m_pair(pair) {}

    void OnStylesChanged() override;
    int Draw(MapContext* context) override;

    int32_t LabelStyle() const { return m_labelStyle; }
    // The marks the last pass drew.
    uint32_t DrawnCount() const { return m_drawn; }

private:
    HubStopPair* Pair();

    HubStopPair* m_pair;
    int32_t m_labelStyle = -1;
    uint32_t m_drawn = 0;
};

// The links that meet at a node of a road link, within its grid and across the grid's border: guidance,
// directions and route calculation look at the other roads of a junction through them. A junction of
// motorways and ramps keeps only those (the junction rule below).
//
// No state and no locks of their own: any thread may ask. A grid without data has no rows and finds
// nothing; an entry the array cannot take is dropped.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/GeoMath.h"
#include "grid/GridRef.h"
#include "link/NearestLink.h"

struct ConnectedLink {
    int32_t grid;
    uint16_t link;
    GeoPoint near; // the link's end at the junction node
    GeoPoint far;  // its other end
    int32_t startsHere; // 1 when the link's from node is the junction node
    uint8_t directions;
    uint8_t roadClass;
    uint16_t node; // Node Coords row of the junction node in the link's grid
};

class ConnectedLinkArray : public CDynArray<ConnectedLink> {
public:
    static constexpr uint32_t kGrowBy = 10;
    ConnectedLinkArray() : CDynArray<ConnectedLink>(kGrowBy) {}
    ConnectedLink At(uint32_t i) const { return AtOrDefault(i); }
    void Free() { ResetStorage(); }
};

// Appends one entry per link meeting at node (a Node Coords row of the grid); link is the one the
// caller arrives on. departingOnly leaves out links that cannot be driven away from the node (never the
// arriving link). Then the junction rule: where motorways (class 1) meet ramps (class 7), or two or
// more motorways meet two or more other roads not all of class 3 or 4, the other roads are dropped,
// except a lone class-3 or 4 road at a junction of one motorway and ramps. The array's count.
uint32_t Link_GetConnectedLinks(uint32_t gridId, uint16_t link, uint16_t node, ConnectedLinkArray& out,
                                bool departingOnly, const NearestLinkSources& sources = {});
// The same in a grid the caller holds (the indexes of sources find its neighbours).
uint32_t Link_GetConnectedLinks(const GridRef& grid, uint16_t link, uint16_t node, ConnectedLinkArray& out,
                                bool departingOnly, const NearestLinkSources& sources = {});

// The links of a neighbouring grid meeting the border node at point with key. The array's count.
uint32_t Link_AddBorderConnections(uint32_t gridId, GeoPoint point, uint16_t key, ConnectedLinkArray& out,
                                   bool departingOnly, const NearestLinkSources& sources = {});

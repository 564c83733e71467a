// The roads the driver avoids or favours (and those guidance avoids for a detour) drawn over the road
// network in "Avoid" or "Favor" at the road's own outer width, from the screen points the network drawer
// laid out in the same frame: only links it found visible are drawn. Configured after "Network".
//
// Threads: the view's drawing thread, under the frame's hold on the link cache; the avoid/favour store
// locks itself for each query.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/GeoMath.h"
#include "map/MapDrawer.h"
#include "trip/AvoidFavorStore.h"

class LinkCache;
class LinkCacheGrid;

class AvoidFavorDrawer : public MapDrawer {
public:
    static constexpr const char* kName = "AvoidFavor";
    static constexpr uint32_t kFeature = 0x200000;
    static constexpr uint32_t kQueryMask = 19; // avoided 1, favoured 2, detour 16
    static constexpr uint32_t kKindAvoided = 1, kKindFavoured = 2, kKindDetour = 16;
    static constexpr const char* kAvoidStyle = "Avoid";
    static constexpr const char* kFavorStyle = "Favor";
    static constexpr uint32_t kQueryGrowBy = 8;
    static constexpr int32_t kSolidLine = 1;

    ~AvoidFavorDrawer() override;
    void FreeCaches() override;
    int Draw(MapContext* context) override;
    void DrawGrid(MapContext* context, const LinkCacheGrid& grid);
    void DrawLink(MapContext* context, const LinkCacheGrid& grid, uint32_t link, uint32_t kind);

    uint32_t Avoided() const { return m_avoided; }
    uint32_t Favoured() const { return m_favoured; }

protected:
    // Where the frame reads from and what it draws through; tests replace them.
    virtual AvoidFavorStore* Store();
    virtual LinkCache* Cache();
    virtual int32_t FindStyle(MapContext* context, const char* name);
    // The pen width of the class's outermost layer style at the level (0 without one).
    virtual int32_t LayerWidth(MapContext* context, int32_t roadClass, int32_t level);
    // The road at the width of its class's outermost layer style, in the style given, solid.
    virtual void StrokeLink(MapContext* context, int32_t style, int32_t width, const GeoPoint* points,
                            uint32_t count);

private:
    CDynArray<AvoidGridLink> m_query{kQueryGrowBy};
    uint32_t m_avoided = 0;
    uint32_t m_favoured = 0;
};

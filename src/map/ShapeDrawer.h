// Passing shapes over the map, given in world micro-degrees: the square or rectangle of a selection
// being dragged, and any line, item or rectangle a caller adds. Each carries its own style and the
// zoom levels it shows at; callers add and remove them by a 1-based id that stays the shape's until it
// is removed (a removed shape leaves its slot empty; empty slots are reused only once the array is
// full, so an id just let go is not handed out again at once).
//
// Threads: the shapes change on the UI thread and are drawn in the sprite pass; the slot array locks
// itself per operation.
#pragma once

#include <cstdint>

#include "dqorutil/SlotArray.h"
#include "grfxengine/DrawStyle.h"
#include "map/SpriteDrawer.h"

// What a caller gives for a shape besides its style (the first 24 bytes of a record).
struct ShapeHeader {
    static constexpr uint8_t kLine = 0;
    static constexpr uint8_t kItem = 1;
    static constexpr uint8_t kRect = 2;

    uint32_t tag; // the caller's, kept and unused
    int32_t x0, y0;
    int32_t x1, y1;
    uint8_t kind;
    int8_t minLevel, maxLevel;
    uint8_t visible;
};
static_assert(sizeof(ShapeHeader) == 24, "a shape's header is 24 bytes");

struct ShapeRecord {
    ShapeHeader header;
    DrawStyle style;
};

class ShapeDrawer : public SpriteDrawer {
public:
    static constexpr const char* kName = "Shape";
    static constexpr uint32_t kGrowBy = 4;
    static constexpr int32_t kMinLevel = 1;
    static constexpr int32_t kMaxLevel = 12;
    // A style whose alpha is no translucency level (below 1 or above 254) is drawn at this one.
    static constexpr int16_t kDefaultAlpha = 80;

    ShapeDrawer() = default;
    ~ShapeDrawer() override = default;

    // 0 with the id in *outId (when given); -1010 without header or style; -1009 when it cannot be
    // stored.
    int AddShape(const ShapeHeader* header, const DrawStyle* style, int32_t* outId);
    // 0, or -1013 when the id holds no shape.
    int RemoveShape(int32_t id);
    // The shape of the id, null when there is none; valid until it is removed.
    const ShapeRecord* Shape(int32_t id);
    uint32_t SlotCount() const { return m_shapes.Count(); }

    // The visible shapes whose levels hold the view's and whose box meets the view's world rectangle,
    // in id order; 0.
    int Draw(MapContext* context) override;
    // How many the last Draw drew.
    uint32_t DrawnCount() const { return m_drawn; }

protected:
    // One shape with its style current; tests record them.
    virtual void DrawShape(MapContext* context, ShapeRecord& shape);

private:
    SlotArray<ShapeRecord> m_shapes{kGrowBy};
    uint32_t m_drawn = 0;
};

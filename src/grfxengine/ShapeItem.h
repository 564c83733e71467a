// Shape items: one filled or outlined rectangle, rounded rectangle, disc or ellipse in a 26.6
// rectangle, drawn with a graphics context's current style. An opaque shape simple enough goes
// straight onto the target; every other one is rendered into a colour bitmap and an alpha mask and
// blended onto the target at the style's alpha. The image cache renders shape pictures with them into
// an image handle's two surfaces and keeps the result under the shape's key.
//
// Items are short-lived values made on the stack for one drawing; they use the context's current
// style as it is at each step (a gradient render pushes a target, not a style). Results: 0 done, -1
// for an empty rectangle or a missing surface, else a surface's own result.
#pragma once

#include <cstdint>

#include "dqorutil/Rect.h"

class GraphicsContext;
class Surface;
struct DrawStyle;

class ShapeItem {
public:
    // rect: 26.6, x0 y0 the top-left corner.
    ShapeItem(GraphicsContext& context, const Rect& rect);
    virtual ~ShapeItem();
    ShapeItem(const ShapeItem&) = delete;
    ShapeItem& operator=(const ShapeItem&) = delete;

    // With a target and no surfaces: drawn onto the target. With no target and an image handle's two
    // surfaces: only rendered into them (they stay the caller's).
    int Paint(Surface* target, Surface* bitmap, Surface* mask);
    // Makes the missing work surfaces at the item's pixel size: 0, or -1 when one cannot be made.
    int EnsureSurfaces();

    // The shape directly on a surface, corners in 26.6.
    virtual int Draw(Surface* surface, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    // Into bitmap and mask.
    virtual int Render();
    // The bare shape in one colour, corners in 26.6.
    virtual int DrawShape(Surface* surface, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour);
    virtual bool CanDrawDirect(Surface* surface) const = 0;
    virtual bool HasOutline() const;
    virtual bool HasRoundCorners() const;

    Surface* Bitmap() const { return m_bitmap; }
    Surface* Mask() const { return m_mask; }
    int32_t Margin() const { return m_margin; }
    int32_t SubX() const { return m_subX; }
    int32_t SubY() const { return m_subY; }

protected:
    const DrawStyle& Style() const;
    // Opaque: alpha outside 1-254.
    bool Opaque() const;

    GraphicsContext* m_context;
    int32_t m_antialias;
    int32_t m_margin = 0;
    int32_t m_subX = 0;
    int32_t m_subY = 0;
    int32_t m_x0;
    int32_t m_y0;
    int32_t m_width;
    int32_t m_height;
    Surface* m_bitmap = nullptr;
    Surface* m_mask = nullptr;
    bool m_ownsBitmap = true;
    bool m_ownsMask = true;
};

class RectItem final : public ShapeItem {
public:
    using ShapeItem::ShapeItem;
    // The fill, then the frame of the pen's width.
    int Draw(Surface* surface, int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;
    int DrawShape(Surface* surface, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) override;
    // Opaque, square corners, no fill or a solid one.
    bool CanDrawDirect(Surface* surface) const override;
};

// Discs and ellipses: the fraction of the corner is kept inside the work surfaces and a margin of
// half a pixel per antialiasing level left free; opaque solid ones without an outline go straight to
// the target.
class RoundItem : public ShapeItem {
public:
    RoundItem(GraphicsContext& context, const Rect& rect);
    bool CanDrawDirect(Surface* surface) const override;
    bool HasRoundCorners() const override { return false; }
};

// A disc of the smaller extent, centred in the rectangle.
class CircleItem final : public RoundItem {
public:
    using RoundItem::RoundItem;
    int DrawShape(Surface* surface, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) override;
};

class EllipseItem final : public RoundItem {
public:
    using RoundItem::RoundItem;
    int DrawShape(Surface* surface, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) override;
};

// The guidance pictures the image cache renders for shape kinds 3 and 4: only into an image handle's
// bitmap and mask, never straight onto a target, with the named styles their renderers select (the
// caller's style is back in place afterwards). param1: the arrow or exit code; param2: variant bits.
class GuidancePictureItem : public ShapeItem {
public:
    GuidancePictureItem(GraphicsContext& context, const Rect& rect, int32_t kind, int32_t param1,
                        int32_t param2)
        : ShapeItem(context, rect), m_kind(kind), m_param1(param1), m_param2(param2) {}
    bool CanDrawDirect(Surface*) const override { return false; }
    int32_t Kind() const { return m_kind; }

protected:
    int32_t m_kind;
    int32_t m_param1;
    int32_t m_param2;
};

// A turn arrow: param2 0x02 the disabled styles, 0x10 the sign styles. The mask gets the outer
// shape, the bitmap the outer style's fill with the inner shape on it. Render answers 0 (a code
// without picture leaves the mask empty).
class TurnArrowItem final : public GuidancePictureItem {
public:
    static constexpr int32_t kDisabled = 0x02;
    static constexpr int32_t kSignStyles = 0x10;
    using GuidancePictureItem::GuidancePictureItem;
    int Render() override;
};

// A roundabout: param2 0x01 clockwise, 0x02 the disabled styles. The mask gets the whole ring and
// both arms, the bitmap grey 0x969696 with the travelled part coloured. -1 for an exit code without
// picture.
class RoundaboutItem final : public GuidancePictureItem {
public:
    static constexpr int32_t kClockwise = 0x01;
    static constexpr int32_t kDisabled = 0x02;
    static constexpr uint32_t kRingGrey = 0x969696;
    using GuidancePictureItem::GuidancePictureItem;
    int Render() override;
};

// The drawing state through which map drawers, widgets and the image cache's shape items paint onto a
// Surface: a current target with a stack of earlier targets, a current DrawStyle with a stack of
// earlier styles, an optional style sheet to select styles from by number or name, a font manager for
// text and a scratch surface for translucent drawing. It turns styled primitives into surface calls.
//
// Stacks: after every style operation the current style is a copy of the top of the style stack (all
// zero when the stack is empty); after every target operation the current target, its tag and the
// font manager's target are the top of the target stack (null when it is empty). Users balance their
// pushes and pops; nothing checks the nesting.
//
// Coordinates are pixels, or 26.6 fixed point (64 units a pixel) where an operation says so.
// Translucent styles (alpha 1 to 254) draw polylines and polygons into the scratch surface, keyed on
// magenta; the caller blends it with BlendScratch after each such primitive.
//
// Threads: a context belongs to one drawing client and is used by one thread at a time; it has no
// lock. The style sheet and its name index are shared by reference count under their own locks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/Rect.h"
#include "grfxengine/DrawStyle.h"
#include "grfxengine/FontManager.h"
#include "grfxengine/Surface.h"

class StyleIndex;
class StyleTable;
struct ImageRef;

// A work object a user hangs on the context; the context deletes it (HeapDelete) with itself or at
// the next Attach.
class ContextAttachment {
public:
    virtual ~ContextAttachment() = default;
};

struct TargetEntry {
    Surface* surface;
    int32_t tag; // 0 for targets the engine pushes
};

class GraphicsContext {
public:
    // The text-extent table: font sizes 0-30 by character counts 0-20.
    static constexpr int32_t kExtentSizes = 31;
    static constexpr int32_t kExtentCounts = 21;
    static constexpr int32_t kSampleFontSize = 16;
    // The scratch surface's key colour (0x00BBGGRR) and the blit flags that blend it: the key colour
    // transparent, a constant opacity.
    static constexpr uint32_t kScratchKey = 0xFF00FF;
    static constexpr uint32_t kScratchBlendFlags = 0x81;
    static constexpr int32_t kAttachmentSlots = 2;

    GraphicsContext();
    virtual ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    // Target and state.
    // The first target: a new font manager for it (size 16), the text-extent table measured, the
    // surface pushed. The attached objects of an earlier Attach are deleted.
    void Attach(Surface* surface);
    void PushTarget(Surface* surface);
    // The popped element ({null, 0} on an empty stack).
    TargetEntry PopTarget();
    Surface* Target() const { return m_target; }
    int32_t TargetTag() const { return m_targetTag; }
    uint32_t TargetDepth() const { return m_targetStack.Count(); }
    // Drops the references to the old sheet and index and takes one to each of the new (either null).
    void SetStyleTable(StyleTable* table, StyleIndex* index);
    StyleTable* GetStyleTable() const { return m_styleTable; }
    StyleIndex* GetStyleNames() const { return m_styleNames; }
    FontManager* Fonts() const { return m_fontManager; }
    // 0, 1 or 2: "Features\AAMap" at construction.
    int32_t Antialias() const { return m_antialias; }
    void SetAntialias(int32_t level) { m_antialias = level; }
    int32_t LabelAnchor() const { return m_labelAnchor; }
    void SetLabelAnchor(int32_t anchor) { m_labelAnchor = anchor; }
    void SetAttachment(int32_t slot, ContextAttachment* object);
    ContextAttachment* Attachment(int32_t slot) const;
    // A block of the program heap the context frees (ProgramFree) with itself.
    void SetBuffer(int32_t slot, void* block);
    void* Buffer(int32_t slot) const;

    // Styles.
    const DrawStyle& Style() const { return m_style; }
    // The selected sheet entry's number; -1 when the style was given directly.
    int32_t SelectedStyleIndex() const { return m_styleIndex; }
    uint32_t StyleDepth() const { return m_styleStack.Count(); }
    void PushStyle(const DrawStyle& style);
    void PopStyle();
    void ReplaceStyle(const DrawStyle& style);
    // Records n. n <= 0 with a style: that style; otherwise sheet entry n (-1 reads as 0) when there is
    // one. The font manager takes size, bold and text colour of whichever style was taken. 1.
    int SelectStyle(int32_t n, const DrawStyle* style);
    // Only the pen (fields lineWidth to lineColour) and alpha of entry n; 0 without the entry.
    int SelectPen(int32_t n);
    int ApplyStylePen(int32_t n) { return SelectPen(n); }
    // Only the brush (fillColour to gradientStops) of entry n; 0 without the entry.
    int SelectBrush(int32_t n);
    int ApplyStyleBrush(int32_t n) { return SelectBrush(n); }
    // The font manager takes entry n's text colour, then the given style's size and, unless its text
    // colour is kKeepTextColour, its colour and bold flag. 0 without the entry.
    int SelectFont(int32_t n, const DrawStyle* style);
    // The current style (n = -1) or entry n converted; 0 for a null out, n below -1 or no entry.
    int GetStyle(int32_t n, DrawStyle* out) const;
    // The entry number of the name, or -1 (no name index, no name, not in the index).
    int32_t FindStyleIndex(const char* name) const;
    // Selects the named entry; a name not in the index changes nothing (0).
    int SelectStyleByName(const char* name);
    // The image-cache key of a shape drawn with the current style.
    void BuildShapeKey(const ShapeSpec& shape, const Rect& rect, char* key, size_t size) const;

    // Text.
    // UTF-8 text drawn at the point by the font manager's alignment; nothing for a null text. 1.
    int DrawTextAt(const Point& point, const char* text);
    // Along the line from p1 to p2, turned to read left to right. 1.
    virtual int DrawTextAlongLine(const Point& p1, const Point& p2, const char* text);
    // Laid out in the rectangle by the font manager's LayoutText (alignment flags of FontManager; mode
    // 0 positions the lines, 1 draws them; maxLines 0 is no limit); the result is its Layout().
    virtual void DrawText(const char16_t* text, const Rect& rect, uint32_t flags, int32_t mode, int32_t maxLines);
    // Without measuring: count average characters at the font size.
    TextSize EstimateTextExtent(int32_t size, int32_t count) const;
    // Moves a box's reference point by labelAnchor: 1 as is, 2 right end, 3 bottom, 4 bottom right,
    // 5 bottom centre, anything else the centre.
    void ApplyLabelAnchor(Point* point, const TextSize& extent) const;
    void AnchorPoint(Point* point, const TextSize& extent) const { ApplyLabelAnchor(point, extent); }

    // Shapes, with the current style.
    // Pixels. 1, or 0 for null points.
    int DrawPolyline(const Point* points, int32_t count, bool closed);
    // 26.6; outline only; dashed and translucent styles draw nothing. 1, or 0 for no points.
    int StrokePolylineFx(const Point* points, int32_t count, bool closed);
    int DrawLine26(const Point* points, int32_t count, bool closed) { return StrokePolylineFx(points, count, closed); }
    // Pixels; mode is the surface's polygon mode (0 convex, else even-odd). 1, or 0 for count <= 0.
    int FillPointPolygon(const Point* points, int32_t count, int32_t mode);
    int FillPolygon(const Point* points, int32_t count, int32_t mode) { return FillPointPolygon(points, count, mode); }
    int DrawPoints(const Point* points, int32_t count, int32_t mode) { return FillPointPolygon(points, count, mode); }
    // 26.6 rectangle; the status of the shape item.
    int DrawRect(const Rect& rect);
    // Pixels: the square of side 2 * half around the centre. 1.
    int DrawSquare(const Point& centre, int32_t half);
    // 26.6 rectangle: the disc, the ellipse inscribed in it; the status of the shape item.
    int DrawCircle(const Rect& rect);
    // Virtual so that tests can record the round joints of the thick arrows.
    virtual int DrawEllipse(const Rect& rect);
    int DrawItem(const Rect& rect) { return DrawEllipse(rect); }
    // Pixels: the style's gradient (fillKind 4 downward, 5 rightward) through the five colours at the
    // five stops (percent). 1 when drawn, 0 otherwise.
    int FillGradient(const Rect& rect, const uint32_t colours[kGradientStopCount],
                     const int32_t stops[kGradientStopCount]);
    // count colours from `from` toward `to`, each byte on its own, into the array's first count
    // entries; 0 when it holds fewer.
    static int BuildColourRamp(uint32_t from, uint32_t to, int32_t count, CDynArray<uint32_t>* ramp);

    // Images.
    // Cell `cellIndex` of width cellWidth (the whole width for 0 or less); without an image the one the
    // style names. 0 when no image can be had.
    int DrawImage(const Point& at, ImageRef* image, int32_t cellWidth, int32_t cellIndex);
    // Bitmap through mask, opaque. 1 when the copy succeeded.
    int DrawImagePart(const Point& at, ImageRef* image, const Rect& source);
    int DrawImageRect(const Point& at, ImageRef* image, const Rect& source) { return DrawImagePart(at, image, source); }
    // Scaled into the destination, blended at the style's alpha unless ignoreStyleAlpha. 1 on success.
    int DrawImageScaled(const Rect& destination, ImageRef* image, const Rect& source, bool ignoreStyleAlpha);
    int DrawImageStretched(const Rect& destination, ImageRef* image, const Rect& source);

    // Guidance pictures (GuidancePictures.cpp, ArrowShapes.cpp, RouteShieldDraw.cpp).
    // A thick arrow through the 26.6 points: a chevron head (width hb, length hl, half angle ha degrees;
    // none for hl 0) at the last point and a shaft of width sw, each piece outlined 3 px. 1, or 0 for
    // fewer than two points. The two arrow forms are virtual so that tests can record them.
    virtual int DrawArrowPolyline(const Point* points, int32_t count, int32_t hb, int32_t sw, int32_t hl,
                                  int32_t ha);
    // The same arrow as strokes of width sw (26.6): an open head of length hl and the polyline.
    virtual int DrawArrowOutline(const Point* points, int32_t count, int32_t hl, int32_t sw);
    // The turn arrow of the code into the 26.6 rectangle: pass 1 the outer shape, 0 the inner. Pictures
    // wider than 20 px are drawn at 100 x 100 px or more and stretched over the whole target. 1 when a
    // shape was drawn, 0 for a code without picture.
    int DrawTurnArrow(const Rect& rect, int32_t code, int32_t pass);
    // The roundabout with its exit (0-359, or 361 and 362 all the way round) into the 26.6 rectangle:
    // the mask pass draws the whole ring and arms in white on black, a colour pass fills the current
    // target with the style's fill colour through the part of the ring the route travels. 1, or 0 for
    // an exit code without picture.
    int DrawRoundabout(const Rect& rect, int32_t code, int32_t colourPass, int32_t maskPass,
                       int32_t clockwise);
    // The cached turn-arrow picture of the code in the square centred in the pixel rectangle (variant:
    // 0x02 disabled, 0x10 sign styles). 0 when drawn, 1 otherwise.
    int DrawTurnArrowImage(const Rect& rect, int32_t code, int32_t variant);
    // The cached roundabout picture scaled into the pixel rectangle. 0 when drawn, 1 otherwise.
    int DrawRoundaboutImage(const Rect& rect, int32_t code, bool clockwise);
    // The turn arrow of a lane's direction bits (0x80 first ... 0x01 last; 0x10 alone draws nothing),
    // in the disabled variant unless the flag is set. 1.
    int DrawLaneArrow(const Rect& rect, uint32_t bits, bool enabled);
    // The picture code of lane direction bits, -1 for none.
    static int32_t LaneArrowCode(uint32_t bits);
    // A route shield of kind 0-6 (7 and others: the text only) around the pixel centre with style n
    // and one to three lines of text (null or empty text2 and text3 leave lines out). The style stays
    // selected. 1.
    virtual int DrawRouteShield(const Point& centre, int32_t kind, int32_t n, const char* text1,
                                const char* text2, const char* text3, bool bigFont, bool scaledFont,
                                int32_t fontScale);

    // Translucency.
    // A scratch surface of the target's size, filled with the key colour; an existing one of that size
    // is kept unless forced. 1 when there is one.
    int PrepareScratchSurface(bool force);
    int ClearScratch();
    // The scratch surface onto the target at the style's alpha, the key colour left out.
    int BlendScratch();
    Surface* Scratch() const { return m_scratch; }

    // Alpha 1 to 254 draws translucently; everything else opaquely.
    static bool IsTranslucent(int32_t alpha) { return alpha >= 1 && alpha <= 254; }

private:
    void SyncTarget();
    void SyncStyle();
    void TakeFont(const DrawStyle& style);
    // The entry n converted, false without a table or the entry.
    bool EntryStyle(int32_t n, DrawStyle* out) const;
    void FillTextExtents();
    void DeleteAttachments();
    void DrawPolylineOpaque(const Point* points, int32_t count, bool closed);
    void DrawPolylineScratch(const Point* points, int32_t count, bool closed);

    Surface* m_target = nullptr;
    int32_t m_targetTag = 0;
    Surface* m_scratch = nullptr; // owned
    ContextAttachment* m_attachments[kAttachmentSlots] = {};
    DrawStyle m_style{};
    int32_t m_styleIndex = 0;
    StyleTable* m_styleTable = nullptr; // one reference
    CDynArray<TargetEntry> m_targetStack;
    CDynArray<DrawStyle> m_styleStack;
    FontManager* m_fontManager = nullptr; // owned
    int32_t m_antialias = 0;
    StyleIndex* m_styleNames = nullptr; // one reference
    void* m_buffers[kAttachmentSlots] = {};
    int32_t m_labelAnchor = 0;
    CDynArray<uint32_t> m_colourRamp;
    int32_t m_sampleWidth = 0;
    int32_t m_sampleHeight = 0;
    TextSize m_textExtents[kExtentSizes][kExtentCounts];
};

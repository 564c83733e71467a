// The drawing context of a map view: a graphics context that also knows its view, the screen
// rectangle being drawn and the world rectangle it covers, and draws texts, lines, areas and images
// given at world points (micro-degrees), projecting them through the view by one rule: 3D when the
// view's pitch is above 0.001 degree and it is not flat, else 2D.
//
// The rules the context applies that need no drawing live here as functions of their own, so that
// the drawers and the tests reach them without a surface.
#pragma once

#include <cstdint>

#include "dqorutil/GeoMath.h"
#include "dqorutil/Rect.h"
#include "grfxengine/GraphicsContext.h"

class CQorSurfaceMgr;
class MapView;
class StyleIndex;
class StyleTable;
struct ImageRef;

// The projection rule for a view (false without one).
bool MapContext_Draws3D(const MapView* view);

// The style letter of a road class (1 and 2 "I", 3 "D", 4 "P", 5 "F", 6 "S", 7 "R", 8 "L"); 0 for a
// class that has no layer style.
char MapContext_RoadClassLetter(int32_t roadClass);

// The pen width of the outermost layer style "<letter><level>_Layer<n>" (n = 4 down to 1) that the
// sheet has; 0 when none has it or the class has no letter (asked of nothing then).
int32_t MapContext_LayerWidth(const StyleIndex* names, const StyleTable* table, int32_t roadClass, int32_t level);

// The world rectangle a screen rectangle shows: the smallest and largest x and y of its four corners
// turned back into world points (all zero without a view). 1 when it has area, else 0.
int MapContext_WorldBounds(const MapView* view, const Rect& screen, Rect* world);

// The drawing context of one map view. Abstract: the rendering back end's twelve operations belong to
// the OpenGL ES context or to the 2D context (MapContext2D).
class MapContext : public GraphicsContext {
public:
    // Projection buffers up to this many points live on the stack; longer lists take the heap, in steps
    // of this size where clipping may add points.
    static constexpr uint32_t kStackPoints = 200;
    static constexpr int32_t kMarkerHalf = 5;
    static constexpr int32_t kLabelScaleTop = 256;
    static constexpr int32_t kLabelScaleRange = 192;

    explicit MapContext(MapView* view);
    ~MapContext() override;

    // The rendering back end.
    virtual int InitSurface() = 0;
    virtual int SetProjection() = 0;
    virtual int DrawModel() = 0;
    virtual int EndScene() = 0;
    virtual int RequestTexture() = 0;
    virtual int RequestTextureRelease() = 0;
    virtual int InitGLState() = 0;
    virtual int ApplyProjection() = 0;
    virtual int RenderModel() = 0;
    virtual int CopyFrame() = 0;
    virtual int CreateTexture() = 0;
    virtual int DeleteTexture() = 0;

    MapView* View() const { return m_view; }
    void SetView(MapView* view) { m_view = view; }
    const Rect& ScreenRect() const { return m_screenRect; }
    const Rect& WorldBounds() const { return m_worldBounds; }
    // The surface manager's display scale (64 = 1:1) that DrawImageScaledAtWorld sizes images by.
    void SetDisplayScale(int32_t scale) { m_displayScale = scale; }

    bool Is3D() const { return MapContext_Draws3D(m_view); }
    // screenRect = the rectangle, or the target's bounds; worldBounds the world it shows. 1 when that
    // has area.
    int UpdateWorldBounds(const Rect* screen);
    int32_t GetLayerWidth(int32_t roadClass, int32_t level) const;
    // The view's screen rectangle, all zero without a view.
    void GetViewScreenRect(Rect* out) const;

    // Road styles: the entry's pen (index -1 reads as 0); with outline and a dash in the entry, dashed.
    // 1, or 0 when the sheet or the entry is missing.
    int SelectRoadStyle(int32_t index, bool outline);
    int SelectRoadStyleWidth(int32_t index, int32_t width);

    // World drawing (points in micro-degrees); 1 when they ran unless said otherwise.
    int DrawTextAtWorld(GeoPoint at, const char* text);
    int DrawLineAtWorld(GeoPoint from, GeoPoint to);
    // Clipped to the view's extent; nothing drawn (and 1) when nothing is left.
    int DrawRectAtWorld(GeoPoint a, GeoPoint b);
    int DrawMarkerAtWorld(GeoPoint at);
    int DrawItemForWorldRect(GeoPoint a, GeoPoint b);
    int FillAreaAtWorld(const GeoPoint* points, uint32_t count, bool closed);
    int DrawPolylineAtWorld(const GeoPoint* points, uint32_t count);
    int FillPolygonAtWorld(const GeoPoint* points, uint32_t count);
    // Each part clipped to worldBounds and filled; 0.
    int FillAreaPartsAtWorld(const GeoPoint* points, const uint32_t* partLengths, uint32_t partCount);
    // Each part of two or more points drawn whole when a segment's bounding box meets worldBounds; 0.
    int DrawPolylinePartsAtWorld(const GeoPoint* points, const uint32_t* partLengths, uint32_t partCount);
    // A ground square of halfSize micro-degrees turned with the view, widened by margin pixels, drawn
    // as the current item; with skipSmall nothing when it is under about 1.7 pixels wide.
    int DrawItemAtWorld(int32_t x, int32_t y, int32_t halfSize, int32_t margin, bool skipSmall);
    // 0 without drawing for a null image.
    int DrawImageAtWorld(GeoPoint at, ImageRef* image, const Rect& source);
    int DrawImageScaledAtWorld(GeoPoint at, ImageRef* image, const Rect& source);
    // 0 when the point is outside the view; labels grow from 256 at the top to 448 at the bottom in 3D.
    int DrawLabelAtWorld(GeoPoint at, int32_t styleIndex, int32_t options, const char* text1, const char* text2,
                         const char* text3, uint32_t flags);

    // The route shield of the graphics context at a world point; 0 when the point is outside the view.
    // In 3D the shield's text grows as the labels do, from 256 at the top to 448 at the bottom.
    int DrawShieldAtWorld(GeoPoint at, int32_t kind, int32_t styleIndex, const char* text1, const char* text2,
                          const char* text3, bool large);
    int DrawLineOnScreen(const Point& from, const Point& to);
    int DrawRectOnScreen(const Point& a, const Point& b);
    int DrawItemRectOnScreen(const Rect& rect);

    // A layer drawn as a mask, so that its own overlaps never darken it: BeginMaskLayer makes the scratch
    // surface, cleared to black, the target with an opaque white pen of the width (held in 1..127)
    // pushed; false, and nothing changed, without a target or scratch surface. EndMaskLayer pops both
    // and, with fill, fills the earlier target through the mask over the area (null: all) in the
    // colour at the opacity (255 and above opaque); the scratch then gets its key colour back for the
    // translucent primitives that share it.
    bool BeginMaskLayer(int32_t penWidth);
    void EndMaskLayer(bool fill, uint32_t colour, int32_t alpha, const Rect* area);

    // Whether the last projection of a list went through a heap buffer.
    bool LastProjectionOnHeap() const { return m_lastOnHeap; }

protected:
    // What the world operations end in, where the graphics context has no primitive of its own yet or
    // a test wants to see the call: a 26.6 rectangle, the current item in a 26.6 rectangle, a label
    // box (scale in 1/256). The label box draws nothing until the graphics context has one.
    virtual int DrawScreenRect(const Rect& rect26);
    virtual int DrawScreenItem(const Rect& rect26);
    virtual int DrawLabelBox(const Point& at, int32_t styleIndex, int32_t options, const char* text1,
                             const char* text2, const char* text3, uint32_t flags, bool is3D, int32_t scale);

private:
    // Projects by the projection rule, pixels (or 1/64 pixel).
    void Project(const GeoPoint* in, GeoPoint* out, uint32_t count) const;
    void ProjectSubpixel(const GeoPoint* in, GeoPoint* out, uint32_t count) const;

    Rect m_screenRect = {0, 0, 0, 0};
    MapView* m_view;
    Rect m_worldBounds = {0, 0, 0, 0};
    int32_t m_displayScale = 64;
    bool m_lastOnHeap = false;
};

// The context a view draws through while no OpenGL ES back end exists: the back end's operations do
// nothing and answer InitSurface 0, SetProjection, DrawModel and EndScene 1, the rest 0.
class MapContext2D : public MapContext {
public:
    explicit MapContext2D(MapView* view) : MapContext(view) {}
    int InitSurface() override { return 0; }
    int SetProjection() override { return 1; }
    int DrawModel() override { return 1; }
    int EndScene() override { return 1; }
    int RequestTexture() override { return 0; }
    int RequestTextureRelease() override { return 0; }
    int InitGLState() override { return 0; }
    int ApplyProjection() override { return 0; }
    int RenderModel() override { return 0; }
    int CopyFrame() override { return 0; }
    int CreateTexture() override { return 0; }
    int DeleteTexture() override { return 0; }
};

// The context for a view (HeapDelete frees it); null without memory. The OpenGL ES context
// (MapContext3D) when the surface manager's acceleration is up (a view with landmarks asked for it),
// else the 2D one; without a manager given, the program's.
MapContext* CreateMapContext(MapView* view);
MapContext* CreateMapContext(MapView* view, CQorSurfaceMgr* manager);

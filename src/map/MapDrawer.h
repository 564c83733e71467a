// The drawer tree of a map view. Every layer of the map (roads, labels, the route, polygons, icons and
// the sprites) is a drawer; the root drawer of a view holds the drawers its configuration declares as
// children, in drawing order, indexed by name, with a second list ordering those that answer hit tests.
//
// A frame is three passes over the tree: BeginDraw (no context), PrepareDraw and Draw (with the view's
// MapContext); a nonzero answer of the first two abandons the frame. Sprites take part in none of them:
// the view's sprite pass composes them afterwards. A drawer whose view-mask bits are not all set in the
// view's feature word sits out the passes, but is still hit-tested.
//
// Threads: the passes run on the thread that draws the view; the configuration and layer operations
// come from the map's callers. The base class takes no lock: serialising them is the view's business.
//
// Ownership: a parent holds one reference on each child; Release of the last reference deletes the
// drawer (made with HeapNew), which releases its children in turn. parent, view and labelGrid are plain
// pointers that must not outlive the tree.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CPtrArray.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/Rect.h"
#include "dqorutil/StrHashMap.h"
#include "map/MapErrors.h"

class MapContext;
class MapView;
class LabelGrid;

// One layer as callers that list or rearrange layers see it. Names are 8-bit text, always terminated
// when the tree writes them (31 and 63 characters at most); records that callers hand in are read only
// up to the field's end.
struct MapLayerRecord {
    static constexpr uint32_t kNameBytes = 32;
    static constexpr uint32_t kDisplayNameBytes = 64;

    int32_t position; // 1-based among the siblings
    uint8_t visible;
    char name[kNameBytes];
    char displayName[kDisplayNameBytes];
};

// The hit record of a map hit test: zeroed by the caller; a drawer that reports a hit writes the bit of
// its kind into the first word and its own detail into the rest.
struct MapHitInfo {
    uint32_t words[7];
};

// What the drawing pass asks of the speech module: whether a message is being spoken, how long to pause
// before each layer while it is (the speech module holds 0 unless a voice is selected), and the sleep.
// Tests install their own; null restores the program's (the shared flags of DQorUtil, platform::Sleep).
struct MapSpeechPause {
    bool (*speaking)();
    int32_t (*pauseMs)();
    void (*sleep)(uint32_t ms);
};
void MapDrawer_SetSpeechPause(const MapSpeechPause* pause);

class IMapDrawer {
public:
    virtual ~IMapDrawer() = default;
    virtual int32_t AddRef() = 0;
    virtual int32_t Release() = 0;
    virtual void FreeCaches() = 0;
    virtual const CWideString& GetName() const = 0;
    virtual void SetName(const char* name) = 0;
    virtual const CWideString& GetDisplayName() const = 0;
    virtual const CWideString& GetModule() const = 0;
    virtual const CWideString& GetAltName() const = 0;
    virtual void SetDisplayName(const char* text) = 0;
    virtual void SetModule(const char* text) = 0;
    virtual void SetAltName(const char* text) = 0;
    virtual void SetOrder(int32_t order) = 0;
    virtual int32_t GetOrder() const = 0;
    virtual int BeginDraw() = 0;
    virtual int SaveConfig(const char* sectionPrefix) = 0;
    virtual void OnStylesChanged() = 0;
    virtual int PrepareDraw(MapContext* context) = 0;
    virtual int Draw(MapContext* context) = 0;
    virtual class MapDrawer* GetRoot() = 0;
    virtual int AddChild(class MapDrawer* child) = 0;
    virtual int32_t FindChildIndex(const char* name) const = 0;
    virtual int32_t GetChildCount() const = 0;
    virtual class MapDrawer* GetChild(uint32_t position) const = 0;
    virtual bool HasChildren() const = 0;
    virtual class MapDrawer* FindChild(const char* name) const = 0;
    virtual int HitTest(RectPoint point, MapHitInfo* hit, uint32_t kindMask) = 0;
    virtual int HitTestRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t kindMask,
                            MapHitInfo* hit) = 0;
    virtual bool IsVisible() const = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual void SetParent(class MapDrawer* parent) = 0;
    virtual void SetView(MapView* view) = 0;
    virtual MapView* GetView() const = 0;
    virtual int32_t GetHitOrder() const = 0;
    virtual void SetHitOrder(int32_t hitOrder) = 0;
    virtual void SortChildren() = 0;
    virtual void RebuildHitList() = 0;
    virtual int32_t GetLayerCount() const = 0;
    virtual int GetLayerInfoAfterFirst(MapLayerRecord* records, int32_t count) const = 0;
    virtual int GetLayerInfo(MapLayerRecord* records, int32_t count) const = 0;
    virtual int SetLayerInfo(const MapLayerRecord* records, int32_t count) = 0;
    virtual int32_t GetHitListCount() const = 0;
    virtual int GetHitInfo(MapLayerRecord* records, int32_t count) const = 0;
    virtual int SetHitInfo(const MapLayerRecord* records, int32_t count) = 0;
    virtual bool IsSprite() const = 0;
    virtual bool GetSpriteRect(Rect* out) const = 0;
    virtual void SetLabelGrid(LabelGrid* grid) = 0;
    virtual void InitViewMask() = 0;
    virtual bool IsActiveInView() const = 0;
    virtual void SetContext(MapContext* context) = 0;
    // Once after the view's resources (images, skin) changed, before the next frame.
    virtual void LoadResources(MapContext* context) = 0;
    // A notification for the whole subtree, and one on its way up to the root.
    virtual void OnNotify(int32_t code, intptr_t argument) = 0;
    virtual void NotifyParent(intptr_t a, intptr_t b) = 0;
};

class MapDrawer : public IMapDrawer {
public:
    static constexpr uint32_t kChildGrowBy = 12;
    static constexpr uint32_t kHitListGrowBy = 4;
    static constexpr uint32_t kNameBuckets = 13;
    static constexpr const char* kRootName = "RootDrawer";
    // The longest section path SaveConfig composes; a longer one is cut.
    static constexpr uint32_t kSectionBytes = 260;

    struct HitEntry {
        int32_t position;
        int32_t hitOrder;
    };

    MapDrawer();
    ~MapDrawer() override;
    MapDrawer(const MapDrawer&) = delete;
    MapDrawer& operator=(const MapDrawer&) = delete;

    int32_t AddRef() override;
    int32_t Release() override;
    void FreeCaches() override;
    const CWideString& GetName() const override { return m_name; }
    void SetName(const char* name) override;
    const CWideString& GetDisplayName() const override { return m_displayName; }
    const CWideString& GetModule() const override { return m_module; }
    const CWideString& GetAltName() const override { return m_altName; }
    void SetDisplayName(const char* text) override;
    void SetModule(const char* text) override;
    void SetAltName(const char* text) override;
    void SetOrder(int32_t order) override { m_order = order; }
    int32_t GetOrder() const override { return m_order; }
    int BeginDraw() override;
    int SaveConfig(const char* sectionPrefix) override;
    void OnStylesChanged() override;
    int PrepareDraw(MapContext* context) override;
    int Draw(MapContext* context) override;
    MapDrawer* GetRoot() override;
    int AddChild(MapDrawer* child) override;
    int32_t FindChildIndex(const char* name) const override;
    int32_t GetChildCount() const override { return int32_t(m_children.Count()); }
    MapDrawer* GetChild(uint32_t position) const override { return m_children.GetAt(position); }
    bool HasChildren() const override { return m_children.Count() > 0; }
    MapDrawer* FindChild(const char* name) const override;
    int HitTest(RectPoint point, MapHitInfo* hit, uint32_t kindMask) override;
    int HitTestRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t kindMask,
                    MapHitInfo* hit) override;
    bool IsVisible() const override { return m_visible; }
    void SetVisible(bool visible) override { m_visible = visible; }
    void SetParent(MapDrawer* parent) override { m_parent = parent; }
    void SetView(MapView* view) override { m_view = view; }
    MapView* GetView() const override { return m_view; }
    int32_t GetHitOrder() const override { return m_hitOrder; }
    void SetHitOrder(int32_t hitOrder) override { m_hitOrder = hitOrder; }
    void SortChildren() override;
    void RebuildHitList() override;
    int32_t GetLayerCount() const override { return GetChildCount(); }
    int GetLayerInfoAfterFirst(MapLayerRecord* records, int32_t count) const override;
    int GetLayerInfo(MapLayerRecord* records, int32_t count) const override;
    int SetLayerInfo(const MapLayerRecord* records, int32_t count) override;
    int32_t GetHitListCount() const override { return int32_t(m_hitList.Count()); }
    int GetHitInfo(MapLayerRecord* records, int32_t count) const override;
    int SetHitInfo(const MapLayerRecord* records, int32_t count) override;
    bool IsSprite() const override { return false; }
    bool GetSpriteRect(Rect* /*out*/) const override { return false; }
    void SetLabelGrid(LabelGrid* grid) override { m_labelGrid = grid; }
    void InitViewMask() override { m_viewMask = 0; }
    bool IsActiveInView() const override;
    void SetContext(MapContext* context) override;
    void LoadResources(MapContext* context) override;
    void OnNotify(int32_t code, intptr_t argument) override;
    void NotifyParent(intptr_t a, intptr_t b) override;

    // What the view's drawing cycle asks of a drawer beyond the three passes: the call before its
    // first frame, and for sprites their rectangle, their drawing on a surface (the back surface when
    // onBack) and the count they report before drawing. The base does nothing and answers 0.
    virtual void FirstDraw(MapContext* /*context*/) {}
    virtual void SetSpriteRect(int32_t /*w*/, int32_t /*h*/, int32_t /*x*/, int32_t /*y*/) {}
    virtual int DrawSprite(class Surface* /*surface*/, MapContext* /*context*/, bool /*onBack*/) { return 0; }
    virtual int32_t SpriteCountBeforeDraw() { return 0; }
    // One step of a sprite's animation (message 240): non-zero while it still moves.
    virtual int AnimateStep() { return 0; }

    // The style the layers that mark places label them with ("MapStopLabel"), as the view's sheet
    // numbers it: -1 without a view or the style.
    static constexpr const char* kLabelStyleName = "MapStopLabel";
    int32_t LoadLabelStyle() const;

    MapDrawer* GetParent() const { return m_parent; }
    LabelGrid* GetLabelGrid() const { return m_labelGrid; }
    uint32_t ViewMask() const { return m_viewMask; }
    int32_t RefCount() const { return m_refCount; }
    const HitEntry* HitList() const { return m_hitList.Data(); }

protected:
    // Drawers that appear only in some view modes set their bits here (from InitViewMask).
    void SetViewMask(uint32_t mask) { m_viewMask = mask; }
    // The six words the base only zeroes.
    int32_t m_reserved[6] = {};

private:
    // A child pointer array that does not release what it points to: the drawer does that itself, in
    // position order, from its destructor.
    class ChildArray : public TypedPtrArray<MapDrawer> {
    public:
        ChildArray() : TypedPtrArray<MapDrawer>(kChildGrowBy) { SetOwnsElements(false); }

    protected:
        void ReleaseElement(void*, void**) override {}
    };

    // Whether a child takes part in the drawing passes.
    static bool TakesPart(const MapDrawer* child) {
        return child && !child->IsSprite() && child->IsActiveInView();
    }
    void DescribeChild(uint32_t position, MapLayerRecord& out, uint32_t nameChars, uint32_t displayChars) const;

    CWideString m_name;
    CWideString m_displayName;
    CWideString m_module;
    CWideString m_altName;
    ChildArray m_children;
    int32_t m_refCount = 0;
    bool m_visible = true;
    MapView* m_view = nullptr;
    MapDrawer* m_parent = nullptr;
    int32_t m_hitOrder = 0;
    int32_t m_order = 0;
    CDynArray<HitEntry> m_hitList{kHitListGrowBy};
    StrHashMap m_childrenByName{kNameBuckets};
    uint32_t m_viewMask = 0;
    LabelGrid* m_labelGrid = nullptr;
};

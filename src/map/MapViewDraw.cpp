// The view's drawing cycle: its drawer tree built from the settings, its two surfaces and context,
// the style binding, the three passes and the sprite pass.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/StyleSheet.h"
#include "grfxengine/Surface.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "map/LinkCache.h"
#include "map/MapContext.h"
#include "map/MapDrawer.h"
#include "map/MapModule.h"
#include "map/MapView.h"
#include "platform/kernel/Clock.h"

namespace {

// Room for a full config path. snprintf cuts a longer path to 511 characters and still ends it
// with a zero.
constexpr size_t kSectionBytes = 512;

// Without a config store each number reads as 0, which LoadConfig takes as flat, visible and order
// 0.
int32_t ReadInt(const char* section, const char* key) {
    ConfigStore* store = GetConfigStore();
    return store ? store->GetInt(section, key) : 0;
}

// Without a store the buffer becomes an empty string, so callers may test its first character
// without looking at the result.
bool ReadText(const char* section, const char* key, char* buffer, size_t size) {
    ConfigStore* store = GetConfigStore();
    if (store == nullptr) {
        if (size) buffer[0] = 0;
        return false;
    }
    return store->GetString(section, key, buffer, size) != 0;
}

// Up to kRectNumbers integers separated by blanks; the count, or 0 for none or too many.
uint32_t ParseNumbers(const char* text, int32_t* out) {
    // "10 20 64 32" gives 4. "10,20" gives 0, because strtol cannot start at the comma and one bad
    // character rejects the whole list. On a 0 result out may already hold some numbers, so the
    // caller must go by the count.
    uint32_t n = 0;
    const char* p = text;
    while (*p) {
        while (*p == ' ' || *p == '\t')
            ++p;
        // Blanks after the last number end the list here instead of reaching strtol, which would
        // find no digits and reject it.
        if (*p == 0) break;
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        if (end == p) return 0;
        if (n == MapView::kRectNumbers) return 0;
        out[n++] = int32_t(v);
        p = end;
    }
    return n;
}

// Strictly less, so that the insertion sort in LoadConfig leaves drawers of equal order in their
// config sequence.
bool OrderBefore(MapDrawer* a, MapDrawer* b) {
    return a->GetOrder() < b->GetOrder();
}

} // namespace

// The caller owns the result. With the surface manager, a width or height of 0 or less skips
// Create, so the object comes back without a size; callers that need pixels must check it.
Surface* MapView::MakeSurface(int32_t w, int32_t h) {
    if (m_sources.makeSurface) return m_sources.makeSurface(m_sources.ctx, w, h);
    CQorSurfaceMgr* manager = GetSurfaceMgr();
    Surface* surface = manager ? manager->CreateSurface() : nullptr;
    // A size the surface cannot take leaves no surface: the view then stays undrawn.
    if (surface && w > 0 && h > 0 && surface->Create(0, w, h) != 0) {
        delete surface;
        surface = nullptr;
    }
    return surface;
}

// Calls must come in pairs: DrawAll locks before its passes and unlocks after them on each path.
void MapView::LockLinks(bool lock) {
    if (m_sources.lockLinks) {
        m_sources.lockLinks(m_sources.ctx, lock);
        return;
    }
    LinkCache* cache = MapModule::Instance().GetLinkCache();
    if (cache == nullptr) return;
    if (lock)
        cache->Lock();
    else
        cache->Unlock();
}

uint32_t MapView::Ticks() {
    return m_sources.ticks ? m_sources.ticks(m_sources.ctx) : platform::GetTickCount();
}

// Reads the view's own settings, then makes one drawer for each subsection and hangs it under the
// root. A drawer that cannot be made is skipped, while a missing root or section ends the load
// with an error. Sorting waits until the whole tree is filled.
int MapView::LoadConfig(const char* section) {
    if (section == nullptr) return kMapErrorBadConfig;
    m_gridOptionsRead = false;
    char path[kSectionBytes];
    std::snprintf(path, sizeof path, "%s\\Settings", section);
    const int32_t perspective = ReadInt(path, "Perspective");
    // A negative setting counts as 0. The pitch is stored directly, without the rescaling that
    // SetPerspective does.
    m_pitch = perspective < 0 ? 0.0 : double(perspective);
    m_convergence = double(ReadInt(path, "Convergence"));
    char text[kStyleNameChars + 1];
    ReadText(path, "Style", text, sizeof text);
    m_styleName.AssignNarrow(text);

    auto make = [&](const char* type, const char* from) -> MapDrawer* {
        return m_sources.makeDrawer ? m_sources.makeDrawer(m_sources.ctx, type, from)
                                    : MapModule::Instance().CreateDrawer(type, from);
    };
    // The root is asked for with neither type nor section and is kept when the view already has
    // one.
    if (m_rootDrawer == nullptr) m_rootDrawer = make(nullptr, nullptr);
    if (m_rootDrawer == nullptr) return kMapErrorNoMemory;
    m_rootDrawer->SetView(this);

    CfgSectionCursor cursor;
    if (!cursor.Open(section)) return kMapErrorBadConfig;
    do {
        const char* name = cursor.CurrentName();
        // In a do-while loop, continue jumps to the condition, so cursor.Next() still runs and a
        // nameless section cannot stall the loop.
        if (name == nullptr) continue;
        std::snprintf(path, sizeof path, "%s\\%s", section, name);
        char altName[kAltNameChars + 1];
        ReadText(path, "AltName", altName, sizeof altName);
        // AltName selects the drawer type and the section name is the fallback, so several
        // sections can share a type. A section "RoadsNight" with AltName "Roads" makes a "Roads"
        // drawer that is then named "RoadsNight".
        MapDrawer* drawer = make(altName[0] ? altName : name, path);
        if (drawer == nullptr) continue;
        drawer->SetName(name);
        drawer->SetAltName(altName);
        // All drawers share one occupancy grid, so labels of different drawers can take account of
        // each other. DrawAll resets it before each drawing cycle.
        drawer->SetLabelGrid(&m_labelOccupancy);
        drawer->InitViewMask();
        drawer->SetVisible(ReadInt(path, "Hide") == 0);
        drawer->SetView(this);
        drawer->SetParent(m_rootDrawer);
        char displayName[kDisplayNameChars + 1];
        if (ReadText(path, "DisplayName", displayName, sizeof displayName))
            drawer->SetDisplayName(displayName);
        drawer->SetOrder(ReadInt(path, "Order"));
        const int32_t hitOrder = ReadInt(path, "HitOrder");
        // A hit order of 0 or less is not passed on, which leaves the drawer with the one it was
        // made with.
        if (hitOrder > 0) drawer->SetHitOrder(hitOrder);
        if (drawer->IsSprite()) {
            ReadSpriteRect(drawer, path);
            m_spriteDrawers.Append(drawer);
        }
        m_rootDrawer->AddChild(drawer);
        // Gives up the reference that came with creation. From here the drawer belongs to the
        // tree, and the loop does not touch it again.
        drawer->Release();
    } while (cursor.Next());

    m_rootDrawer->SortChildren();
    // Taken after the last Append, since a growing array may move its storage.
    MapDrawer** sprites = m_spriteDrawers.Data();
    // Insertion sort: stable, and the lists are a handful long.
    for (uint32_t i = 1; i < m_spriteDrawers.Count(); ++i)
        for (uint32_t j = i; j > 0 && OrderBefore(sprites[j], sprites[j - 1]); --j)
            std::swap(sprites[j], sprites[j - 1]);
    // The drawing order is a list of indices into m_spriteDrawers. It starts as 0, 1, 2 and so on,
    // matching the sort just done.
    m_spriteOrder.SetCount(0);
    for (uint32_t i = 0; i < m_spriteDrawers.Count(); ++i)
        m_spriteOrder.Append(int32_t(i));
    return 0;
}

// Tries the rectangle for the current display layout first, then the plain "rect" key, and last
// the four separate keys. With a layout name of "_wide" the first key is "rect_wide".
void MapView::ReadSpriteRect(MapDrawer* drawer, const char* section) {
    const char* layout = m_sources.layoutName;
    char layoutName[16] = {};
    if (layout == nullptr) {
        CQorSurfaceMgr* manager = m_sources.makeSurface ? nullptr : GetSurfaceMgr();
        const char16_t* suffix = manager ? manager->GetDisplayInfo(false).suffix : nullptr;
        // Narrows at most 15 characters. The array starts zeroed, so the name is terminated even
        // when the suffix is cut.
        for (uint32_t i = 0; suffix && suffix[i] && i + 1 < sizeof layoutName; ++i)
            layoutName[i] = char(suffix[i]);
        layout = layoutName;
    }
    char key[32];
    std::snprintf(key, sizeof key, "rect%s", layout);
    char text[256];
    bool found = ReadText(section, key, text, sizeof text);
    // With an empty layout name the first key was already "rect", and reading it again would gain
    // nothing.
    if (!found && std::strcmp(key, "rect") != 0) found = ReadText(section, "rect", text, sizeof text);
    int32_t numbers[kRectNumbers] = {};
    if (found && ParseNumbers(text, numbers) >= 1) {
        // The text holds x, y, width, height, but the setter takes the size first: "10 20 64 32"
        // becomes (64, 32, 10, 20). A shorter list leaves the remaining numbers 0.
        drawer->SetSpriteRect(numbers[2], numbers[3], numbers[0], numbers[1]);
        return;
    }
    drawer->SetSpriteRect(ReadInt(section, "w"), ReadInt(section, "h"), ReadInt(section, "x"),
                          ReadInt(section, "y"));
}

// The caller keeps ownership of the surface passed in. A front surface the view made itself is
// deleted first.
void MapView::SetFrontSurface(Surface* surface) {
    if (m_ownsFrontSurface) delete m_frontSurface;
    m_frontSurface = surface;
    m_ownsFrontSurface = false;
}

void MapView::EnsureSurfaces() {
    const int32_t w = m_screenRect.right - m_screenRect.left, h = m_screenRect.bottom - m_screenRect.top;
    const bool sized = w != 0 && h != 0;
    if (m_backSurface == nullptr) {
        if (m_frontSurface == nullptr) {
            m_frontSurface = MakeSurface(sized ? w : 0, sized ? h : 0);
            m_ownsFrontSurface = m_frontSurface != nullptr;
        }
        m_backSurface = MakeSurface(sized ? w : 0, sized ? h : 0);
        // GetContext hands out a reference on top of the view's own. Releasing it at once leaves a
        // count of 1, which keeps the context alive between draws.
        if (m_context == nullptr && m_backSurface) ReleaseContext(GetContext());
    }
    // The mini map's front surface is this view's back surface, so its picture lands in the map
    // image before that is copied to the front. The mini map does not own it.
    if (m_miniMapView && m_miniMapView->m_frontSurface != m_backSurface)
        m_miniMapView->SetFrontSurface(m_backSurface);
}

// Each successful call needs one ReleaseContext. The first call sets the count to 1 for the view
// and raises it to 2 for the caller.
MapContext* MapView::GetContext() {
    if (m_backSurface == nullptr) return nullptr;
    if (m_context == nullptr) {
        m_context = CreateMapContext(this);
        if (m_context == nullptr) return nullptr;
        m_contextRefs = 1;
        m_context->Attach(m_backSurface);
    }
    BindStyle();
    m_context->UpdateWorldBounds(nullptr);
    ++m_contextRefs;
    return m_context;
}

// A null or foreign context is ignored. The context is destroyed when the view's own reference
// goes too.
void MapView::ReleaseContext(MapContext* context) {
    if (context == nullptr || context != m_context) return;
    if (--m_contextRefs > 0) return;
    HeapDelete(m_context);
    m_context = nullptr;
    m_contextRefs = 0;
}

// Without a style name the view follows the shared table and rebinds whenever that pointer
// changes. With a name it loads its own table once; a failed load leaves the table null, so the
// next call tries again.
void MapView::BindStyle() {
    if (m_context == nullptr) return;
    if (m_styleName.IsEmpty()) {
        StyleTable* table = nullptr;
        StyleIndex* index = nullptr;
        if (m_sources.globalStyle) {
            m_sources.globalStyle(m_sources.ctx, &table, &index);
        } else {
            table = MapModule::Instance().GetStyleSheet();
            index = MapModule::Instance().GetStyleIndex();
        }
        if (table == m_styleTable) return;
        m_styleTable = table;
        m_styleIndex = index;
    } else {
        if (m_styleTable) return;
        const char* name = m_styleName.GetNarrowText();
        StyleTable* table =
            m_sources.loadStyle ? m_sources.loadStyle(m_sources.ctx, name) : StyleTable::Load(name);
        if (table == nullptr) return;
        m_styleTable = table;
        m_styleIndex = StyleIndex::Create(*table);
    }
    m_context->SetStyleTable(m_styleTable, m_styleIndex);
    // Drawers may hold style indices found in the old table, so they are told of the change and a
    // full draw is requested.
    if (m_rootDrawer) m_rootDrawer->OnStylesChanged();
    m_redraw = true;
}

int32_t MapView::GetStyleIndex(const CWideString& name) const {
    return m_styleIndex ? m_styleIndex->Find(name) : -1;
}

int32_t StyleIndexOf(const MapView* view, const char* name) {
    if (view == nullptr || name == nullptr) return -1;
    CWideString wide;
    wide.AssignNarrow(name);
    return view->GetStyleIndex(wide);
}

MapDrawer* MapView::SpriteInOrder(uint32_t i) const {
    if (i >= m_spriteOrder.Count()) return nullptr;
    const int32_t k = m_spriteOrder.Data()[i];
    return k >= 0 && uint32_t(k) < m_spriteDrawers.Count() ? m_spriteDrawers.Data()[k] : nullptr;
}

// Runs the three passes under the link lock and returns the time taken. A pass that fails or sets
// m_abortDraw stops the later ones, but the unlock is still reached.
int32_t MapView::DrawAll() {
    const uint32_t start = Ticks();
    if (m_context && m_rootDrawer) {
        if (m_firstDraw) {
            m_rootDrawer->FirstDraw(m_context);
            m_firstDraw = false;
        }
        m_labelOccupancy.Reset(
            Rect{0, 0, m_screenRect.right - m_screenRect.left, m_screenRect.bottom - m_screenRect.top});
        m_icons3D.Reset();
        m_drawnItems.Clear();
        CDynArray<uint32_t> grids;
        ComputeVisibleGrids(grids);
        LockLinks(true);
        m_abortDraw = 0;
        int r = m_rootDrawer->BeginDraw();
        if (r == 0 && m_abortDraw == 0) r = m_rootDrawer->PrepareDraw(m_context);
        if (r == 0 && m_abortDraw == 0) m_rootDrawer->Draw(m_context);
        LockLinks(false);
    }
    // Unsigned subtraction survives a wrap of the tick counter: from 0xFFFFFFF0 to 0x10 gives 32.
    return int32_t(Ticks() - start);
}

// Returns 0 for a screen without area and 1 otherwise, even when no context or surface could be
// made.
int MapView::Render(bool force, bool spritesOnBack) {
    const int32_t w = m_screenRect.right - m_screenRect.left, h = m_screenRect.bottom - m_screenRect.top;
    if (w == 0 || h == 0) return 0;
    EnsureSurfaces();
    if (m_context == nullptr || m_backSurface == nullptr) return 1;
    // Must come before NeedsFullDraw, because a style change raises m_redraw.
    BindStyle();
    // A 2D map whose last full draw was slow is only moved while the finger drags it.
    RectPoint origin = m_screenOrigin;
    const bool shifted = m_dragActive && ShiftedDragOrigin(&origin);
    if (!shifted && NeedsFullDraw(force)) {
        // Cleared before drawing, so that a request raised during the passes survives for the next
        // Render.
        m_redraw = false;
        const Rect screen{0, 0, w, h};
        m_context->UpdateWorldBounds(&screen);
        FullDrawDone(DrawAll());
    }
    // Runs after the map and before the copy, since the mini map paints onto the back surface. A
    // shifted drag reuses the finished image, mini map included.
    if (!shifted && m_miniMapView && m_miniMapEnabled) {
        m_miniMapView->SetMiniMapArea(m_visibleRect);
        m_miniMapView->Render(false, false);
    }
    if (m_frontSurface && m_frontSurface != m_backSurface) {
        // With the screen origin at (0, 0), a slow map dragged from (100, 100) to (130, 90) is
        // copied to (30, -10).
        const Point at{origin.x, origin.y};
        m_frontSurface->Blt(&at, m_backSurface, nullptr, 0, nullptr);
    }
    if (!m_skipSprites) {
        // Sprites normally go on the front surface after the copy, which keeps the back surface
        // free of them for the next copy.
        Surface* target = spritesOnBack ? m_backSurface : m_frontSurface;
        for (uint32_t i = 0; i < m_spriteOrder.Count(); ++i) {
            MapDrawer* sprite = SpriteInOrder(i);
            if (sprite && target && sprite->IsVisible() && sprite->IsActiveInView())
                sprite->DrawSprite(target, m_context, spritesOnBack);
        }
    }
    m_skipSprites = false;
    return 1;
}

namespace {
constexpr uint32_t kOffscreenGround = 0xFFFFFF; // 0x00BBGGRR
} // namespace

// Borrows the whole drawing cycle by swapping the image in for both surfaces, then restores
// surfaces, context and screen. The caller owns the returned surface.
Surface* MapView::DrawOffscreen(int32_t width, int32_t height) {
    if (width < 1 || height < 1) return nullptr;
    EnsureSurfaces();
    if (m_context == nullptr || m_backSurface == nullptr) return nullptr;
    Surface* image = MakeSurface(width, height);
    if (image == nullptr) return nullptr;
    if (image->GetWidth() != width || image->GetHeight() != height || image->GetBytesPerPixel() == 0) {
        delete image;
        return nullptr;
    }
    // What no drawer covers is white, as on paper.
    const Rect all{0, 0, width, height};
    image->FillRectColor(&all, kOffscreenGround, 0, nullptr);
    const RectPoint origin = m_screenOrigin;
    // m_screenRect starts at 0, so its right and bottom are the size. Origin (10, 20) and size 300
    // by 200 give (10, 20, 310, 220), which SetScreenRect splits up again.
    const Rect screen{origin.x, origin.y, origin.x + m_screenRect.right, origin.y + m_screenRect.bottom};
    const bool hadScreen = m_screenRect.right > 0 && m_screenRect.bottom > 0;
    Surface* const back = m_backSurface;
    // The pointers are swapped directly because SetFrontSurface would delete a front surface the
    // view owns.
    Surface* const front = m_frontSurface;
    // Back and front the same: Render then copies nothing to the window and the sprites land in the image.
    m_backSurface = m_frontSurface = image;
    m_context->Attach(image);
    SetScreenRect(Rect{0, 0, width, height}, true);
    Render(true, true);
    m_backSurface = back;
    m_frontSurface = front;
    m_context->Attach(back);
    if (hadScreen) SetScreenRect(screen, true);
    // Render cleared the flag while drawing the image, and SetScreenRect raises it again just when
    // there was a screen to restore.
    m_redraw = true;
    EnsureSurfaces(); // the mini map draws on our back surface again
    return image;
}

// Refreshes sprites without drawing the map: copying the back surface over the front wipes the old
// ones first. Returns the sum of the counts the drawers report before drawing.
int32_t MapView::DrawSpritesNow() {
    if (m_backSurface == nullptr || m_frontSurface == nullptr) return 0;
    if (m_frontSurface != m_backSurface) {
        const Point at{m_screenOrigin.x, m_screenOrigin.y};
        m_frontSurface->Blt(&at, m_backSurface, nullptr, 0, nullptr);
    }
    int32_t total = 0;
    for (uint32_t i = 0; i < m_spriteOrder.Count(); ++i) {
        MapDrawer* sprite = SpriteInOrder(i);
        if (sprite == nullptr || !sprite->IsVisible() || !sprite->IsActiveInView()) continue;
        total += sprite->SpriteCountBeforeDraw();
        sprite->DrawSprite(m_frontSurface, m_context, false);
    }
    return total;
}

void MapView::SetMiniMapArea(const Rect& world) {
    // The drawer of the main view's footprint reads the rectangle it is given once that drawer exists.
    const int64_t cx = (int64_t(world.left) + world.right) / 2, cy = (int64_t(world.top) + world.bottom) / 2;
    // The full width serves as the new half width, so the area doubles about its centre: 100 to
    // 200 becomes 50 to 250.
    const int64_t hw = int64_t(world.right) - world.left, hh = int64_t(world.bottom) - world.top;
    SetExtent(Rect{int32_t(cx - hw), int32_t(cy - hh), int32_t(cx + hw), int32_t(cy + hh)});
}

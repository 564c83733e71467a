/*
 * Draws the entries of a borrowed point source as numbered dots and lets a tap pick one of them.
 * Drawing, hit testing and bounds take their index range from ShownCount, so the three agree on
 * which entries are on the map, and each reads that range and the points between the source's Lock
 * and Unlock. Map_SetNumberedPoints exchanges the source under the old one's lock, then sets the
 * visibility and notifies the parent drawer.
 */
#include "map/NumberedPointDrawer.h"

#include <algorithm>

#include "dqorutil/CWideString.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "grfxengine/ImageRef.h"
#include "map/MapContext.h"
#include "map/MapModule.h"
#include "map/MapView.h"
#include "map/MapInstance.h"
#include "map/MapInstanceList.h"

// Null without an image cache: DrawPoint then leaves the dot out and HitTest answers no tap.
ImageRef* NumberedPointDrawer::FindDot(int32_t variant) {
    ImageCache* cache = GrfxEngineModule::Instance().GetImageCache();
    if (cache == nullptr) return nullptr;
    CWideString name;
    name.AssignNarrow(kDotImage);
    ImageRequest request;
    request.name = name.GetBuffer();
    request.flags = ImageCache::kFlagIndexed;
    request.index = variant;
    return cache->GetImage(request);
}

void NumberedPointDrawer::PaintDot(MapContext* context, GeoPoint at, ImageRef* image, int32_t /*index*/) {
    context->DrawImageAtWorld(at, image, Rect{0, 0, image->width, image->height});
}

// The caller must hold the source's lock. With 25 entries and a limit of 10, showing all gives
// first 0 and count 10; showing the current one alone, entry 4, gives first 4 and count 1. A
// current index of -1 still lands in first, but with count 0, so the callers' loops never use it.
int32_t NumberedPointDrawer::ShownCount(int32_t* first) const {
    if (m_showAll) {
        *first = 0;
        return std::clamp(m_source->GetCount(), 0, m_limit);
    }
    const int32_t current = m_source->GetCurrent();
    *first = current;
    return current >= 0 && current < m_source->GetCount() ? 1 : 0;
}

void NumberedPointDrawer::DrawPoint(MapContext* context, int32_t index) {
    GeoPoint at;
    if (!m_source->GetPoint(&at, index, context)) return;
    if (!context->WorldBounds().ContainsPoint(RectPoint{at.x, at.y})) return;
    if (ImageRef* dot = FindDot(index + 1)) PaintDot(context, at, dot, index);
}

int NumberedPointDrawer::Draw(MapContext* context) {
    if (m_source == nullptr || context == nullptr) return 0;
    m_source->Lock(context);
    int32_t first = 0;
    const int32_t n = ShownCount(&first);
    // From the last to the first, so that lower numbers end on top.
    for (int32_t i = n - 1; i >= 0; --i) DrawPoint(context, first + i);
    m_source->Unlock();
    return 0;
}

int NumberedPointDrawer::HitTest(RectPoint point, MapHitInfo* hit, uint32_t flags) {
    MapView* view = GetView();
    if (m_source == nullptr || view == nullptr) return 0;
    const uint32_t kinds = flags & m_source->AcceptsTap(point, hit, flags);
    if (kinds == 0) return 0;
    // The first dot's size stands for every dot, so one image lookup serves the whole loop.
    ImageRef* dot = FindDot(1);
    if (dot == nullptr) return 0;
    const int32_t hw = dot->width / 2, hh = dot->height / 2;
    m_source->Lock(nullptr);
    int32_t first = 0;
    // Only the dots drawn answer taps: entries past the limit have none on the map.
    const int32_t n = ShownCount(&first);
    // Ascending order with a break at the first match: where dots overlap, the lowest number wins,
    // which is also the one Draw paints last and so on top.
    for (int32_t i = 0; i < n; ++i) {
        GeoPoint world, screen;
        if (!m_source->GetPoint(&world, first + i, nullptr)) continue;
        view->WorldToScreen(&world, &screen, 1);
        // The differences are taken in 64 bits because a projected point far off the screen could
        // overflow a 32-bit subtraction.
        if (std::abs(int64_t(point.x) - screen.x) > hw || std::abs(int64_t(point.y) - screen.y) > hh) continue;
        const uint32_t result = m_source->TapResult(first + i, point.y);
        if (hit) {
            hit->words[0] |= kinds;
            hit->words[1] = result;
        }
        m_source->SetCurrent(first + i);
        break;
    }
    m_source->Unlock();
    return 0;
}

void NumberedPointDrawer::GetPointsBounds(Rect* rect) {
    if (m_source == nullptr || rect == nullptr) return;
    m_source->Lock(rect);
    int32_t first = 0;
    const int32_t n = ShownCount(&first);
    for (int32_t i = 0; i < n; ++i) {
        GeoPoint at;
        if (m_source->GetPoint(&at, first + i, nullptr)) rect->ExtendToPoint(RectPoint{at.x, at.y});
    }
    m_source->Unlock();
    rect->left -= kBoundsMargin;
    rect->top -= kBoundsMargin;
    rect->right += kBoundsMargin;
    rect->bottom += kBoundsMargin;
    rect->Scale(kBoundsScale, kBoundsScale, 0);
}

int32_t Map_SetNumberedPoints(const MapInstanceList* list, int32_t map, NumberedPointSource* source) {
    // The map stays alive while its drawer is changed, even if another thread destroys it meanwhile.
    MapInstance* instance = list ? list->AcquireById(map) : nullptr;
    if (instance == nullptr) return 1;
    MapView* view = instance->View();
    MapDrawer* root = view ? view->RootDrawer() : nullptr;
    auto* points = root ? dynamic_cast<NumberedPointDrawer*>(root->FindChild(NumberedPointDrawer::kName)) : nullptr;
    if (points == nullptr) {
        // AcquireById took a reference, so each way out after it must release the instance.
        instance->Release();
        return 1;
    }
    // Handing over the same source again skips the swap and keeps the show-all state, yet still
    // updates visibility and notifies the parent.
    if (points->Source() != source) {
        // A draw that is reading the old list finishes before the pointer changes.
        NumberedPointSource* old = points->Source();
        if (old) old->Lock(nullptr);
        points->SetSource(source);
        if (old) old->Unlock();
        points->SetShowAll(true);
    }
    points->SetVisible(source != nullptr);
    points->NotifyParent(0, 0);
    instance->Release();
    return 1;
}

int32_t Map_SetNumberedPoints(int32_t map, NumberedPointSource* source) {
    return Map_SetNumberedPoints(GetMapInstanceList(), map, source);
}

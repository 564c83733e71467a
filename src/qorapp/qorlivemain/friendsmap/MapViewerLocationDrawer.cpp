/*
 * Draws one picture at the places of a stop pair. Draw asks Pair for the list on each pass, which
 * is the one given at construction or else what the hub holds at that moment, and counts its
 * marks.
 */
#include "qorapp/qorlivemain/friendsmap/MapViewerLocationDrawer.h"

#include <mutex>

#include "app/AppHub.h"
#include "grfxengine/ImageRef.h"
#include "map/MapContext.h"

void MapViewerLocationDrawer::OnStylesChanged() {
    m_labelStyle = LoadLabelStyle();
    MapDrawer::OnStylesChanged();
}

HubStopPair* MapViewerLocationDrawer::Pair() {
    if (m_pair) return m_pair;
    // The drawing thread only looks: the pair exists once a map-viewer screen made it.
    AppHub* hub = PeekAppHub();
    // Null without a hub or a pair; Draw then ends with a count of 0.
    return hub ? static_cast<HubStopPair*>(hub->Peek(HubRow::kStopPair)) : nullptr;
}

int MapViewerLocationDrawer::Draw(MapContext* context) {
    m_drawn = 0;
    if (context == nullptr) return 0;
    context->SelectStyle(m_labelStyle, nullptr);
    HubStopPair* pair = Pair();
    if (pair == nullptr) return 0;
    std::lock_guard<std::recursive_mutex> hold(pair->lock);
    for (uint32_t i = 0; i < pair->list.Count(); ++i) {
        const StopRecord* place = pair->list.GetAt(i);
        if (place == nullptr) continue;
        ImageRef* image = FindImage(kImageName);
        if (image == nullptr) continue;
        // Put back after each mark, so drawing that follows finds the anchor mode it had.
        const int32_t anchor = context->LabelAnchor();
        context->SetLabelAnchor(kAnchorCentre);
        context->DrawImageAtWorld(GeoPoint{place->Longitude, place->Latitude}, image,
                                  Rect{0, 0, image->width, image->height});
        context->SetLabelAnchor(anchor);
        ++m_drawn;
    }
    return 0;
}

/*
 * Turns drawer type names into drawer objects. A registry holds pairs of name and factory; for the
 * built-in names each factory wraps a maker function chosen by BuiltInMaker, and Create runs it.
 * DrawerFactoryProvider looks a name up in its registry, or through a callback when it has none. A
 * drawer made here carries a reference that its receiver must release, and a factory from the
 * provider's registry carries one too. The photo drawer's own drawing code stands at the end.
 */
#include "map/DrawerFactory.h"

#include <cstring>

#include "dqorutil/CHeap.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "grfxengine/ImageRef.h"
#include "map/ArrowDrawer.h"
#include "map/AvoidFavorDrawer.h"
#include "map/BackgroundDrawer.h"
#include "map/CityDrawer.h"
#include "map/DiagnosticDrawers.h"
#include "map/DistMarkerDrawer.h"
#include "map/InteractionDrawers.h"
#include "map/LaneAssistDrawer.h"
#include "map/LinkLabelDrawer.h"
#include "map/LineOverlayDrawer.h"
#include "map/LinkSignDrawer.h"
#include "map/MapTitleDrawer.h"
#include "map/MapContext.h"
#include "map/NetworkDrawer.h"
#include "map/NumberedPointDrawer.h"
#include "map/PlaceDrawer.h"
#include "map/PolygonDrawer.h"
#include "map/RouteDrawer.h"
#include "map/ShapeDrawer.h"
#include "map/ShieldDrawer.h"
#include "map/SkyDrawer.h"
#include "map/StopDrawer.h"
#include "map/ToolTipDrawer.h"

// Every entry must be filled: a shorter list would leave null pointers, which CreateBuiltIns hands
// to strcmp through BuiltInMaker. The order here is the slot order in the registry.
const char* const kBuiltInDrawerNames[kBuiltInDrawerCount] = {
    "Network",       "Shape",
    "Line",          "Background",
    "Polygons",      "City",
    "LinkHighlight", "LinkLabel",
    "Stop",          "Shield",
    "Route",         "Place",
    "Arrow",         "DistMarker",
    "Gradient",      "StopCluster",
    "Building",      "LaneAssist",
    "Sky",           "RotateButton",
    "ZoomInfo",      "ToolTip",
    "Collision",     "PickStop",
    "PhotoNav",      "TruckRestrictions",
    "HazMat",        "NumberedPointDrawer",
    "SendLocation",  "AvoidFavor",
    "MapTitle",
};

namespace {

// Adds the reference the receiver owns and must give back with Release, as MakerCount does.
// Without memory the result is null.
template <class T> MapDrawer* Make() {
    T* drawer = HeapNew<T>();
    if (drawer) drawer->AddRef();
    return drawer;
}

// The maker of each built-in whose drawer class exists; the others stay null until theirs is written.
DrawerMaker BuiltInMaker(const char* name) {
    // Names are compared byte for byte, so a table entry that differs from its class's kName even
    // in case ends with the null maker.
    if (std::strcmp(name, "PhotoNav") == 0) return &Make<PhotoNavDrawer>;
    if (std::strcmp(name, NetworkDrawer::kName) == 0) return &Make<NetworkDrawer>;
    if (std::strcmp(name, StopDrawer::kName) == 0) return &Make<StopDrawer>;
    if (std::strcmp(name, NumberedPointDrawer::kName) == 0) return &Make<NumberedPointDrawer>;
    if (std::strcmp(name, RouteDrawer::kName) == 0) return &Make<RouteDrawer>;
    if (std::strcmp(name, ArrowDrawer::kName) == 0) return &Make<ArrowDrawer>;
    if (std::strcmp(name, ShieldDrawer::kName) == 0) return &Make<ShieldDrawer>;
    if (std::strcmp(name, LinkLabelDrawer::kName) == 0) return &Make<LinkLabelDrawer>;
    if (std::strcmp(name, PolygonDrawer::kName) == 0) return &Make<PolygonDrawer>;
    if (std::strcmp(name, PlaceDrawer::kName) == 0) return &Make<PlaceDrawer>;
    if (std::strcmp(name, CityDrawer::kName) == 0) return &Make<CityDrawer>;
    if (std::strcmp(name, BackgroundDrawer::kName) == 0) return &Make<BackgroundDrawer>;
    if (std::strcmp(name, AvoidFavorDrawer::kName) == 0) return &Make<AvoidFavorDrawer>;
    if (std::strcmp(name, LaneAssistDrawer::kName) == 0) return &Make<LaneAssistDrawer>;
    if (std::strcmp(name, ShapeDrawer::kName) == 0) return &Make<ShapeDrawer>;
    if (std::strcmp(name, DistMarkerDrawer::kName) == 0) return &Make<DistMarkerDrawer>;
    if (std::strcmp(name, HazmatDrawer::kName) == 0) return &Make<HazmatDrawer>;
    if (std::strcmp(name, TruckRestrictionDrawer::kName) == 0) return &Make<TruckRestrictionDrawer>;
    if (std::strcmp(name, PickStopDrawer::kName) == 0) return &Make<PickStopDrawer>;
    if (std::strcmp(name, ToolTipDrawer::kName) == 0) return &Make<ToolTipDrawer>;
    if (std::strcmp(name, RotateButtonDrawer::kName) == 0) return &Make<RotateButtonDrawer>;
    if (std::strcmp(name, LinkHighlightDrawer::kName) == 0) return &Make<LinkHighlightDrawer>;
    if (std::strcmp(name, SendLocationDrawer::kName) == 0) return &Make<SendLocationDrawer>;
    if (std::strcmp(name, CollisionDrawer::kName) == 0) return &Make<CollisionDrawer>;
    if (std::strcmp(name, SkyDrawer::kName) == 0) return &Make<SkyDrawer>;
    if (std::strcmp(name, GradientDrawer::kName) == 0) return &Make<GradientDrawer>;
    if (std::strcmp(name, LineOverlayDrawer::kName) == 0) return &Make<LineOverlayDrawer>;
    if (std::strcmp(name, ZoomInfoDrawer::kName) == 0) return &Make<ZoomInfoDrawer>;
    if (std::strcmp(name, StopClusterDrawer::kName) == 0) return &Make<StopClusterDrawer>;
    if (std::strcmp(name, MapTitleDrawer::kName) == 0) return &Make<MapTitleDrawer>;
    return nullptr;
}

} // namespace

MapDrawer* DefaultDrawerFactory::Create() {
    return Make<MapDrawer>();
}

// Null covers both a name without a maker and a failed allocation, so callers cannot tell the two
// apart.
MapDrawer* BuiltInDrawerFactory::Create() {
    return m_maker ? m_maker() : nullptr;
}

DrawerFactoryRegistry* DrawerFactoryRegistry::CreateBuiltIns() {
    DrawerFactoryRegistry* registry = HeapNew<DrawerFactoryRegistry>();
    if (registry == nullptr) return nullptr;
    for (const char* name : kBuiltInDrawerNames) {
        // The factory goes to the index Add is about to use, so it must be stored before Add
        // raises m_count. The slots then point into the registry's own array: the factories live
        // as long as the registry, and a copied registry would still point into the old one.
        registry->m_factories[registry->m_count] = BuiltInDrawerFactory(BuiltInMaker(name));
        registry->Add(name, &registry->m_factories[registry->m_count]);
    }
    return registry;
}

DrawerFactoryRegistry* DrawerFactoryRegistry::CreateMouseRegistry(DrawerFactory* mouse) {
    DrawerFactoryRegistry* registry = HeapNew<DrawerFactoryRegistry>();
    // A null mouse falls back on the registry's own first factory, left as it was constructed.
    if (registry) registry->Add("Mouse", mouse ? mouse : &registry->m_factories[0]);
    return registry;
}

// Keeps the name pointer and not a copy, so the string must outlive the registry. A name already
// present is accepted again, but Find returns the earlier entry.
bool DrawerFactoryRegistry::Add(const char* name, DrawerFactory* factory) {
    if (name == nullptr || factory == nullptr || m_count >= kSlots) return false;
    m_slots[m_count++] = Slot{factory, name};
    return true;
}

DrawerFactory* DrawerFactoryRegistry::Find(const char* name) const {
    if (name == nullptr) return nullptr;
    for (uint32_t i = 0; i < m_count; ++i)
        if (std::strcmp(m_slots[i].name, name) == 0) return m_slots[i].factory;
    return nullptr;
}

// Tests each maker by really making a drawer and releasing it, so the call runs all their
// constructors. Three entries of which one has a null maker give 2.
uint32_t DrawerFactoryRegistry::MakerCount() const {
    uint32_t n = 0;
    for (uint32_t i = 0; i < m_count; ++i)
        if (MapDrawer* drawer = m_slots[i].factory->Create()) {
            ++n;
            drawer->Release();
        }
    return n;
}

// With a registry set, a name it lacks gives null and the callback is not asked. The registry's
// factory gets a reference for the caller, while the callback's result is passed on as it is.
DrawerFactory* DrawerFactoryProvider::Lookup(const char* typeName) const {
    if (registry) {
        DrawerFactory* factory = registry->Find(typeName);
        if (factory) factory->AddRef();
        return factory;
    }
    return lookup ? lookup(typeName) : nullptr;
}

int PhotoNavDrawer::Draw(MapContext* context) {
    ImageCache* cache = GrfxEngineModule::Instance().GetImageCache();
    CWideString name;
    name.AssignNarrow(kImageName);
    return DrawMarker(context, cache ? cache->GetImage(name.GetBuffer()) : nullptr);
}

int PhotoNavDrawer::DrawMarker(MapContext* context, ImageRef* image) {
    if (context == nullptr || image == nullptr) return 0;
    const int32_t anchor = context->LabelAnchor();
    // The anchor is context state that later drawing would inherit, so it is set to 0 for this
    // image and put back after; a return added between the two calls would leave it changed.
    context->SetLabelAnchor(0);
    context->SelectStyle(context->FindStyleIndex(kStyleName), nullptr);
    context->DrawImageAtWorld(m_location, image, Rect{0, 0, image->width, image->height});
    context->SetLabelAnchor(anchor);
    return 0;
}

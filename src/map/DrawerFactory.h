// Drawer factories: every layer of a map is a drawer made by a factory chosen by name. A module that
// offers drawers registers a provider with the Map module under its module name; a drawer section's
// "Module" key picks the provider ("map" when the key is missing), and the provider answers the
// factory of a type name. The Map module's own provider answers from a registry of 30 built-in
// factories; a built-in whose drawer class does not exist yet is registered all the same and makes no
// drawer, so the view skips its section.
//
// Factories are counted but never deleted by Release: the built-ins live inside their registry, the
// default factory inside the Map module.
//
// Threads: registries are built in the Map module's Init and read afterwards; nothing here locks.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "dqorutil/GeoMath.h"
#include "map/MapDrawer.h"

struct ImageRef;

class DrawerFactory {
public:
    virtual ~DrawerFactory() = default;
    int32_t AddRef() { return ++m_refCount; }
    // Never deletes.
    int32_t Release() { return --m_refCount; }
    // A new drawer holding one reference, or null (no memory, or no drawer class for this name yet).
    virtual MapDrawer* Create() = 0;
    virtual void Configure(const char* /*sectionName*/) {}
    int32_t RefCount() const { return m_refCount; }

private:
    int32_t m_refCount = 0;
};

// The factory of plain group drawers (a map's root drawer).
class DefaultDrawerFactory final : public DrawerFactory {
public:
    MapDrawer* Create() override;
};

// A built-in: makes its drawer through a maker function, none while the class is missing.
using DrawerMaker = MapDrawer* (*)();
class BuiltInDrawerFactory final : public DrawerFactory {
public:
    explicit BuiltInDrawerFactory(DrawerMaker maker = nullptr) : m_maker(maker) {}
    MapDrawer* Create() override;
    bool MakesDrawers() const { return m_maker != nullptr; }

private:
    DrawerMaker m_maker;
};

// Names to factories: the first equal name wins; names compare exactly.
class DrawerFactoryRegistry {
public:
    static constexpr uint32_t kSlots = 50;

    DrawerFactoryRegistry() = default;
    DrawerFactoryRegistry(const DrawerFactoryRegistry&) = delete;
    DrawerFactoryRegistry& operator=(const DrawerFactoryRegistry&) = delete;

    // The 30 built-ins, in slot order.
    static DrawerFactoryRegistry* CreateBuiltIns();
    // The one entry "Mouse", whose factory (the caller's, which outlives the registry) makes the map
    // interaction object; without one the entry makes nothing.
    static DrawerFactoryRegistry* CreateMouseRegistry(DrawerFactory* mouse = nullptr);

    // False when the slots are full or an argument is null.
    bool Add(const char* name, DrawerFactory* factory);
    // The factory of the name, not referenced; null for an unknown or null name.
    DrawerFactory* Find(const char* name) const;
    uint32_t Count() const { return m_count; }
    const char* NameAt(uint32_t i) const { return i < m_count ? m_slots[i].name : nullptr; }
    DrawerFactory* FactoryAt(uint32_t i) const { return i < m_count ? m_slots[i].factory : nullptr; }
    // How many of the factories make drawers now.
    uint32_t MakerCount() const;

private:
    struct Slot {
        DrawerFactory* factory;
        const char* name;
    };
    Slot m_slots[kSlots] = {};
    uint32_t m_count = 0;
    BuiltInDrawerFactory m_factories[kSlots];
};

// The built-in type names, in slot order.
constexpr uint32_t kBuiltInDrawerCount = 31;
extern const char* const kBuiltInDrawerNames[kBuiltInDrawerCount];

// A provider function: the factory of a type name with a reference for the caller, or null.
using DrawerFactoryLookup = DrawerFactory* (*)(const char* typeName);

struct DrawerFactoryProvider {
    CWideString moduleName;
    DrawerFactoryLookup lookup = nullptr;
    // The Map module's own provider answers from a registry instead of a function.
    const DrawerFactoryRegistry* registry = nullptr;

    // The factory for the name with one reference taken, or null.
    DrawerFactory* Lookup(const char* typeName) const;
};

// The photo location marker: the image "photo_location" at a world point ({0, 0} until set).
class PhotoNavDrawer final : public MapDrawer {
public:
    static constexpr const char* kImageName = "photo_location";
    static constexpr const char* kStyleName = "MapStopLabel";

    void SetLocation(GeoPoint point) { m_location = point; }
    GeoPoint Location() const { return m_location; }
    // The image from the image cache, drawn by DrawMarker; 0.
    int Draw(MapContext* context) override;
    // The image at the point at its own size, anchor mode 0 meanwhile; nothing for a null image or
    // context. 0.
    int DrawMarker(MapContext* context, ImageRef* image);

private:
    GeoPoint m_location = {0, 0};
};

// A Map module of the test's own with maps made by id through it: drawers named by their section's
// type ("ToolTip", "Hit" reporting kind 4 inside its box, "Sprite" animating while it has steps left,
// "PhotoNav", "Route" over the trips a test holds, anything else a plain drawer), no
// surfaces (frames are only counted), region type 0 unless a test sets it, and a touch handler
// provider whose handlers record what they see.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PolygonTestSupport.h"
#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "map/DrawerFactory.h"
#include "map/MapControl.h"
#include "map/MapDrawer.h"
#include "map/MapInstance.h"
#include "map/MapInstanceList.h"
#include "map/MapModule.h"
#include "map/MouseHandler.h"
#include "map/RouteDrawer.h"
#include "map/ShapeDrawer.h"
#include "map/SpriteDrawer.h"
#include "map/InteractionDrawers.h"
#include "map/ToolTipDrawer.h"
#include "trip/CTrip.h"

namespace maptest {

constexpr const char* kMapSection = "user\\TestMap";
constexpr uint32_t kHitKind = 4;

class HitDrawer final : public MapDrawer {
public:
    int HitTest(RectPoint p, MapHitInfo* hit, uint32_t kindMask) override {
        if (!(kindMask & kHitKind) || p.x < 10 || p.x > 20 || p.y < 10 || p.y > 20) return 0;
        hit->words[0] = kHitKind;
        return 1;
    }
};

class AnimatingSprite final : public SpriteDrawer {
public:
    int AnimateStep() override { return steps > 0 ? (--steps, 1) : 0; }
    int steps = 0;
};

// The route drawer over the trips a test holds.
class TestRouteDrawer final : public RouteDrawer {
public:
    CTrip* FindTrip(int32_t id) override {
        for (CTrip* trip : trips)
            if (trip->Id() == id) return trip;
        return nullptr;
    }
    std::vector<CTrip*> trips;
};

template <class T> MapDrawer* Held() {
    MapDrawer* d = HeapNew<T>();
    if (d) d->AddRef();
    return d;
}

// A test's own drawers: consulted first, null falls through to the ones below.
inline MapDrawer* (*&ExtraTestDrawer())(const std::string& type) {
    static MapDrawer* (*make)(const std::string&) = nullptr;
    return make;
}

inline MapDrawer* MakeTestDrawer(void*, const char* type, const char*) {
    const std::string t = type ? type : "";
    if (ExtraTestDrawer())
        if (MapDrawer* own = ExtraTestDrawer()(t)) return own;
    if (t == "Shape") return Held<ShapeDrawer>();
    if (t == "ToolTip") return Held<ToolTipDrawer>();
    if (t == "LinkHighlight") return Held<LinkHighlightDrawer>();
    if (t == "Hit") return Held<HitDrawer>();
    if (t == "Sprite") return Held<AnimatingSprite>();
    if (t == "PhotoNav") return Held<PhotoNavDrawer>();
    if (t == "Route") return Held<TestRouteDrawer>();
    return Held<MapDrawer>();
}
inline Surface* NoSurface(void*, int32_t, int32_t) {
    return nullptr;
}

// What every recording handler saw, in call order: "<name>:<message>:<x>,<y>".
struct HandlerLog {
    std::vector<std::string> calls;
    std::vector<MouseEventState> states;
};

class RecordingHandler final : public MouseEventHandler {
public:
    RecordingHandler(HandlerLog& log, std::string name, int answer, bool refreshGrids)
        : m_log(log), m_name(std::move(name)), m_answer(answer), m_refreshGrids(refreshGrids) {}
    int HandleEvent(int32_t, uint32_t message, int32_t x, int32_t y, uintptr_t) override {
        m_log.calls.push_back(m_name + ":" + std::to_string(message) + ":" + std::to_string(x) + "," +
                              std::to_string(y));
        m_log.states.push_back(*State());
        if (m_refreshGrids) State()->RefreshGrids = 1;
        return m_answer;
    }
    const char* GetName() const override { return m_name.c_str(); }

private:
    HandlerLog& m_log;
    std::string m_name;
    int m_answer;
    bool m_refreshGrids;
};

struct HandlerPlan {
    const char* name;
    int32_t priority;
    int answer;
    bool refreshGrids = false;
};

class RecordingFactory final : public MouseHandlerFactory {
public:
    RecordingFactory(HandlerLog& log, HandlerPlan plan) : m_log(log), m_plan(plan) {}
    MouseEventHandler* CreateHandler() override {
        auto* h = new RecordingHandler(m_log, m_plan.name, m_plan.answer, m_plan.refreshGrids);
        h->SetPriority(m_plan.priority);
        return h;
    }

private:
    HandlerLog& m_log;
    HandlerPlan m_plan;
};

// The registry one test's provider answers (a provider function takes no state of its own).
inline DrawerFactoryRegistry*& TestRegistry() {
    static DrawerFactoryRegistry* registry = nullptr;
    return registry;
}
inline const DrawerFactoryRegistry* TestProvider(void*) {
    return TestRegistry();
}

class MapInstanceFixture : public testing::Test {
public:
    MapInstanceFixture() {
        MapModuleSources s;
        s.polygons = files.Sources();
        s.linkCacheBudget = 1 << 20;
        s.loadStyle = [](const char*) -> StyleTable* { return nullptr; };
        s.displayScale = [](int32_t*, int32_t*) { return false; };
        module = std::make_unique<MapModule>(s);
        module->AddRef();
        sources.draw.makeDrawer = &MakeTestDrawer;
        sources.draw.makeSurface = &NoSurface;
        sources.regionType = 0;
        sources.hasCurrentTrip = [] { return 1; };
        sources.ctx = &frames;
        sources.frameDrawn = [](void* ctx, const Rect& extent) { static_cast<std::vector<Rect>*>(ctx)->push_back(extent); };
    }
    ~MapInstanceFixture() override {
        module->Release();
        TestRegistry() = nullptr;
        ExtraTestDrawer() = nullptr;
    }

    // One drawer section of the test map, named as its type.
    void Drawer(const char* name, int32_t order, int32_t hitOrder = 0) {
        const std::string section = std::string(kMapSection) + "\\" + name;
        GetConfigStore()->SetInt(section.c_str(), "Order", order);
        if (hitOrder) GetConfigStore()->SetInt(section.c_str(), "HitOrder", hitOrder);
    }
    int Create() { return MapControl_Create(*module, kMapSection, &sources); }
    MapInstanceList& List() { return *module->GetMapInstanceList(); }
    MouseHandler& Touch() { return *module->GetMouseHandler(); }
    // Registers handlers made from the plans through a provider of the test.
    void Handlers(std::initializer_list<HandlerPlan> plans) {
        registry = std::make_unique<DrawerFactoryRegistry>();
        for (const HandlerPlan& plan : plans) {
            factories.push_back(std::make_unique<RecordingFactory>(log, plan));
            registry->Add(plan.name, factories.back().get());
        }
        TestRegistry() = registry.get();
        Touch().RegisterProvider(&TestProvider, "test");
    }

    PolygonFiles files; // the settings store and the module's polygon folder
    std::unique_ptr<MapModule> module;
    MapInstanceSources sources;
    std::vector<Rect> frames;
    HandlerLog log;
    std::unique_ptr<DrawerFactoryRegistry> registry;
    std::vector<std::unique_ptr<RecordingFactory>> factories;
};

inline intptr_t Point(int32_t x, int32_t y) {
    return intptr_t(uint32_t(uint16_t(x)) | (uint32_t(uint16_t(y)) << 16));
}

} // namespace maptest

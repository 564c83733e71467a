// The one object every pointer event of every map passes through. The map's own handling comes first
// (MapInstance::HandleMessage); what it leaves is offered here, with the map id, to the registered
// mouse handlers in priority order until one consumes it. Handlers come from providers: each answers
// a factory registry whose factories make them (the program's one handler is the map interaction
// object behind "Mouse"). The handler also keeps each map's mouse mode and writes an optional log.
//
// Threads: events arrive on the UI thread. The per-map state list locks itself because maps are made
// and destroyed from other modules; the shared event state is not locked.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CEventHandle.h"
#include "dqorutil/CritSectionLock.h"
#include "map/DrawerFactory.h"

class MapModule;

enum MouseMode : int32_t {
    kMouseModeDefault = 0,
    kMouseModePickStops = 1,
    kMouseModeLabelCities = 2,
    kMouseModeDragMap = 12,
    kMouseModeSelectCircle = 15,
};

// Shared with every handler for the event being offered.
struct MouseEventState {
    uintptr_t window = 0;
    int32_t secondWord = -1; // only shown in the log
    int32_t mouseMode = 0;
    int32_t shape = 0; // 1 circle, 2 rectangle
    uint8_t HoldingDown = 0;
    uint8_t SelectingRect = 0;
    uint8_t InDrag = 0;
    uint8_t PickStop = 0;
    uint8_t InRotate = 0;
    uint8_t InStopped = 0;
    uint8_t Refresh = 0;
    uint8_t RefreshGrids = 0;
    uint8_t RedrawSprites = 0;
    uint8_t tenthFlag = 0;
};

struct MouseMapState {
    int32_t mouseMode = kMouseModeDragMap;
    uintptr_t window = 0;
};

// A mouse handler: counted; deleted at its last release.
class MouseEventHandler {
public:
    virtual ~MouseEventHandler() = default;
    int32_t AddRef() { return ++m_refs; }
    int32_t Release();
    // Non-zero when it consumed the event.
    virtual int HandleEvent(int32_t mapId, uint32_t message, int32_t x, int32_t y, uintptr_t wParam) = 0;
    virtual const char* GetName() const = 0;
    virtual void ResetPriority() {}
    void SetState(MouseEventState* state) { m_state = state; }
    MouseEventState* State() const { return m_state; }
    int32_t Priority() const { return m_priority; }
    void SetPriority(int32_t priority) { m_priority = priority; }

private:
    int32_t m_refs = 1;
    MouseEventState* m_state = nullptr;
    int32_t m_priority = 0;
};

// The factories of a provider's registry that make mouse handlers; other factories make none.
class MouseHandlerFactory : public DrawerFactory {
public:
    MapDrawer* Create() override { return nullptr; }
    // A new handler holding one reference, or null.
    virtual MouseEventHandler* CreateHandler() = 0;
};

// A provider answers the registry of its module's mouse handler factories.
using MouseHandlerProvider = const DrawerFactoryRegistry* (*)(void* argument);

const char* MouseHandler_ModeName(int32_t mode);
const char* MouseHandler_MessageName(uint32_t message);

class MouseHandler {
public:
    static constexpr uint32_t kNameChars = 255;
    static constexpr uint32_t kLogNameChars = 127;
    static constexpr uint32_t kProviderGrowBy = 8;
    static constexpr uint32_t kMapStateGrowBy = 32;
    static constexpr uint32_t kIgnoredGrowBy = 8;
    static constexpr uint32_t kLogLineBytes = 1024;
    static constexpr uint32_t kStateTextBytes = 256;
    static constexpr int32_t kMaxMapId = 65536; // ids come from the instance list, never this many

    // module: whose maps it serves (null: the program's); logDir: where the log goes (with its
    // separator), null for the current folder.
    explicit MouseHandler(MapModule* module = nullptr, const char* logDir = nullptr);
    ~MouseHandler();
    MouseHandler(const MouseHandler&) = delete;
    MouseHandler& operator=(const MouseHandler&) = delete;

    bool LogEnabled() const { return m_logEnabled; }
    const char* LogName() const { return m_logName; }

    // 0 for an empty name, else 1 (a provider already there by name and function is not added again).
    int RegisterProvider(MouseHandlerProvider provider, const char* moduleName);
    uint32_t ProviderCount() const { return m_providers.Count(); }
    bool BuildHandlers();
    uint32_t HandlerCount() const { return m_handlers.Count(); }
    // The handler named so, letter case ignored, or null.
    MouseEventHandler* FindHandler(const char* name) const;

    int EnsureMapState(int32_t mapId);
    int RemoveMapState(int32_t mapId);
    // The state's copy, false when the map has none.
    bool GetMapState(int32_t mapId, MouseMapState* out) const;
    void SetMapWindow(int32_t mapId, uintptr_t window);
    void IgnoreMap(int32_t mapId);

    int SetMouseMode(int32_t mapId, int32_t mode);
    int HandleEvent(int32_t mapId, uint32_t message, uintptr_t wParam, intptr_t lParam);
    MouseEventState& EventState() { return m_state; }

private:
    struct Provider {
        char name[kNameChars + 1];
        MouseHandlerProvider function;
        bool used;
    };
    struct Handler {
        char name[kNameChars + 1];
        MouseEventHandler* handler;
    };

    void WriteLog(int32_t mapId, uint32_t message, int32_t x, int32_t y, const char* handlerName, int result);
    bool IsIgnored(int32_t mapId) const;

    MapModule* m_module;
    bool m_logEnabled = false;
    char m_logName[kLogNameChars + 1] = {};
    char m_logPath[512] = {};
    char m_logDir[384] = {};
    CDynArray<Handler> m_handlers;
    CDynArray<Provider> m_providers{kProviderGrowBy};
    bool m_built = false;
    mutable CritSectionLock m_stateLock;
    CDynArray<MouseMapState*> m_mapStates{kMapStateGrowBy}; // m_stateLock; element n for map id n
    CDynArray<int32_t> m_ignored{kIgnoredGrowBy};
    MouseEventState m_state;
};

// The Map module's handler's HandleEvent; 0 when there is none.
int MouseHandler_Dispatch(int32_t mapId, uint32_t message, uintptr_t wParam, intptr_t lParam);

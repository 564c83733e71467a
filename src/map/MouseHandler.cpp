/*
 * Routes mouse and touch messages of each map to a list of handlers until one of them takes the
 * message. Modules register providers; the first event turns these into handlers sorted by
 * priority. Handlers share one event state, which carries flags from event to event, while mouse
 * mode and window are kept per map under a lock. After the handlers have run, a grid refresh they
 * asked for clears the link cache. If enabled in the settings, every call to a handler is also
 * written to a text log.
 */
#include "map/MouseHandler.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "map/CityDrawer.h"
#include "map/LinkCache.h"
#include "map/MapControl.h"
#include "map/MapModule.h"

namespace {

// The position in the table is the mode number, so new names belong at the end; inserting one
// would rename all modes after it.
const char* const kModeNames[] = {
    "MM_DEFAULT",        "MM_PICK_STOPS",    "MM_LABEL_CITIES",      "MM_LABEL_ROADS",
    "MM_FAVOR_ROADS",    "MM_AVOID_ROADS",   "MM_TOGGLE_OVERRIDES",  "MM_TOGGLE_PERMITS",
    "MM_PICK_STOPS_ZOOM_IN", "MM_EDIT_STREETS", "MM_ADD_PLACES",     "MM_SELECT_RECT",
    "MM_DRAG_MAP",       "MM_CURSOR",        "MM_DISABLED",          "MM_SELECT_CIRCLE",
};

struct MessageName {
    uint32_t message;
    const char* name;
};
constexpr MessageName kMessageNames[] = {
    {275, "WM_TIMER"},          {512, "WM_MOUSEMOVE"},         {513, "WM_LBUTTONDOWN"},
    {514, "WM_LBUTTONUP"},      {515, "WM_LBUTTONDBLCLK"},     {516, "WM_RBUTTONDOWN"},
    {517, "WM_RBUTTONUP"},      {1034, "WMU_LBUTTONHOLDDOWN"}, {1054, "WMU_MOUSETHROW"},
    {1055, "WMU_MULTITOUCHDOWN"}, {1056, "WMU_MULTITOUCHMOVE"}, {1057, "WMU_MULTITOUCHUP"},
};

// Null becomes an empty string, and text that is too long is cut but still terminated.
void CopyName(char* out, size_t size, const char* text) {
    std::snprintf(out, size, "%s", text ? text : "");
}

bool IsFile(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && !S_ISDIR(info.st_mode);
}


} // namespace

const char* MouseHandler_ModeName(int32_t mode) {
    return mode >= 0 && mode < int32_t(std::size(kModeNames)) ? kModeNames[mode] : "MM_UNDEFINED";
}

const char* MouseHandler_MessageName(uint32_t message) {
    for (const MessageName& m : kMessageNames)
        if (m.message == message) return m.name;
    return "WM_UNDEFINED";
}

// The object may delete itself here, so a caller must not use it after giving up its own
// reference.
int32_t MouseEventHandler::Release() {
    const int32_t left = --m_refs;
    if (left == 0) delete this;
    return left;
}

MouseHandler::MouseHandler(MapModule* module, const char* logDir) : m_module(module) {
    CopyName(m_logDir, sizeof m_logDir, logDir);
    ConfigStore* store = GetConfigStore();
    // Logging is decided once, at construction. Without it no log name is chosen and WriteLog
    // returns at once.
    m_logEnabled = store && store->GetInt("Mouse", "Log") != 0;
    if (!m_logEnabled) return;
    // Draws names until one is not taken by an existing file, so earlier logs are not appended to.
    // A draw of 0x2a gives mouse_002a.log. The directory is joined without a separator and must
    // therefore bring its own at the end.
    do {
        std::snprintf(m_logName, sizeof m_logName, "mouse_%04x.log", unsigned(std::rand()) & 0xFFFFu);
        std::snprintf(m_logPath, sizeof m_logPath, "%s%s", m_logDir, m_logName);
    } while (IsFile(m_logPath));
}

MouseHandler::~MouseHandler() {
    // The list owns one reference to each handler, taken over from CreateHandler, and returns it
    // here.
    for (uint32_t i = 0; i < m_handlers.Count(); ++i)
        if (m_handlers.Data()[i].handler) m_handlers.Data()[i].handler->Release();
    m_handlers.ResetStorage();
    CLockGuard guard(m_stateLock);
    for (uint32_t i = 0; i < m_mapStates.Count(); ++i)
        HeapDelete(m_mapStates.Data()[i]);
    m_mapStates.ResetStorage();
}

// Returns 0 only for a missing or empty name; registering the same pair again counts as success
// and adds nothing. The same function under another name is a separate entry.
int MouseHandler::RegisterProvider(MouseHandlerProvider provider, const char* moduleName) {
    if (moduleName == nullptr || moduleName[0] == 0) return 0;
    for (uint32_t i = 0; i < m_providers.Count(); ++i) {
        const Provider& p = m_providers.Data()[i];
        if (p.function == provider && std::strcmp(p.name, moduleName) == 0) return 1;
    }
    Provider record = {};
    CopyName(record.name, sizeof record.name, moduleName);
    record.function = provider;
    m_providers.Append(record);
    return 1;
}

bool MouseHandler::BuildHandlers() {
    // Once at least one handler exists the list is final, and providers registered later are not
    // asked any more. Until then each event tries again, which gives late providers their chance.
    if (m_built) return true;
    for (uint32_t i = 0; i < m_providers.Count(); ++i) {
        Provider& p = m_providers.Data()[i];
        if (p.used) continue;
        // Marked before the call, so a provider is asked once even if it has nothing to offer.
        p.used = true;
        const DrawerFactoryRegistry* registry = p.function ? p.function(m_module) : nullptr;
        for (uint32_t slot = 0; registry && slot < registry->Count(); ++slot) {
            DrawerFactory* factory = registry->FactoryAt(slot);
            if (factory == nullptr) continue;
            // The factory is held for as long as it is used here. Factories that do not make mouse
            // handlers fail the cast and are simply skipped.
            factory->AddRef();
            auto* maker = dynamic_cast<MouseHandlerFactory*>(factory);
            if (MouseEventHandler* handler = maker ? maker->CreateHandler() : nullptr) {
                Handler record = {};
                CopyName(record.name, sizeof record.name, registry->NameAt(slot));
                record.handler = handler;
                // If the list cannot take the handler, nobody else holds it, so its reference is
                // released right here.
                if (m_handlers.Append(record) == CDynArray<Handler>::kFailed) handler->Release();
            }
            factory->Release();
        }
    }
    m_built = m_handlers.Count() > 0;
    // Lower priority numbers are asked first. The sort is stable, so handlers of equal priority
    // keep the order in which they were registered.
    if (m_handlers.Count() >= 2)
        std::stable_sort(m_handlers.Data(), m_handlers.Data() + m_handlers.Count(),
                         [](const Handler& a, const Handler& b) { return a.handler->Priority() < b.handler->Priority(); });
    return m_built;
}

// The name is compared without regard to case. The pointer returned is borrowed: no reference is
// added for the caller.
MouseEventHandler* MouseHandler::FindHandler(const char* name) const {
    if (name == nullptr) return nullptr;
    for (uint32_t i = 0; i < m_handlers.Count(); ++i)
        if (strcasecmp(m_handlers.Data()[i].name, name) == 0) return m_handlers.Data()[i].handler;
    return nullptr;
}

// Returns 1 only when a new state was made. An existing state also gives 0, so 0 does not mean
// that the map has none.
int MouseHandler::EnsureMapState(int32_t mapId) {
    if (mapId < 0 || mapId > kMaxMapId) return 0;
    CLockGuard guard(m_stateLock);
    if (uint32_t(mapId) < m_mapStates.Count() && m_mapStates.Data()[mapId]) return 0;
    // States are indexed by map id, so the array is extended up to it: id 5 in an empty array
    // needs six slots. The id was limited above, which bounds this growth.
    if (uint32_t(mapId) >= m_mapStates.Count() && !m_mapStates.SetCount(uint32_t(mapId) + 1)) return 0;
    MouseMapState* state = HeapNew<MouseMapState>();
    if (state == nullptr) return 0;
    ConfigStore* store = GetConfigStore();
    // A new map starts with the stored mouse mode; without a store it starts by dragging.
    state->mouseMode = store ? store->GetInt("Mouse", "MouseMode") : kMouseModeDragMap;
    m_mapStates.Data()[mapId] = state;
    return 1;
}

int MouseHandler::RemoveMapState(int32_t mapId) {
    CLockGuard guard(m_stateLock);
    if (mapId < 0 || uint32_t(mapId) >= m_mapStates.Count()) return 0;
    HeapDelete(m_mapStates.Data()[mapId]);
    // The slot is emptied but not removed, because the ids of the other maps are their positions
    // in the array.
    m_mapStates.Data()[mapId] = nullptr;
    return 1;
}

// Hands out a copy made under the lock, so the caller holds no pointer that RemoveMapState could
// delete meanwhile. With a null out it merely tells whether the state exists.
bool MouseHandler::GetMapState(int32_t mapId, MouseMapState* out) const {
    CLockGuard guard(m_stateLock);
    if (mapId < 0 || uint32_t(mapId) >= m_mapStates.Count() || m_mapStates.Data()[mapId] == nullptr) return false;
    if (out) *out = *m_mapStates.Data()[mapId];
    return true;
}

void MouseHandler::SetMapWindow(int32_t mapId, uintptr_t window) {
    CLockGuard guard(m_stateLock);
    if (mapId >= 0 && uint32_t(mapId) < m_mapStates.Count() && m_mapStates.Data()[mapId])
        m_mapStates.Data()[mapId]->window = window;
}

void MouseHandler::IgnoreMap(int32_t mapId) {
    if (!IsIgnored(mapId)) m_ignored.Append(mapId);
}

bool MouseHandler::IsIgnored(int32_t mapId) const {
    for (uint32_t i = 0; i < m_ignored.Count(); ++i)
        if (m_ignored.Data()[i] == mapId) return true;
    return false;
}

int MouseHandler::SetMouseMode(int32_t mapId, int32_t mode) {
    MapModule& module = m_module ? *m_module : MapModule::Instance();
    if (MapInstance* map = MapControl_Acquire(module, mapId)) {
        map->ShowToolTip(false);
        map->Release();
    }
    // Picking stops is a flag for the handlers and not a lasting mode: the map keeps its current
    // mode, and nothing is saved to the settings.
    if (mode == kMouseModePickStops) {
        m_state.PickStop = 1;
        return 0;
    }
    {
        // The lock covers just the write and is gone before the settings and the drawer are
        // called, so no outside code runs while it is held.
        CLockGuard guard(m_stateLock);
        if (mapId >= 0 && uint32_t(mapId) < m_mapStates.Count() && m_mapStates.Data()[mapId])
            m_mapStates.Data()[mapId]->mouseMode = mode;
    }
    Config_SetUserInt("Mouse", "MouseMode", mode);
    // Mode 2 marks towns on the map: the "City" drawer then draws every town, marked ones apart.
    MapDrawer* city = nullptr;
    const int found = MapControl_GetDrawer(module, mapId, CityDrawer::kName, &city);
    // Any other mode switches the marking off again. The return value is the result of the drawer
    // lookup, not of storing the mode.
    if (auto* towns = dynamic_cast<CityDrawer*>(city)) towns->SetMarkingMode(mode == kMouseModeLabelCities);
    return found;
}

int MouseHandler::HandleEvent(int32_t mapId, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (IsIgnored(mapId)) return 0;
    if (!BuildHandlers()) return 0;
    // These four are requests made by a single event and start at 0 each time. Others, such as
    // InDrag or PickStop, are left alone because they span several events.
    m_state.Refresh = m_state.RefreshGrids = m_state.RedrawSprites = m_state.tenthFlag = 0;
    // A map without a state is still served, in the default mode and with no window, since
    // GetMapState leaves this value untouched when it fails.
    MouseMapState map = {kMouseModeDefault, 0};
    GetMapState(mapId, &map);
    m_state.mouseMode = map.mouseMode;
    m_state.window = map.window;
    m_state.shape = map.mouseMode == kMouseModeSelectCircle ? 1 : 2;
    const int32_t x = MapMessage_Low(lParam);
    const int32_t y = MapMessage_High(lParam);
    int result = 0;
    // The first non-zero result ends the round, so later handlers do not see the message. Changes
    // an earlier handler made to the shared state are visible to the next one even if it returned
    // 0.
    for (uint32_t i = 0; i < m_handlers.Count() && result == 0; ++i) {
        const Handler& h = m_handlers.Data()[i];
        h.handler->SetState(&m_state);
        result = h.handler->HandleEvent(mapId, message, x, y, wParam);
        WriteLog(mapId, message, x, y, h.handler->GetName(), result);
    }
    // Checked whether or not a handler took the message. The cache is cleared only for a map that
    // has the "Network" drawer.
    if (m_state.RefreshGrids) {
        MapDrawer* network = nullptr;
        MapModule& module = m_module ? *m_module : MapModule::Instance();
        if (MapControl_GetDrawer(module, mapId, "Network", &network) == 0 && network)
            if (LinkCache* cache = module.GetLinkCache()) cache->Clear();
    }
    return result;
}

void MouseHandler::WriteLog(int32_t mapId, uint32_t message, int32_t x, int32_t y, const char* handlerName,
                            int result) {
    if (!m_logEnabled) return;
    const MouseEventState& s = m_state;
    const struct {
        uint8_t set;
        const char* name;
    } flags[] = {{s.HoldingDown, "HoldingDown"}, {s.SelectingRect, "SelectingRect"}, {s.InDrag, "InDrag"},
                 {s.PickStop, "PickStop"},       {s.InRotate, "InRotate"},           {s.InStopped, "InStopped"},
                 {s.Refresh, "Refresh"},         {s.RefreshGrids, "RefreshGrids"},   {s.RedrawSprites, "RedrawSprites"}};
    char flagText[kStateTextBytes] = {};
    for (const auto& f : flags) {
        if (!f.set) continue;
        const size_t used = std::strlen(flagText);
        // Appends at the current end with a comma before every name but the first, as in
        // "HoldingDown,InDrag". The size left is passed each time, so the text cannot run over.
        std::snprintf(flagText + used, sizeof flagText - used, "%s%s", used ? "," : "", f.name);
    }
    char stateText[kStateTextBytes];
    std::snprintf(stateText, sizeof stateText, "%u\t%u\t%s\t%s\t%.200s", unsigned(s.window), unsigned(s.secondWord),
                  MouseHandler_ModeName(s.mouseMode), s.shape == 1 ? "Shape_Circle" : "Shape_Rect", flagText);
    char line[kLogLineBytes];
    // The id is printed unsigned, so -1 appears as 4294967295. Fields are separated by tabs, and
    // an empty field keeps its place so that the columns stay aligned.
    std::snprintf(line, sizeof line, "%lu\t%s\t%15s\t%ld\t%ld\t%s\t%8s\t%s\n", (unsigned long)(uint32_t)mapId,
                  MouseHandler_MessageName(message), "", long(x), long(y), handlerName ? handlerName : "",
                  result ? "Handled" : "", stateText);
    // Opened and closed for every line, so each one has been handed to the system before the next
    // event. If the first attempt fails and the directory is missing, it is created and the open
    // tried once more; after that the line is dropped silently.
    FILE* file = std::fopen(m_logPath, "a");
    if (file == nullptr && m_logDir[0] != 0) {
        struct stat info;
        if (stat(m_logDir, &info) != 0) {
            mkdir(m_logDir, 0755);
            file = std::fopen(m_logPath, "a");
        }
    }
    if (file == nullptr) return;
    std::fputs(line, file);
    std::fclose(file);
}

// Without a mouse handler the answer is 0, the same as for a message that nobody took.
int MouseHandler_Dispatch(int32_t mapId, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    MouseHandler* handler = MapModule::Instance().GetMouseHandler();
    return handler ? handler->HandleEvent(mapId, message, wParam, lParam) : 0;
}

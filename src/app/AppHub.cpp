#include "app/AppHub.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CProgressRegistry.h"
#include "dqorutil/CResultList.h"
#include "dqorutil/DQorUtil.h"
#include "gpsdata/GPSData.h"
#include "guidance/GuidanceModule.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "map/DrawerFactory.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"

namespace {

// The list behind GetTypeAnythingList.
struct HubTypeAnythingList final : AppHubMember {
    HubTypeAnythingList() : list(uint32_t(AppHub::kTypeAnythingListId)) {}
    CResultList list;
};

HubMaker g_makers[kHubRowCount] = {};

// Recursive: a manager's destructor may ask for the hub while it is being deleted.
std::recursive_mutex g_hubLock;
AppHub* g_hub = nullptr;

// The two drawer factories of "qorapp". They hold no state of the hub, so a drawer thread that keeps
// one may go on using it while the hub is deleted and made again.
class FriendsFactory final : public DrawerFactory {
public:
    MapDrawer* Create() override { return AppHub::CreateFriendsDrawer(); }
};
class MapViewerSearchFactory final : public DrawerFactory {
public:
    MapDrawer* Create() override { return AppHub::CreateMapViewerSearchDrawer(); }
};
std::atomic<AppHub::DrawerMaker> g_friendsMaker{nullptr};
std::atomic<AppHub::DrawerMaker> g_mapViewerSearchMaker{nullptr};
FriendsFactory g_friendsFactory;
MapViewerSearchFactory g_mapViewerSearchFactory;

template <class T> T* MakeOnHeap() {
    void* block = CHeap::AllocOrFallback(sizeof(T), nullptr, true, false);
    return block != nullptr ? new (block) T() : nullptr;
}

// The directory as the relocation compares it: separator added, lower case, "/" as "\" (at most
// kMaxSlashReplacements of them).
CWideString ComparableDirectory(ConfigStore* store, const char* name) {
    CWideString text;
    store->GetDirectoryString(name, text, true);
    text.MakeLower();
    text.ReplaceAll(u"/", u"\\", int32_t(AppHub::kMaxSlashReplacements));
    return text;
}

} // namespace

void AppHubMember::LeaveHub() {
    HeapDelete(this);
}

HubProgressHolder::~HubProgressHolder() {
    // Only an initialised GPS data store can have had the listener subscribed.
    if (GPSData::Instance().IsInitialised())
        if (GpsScanSignal* signal = GPSData::Instance().GetScanSignal()) signal->Unsubscribe(this);
    if (progress != nullptr)
        if (CProgressRegistry* registry = GetProgressRegistry()) registry->Release(progress);
}

HubStopPair::HubStopPair() {
    ResetStopRecord(&first);
    ResetStopRecord(&second);
}

namespace {

// Guidance's mode while the user plans a trip on the map: the map's trip is then the screens'.
constexpr int32_t kPlanningOnMap = 1;

// The trip the map viewer's directions go into, looked up afresh at each step: a step may delete it.
CTrip* MapViewerTrip() {
    TripManager* trips = Trip_GetManager();
    if (trips == nullptr) return nullptr;
    GpsManager* gps = GuidanceModule::Instance().IsInitialised() ? Guidance_GetGpsManager() : nullptr;
    int32_t id = gps ? gps->TripId() : -1;
    if (gps && gps->GuidanceMode() == kPlanningOnMap)
        if (AppHub* hub = GetAppHub())
            if (HubCurrentView* view = hub->GetCurrentView()) id = view->tripId;
    return trips->GetTrip(id);
}

} // namespace

int32_t HubStopPair::MakeTrip(CTrip* (*tripOfMap)()) {
    if (tripOfMap == nullptr) tripOfMap = &MapViewerTrip;
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (count < 2) return 0;
    if (CTrip* trip = tripOfMap()) trip->ClearStops();
    if (CTrip* trip = tripOfMap()) trip->AppendStop(first);
    CTrip* trip = tripOfMap();
    return trip ? trip->AppendStop(second) : 0;
}

bool ContactsSource::HasAddressKind(ContactsSource* contacts, int32_t contact, int32_t kind) {
    static constexpr uint32_t kFlagOfKind[] = {2, 1, 8, 4};
    if (contacts == nullptr || kind < 0 || kind > 3) return false;
    return (contacts->AddressFlags(contact) & kFlagOfKind[kind]) != 0;
}

// ---- the hub ----

AppHub::AppHub() = default;

AppHub::~AppHub() {
    for (uint32_t i = 0; i < uint32_t(HubRow::kScreenState); ++i)
        Take(HubRow(i));
    m_screenState = HubScreenState{};
    RelocateDataDirectories();
    m_objects.Clear();
}

void AppHub::Take(HubRow row) {
    AppHubMember*& slot = m_rows[uint32_t(row)];
    AppHubMember* member = slot;
    slot = nullptr;
    if (member != nullptr) member->LeaveHub();
}

void AppHub::RegisterMaker(HubRow row, HubMaker maker) {
    if (row < HubRow::kScreenState) g_makers[uint32_t(row)] = maker;
}

HubMaker AppHub::MakerOf(HubRow row) {
    return row < HubRow::kScreenState ? g_makers[uint32_t(row)] : nullptr;
}

AppHubMember* AppHub::Foreign(HubRow row) {
    AppHubMember*& slot = m_rows[uint32_t(row)];
    if (slot == nullptr)
        if (HubMaker maker = MakerOf(row)) slot = maker(this);
    return slot;
}

SearchSessionTarget* AppHub::GetSearchSession() {
    return static_cast<SearchSessionTarget*>(Foreign(HubRow::kSearchSession));
}

ContactsSource* AppHub::GetContacts() {
    return static_cast<ContactsSource*>(Foreign(HubRow::kContacts));
}

void AppHub::AdoptSocialClient(AppHubMember* client) {
    if (client == m_rows[uint32_t(HubRow::kSocialClient)]) return;
    Take(HubRow::kSocialClient);
    m_rows[uint32_t(HubRow::kSocialClient)] = client;
}

HubProgressHolder* AppHub::GetProgress() {
    AppHubMember*& slot = m_rows[uint32_t(HubRow::kProgress)];
    if (slot == nullptr) {
        void* block = CHeap::AllocOrFallback(sizeof(HubProgressHolder), nullptr, true, false);
        if (block == nullptr) return nullptr;
        // A holder without its progress would be half made: the next call tries again.
        CProgressRegistry* registry = GetProgressRegistry();
        CProgress* progress = registry != nullptr ? registry->CreateAnonymous() : nullptr;
        if (progress == nullptr) {
            ProgramFree(block);
            return nullptr;
        }
        slot = new (block) HubProgressHolder(this, progress);
    }
    return static_cast<HubProgressHolder*>(slot);
}

HubCurrentView* AppHub::GetCurrentView() {
    AppHubMember*& slot = m_rows[uint32_t(HubRow::kCurrentView)];
    if (slot == nullptr) {
        HubCurrentView* view = MakeOnHeap<HubCurrentView>();
        if (view == nullptr) return nullptr;
        slot = view;
    }
    auto* view = static_cast<HubCurrentView*>(slot);
    // Guidance not yet started has no GPS manager (asking would start it): a view made before it learns
    // the trip once guidance is up, instead of keeping none for the rest of the run.
    if (view->tripId < 0 && GuidanceModule::Instance().IsInitialised())
        if (GpsManager* gps = Guidance_GetGpsManager()) view->tripId = gps->TripId();
    return view;
}

HubStopPair* AppHub::GetStopPair() {
    AppHubMember*& slot = m_rows[uint32_t(HubRow::kStopPair)];
    if (slot == nullptr) slot = MakeOnHeap<HubStopPair>();
    return static_cast<HubStopPair*>(slot);
}

CResultList* AppHub::GetTypeAnythingList() {
    AppHubMember*& slot = m_rows[uint32_t(HubRow::kTypeAnythingList)];
    if (slot == nullptr) slot = MakeOnHeap<HubTypeAnythingList>();
    return slot != nullptr ? &static_cast<HubTypeAnythingList*>(slot)->list : nullptr;
}

DrawerFactory* AppHub::FindDrawerFactory(const char* name) {
    if (GetAppHub() == nullptr || name == nullptr) return nullptr;
    DrawerFactory* factory = nullptr;
    if (std::strcmp(name, kFriendsFactory) == 0) factory = &g_friendsFactory;
    else if (std::strcmp(name, kMapViewerSearchFactory) == 0) factory = &g_mapViewerSearchFactory;
    if (factory != nullptr) factory->AddRef();
    return factory;
}

void AppHub::RegisterDrawerMakers(DrawerMaker friends, DrawerMaker mapViewerSearch) {
    g_friendsMaker.store(friends, std::memory_order_release);
    g_mapViewerSearchMaker.store(mapViewerSearch, std::memory_order_release);
}

MapDrawer* AppHub::CreateFriendsDrawer() {
    DrawerMaker maker = g_friendsMaker.load(std::memory_order_acquire);
    return maker ? maker() : nullptr;
}

MapDrawer* AppHub::CreateMapViewerSearchDrawer() {
    DrawerMaker maker = g_mapViewerSearchMaker.load(std::memory_order_acquire);
    return maker ? maker() : nullptr;
}

void AppHub::RelocateDataDirectories() {
    ConfigStore* store = GetConfigStore();
    if (store == nullptr || store->GetInt("User Settings", "DataCabDownload") == 1) return;
    const CWideString program = ComparableDirectory(store, "RuntimeDir");
    const CWideString data = ComparableDirectory(store, "LRGridDir");
    // An unknown program folder is the bare separator, which every rooted path begins with.
    if (program.GetLength() <= 1) return;
    // Only a data folder inside the program folder moves with it: one that merely holds the program
    // folder's text further on (a card's own "Program Files\trovela") stays.
    if (data.GetLength() < program.GetLength()) return;
    if (std::memcmp(data.GetBuffer(), program.GetBuffer(), program.GetLength() * sizeof(char16_t)) != 0)
        return;
    CWideString relocated;
    relocated.Assign(u"trovela");
    store->SetUserDirectory("LRGridDir", relocated);
}

// ---- the one hub ----

AppHub* GetAppHub() {
    std::lock_guard<std::recursive_mutex> hold(g_hubLock);
    if (g_hub == nullptr) g_hub = MakeOnHeap<AppHub>();
    return g_hub;
}

void DeleteAppHub() {
    std::lock_guard<std::recursive_mutex> hold(g_hubLock);
    AppHub* hub = GetAppHub();
    g_hub = nullptr;
    HeapDelete(hub);
}

AppHub* PeekAppHub() {
    std::lock_guard<std::recursive_mutex> hold(g_hubLock);
    return g_hub;
}

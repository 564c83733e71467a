// The application hub: the one owner of the application's long-lived managers. Nothing is made up
// front: each manager is made the first time its accessor is called and lives until the hub goes at
// the end of the user interface. Most managers belong to modules the shell does not link (search
// sessions, the navigation screens, the web-service clients, the SDK handler, places): each such module
// registers a maker for its row at start (RegisterMaker), and until it has, the row's accessor answers
// none. The shell's own rows (progress holder, current view, stop pair, type-anything list, screen
// state, object list) are made here.
//
// The hub also answers the Map module's drawer-factory lookup for the provider "qorapp" ("Friends" and
// "MapViewerSearch").
//
// Threads: the accessors and the rows belong to the user-interface thread and take no lock. Making and
// deleting the hub take the hub lock, because FindDrawerFactory may run on the Map module's threads
// meanwhile; the factories it answers are process-wide, so a drawer thread holding one never outlives
// its object.
#pragma once

#include <cstdint>
#include <mutex>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/OwnedPtrArray.h"
#include "dqorutil/Rect.h"
#include "dqorutil/StopRecord.h"
#include "gpsdata/GpsScanSignal.h"

class AppHub;
class CProgress;
class CResultList;
class CTrip;
class DrawerFactory;
class MapDrawer;

// What the hub holds of a manager: it deletes it when it leaves (a counted manager drops the hub's
// reference instead).
class AppHubMember {
public:
    virtual ~AppHubMember() = default;
    virtual void LeaveHub();
};

// The rows of the hub in the order in which the hub's destruction takes them (the screen state, owned
// by the screens, is only cleared; the data-directory relocation runs between the contacts and the
// object list).
enum class HubRow : uint8_t {
    kFriendPages,
    kNavScreenController,
    kLiveMessagingController,
    kCurrentView,
    kPoiSearchSession,
    kSearchSession,
    kTurnList,
    kProgress,
    kLocalSearch,
    kStopPair,
    kWeather,
    kFuelPrices,
    kOTAData,
    kPhotoLibrary,
    kAmicorMessaging,
    kRoadside,
    kStoreClient,
    kTypeAnythingList,
    kSdkMain,
    kSocialClient,
    kContacts,
    kScreenState,
    kObjectList,
    kCount
};
constexpr uint32_t kHubRowCount = uint32_t(HubRow::kCount);

// Makes a manager of another module for the hub, with its extra step done (reference taken, thread
// started, set-up run); null without memory. Given the hub for the rows whose managers keep it.
using HubMaker = AppHubMember* (*)(AppHub* hub);

// The progress holder: the hub, an anonymous progress, a flag and the listener the GPS scan screens
// subscribe to the device-scan signal.
struct HubProgressHolder final : AppHubMember, GpsScanListener {
    HubProgressHolder(AppHub* owner, CProgress* progress) : hub(owner), progress(progress) {}
    ~HubProgressHolder() override;
    void OnScanSignal(int32_t, int32_t) override {}
    AppHub* hub;
    CProgress* progress;
    uint8_t flag = 0;
    int32_t listenerWords[2] = {};
};

// The current view: the current trip's id as the GPS manager holds it (-1 without one), a second word
// -1, a flag.
struct HubCurrentView final : AppHubMember {
    int32_t tripId = -1;
    int32_t second = -1;
    uint8_t flag = 0;
};

// The two places the map viewer routes between (count: how many are set) and the places it marks
// (list). The map-viewer layer reads the list on the drawing thread while the screens change it on
// the user-interface thread: both hold the lock for it.
struct HubStopPair final : AppHubMember {
    HubStopPair();
    // Below 2 set, nothing. Otherwise the trip of the map (the current view's while guidance plans on
    // the map, else guidance's) loses its stops (and so its route) and gets copies of first and second:
    // the second append's answer, 0 without a trip. tripOfMap: where the trip is looked up, afresh
    // before each step (null: as said).
    int32_t MakeTrip(CTrip* (*tripOfMap)() = nullptr);

    std::recursive_mutex lock;
    StopRecord first;
    StopRecord second;
    OwnedPtrArray<StopRecord> list{8};
    uint8_t flag = 0;
    int32_t count = 0;
};

// Fields of the traffic and other screens; the hub only holds and clears them.
struct HubScreenState {
    int32_t index = -1;
    uint8_t flags[3] = {};
    void* pointers[3] = {};
};

// The contacts of the device as the hub sees them: counted under the source's own lock, the hub
// holding one reference from creation on.
class ContactsSource : public AppHubMember {
public:
    // Kinds 0 to 3 test the address flags 2, 1, 8 and 4 of the contact; any other kind answers 0.
    static bool HasAddressKind(ContactsSource* contacts, int32_t contact, int32_t kind);
    virtual int32_t AddRef() = 0;
    virtual int32_t Release() = 0;
    // The address flags of the contact.
    virtual uint32_t AddressFlags(int32_t contact) = 0;
    void LeaveHub() override { Release(); }
};

// What the wizard manager asks of the search session: the stop its results are written into.
class SearchSessionTarget : public AppHubMember {
public:
    virtual void SetTargetStop(StopRecord* stop, bool stopSupplied) = 0;
};

class AppHub {
public:
    static constexpr int32_t kTypeAnythingListId = 99;
    static constexpr const char* kFriendsFactory = "Friends";
    static constexpr const char* kMapViewerSearchFactory = "MapViewerSearch";
    static constexpr uint32_t kMaxSlashReplacements = 100;

    AppHub();
    // Takes the rows in their order, relocates the data directories, then deletes the object list.
    ~AppHub();
    AppHub(const AppHub&) = delete;
    AppHub& operator=(const AppHub&) = delete;

    // A module's maker for one of the foreign rows (null removes it). Process-wide.
    static void RegisterMaker(HubRow row, HubMaker maker);
    static HubMaker MakerOf(HubRow row);

    // The shell's own rows.
    HubProgressHolder* GetProgress();
    HubCurrentView* GetCurrentView();
    HubStopPair* GetStopPair();
    CResultList* GetTypeAnythingList();
    HubScreenState& ScreenState() { return m_screenState; }
    // The map the screens show now (its id, 0 for none) and the driving map's last visible world
    // rectangle (all 0 when none is recorded): a driving screen opened again starts where it was.
    int32_t CurrentMapId() const { return m_currentMapId; }
    void SetCurrentMapId(int32_t id) { m_currentMapId = id; }
    // The driving screen's map, which SDK clients zoom and pan (-1 until the driving map sets it).
    int32_t MainMapId() const { return m_mainMapId; }
    void SetMainMapId(int32_t id) { m_mainMapId = id; }
    const Rect& DrivingMapRect() const { return m_drivingMapRect; }
    void SetDrivingMapRect(const Rect& rect) { m_drivingMapRect = rect; }
    // Owned objects deleted last at destruction.
    OwnedPtrArray<AppHubMember>& ObjectList() { return m_objects; }

    // The rows of other modules: none until a maker is registered.
    AppHubMember* GetPoiSearchSession() { return Foreign(HubRow::kPoiSearchSession); }
    AppHubMember* GetNavScreenController() { return Foreign(HubRow::kNavScreenController); }
    AppHubMember* GetLiveMessagingController() { return Foreign(HubRow::kLiveMessagingController); }
    AppHubMember* GetFriendPages() { return Foreign(HubRow::kFriendPages); }
    SearchSessionTarget* GetSearchSession();
    AppHubMember* GetTurnList() { return Foreign(HubRow::kTurnList); }
    ContactsSource* GetContacts();
    AppHubMember* GetLocalSearch() { return Foreign(HubRow::kLocalSearch); }
    AppHubMember* GetWeather() { return Foreign(HubRow::kWeather); }
    AppHubMember* GetFuelPrices() { return Foreign(HubRow::kFuelPrices); }
    AppHubMember* GetOTAData() { return Foreign(HubRow::kOTAData); }
    AppHubMember* GetPhotoLibrary() { return Foreign(HubRow::kPhotoLibrary); }
    AppHubMember* GetAmicorMessaging() { return Foreign(HubRow::kAmicorMessaging); }
    AppHubMember* GetRoadside() { return Foreign(HubRow::kRoadside); }
    AppHubMember* GetSdkMain() { return Foreign(HubRow::kSdkMain); }
    AppHubMember* GetStoreClient() { return Foreign(HubRow::kStoreClient); }
    // The social-network screens make their client and hand it over; the hub owns it from then on.
    void AdoptSocialClient(AppHubMember* client);
    // A row as it stands, without making it.
    AppHubMember* Peek(HubRow row) const { return row < HubRow::kScreenState ? m_rows[uint32_t(row)] : nullptr; }

    // The lookup the Map module calls for the provider "qorapp" (any thread): the factory of "Friends"
    // or "MapViewerSearch" (exact names) with one reference, else none. Makes the hub when there is none.
    static DrawerFactory* FindDrawerFactory(const char* name);
    // The drawers of the module that registered their makers (the friends layer and the map viewer's
    // marks, with one reference each); none until it has, or without memory. Any thread.
    using DrawerMaker = MapDrawer* (*)();
    static void RegisterDrawerMakers(DrawerMaker friends, DrawerMaker mapViewerSearch);
    static MapDrawer* CreateFriendsDrawer();
    static MapDrawer* CreateMapViewerSearchDrawer();

    // When the map data folder lies inside the program folder, "LRGridDir" becomes "trovela" in the
    // user layer; nothing with "User Settings\DataCabDownload" 1.
    static void RelocateDataDirectories();

private:
    AppHubMember* Foreign(HubRow row);
    void Take(HubRow row);

    AppHubMember* m_rows[uint32_t(HubRow::kScreenState)] = {};
    HubScreenState m_screenState;
    int32_t m_currentMapId = 0;
    int32_t m_mainMapId = -1;
    Rect m_drivingMapRect = {0, 0, 0, 0};
    OwnedPtrArray<AppHubMember> m_objects{8};
};

// The hub, made on the first call; null only when it could not be allocated.
AppHub* GetAppHub();
// The UI end's step: deletes the hub (making it first when it never existed) and forgets it.
void DeleteAppHub();
// The hub as it stands, without making it (tests).
AppHub* PeekAppHub();

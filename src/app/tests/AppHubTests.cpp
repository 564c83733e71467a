// The application hub: rows made on first use (and again after a failed allocation), the order in which
// its destruction takes them, the drawer-factory lookup and the data-directory relocation.
#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <memory>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include "app/AppHub.h"
#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CProgressRegistry.h"
#include "dqorutil/CResultList.h"
#include "dqorutil/DQorUtil.h"
#include "map/DrawerFactory.h"
#include "platform/fs/DeviceFiles.h"
#include "testsupport/TempDir.h"
#include "testsupport/PassCount.h"

namespace {

std::vector<std::string> g_left;
bool g_failNext = false;

// A manager of another module that notes when the hub lets it go.
struct Fake final : AppHubMember {
    explicit Fake(HubRow r) : row(r) {}
    ~Fake() override { g_left.push_back("row " + std::to_string(int(row))); }
    HubRow row;
};

struct FakeSearch final : SearchSessionTarget {
    ~FakeSearch() override { g_left.push_back("row " + std::to_string(int(HubRow::kSearchSession))); }
    void SetTargetStop(StopRecord*, bool) override {}
};

struct FakeContacts final : ContactsSource {
    int32_t AddRef() override { return ++refs; }
    int32_t Release() override {
        g_left.push_back("contacts released");
        const int32_t left = --refs;
        if (left == 0) HeapDelete(this);
        return left;
    }
    uint32_t AddressFlags(int32_t contact) override { return contact == 1 ? 0x2u | 0x8u : 0u; }
    int32_t refs = 0;
};

template <HubRow R> AppHubMember* MakeFake(AppHub*) {
    if (g_failNext) {
        g_failNext = false;
        return nullptr;
    }
    if constexpr (R == HubRow::kSearchSession) return HeapNew<FakeSearch>();
    else return HeapNew<Fake>(R);
}

AppHubMember* MakeContacts(AppHub*) {
    FakeContacts* contacts = HeapNew<FakeContacts>();
    contacts->AddRef();
    return contacts;
}

bool g_heapFails = false;
size_t g_failingSize = 0;
bool FailWhileAsked(size_t size) {
    return !g_heapFails && size != g_failingSize;
}

constexpr HubRow kForeignRows[] = {
    HubRow::kFriendPages, HubRow::kNavScreenController, HubRow::kLiveMessagingController,
    HubRow::kPoiSearchSession, HubRow::kSearchSession, HubRow::kTurnList, HubRow::kLocalSearch,
    HubRow::kWeather, HubRow::kFuelPrices, HubRow::kOTAData, HubRow::kPhotoLibrary,
    HubRow::kAmicorMessaging, HubRow::kRoadside, HubRow::kStoreClient, HubRow::kSdkMain,
};

template <size_t... I> void RegisterFakes(std::index_sequence<I...>) {
    (AppHub::RegisterMaker(kForeignRows[I], &MakeFake<kForeignRows[I]>), ...);
}

class AppHubTest : public ::testing::Test {
protected:
    AppHubTest() {
        DQorUtil::Instance().AddRef();
        platform::fs::SetDeviceRoot(m_dir.Path());
        g_left.clear();
    }
    ~AppHubTest() override {
        if (PeekAppHub() != nullptr) DeleteAppHub();
        for (uint32_t i = 0; i < kHubRowCount; ++i)
            AppHub::RegisterMaker(HubRow(i), nullptr);
        UseProgramFolder(nullptr);
        platform::fs::SetDeviceRoot("");
        DQorUtil::Instance().Release();
    }
    void RegisterAll() {
        RegisterFakes(std::make_index_sequence<std::size(kForeignRows)>());
        AppHub::RegisterMaker(HubRow::kContacts, MakeContacts);
    }
    // A settings store whose program folder is the given one (null: none).
    void UseProgramFolder(const char* folder) {
        if (m_store) {
            SetConfigStoreInstance(nullptr);
            m_store.reset();
            ConfigDefaults::DestroyAll(m_defaults);
        }
        if (folder == nullptr) return;
        ASSERT_EQ(ConfigDefaults::RegisterAll(m_defaults), 1);
        m_store = std::make_unique<ConfigStore>(&m_defaults, folder);
        m_store->SetAutoSave(false);
        SetConfigStoreInstance(m_store.get());
    }
    std::string GridDir() {
        char text[256] = {};
        m_store->GetDirectory("LRGridDir", text, sizeof text, false);
        return text;
    }

    testsupport::TempDir m_dir;
    ConfigDefaults::Tables m_defaults;
    std::unique_ptr<ConfigStore> m_store;
};

TEST_F(AppHubTest, AccessorsMakeOnceAndTryAgainAfterAFailedAllocation) {
    AppHub* hub = GetAppHub();
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(GetAppHub(), hub);
    struct Row {
        const char* name;
        void* (*get)(AppHub*);
    } rows[] = {
        {"progress", [](AppHub* h) -> void* { return h->GetProgress(); }},
        {"current view", [](AppHub* h) -> void* { return h->GetCurrentView(); }},
        {"stop pair", [](AppHub* h) -> void* { return h->GetStopPair(); }},
        {"type-anything list", [](AppHub* h) -> void* { return h->GetTypeAnythingList(); }},
    };
    const bool pools = CHeap::PoolsInUse();
    CHeap::SetPoolsInUse(false);
    CHeap::SetProcessHeapFaultHook(FailWhileAsked);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        g_heapFails = true;
        EXPECT_EQ(row.get(hub), nullptr);
        g_heapFails = false;
        void* made = row.get(hub);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(row.get(hub), made);
    }
    DeleteAppHub();
    hub = GetAppHub();
    g_failingSize = sizeof(CProgress);
    EXPECT_EQ(hub->GetProgress(), nullptr) << "no holder without its progress";
    g_failingSize = 0;
    EXPECT_NE(hub->GetProgress(), nullptr);
    CHeap::SetProcessHeapFaultHook(nullptr);
    CHeap::SetPoolsInUse(pools);

    EXPECT_NE(hub->GetProgress()->progress, nullptr) << "an anonymous progress of the registry";
    EXPECT_EQ(hub->GetCurrentView()->tripId, -1) << "no GPS manager";
    EXPECT_EQ(hub->GetCurrentView()->second, -1);
    EXPECT_EQ(hub->ScreenState().index, -1);

    EXPECT_EQ(hub->GetSearchSession(), nullptr) << "no maker registered";
    RegisterAll();
    g_failNext = true;
    EXPECT_EQ(hub->GetSearchSession(), nullptr) << "the maker found no memory";
    AppHubMember* session = hub->GetSearchSession();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(hub->GetSearchSession(), session);
}

TEST_F(AppHubTest, DestructionTakesTheRowsInTheirOrderThenTheObjectList) {
    RegisterAll();
    AppHub* hub = GetAppHub();
    // Made in another order than they go.
    AppHubMember* (*const getters[])(AppHub*) = {
        [](AppHub* h) { return h->GetFriendPages(); },     [](AppHub* h) { return h->GetNavScreenController(); },
        [](AppHub* h) { return h->GetLiveMessagingController(); },
        [](AppHub* h) { return h->GetPoiSearchSession(); },
        [](AppHub* h) -> AppHubMember* { return h->GetSearchSession(); },
        [](AppHub* h) { return h->GetTurnList(); },        [](AppHub* h) { return h->GetLocalSearch(); },
        [](AppHub* h) { return h->GetWeather(); },         [](AppHub* h) { return h->GetFuelPrices(); },
        [](AppHub* h) { return h->GetOTAData(); },         [](AppHub* h) { return h->GetPhotoLibrary(); },
        [](AppHub* h) { return h->GetAmicorMessaging(); }, [](AppHub* h) { return h->GetRoadside(); },
        [](AppHub* h) { return h->GetStoreClient(); },     [](AppHub* h) { return h->GetSdkMain(); },
    };
    static_assert(std::size(getters) == std::size(kForeignRows));
    for (size_t i = std::size(getters); i-- > 0;)
        EXPECT_NE(getters[i](hub), nullptr) << i;
    ContactsSource* contacts = hub->GetContacts();
    ASSERT_NE(contacts, nullptr);
    contacts->AddRef(); // another holder keeps it
    hub->AdoptSocialClient(HeapNew<Fake>(HubRow::kSocialClient));
    hub->ObjectList().Append(HeapNew<Fake>(HubRow::kObjectList));
    hub->GetProgress();
    hub->GetStopPair();
    DeleteAppHub();

    std::vector<std::string> expected;
    for (HubRow row : kForeignRows) {
        expected.push_back("row " + std::to_string(int(row)));
        if (row == HubRow::kSdkMain) expected.push_back("row " + std::to_string(int(HubRow::kSocialClient)));
    }
    expected.push_back("contacts released");
    expected.push_back("row " + std::to_string(int(HubRow::kObjectList)));
    EXPECT_EQ(g_left, expected);
    EXPECT_EQ(PeekAppHub(), nullptr);
    g_left.clear();
    contacts->Release();
    EXPECT_EQ(g_left, std::vector<std::string>{"contacts released"}) << "the source outlived the hub";
}

TEST_F(AppHubTest, AHubNeverAskedDeletesNothingButStillRelocates) {
    RegisterAll();
    UseProgramFolder("\\Program Files\\Trovela");
    Config_SetUserString("Directories", "LRGridDir", "\\Program Files\\Trovela\\data");
    ASSERT_EQ(PeekAppHub(), nullptr);
    DeleteAppHub();
    EXPECT_TRUE(g_left.empty());
    EXPECT_EQ(GridDir(), "trovela");
}

TEST_F(AppHubTest, DataFolderInsideTheProgramFolderBecomesRelative) {
    struct Case {
        const char* data;
        int cabDownload;
        bool relocated;
    } cases[] = {
        {"\\Program Files\\Trovela\\data\\", 0, true},
        {"/program files/trovela/DATA/", 0, true},
        {"\\PROGRAM FILES\\TROVELA", 0, true},
        {"\\Storage Card\\trovela\\", 0, false},
        {"\\Storage Card\\Program Files\\Trovela\\", 0, false},
        {"\\Program Files\\Trovela2\\", 0, false},
        {"", 0, false},
        {"\\Program Files\\Trovela\\data\\", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        UseProgramFolder("\\Program Files\\Trovela");
        Config_SetUserString("Directories", "LRGridDir", c.data);
        Config_SetUserInt("User Settings", "DataCabDownload", c.cabDownload);
        AppHub::RelocateDataDirectories();
        EXPECT_EQ(GridDir(), c.relocated ? std::string("trovela") : std::string(c.data));
    }
    // Past the hundredth slash the rest stay slashes; the folder's start is what counts.
    std::string deep = "/program files/trovela";
    for (int i = 0; i < 100; ++i)
        deep += "/d";
    UseProgramFolder("/program files/trovela");
    Config_SetUserString("Directories", "LRGridDir", deep.c_str());
    AppHub::RelocateDataDirectories();
    EXPECT_EQ(GridDir(), "trovela");
    UseProgramFolder("");
    Config_SetUserString("Directories", "LRGridDir", "\\data\\");
    AppHub::RelocateDataDirectories();
    EXPECT_EQ(GridDir(), "\\data\\") << "an unknown program folder relocates nothing";
}

TEST_F(AppHubTest, DrawerFactoriesByExactNameMakeTheHub) {
    ASSERT_EQ(PeekAppHub(), nullptr);
    EXPECT_EQ(AppHub::FindDrawerFactory("friends"), nullptr);
    EXPECT_NE(PeekAppHub(), nullptr) << "the lookup made the hub";
    DrawerFactory* friends = AppHub::FindDrawerFactory("Friends");
    DrawerFactory* search = AppHub::FindDrawerFactory("MapViewerSearch");
    ASSERT_NE(friends, nullptr);
    ASSERT_NE(search, nullptr);
    EXPECT_NE(friends, search);
    EXPECT_EQ(AppHub::FindDrawerFactory("Friends"), friends);
    EXPECT_EQ(friends->Create(), nullptr) << "no drawer maker registered";
    EXPECT_EQ(search->Create(), nullptr);
    EXPECT_EQ(AppHub::FindDrawerFactory(nullptr), nullptr);
    friends->Release();
    friends->Release();
    search->Release();
}

TEST(ContactsAddressKind, KindsTestTheirFlags) {
    FakeContacts contacts;
    contacts.AddRef();
    struct Case {
        int32_t contact, kind;
        bool has;
    } cases[] = {{1, 0, true}, {1, 1, false}, {1, 2, true}, {1, 3, false}, {1, 4, false}, {1, -1, false},
                 {2, 0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(ContactsSource::HasAddressKind(&contacts, c.contact, c.kind), c.has) << c.contact << " " << c.kind;
    EXPECT_FALSE(ContactsSource::HasAddressKind(nullptr, 1, 0));
    contacts.refs = 0;
}

} // namespace

namespace {

// The Map module looks the factories up on its own threads while the UI thread makes and deletes hubs.
TEST(AppHubConcurrent, FactoryLookupsBesideHubsMadeAndDeleted) {
    DQorUtil::Instance().AddRef();
    std::atomic<bool> done{false};
    std::atomic<int> found{0};
    testsupport::PassCount lookups;
    std::thread drawer([&] {
        while (!done.load()) {
            if (DrawerFactory* factory = AppHub::FindDrawerFactory("Friends")) {
                found.fetch_add(1);
                factory->Release();
            }
            lookups.Add();
        }
    });
    // Each hub made and deleted after a lookup, so that lookups and hubs interleave.
    int seen = 0;
    int i = 0;
    for (; i < 200 && lookups.WaitPast(&seen); ++i) {
        EXPECT_NE(GetAppHub(), nullptr);
        DeleteAppHub();
    }
    done.store(true);
    drawer.join();
    EXPECT_EQ(i, 200) << "the lookups stopped";
    EXPECT_GT(found.load(), 0);
    if (PeekAppHub() != nullptr) DeleteAppHub();
    EXPECT_EQ(PeekAppHub(), nullptr);
    DQorUtil::Instance().Release();
}

} // namespace

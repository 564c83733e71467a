// The content-update client's unpacking and update check in a temporary device: the packs of the save
// folder unpacked into the data folders, the content version list read from its document, and the
// check against the project's service with its store (on 127.0.0.1), down to the command-line tool.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "config/ConfigModule.h"
#include "config/DataSetInfo.h"
#include "data/ContentName.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "platform/fs/DeviceFiles.h"
#include "qorapp/WebStoreClient.h"
#include "qorapp/qorotadata/OTAData.h"
#include "qorapp/tests/WebClientFixture.h"
#include "qorwebservices/QorServiceCredentials.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/HttpTestServer.h"
#include "testsupport/UtilityModuleKeeper.h"

using namespace webclienttest;
using testsupport::HttpTestServer;
namespace fs = std::filesystem;

namespace {

using Events = std::vector<std::pair<uint32_t, uint32_t>>;
using Entries = std::vector<std::pair<std::string, std::string>>;

// GetNarrowText can give a null pointer, and building a std::string from null is undefined, so
// such a text becomes "" here. The checks can then compare an unset field like any other.
std::string Narrow(const CWideString& text) {
    return text.GetNarrowText() ? text.GetNarrowText() : "";
}

CWideString Wide(const std::string& text) {
    CWideString wide;
    wide.AssignNarrow(text.c_str());
    return wide;
}

// Lowest byte first, four bytes whatever the value: 50 (0x32) becomes 32 00 00 00.
void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(char((v >> (8 * i)) & 0xFF));
}

// A pack written byte by byte as the format lays it down, so that it may hold names the packer would
// never write.
std::string Pack(const Entries& entries) {
    // The signature stands at both ends, and the last number is the size of the whole pack
    // including its own four bytes, hence the + 4. One entry "a:b" with the data "d" gives 11 + 4
    // + 3 + 4 + 1 = 23 bytes, 34 with the closing signature, and a trailer holding 38.
    static const std::string signature("\xCF\xAE\x99\xE4\x01\x20\xB0\xCE\x16\x16\x88", 11);
    std::string out = signature;
    for (const auto& [name, data] : entries) {
        PutU32(out, uint32_t(name.size()));
        out += name;
        PutU32(out, uint32_t(data.size()));
        out += data;
    }
    out += signature;
    PutU32(out, uint32_t(out.size() + 4));
    return out;
}

// The product is the type and the name of an installed item joined by "_", such as SKN_Test. The
// client splits it there, so another number of parts makes the folder count as holding no item.
std::string VersionFile(const std::string& product, const std::string& version) {
    return "Product Name: " + product + "\r\nData Version: " + version + "\r\n";
}

// The texts go in unescaped on purpose: a case can pass "&e;" or bytes that are no UTF-8 and have
// them reach the parser unchanged.
std::string Item(const std::string& type, const std::string& name, const std::string& version,
                 const std::string& description = "") {
    return "<ContentItem><ContentType>" + type + "</ContentType><ContentName>" + name +
           "</ContentName><VersionNumber>" + version + "</VersionNumber><Description>" + description +
           "</Description></ContentItem>";
}

std::string List(const std::string& items) {
    return "<?xml version=\"1.0\"?><ContentVersionList>" + items + "</ContentVersionList>";
}

// Events come from the worker threads as well as from the test's own, so g_appEvents is read and
// written only under this lock.
std::mutex g_appLock;
Events g_appEvents;
// The cast is valid only for a payload of kind kPayloadAppEvent; other traffic on the bus, and a
// null payload, is passed over.
int32_t RecordAppEvent(uint32_t, CEventPayload* payload) {
    if (payload != nullptr && payload->kind == kPayloadAppEvent) {
        auto* app = static_cast<AppEventPayload*>(payload);
        std::lock_guard<std::mutex> guard(g_appLock);
        g_appEvents.emplace_back(app->code, app->param);
    }
    return 1;
}
// Stands in for the storage check of the HTTP job, so that no download depends on how much room
// the machine running the tests has.
int RoomEnough(double, const char16_t*) {
    return 1;
}

// The device: settings in program, downloads in save, the data root data with its info and skin
// folders; each installed item a folder with a version file.
class OTAContentTest : public WebClientTest {
protected:
    void SetUp() override {
        WebClientTest::SetUp();
        testsupport::KeepUtilityModuleUp();
        // The card list outlives a single test. Without this, a card named by an earlier test
        // would draw the voice packs away from the device root.
        platform::fs::SetStorageCards({});
        ASSERT_NE(ConfigModule::Instance().GetDataSetInfo(), nullptr);
        for (const char* folder : {"save", "data/info", "data/skin", "data/ui", "data/audio"})
            fs::create_directories(m_dir.File(folder));
        // The tests place their installed items in the info, skin, ui and audio folders. The keys
        // they have no files for point at data\none, which the loop above does not create, so that
        // the search for installed content finds nothing there.
        const std::pair<const char*, const char*> folders[] = {
            {kSaveFolderKey, "\\save\\"},       {"RootDir", "\\data\\"},
            {kInfoFolderKey, "\\data\\info\\"}, {"SkinDir", "\\data\\skin\\"},
            {"UIConfigDir", "\\data\\ui\\"},    {"AudioDir", "\\data\\audio\\"},
            {"LRGridDir", "\\data\\none\\"},    {"GlobalAddonDir", "\\data\\none\\"},
            {"LRGPSSaveDir", "\\data\\none\\"}, {"PolyDir", "\\data\\none\\"},
            {"SpeechDir", "\\data\\none\\"},    {"LRGeoDir", "\\data\\none\\"},
            {"LRSaveDir", "\\data\\none\\"}};
        for (const auto& [key, folder] : folders)
            ASSERT_EQ(m_store->SetUserDirectory(key, Wide(folder)), 1) << key;
        // The version files are cached by their device path, which every test's device shares.
        char version[128];
        // The text read is dropped; the call is made to replace what an earlier test left in the
        // cache. A stale version 5 there would make the client tell the store that it already has
        // the newest list.
        ConfigModule::Instance().GetDataSetInfo()->ReadVersionFile(
            "\\data\\info\\", "cvlversion.dat", "Data Version:", version, sizeof version, true);
        {
            // The list is emptied before the hook goes in, so a test sees its own events only. The
            // lock ends with this block and is not held while the bus is changed.
            std::lock_guard<std::mutex> guard(g_appLock);
            g_appEvents.clear();
        }
        GetEventBus()->SetAppHook(&RecordAppEvent);
        CQorHttp::SetStorageCheck(&RoomEnough);
    }
    void TearDown() override {
        CQorHttp::SetStorageCheck(nullptr);
        GetEventBus()->SetAppHook(nullptr);
        platform::fs::SetStorageCards({});
    }
    void Put(const std::string& name, const std::string& bytes) { m_dir.Write(name, bytes); }
    // The error code makes a missing folder an empty list instead of an exception. The names are
    // sorted because a directory is walked in no fixed order, while the tests compare whole lists.
    std::vector<std::string> Files(const std::string& folder) {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(m_dir.File(folder), error))
            if (entry.is_regular_file())
                names.push_back(fs::relative(entry.path(), m_dir.File(folder)).string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Every file of the device outside the settings.
    std::vector<std::string> DeviceFiles() {
        std::vector<std::string> names;
        for (const std::string& name : Files(""))
            if (name.rfind("program/", 0) != 0 && name.rfind("log", 0) != 0) names.push_back(name);
        return names;
    }
    // The events other than 86 (unpacking started) and 90 (data arrived), in order.
    static Events Outcomes() {
        std::lock_guard<std::mutex> guard(g_appLock);
        Events out;
        for (const auto& e : g_appEvents)
            if (e.first != 86 && e.first != CQorHttp::kAppEventDataArrived) out.push_back(e);
        return out;
    }
    static void ClearEvents() {
        std::lock_guard<std::mutex> guard(g_appLock);
        g_appEvents.clear();
    }
};

// Each case fills the save folder, unpacks on the calling thread and compares the count, the
// single outcome event, the files written and the packs left. A bad pack turns the outcome into 88
// but does not stop the others: MAP_A_1 is refused, POI_Fuel_2 is still unpacked, and the event
// carries the 128 of POI alone.
TEST_F(OTAContentTest, WaitingPacksGoIntoTheDataRootWithTheBitsOfThoseUnpacked) {
    // This pack is 50 bytes long. The cut case drops the last 7, which takes the four size bytes
    // and the last three of the closing signature, so a download broken off near its end is
    // refused as a whole.
    const std::string good = Pack({{"poi/version.dat", "p"}});
    // The bits come from the pack's name, not from its entries. XYZ is unpacked but has no bit, so
    // MAP and XYZ together report 32; skin.pds and SKN_a_b_c.pds do not have the three parts type,
    // name and version, so both are unpacked and the event still carries 0.
    struct Case {
        const char* what;
        std::map<std::string, std::string> packs;
        int32_t unpacked;
        Events events;
        std::vector<std::string> written; // below data/
    } cases[] = {
        {"the first invalid",
         {{"MAP_A_1.pds", "not a pack at all"}, {"POI_Fuel_2.pds", good}},
         1,
         {{88, 128}},
         {"poi/version.dat"}},
        {"an unknown type after a map pack",
         {{"MAP_Europe_1.pds", Pack({{"map/a", "m"}})}, {"XYZ_name_1.pds", Pack({{"xyz/b", "x"}})}},
         2,
         {{87, 32}},
         {"map/a", "xyz/b"}},
        {"no pack", {}, 0, {{87, 0}}, {}},
        {"a name of two parts and one of four",
         {{"skin.pds", good}, {"SKN_a_b_c.pds", good}},
         2,
         {{87, 0}},
         {"poi/version.dat"}},
        {"entries leaving the folder",
         {{"POI_Up_1.pds", Pack({{"../x", "u"}})},
          {"POI_Root_1.pds", Pack({{"/etc/x", "r"}})},
          {"POI_Drive_1.pds", Pack({{"a:b", "d"}})}},
         0,
         {{88, 0}},
         {}},
        {"cut and empty",
         {{"POI_Cut_1.pds", good.substr(0, good.size() - 7)}, {"POI_Empty_1.pds", ""}},
         0,
         {{88, 0}},
         {}},
    };
    for (const Case& c : cases) {
        // The check below lists every file under data, so what the previous case unpacked has to
        // go first. The save folder is made anew because the empty pack is left lying in it.
        fs::remove_all(m_dir.File("data/poi"));
        fs::remove_all(m_dir.File("data/map"));
        fs::remove_all(m_dir.File("data/xyz"));
        fs::remove_all(m_dir.File("save"));
        fs::create_directories(m_dir.File("save"));
        ClearEvents();
        for (const auto& [name, bytes] : c.packs)
            Put("save/" + name, bytes);
        // A new client has the download kind kDownloadIdle, and its packs are expected below
        // RootDir: only the two voice kinds send them elsewhere.
        OTAData client;
        EXPECT_EQ(client.UnpackDownloadedPacks(), c.unpacked) << c.what;
        EXPECT_EQ(Outcomes(), c.events) << c.what;
        EXPECT_FALSE(client.IsUnpacking());
        std::vector<std::string> written;
        for (const std::string& name : Files("data"))
            if (name.rfind("info", 0) != 0) written.push_back(name);
        EXPECT_EQ(written, c.written) << c.what;
        // Unpacked and failed packs are gone; an empty file is no pack and is left alone.
        const std::vector<std::string> left = Files("save");
        EXPECT_TRUE(left.empty() || left == std::vector<std::string>{"POI_Empty_1.pds"}) << c.what;
        // Joined to the data folder as they stand, "../x" would end up next to data and "/etc/x"
        // could be taken from the device root. Neither file may appear, and the event 88 with no
        // bits shows that these packs count as failed.
        EXPECT_FALSE(fs::exists(m_dir.File("x"))) << c.what;
        EXPECT_FALSE(fs::exists(m_dir.File("etc/x"))) << c.what;
    }
}

// A progress callback that cancels once the first entry has been written.
std::atomic<bool> g_cancelNow{false};
// The first report of progress sets the flag, and the next question whether to cancel is answered
// with 1. The flag is atomic because the unpack thread calls this while the test thread resets it.
int32_t CancelOnData(int32_t code, int32_t, const char16_t*) {
    if (code == kProgressAdvanced) g_cancelNow = true;
    return code == kProgressAskCancelled && g_cancelNow.load() ? 1 : 0;
}

// The cancel falls between the two entries of the first pack. No pack was unpacked whole, so event
// 89 carries 0, and both packs stay in the save folder, where a later run can take them up again.
TEST_F(OTAContentTest, ConcurrentCancelDuringTheFirstPackKeepsEveryPack) {
    const std::string two = Pack({{"a/one", std::string(1000, 'a')}, {"a/two", std::string(1000, 'b')}});
    Put("save/POI_A_1.pds", two);
    Put("save/POI_B_1.pds", two);
    g_cancelNow = false;
    ProgressHandle progress(nullptr, &CancelOnData);
    OTAData client;
    ASSERT_TRUE(client.StartUnpackThread(&progress, kDownloadContentUpdates));
    // Events and files are the work of the unpack thread and may be looked at only once it has
    // finished.
    ASSERT_TRUE(client.WaitForRun(kPatienceMs));
    EXPECT_EQ(Outcomes(), (Events{{89, 0}}));
    EXPECT_EQ(Files("save"), (std::vector<std::string>{"POI_A_1.pds", "POI_B_1.pds"}));
    EXPECT_FALSE(fs::exists(m_dir.File("data/a/two"))) << "the pack stopped after its first entry";
}

TEST_F(OTAContentTest, ConcurrentVoicesGoToTheCardsProductFolder) {
    const std::string voice = Pack({{"speech/kate/voice.dat", "v"}});
    // Without a card the folder lies below the device root.
    Put("save/VCS_Kate_2.pds", voice);
    OTAData client;
    // The kind handed over here decides the folder; no download has to come first. Both voice
    // kinds are tried, one without a card and one with it.
    ASSERT_TRUE(client.StartUnpackThread(nullptr, kDownloadVoiceOnly));
    ASSERT_TRUE(client.WaitForRun(kPatienceMs));
    EXPECT_EQ(Outcomes(), (Events{{87, 512}}));
    EXPECT_EQ(m_dir.Read("trovela/speech/kate/voice.dat"), "v");

    fs::create_directories(m_dir.File("Card"));
    // The same client is used on, so the product folder has to be worked out anew for each run and
    // not kept from the first. The next start also finds the finished first thread still in the
    // slot and has to replace it.
    platform::fs::SetStorageCards({"Card"});
    EXPECT_EQ(Narrow(StorageCardProductFolder()), "\\Card\\trovela\\");
    Put("save/VCS_Anna_2.pds", Pack({{"speech/anna/voice.dat", "w"}}));
    ASSERT_TRUE(client.StartUnpackThread(nullptr, kDownloadVoiceWithSupport));
    ASSERT_TRUE(client.WaitForRun(kPatienceMs));
    EXPECT_EQ(m_dir.Read("Card/trovela/speech/anna/voice.dat"), "w");

    PendingVoice pending;
    pending.name = Wide("anna");
    // InstallDownloadedVoice selects the voice recorded here, so the copy has to come before it.
    // Moving RootDir is the lasting effect: later lookups of program data go to the card.
    client.CopyPendingVoice(pending);
    client.InstallDownloadedVoice();
    CWideString root;
    m_store->GetDirectoryString("RootDir", root, true);
    EXPECT_EQ(Narrow(root), "\\Card\\trovela\\");
}

// A pack stays only if its version is above the installed one or nothing of its type and name is
// installed. Against POI_Europe 2.0, 2.0 and 1.9 are dropped, the latter although its name is
// written "europe", and 2.1 stays. SKN_Day_1 stays because the installed SKN_Day_x has three parts
// and is no item.
TEST_F(OTAContentTest, OnlyPacksNewerThanTheInstalledContentStay) {
    Put("data/skin/version.dat", VersionFile("POI_Europe", "2.0"));
    Put("data/ui/version.dat", VersionFile("POI", "9.0"));          // one part: not an item
    Put("data/audio/version.dat", VersionFile("SKN_Day_x", "9.0")); // three parts: not an item
    const std::pair<const char*, bool> packs[] = {
        {"POI_Europe_2.0.pds", false}, {"POI_europe_1.9.pds", false}, {"POI_Europe_2.1.pds", true},
        {"MAP_Other_1.pds", true},     {"SKN_Day_1.pds", true},
    };
    for (const auto& [name, newer] : packs) {
        // One byte is enough, as type, name and version are read from the file name and the pack
        // is never opened. The files of all the rounds stay in the save folder for HasNewerPacks
        // below.
        Put(std::string("save/") + name, "p");
        OTAData client;
        EXPECT_EQ(client.IsPackNewer(Wide(name)), newer) << name;
    }
    OTAData client;
    // Unlike IsPackNewer this call changes the folder: the two packs that are not newer are
    // deleted, and the result tells whether others are left.
    EXPECT_TRUE(client.HasNewerPacks());
    EXPECT_EQ(Files("save"),
              (std::vector<std::string>{"MAP_Other_1.pds", "POI_Europe_2.1.pds", "SKN_Day_1.pds"}));
    fs::remove_all(m_dir.File("save"));
    fs::create_directories(m_dir.File("save"));
    Put("save/POI_Europe_2.0.pds", "p");
    EXPECT_FALSE(client.HasNewerPacks());
    EXPECT_TRUE(Files("save").empty());
}

TEST(ContentVersionList, ItemsAreReadFromTheFirstContentItemOn) {
    // An expected item is its four fields joined by blanks, so a missing field leaves its blank
    // behind: " B  " is an item with only a name. A row with parsed true and no items is no
    // expectation of an empty list; it marks a document that may be accepted or refused.
    struct Case {
        const char* what;
        std::string document;
        bool parsed;
        std::vector<std::string> items; // type name version description
    } cases[] = {
        {"one item",
         List(Item("POI", "Europe", "2.1.5", "Points of interest")),
         true,
         {"POI Europe 2.1.5 Points of interest"}},
        {"empty", "", false, {}},
        {"not XML", "ContentItem ContentName", false, {}},
        {"no item", List("<Other/>"), false, {}},
        {"an item without a name is skipped",
         List("<ContentItem><ContentType>SKN</ContentType></ContentItem>" + Item("SKN", "Night", "1")),
         true,
         {"SKN Night 1 "}},
        {"a name given twice: the later wins",
         List("<ContentItem><ContentName>A</ContentName><ContentName>B</ContentName></ContentItem>"),
         true,
         {" B  "}},
        {"siblings of other names are read too",
         List(Item("MAP", "A", "1") + "<Extra><ContentName>E</ContentName></Extra>"),
         true,
         {"MAP A 1 ", " E  "}},
        {"element names are compared exactly",
         List("<ContentItem><contentname>x</contentname><ContentName>y</ContentName></ContentItem>"),
         true,
         {" y  "}},
        {"items before the first one's parent are not read",
         "<r><a>" + Item("A", "a", "1") + "</a>" + Item("B", "b", "1") + "</r>",
         true,
         {"A a 1 "}},
        {"a DTD and an entity",
         "<!DOCTYPE l [<!ENTITY e \"boom\">]>" + List(Item("POI", "&e;", "1")),
         true,
         {}},
        {"bytes that are no UTF-8", List(Item("POI", "\xff\xfe", "1")), true, {}},
    };
    for (const Case& c : cases) {
        OwnedPtrArray<ContentItemRecord> list{8};
        const bool parsed = ParseContentVersionList(c.document.data(), c.document.size(), list);
        // Documents the reader may take either way must only never crash or invent items.
        if (c.items.empty() && c.parsed) {
            // Each of these documents holds one item, so a second record could only have been made
            // up by the reader.
            EXPECT_LE(list.Count(), 1u) << c.what;
            continue;
        }
        EXPECT_EQ(parsed, c.parsed) << c.what;
        std::vector<std::string> items;
        for (uint32_t i = 0; i < list.Count(); ++i) {
            const ContentItemRecord* r = list.GetAt(i);
            items.push_back(Narrow(r->contentType) + " " + Narrow(r->contentName) + " " +
                            Narrow(r->versionNumber) + " " + Narrow(r->description));
            // The parser only copies the document. Flag and URL are filled in later by the update
            // check, and a record that arrived already marked would be offered for download
            // without having been compared.
            EXPECT_EQ(r->updateFlag, 0);
            EXPECT_TRUE(r->downloadUrl.IsEmpty());
        }
        EXPECT_EQ(items, c.items) << c.what;
    }

    // Beyond the bounds of elements and depth a document is refused before it is parsed (the parser's
    // time grows with the square of the siblings: 10^5 items took it minutes).
    auto count = [](const std::string& document, bool* parsed) {
        // ParseContentVersionList appends to the list it is given, so each document gets a new
        // one; otherwise the counts would add up.
        OwnedPtrArray<ContentItemRecord> list{8};
        *parsed = ParseContentVersionList(document.data(), document.size(), list);
        return list.Count();
    };
    // Each item is five elements, the ContentItem and its four children. With the root, 3000 items
    // make 15001 elements, below the limit of 16384, while 100000 make 500001. The longest list of
    // such items that still passes has 3276 of them (16381 elements).
    std::string items;
    for (int i = 0; i < 3000; ++i)
        items += Item("POI", "n" + std::to_string(i), "1");
    bool parsed = false;
    EXPECT_EQ(count(List(items), &parsed), 3000u);
    EXPECT_TRUE(parsed);
    for (int i = 3000; i < 100000; ++i)
        items += Item("POI", "n" + std::to_string(i), "1");
    EXPECT_EQ(count(List(items), &parsed), 0u);
    EXPECT_FALSE(parsed) << "10^5 items";
    // The item takes two levels itself, so 14 wrappers bring the document to exactly 16, which is
    // still allowed, and one more makes 17.
    std::string deep = Item("POI", "deep", "1");
    for (int i = 0; i < 14; ++i)
        deep = "<d>" + deep + "</d>";
    EXPECT_EQ(count(deep, &parsed), 1u) << "sixteen levels, the item's children the last";
    deep = "<d>" + deep + "</d>";
    EXPECT_EQ(count(deep, &parsed), 0u) << "seventeen";
    // Markup the count passes over: comments, sections, quoted attribute values.
    EXPECT_EQ(count("<!-- <a><a><a> --><l><![CDATA[<a><a>]]>" + Item("A", "a", "1") + "</l>", &parsed), 1u);
    // Sixteen wrappers and the item make 18 levels. If the quoted "/>" were taken for the end of a
    // tag, each wrapper would seem closed at once, only the item's two levels would be counted and
    // the document would get through.
    std::string quoted = Item("POI", "q", "1");
    for (int i = 0; i < 16; ++i)
        quoted = "<d v=\"/>\">" + quoted + "</d>";
    EXPECT_EQ(count(quoted, &parsed), 0u) << "a quoted \"/>\" does not end a tag";
}

TEST_F(OTAContentTest, TheListFileIsReadWithinItsBound) {
    OTAData client;
    EXPECT_FALSE(client.LoadContentVersionList()) << "missing";
    Put("data/info/contentversionlist.xml", List(Item("SKN", "Test", "2.2")));
    EXPECT_TRUE(client.LoadContentVersionList());
    EXPECT_EQ(client.ContentList().versionList.Count(), 1u);
    {
        // The inner block closes the stream, so the whole file is on disk before the client
        // measures it.
        std::ofstream big(m_dir.File("data/info/contentversionlist.xml"), std::ios::binary);
        const std::string head = List(Item("SKN", "Test", "2.2"));
        // The file comes to 16777217 bytes, the bound plus one. Blanks after the root element are
        // valid XML, so the size is the only ground for refusing it.
        big << head << std::string(kMaxContentVersionListBytes + 1 - head.size(), ' ');
    }
    EXPECT_FALSE(client.LoadContentVersionList()) << "one byte over the bound";
    // A failed load must not leave the previous list in place, or the check would go on to compare
    // the installed content with outdated versions.
    EXPECT_EQ(client.ContentList().versionList.Count(), 0u) << "the old list is gone";
}

#ifdef TROVELASERVICE_PATH

// One account for both sides: SetUp puts it into the client's store settings, and StartService
// hands it to the service unless a test turns the account off.
constexpr char kUser[] = "driver";
constexpr char kPassword[] = "store-pw-7";

// The store: the service's folder of packs, its content version list pack and that list's version.
class OTACheckTest : public OTAContentTest {
protected:
    void SetUp() override {
        OTAContentTest::SetUp();
        ASSERT_EQ(Config_SetUserString(kStoreSettingsSection, kSoapUserNameKey, kUser), 1);
        ASSERT_EQ(QorService_StorePasswordAs(kStoreSettingsSection, kSoapPasswordKey, kPassword), 1);
        // The line end belongs to the file and not to the password, which the client stores
        // without it.
        m_dir.Write("password", std::string(kPassword) + "\n");
        fs::create_directories(m_dir.File("store"));
    }
    // The command-line tool has no account: its service asks for none.
    void StartService(std::vector<std::string> extra = {}, bool account = true) {
        std::vector<std::string> arguments = {"--store", m_dir.File("store")};
        if (account)
            arguments.insert(arguments.end(), {"--user", kUser, "--password-file", m_dir.File("password")});
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        ASSERT_TRUE(m_service.Start(arguments)) << m_service.Output();
        // The port is known only once the service runs, so the endpoint setting is written after
        // the start. Tests that make a client of their own make it after this call.
        const std::string url = "http://127.0.0.1:" + std::to_string(m_service.port) + "/service.asmx";
        ASSERT_EQ(Config_SetUserString(kStoreSettingsSection, kSoapEndpointUrlKey, url.c_str()), 1);
    }
    // The store offers a content version list of that document as version 5.
    void OfferList(const std::string& document) {
        // The version stands in two places that have to agree. The file in the store is what the
        // service compares with the device, and the one inside the pack lands in data/info when
        // unpacked; were it lower than 5, the next check would be offered the same list again.
        m_dir.Write("store/contentversionlist.pds", Pack({{"info/contentversionlist.xml", document},
                                                          {"info/cvlversion.dat", "Data Version: 5\r\n"}}));
        m_dir.Write("store/cvlversion.dat", "Data Version: 5\r\n");
    }
    // The client's list call now fails before its request: its endpoint names a port nothing listens on.
    static void PointAtNothing(OTAData& client) {
        // Only the address held by this client's list call changes. The setting, the client's
        // other calls and the running service stay as they are, so files can still be downloaded.
        const std::string url = "http://127.0.0.1:" + std::to_string(RefusedPort()) + "/service.asmx";
        std::snprintf(client.ContentList().endpoint, sizeof client.ContentList().endpoint, "%s", url.c_str());
    }
    std::vector<std::string> Updatable(OTAData& client) {
        OwnedPtrArray<ContentItemRecord> list{8};
        client.GetUpdatableContent(list);
        std::vector<std::string> out;
        for (uint32_t i = 0; i < list.Count(); ++i) {
            const ContentItemRecord* r = list.GetAt(i);
            // The URL is cut down to its file name because the store's port differs from run to
            // run.
            out.push_back(Narrow(r->contentType) + " " + Narrow(r->contentName) + " " +
                          Narrow(r->description) + " " + Narrow(DownloadFileName(r->downloadUrl)));
        }
        return out;
    }
    Service m_service;
};

TEST_F(OTACheckTest, TheListOnTheDeviceIsComparedWhenTheStoreOffersNoNewerOne) {
    // The store names its list's URL but offers no update: nothing is downloaded.
    StartService({"--list-url-always"});
    // This list is a trap: it has the same version as the one on the device, so it must not be
    // fetched. If it were, its description "unused" would turn up in place of "first".
    OfferList(List(Item("SKN", "Test", "9.0", "unused")));
    Put("data/info/cvlversion.dat", "Data Version: 5\r\n");
    Put("data/info/contentversionlist.xml",
        List(Item("SKN", "test", "2.2", "first") + Item("SKN", "Test", "9.0", "second") +
             Item("inf", "Notes", "1.1") + Item("INF", "Rules", "1.1") + Item("POI", "Fuel", "1.0")));
    Put("data/skin/version.dat", VersionFile("SKN_Test", "2.1"));
    Put("data/ui/version.dat", VersionFile("inf_Notes", "1.0"));
    Put("data/audio/version.dat", VersionFile("INF_Rules", "1.0"));
    Put("data/info/version.dat", VersionFile("POI_Fuel", "1.0"));
    // The store can name a location only for a pack it holds. INF_Rules_1.1 is provided as well,
    // so that its absence from the result is the client's decision and not a missing file.
    m_dir.Write("store/SKN_Test_2.2.pds", "s");
    m_dir.Write("store/inf_Notes_1.1.pds", "i");
    m_dir.Write("store/INF_Rules_1.1.pds", "r");
    OTAData client;
    EXPECT_EQ(client.CheckForContentUpdates(), 0);
    EXPECT_EQ(Outcomes(), (Events{{94, 2}})) << "no list downloaded and unpacked (87)";
    // The first of the two SKN Test items counts; INF in capitals stays out while the map data is not
    // the vendor's; POI Fuel is not newer.
    EXPECT_EQ(Updatable(client),
              (std::vector<std::string>{"SKN Test first SKN_Test_2.2.pds", "inf Notes  inf_Notes_1.1.pds"}));
    // All four items found are listed, whether or not they have an update: skin, ui, audio and
    // info each hold one.
    OwnedPtrArray<ContentItemRecord> installed{8};
    client.GetInstalledContent(installed);
    EXPECT_EQ(installed.Count(), 4u);

    // An empty document after a good call.
    ClearEvents();
    // The store call itself succeeds, so event 85 carries its result 0, while 94 with -1 says that
    // there was no list to compare. The number -1 travels as an unsigned parameter, hence the
    // cast.
    Put("data/info/contentversionlist.xml", "");
    OTAData fresh;
    EXPECT_EQ(fresh.CheckForContentUpdates(), 0);
    EXPECT_EQ(Outcomes(), (Events{{94, uint32_t(-1)}, {85, 0}}));
}

// The device starts without a list version, so the first check downloads and unpacks the list. The
// name contentversionlist.pds carries no type, which gives 87 with 0, and the list's own download
// raises no 91. The newer SKN Test 2.2 is then found but has no pack in the store, so 94 reports
// 0.
TEST_F(OTACheckTest, AFailedCallActsOnTheLastReplyReceived) {
    StartService();
    OfferList(List(Item("SKN", "Test", "2.2")));
    Put("data/skin/version.dat", VersionFile("SKN_Test", "2.1"));
    OTAData client;
    EXPECT_EQ(client.CheckForContentUpdates(), 0);
    EXPECT_EQ(m_dir.Read("data/info/cvlversion.dat"), "Data Version: 5\r\n");
    EXPECT_EQ(Outcomes(), (Events{{87, 0}, {94, 0}})) << "the store has no newer skin pack";
    EXPECT_EQ(client.DownloadKind(), kDownloadContentList);

    // The list call keeps its last reply when a new call fails, and the URL in it still works
    // because only the call's endpoint was changed. Event 85 now carries the failed call's result,
    // unlike the 0 reported when just the document is bad.
    ClearEvents();
    PointAtNothing(client);
    EXPECT_EQ(client.CheckForContentUpdates(), 0);
    // The earlier reply's list was fetched again (its pack was gone once unpacked): 87.
    const Events events = Outcomes();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], std::make_pair(87u, 0u));
    EXPECT_EQ(events[1], std::make_pair(94u, uint32_t(-1)));
    EXPECT_EQ(events[2].first, 85u);
    EXPECT_NE(events[2].second, 0u) << "the failure is reported";
}

// The download thread's progress holds the transfer once data flows, until Let() is called.
std::mutex g_holdLock;
std::condition_variable g_holdChanged;
// Plain flags, touched by the download thread and the test thread under g_holdLock. One condition
// variable serves both directions, so each side waits on its own flag and not on the wake-up
// alone.
bool g_flowing = false, g_let = false;
int32_t HoldOnData(int32_t code, int32_t, const char16_t*) {
    if (code != kProgressAdvanced) return 0;
    // Blocking inside the progress call keeps the transfer under way for as long as the test needs
    // it. Once g_let is set, later reports find the condition met and pass straight through.
    std::unique_lock<std::mutex> guard(g_holdLock);
    g_flowing = true;
    g_holdChanged.notify_all();
    g_holdChanged.wait(guard, [] { return g_let; });
    return 0;
}

// The store holds SKN_Test_2.2 and the device has 2.1, so with no download running the check would
// report one update. While data flows it asks for no location, reports 0 and marks nothing.
TEST_F(OTACheckTest, ConcurrentNoItemIsAskedForWhileADownloadRuns) {
    StartService();
    OfferList(List(Item("SKN", "Test", "2.2")));
    Put("data/info/cvlversion.dat", "Data Version: 5\r\n");
    Put("data/info/contentversionlist.xml", List(Item("SKN", "Test", "2.2")));
    Put("data/skin/version.dat", VersionFile("SKN_Test", "2.1"));
    m_dir.Write("store/SKN_Test_2.2.pds", "s");
    HttpTestServer server;
    ASSERT_TRUE(server.IsRunning());
    HttpTestServer::Resource pack;
    pack.body = std::string(200000, 'p');
    server.Serve("/store/POI_Big_1.pds", pack);
    g_flowing = g_let = false;
    ProgressHandle progress(nullptr, &HoldOnData);
    OTAData client;
    client.QueueDownload(Wide(server.Url("/store/POI_Big_1.pds")), Wide("big"));
    ASSERT_TRUE(client.StartDownloadThread(&progress, kDownloadContentUpdates));
    {
        std::unique_lock<std::mutex> guard(g_holdLock);
        ASSERT_TRUE(
            g_holdChanged.wait_for(guard, std::chrono::milliseconds(kPatienceMs), [] { return g_flowing; }));
    }
    EXPECT_TRUE(client.IsDownloading());
    // The check is called directly because StartCheckThread would stop the download, whose thread
    // sits in the same slot. It returns while the transfer is still held, which is why 94 comes
    // before 91.
    EXPECT_EQ(client.CheckForContentUpdates(), 0);
    {
        std::lock_guard<std::mutex> guard(g_holdLock);
        g_let = true;
    }
    g_holdChanged.notify_all();
    ASSERT_TRUE(client.WaitForRun(kPatienceMs));
    EXPECT_EQ(Outcomes(), (Events{{94, 0}, {91, 0}}));
    EXPECT_TRUE(Updatable(client).empty());
}

TEST_F(OTACheckTest, ConcurrentACheckDuringTheFirstTransferWaitsForItsEnd) {
    StartService();
    OfferList(List(Item("SKN", "Test", "2.2")));
    HttpTestServer server;
    ASSERT_TRUE(server.IsRunning());
    HttpTestServer::Resource pack;
    pack.body = Pack({{"poi/version.dat", VersionFile("POI_Held", "1")}});
    // The server takes the request but holds back its answer until Release, so the download has
    // begun and no data has arrived yet.
    pack.hold = true;
    server.Serve("/store/POI_Held_1.pds", pack);
    OTAData client;
    client.QueueDownload(Wide(server.Url("/store/POI_Held_1.pds")), Wide("held"));
    ASSERT_TRUE(client.StartDownloadThread(nullptr, kDownloadContentUpdates));
    ASSERT_TRUE(server.WaitForRequests(1, kPatienceMs));
    // The check blocks until the held transfer is over, so it needs a thread of its own. The test
    // releases the pack only after the service has logged the list call, which makes sure that the
    // check met a transfer still open.
    std::thread check([&] { client.CheckForContentUpdates(); });
    ASSERT_TRUE(m_service.WaitForOutput("CheckForContentListUpdate"));
    server.Release();
    check.join();
    ASSERT_TRUE(client.WaitForRun(kPatienceMs));
    // The held pack was complete before the list came: the list's unpacking took both.
    EXPECT_EQ(Outcomes(), (Events{{91, 0}, {87, 128}, {94, 0}}));
    EXPECT_EQ(m_dir.Read("data/poi/version.dat"), VersionFile("POI_Held", "1"));
}

TEST_F(OTACheckTest, ConcurrentACheckAfterADownloadThatNeededNoTransferGoesOn) {
    StartService();
    OfferList(List(Item("SKN", "Test", "2.2")));
    Put("save/POI_Here_1.pds", Pack({{"poi/version.dat", "h"}}));
    OTAData client;
    // Nothing serves this URL; the call succeeds because the save folder already has a file of
    // that name. As the last file of its run it still raises 91, though no transfer ever began,
    // and the check that follows must not wait for one to end.
    EXPECT_TRUE(
        client.DownloadFile(Wide("http://127.0.0.1:1/store/POI_Here_1.pds"), Wide("\\save\\"), nullptr, true))
        << "the file is already there";
    ASSERT_TRUE(client.StartCheckThread());
    ASSERT_TRUE(client.WaitForRun(kPatienceMs));
    EXPECT_EQ(Outcomes(), (Events{{91, 0}, {87, 128}, {94, 0}}));
}

#ifdef CONTENTUPDATE_PATH
TEST_F(OTACheckTest, TheToolUpdatesASkinFromTheStore) {
    StartService({}, false);
    const std::string out = m_service.Output();
    // The service prints the port of its file server after this text, which is 25 characters long;
    // stoi reads the digits from there and stops at the first other character.
    const size_t at = out.find("store files on 127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << out;
    const std::string files =
        "http://127.0.0.1:" + std::to_string(std::stoi(out.substr(at + 25))) + "/store/";
    const std::string endpoint = "http://127.0.0.1:" + std::to_string(m_service.port) + "/service.asmx";
    const std::string device = m_dir.File("tool");
    auto run = [&](std::vector<std::string> arguments, int* status) {
        testsupport::ChildProcess tool;
        // "pack" works on plain folders and files, so it gets neither a device nor an endpoint;
        // the other commands need both in front of their own arguments.
        if (arguments.front() != "pack") {
            std::vector<std::string> all = {"--device", device, "--endpoint", endpoint};
            all.insert(all.end(), arguments.begin(), arguments.end());
            arguments = all;
        }
        EXPECT_TRUE(tool.Start(CONTENTUPDATE_PATH, arguments));
        *status = tool.WaitForExit(kPatienceMs);
        return tool.Output();
    };
    int status = 0;
    m_dir.Write("make/21/skin/version.dat", VersionFile("SKN_Test", "2.1"));
    m_dir.Write("make/22/skin/version.dat", VersionFile("SKN_Test", "2.2"));
    // The list names 2.2 from the start, but the store holds only the 2.1 pack until later in the
    // test.
    m_dir.Write("make/list/info/contentversionlist.xml", List(Item("SKN", "Test", "2.2")));
    m_dir.Write("make/list/info/cvlversion.dat", "Data Version: 5\r\n");
    m_dir.Write("store/cvlversion.dat", "Data Version: 5\r\n");
    run({"pack", m_dir.File("make/21"), m_dir.File("store/SKN_Test_2.1.pds")}, &status);
    ASSERT_EQ(status, 0);
    run({"pack", m_dir.File("make/list"), m_dir.File("store/contentversionlist.pds")}, &status);
    ASSERT_EQ(status, 0);

    std::string got = run({"download", files + "SKN_Test_2.1.pds", "Test"}, &status);
    ASSERT_EQ(status, 0) << got;
    // Download and unpack are separate processes, so all that passes between them is the pack in
    // the device's save folder.
    got = run({"unpack"}, &status);
    EXPECT_NE(got.find("note 87 256"), std::string::npos) << got;
    EXPECT_EQ(m_dir.Read("tool/data/skin/version.dat"), VersionFile("SKN_Test", "2.1"));

    // The pack is added while the service runs, so the service has to look into its folder at each
    // call and not just at its start.
    run({"pack", m_dir.File("make/22"), m_dir.File("store/SKN_Test_2.2.pds")}, &status);
    ASSERT_EQ(status, 0);
    got = run({"check"}, &status);
    EXPECT_EQ(status, 0) << got;
    EXPECT_NE(got.find("update SKN Test 2.1 -> 2.2"), std::string::npos) << got;
    got = run({"update"}, &status);
    EXPECT_EQ(status, 0) << got;
    EXPECT_NE(got.find("note 87 256"), std::string::npos) << got;
    EXPECT_EQ(m_dir.Read("tool/data/skin/version.dat"), VersionFile("SKN_Test", "2.2"));
    // With 2.2 installed the versions are equal, so the same list and the same store now give no
    // update.
    got = run({"check"}, &status);
    EXPECT_NE(got.find("note 94 0"), std::string::npos) << got;
    EXPECT_EQ(got.find("update "), std::string::npos) << got;
}
#endif

#endif

} // namespace

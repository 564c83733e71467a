// The content-update client's store calls against the project's service with its store (--store) on
// 127.0.0.1: which items the content-file answers mark, and what the map-set answers queue.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/ConfigModule.h"
#include "data/MapSetCatalogue.h"
#include "qorapp/WebStoreClient.h"
#include "qorapp/qorotadata/OTAData.h"
#include "qorapp/tests/WebClientFixture.h"
#include "qorwebservices/QorServiceCredentials.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/UtilityModuleKeeper.h"

#ifdef TROVELASERVICE_PATH

using namespace webclienttest;
namespace fs = std::filesystem;

namespace {

// Used on both sides: handed to the service at its start and stored in the client's settings, so
// the two always agree.
constexpr char kUser[] = "driver";
constexpr char kPassword[] = "store-pw-7";

// Null narrow text becomes "", as a std::string must not be built from a null pointer.
std::string Narrow(const CWideString& text) {
    return text.GetNarrowText() ? text.GetNarrowText() : "";
}

CWideString Wide(const std::string& text) {
    CWideString wide;
    wide.AssignNarrow(text.c_str());
    return wide;
}

// Says yes to every storage question, so free disk space has no part in the results.
int RoomEnough(double, const char16_t*) {
    return 1;
}

// Runs the real service as a child process over a store folder in the temporary device and points
// the client's endpoint setting at it. Tests change the store through StoreFile while the service
// runs, and the endpoint through PointAtNothing.
class StoreCallTest : public WebClientTest {
protected:
    void SetUp() override {
        WebClientTest::SetUp();
        testsupport::KeepUtilityModuleUp();
        CQorHttp::SetStorageCheck(&RoomEnough);
        ASSERT_NE(ConfigModule::Instance().GetDataSetInfo(), nullptr);
        fs::create_directories(m_dir.File("store"));
        fs::create_directories(m_dir.File("save"));
        ASSERT_EQ(m_store->SetUserDirectory(kSaveFolderKey, Wide("\\save\\")), 1);
        ASSERT_EQ(Config_SetUserString(kStoreSettingsSection, kSoapUserNameKey, kUser), 1);
        ASSERT_EQ(QorService_StorePasswordAs(kStoreSettingsSection, kSoapPasswordKey, kPassword), 1);
        // The service gets the path of this file as an argument, so it has to be written before
        // the start.
        const std::string passwordFile = m_dir.File("password");
        std::ofstream(passwordFile) << kPassword << "\n";
        // Two versions of one pack, so a test can tell that the newest is the one offered.
        StoreFile("POI_Fuel_2.pds", "old");
        StoreFile("POI_Fuel_3.pds", "new");
        // Each row holds id, URL and size. Id 7 has one full row, id 8 two rows without a URL, and
        // id 9 none. These are the three kinds of answer the map-set test needs.
        StoreFile("mapsets.txt", "7;http://127.0.0.1:1/store/MAP_a.EU-monaco-3_1.pds;1234\n8;;0\n8;;0\n");
        ASSERT_TRUE(m_service.Start(ServiceArguments())) << m_service.Output();
        // The port is known only once the service has started, which is why the endpoint is set
        // after it.
        const std::string url = "http://127.0.0.1:" + std::to_string(m_service.port) + "/service.asmx";
        ASSERT_EQ(Config_SetUserString(kStoreSettingsSection, kSoapEndpointUrlKey, url.c_str()), 1);
        // The last number of each entry is the id used in mapsets.txt, so catalogue indexes 0, 1
        // and 2 ask for 7, 8 and 9.
        Data_GetMapSets().entries = {
            {"Monaco", "1 MB", 0, 0, 7}, {"Empty", "", 0, 0, 8}, {"None", "", 0, 0, 9}};
    }
    // The storage check and the catalogue are global, so both are put back for the tests that
    // follow.
    void TearDown() override {
        CQorHttp::SetStorageCheck(nullptr);
        Data_GetMapSets().entries.clear();
    }
    // SetUp calls this after construction is complete, so an override in a derived fixture takes
    // effect and can add options.
    virtual std::vector<std::string> ServiceArguments() {
        return {"--store", m_dir.File("store"), "--user", kUser, "--password-file", m_dir.File("password")};
    }
    void StoreFile(const std::string& name, const std::string& bytes) {
        std::ofstream(m_dir.File("store") + "/" + name, std::ios::binary) << bytes;
    }
    // A call that would send anything now fails: the endpoint names a port nothing listens on.
    void PointAtNothing() {
        const std::string url = "http://127.0.0.1:" + std::to_string(RefusedPort()) + "/service.asmx";
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(Config_SetUserString(kStoreSettingsSection, kSoapEndpointUrlKey, url.c_str()), 1);
    }
    Service m_service;
};

TEST_F(StoreCallTest, AnOfferedPackMarksItsItemUnlessItIsAlreadyDownloaded) {
    OTAData client;
    ContentFileCall& call = client.ContentFile();
    ContentItemRecord fuel(Wide("POI"), Wide("Fuel"), Wide("1"));
    ContentItemRecord none(Wide("SKN"), Wide("Night"), Wide("1"));
    AppendRecordCopy(call.installedList, &fuel);
    AppendRecordCopy(call.installedList, &none);

    // itemIndex picks the record to ask about. A successful call sets it back to -1, so it must be
    // set again before each call.
    call.itemIndex = 0;
    ASSERT_EQ(call.Call(), 0);
    EXPECT_EQ(call.itemIndex, -1);
    const ContentItemRecord* item = call.installedList.GetAt(0);
    EXPECT_EQ(item->updateFlag, 1);
    const std::string url = Narrow(item->downloadUrl);
    EXPECT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;
    // The port changes from run to run, so only the path is compared in full.
    EXPECT_EQ(url.substr(url.find("/store/")), "/store/POI_Fuel_3.pds") << "the newest version";

    call.itemIndex = 1;
    ASSERT_EQ(call.Call(), 0);
    EXPECT_EQ(call.installedList.GetAt(1)->updateFlag, 0) << "nothing offered";

    // This is the very name the service offers, so the pack counts as downloaded already and its
    // item must not be marked.
    std::ofstream(m_dir.File("save") + "/POI_Fuel_3.pds") << "here";
    // A new record starts with a clear flag, whereas the first one was marked above. Its lower
    // case "poi" also shows that the kind is matched without regard to case.
    ContentItemRecord again(Wide("poi"), Wide("Fuel"), Wide("1"));
    AppendRecordCopy(call.installedList, &again);
    call.itemIndex = 2;
    ASSERT_EQ(call.Call(), 0);
    EXPECT_EQ(call.installedList.GetAt(2)->updateFlag, 0) << "the pack waits in the save folder";

    PointAtNothing();
    OTAData fresh;
    AppendRecordCopy(fresh.ContentFile().installedList, &fuel);
    fresh.ContentFile().itemIndex = 0;
    // This is the control: with a valid index the call is sent and fails. The 0 for index 1, one
    // past the only record, can then only mean that nothing was sent.
    ASSERT_NE(fresh.ContentFile().Call(), 0) << "the endpoint refuses";
    fresh.ContentFile().itemIndex = 1;
    EXPECT_EQ(fresh.ContentFile().Call(), 0) << "an index beyond the list sends nothing";
}

TEST_F(StoreCallTest, MapSetAnswersDecideWhatIsQueued) {
    OTAData client;
    // Index 0 leads to id 7, whose row gives the queued entry: the name comes from the catalogue
    // and the value 1234 from the row's size.
    ASSERT_TRUE(client.QueueMapSetDownload(0));
    EXPECT_EQ(client.MapSetResult(), kMapSetResultVersions);
    EXPECT_EQ(Data_GetMapSets().lastAsked, 0);
    {
        // The lock ends with this block, before the next call changes the queue.
        CLockGuard guard(client.Queue());
        ASSERT_EQ(client.Queue().Count(), 1u);
        EXPECT_EQ(Narrow(client.Queue().GetAt(0)->name), "Monaco");
        EXPECT_EQ(client.Queue().GetAt(0)->value, 1234);
    }
    // Rows without a URL still count as success, but the entry queued before is gone: the count
    // drops from 1 to 0.
    EXPECT_TRUE(client.QueueMapSetDownload(1)) << "versions without a URL";
    EXPECT_EQ(client.Queue().Count(), 0u);
    EXPECT_EQ(client.MapSetResult(), kMapSetResultVersions);
    EXPECT_FALSE(client.QueueMapSetDownload(2)) << "no version";
    EXPECT_EQ(client.MapSetResult(), kMapSetResultNoVersion);

    PointAtNothing();
    OTAData fresh;
    // The same control as for content files: index 0 is sent and refused, while index 3 lies past
    // the three entries and returns 0. It is still recorded in lastAsked.
    fresh.MapSetInfo().mapSetIndex = 0;
    ASSERT_NE(fresh.MapSetInfo().Call(), 0) << "the endpoint refuses";
    fresh.MapSetInfo().mapSetIndex = 3;
    EXPECT_EQ(fresh.MapSetInfo().Call(), 0) << "beyond the catalogue nothing is sent";
    EXPECT_EQ(Data_GetMapSets().lastAsked, 3);

    // With no connection the call fails, and the result left by the request for index 2 stays
    // readable.
    m_connections.mapResult = platform::connmgr::kFail;
    EXPECT_FALSE(client.QueueMapSetDownload(0));
    EXPECT_EQ(client.MapSetResult(), kMapSetResultNoVersion) << "a failed call keeps the last result";
}

// A map set whose file is not of the catalogue's size is not kept: the download fails and leaves
// neither the file nor a part of it.
TEST_F(StoreCallTest, AMapSetFileOfAnotherSizeThanTheCataloguesIsRefused) {
    const std::string pack(20000, 'm');
    StoreFile("MAP_a.EU-monaco-3_1.pds", pack);
    const std::string out = m_service.Output();
    // Packs are served on a port of their own, which the service prints. The searched text is 25
    // characters long, so at + 25 is the first digit, and stoi stops after the last one.
    const size_t at = out.find("store files on 127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << out;
    const std::string url = "http://127.0.0.1:" + std::to_string(std::stoi(out.substr(at + 25))) +
                            "/store/MAP_a.EU-monaco-3_1.pds";
    const std::string target = m_dir.File("save") + "/MAP_a.EU-monaco-3_1.pds";
    // One byte too many, one too few, then the exact 20000. The right size comes last, so the file
    // is absent during the first two rounds and remains for the comparison after the loop.
    for (const size_t size : {pack.size() + 1, pack.size() - 1, pack.size()}) {
        SCOPED_TRACE(size);
        // Rewritten in each round while the service keeps running; the new size has to show in its
        // next answer.
        StoreFile("mapsets.txt", "7;" + url + ";" + std::to_string(size) + "\n");
        OTAData client;
        ASSERT_TRUE(client.QueueMapSetDownload(0));
        ASSERT_TRUE(client.StartDownloadThread(nullptr, kDownloadMapSet));
        ASSERT_TRUE(client.WaitForRun(kPatienceMs));
        client.ResetDownloadState();
        EXPECT_EQ(fs::exists(target), size == pack.size());
        EXPECT_FALSE(fs::exists(target + ".part"));
        EXPECT_FALSE(fs::exists(target + ".etag"));
    }
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), pack);
}

// The store's own files over HTTP: the first transfer cut (--cut), the resumption completing it.
class StoreFilesTest : public StoreCallTest {
protected:
    // Keeps the base arguments, since the store and the login are still needed, and adds the cut
    // after kCut bytes.
    std::vector<std::string> ServiceArguments() override {
        auto arguments = StoreCallTest::ServiceArguments();
        arguments.insert(arguments.end(), {"--cut", std::to_string(kCut)});
        return arguments;
    }
    static constexpr int kCut = 5000;
};

TEST_F(StoreFilesTest, ACutPackOfTheStoreResumesWhole) {
    // The length, 15017, is no multiple of the cut. The bytes repeat every 251 positions and 5000
    // is no multiple of that, so a tail taken from the wrong offset would not match.
    std::string pack(3 * kCut + 17, '\0');
    for (size_t i = 0; i < pack.size(); ++i)
        pack[i] = char(i * 31 % 251);
    StoreFile("POI_Fuel_4.pds", pack);
    OTAData client;
    ContentItemRecord fuel(Wide("POI"), Wide("Fuel"), Wide("1"));
    AppendRecordCopy(client.ContentFile().installedList, &fuel);
    client.ContentFile().itemIndex = 0;
    ASSERT_EQ(client.ContentFile().Call(), 0);
    const CWideString url = client.ContentFile().installedList.GetAt(0)->downloadUrl;
    // Version 4 wins over versions 2 and 3 placed by the set-up.
    ASSERT_EQ(Narrow(DownloadFileName(url)), "POI_Fuel_4.pds");

    EXPECT_FALSE(client.DownloadFile(url, Wide("\\save\\"), nullptr, true));
    // The part file holds exactly the bytes sent before the cut, which is where the resumption
    // continues.
    EXPECT_EQ(fs::file_size(m_dir.File("save") + "/POI_Fuel_4.pds.part"), size_t(kCut));
    EXPECT_TRUE(OTAData::HasResumableDownloads());
    client.ResumeDownloads(nullptr);
    EXPECT_EQ(client.DownloadKind(), kDownloadContentUpdates);
    ASSERT_TRUE(client.WaitForRun(kPatienceMs));
    std::ifstream in(m_dir.File("save") + "/POI_Fuel_4.pds", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), pack);
    // Completing the pack uses up its part and tag, so there is no pair left to resume.
    EXPECT_FALSE(OTAData::HasResumableDownloads());

    // Only plain names of the folder's own files are served.
    const std::string files = url.GetNarrowText();
    // Adding 7, the length of "/store/", keeps the closing slash, so a name can be appended
    // directly.
    const std::string base = files.substr(0, files.find("/store/") + 7);
    // The password file lies one folder above the store, where a decoded "../password" would lead.
    // The download has to fail and leave no file under the undecoded name.
    EXPECT_FALSE(client.DownloadFile(Wide(base + "..%2Fpassword"), Wide("\\save\\"), nullptr, true));
    EXPECT_FALSE(fs::exists(m_dir.File("save") + "/..%2Fpassword"));
}

#ifdef CONTENTUPDATE_PATH
// The command-line tool over a device folder of its own: a cut first run, the pair found, the resumption.
TEST_F(StoreFilesTest, TheToolResumesACutPackAfterARestart) {
    const std::string pack(4 * kCut + 3, 'p');
    StoreFile("VCS_Kate_2.pds", pack);
    const std::string out = m_service.Output();
    const size_t at = out.find("store files on 127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << out;
    const std::string url =
        "http://127.0.0.1:" + std::to_string(std::stoi(out.substr(at + 25))) + "/store/VCS_Kate_2.pds";
    const std::string device = m_dir.File("tool");
    // Every call starts a new process on the same device folder, so whatever carries over between
    // the steps does so through the disk.
    auto run = [&](const std::vector<std::string>& arguments, int* status) {
        testsupport::ChildProcess tool;
        std::vector<std::string> all = {"--device", device};
        all.insert(all.end(), arguments.begin(), arguments.end());
        // EXPECT is used because ASSERT can't appear in a function that returns a value.
        EXPECT_TRUE(tool.Start(CONTENTUPDATE_PATH, all));
        *status = tool.WaitForExit(kPatienceMs);
        // Read after the wait, so the text includes what the tool printed just before it ended.
        return tool.Output();
    };
    int status = 0;
    // The cut shows up twice: as exit status 1 and as the printed event 92.
    std::string first = run({"download", url, "Kate", "--kind", "4"}, &status);
    EXPECT_EQ(status, 1) << first;
    EXPECT_NE(first.find("note 92 3"), std::string::npos) << first;
    EXPECT_EQ(first.find("UI Config"), std::string::npos) << "a tool without a screen looks for no screen's texts";
    EXPECT_NE(run({"resumable"}, &status).find("resumable 1"), std::string::npos);
    // A process that never saw the URL finishes the pack from the pair on disk, then reports event
    // 91 and exits with 0.
    const std::string resumed = run({"resume"}, &status);
    EXPECT_EQ(status, 0) << resumed;
    EXPECT_NE(resumed.find("note 91 0"), std::string::npos) << resumed;
    std::ifstream in(device + "/save/VCS_Kate_2.pds", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), pack);
    EXPECT_NE(run({"resumable"}, &status).find("resumable 0"), std::string::npos);
}
#endif

} // namespace

#endif

// The content-update client in a temporary device: its pure texts, the pairing of leftovers in the save
// folder, downloads cut, resumed and cancelled against the HTTP test server, and the store calls
// against the project's service with its store.
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "data/MapSetCatalogue.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventListener.h"
#include "dqorutil/CEventPayload.h"
#include "qorapp/qorotadata/OTAData.h"
#include "qorapp/tests/WebClientFixture.h"
#include "testsupport/HttpTestServer.h"
#include "testsupport/UtilityModuleKeeper.h"

using namespace webclienttest;
using testsupport::HttpTestServer;
namespace fs = std::filesystem;

namespace {

// The two packs differ in their prefix. Resuming both leftovers is expected to report
// kDownloadMapSet and to queue only the MAP_ pack, under the name "monaco" found inside its file
// name.
constexpr char kPack[] = "POI_Fuel_3.pds";
constexpr char kMapPack[] = "MAP_OpenStreetMap.EU-monaco-3_1.pds";
// A transfer cut at kCutBytes leaves 10000 of 40000 bytes, so the resumption has to ask for
// "bytes=10000-".
constexpr size_t kPackBytes = 40000;
constexpr size_t kCutBytes = 10000;

// The null check matters because building a std::string from a null pointer is undefined; a text
// without narrow form compares as "".
std::string Narrow(const CWideString& text) {
    return text.GetNarrowText() ? text.GetNarrowText() : "";
}

// The text passes through c_str(), so anything after an embedded NUL is lost here.
CWideString Wide(const std::string& text) {
    CWideString wide;
    wide.AssignNarrow(text.c_str());
    return wide;
}

// The i / 97 term shifts the sequence at each 97th byte, so it repeats only after 97 * 23 = 2231
// bytes. With seed 'a' the bytes start 'a', 'n', 'd'. Since 10000 is no multiple of 2231, a tail
// joined on from the wrong offset shows up in the comparison. Seeds 'a' and 'A' stay within lower
// and upper case letters, which keeps two bodies distinct.
std::string Body(size_t n, char seed) {
    std::string body(n, '\0');
    for (size_t i = 0; i < n; ++i)
        body[i] = char(seed + (i * 13 + i / 97) % 23);
    return body;
}

// A file that can't be opened reads as an empty string, so comparing with a non-empty body also
// fails when the file is missing.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The application events (event 1) the client and its job send, through the bus's application hook.
std::mutex g_appLock;
// Pairs of code and parameter in order of arrival. Hold g_appLock for every access, because the
// download thread can append while the test thread reads.
std::vector<std::pair<uint32_t, uint32_t>> g_appEvents;
// The payload's kind is checked before the cast, since only kPayloadAppEvent payloads have the
// code and param read here. Null and other payloads are passed over, and the result is 1 either
// way.
int32_t RecordAppEvent(uint32_t, CEventPayload* payload) {
    if (payload != nullptr && payload->kind == kPayloadAppEvent) {
        auto* app = static_cast<AppEventPayload*>(payload);
        std::lock_guard<std::mutex> guard(g_appLock);
        g_appEvents.emplace_back(app->code, app->param);
    }
    return 1;
}
// Answers 1 whatever size and folder are asked about, so the outcome of a download does not hang
// on the free space of the machine running the tests.
int RoomEnough(double, const char16_t*) {
    return 1;
}

// Ties the two process-wide hooks to one object's lifetime: the constructor installs them and the
// destructor takes them out again, so no test leaves its recorder or storage check behind for the
// next one. The record itself is global, so only one of these may exist at a time.
class AppEvents {
public:
    AppEvents() {
        {
            // The list outlives each test, so it is emptied before the hook goes in; otherwise
            // events of an earlier test would count as outcomes of this one.
            std::lock_guard<std::mutex> guard(g_appLock);
            g_appEvents.clear();
        }
        GetEventBus()->SetAppHook(&RecordAppEvent);
        CQorHttp::SetStorageCheck(&RoomEnough);
    }
    ~AppEvents() {
        CQorHttp::SetStorageCheck(nullptr);
        GetEventBus()->SetAppHook(nullptr);
    }
    // The events other than 90 (data arrived), in order.
    std::vector<std::pair<uint32_t, uint32_t>> Outcomes() {
        // The result is a copy made under the lock, so callers compare it without holding
        // anything. Call WaitForRun or destroy the client first, or the list may still be growing.
        std::lock_guard<std::mutex> guard(g_appLock);
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const auto& e : g_appEvents)
            if (e.first != CQorHttp::kAppEventDataArrived) out.push_back(e);
        return out;
    }
};

class OTADataTest : public WebClientTest {
protected:
    // The base set-up comes first because the folder and the store used below belong to it. The
    // event recorder is created last, so nothing sent during set-up gets into the record.
    void SetUp() override {
        WebClientTest::SetUp();
        testsupport::KeepUtilityModuleUp();
        fs::create_directories(Save());
        CWideString path;
        path.AssignNarrow("\\save\\");
        ASSERT_EQ(m_store->SetUserDirectory(kSaveFolderKey, path), 1);
        m_appEvents = std::make_unique<AppEvents>();
    }
    // Clients are locals of the test bodies and are gone before this runs, so events sent from a
    // client's destructor are still recorded.
    void TearDown() override { m_appEvents.reset(); }
    std::string Save() { return m_dir.File("save"); }
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // next call looks at the folder. An existing file of that name is replaced.
    void Put(const std::string& name, const std::string& bytes) {
        std::ofstream(Save() + "/" + name, std::ios::binary) << bytes;
    }
    // Directory iteration has no defined order, hence the sort. It goes by character code, which
    // puts "F.pds" before "empty.pds.part" in the expected lists.
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Save()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::unique_ptr<AppEvents> m_appEvents;
};

// The low four bits of the top byte choose the prefix, the id comes second, and the lowest byte is
// padded to two digits: 2, 12 and 5 with id 7 give "NT.7.12.05". The cases touch both ends of the
// accepted prefixes: 1 and 9 have a name, while 0 and 10 print "error" and keep the remaining
// numbers.
TEST(OTADataTexts, DataVersionsAndFileNames) {
    struct Version {
        uint32_t packed;
        int32_t id;
        const char* text;
    } versions[] = {
        {(2u << 24) | (12u << 8) | 5u, 7, "NT.7.12.05"},
        {0xF0000000u | (1u << 24) | (3u << 8) | 42u, 1, "QOR.1.3.42"}, // the top nibble is not printed
        {(9u << 24), 2, "MAX.2.0.00"},
        {(0u << 24) | (12u << 8) | 5u, 7, "error.7.12.05"},
        {(10u << 24) | 1u, 7, "error.7.0.01"},
    };
    for (const Version& v : versions)
        EXPECT_EQ(Narrow(FormatDataVersion(v.packed, v.id)), v.text) << v.text;

    // The query has to go before the last separator is sought, or "a.pds?session=1/2" would yield
    // "2". Both slash and backslash separate. The names "." and ".." stand for folders, so they
    // come back empty, also when they only appear once a query is removed.
    const std::pair<const char*, const char*> names[] = {
        {"http://h/store/POI_Fuel_3.pds", "POI_Fuel_3.pds"},
        {"http://h/store/a.pds?session=1/2", "a.pds"},
        {"http://h\\dir\\b.pds", "b.pds"},
        {"http://h/store/", ""},
        {"http://h/store/..", ""},
        {"http://h/store/.", ""},
        {"http://h/store/..?x", ""},
        {"plain.pds", "plain.pds"},
    };
    for (const auto& [url, name] : names)
        EXPECT_EQ(Narrow(DownloadFileName(Wide(url))), name) << url;
}

TEST(OTADataTexts, TagFilesNameTheirUrlOnTheSecondLine) {
    // Longer than the 511 characters that are kept of a line, so both the two-line and the
    // one-line case check the truncation.
    const std::string longLine(600, 'u');
    const std::pair<std::string, std::string> files[] = {
        {"\"t\"\r\nhttp://h/a.pds\r\n", "http://h/a.pds"},
        {"\"t\"\nhttp://h/a.pds", "http://h/a.pds"},
        {"\"only\"\r\n", "\"only\""}, // one line: the tag itself stands for the URL
        {"", ""},
        {"\"t\"\r\n" + longLine + "\r\n", longLine.substr(0, 511)},
        {longLine, longLine.substr(0, 511)},
        {std::string("\"t\"\r\nhttp://h/a\0b.pds\r\n", 20), "http://h/a"},
    };
    for (const auto& [bytes, url] : files)
        EXPECT_EQ(Narrow(EtagFileUrl(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())), url)
            << bytes.substr(0, 40);
}

// Only the first two fields decide a match: an empty third field still finds the record holding
// "2.0". Both must come from the same record, so "MAP" with "Fuel", each present but in different
// records, gives kNotFound.
TEST(OTADataTexts, FindContentItemIgnoresCaseAndSkipsNulls) {
    OwnedPtrArray<ContentItemRecord> list{8};
    ContentItemRecord a(Wide("POI"), Wide("Fuel"), Wide("1.0"));
    ContentItemRecord b(Wide("MAP"), Wide("Europe"), Wide("2.0"));
    AppendRecordCopy(list, &a);
    AppendRecordCopy(list, &b);
    EXPECT_EQ(FindContentItem(list, ContentItemRecord(Wide("map"), Wide("EUROPE"), Wide(""))), 1);
    EXPECT_EQ(FindContentItem(list, ContentItemRecord(Wide("MAP"), Wide("Fuel"), Wide(""))), kNotFound);
}

// The cases that run the download thread.
class OTADataConcurrent : public OTADataTest {};

// Dropping the last extension turns F.pds.part and F.pds.etag both into F.pds, which makes them a
// pair. map.pds.part becomes map.pds but map.etag becomes map, so these two do not match. The
// query also cleans up: HasResumableDownloads deletes part and tag files left without a partner,
// so calling it changes the folder.
TEST_F(OTADataTest, LeftoversPairByTheNameWithoutTheLastExtension) {
    Put("F.pds.part", "abc");
    Put("F.pds.etag", "\"t\"\r\nhttp://h/F.pds\r\n");
    Put("lone.pds.part", "abc");
    Put("done.pds.etag", "\"t\"\r\nhttp://h/done.pds\r\n");
    Put("map.pds.part", "abc");
    Put("map.etag", "\"t\"\r\nhttp://h/map\r\n");
    Put("empty.pds.part", "");
    Put("F.pds", "a finished pack stays");
    EXPECT_TRUE(OTAData::HasResumableDownloads());
    // The empty part file is not listed, so it is neither paired nor deleted.
    EXPECT_EQ(Names(), (std::vector<std::string>{"F.pds", "F.pds.etag", "F.pds.part", "empty.pds.part"}));

    // Without its tag the part file has no partner any more, so the next query answers false and
    // deletes it too. The finished F.pds stays.
    fs::remove(Save() + "/F.pds.etag");
    EXPECT_FALSE(OTAData::HasResumableDownloads());
    EXPECT_EQ(Names(), (std::vector<std::string>{"F.pds", "empty.pds.part"}));

    // A proper pair this time, which the query would have kept; the discard removes it all the
    // same.
    Put("G.pds.part", "abc");
    Put("G.pds.etag", "x");
    OTAData::DiscardPartialDownloads();
    EXPECT_EQ(Names(), (std::vector<std::string>{"F.pds", "empty.pds.part"}));
}

// A query in the URL is ignored, the case of the name counts, and a part file does not pass for
// the pack. The 4000-letter name is longer than common file systems allow and must give a plain
// false rather than an error.
TEST_F(OTADataTest, APackIsDownloadedOnlyUnderItsExactName) {
    Put("a.pds", "x");
    Put("b.pds.part", "x");
    const std::pair<std::string, bool> cases[] = {
        {"http://h/store/a.pds", true},  {"http://h/store/a.pds?session=7", true},
        {"http://h/store/A.pds", false}, {"http://h/store/b.pds", false},
        {"http://h/store/", false},      {"http://h/store/" + std::string(4000, 'a') + ".pds", false},
    };
    for (const auto& [url, downloaded] : cases)
        EXPECT_EQ(OTAData::IsPackDownloaded(Wide(url)), downloaded) << url.substr(0, 60);
}

// Pairing looks at file names only, so x is queued although its tag names "/store/..". The missing
// file name is noticed when the entry is run, which ends in event 92 with kResultFailed and no
// request.
TEST_F(OTADataConcurrent, OddTagFilesQueueWhatTheyNameAndNothingElse) {
    HttpTestServer server;
    ASSERT_TRUE(server.IsRunning());
    Put("x.pds.part", "abc");
    Put("x.pds.etag", "\"t\"\r\n" + server.Url("/store/..") + "\r\n");
    Put("y.pds.part", "abc");
    Put("y.pds.etag", "");
    ASSERT_TRUE(OTAData::HasResumableDownloads()) << "x pairs; the empty tag is not listed";
    OTAData client;
    client.ResumeDownloads(nullptr);
    ASSERT_TRUE(client.WaitForRun(kPatienceMs));
    EXPECT_EQ(server.RequestCount(), 0u) << "a URL naming no file is never asked for";
    EXPECT_EQ(m_appEvents->Outcomes(),
              (std::vector<std::pair<uint32_t, uint32_t>>{{92u, uint32_t(CQorHttp::kResultFailed)}}));
}

TEST_F(OTADataConcurrent, ACutDownloadResumesWithOneRangeRequestAndOnlyMapPacksGoFirst) {
    HttpTestServer server;
    ASSERT_TRUE(server.IsRunning());
    const std::string map = Body(kPackBytes, 'a'), poi = Body(kPackBytes, 'A');
    HttpTestServer::Resource cut;
    cut.body = map;
    cut.etag = "\"v1\"";
    cut.cutAfter = kCutBytes;
    server.Serve(std::string("/store/") + kMapPack, cut);
    cut.body = poi;
    server.Serve(std::string("/store/") + kPack, cut);
    {
        // This client lives only for the two cut transfers. The one created later has an empty
        // queue and must find the leftovers on disk.
        OTAData client;
        EXPECT_FALSE(client.DownloadFile(Wide(server.Url(std::string("/store/") + kMapPack)),
                                         Wide("\\save\\"), nullptr, true));
        EXPECT_FALSE(client.DownloadFile(Wide(server.Url(std::string("/store/") + kPack)), Wide("\\save\\"),
                                         nullptr, true));
    }
    ASSERT_TRUE(fs::exists(Save() + "/" + kMapPack + ".part"));
    ASSERT_TRUE(fs::exists(Save() + "/" + kMapPack + ".etag"));
    EXPECT_TRUE(OTAData::HasResumableDownloads());
    EXPECT_EQ(Names().size(), 4u) << "both pairs kept";

    // Only the map pack is now served whole, under the same tag "v1", so the partial bytes still
    // belong to it. The content pack stays cut, and a request for it would raise the count.
    HttpTestServer::Resource whole;
    whole.body = map;
    whole.etag = "\"v1\"";
    server.Serve(std::string("/store/") + kMapPack, whole);
    const size_t before = server.RequestCount();
    OTAData client;
    client.ResumeDownloads(nullptr);
    EXPECT_EQ(client.DownloadKind(), kDownloadMapSet);
    ASSERT_TRUE(client.WaitForRun(kPatienceMs));
    EXPECT_EQ(ReadFile(Save() + "/" + kMapPack), map) << "byte for byte";
    const std::vector<HttpTestServer::Request> requests = server.Requests();
    ASSERT_EQ(requests.size(), before + 1) << "one request: the content pack waits for its own run";
    EXPECT_EQ(requests.back().Header("range"), "bytes=" + std::to_string(kCutBytes) + "-");
    {
        // The queue is shared with the download thread, so it is read under its lock. The finished
        // entry is still in it after the run.
        CLockGuard guard(client.Queue());
        ASSERT_EQ(client.Queue().Count(), 1u);
        EXPECT_EQ(Narrow(client.Queue().GetAt(0)->name), "monaco");
    }
    EXPECT_EQ(m_appEvents->Outcomes().back(), std::make_pair(CQorHttp::kAppEventSucceeded, 0u));
    EXPECT_TRUE(fs::exists(Save() + "/" + std::string(kPack) + ".part"));
    // Asking again for the kind that just finished answers true without a new run; the unchanged
    // request count proves it.
    EXPECT_TRUE(client.StartDownloadThread(nullptr, kDownloadMapSet)) << "the finished run's kind";
    EXPECT_EQ(server.RequestCount(), before + 1) << "started nothing";
}

TEST_F(OTADataConcurrent, AUrlNamingNoFileFailsBeforeAnyRequestAndTheRunGoesOn) {
    HttpTestServer server;
    ASSERT_TRUE(server.IsRunning());
    HttpTestServer::Resource pack;
    pack.body = Body(100, 'a');
    server.Serve("/store/ok.pds", pack);
    OTAData client;
    // The bad entry is queued first on purpose: the good one behind it is reached only if a
    // failure does not end the run. Each entry reports its own outcome, 92 and then 91.
    client.QueueDownload(Wide(server.Url("/store/..")), Wide("bad"));
    client.QueueDownload(Wide(server.Url("/store/ok.pds")), Wide("good"));
    ASSERT_TRUE(client.StartDownloadThread(nullptr, kDownloadContentUpdates));
    ASSERT_TRUE(client.WaitForRun(kPatienceMs));
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(ReadFile(Save() + "/ok.pds"), pack.body);
    EXPECT_EQ(m_appEvents->Outcomes(), (std::vector<std::pair<uint32_t, uint32_t>>{
                                           {92u, uint32_t(CQorHttp::kResultFailed)}, {91u, 0u}}));
}

// The refused start is reported as event 92 with parameter 0, and the client stays idle. The
// queued address is never contacted.
TEST_F(OTADataTest, WithoutADataConnectionNoThreadStarts) {
    m_connections.mapResult = platform::connmgr::kFail;
    OTAData client;
    client.QueueDownload(Wide("http://127.0.0.1:1/x.pds"), Wide("x"));
    EXPECT_FALSE(client.StartDownloadThread(nullptr, kDownloadVoiceOnly));
    EXPECT_EQ(m_appEvents->Outcomes(), (std::vector<std::pair<uint32_t, uint32_t>>{{92u, 0u}}));
    EXPECT_EQ(client.DownloadKind(), kDownloadIdle);
}

// A progress callback that cancels once the first data has been written.
std::atomic<bool> g_cancelNow{false};
// The callback has two roles: kProgressAdvanced sets the flag, and kProgressAskCancelled is
// answered 1 once it is set. Other codes get 0. The flag is atomic because the run's thread calls
// this while the test owns the variable.
int32_t CancelOnData(int32_t code, int32_t, const char16_t*) {
    if (code == kProgressAdvanced) g_cancelNow = true;
    return code == kProgressAskCancelled && g_cancelNow.load() ? 1 : 0;
}

TEST_F(OTADataConcurrent, CancelEndsTheRunBeforeTheNextRequest) {
    HttpTestServer server;
    ASSERT_TRUE(server.IsRunning());
    HttpTestServer::Resource pack;
    // At 320000 bytes the transfer should still be going when the first data is reported, so the
    // cancellation hits it midway.
    pack.body = Body(kPackBytes * 8, 'a');
    pack.etag = "\"v\"";
    server.Serve("/store/one.pds", pack);
    server.Serve("/store/two.pds", pack);
    g_cancelNow = false;
    // Declared before the client so that it is destroyed after it; the run holds on to this
    // handle.
    ProgressHandle progress(nullptr, &CancelOnData);
    OTAData client;
    client.QueueDownload(Wide(server.Url("/store/one.pds")), Wide("one"));
    client.QueueDownload(Wide(server.Url("/store/two.pds")), Wide("two"));
    ASSERT_TRUE(client.StartDownloadThread(&progress, kDownloadContentUpdates));
    ASSERT_TRUE(client.WaitForRun(kPatienceMs));
    EXPECT_EQ(server.RequestCount(), 1u);
    // One cancelled event stands for the whole run; the entry never started reports nothing.
    EXPECT_EQ(m_appEvents->Outcomes(),
              (std::vector<std::pair<uint32_t, uint32_t>>{{CQorHttp::kAppEventCancelled, 0u}}));
    EXPECT_TRUE(fs::exists(Save() + "/one.pds.part")) << "kept with its tag for a resumption";
}

// Lets the held answer go once the client's progress is cancelled, so the transfer is under way when
// the destructor cancels it.
class ReleaseOnCancel final : public CProgressListener {
public:
    // Keeps a reference, so the server has to outlive the listener.
    explicit ReleaseOnCancel(HttpTestServer& server) : m_server(server) {}
    void OnProgress(int32_t code, int32_t) override {
        if (code == kProgressCancelled) m_server.Release();
    }
    void OnRefresh() override {}

private:
    HttpTestServer& m_server;
};

TEST_F(OTADataConcurrent, DestroyingTheClientMidDownloadCancelsAndWaits) {
    HttpTestServer server;
    ASSERT_TRUE(server.IsRunning());
    HttpTestServer::Resource pack;
    pack.body = Body(kPackBytes * 8, 'a');
    pack.etag = "\"v\"";
    pack.hold = true;
    server.Serve("/store/held.pds", pack);
    server.Serve("/store/next.pds", pack);
    // Created outside the block, because the client's destructor still calls it.
    ReleaseOnCancel release(server);
    {
        OTAData client;
        client.Progress().AddListener(&release);
        client.QueueDownload(Wide(server.Url("/store/held.pds")), Wide("held"));
        client.QueueDownload(Wide(server.Url("/store/next.pds")), Wide("next"));
        ASSERT_TRUE(client.StartDownloadThread(nullptr, kDownloadContentUpdates));
        // Waiting for the first request makes sure the thread sits in a held transfer when the
        // block ends. The destructor then cancels, the listener releases the answer, and the
        // thread can finish.
        ASSERT_TRUE(server.WaitForRequests(1, kPatienceMs));
    }
    // No WaitForRun is needed here: the destructor returns only after the run has ended, so count,
    // files and events are final.
    EXPECT_EQ(server.RequestCount(), 1u) << "no next request";
    EXPECT_FALSE(fs::exists(Save() + "/held.pds"));
    EXPECT_EQ(m_appEvents->Outcomes(),
              (std::vector<std::pair<uint32_t, uint32_t>>{{CQorHttp::kAppEventCancelled, 0u}}));
}

} // namespace

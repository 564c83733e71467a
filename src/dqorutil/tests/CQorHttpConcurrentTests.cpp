// Downloads against the loopback test server (which answers on a thread of its own).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DeviceFixture.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CQorHttp.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/ProgressHandle.h"
#include "dqorutil/TimeHelpers.h"
#include "platform/kernel/WaitObjects.h"
#include "testsupport/HttpTestServer.h"
#include "testsupport/UtilityModuleKeeper.h"

namespace {

using testsupport::HttpTestServer;

constexpr uint32_t kBodyBytes = 3 * CQorHttp::kReadChunkBytes + 123;
constexpr uint32_t kGenerousMs = 20000;
constexpr char16_t kTarget[] = u"dl/map.bin";
constexpr char kTargetHost[] = "dl/map.bin";
constexpr char kPartHost[] = "dl/map.bin.part";
constexpr char kEtagHost[] = "dl/map.bin.etag";

std::string Body() {
    std::string body(kBodyBytes, '\0');
    for (uint32_t i = 0; i < kBodyBytes; ++i)
        body[i] = char('a' + (i * 7 + i / 251) % 26);
    return body;
}

// What a download reports through its handle's callback, which also answers the cancel question. Once
// the range is set (and the rate measurement with it), the progress clock moves ten seconds on, so the
// speed text shows a known rate.
struct Reports {
    std::vector<int32_t> ranges, positions;
    std::vector<std::u16string> details;
    bool cancelAtFirstAdvance = false;
    bool cancelled = false;
};
Reports g_reports;

constexpr int64_t kMeasuredSeconds = 10;
int64_t g_now = 0;
int64_t FakeNow() {
    return g_now;
}

int32_t Report(int32_t code, int32_t value, const char16_t* text) {
    switch (code) {
    case kProgressRangeSet:
        g_reports.ranges.push_back(value);
        g_now += kMeasuredSeconds * kFileTimeTicksPerSecond;
        break;
    case kProgressPositionSet:
        g_reports.positions.push_back(value);
        break;
    case kProgressAdvanced:
        if (g_reports.cancelAtFirstAdvance) g_reports.cancelled = true;
        break;
    case kProgressDetail:
        g_reports.details.emplace_back(text);
        break;
    case kProgressAskCancelled:
        return g_reports.cancelled ? 1 : 0;
    default:
        break;
    }
    return 0;
}

std::vector<std::pair<uint32_t, uint32_t>> g_appEvents;
platform::KernelEvent g_dataArrived{true, false};
// A job cancelled through its own handle as soon as its data starts to arrive.
CQorHttp* g_cancelAtDataArrival = nullptr;
int32_t RecordAppEvent(uint32_t, CEventPayload* payload) {
    auto* event = static_cast<AppEventPayload*>(payload);
    EXPECT_EQ(payload->kind, kPayloadAppEvent);
    EXPECT_EQ(event->x, 0u);
    EXPECT_EQ(event->y, 0u);
    g_appEvents.emplace_back(event->code, event->param);
    if (event->code == CQorHttp::kAppEventDataArrived) {
        g_dataArrived.Set();
        if (g_cancelAtDataArrival) g_cancelAtDataArrival->Progress().Cancel();
    }
    return 1;
}

int32_t SpeedTextForKey(uint32_t, CEventPayload* payload) {
    auto* request = static_cast<TextKeyPayload*>(payload);
    if (std::u16string(request->key) == u"ota_filedownloadcurrspeed") request->output.Assign(u"## B/s");
    return 0;
}

int g_storageAnswer = 1;
int StorageCheck(double, const char16_t*) {
    return g_storageAnswer;
}

class HttpDownloadConcurrent : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        // The bus is used after the job gives back its reference on the module: the test keeps it
        // up through the process-wide reference, as the program's modules do.
        testsupport::KeepUtilityModuleUp();
        ASSERT_TRUE(m_server.IsRunning());
        g_appEvents.clear();
        g_dataArrived.Reset();
        g_cancelAtDataArrival = nullptr;
        g_reports = Reports{};
        CProgressRegistry::SetTimeSource(&FakeNow);
        g_storageAnswer = 1;
        CQorHttp::SetStorageCheck(&StorageCheck);
        m_bus = GetEventBus();
        ASSERT_NE(m_bus, nullptr);
        m_bus->SetAppHook(&RecordAppEvent);
        const uint32_t textKey = 11;
        m_bus->AddCallback(&SpeedTextForKey, &textKey, 1);
        m_job.reset(CQorHttp::CreateWinInet());
        ASSERT_NE(m_job, nullptr);
    }
    void TearDown() override {
        m_job.reset();
        m_bus->RemoveCallback(&SpeedTextForKey);
        m_bus->SetAppHook(nullptr);
        CQorHttp::SetStorageCheck(nullptr);
        CProgressRegistry::SetTimeSource(nullptr);
        DeviceFixture::TearDown();
    }

    int32_t Download(const std::string& path, const ProgressHandle* progress = nullptr,
                     int64_t expectedBytes = CQorHttp::kSizeUnknown) {
        CWideString url, target;
        url.AssignNarrow(m_server.Url(path).c_str());
        target.Assign(kTarget);
        return m_job->Download(url, target, progress, expectedBytes);
    }
    // The tag file a download of the body leaves behind.
    std::string TagFile(const std::string& tag) const {
        return tag + "\r\n" + m_server.Url("/map") + "\r\n" + std::to_string(kBodyBytes) + "\r\n";
    }
    // Neither the target nor a part of it nor its tag.
    bool LeftNothing() const {
        return !HostExists(kTargetHost) && !HostExists(kPartHost) && !HostExists(kEtagHost);
    }
    // A part file of the body's first bytes, with a tag file when the tag is not empty.
    void LeavePartFile(uint32_t bytes, const std::string& tag) {
        m_dir.Write(kPartHost, Body().substr(0, bytes));
        if (!tag.empty()) m_dir.Write(kEtagHost, TagFile(tag));
    }

    struct Deleter {
        void operator()(CQorHttp* job) const { HeapDelete(job); }
    };

    HttpTestServer m_server;
    CEventBus* m_bus = nullptr;
    std::unique_ptr<CQorHttp, Deleter> m_job;
};

using Events = std::vector<std::pair<uint32_t, uint32_t>>;

TEST_F(HttpDownloadConcurrent, AnExistingTargetSucceedsWithoutARequest) {
    m_dir.Write(kTargetHost, "already here");
    EXPECT_EQ(Download("/map"), CQorHttp::kResultSuccess);
    EXPECT_EQ(g_appEvents, Events{});

    m_job->SetNotifyApp(true);
    EXPECT_EQ(Download("/map"), CQorHttp::kResultSuccess);
    EXPECT_EQ(g_appEvents, (Events{{CQorHttp::kAppEventSucceeded, 0}}));
    EXPECT_EQ(m_server.RequestCount(), 0u);
    EXPECT_EQ(m_dir.Read(kTargetHost), "already here");
}

TEST_F(HttpDownloadConcurrent, AFreshDownloadLandsInTheTargetAndShowsItsSpeed) {
    m_server.Serve("/map", {Body(), "\"v1\""});
    m_job->SetNotifyApp(true);
    ProgressHandle progress("map download", &Report);
    EXPECT_EQ(Download("/map", &progress), CQorHttp::kResultSuccess);

    EXPECT_EQ(m_dir.Read(kTargetHost), Body());
    EXPECT_FALSE(HostExists(kPartHost));
    EXPECT_FALSE(HostExists(kEtagHost));
    EXPECT_EQ(g_appEvents, (Events{{CQorHttp::kAppEventDataArrived, 0}, {CQorHttp::kAppEventSucceeded, 0}}));
    EXPECT_EQ(g_reports.ranges, std::vector<int32_t>{int32_t(kBodyBytes)});
    EXPECT_EQ(progress.GetPosition(), int32_t(kBodyBytes)) << "the caller's progress object was advanced";
    EXPECT_EQ(m_job->Progress().GetProgress(), progress.GetProgress());
    // Ten seconds since the measurement started: a tenth of the bytes per second.
    ASSERT_FALSE(g_reports.details.empty());
    EXPECT_EQ(g_reports.details.back(), u"2469.90 B/s");
    EXPECT_TRUE(m_job->DoneEvent().IsSet());
    EXPECT_FALSE(m_job->IsTransferring());
    ASSERT_EQ(m_server.RequestCount(), 1u);
    EXPECT_EQ(m_server.Requests()[0].Header("user-agent"), "Trovela http getfile");
}

// Without its tag, or without the file's size (against which an answer's range is checked), a part
// file cannot be continued.
TEST_F(HttpDownloadConcurrent, APartFileWithoutItsTagOrSizeIsDroppedAndTheDownloadStartsOver) {
    const std::string url = m_server.Url("/map");
    const char* const tagFiles[] = {nullptr, "\"v1\"\r\n", "\"v1\"\r\nURL\r\n", "\"v1\"\r\nURL\r\n12x\r\n"};
    m_server.Serve("/map", {Body(), "\"v1\""});
    for (const char* tagFile : tagFiles) {
        SCOPED_TRACE(tagFile ? tagFile : "none");
        m_dir.Write(kPartHost, "stale bytes of some other version");
        if (tagFile) {
            std::string text = tagFile;
            if (text.find("URL") != std::string::npos) text.replace(text.find("URL"), 3, url);
            m_dir.Write(kEtagHost, text);
        }
        EXPECT_EQ(Download("/map"), CQorHttp::kResultSuccess);
        EXPECT_EQ(m_dir.Read(kTargetHost), Body());
        EXPECT_EQ(m_server.Requests().back().Header("range"), "");
        EXPECT_EQ(m_server.Requests().back().Header("if-match"), "");
        std::filesystem::remove(m_dir.File(kTargetHost));
    }
}

TEST_F(HttpDownloadConcurrent, AKnownTagResumesWithRangeAndIfMatch) {
    const uint32_t kept = 5000;
    LeavePartFile(kept, "\"v1\"");
    m_server.Serve("/map", {Body(), "\"v1\""});
    ProgressHandle progress("map download", &Report);
    EXPECT_EQ(Download("/map", &progress), CQorHttp::kResultSuccess);

    ASSERT_EQ(m_server.RequestCount(), 1u);
    EXPECT_EQ(m_server.Requests()[0].Header("range"), "bytes=5000-");
    EXPECT_EQ(m_server.Requests()[0].Header("if-match"), "\"v1\"");
    EXPECT_EQ(m_dir.Read(kTargetHost), Body());
    EXPECT_EQ(g_reports.ranges, std::vector<int32_t>{int32_t(kBodyBytes)});
    // Setting the range reports the position 0 first; then the bar starts where the part file ends.
    EXPECT_EQ(g_reports.positions, (std::vector<int32_t>{0, int32_t(kept)}));
    EXPECT_EQ(progress.GetPosition(), int32_t(kBodyBytes));
    EXPECT_FALSE(HostExists(kEtagHost));
}

TEST_F(HttpDownloadConcurrent, AServerSendingTheWholeFileToARangeRequestRestartsThePartFile) {
    LeavePartFile(5000, "\"v1\"");
    HttpTestServer::Resource whole{Body(), "\"v1\""};
    whole.honourRange = false;
    m_server.Serve("/map", whole);
    EXPECT_EQ(Download("/map"), CQorHttp::kResultSuccess);
    EXPECT_EQ(m_dir.Read(kTargetHost), Body());
}

// A hostile server's answer as raw bytes: the status line, the headers given, a length when one is
// given, and the body.
std::string Answer(const std::string& status, const std::string& headers, const std::string& body,
                   bool withLength = true) {
    std::string head = "HTTP/1.1 " + status + "\r\nETag: \"v1\"\r\n" + headers;
    if (withLength) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return head + "Connection: close\r\n\r\n" + body;
}

std::string Chunk(const std::string& body) {
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", body.size());
    return size + body + "\r\n0\r\n\r\n";
}

std::string RangeHeader(size_t first, size_t last, size_t total) {
    return "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
           std::to_string(total) + "\r\n";
}

// Answers that say something other than what was asked for are never written where they would
// leave a wrong file: the part file goes, the download asks once more from the start, and the honest
// answer to that gives the served file.
TEST_F(HttpDownloadConcurrent, AnAnswerThatIsNotWhatWasAskedForStartsTheDownloadOver) {
    const std::string body = Body();
    const size_t n = body.size();
    const uint32_t kept = 5000;
    struct Lie {
        const char* name;
        uint32_t partBytes; // 0: a fresh download
        int64_t expected;   // the owner's size, or unknown
        std::string answer;
    };
    const Lie lies[] = {
        {"a resume answered from another byte", kept, CQorHttp::kSizeUnknown,
         Answer("206 Partial Content", RangeHeader(7000, n - 1, n), body.substr(7000))},
        {"a resume answered with another file's size", kept, CQorHttp::kSizeUnknown,
         Answer("206 Partial Content", RangeHeader(kept, n + 99, n + 100), body.substr(kept) + std::string(100, 'x'))},
        {"a resume answered with a range short of the end", kept, CQorHttp::kSizeUnknown,
         Answer("206 Partial Content", RangeHeader(kept, 9999, n), body.substr(kept, 5000))},
        {"a 206 whose length is short of its range", kept, CQorHttp::kSizeUnknown,
         Answer("206 Partial Content", RangeHeader(kept, n - 1, n), body.substr(kept, 1000))},
        {"a chunked 206 that runs past its range", kept, CQorHttp::kSizeUnknown,
         Answer("206 Partial Content", RangeHeader(kept, n - 1, n) + "Transfer-Encoding: chunked\r\n",
                Chunk(body.substr(kept) + "tail"), false)},
        {"a resume answered with another version's rest", kept, CQorHttp::kSizeUnknown,
         Answer("206 Partial Content", RangeHeader(kept, n - 1, n) + "ETag: \"v2\"\r\n", std::string(n - kept, 'z'))},
        {"a 206 without its range", kept, CQorHttp::kSizeUnknown,
         Answer("206 Partial Content", "", body.substr(kept))},
        {"a 206 to a request without Range", 0, CQorHttp::kSizeUnknown,
         Answer("206 Partial Content", RangeHeader(100, n - 1, n), body.substr(100))},
        {"a resume the server cannot satisfy", kept, CQorHttp::kSizeUnknown,
         Answer("416 Range Not Satisfiable", "Content-Range: bytes */" + std::to_string(n) + "\r\n", "")},
        {"a whole file unlike the catalogue's", 0, int64_t(n),
         Answer("200 OK", "", body.substr(0, n - 100))},
        {"a chunked file unlike the catalogue's", 0, int64_t(n),
         Answer("200 OK", "Transfer-Encoding: chunked\r\n", Chunk(body + "more"), false)},
        {"a resume of a file unlike the catalogue's", kept, int64_t(n),
         Answer("206 Partial Content", RangeHeader(kept, n + 99, n + 100), body.substr(kept) + std::string(100, 'x'))},
    };
    for (const Lie& lie : lies) {
        SCOPED_TRACE(lie.name);
        std::filesystem::remove(m_dir.File(kTargetHost));
        if (lie.partBytes > 0) LeavePartFile(lie.partBytes, "\"v1\"");
        const size_t before = m_server.RequestCount();
        int served = 0;
        m_server.SetSource([&](const std::string&, HttpTestServer::Resource* resource) {
            *resource = {body, "\"v1\""};
            if (served++ == 0) resource->raw = lie.answer;
            return true;
        });
        EXPECT_EQ(Download("/lie", nullptr, lie.expected), CQorHttp::kResultSuccess);
        EXPECT_EQ(m_dir.Read(kTargetHost), body);
        EXPECT_FALSE(HostExists(kPartHost));
        EXPECT_FALSE(HostExists(kEtagHost));
        const std::vector<HttpTestServer::Request> requests = m_server.Requests();
        ASSERT_EQ(requests.size(), before + 2);
        EXPECT_EQ(requests[before].Header("range"), lie.partBytes > 0 ? "bytes=5000-" : "");
        EXPECT_EQ(requests[before + 1].Header("range"), "") << "asked afresh";
        EXPECT_EQ(requests[before + 1].Header("if-match"), "");
    }
}

// A server that lies every time costs two requests and fails the download; nothing of it stays.
TEST_F(HttpDownloadConcurrent, AServerThatAlwaysLiesFailsTheDownloadAndLeavesNothing) {
    const std::string body = Body();
    LeavePartFile(5000, "\"v1\"");
    HttpTestServer::Resource liar;
    liar.raw = Answer("206 Partial Content", RangeHeader(100, body.size() - 1, body.size()), body.substr(100));
    m_server.Serve("/map", liar);
    EXPECT_EQ(Download("/map"), CQorHttp::kResultFailed);
    EXPECT_EQ(m_server.RequestCount(), 2u);
    EXPECT_TRUE(LeftNothing());
    EXPECT_EQ(g_appEvents.back(),
              (std::pair<uint32_t, uint32_t>{CQorHttp::kAppEventFailed, CQorHttp::kResultFailed}));
}

// The size the owner knows holds for a part file begun earlier too: one of another size is not
// continued, and an honest answer of the known size is taken.
TEST_F(HttpDownloadConcurrent, TheOwnersSizeDecidesWhetherAPartFileIsContinued) {
    m_server.Serve("/map", {Body(), "\"v1\""});
    LeavePartFile(5000, "\"v1\"");
    EXPECT_EQ(Download("/map", nullptr, kBodyBytes), CQorHttp::kResultSuccess);
    EXPECT_EQ(m_server.Requests().back().Header("range"), "bytes=5000-");
    EXPECT_EQ(m_dir.Read(kTargetHost), Body());

    std::filesystem::remove(m_dir.File(kTargetHost));
    LeavePartFile(5000, "\"v1\"");
    m_dir.Write(kEtagHost, "\"v1\"\r\n" + m_server.Url("/map") + "\r\n99999\r\n");
    EXPECT_EQ(Download("/map", nullptr, kBodyBytes), CQorHttp::kResultSuccess);
    EXPECT_EQ(m_server.Requests().back().Header("range"), "") << "begun on another file: asked afresh";
    EXPECT_EQ(m_server.RequestCount(), 2u);
    EXPECT_EQ(m_dir.Read(kTargetHost), Body());
}

TEST_F(HttpDownloadConcurrent, ANotFoundReplyFailsAndKeepsNoPartFile) {
    EXPECT_EQ(Download("/missing"), CQorHttp::kResultFailed);
    EXPECT_EQ(g_appEvents, (Events{{CQorHttp::kAppEventFailed, CQorHttp::kResultFailed}}));
    EXPECT_FALSE(HostExists(kPartHost));
    EXPECT_FALSE(HostExists(kTargetHost));
    EXPECT_TRUE(m_job->DoneEvent().IsSet());
}

TEST_F(HttpDownloadConcurrent, AShortBodyKeepsItsTagAndTheNextAttemptResumes) {
    const uint32_t sent = 10000;
    HttpTestServer::Resource cut{Body(), "\"v1\""};
    cut.cutAfter = sent;
    m_server.Serve("/map", cut);
    EXPECT_EQ(Download("/map"), CQorHttp::kResultShort);
    EXPECT_EQ(g_appEvents.back(),
              (std::pair<uint32_t, uint32_t>{CQorHttp::kAppEventFailed, CQorHttp::kResultShort}));
    EXPECT_EQ(m_dir.Read(kPartHost), Body().substr(0, sent));
    EXPECT_EQ(m_dir.Read(kEtagHost), TagFile("\"v1\""));
    EXPECT_FALSE(HostExists(kTargetHost));

    m_server.Serve("/map", {Body(), "\"v1\""});
    EXPECT_EQ(Download("/map"), CQorHttp::kResultSuccess);
    EXPECT_EQ(m_server.Requests().back().Header("range"), "bytes=10000-");
    EXPECT_EQ(m_dir.Read(kTargetHost), Body());
}

// A changed file is refused with 412; the part file goes whether or not the refusal names the new tag,
// so that the next attempt starts afresh instead of being refused again.
TEST_F(HttpDownloadConcurrent, ARefusedTagGivesUpThePartFile) {
    for (const char* newTag : {"\"v2\"", ""}) {
        SCOPED_TRACE(newTag);
        LeavePartFile(5000, "\"v1\"");
        m_server.Serve("/map", {Body(), newTag});
        EXPECT_EQ(Download("/map"), CQorHttp::kResultChanged);
        EXPECT_EQ(m_server.Requests().back().Header("if-match"), "\"v1\"");
        EXPECT_TRUE(LeftNothing());
    }
    EXPECT_EQ(g_appEvents.back(),
              (std::pair<uint32_t, uint32_t>{CQorHttp::kAppEventFailed, CQorHttp::kResultChanged}));
}

TEST_F(HttpDownloadConcurrent, CancellingGivesItsResultAndEventAndKeepsATaggedPartFile) {
    m_server.Serve("/map", {Body(), "\"v1\""});
    ProgressHandle progress("map download", &Report);
    g_reports.cancelAtFirstAdvance = true;
    EXPECT_EQ(Download("/map", &progress), CQorHttp::kResultCancelled);
    EXPECT_EQ(g_appEvents, (Events{{CQorHttp::kAppEventDataArrived, 0}, {CQorHttp::kAppEventCancelled, 0}}));
    // Only the first piece went in: it may be short of a whole chunk when the data came in smaller bits.
    std::string part = m_dir.Read(kPartHost);
    EXPECT_GT(part.size(), 0u);
    EXPECT_LE(part.size(), CQorHttp::kReadChunkBytes);
    EXPECT_EQ(part, Body().substr(0, part.size()));
    EXPECT_TRUE(HostExists(kEtagHost));
    EXPECT_FALSE(HostExists(kTargetHost));
}

// The screen holds the download paused while it asks whether to cancel, then cancels through its own
// handle on the same progress; the download, waiting on another thread, stops.
TEST_F(HttpDownloadConcurrent, APausedDownloadStopsWhenTheScreenCancelsTheSharedProgress) {
    m_server.Serve("/map", {Body(), "\"v1\""});
    ProgressHandle screen("map download");
    ASSERT_NE(screen.GetProgress(), nullptr);
    screen.GetProgress()->ResumeEvent().Reset();
    int32_t result = -1;
    std::thread worker([&] {
        ProgressHandle given("map download");
        result = Download("/map", &given);
    });
    EXPECT_EQ(platform::WaitForSingleObject(&g_dataArrived, kGenerousMs), platform::kWaitObject0);
    screen.Cancel();
    worker.join();

    EXPECT_EQ(result, CQorHttp::kResultCancelled);
    EXPECT_EQ(g_appEvents, (Events{{CQorHttp::kAppEventDataArrived, 0}, {CQorHttp::kAppEventCancelled, 0}}));
    EXPECT_TRUE(HostExists(kPartHost)) << "a tagged part file stays";
    EXPECT_EQ(m_dir.Read(kPartHost), "") << "nothing was written while paused";
    EXPECT_FALSE(HostExists(kTargetHost));
    EXPECT_TRUE(m_job->DoneEvent().IsSet());
}

// A download given no handle still has a progress of its own, which the owner can cancel.
TEST_F(HttpDownloadConcurrent, ADownloadWithoutAHandleIsCancelledThroughItsOwn) {
    m_server.Serve("/map", {Body(), ""});
    g_cancelAtDataArrival = m_job.get();
    EXPECT_EQ(Download("/map"), CQorHttp::kResultCancelled);
    EXPECT_EQ(g_appEvents.back(), (std::pair<uint32_t, uint32_t>{CQorHttp::kAppEventCancelled, 0}));
    EXPECT_FALSE(HostExists(kPartHost)) << "without a tag the part file goes";
    EXPECT_FALSE(HostExists(kTargetHost));
}

TEST_F(HttpDownloadConcurrent, AChunkedReplyWithoutALengthSucceeds) {
    HttpTestServer::Resource chunked{Body(), ""};
    chunked.chunked = true;
    m_server.Serve("/map", chunked);
    ProgressHandle progress("map download", &Report);
    EXPECT_EQ(Download("/map", &progress), CQorHttp::kResultSuccess);
    EXPECT_EQ(m_dir.Read(kTargetHost), Body());
    EXPECT_TRUE(g_reports.ranges.empty());
}

TEST_F(HttpDownloadConcurrent, TooLittleStorageFailsBeforeTheTransfer) {
    m_server.Serve("/map", {Body(), ""});
    g_storageAnswer = 0;
    ProgressHandle progress("map download", &Report);
    EXPECT_EQ(Download("/map", &progress), CQorHttp::kResultNoStorage);
    EXPECT_EQ(progress.GetPosition(), 0);
    EXPECT_TRUE(g_reports.ranges.empty());
    EXPECT_FALSE(HostExists(kPartHost));
    EXPECT_EQ(g_appEvents, (Events{{CQorHttp::kAppEventFailed, CQorHttp::kResultNoStorage}}));
}

TEST_F(HttpDownloadConcurrent, TheUtilityModulesStorageCheckFindsRoomForASmallFile) {
    CQorHttp::SetStorageCheck(nullptr);
    m_server.Serve("/map", {Body(), ""});
    EXPECT_EQ(Download("/map"), CQorHttp::kResultSuccess);
    EXPECT_EQ(m_dir.Read(kTargetHost), Body());
}

// A redirect's body is not the file; it must not be stored as the download.
TEST_F(HttpDownloadConcurrent, OnlyAnHttpOrHttpsAddressWithASuccessfulReplyIsFetched) {
    HttpTestServer::Resource moved{"moved", ""};
    moved.status = 301;
    m_server.Serve("/moved", moved);
    EXPECT_EQ(Download("/moved"), CQorHttp::kResultFailed);
    EXPECT_FALSE(HostExists(kTargetHost));

    CWideString url, target;
    url.Assign(u"ftp://127.0.0.1/map");
    target.Assign(kTarget);
    EXPECT_EQ(m_job->Download(url, target, nullptr), CQorHttp::kResultFailed);
    EXPECT_EQ(m_server.RequestCount(), 1u);

    // Nothing to do: the last result stays.
    EXPECT_EQ(m_job->Download(CWideString(), target, nullptr), CQorHttp::kResultFailed);
}

TEST_F(HttpDownloadConcurrent, FetchToMemoryReadsAtMostTheBuffer) {
    m_server.Serve("/map", {Body(), ""});
    std::vector<uint8_t> buffer(kBodyBytes + 10);
    CWideString url;
    url.AssignNarrow(m_server.Url("/map").c_str());
    ASSERT_EQ(m_job->FetchToMemory(url, buffer.data(), uint32_t(buffer.size()), 1), int32_t(kBodyBytes));
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + kBodyBytes), Body());
    EXPECT_EQ(m_job->FetchToMemory(url, buffer.data(), 100, 1), 100);

    url.AssignNarrow(m_server.Url("/missing").c_str());
    EXPECT_EQ(m_job->FetchToMemory(url, buffer.data(), uint32_t(buffer.size()), 1), 0);
    url.Assign(u"https://127.0.0.1/map");
    EXPECT_EQ(m_job->FetchToMemory(url, buffer.data(), uint32_t(buffer.size()), 1), -1);
}

} // namespace

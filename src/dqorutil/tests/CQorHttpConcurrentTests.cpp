// Downloads against the loopback test server (which answers on a thread of its own).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DeviceFixture.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CQorHttp.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/TimeHelpers.h"
#include "testsupport/HttpTestServer.h"

namespace {

using testsupport::HttpTestServer;

constexpr uint32_t kBodyBytes = 3 * CQorHttp::kReadChunkBytes + 123;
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

// Records what the download reports; can cancel at its first advance and report a rate measurement
// that started ten seconds ago.
class RecordingProgress final : public DownloadProgress {
public:
    void SetRange(int32_t range) override {
        ranges.push_back(range);
        position = 0;
    }
    void SetPosition(int32_t p) override {
        positions.push_back(p);
        position = p;
    }
    void Advance(int32_t amount) override {
        position += amount;
        if (cancelAtFirstAdvance) cancelled = true;
    }
    void UpdateEstimate() override {}
    void SetDetail(const CWideString& text) override {
        details.emplace_back(text.GetBuffer(), text.GetLength());
    }
    bool WaitIfPaused() override { return !cancelled; }
    bool IsCancelled() override { return cancelled; }
    void Cancel() override { cancelled = true; }
    void GetRateSample(int64_t* measureStart, int32_t* measureBase, int32_t* p) override {
        FileTime now{};
        FileTime_NowUtc(&now);
        *measureStart = now.Value() - 10 * kFileTimeTicksPerSecond;
        *measureBase = 0;
        *p = position;
    }

    bool cancelAtFirstAdvance = false;
    bool cancelled = false;
    int32_t position = 0;
    std::vector<int32_t> ranges, positions;
    std::vector<std::u16string> details;
};

std::vector<std::pair<uint32_t, uint32_t>> g_appEvents;
int32_t RecordAppEvent(uint32_t, CEventPayload* payload) {
    auto* event = static_cast<AppEventPayload*>(payload);
    EXPECT_EQ(payload->kind, kPayloadAppEvent);
    EXPECT_EQ(event->x, 0u);
    EXPECT_EQ(event->y, 0u);
    g_appEvents.emplace_back(event->code, event->param);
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
        ASSERT_TRUE(m_server.IsRunning());
        g_appEvents.clear();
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
        DeviceFixture::TearDown();
    }

    int32_t Download(const std::string& path, DownloadProgress* progress = nullptr) {
        CWideString url, target;
        url.AssignNarrow(m_server.Url(path).c_str());
        target.Assign(kTarget);
        return m_job->Download(url, target, progress);
    }
    // A part file of the body's first bytes, with a tag file when the tag is not empty.
    void LeavePartFile(uint32_t bytes, const std::string& tag) {
        m_dir.Write(kPartHost, Body().substr(0, bytes));
        if (!tag.empty()) m_dir.Write(kEtagHost, tag + "\r\n" + m_server.Url("/map") + "\r\n");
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
    RecordingProgress progress;
    EXPECT_EQ(Download("/map", &progress), CQorHttp::kResultSuccess);

    EXPECT_EQ(m_dir.Read(kTargetHost), Body());
    EXPECT_FALSE(HostExists(kPartHost));
    EXPECT_FALSE(HostExists(kEtagHost));
    EXPECT_EQ(g_appEvents, (Events{{CQorHttp::kAppEventDataArrived, 0}, {CQorHttp::kAppEventSucceeded, 0}}));
    EXPECT_EQ(progress.ranges, std::vector<int32_t>{int32_t(kBodyBytes)});
    EXPECT_EQ(progress.position, int32_t(kBodyBytes));
    // Ten seconds since the measurement started: a tenth of the bytes per second.
    ASSERT_FALSE(progress.details.empty());
    EXPECT_EQ(progress.details.back(), u"2469.90 B/s");
    EXPECT_TRUE(m_job->DoneEvent().IsSet());
    EXPECT_FALSE(m_job->IsTransferring());
    ASSERT_EQ(m_server.RequestCount(), 1u);
    EXPECT_EQ(m_server.Requests()[0].Header("user-agent"), "Trovela http getfile");
}

TEST_F(HttpDownloadConcurrent, APartFileWithoutItsTagIsDroppedAndTheDownloadStartsOver) {
    m_dir.Write(kPartHost, "stale bytes of some other version");
    m_server.Serve("/map", {Body(), "\"v1\""});
    EXPECT_EQ(Download("/map"), CQorHttp::kResultSuccess);
    EXPECT_EQ(m_dir.Read(kTargetHost), Body());
    ASSERT_EQ(m_server.RequestCount(), 1u);
    EXPECT_EQ(m_server.Requests()[0].Header("range"), "");
    EXPECT_EQ(m_server.Requests()[0].Header("if-match"), "");
}

TEST_F(HttpDownloadConcurrent, AKnownTagResumesWithRangeAndIfMatch) {
    const uint32_t kept = 5000;
    LeavePartFile(kept, "\"v1\"");
    m_server.Serve("/map", {Body(), "\"v1\""});
    RecordingProgress progress;
    EXPECT_EQ(Download("/map", &progress), CQorHttp::kResultSuccess);

    ASSERT_EQ(m_server.RequestCount(), 1u);
    EXPECT_EQ(m_server.Requests()[0].Header("range"), "bytes=5000-");
    EXPECT_EQ(m_server.Requests()[0].Header("if-match"), "\"v1\"");
    EXPECT_EQ(m_dir.Read(kTargetHost), Body());
    EXPECT_EQ(progress.ranges, std::vector<int32_t>{int32_t(kBodyBytes)});
    EXPECT_EQ(progress.positions, std::vector<int32_t>{int32_t(kept)});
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
    EXPECT_EQ(m_dir.Read(kEtagHost), "\"v1\"\r\n" + m_server.Url("/map") + "\r\n");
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
        EXPECT_FALSE(HostExists(kPartHost));
        EXPECT_FALSE(HostExists(kEtagHost));
        EXPECT_FALSE(HostExists(kTargetHost));
    }
    EXPECT_EQ(g_appEvents.back(),
              (std::pair<uint32_t, uint32_t>{CQorHttp::kAppEventFailed, CQorHttp::kResultChanged}));
}

TEST_F(HttpDownloadConcurrent, CancellingGivesItsResultAndEventAndKeepsATaggedPartFile) {
    m_server.Serve("/map", {Body(), "\"v1\""});
    RecordingProgress progress;
    progress.cancelAtFirstAdvance = true;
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

TEST_F(HttpDownloadConcurrent, AChunkedReplyWithoutALengthSucceeds) {
    HttpTestServer::Resource chunked{Body(), ""};
    chunked.chunked = true;
    m_server.Serve("/map", chunked);
    RecordingProgress progress;
    EXPECT_EQ(Download("/map", &progress), CQorHttp::kResultSuccess);
    EXPECT_EQ(m_dir.Read(kTargetHost), Body());
    EXPECT_TRUE(progress.ranges.empty());
}

TEST_F(HttpDownloadConcurrent, TooLittleStorageFailsBeforeTheTransfer) {
    m_server.Serve("/map", {Body(), ""});
    g_storageAnswer = 0;
    RecordingProgress progress;
    EXPECT_EQ(Download("/map", &progress), CQorHttp::kResultNoStorage);
    EXPECT_EQ(progress.position, 0);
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

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cstring>
#include <string>

#include "dqorutil/CHeap.h"
#include "dqorutil/CThread.h"

using platform::kWaitObject0;
using platform::WaitForSingleObject;

namespace {

constexpr uint32_t kGenerousMs = 10000;

std::atomic<int> g_deleted{0};

class CountingThread final : public CFunctionThread {
public:
    using CFunctionThread::CFunctionThread;
    ~CountingThread() override { ++g_deleted; }
};

uint32_t ReturnAtOnce(void*) {
    return 7;
}

// Starts a counting thread and keeps a reference to its platform handle, which outlives the object and
// tells when the thread has wholly finished.
CThread* MakeThread(CThread::ThreadFn fn, void* arg, bool deferred, platform::ThreadHandle** handle) {
    CThread* t = HeapNew<CountingThread>("CountingThread", fn, arg, CThread::kPriorityNormal,
                                         CThread::kDefaultStackBytes, deferred);
    t->Create();
    *handle = t->Handle();
    if (*handle) (*handle)->AddRef();
    return t;
}

} // namespace

TEST(CThreadConcurrent, ThreadReturningAtOnceIsDeletedExactlyOnceWhoeverLetsGoLast) {
    for (bool ownerWaits : {true, false}) {
        SCOPED_TRACE(ownerWaits);
        g_deleted = 0;
        platform::ThreadHandle* handle = nullptr;
        CThread* t = MakeThread(&ReturnAtOnce, nullptr, false, &handle);
        ASSERT_NE(handle, nullptr);
        if (ownerWaits) {
            // The thread has ended before the owner lets go: the owner's release deletes.
            ASSERT_EQ(WaitForSingleObject(&t->EndedEvent(), kGenerousMs), kWaitObject0);
            EXPECT_EQ(g_deleted.load(), 0);
        }
        CThread::StopAndRelease(t, ownerWaits, false, CThread::kNoTimeLimit);
        ASSERT_EQ(WaitForSingleObject(handle->Ended(), kGenerousMs), kWaitObject0);
        EXPECT_EQ(g_deleted.load(), 1);
        EXPECT_EQ(handle->ExitCode(), 7u);
        handle->Release();
    }
}

TEST(CThreadConcurrent, DeferredThreadNeverStartedTakesTheTimeOutPathWithoutRunning) {
    g_deleted = 0;
    std::atomic<bool> ran{false};
    auto fn = [](void* p) -> uint32_t {
        static_cast<std::atomic<bool>*>(p)->store(true);
        return 0;
    };
    platform::ThreadHandle* handle = nullptr;
    CThread* t = MakeThread(fn, &ran, true, &handle);
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(t->IsRunning()) << "parked on its start event";
    CThread::StopAndRelease(t, true, false, 20);
    ASSERT_EQ(WaitForSingleObject(handle->Ended(), kGenerousMs), kWaitObject0);
    EXPECT_FALSE(ran.load());
    EXPECT_EQ(g_deleted.load(), 1);
    handle->Release();
}

namespace {

std::atomic<int> g_notices{0};
void CountNotice(const char* name, const char*) {
    if (std::strcmp(name, "CountingThread") == 0) ++g_notices;
}

} // namespace

TEST(CThreadConcurrent, ThreadStillRunningAfterTheTimeOutIsReportedAndOutlivesItsOwner) {
    g_deleted = 0;
    g_notices = 0;
    CThread::SetNoticeSink(&CountNotice);
    platform::KernelEvent release(true, false);
    auto fn = [](void* p) -> uint32_t {
        WaitForSingleObject(static_cast<platform::KernelEvent*>(p), platform::kInfinite);
        return 0;
    };
    platform::ThreadHandle* handle = nullptr;
    CThread* t = MakeThread(fn, &release, false, &handle);
    ASSERT_EQ(WaitForSingleObject(&t->RunningEvent(), kGenerousMs), kWaitObject0);
    CThread::StopAndRelease(t, true, false, 20);
    EXPECT_EQ(g_notices.load(), 1);
    EXPECT_EQ(g_deleted.load(), 0) << "the thread still uses its object";
    release.Set();
    ASSERT_EQ(WaitForSingleObject(handle->Ended(), kGenerousMs), kWaitObject0);
    EXPECT_EQ(g_deleted.load(), 1);
    handle->Release();
    CThread::SetNoticeSink(nullptr);
}

TEST(CThreadConcurrent, StartThreadKeepsTheFullNameAndGivesTheOsAShortenedOne) {
    struct Seen {
        char osName[32] = {};
        uint32_t id = 0;
    } seen;
    auto fn = [](void* p) -> uint32_t {
        Seen* s = static_cast<Seen*>(p);
        pthread_getname_np(pthread_self(), s->osName, sizeof s->osName);
        s->id = platform::GetCurrentThreadId();
        return 0;
    };
    CThread* t = StartThread("POISetManager_UpdateSets", fn, &seen, 4, 8192);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->Handle(), nullptr);
    ASSERT_EQ(WaitForSingleObject(&t->EndedEvent(), kGenerousMs), kWaitObject0);
    EXPECT_STREQ(t->Name(), "POISetManager_UpdateSets");
    EXPECT_STREQ(seen.osName, "POISetManager_U");
    EXPECT_EQ(t->ThreadId(), seen.id);
    EXPECT_EQ(t->PriorityClass(), CThread::kPriorityNormal);
    EXPECT_FALSE(t->DeferredStart());
    CThread::StopAndRelease(t, true, false, CThread::kNoTimeLimit);
}

TEST(ThreadName, CutToWhatTheOsKeepsWithoutSplittingACharacter) {
    struct Case {
        const char* name;
        const char* os;
    } cases[] = {
        {"CLogMgr", "CLogMgr"},
        {"ThreadPowerMonitor", "ThreadPowerMoni"},
        {"", ""},
        // 14 ASCII bytes then a two-byte character that would straddle the limit.
        {"ABCDEFGHIJKLMN\xC3\xA9X", "ABCDEFGHIJKLMN"},
    };
    for (const Case& c : cases) {
        char out[platform::kMaxOsThreadNameBytes + 1];
        platform::OsThreadName(c.name, out);
        EXPECT_STREQ(out, c.os) << c.name;
    }
    EXPECT_GE(platform::EffectiveStackBytes(CThread::kDefaultStackBytes), platform::kMinThreadStackBytes);
    EXPECT_GE(platform::EffectiveStackBytes(size_t(4) << 20), size_t(4) << 20);
}

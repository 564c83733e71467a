#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "dqorutil/NamedEvent.h"
#include "dqorutil/NamedSharedMemory.h"

namespace {

constexpr uint32_t kGenerousMs = 10000;
constexpr uint32_t kRegionBytes = 255;

std::string Unique(const char* what) {
    return std::string(what) + "-" + std::to_string(getpid());
}

// Child exit codes, one per step that can fail there.
enum ChildResult {
    kChildOk = 0,
    kChildNoRegion,
    kChildNoSignal,
    kChildMutexNotHeld,
    kChildWrongText,
    kChildNoLock
};

int RunChild(const std::string& region, const std::string& mutexName, const std::string& eventName) {
    NamedSharedMemory shared(region.c_str(), mutexName.c_str(), kRegionBytes, 0);
    NamedEvent opened(1, (eventName + "-opened").c_str());
    NamedEvent locked(1, (eventName + "-locked").c_str());
    NamedEvent written(1, eventName.c_str());
    if (shared.View() == nullptr || written.Handle() == nullptr) return kChildNoRegion;
    opened.Set();
    if (locked.Wait(kGenerousMs) != platform::kWaitObject0) return kChildNoSignal;
    // The parent holds the region's mutex until it has seen our answer.
    if (shared.Lock(0)) return kChildMutexNotHeld;
    char* text = static_cast<char*>(shared.View());
    if (std::strcmp(text, "from parent") != 0) return kChildWrongText;
    std::strcpy(text + 64, "from child");
    written.Set();
    if (!shared.Lock(kGenerousMs)) return kChildNoLock;
    shared.Unlock();
    return kChildOk;
}

} // namespace

TEST(NamedSharedMemory, RegionMutexAndEventAreSharedWithASecondProcess) {
    const std::string region = Unique("ZuzivurUdov_SharedMem");
    const std::string mutexName = region + " Mutex";
    const std::string eventName = Unique("SharedMemNotifier");

    NamedSharedMemory shared(region.c_str(), mutexName.c_str(), kRegionBytes, 0);
    ASSERT_NE(shared.View(), nullptr);
    EXPECT_EQ(shared.Size(), kRegionBytes);
    NamedEvent opened(1, (eventName + "-opened").c_str());
    NamedEvent locked(1, (eventName + "-locked").c_str());
    NamedEvent written(1, eventName.c_str());
    ASSERT_NE(written.Handle(), nullptr);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(RunChild(region, mutexName, eventName));

    // Opening takes the mutex, so the child opens before the parent holds it.
    EXPECT_EQ(opened.Wait(kGenerousMs), platform::kWaitObject0);
    ASSERT_EQ(shared.Lock(), 1);
    std::strcpy(static_cast<char*>(shared.View()), "from parent");
    locked.Set();

    EXPECT_EQ(written.Wait(kGenerousMs), platform::kWaitObject0);
    EXPECT_STREQ(static_cast<char*>(shared.View()) + 64, "from child");
    shared.Unlock();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kChildOk);
}

TEST(NamedSharedMemory, WithoutAMutexNameTheRegionGetsAnUnnamedMutex) {
    const std::string region = Unique("SdkSharedMem");
    NamedSharedMemory shared(region.c_str(), nullptr, 4, 0);
    ASSERT_NE(shared.View(), nullptr);
    ASSERT_NE(shared.Mutex(), nullptr);
    EXPECT_EQ(shared.Lock(0), 1);
    shared.Unlock();
    NamedEvent unnamed(0, "");
    ASSERT_NE(unnamed.Handle(), nullptr);
    EXPECT_EQ(unnamed.Wait(0), platform::kWaitTimeout);
}

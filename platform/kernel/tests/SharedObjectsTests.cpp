#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "platform/kernel/SharedObjects.h"
#include "platform/kernel/WaitObjects.h"

using namespace platform;

namespace {

constexpr uint32_t kGenerousMs = 10000;

// Names unique to this test process, so parallel runs never meet.
std::string Unique(const char* what) {
    return std::string("test-") + std::to_string(getpid()) + "-" + what;
}

bool SystemObjectExists(const char* kind, const std::string& name) {
    char path[300];
    if (!SharedObjectName(kind, name.c_str(), path, sizeof path)) return false;
    int fd = shm_open(path, O_RDONLY, 0);
    if (fd < 0) return false;
    close(fd);
    return true;
}

} // namespace

TEST(SharedObjectName, CallerNamesStayOneEscapedComponent) {
    struct Case {
        const char* name;
        const char* suffix;
    } cases[] = {
        {"SharedMemNotifier", "SharedMemNotifier"},
        {"ZuzivurUdov_SharedMem Mutex", "ZuzivurUdov_SharedMem%20Mutex"},
        {"../../etc/passwd", "..%2F..%2Fetc%2Fpasswd"},
        {"a%2Fb", "a%252Fb"}, // cannot pass for the escaped form of "a/b"
    };
    for (const Case& c : cases) {
        char out[300];
        ASSERT_TRUE(SharedObjectName("mem", c.name, out, sizeof out)) << c.name;
        EXPECT_EQ(std::strchr(out + 1, '/'), nullptr) << out;
        std::string s(out);
        ASSERT_GE(s.size(), std::strlen(c.suffix));
        EXPECT_EQ(s.substr(s.size() - std::strlen(c.suffix)), c.suffix);
    }
    char out[300];
    EXPECT_FALSE(SharedObjectName("mem", std::string(kMaxSharedNameBytes + 1, 'x').c_str(), out, sizeof out));
    EXPECT_EQ(SharedMemory::Open(std::string(kMaxSharedNameBytes + 1, 'x').c_str(), 16), nullptr);
}

TEST(SharedMemory, LastCloseRemovesTheNameAndARegionOpenToOthersIsRefused) {
    const std::string name = Unique("mem");
    SharedMemory* a = SharedMemory::Open(name.c_str(), 64);
    ASSERT_NE(a, nullptr);
    SharedMemory* b = SharedMemory::Open(name.c_str(), 64);
    ASSERT_NE(b, nullptr);
    std::memcpy(a->View(), "shared", 7);
    EXPECT_STREQ(static_cast<char*>(b->View()), "shared");
    EXPECT_EQ(SharedMemory::Open(name.c_str(), 4096), nullptr) << "larger than the existing region";
    delete a;
    EXPECT_TRUE(SystemObjectExists("mem", name));
    delete b;
    EXPECT_FALSE(SystemObjectExists("mem", name));

    // Someone prepared the name with a mode that lets others write it: never trust such a region.
    char path[300];
    ASSERT_TRUE(SharedObjectName("mem", name.c_str(), path, sizeof path));
    int fd = shm_open(path, O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fchmod(fd, 0666), 0);
    ASSERT_EQ(ftruncate(fd, 4096), 0);
    EXPECT_EQ(SharedMemory::Open(name.c_str(), 64), nullptr);
    close(fd);
    shm_unlink(path);
}

TEST(SharedEvent, UnnamedEventsAreSeparateObjects) {
    SharedEvent* a = SharedEvent::Create(true, "");
    SharedEvent* b = SharedEvent::Create(true, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    a->Set();
    EXPECT_EQ(a->Wait(0), kWaitObject0);
    EXPECT_EQ(a->Wait(0), kWaitObject0) << "manual reset stays set";
    EXPECT_EQ(b->Wait(0), kWaitTimeout);
    delete a;
    delete b;

    SharedEvent* automatic = SharedEvent::Create(false, nullptr);
    ASSERT_NE(automatic, nullptr);
    automatic->Set();
    EXPECT_EQ(automatic->Wait(0), kWaitObject0);
    EXPECT_EQ(automatic->Wait(10), kWaitTimeout);
    delete automatic;
}

// Waiters in other processes that die while they wait (a killed client, a test process that ends with a
// thread waiting) leave nothing behind that holds a later set or wait; a waiter in another process
// wakes on a set of this one.
TEST(SharedEvent, ConcurrentWaitersKilledWhileWaitingHoldNothingUp) {
    for (bool manual : {false, true}) {
        const std::string name = Unique(manual ? "manual-event" : "auto-event");
        SharedEvent* ours = SharedEvent::Create(manual, name.c_str());
        SharedEvent* theirs = SharedEvent::Create(manual, name.c_str());
        ASSERT_NE(ours, nullptr);
        ASSERT_NE(theirs, nullptr);
        auto startWaiter = [&](int* ready) {
            int fds[2];
            EXPECT_EQ(pipe(fds), 0);
            pid_t child = fork();
            if (child == 0) {
                close(fds[0]);
                char c = 1;
                if (write(fds[1], &c, 1) != 1) _exit(2);
                _exit(theirs->Wait(kGenerousMs) == kWaitObject0 ? 0 : 1);
            }
            close(fds[1]);
            *ready = fds[0];
            return child;
        };
        // Asleep in the wait: the child said it is about to wait and the kernel shows it sleeping.
        auto waitAsleep = [](pid_t child, int ready) {
            char c = 0;
            EXPECT_EQ(read(ready, &c, 1), 1);
            close(ready);
            for (int i = 0; i < 10000; ++i) {
                char path[64];
                std::snprintf(path, sizeof path, "/proc/%d/stat", int(child));
                FILE* f = std::fopen(path, "r");
                char state = 0;
                if (f != nullptr) {
                    if (std::fscanf(f, "%*d %*s %c", &state) != 1) state = 0;
                    std::fclose(f);
                }
                if (state == 'S') return;
                usleep(1000);
            }
        };
        for (int round = 0; round < 3; ++round) {
            int ready = -1;
            pid_t child = startWaiter(&ready);
            ASSERT_GT(child, 0);
            waitAsleep(child, ready);
            kill(child, SIGKILL);
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
        }
        std::promise<uint32_t> done;
        std::future<uint32_t> answer = done.get_future();
        std::thread setter([&] {
            for (int i = 0; i < 4; ++i) {
                ours->Set();
                ours->Reset();
            }
            ours->Set();
            done.set_value(ours->Wait(kGenerousMs));
        });
        if (answer.wait_for(std::chrono::milliseconds(kGenerousMs)) != std::future_status::ready) {
            setter.detach();
            FAIL() << "a set or a wait is held up by the dead waiters";
        }
        setter.join();
        EXPECT_EQ(answer.get(), kWaitObject0);
        ours->Reset();

        int ready = -1;
        pid_t child = startWaiter(&ready);
        ASSERT_GT(child, 0);
        waitAsleep(child, ready);
        ours->Set();
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the other process's waiter woke on the set";
        delete theirs;
        delete ours;
        char path[300];
        ASSERT_TRUE(SharedObjectName(SharedEvent::kKind, name.c_str(), path, sizeof path));
        shm_unlink(path);
    }
}

TEST(SharedMutex, OwnerDyingWhileHoldingItIsReportedToTheNextOwner) {
    const std::string name = Unique("mutex");
    SharedMutex* m = SharedMutex::Create(name.c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->Release()) << "not owned";
    // The other process's handle is opened by name before the fork: a forked child of a process with
    // threads may only make calls that take no lock another thread could have held, so it allocates
    // nothing and opens nothing.
    SharedMutex* theirs = SharedMutex::Create(name.c_str());
    ASSERT_NE(theirs, nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(theirs->Wait(kGenerousMs) == kWaitObject0 ? 0 : 1); // dies holding it
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(m->Wait(kGenerousMs), kWaitAbandoned0);
    EXPECT_EQ(m->Wait(0), kWaitObject0) << "re-entrant for its owner";
    EXPECT_TRUE(m->Release());
    EXPECT_TRUE(m->Release());
    delete theirs;
    delete m;
    // The child never closed its handle; the name is removed by hand here.
    char path[300];
    ASSERT_TRUE(SharedObjectName("mutex", name.c_str(), path, sizeof path));
    shm_unlink(path);
}

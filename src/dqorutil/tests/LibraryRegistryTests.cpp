#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "dqorutil/DQorUtil.h"
#include "dqorutil/LibraryRegistry.h"
#include "dqorutil/MessageBoxHandler.h"

namespace {

const char* StubFolder() {
    return TROVELA_STUB_LIBRARY_DIR;
}

// Passes every call to the system's loader and counts what reached it.
class CountingLoader final : public platform::LibraryLoader {
public:
    platform::LibraryHandle Load(const char16_t* key) override {
        ++loads;
        return platform::SystemLibraryLoader().Load(key);
    }
    void* FindEntry(platform::LibraryHandle library, const char* entry) override {
        return platform::SystemLibraryLoader().FindEntry(library, entry);
    }
    bool Unload(platform::LibraryHandle library) override {
        ++unloads;
        return platform::SystemLibraryLoader().Unload(library);
    }

    std::atomic<int> loads{0};
    std::atomic<int> unloads{0};
};

class RecordingBox final : public MessageBoxHandler {
public:
    int Show(const char16_t* text, const char* title, uint32_t type) override {
        texts.emplace_back(text);
        titles.emplace_back(title);
        types.push_back(type);
        return kAnswerOk;
    }
    void PostQuit(int) override {}

    std::vector<std::u16string> texts;
    std::vector<std::string> titles;
    std::vector<uint32_t> types;
};

class LibraryRegistryTest : public testing::Test {
protected:
    void SetUp() override {
        platform::SetLibraryFolderSource(&StubFolder);
        platform::SetLibraryLoader(&loader);
        SetMessageBoxHandler(&box);
    }
    void TearDown() override {
        SetMessageBoxHandler(nullptr);
        platform::SetLibraryLoader(nullptr);
        platform::SetLibraryFolderSource(nullptr);
    }

    CountingLoader loader;
    RecordingBox box;
};

constexpr uint32_t kQuiet = 0;
constexpr uint32_t kReport = LibraryRegistry::kReportFailure;
constexpr uint32_t kRemember = LibraryRegistry::kRememberFailure;

} // namespace

TEST_F(LibraryRegistryTest, LoadsANameOnceWhateverItsCase) {
    LibraryRegistry registry;
    platform::LibraryHandle first = registry.LoadModule("StubPlain", kRemember);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(registry.LoadModule("STUBPLAIN", kQuiet), first);
    platform::LibraryHandle viaEntry = nullptr;
    auto answer = reinterpret_cast<int (*)()>(
        registry.LoadModuleOrReport("stubplain", "stubplain_answer", kQuiet, &viaEntry));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(viaEntry, first);
    EXPECT_EQ(loader.loads, 1);
    EXPECT_EQ(registry.Count(), 1u);
    EXPECT_TRUE(box.texts.empty());
}

TEST_F(LibraryRegistryTest, ARememberedFailureIsNotRetried) {
    LibraryRegistry registry;
    EXPECT_EQ(registry.LoadModule("absent", kRemember), nullptr);
    EXPECT_EQ(registry.LoadModule("ABSENT", kRemember | kReport), nullptr) << "answered from the record";
    EXPECT_EQ(loader.loads, 1);
    EXPECT_TRUE(box.texts.empty()) << "a remembered failure is not reported again";

    EXPECT_EQ(registry.LoadModule("missing", kQuiet), nullptr);
    EXPECT_EQ(registry.LoadModule("missing", kQuiet), nullptr);
    EXPECT_EQ(loader.loads, 3) << "without the flag every request tries again";
    EXPECT_EQ(registry.Count(), 1u);
}

TEST_F(LibraryRegistryTest, ReportsAMissingLibraryOrEntryPointOnceWhenAsked) {
    LibraryRegistry registry;
    platform::LibraryHandle handle = &registry;
    EXPECT_EQ(registry.LoadModuleOrReport("absent", "SmsOpen", kReport, &handle), nullptr);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(registry.LoadModuleOrReport("stubplain", "SmsOpen", kReport, &handle), nullptr);
    EXPECT_NE(handle, nullptr);
    EXPECT_EQ(registry.LoadModuleOrReport("stubplain", "SmsOpen", kQuiet, &handle), nullptr);
    ReportMissingLibrary(nullptr, nullptr, kReport);

    const std::vector<std::u16string> expected = {u"Could not locate absent",
                                                  u"Missing entry point \"SmsOpen\" in library stubplain",
                                                  u"Internal Error"};
    EXPECT_EQ(box.texts, expected);
    EXPECT_EQ(box.titles, std::vector<std::string>(3, "Fatal Error"));
    EXPECT_EQ(box.types, std::vector<uint32_t>(3, DQorUtil::kMessageStop));
}

TEST_F(LibraryRegistryTest, UnloadingRunsTheCleanupEntryPointsThatExist) {
    int cleanups = 0;
    {
        LibraryRegistry registry;
        auto setCounter = reinterpret_cast<void (*)(int*)>(
            registry.LoadModuleOrReport("stubcleanup", "stubcleanup_set_counter", kQuiet, nullptr));
        ASSERT_NE(setCounter, nullptr);
        setCounter(&cleanups);
        ASSERT_NE(registry.LoadModule("stubplain", kQuiet), nullptr);
        EXPECT_EQ(registry.LoadModule("absent", kRemember), nullptr);
    }
    EXPECT_EQ(cleanups, 1);
    EXPECT_EQ(loader.unloads, 2) << "the remembered failure has nothing to unload";
}

TEST_F(LibraryRegistryTest, AFailureThatEndsTheProgramEndsItAsAFailure) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    LibraryRegistry registry;
    EXPECT_EXIT(registry.LoadModule("absent", LibraryRegistry::kExitOnFailure), testing::ExitedWithCode(1),
                "");
    EXPECT_NE(registry.LoadModule("stubplain", LibraryRegistry::kExitOnFailure), nullptr)
        << "a library that loads ends nothing";
}

TEST_F(LibraryRegistryTest, TheModuleRegistryServesTheFreeFunctions) {
    platform::LibraryHandle handle = LoadModule("stubplain", kQuiet);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(LoadModule("StubPlain", kQuiet), handle);
    EXPECT_EQ(LoadModuleOrReport("absent", "x", kReport), nullptr);
    EXPECT_EQ(box.texts, std::vector<std::u16string>{u"Could not locate absent"});
}

TEST_F(LibraryRegistryTest, ConcurrentRequestsLoadOnce) {
    LibraryRegistry registry;
    constexpr int kThreads = 4;
    std::vector<platform::LibraryHandle> handles(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(
            [&, i] { handles[i] = registry.LoadModule(i % 2 ? "stubplain" : "STUBPLAIN", kQuiet); });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(loader.loads, 1);
    for (platform::LibraryHandle h : handles)
        EXPECT_EQ(h, handles[0]);
    EXPECT_NE(handles[0], nullptr);
}

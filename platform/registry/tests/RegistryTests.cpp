#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/kernel/WaitObjects.h"
#include "platform/registry/Registry.h"
#include "testsupport/TempDir.h"

using namespace platform::registry;

namespace {

constexpr const char* kPhoneKey = "System\\State\\Phone";

class RegistryFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(UseFile(m_dir.File("registry"))); }
    testsupport::TempDir m_dir;
};

// Collects what the notification thread reports.
struct Recorder {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int64_t> seen; // the dword, or -1 for a deleted value

    static void OnChange(void* context, const Value* value) {
        auto* r = static_cast<Recorder*>(context);
        std::lock_guard<std::mutex> guard(r->lock);
        r->seen.push_back(value ? int64_t(value->dword) : -1);
        r->changed.notify_all();
    }
    bool WaitFor(size_t n) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return seen.size() >= n; });
    }
};

} // namespace

TEST_F(RegistryFile, ValuesPersistAndIgnoreCase) {
    EXPECT_FALSE(GetDword(kLocalMachine, kPhoneKey, "Status", nullptr));
    ASSERT_TRUE(SetDword(kLocalMachine, kPhoneKey, "Status", 0x10000));
    ASSERT_TRUE(SetString(kLocalMachine, "Software/Trovela/", "Install Dir", "\\Program Files\\\"x\"\nline"));
    uint32_t status = 0;
    EXPECT_TRUE(GetDword(kLocalMachine, "system\\STATE\\phone", "STATUS", &status));
    EXPECT_EQ(status, 0x10000u);
    std::string text;
    EXPECT_FALSE(GetString(kLocalMachine, kPhoneKey, "Status", &text)); // wrong type
    EXPECT_FALSE(GetDword(kCurrentUser, kPhoneKey, "Status", &status));

    // Another file, then back: everything was written through.
    ASSERT_TRUE(UseFile(m_dir.File("other")));
    EXPECT_FALSE(KeyExists(kLocalMachine, kPhoneKey));
    ASSERT_TRUE(UseFile(m_dir.File("registry")));
    EXPECT_TRUE(GetString(kLocalMachine, "Software\\Trovela", "install dir", &text));
    EXPECT_EQ(text, "\\Program Files\\\"x\"\nline");
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("registry.tmp")));
}

TEST_F(RegistryFile, DeletingValuesAndKeyTrees) {
    SetDword(kLocalMachine, "A\\B", "one", 1);
    SetDword(kLocalMachine, "A\\B\\C", "two", 2);
    SetDword(kLocalMachine, "AB", "three", 3);
    SetDword(kLocalMachine, "A\\B", "four", 4);
    EXPECT_EQ(ValueNames(kLocalMachine, "a\\b"), (std::vector<std::string>{"one", "four"}));
    EXPECT_TRUE(DeleteValue(kLocalMachine, "A\\B", "ONE"));
    EXPECT_FALSE(DeleteValue(kLocalMachine, "A\\B", "one"));
    EXPECT_TRUE(DeleteKey(kLocalMachine, "a\\b"));
    EXPECT_FALSE(KeyExists(kLocalMachine, "A\\B\\C"));
    EXPECT_TRUE(KeyExists(kLocalMachine, "AB"));
    EXPECT_FALSE(DeleteKey(kLocalMachine, "A\\B"));
}

TEST_F(RegistryFile, HandWrittenFilesAreReadLeniently) {
    m_dir.Write("hand", "; comment\r\n"
                        "[HKLM\\System\\State\\Phone]\r\n"
                        "\"Status\"=dword:20010000\r\n"
                        "\"Bad\"=dword:xyz\n"
                        "\"Unclosed=\"text\n"
                        "junk line\n"
                        "[HKXX\\Nowhere]\n"
                        "\"Lost\"=dword:1\n"
                        "[HKCU\\Settings]\n"
                        "\"Name\"=\"caf\xc3\xa9\"\n");
    ASSERT_TRUE(UseFile(m_dir.File("hand")));
    uint32_t status = 0;
    EXPECT_TRUE(GetDword(kLocalMachine, kPhoneKey, "Status", &status));
    EXPECT_EQ(status, 0x20010000u);
    EXPECT_FALSE(GetValue(kLocalMachine, kPhoneKey, "Bad", nullptr));
    std::string name;
    EXPECT_TRUE(GetString(kCurrentUser, "Settings", "Name", &name));
    EXPECT_EQ(name, "caf\xc3\xa9");
    EXPECT_EQ(ParseText(FormatText()), 2);
}

TEST_F(RegistryFile, ConcurrentNotificationsFollowChangesUntilClosed) {
    Recorder recorder;
    NotificationHandle h = NotifyChange(kLocalMachine, kPhoneKey, "Status", &Recorder::OnChange, &recorder);
    ASSERT_NE(h, 0u);
    SetDword(kLocalMachine, kPhoneKey, "Other", 9); // another value: not reported
    SetDword(kLocalMachine, "SYSTEM\\state\\phone", "status", 1);
    SetDword(kLocalMachine, kPhoneKey, "Status", 2);
    DeleteValue(kLocalMachine, kPhoneKey, "Status");
    ASSERT_TRUE(recorder.WaitFor(3));
    EXPECT_TRUE(CloseNotification(h));
    SetDword(kLocalMachine, kPhoneKey, "Status", 3);
    EXPECT_FALSE(CloseNotification(h));
    std::lock_guard<std::mutex> guard(recorder.lock);
    EXPECT_EQ(recorder.seen, (std::vector<int64_t>{1, 2, -1}));
    EXPECT_EQ(NotifyChange(kLocalMachine, kPhoneKey, "Status", nullptr, nullptr), 0u);
}

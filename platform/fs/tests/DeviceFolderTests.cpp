/*
 * Exercises DeviceFolder on a real directory tree whose root folder is installed as the device
 * root. Each test opens a folder from a device path and a relative part, works on names inside it,
 * then inspects the host file system to see what was really created, replaced or left alone. The
 * device root is global state, so the fixture sets it before each test and clears it afterwards.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/fs/DeviceFiles.h"
#include "platform/fs/DeviceFolder.h"
#include "testsupport/TempDir.h"

using platform::fs::DeviceFolder;

namespace {

class DeviceFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::fs::SetDeviceRoot(m_dir.Path() + "/root");
        m_dir.Write("root/Data/a/keep", "x");
        m_dir.Write("outside/victim", "keep");
        m_dir.Write("root/Data/file", "f");
        // The refusals below of "link" mean something only while the link is really there.
        ASSERT_EQ(symlink(m_dir.File("outside").c_str(), m_dir.File("root/Data/link").c_str()), 0);
        ASSERT_TRUE(std::filesystem::is_symlink(m_dir.File("root/Data/link")));
    }
    void TearDown() override { platform::fs::SetDeviceRoot(""); }
    // symlink_status does not follow a link at the end of the path, so even a dangling link counts
    // as existing.
    bool HostExists(const std::string& rel) const {
        std::error_code ec;
        return std::filesystem::symlink_status(m_dir.File(rel), ec).type() !=
               std::filesystem::file_type::not_found;
    }

    testsupport::TempDir m_dir;
};

} // namespace

TEST_F(DeviceFolderTest, EntersOnlyPlainFoldersBelowTheStart) {
    const char* refused[] = {"..", "a/../..", "a//b",     "/a",   "a/",
                             ".",  "link",    "LINK/sub", "file", "file/sub"};
    for (const char* relative : refused) {
        DeviceFolder folder;
        EXPECT_FALSE(folder.Open("\\data", relative)) << relative;
    }
    // Open creates missing folders, so a walk that followed "LINK/sub" would have left this one
    // behind.
    EXPECT_FALSE(HostExists("outside/sub"));
    EXPECT_TRUE(std::filesystem::is_symlink(m_dir.File("root/Data/link"))) << "left as it was";
    DeviceFolder above;
    EXPECT_FALSE(above.Open("\\..\\outside", "")) << "the start is a device path too";

    DeviceFolder folder;
    // "\DATA" finds Data, "A" finds a, and both separators split the path; new and deeper are
    // missing and get created.
    ASSERT_TRUE(folder.Open("\\DATA", "A\\new/deeper"));
    EXPECT_TRUE(HostExists("root/Data/a/new/deeper")) << "an existing folder is found ignoring case";
    EXPECT_FALSE(HostExists("root/Data/A"));
}

TEST_F(DeviceFolderTest, CreatesOnlyNewFilesAndReplacesLinksThemselves) {
    DeviceFolder folder;
    ASSERT_TRUE(folder.Open("Data", ""));
    // The link leads to a real file outside the root, so following it would show as a changed
    // victim.
    ASSERT_EQ(symlink(m_dir.File("outside/victim").c_str(), m_dir.File("root/Data/leaf").c_str()), 0);
    EXPECT_EQ(folder.CreateNewFile("leaf"), nullptr) << "a link at the name";
    EXPECT_EQ(folder.CreateNewFile("file"), nullptr) << "an existing file";
    EXPECT_EQ(folder.CreateNewFile("a/inner"), nullptr) << "one name, no path";
    EXPECT_EQ(folder.MatchName("FILE"), "file");
    EXPECT_EQ(folder.MatchName("none"), "none");

    FILE* f = folder.CreateNewFile("leaf.tmp");
    ASSERT_NE(f, nullptr);
    std::fputs("new", f);
    std::fclose(f);
    EXPECT_TRUE(folder.Replace("leaf.tmp", "leaf"));
    EXPECT_EQ(m_dir.Read("root/Data/leaf"), "new");
    EXPECT_EQ(m_dir.Read("outside/victim"), "keep");
    EXPECT_FALSE(folder.Remove("a")) << "never a folder";
    EXPECT_TRUE(folder.Remove("leaf"));
    EXPECT_FALSE(HostExists("root/Data/leaf"));
}

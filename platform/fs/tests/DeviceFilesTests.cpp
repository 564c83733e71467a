#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/fs/DeviceFiles.h"
#include "platform/fs/NameFolding.h"
#include "platform/shell/SpecialFolders.h"
#include "testsupport/TempDir.h"

using namespace platform::fs;

namespace {

class DeviceFiles : public ::testing::Test {
protected:
    void SetUp() override {
        SetDeviceRoot(m_dir.Path() + "/root");
        std::filesystem::create_directories(m_dir.Path() + "/root");
    }
    void TearDown() override {
        SetDeviceRoot("");
        SetStorageCards({});
    }
    std::string Host(const std::string& rel) const { return m_dir.Path() + "/root/" + rel; }
    std::string ReadDevice(const char* path) {
        FILE* f = OpenStream(path, "rb");
        if (f == nullptr) return "<none>";
        std::string s;
        int c;
        while ((c = std::fgetc(f)) != EOF)
            s += char(c);
        std::fclose(f);
        return s;
    }
    testsupport::TempDir m_dir;
};

std::vector<std::string> Names(const char* pattern) {
    std::vector<FindEntry> entries;
    EXPECT_EQ(FindFiles(pattern, &entries), kFindOk) << pattern;
    std::vector<std::string> names;
    for (const FindEntry& e : entries)
        names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST_F(DeviceFiles, BothSeparatorsAndAnyLetterCaseReachTheSameFile) {
    m_dir.Write("root/Trovela/Saves/Trip.TRP", "trip");
    EXPECT_EQ(ReadDevice("\\Trovela\\Saves\\Trip.TRP"), "trip");
    EXPECT_EQ(ReadDevice("/trovela/saves/trip.trp"), "trip");
    EXPECT_EQ(ReadDevice("TROVELA\\saves/TRIP.trp"), "trip");
    EXPECT_EQ(ReadDevice("\\trovela\\saves\\other.trp"), "<none>");

    // Writing under a folder of another case lands in the existing folder.
    FILE* f = OpenStream("\\TROVELA\\saves\\New.trp", "wbc");
    ASSERT_NE(f, nullptr);
    std::fputs("new", f);
    EXPECT_EQ(FlushStream(f, true), 0);
    std::fclose(f);
    EXPECT_EQ(m_dir.Read("root/Trovela/Saves/New.trp"), "new");
}

int FailingSync(int) {
    errno = EIO;
    return -1;
}

// Data the storage may not hold is never reported as committed.
TEST_F(DeviceFiles, AFailedCommitFailsTheFlush) {
    FILE* f = OpenStream("\\committed.bin", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("data", f);
    SetSyncFunction(FailingSync);
    EXPECT_EQ(FlushStream(f, true), -1);
    EXPECT_EQ(FlushStream(f, false), 0) << "a flush without commit asks no sync";
    SetSyncFunction(nullptr);
    EXPECT_EQ(FlushStream(f, true), 0);
    std::fclose(f);
}

TEST_F(DeviceFiles, DotDotStaysInsideTheDeviceRoot) {
    m_dir.Write("secret.txt", "outside");
    m_dir.Write("root/a/inside.txt", "inside");
    EXPECT_EQ(ReadDevice("\\..\\secret.txt"), "<none>");
    EXPECT_EQ(ReadDevice("a\\..\\..\\secret.txt"), "<none>");
    EXPECT_EQ(ReadDevice("a/./b/../inside.txt"), "inside");
    std::string host;
    EXPECT_FALSE(ToHostPath("..", &host));
    EXPECT_EQ(OpenStream("../../secret.txt", "wb"), nullptr);
    EXPECT_FALSE(DeleteFile("\\..\\secret.txt"));
    EXPECT_EQ(m_dir.Read("secret.txt"), "outside");
    ASSERT_TRUE(ToHostPath("C:\\a\\inside.txt", &host));
    EXPECT_EQ(host, Host("a/inside.txt"));
}

TEST_F(DeviceFiles, AttributesCardsAndLinks) {
    m_dir.Write("root/file.bin", "12345");
    std::filesystem::create_directories(Host("Storage Card"));
    std::filesystem::create_directories(Host("Plain"));
    SetStorageCards({"storage card"});
    EXPECT_EQ(GetAttributes("\\Storage Card"), kAttrDirectory | kAttrTemporary);
    EXPECT_EQ(GetAttributes("\\Plain"), kAttrDirectory);
    EXPECT_EQ(GetAttributes("\\missing"), kInvalidAttributes);
    FileInfo info;
    ASSERT_TRUE(GetFileInfo("file.bin", &info));
    EXPECT_EQ(info.attributes, kAttrNormal);
    EXPECT_EQ(info.size, 5u);
    EXPECT_GT(info.lastWrite, 0);

    ASSERT_TRUE(SetAttributes("file.bin", kAttrReadOnly));
    EXPECT_EQ(GetAttributes("file.bin"), kAttrReadOnly);
    EXPECT_FALSE(DeleteFile("file.bin"));
    ASSERT_TRUE(SetAttributes("file.bin", kAttrNormal));
    EXPECT_TRUE(DeleteFile("file.bin"));

    // A listing reports a link as itself; its target's attributes are never changed through it.
    m_dir.Write("target.txt", "t");
    ASSERT_EQ(symlink((m_dir.Path() + "/target.txt").c_str(), Host("link").c_str()), 0);
    EXPECT_EQ(GetAttributes("link"), kAttrNormal);
    std::vector<FindEntry> entries;
    ASSERT_EQ(FindFiles("link", &entries), kFindOk);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].info.attributes, kAttrLink);
    EXPECT_FALSE(SetAttributes("link", kAttrReadOnly));
    EXPECT_TRUE(DeleteFile("link"));
    EXPECT_EQ(m_dir.Read("target.txt"), "t");
}

TEST_F(DeviceFiles, FindMatchesPatternsIgnoringCase) {
    m_dir.Write("root/d/One.TRP", "1");
    m_dir.Write("root/d/two.trp", "2");
    m_dir.Write("root/d/three.txt", "3");
    std::filesystem::create_directories(Host("d/sub"));
    EXPECT_EQ(Names("\\D\\*.trp"), (std::vector<std::string>{"One.TRP", "two.trp"}));
    EXPECT_EQ(Names("d/*"), (std::vector<std::string>{"One.TRP", "sub", "three.txt", "two.trp"}));
    EXPECT_EQ(Names("d/*.*"), Names("d/*"));
    EXPECT_EQ(Names("d/t??.*"), (std::vector<std::string>{"two.trp"}));
    EXPECT_TRUE(Names("d/sub/*").empty());
    std::vector<FindEntry> entries;
    EXPECT_EQ(FindFiles("\\nowhere\\*", &entries), kFindPathNotFound);
}

TEST_F(DeviceFiles, DirectoriesMovesAndMaps) {
    EXPECT_TRUE(CreateDirectory("\\a"));
    EXPECT_FALSE(CreateDirectory("\\a"));
    EXPECT_FALSE(CreateDirectory("\\x\\y"));
    m_dir.Write("root/a/f", "data");
    EXPECT_TRUE(MoveFile("a\\f", "a\\g"));
    m_dir.Write("root/a/h", "h");
    EXPECT_FALSE(MoveFile("a\\g", "a\\H")); // the target exists, in another case
    size_t size = 0;
    const void* view = MapReadOnly("\\A\\G", &size);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(view), size), "data");
    Unmap(view, size);
    EXPECT_FALSE(RemoveDirectory("a"));
    EXPECT_TRUE(DeleteFile("a/g"));
    EXPECT_TRUE(DeleteFile("a/h"));
    EXPECT_TRUE(RemoveDirectory("A"));
}

TEST(DeviceRoot, ComesFromTheEnvironmentUnlessSet) {
    SetDeviceRoot("");
    setenv(kDeviceRootVariable, "/tmp/some-device", 1);
    EXPECT_EQ(DeviceRoot(), "/tmp/some-device");
    SetDeviceRoot("");
    unsetenv(kDeviceRootVariable);
    std::string fallback = DeviceRoot();
    EXPECT_EQ(fallback.substr(fallback.size() - 7), "/device");
    SetDeviceRoot("");
}

TEST(NameFolding, LettersOfEitherCaseAreEqual) {
    EXPECT_TRUE(NamesEqualIgnoringCase("\xc3\x84RGER", "\xc3\xa4rger"));
    EXPECT_TRUE(NamesEqualIgnoringCase("\xd0\x9a\xd0\x90", "\xd0\xba\xd0\xb0"));
    EXPECT_TRUE(NamesEqualIgnoringCase("caf\xe9", "CAF\xc9")); // bytes outside UTF-8 stand for themselves
    EXPECT_FALSE(NamesEqualIgnoringCase("abc", "abd"));
    EXPECT_FALSE(NamesEqualIgnoringCase("abc", "abcd"));
}

namespace {

// The program's host folder lies outside the device root, so that a path reaching it through the
// root could not be mistaken for one through the mount.
class ProgramMount : public DeviceFiles {
protected:
    void SetUp() override {
        DeviceFiles::SetUp();
        std::filesystem::create_directories(Program(""));
        platform::SetProgramFilesFolder("\\Program Files");
        SetProgramHostFolder(Program(""));
    }
    void TearDown() override {
        SetProgramHostFolder("");
        platform::SetProgramFilesFolder("");
        DeviceFiles::TearDown();
    }
    std::string Program(const std::string& rel) const {
        return m_dir.Path() + "/bin/Trovela" + (rel.empty() ? "" : "/" + rel);
    }
    static std::string HostOf(const char* device) {
        std::string host;
        return ToHostPath(device, &host) ? host : "<refused>";
    }
};

} // namespace

TEST_F(ProgramMount, DevicePathsInsideTheMountReachTheProgramsHostFolder) {
    m_dir.Write("bin/Trovela/Skin/Day.png", "p");
    struct Case {
        const char* device;
        std::string host;
    };
    const Case cases[] = {
        {"\\Program Files\\Trovela", Program("")},
        {"\\program files\\TROVELA\\", Program("")},
        {"/Program Files/trovela/skin/DAY.PNG", Program("Skin/Day.png")},
        {"C:\\Program Files\\Trovela\\user.cfg", Program("user.cfg")},
        {"\\Program Files\\Trovela\\skin\\..\\..\\Trovela\\x", Program("x")},
        // ".." leaves the mount for its device parent, never for the host folder above the program's.
        {"\\Program Files\\Trovela\\..\\bin", Host("Program Files/bin")},
        {"\\Program Files\\Trovela\\..\\..\\..\\x", "<refused>"},
        {"\\Program Files\\TrovelaX\\a", Host("Program Files/TrovelaX/a")},
        {"\\Program Files", Host("Program Files")},
        {"\\Trovela\\a", Host("Trovela/a")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HostOf(c.device), c.host) << c.device;
    EXPECT_EQ(ProgramDevicePath(), "\\Program Files\\Trovela");

    FILE* f = OpenStream("\\PROGRAM FILES\\trovela\\new.txt", "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(std::filesystem::exists(Program("new.txt")));

    // The mount follows the program-files folder in use.
    platform::SetProgramFilesFolder("\\Apps");
    EXPECT_EQ(ProgramDevicePath(), "\\Apps\\Trovela");
    EXPECT_EQ(HostOf("\\apps\\trovela\\a"), Program("a"));
    EXPECT_EQ(HostOf("\\Program Files\\Trovela\\a"), Host("Program Files/Trovela/a"));
}

TEST_F(ProgramMount, ListingsAndLookupsAgreeOnTheMount) {
    // Without the folders on the device the way to the mount is there all the same.
    EXPECT_EQ(Names("\\Program Files\\*"), std::vector<std::string>{"Trovela"});
    EXPECT_EQ(Names("\\Program Files\\x*"), std::vector<std::string>{});
    EXPECT_EQ(Names("\\*"), std::vector<std::string>{"Program Files"});
    EXPECT_EQ(GetAttributes("\\Program Files"), kAttrDirectory);
    EXPECT_EQ(GetAttributes("\\Program Files\\Trovela"), kAttrDirectory);
    EXPECT_EQ(GetAttributes("\\Program Files\\Other"), kInvalidAttributes);

    // A device folder of the mount's name in another case is hidden by the mount, not listed twice.
    m_dir.Write("root/Program Files/trovela/hidden.txt", "h");
    m_dir.Write("root/Program Files/Other/o.txt", "o");
    m_dir.Write("bin/Trovela/seen.txt", "s");
    EXPECT_EQ(Names("\\Program Files\\*"), (std::vector<std::string>{"Other", "Trovela"}));
    EXPECT_EQ(Names("\\program files\\trovela\\*"), std::vector<std::string>{"seen.txt"});
    EXPECT_EQ(Names("\\*"), std::vector<std::string>{"Program Files"});
}

TEST_F(ProgramMount, AProgramInTheHostsRootIsNotMounted) {
    SetProgramHostFolder("/");
    EXPECT_EQ(ProgramDevicePath(), "");
    EXPECT_EQ(HostOf("\\Program Files\\etc\\passwd"), Host("Program Files/etc/passwd"));
    EXPECT_EQ(HostOf("\\Program Files"), Host("Program Files"));
}

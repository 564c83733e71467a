/*
 * Checks how keys become file paths, first with a fixed folder source and then with the default
 * folder. Both the folder source and the program's host folder are process-wide settings, so each
 * test puts back what it changed before it ends. The path checks need no library on disk, because
 * they compare text only.
 */
#include <gtest/gtest.h>

#include <limits.h>
#include <unistd.h>

#include <string>

#include "platform/fs/DeviceFiles.h"
#include "platform/loader/LibraryLoader.h"

namespace {

const char* FixedFolder() {
    return "/opt/trovela";
}

const char* RelativeFolder() {
    return "trovela";
}

std::string PathFor(const char16_t* key) {
    char path[PATH_MAX];
    return platform::LibraryPathForKey(key, path, sizeof path) ? std::string(path) : std::string("(none)");
}

} // namespace

TEST(LibraryLoader, NamesMapOnlyToOurFilesInTheLibraryFolder) {
    platform::SetLibraryFolderSource(&FixedFolder);
    EXPECT_EQ(PathFor(u"SMS.DLL"), "/opt/trovela/libsms.so");
    EXPECT_EQ(PathFor(u"BLUVANE.DLL"), "/opt/trovela/libbluvane.so");
    // Only the last ".DLL" is dropped; the rest, a dot included, is lower-cased into the file
    // name.
    EXPECT_EQ(PathFor(u"SMS.DLL.DLL"), "/opt/trovela/libsms.dll.so");
    for (const char16_t* key :
         {u"SMS", u".DLL", u"../../TMP/X.DLL", u"/TMP/X.DLL", u"A\\B.DLL", u"\u00C9.DLL"}) {
        SCOPED_TRACE(std::u16string(key).size());
        EXPECT_EQ(PathFor(key), "(none)");
    }
    EXPECT_EQ(platform::SystemLibraryLoader().Load(u"SMS"), nullptr);

    platform::SetLibraryFolderSource(&RelativeFolder);
    EXPECT_EQ(PathFor(u"SMS.DLL"), "(none)") << "never a path the search rules could resolve";
    platform::SetLibraryFolderSource(nullptr);
}

TEST(LibraryLoader, TheDefaultFolderIsTheProgramsOwn) {
    char self[PATH_MAX];
    // readlink writes no terminator, so the returned count gives the string its length.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    std::string folder(self, size_t(n));
    folder.resize(folder.rfind('/'));
    EXPECT_EQ(PathFor(u"SMS.DLL"), folder + "/libsms.so");

    // A program folder chosen for the device (a test's) holds the libraries too.
    platform::fs::SetProgramHostFolder("/opt/nav/");
    // The folder was set with a trailing slash, and the path must not double it.
    EXPECT_EQ(PathFor(u"SMS.DLL"), "/opt/nav/libsms.so");
    platform::fs::SetProgramHostFolder("");
}

#include <gtest/gtest.h>

#include <string>

#include "dqorutil/CPathName.h"
#include "platform/fs/DeviceFiles.h"
#include "testsupport/TempDir.h"

namespace {

CWideString W(const char16_t* text) {
    CWideString s;
    s.Assign(text);
    return s;
}

std::u16string Text(const CWideString& s) {
    return s.GetBuffer() ? std::u16string(s.GetBuffer()) : std::u16string();
}

} // namespace

TEST(CPathName, SplitsIntoDirectoryAndFileName) {
    struct Case {
        const char16_t* path;
        const char16_t* directory;
        const char16_t* fileName;
    } cases[] = {
        {u"\\maps\\eu\\roads.pds", u"\\maps\\eu\\", u"roads.pds"},
        {u"\\maps\\eu\\", u"\\maps\\", u"eu"}, // the last component becomes the file name
        {u"\\", u"\\", u""},
        {u"roads.pds", u"", u"roads.pds"},
        {u"maps/roads.pds", u"maps\\", u"roads.pds"}, // the slash is cut off, a backslash appended
        {u"maps/eu/", u"maps\\", u"eu"},
        {u"", u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)));
        CPathName path(W(c.path));
        EXPECT_EQ(Text(path.GetDirectory(false)), c.directory);
        EXPECT_EQ(Text(path.GetFileName(true)), c.fileName);
    }
    EXPECT_EQ(Text(CPathName(W(u"roads.pds")).GetDirectory(true)), u"roads.pds");
    EXPECT_EQ(Text(CPathName(W(u"/maps/roads.pds")).GetDirectory(true)), u"/maps\\roads.pds");
}

TEST(CPathName, FileNameAndExtension) {
    CPathName path(W(u"\\logs\\all.old.log"));
    EXPECT_EQ(Text(path.GetFileName(false)), u"all.old");
    EXPECT_EQ(Text(path.GetExtension()), u"log");
    CPathName plain(W(u"\\logs\\README"));
    EXPECT_EQ(Text(plain.GetFileName(false)), u"README");
    EXPECT_EQ(Text(plain.GetExtension()), u"");

    for (const char16_t* extension : {u"txt", u".txt"}) {
        CPathName p(W(u"\\logs\\all.log"));
        p.SetExtension(W(extension));
        EXPECT_EQ(Text(p.GetDirectory(true)), u"\\logs\\all.txt");
    }
    path.SetExtension(CWideString());
    EXPECT_EQ(Text(path.GetFileName(true)), u"all.old");
}

TEST(CPathName, SettersKeepTheDirectoryEndingInASeparator) {
    CPathName path(W(u"maps"), W(u"roads.pds"));
    EXPECT_EQ(Text(path.GetDirectory(true)), u"maps\\roads.pds");
    path.SetDirectory(W(u"/data/"));
    EXPECT_EQ(Text(path.GetDirectory(false)), u"/data/");
    path.SetDirectory(W(u"/data"));
    EXPECT_EQ(Text(path.GetDirectory(true)), u"/data\\roads.pds");
    path.SetFileName(W(u"poi.dat"));
    EXPECT_EQ(Text(path.GetFileName(true)), u"poi.dat");
    path.ClearFileName();
    EXPECT_EQ(Text(path.GetDirectory(true)), u"/data\\");
    path.SetDirectory(CWideString());
    EXPECT_EQ(Text(path.GetDirectory(false)), u"") << "an empty directory gets no separator";
}

TEST(CPathName, ExistsTestsADirectoryWithoutFileNameAndAFileWithOne) {
    testsupport::TempDir dir;
    platform::fs::SetDeviceRoot(dir.Path());
    dir.Write("maps/roads.pds", "x");
    EXPECT_TRUE(CPathName(W(u"\\maps"), CWideString()).Exists());
    EXPECT_TRUE(CPathName(W(u"\\maps\\roads.pds")).Exists());
    EXPECT_FALSE(CPathName(W(u"\\maps\\poi.dat")).Exists());
    CPathName fileAsDirectory(W(u"\\maps\\roads.pds\\"));
    fileAsDirectory.ClearFileName();
    fileAsDirectory.SetDirectory(W(u"\\maps\\roads.pds"));
    EXPECT_FALSE(fileAsDirectory.Exists()) << "a file is not a directory";
    CPathName directoryAsFile(W(u"\\"), W(u"maps"));
    EXPECT_FALSE(directoryAsFile.Exists()) << "a directory is not a file";
    platform::fs::SetDeviceRoot("");
}

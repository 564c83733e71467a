#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <utime.h>
#include <vector>

#include "DeviceFixture.h"
#include "dqorutil/BtDeviceRecord.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/FileImage.h"
#include "dqorutil/PhoneStateWatcher.h"
#include "platform/fs/DeviceFiles.h"

namespace {

struct Collected {
    OwnedPtrArray<CWideString> nameArray, dateArray;
    std::vector<std::u16string> names, dates;
    // Copies the arrays out for comparison.
    void Take() {
        names.clear();
        dates.clear();
        for (uint32_t i = 0; i < nameArray.Count(); ++i)
            names.push_back(nameArray.GetAt(i)->GetBuffer());
        for (uint32_t i = 0; i < dateArray.Count(); ++i)
            dates.push_back(dateArray.GetAt(i)->GetBuffer());
    }
};

int Find(const char16_t* dir, const char16_t* suffix, const char16_t* leaveOut, Collected& c, bool dates,
         int selection, const char* longDate) {
    int r = File_FindFiles(W(dir), W(suffix), W(leaveOut), c.nameArray, dates ? &c.dateArray : nullptr,
                           selection, longDate);
    c.Take();
    return r;
}

enum Opener { kOpen, kOpenA, kOpenW, kBufferedA, kBufferedW };

CFileStream* OpenWith(Opener o, const std::string& path, int mode) {
    std::u16string wide(path.begin(), path.end());
    switch (o) {
    case kOpen:
        return File_Open(W(wide.c_str()), mode, kKindBinary);
    case kOpenA:
        return File_OpenA(path.c_str(), mode, kKindBinary);
    case kOpenW:
        return File_OpenW(wide.c_str(), mode, kKindBinary);
    case kBufferedA:
        return File_OpenBufferedA(path.c_str(), mode);
    case kBufferedW:
        return File_OpenBufferedW(wide.c_str(), mode);
    }
    return nullptr;
}

class MapperForTest : public FileImage::Mapper {
public:
    const void* Map(const char* path, int, int, size_t* size) override {
        ++maps;
        return platform::fs::MapReadOnly(path, size);
    }
    void Unmap(const void* view, size_t size) override { platform::fs::Unmap(view, size); }
    int maps = 0;
};

} // namespace

class FileFunctions : public DeviceFixture {};

// Which openers create a missing folder for which modes.
TEST_F(FileFunctions, OpenersCreateMissingFoldersByMode) {
    struct Case {
        Opener opener;
        int mode;
        bool creates;
    } cases[] = {
        {kOpen, kOpenWrite, true},       {kOpen, kOpenAppend, true},       {kOpen, kOpenRead, false},
        {kOpenA, kOpenWrite, true},      {kOpenA, kOpenAppend, true},      {kOpenA, kOpenUpdate, false},
        {kOpenW, kOpenWrite, true},      {kOpenW, kOpenAppend, false},     {kOpenW, kOpenRead, false},
        {kBufferedA, kOpenWrite, true},  {kBufferedA, kOpenAppend, false}, {kBufferedW, kOpenWrite, true},
        {kBufferedW, kOpenAppend, true}, {kBufferedW, kOpenRead, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string folder = "case" + std::to_string(n++);
        CFileStream* s = OpenWith(c.opener, "\\" + folder + "\\deep\\f.bin", c.mode);
        EXPECT_EQ(s != nullptr, c.creates) << folder;
        EXPECT_EQ(HostExists(folder + "/deep"), c.creates) << folder;
        if (s) {
            EXPECT_EQ(File_Close(s), 1);
        }
    }
    // The folder exists but the file cannot be opened: no folder is made and nothing retried.
    MakeDirs("there/f.bin");
    EXPECT_EQ(File_OpenA("\\there\\f.bin", kOpenWrite, kKindBinary), nullptr);
}

// The folder made for a file is the file's whole folder, also one longer than the parts' old
// buffers, never a cut one.
TEST_F(FileFunctions, OpenersCreateALongFolderWhole) {
    std::string folder;
    for (int i = 0; i < 8; ++i)
        folder += std::string(31, char('a' + i)) + "\\";
    ASSERT_EQ(folder.size() + 1, 257u) << "with the leading separator";
    CFileStream* s = File_OpenA(("\\" + folder + "f.bin").c_str(), kOpenWrite, kKindBinary);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(File_Close(s), 1);
    std::string host = folder;
    for (char& c : host)
        if (c == '\\') c = '/';
    EXPECT_TRUE(HostExists(host + "f.bin"));
}

TEST_F(FileFunctions, ReadCountsWholeItemsPlainAndBytesBuffered) {
    m_dir.Write("twelve", "0123456789ab");
    CFileStream* plain = File_OpenA("twelve", kOpenRead, kKindBinary);
    CFileStream* buffered = File_OpenBufferedA("twelve", kOpenRead);
    ASSERT_TRUE(plain && buffered);
    char b[12];
    EXPECT_EQ(File_Read(plain, b, 3, 4), 3u);
    EXPECT_EQ(File_Read(buffered, b, 3, 4), 12u);
    EXPECT_EQ(File_Tell(buffered), 12);
    EXPECT_EQ(File_Seek(buffered, 2, kSeekStart), 0);
    EXPECT_EQ(File_Tell(buffered), 2);
    EXPECT_EQ(File_GetSize(plain), 12);
    EXPECT_EQ(File_Close(plain), 1);
    EXPECT_EQ(File_Close(buffered), 1);
    EXPECT_EQ(File_Close(nullptr), 0);
    EXPECT_EQ(File_Read(nullptr, b, 1, 1), 0u);
    EXPECT_EQ(File_Seek(nullptr, 0, 0), -1);
    EXPECT_EQ(File_GetSizeByPath("twelve"), 12u);
    EXPECT_EQ(File_GetSizeByPath("none"), 0u);
}

TEST_F(FileFunctions, WriteReadLineAndPaths) {
    CFileStream* s = File_OpenBufferedW(u"\\notes\\n.txt", kOpenWrite);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(File_Write(s, "one\r\ntwo", 8), 8u);
    EXPECT_EQ(File_Flush(s), 0);
    EXPECT_EQ(File_Close(s), 1);
    s = File_OpenA("\\NOTES\\N.TXT", kOpenRead, kKindText);
    ASSERT_NE(s, nullptr);
    char line[16];
    EXPECT_STREQ(File_ReadLine(s, line, 16), "one");
    EXPECT_STREQ(File_ReadLine(s, line, 16), "two");
    EXPECT_EQ(File_ReadLine(s, line, 16), nullptr);
    File_Close(s);
    EXPECT_EQ(FileExistsWide(W(u"\\notes\\n.txt")), 1);
    EXPECT_EQ(DirectoryExists(u"\\notes"), 1);
    EXPECT_EQ(FileExistsWide(W(u"\\notes")), 0);
    EXPECT_EQ(File_Delete(W(u"\\notes\\n.txt")), 1);
    EXPECT_EQ(FileExistsWide(W(u"\\notes\\n.txt")), 0);

    // A path with an unpaired surrogate is refused whole, never shortened to another name.
    const char16_t broken[] = {u'\\', u'x', 0xD800, u'.', u't', 0};
    EXPECT_EQ(File_OpenW(broken, kOpenWrite, kKindBinary), nullptr);
    EXPECT_EQ(Fs().CreateDirectoryTree(broken), 0);
    EXPECT_EQ(Fs().DeleteDirectoryContents(W(broken), W(u"*"), true), 0);
    EXPECT_TRUE(HostExists("notes"));
}

TEST_F(FileFunctions, WithoutAFileSystemEverythingAnswersNothing) {
    m_dir.Write("f", "x");
    File_SetFileSystemSource([]() -> CFileSystem* { return nullptr; });
    EXPECT_EQ(File_OpenA("f", kOpenRead, kKindBinary), nullptr);
    EXPECT_EQ(FileExistsWide(W(u"f")), 0);
    EXPECT_EQ(File_GetSizeByPath("f"), 0u);
    uint8_t* data = nullptr;
    EXPECT_EQ(File_LoadFile(W(u"f"), &data), 0u);
}

// A search folder too long for the search is refused, never cut to another folder and searched; a
// file of a multiple of 4 GiB is not empty.
TEST_F(FileFunctions, FindFilesNeitherCutsTheFolderNorTakesHugeFilesForEmpty) {
    std::string longName;
    for (int i = 0; i < 6; ++i)
        longName += (i ? "/" : "") + std::string(49, char('a' + i)); // 299 characters
    const std::string cut = longName.substr(0, 254); // with the leading separator, 255 characters
    ASSERT_NE(cut.back(), '/');
    m_dir.Write(cut + "/inCut.txt", "x");
    m_dir.Write(longName + "/inLong.txt", "x");
    Collected found;
    const std::u16string folder = u"\\" + std::u16string(longName.begin(), longName.end());
    EXPECT_EQ(Find(folder.c_str(), u".txt", u"", found, false, kFindFiles, nullptr), 0);
    EXPECT_TRUE(found.names.empty()) << "searched a cut folder";

    m_dir.Write("big/huge.bin", "");
    std::error_code error;
    std::filesystem::resize_file(m_dir.File("big/huge.bin"), uintmax_t(1) << 32, error);
    if (error) GTEST_SKIP() << "no sparse file here: " << error.message();
    Collected big;
    EXPECT_EQ(Find(u"\\big", u".bin", u"", big, false, kFindFiles, nullptr), 1);
    EXPECT_EQ(big.names, std::vector<std::u16string>{u"huge.bin"});
}

TEST_F(FileFunctions, FindFilesSelectsAndDates) {
    m_dir.Write("trips/a.trp", "1");
    m_dir.Write("trips/b.trp", "22");
    m_dir.Write("trips/empty.trp", "");
    m_dir.Write("trips/c.txt", "3");
    MakeDirs("trips/folder.trp");
    // 14:05:09 on 7 December 2010, universal time, as the file system stores it.
    struct utimbuf when = {1291730709, 1291730709};
    ASSERT_EQ(utime(m_dir.File("trips/a.trp").c_str(), &when), 0);

    Collected files;
    EXPECT_EQ(Find(u"\\trips", u".trp", u"b.trp", files, true, kFindFiles, "long"), 1);
    EXPECT_EQ(files.names, (std::vector<std::u16string>{u"a.trp"}));
    EXPECT_EQ(files.dates, (std::vector<std::u16string>{u"2010/12/7-14:5:9"}));

    Collected shortDates;
    Find(u"\\trips\\", u".trp", u"", shortDates, true, kFindFilesWithPath, "");
    std::sort(shortDates.names.begin(), shortDates.names.end());
    EXPECT_EQ(shortDates.names, (std::vector<std::u16string>{u"\\trips\\a.trp", u"\\trips\\b.trp"}));
    EXPECT_NE(std::find(shortDates.dates.begin(), shortDates.dates.end(), u"12/7/2010"),
              shortDates.dates.end());

    MakeDirs("trips/sub");
    Collected folders;
    EXPECT_EQ(Find(u"\\trips", u"", u"", folders, false, kFindDirectories, nullptr), 1);
    std::sort(folders.names.begin(), folders.names.end());
    EXPECT_EQ(folders.names, (std::vector<std::u16string>{u"folder.trp", u"sub"}));

    Collected none;
    EXPECT_EQ(Find(u"\\trips", u"", u"", none, false, 7, nullptr), 0);
    EXPECT_EQ(Find(u"\\missing", u"", u"", none, false, kFindFiles, nullptr), 0);
}

TEST_F(FileFunctions, BtDeviceRecordRoundTripsAndRefusesAWrongLength) {
    BtDeviceRecord record;
    std::u16string longName(300, u'n');
    record.SetName(longName.c_str(), 300);
    EXPECT_EQ(std::u16string(record.GetName()), std::u16string(255, u'n'));
    record.SetName(u"Car Kit", 7);
    const uint8_t address[6] = {0x00, 0x1a, 0x7d, 0xda, 0x71, 0x13};
    record.SetAddress(address);

    CFileStream* s = File_OpenA("\\gps\\btaddress.dat", kOpenWrite, kKindBinary);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(record.Write(s), 1);
    File_Close(s);
    std::string bytes = m_dir.Read("gps/btaddress.dat");
    ASSERT_EQ(bytes.size(), 522u);
    EXPECT_EQ(bytes.substr(0, 6), std::string("\x06\x02\x00\x00"
                                              "C\x00",
                                              6));
    EXPECT_EQ(bytes.substr(516), std::string(reinterpret_cast<const char*>(address), 6));

    BtDeviceRecord back;
    s = File_OpenA("\\gps\\btaddress.dat", kOpenRead, kKindBinary);
    EXPECT_EQ(back.Read(s), 1);
    File_Close(s);
    EXPECT_EQ(std::u16string(back.GetName()), u"Car Kit");
    EXPECT_EQ(std::memcmp(back.GetAddress(), address, 6), 0);

    struct Bad {
        std::string bytes;
    } bad[] = {{std::string("\x05\x02\x00\x00", 4) + bytes.substr(4)}, {bytes.substr(0, 300)}, {"\x06\x02"}};
    for (const Bad& b : bad) {
        m_dir.Write("bad.dat", b.bytes);
        s = File_OpenA("bad.dat", kOpenRead, kKindBinary);
        EXPECT_EQ(back.Read(s), 0);
        File_Close(s);
        EXPECT_EQ(std::u16string(back.GetName()), u"Car Kit");
    }

    // A name that fills its field without a terminator is cut within it.
    std::string unterminated = bytes.substr(0, 4) + std::string(512, 'A') + bytes.substr(516);
    m_dir.Write("full.dat", unterminated);
    s = File_OpenA("full.dat", kOpenRead, kKindBinary);
    EXPECT_EQ(back.Read(s), 1);
    File_Close(s);
    EXPECT_EQ(std::u16string(back.GetName()).size(), 255u);
    back.Clear();
    EXPECT_EQ(back.GetName()[0], 0);
}

TEST_F(FileFunctions, FileImageMapsOrCopiesAndNeverKeepsAShortRead) {
    m_dir.Write("map.dat", "0123456789");
    m_dir.Write("empty.dat", "");
    MapperForTest mapper;
    FileImage::SetMapper(&mapper);
    FileImage image;
    image.Load("\\map.dat", 0);
    ASSERT_NE(image.bytes, nullptr);
    EXPECT_EQ(image.heapCopy, 0);
    EXPECT_EQ(image.size, 10u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.bytes), 10), "0123456789");
    image.Load("\\map.dat", FileImage::kModeReadOnly);
    EXPECT_EQ(mapper.maps, 1);
    EXPECT_EQ(image.heapCopy, 1);
    EXPECT_STREQ(image.path, "\\map.dat");
    image.Load("\\empty.dat", 0);
    EXPECT_EQ(image.bytes, nullptr);
    EXPECT_EQ(mapper.maps, 1);
    FileImage::SetMapper(nullptr);

    // A kernel file reports a page as its size and delivers a few bytes: the read falls short.
    const char* shortFile = "/sys/devices/system/cpu/online";
    struct stat st;
    if (stat(shortFile, &st) != 0 || st.st_size < 64) GTEST_SKIP() << "no file that reads short";
    ASSERT_EQ(symlink(shortFile, m_dir.File("short").c_str()), 0);
    image.Load("\\short", 0);
    EXPECT_EQ(image.bytes, nullptr);
    EXPECT_EQ(image.size, 0u);
    image.Free();
    image.Free();
}

TEST(FileFunctionsModule, TheUtilityModuleHandsOutTheFileSystemAndTheWatcher) {
    File_SetFileSystemSource(nullptr);
    ASSERT_NE(GetFileSystem(), nullptr);
    EXPECT_EQ(File_GetFileSystem(), GetFileSystem());
    ASSERT_NE(GetPhoneStateWatcher(), nullptr);
    EXPECT_FALSE(GetPhoneStateWatcher()->IsWatching());
}

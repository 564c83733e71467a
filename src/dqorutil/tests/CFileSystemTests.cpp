/*
 * Runs the file system and the free file functions against a real directory on the host. A test
 * lays out files through m_dir or MakeDirs, calls with device paths, then looks at the answer or
 * at the host side. What the calls hand out belongs to the caller: loaded bytes go back through
 * ProgramFree, lists through FreeFileList and streams through HeapDelete.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "DeviceFixture.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/FileFunctions.h"

namespace {

using FS = CFileSystem;

// Copies the names, so the result outlives FreeFileList, and sorts them because a directory has no
// fixed order. A null list gives an empty vector.
std::vector<std::string> Listed(char** list) {
    std::vector<std::string> names;
    for (char** p = list; p && *p; ++p)
        names.push_back(*p);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

class FileSystem : public DeviceFixture {};

TEST_F(FileSystem, SplitPathTable) {
    struct Case {
        const char16_t* path;
        // Size given for the name buffer alone. At 5, averylongname does not fit: the name comes
        // back empty and kPartName is missing from the answer, while the other parts still arrive.
        uint32_t nameSize;
        uint32_t flags;
        const char16_t *drive, *directory, *name, *extension;
    } cases[] = {
        {u"C:", 64, FS::kPartDrive, u"C:", u"", u"", u""},
        {u"\\maps\\usa/grid.dat", 64, FS::kPartDirectory | FS::kPartName | FS::kPartExtension, u"",
         u"\\maps\\usa/", u"grid", u".dat"},
        {u"\\maps\\averylongname.dat", 5, FS::kPartDirectory | FS::kPartExtension, u"", u"\\maps\\", u"",
         u".dat"},
        {u"a.b.c", 64, FS::kPartName | FS::kPartExtension, u"", u"", u"a", u".b.c"},
        {u"\\dir\\.hidden", 64, FS::kPartDirectory | FS::kPartName | FS::kPartExtension, u"", u"\\dir\\", u"",
         u".hidden"},
        {u"D:\\x\\", 64, FS::kPartDrive | FS::kPartDirectory, u"D:", u"\\x\\", u"", u""},
        {u"name", 64, FS::kPartName, u"", u"", u"name", u""},
    };
    // A name ends at its first dot, so a.b.c gives a and .b.c, and .hidden gives an empty name
    // that still counts as present.
    for (const Case& c : cases) {
        char16_t drive[8] = u"?", dir[64] = u"?", name[64] = u"?", ext[64] = u"?";
        EXPECT_EQ(Fs().SplitPathW(c.path, drive, 8, dir, 64, name, c.nameSize, ext, 64), c.flags)
            << std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path));
        EXPECT_EQ(std::u16string(drive), c.drive);
        EXPECT_EQ(std::u16string(dir), c.directory);
        EXPECT_EQ(std::u16string(name), c.name);
        EXPECT_EQ(std::u16string(ext), c.extension);
    }
    // A directory buffer too small is left as it was.
    char16_t dir[4] = u"old";
    // The directory needs seven characters with its terminator and has four; the parts passed as
    // null are not asked for, so no flag is set.
    EXPECT_EQ(Fs().SplitPathW(u"\\long\\f", nullptr, 0, dir, 4, nullptr, 0, nullptr, 0), 0u);
    EXPECT_EQ(std::u16string(dir), u"old");

    char drive[3], ndir[6], name[16], ext[3];
    // The literal is split because a hex escape takes in the hex digits that follow, and the e
    // would join it. Unlike the wide form, this one cuts a part to its buffer and still sets the
    // flag: .txt in three bytes becomes .t and a terminator.
    EXPECT_EQ(Fs().SplitPath("C:\\Stra\xc3\x9f"
                             "e\\caf\xc3\xa9.txt",
                             drive, 3, ndir, 6, name, 16, ext, 3),
              FS::kPartDrive | FS::kPartDirectory | FS::kPartName | FS::kPartExtension);
    EXPECT_STREQ(drive, "C:");
    EXPECT_STREQ(ndir, "\\Stra"); // cut to the buffer, not inside the two bytes of the sharp s
    EXPECT_STREQ(name, "caf\xc3\xa9");
    EXPECT_STREQ(ext, ".t");
}

TEST_F(FileSystem, CreateDirectoryTreeMakesOnlyWhatIsMissing) {
    MakeDirs("one");
    EXPECT_EQ(Fs().CreateDirectoryTree(u"\\one\\two/three"), 1);
    EXPECT_TRUE(HostExists("one/two/three"));
    // Blanks around the path, the other case and a closing slash lead to the tree made above;
    // finding it complete is success too.
    EXPECT_EQ(Fs().CreateDirectoryTreeNarrow("  /ONE/two/three/  "), 1);
    EXPECT_EQ(Fs().CreateDirectoryTreeNarrow("rel\\dir"), 1);
    EXPECT_TRUE(HostExists("rel/dir"));
    m_dir.Write("file", "x");
    EXPECT_EQ(Fs().CreateDirectoryTree(u"\\file\\sub"), 0);
    EXPECT_EQ(Fs().CreateDirectoryTree(u"\\..\\outside"), 0);
    EXPECT_EQ(Fs().CreateDirectoryTree(std::u16string(300, u'a').c_str()), 0);
}

TEST_F(FileSystem, DeleteDirectoryContentsNeverFollowsLinks) {
    m_dir.Write("top/a.txt", "a");
    m_dir.Write("top/b.dat", "b");
    m_dir.Write("top/sub/c.txt", "c");
    m_dir.Write("keep/precious.txt", "p");
    ASSERT_EQ(symlink(m_dir.File("keep").c_str(), m_dir.File("top/link").c_str()), 0);
    ASSERT_EQ(chmod(m_dir.File("top/a.txt").c_str(), 0444), 0);

    // With false, folders below stay, so top still holds sub and RemoveDirectoryNarrow fails on
    // it.
    EXPECT_EQ(Fs().DeleteDirectoryContents(W(u"\\top"), W(u"*"), false), 1);
    EXPECT_FALSE(HostExists("top/a.txt"));
    EXPECT_TRUE(HostExists("top/sub/c.txt"));
    EXPECT_EQ(Fs().RemoveDirectoryNarrow("\\top"), 0);

    EXPECT_EQ(File_DeleteDirectory("\\top", true), 1);
    EXPECT_FALSE(HostExists("top"));
    EXPECT_EQ(m_dir.Read("keep/precious.txt"), "p");
    EXPECT_EQ(Fs().DeleteDirectoryContents(W(u"\\missing"), W(u"*"), true), 0);
}

TEST_F(FileSystem, ListFilesTestsRenameAndDelete) {
    MakeDirs("empty");
    char** list = Fs().ListFiles("\\empty", "*");
    ASSERT_NE(list, nullptr);
    // An existing folder without matches gives a list holding just its null end mark; a missing
    // folder gives no list.
    EXPECT_EQ(list[0], nullptr);
    CFileSystem::FreeFileList(list);
    EXPECT_EQ(Fs().ListFiles("\\missing", "*"), nullptr);

    m_dir.Write("d/x.trp", "1");
    m_dir.Write("d/y.trp", "2");
    m_dir.Write("d/z.txt", "3");
    list = Fs().ListFiles("\\d\\", "*.trp");
    EXPECT_EQ(Listed(list), (std::vector<std::string>{"x.trp", "y.trp"}));
    CFileSystem::FreeFileList(list);

    EXPECT_EQ(Fs().IsFile(u"\\d\\x.trp"), 1);
    EXPECT_EQ(Fs().IsFileNarrow("\\d"), 0);
    EXPECT_EQ(Fs().IsDirectoryNarrow("\\D"), 1);
    EXPECT_EQ(Fs().RenameFile("\\d\\x.trp", "\\d\\w.trp"), 1);
    EXPECT_EQ(Fs().DeleteFileNarrow("\\d\\w.trp"), 1);
    EXPECT_EQ(Fs().DeleteFile(u"\\d\\w.trp"), 0);
}

size_t g_failingSize = 0;
// Fault hook of the process heap: false refuses the request. Refusing one exact size leaves
// requests of other sizes working.
bool FailAllocationsOfOneSize(size_t size) {
    return size != g_failingSize;
}

// One read of a whole file, whose callers can tell a missing file from one that is there but could not
// be read.
TEST_F(FileSystem, ReadWholeFileTellsMissingFromUnreadable) {
    m_dir.Write("blob", "abc");
    m_dir.Write("empty", "");
    MakeDirs("folder");
    uint8_t* data = nullptr;
    size_t size = 99;
    EXPECT_EQ(Fs().ReadWholeFile(u"missing", &data, &size), FS::kFileMissing);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(Fs().ReadWholeFile(u"folder", &data, &size), FS::kFileMissing) << "a folder is no file";

    ASSERT_EQ(Fs().ReadWholeFile(u"empty", &data, &size), FS::kFileRead);
    // An empty file still gets a block, holding the one zero put after the contents; it must be
    // freed like any other.
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(data[0], 0);
    ProgramFree(data);
    ASSERT_EQ(Fs().ReadWholeFileNarrow("blob", &data, &size), FS::kFileRead);
    EXPECT_EQ(size, 3u);
    EXPECT_STREQ(reinterpret_cast<char*>(data), "abc");
    ProgramFree(data);

    EXPECT_EQ(Fs().ReadWholeFile(u"blob", &data, &size, 2), FS::kFileUnreadable) << "larger than allowed";
    EXPECT_EQ(data, nullptr);
    // With the pools off, requests reach the process heap, where the hook sits. The three bytes of
    // blob and their closing zero make the 4 to refuse.
    const bool pools = CHeap::PoolsInUse();
    CHeap::SetPoolsInUse(false);
    g_failingSize = 4;
    CHeap::SetProcessHeapFaultHook(FailAllocationsOfOneSize);
    EXPECT_EQ(Fs().ReadWholeFile(u"blob", &data, &size), FS::kFileUnreadable) << "no block for it";
    uint8_t* loaded = nullptr;
    EXPECT_EQ(FileLoad("blob", &loaded), 0u);
    EXPECT_EQ(loaded, nullptr);
    CHeap::SetProcessHeapFaultHook(nullptr);
    CHeap::SetPoolsInUse(pools);
    EXPECT_EQ(data, nullptr);
}

// Sizes from 4 GiB on do not fit the 32-bit answers: those fail rather than hand out a wrapped size or
// a part of the file. The file is sparse, so it costs no storage.
TEST_F(FileSystem, FilesOfFourGibibytesOrMoreDoNotLoadInPart) {
    constexpr uintmax_t kFourGiB = uintmax_t(1) << 32;
    m_dir.Write("huge", "");
    std::error_code error;
    // Cut to 32 bits, this size would be 3, which looks like a good answer.
    std::filesystem::resize_file(m_dir.File("huge"), kFourGiB + 3, error);
    if (error) GTEST_SKIP() << "no sparse file here: " << error.message();
    uint8_t* data = nullptr;
    EXPECT_EQ(Fs().LoadFile(u"huge", &data), 0u);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(FileLoad("huge", &data), 0u);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(File_GetSizeByPath("huge"), 0u);
    size_t size = 0;
    EXPECT_EQ(Fs().ReadWholeFile(u"huge", &data, &size, UINT32_MAX), FS::kFileUnreadable);
}

TEST_F(FileSystem, LoadFileAndTrim) {
    m_dir.Write("blob", "abc");
    m_dir.Write("empty", "");
    uint8_t* data = reinterpret_cast<uint8_t*>(1);
    EXPECT_EQ(Fs().LoadFile(u"blob", &data), 3u);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 3), "abc");
    ProgramFree(data);
    // Here an empty file gives null and 0, the same as a failure, whereas ReadWholeFile gives a
    // block.
    EXPECT_EQ(Fs().LoadFile(u"empty", &data), 0u);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(FileLoad("empty", &data), 0u);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(FileLoad("blob", &data), 3u);
    EXPECT_STREQ(reinterpret_cast<char*>(data), "abc");
    ProgramFree(data);
    EXPECT_EQ(FileLoad(nullptr, &data), 0u);

    char text[] = " \t key value \r\n";
    // Trims in place and returns the new length: the blank inside stays, so key value counts 9.
    EXPECT_EQ(CFileSystem::TrimSpace(text), 9u);
    EXPECT_STREQ(text, "key value");
    char16_t wide[] = u"  x ";
    EXPECT_EQ(CFileSystem::TrimSpaceW(wide), 1u);
    EXPECT_EQ(std::u16string(wide), u"x");

    m_dir.Write("import/sk.txt", "key");
    // Given the folder alone, it finds sk.txt; below, the name is passed in another case and the
    // folder with a closing separator.
    CFileStream* s = Fs().OpenKeyTextFile(u"\\import");
    ASSERT_NE(s, nullptr);
    HeapDelete(s);
    s = Fs().OpenInDirectory("\\import\\", "SK.TXT");
    ASSERT_NE(s, nullptr);
    HeapDelete(s);
}

// The program's gateway to the device's file system: it makes file streams, loads whole files,
// splits path names, tests, deletes, renames and lists files, and creates and removes directory trees.
// Paths are used as given: nothing is put in front of a relative path, and '\' and '/' both separate.
// Wide paths are UTF-16; 8-bit paths are UTF-8 (a byte that is not valid UTF-8 stands for itself).
#pragma once

#include <cstdint>

#include "dqorutil/CFileStream.h"
#include "dqorutil/CWideString.h"

class CFileSystem {
public:
    // Flags of SplitPathW and SplitPath.
    static constexpr uint32_t kPartDrive = 16;
    static constexpr uint32_t kPartDirectory = 8;
    static constexpr uint32_t kPartName = 4;
    static constexpr uint32_t kPartExtension = 2;
    static constexpr uint32_t kMaxPath = 260; // characters, terminator included

    CFileSystem() = default;
    virtual ~CFileSystem() = default;
    CFileSystem(const CFileSystem&) = delete;
    CFileSystem& operator=(const CFileSystem&) = delete;

    // A stream with these settings, not yet opened; null when memory runs out.
    virtual CFileStream* NewStream(const CWideString& path, int mode, int kind, uint32_t bufferingFlags,
                                   const uint32_t* sizes);
    // Made and opened; null when the open fails.
    virtual CFileStream* OpenFileW(const char16_t* path, int mode, int kind, uint32_t bufferingFlags,
                                   const uint32_t* sizes);
    virtual CFileStream* OpenFileA(const char* path, int mode, int kind, uint32_t bufferingFlags,
                                   const uint32_t* sizes);
    CFileStream* OpenStream(const CWideString& path, int mode, int kind, uint32_t bufferingFlags,
                            const uint32_t* sizes);
    // For binary reading, the name joined to the directory.
    CFileStream* OpenInDirectory(const char* directory, const char* name);
    // The user's key text of the place-import check in that directory.
    CFileStream* OpenKeyTextFile(const char16_t* directory);

    // Any buffer may be null; sizes are in characters (bytes for the 8-bit form).
    uint32_t SplitPathW(const char16_t* path, char16_t* drive, uint32_t driveSize, char16_t* directory,
                        uint32_t directorySize, char16_t* name, uint32_t nameSize, char16_t* extension,
                        uint32_t extensionSize);
    uint32_t SplitPath(const char* path, char* drive, uint32_t driveSize, char* directory,
                       uint32_t directorySize, char* name, uint32_t nameSize, char* extension,
                       uint32_t extensionSize);

    // Answers of ReadWholeFile.
    static constexpr int kFileRead = 1;
    static constexpr int kFileMissing = 0;
    // The file exists but could not be opened, sized or read whole, is larger than asked, or no block
    // could be had for it.
    static constexpr int kFileUnreadable = -1;
    static constexpr uint64_t kNoSizeLimit = UINT64_MAX;

    // The one way a whole file is read: into a new block of the program heap (freed with ProgramFree)
    // of its size and one zero byte more; *size gets the size (an empty file gives a block holding
    // only the zero). *out is null unless the answer is kFileRead. The narrow form takes an 8-bit
    // path, as OpenFileA does.
    int ReadWholeFile(const char16_t* path, uint8_t** out, size_t* size, uint64_t maxBytes = kNoSizeLimit);
    int ReadWholeFileNarrow(const char* path, uint8_t** out, size_t* size, uint64_t maxBytes = kNoSizeLimit);

    // The file's size; with out, a block holding the file (read as ReadWholeFile does). 0 and a null
    // block when the file is missing, empty or unreadable, or when its size does not fit 32 bits.
    uint32_t LoadFile(const char16_t* path, uint8_t** out);

    int IsFile(const char16_t* path);
    int IsFileNarrow(const char* path);
    int IsDirectoryNarrow(const char* path);
    int DeleteFile(const char16_t* path);
    int DeleteFileNarrow(const char* path);
    int RenameFile(const char* existing, const char* newName);
    // A heap array of heap copies of the matching names, ended by null; null when the directory cannot
    // be listed. The caller returns it with FreeFileList.
    char** ListFiles(const char* directory, const char* pattern);
    static void FreeFileList(char** list);
    int CreateDirectoryTree(const char16_t* path);
    int CreateDirectoryTreeNarrow(const char* path);
    // Deletes the matching files and, with recurse, the matching sub-directories with their contents.
    // Links are deleted as links: nothing outside the directory is ever followed into.
    int DeleteDirectoryContents(const CWideString& directory, const CWideString& pattern, bool recurse);
    int RemoveDirectoryNarrow(const char* path);

    // Both return the new length.
    static uint32_t TrimSpace(char* text);
    static uint32_t TrimSpaceW(char16_t* text);
};

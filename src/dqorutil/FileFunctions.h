// The flat file interface of the program: open, read, write, seek and close streams and test paths,
// each through the file-system object. The openers create a missing directory path when a file is
// opened for writing (which modes do so differs between them, as callers rely on).
#pragma once

#include <cstdint>

#include "dqorutil/CFileStream.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/OwnedPtrArray.h"

// Where the file functions find the file-system object: the utility module's accessor, unless a test
// installs a source of its own (null restores the accessor). Without an object every function answers
// 0 or null.
using FileSystemSource = CFileSystem* (*)();
void File_SetFileSystemSource(FileSystemSource source);
CFileSystem* File_GetFileSystem();

CFileStream* File_Open(const CWideString& path, int mode, int kind);
CFileStream* File_OpenA(const char* path, int mode, int kind);
CFileStream* File_OpenW(const char16_t* path, int mode, int kind);
CFileStream* File_OpenBufferedA(const char* path, int mode);
CFileStream* File_OpenBufferedW(const char16_t* path, int mode);
// 1 when the stream closed cleanly; the stream is deleted either way.
int File_Close(CFileStream* stream);
uint32_t File_Read(CFileStream* stream, void* buffer, uint32_t count, uint32_t size);
uint32_t File_Write(CFileStream* stream, const void* buffer, uint32_t bytes);
char* File_ReadLine(CFileStream* stream, char* buffer, uint32_t length);
int File_Seek(CFileStream* stream, int64_t offset, int origin);
int64_t File_Tell(CFileStream* stream);
int File_Flush(CFileStream* stream);
int64_t File_GetSize(CFileStream* stream);
// 0 when the file is missing, empty, or larger than 32 bits can count.
uint32_t File_GetSizeByPath(const char* path);
int FileExistsWide(const CWideString& path);
int DirectoryExists(const char16_t* path);
int File_Delete(const CWideString& path);
int File_DeleteDirectory(const char* path, bool recurse);
uint32_t File_SplitPath(const char* path, char* drive, uint32_t driveSize, char* directory,
                        uint32_t directorySize, char* name, uint32_t nameSize, char* extension,
                        uint32_t extensionSize);
uint32_t File_LoadFile(const CWideString& path, uint8_t** out);
// The file's size; with out, a heap block of size + 1 bytes holding the file and a zero byte. 0 and a
// null block as CFileSystem::LoadFile; callers that must tell a missing file from an unreadable one
// use CFileSystem::ReadWholeFileNarrow.
uint32_t FileLoad(const char* path, uint8_t** out);

// Selections of File_FindFiles.
constexpr int kFindFiles = 0;
constexpr int kFindDirectories = 1;
constexpr int kFindFilesWithPath = 2;

// Appends the entries of the directory whose names end in suffix, never "." or ".." nor leaveOut
// (when not empty), to names, and their last-write dates to dates when given: longDate non-empty
// gives "y/m/d-h:m:s", else "m/d/y". The arrays are not emptied first. 1 when names then holds at
// least one entry. A directory of more than 255 characters is not searched.
int File_FindFiles(const CWideString& directory, const CWideString& suffix, const CWideString& leaveOut,
                   OwnedPtrArray<CWideString>& names, OwnedPtrArray<CWideString>* dates, int selection,
                   const char* longDate);

// The handheld's file system on a Linux host. Device paths use '\' or '/' as separators and are
// resolved under one device root folder chosen at start; relative paths start at that root too, as
// the handheld has no current directory. Names ignore case as on the device: each component is taken
// as written when it exists and otherwise matched against the folder's names ignoring case. ".." is
// resolved within the path and can never climb above the root: such a path is refused. Storage cards
// are folders directly under the root whose names the platform settings list; they report the
// temporary attribute as mounted cards do on the device.
//
// The program's own folder is mounted into the device: the device path "<program-files folder>\<name of
// the program's host folder>" (the program-files folder as platform/shell answers it) stands for that
// host folder, so the program reaches its own files by device paths as it does on the handheld. Inside
// the mount names ignore case too, and ".." applies to the device path before the mount is looked up:
// a path never climbs from the mount into its host parent. The mount appears in the listings of its
// device parents.
//
// Every path here is UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform::fs {

constexpr uint32_t kAttrReadOnly = 0x1;
constexpr uint32_t kAttrDirectory = 0x10;
constexpr uint32_t kAttrNormal = 0x80;
constexpr uint32_t kAttrTemporary = 0x100;
// A symbolic link in a listing: reported as itself, never as the folder it may point at, so that
// deleting a folder's contents never follows it out of the folder.
constexpr uint32_t kAttrLink = 0x400;
constexpr uint32_t kInvalidAttributes = 0xFFFFFFFF;

// Environment variable naming the device root; without it the root is this folder beside the program.
constexpr const char* kDeviceRootVariable = "TROVELA_DEVICE_ROOT";
constexpr const char* kDefaultRootFolder = "device";

// An empty folder returns to the start-up choice.
void SetDeviceRoot(const std::string& hostFolder);
std::string DeviceRoot();
void SetStorageCards(const std::vector<std::string>& names);
std::vector<std::string> StorageCards();

// The host folder mounted as the program's folder; an empty folder returns to the executable's own.
void SetProgramHostFolder(const std::string& hostFolder);
std::string ProgramHostFolder();
// The device path of the mount, beginning with '\', without a trailing separator.
std::string ProgramDevicePath();

// The host path of a device path; false when the path would leave the device root.
bool ToHostPath(const char* devicePath, std::string* hostPath);

struct FileInfo {
    uint32_t attributes = kInvalidAttributes;
    uint64_t size = 0;
    // Last write as 100 ns intervals since the start of 1601, universal time.
    int64_t lastWrite = 0;
};

struct FindEntry {
    std::string name;
    FileInfo info;
};

// Mode strings as the program builds them: r, w, a, r+, a+ with b or t, and c to commit each flush
// to storage. Null on failure.
FILE* OpenStream(const char* devicePath, const char* mode);
// Flushes the stream, and with commit pushes the data to storage. 0 when done; -1 when either step
// failed, so that data the storage may not hold never counts as committed.
int FlushStream(FILE* stream, bool commit);
// Pushes what the system holds of an open file or folder to storage: 0 when done.
int SyncDescriptor(int fd);
// Commits the folder that holds a host file, so that a file made or renamed there keeps its name after
// a power cut: 0 when done.
int SyncFolderOf(const std::string& hostFile);
// Test hook: replaces the call that commits a descriptor to storage (null restores fsync), so that a
// failing commit can be shown.
using SyncFunction = int (*)(int fd);
void SetSyncFunction(SyncFunction sync);

bool GetFileInfo(const char* devicePath, FileInfo* info);
uint32_t GetAttributes(const char* devicePath);
// Read-only is the only attribute that can be changed.
bool SetAttributes(const char* devicePath, uint32_t attributes);
bool DeleteFile(const char* devicePath);
bool MoveFile(const char* from, const char* to);
bool CreateDirectory(const char* devicePath);
bool RemoveDirectory(const char* devicePath);

constexpr int kFindOk = 0;
constexpr int kFindPathNotFound = -1;
// The entries of a folder whose names match the last component of the pattern ('*' and '?',
// ignoring case; "*.*" is every name). Never "." or "..". kFindPathNotFound when the folder cannot be
// read; an empty list is kFindOk.
int FindFiles(const char* devicePattern, std::vector<FindEntry>* entries);
bool MatchesPattern(const std::string& name, const std::string& pattern);

// A read-only view of a whole non-empty file, or null.
const void* MapReadOnly(const char* devicePath, size_t* size);
void Unmap(const void* view, size_t size);

} // namespace platform::fs

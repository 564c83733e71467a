// The file operations of the configuration store. Paths are device paths ('\' and '/' both separate,
// resolved under the device root). Reading, testing and deleting go through the program's file system;
// without one (before the utility module exists or after it has shut down) they find nothing. Replacing
// a file needs a rename that overwrites, which the device's move does not do, so it works on the
// files' host paths.
#pragma once

#include <cstddef>
#include <cstdint>

class ConfigFileIo {
public:
    // Longest path the store composes, terminator included.
    static constexpr size_t kPathBytes = 1024;

    // Called after a replacement has been written in full to its temporary file, before it is renamed
    // over the target. Returning true abandons the save right there, as a crash would: tests use it to
    // show that the target survives.
    using SaveFaultHook = bool (*)(const char* temporaryPath);

    // Answers of LoadFile.
    static constexpr int kLoaded = 1;
    static constexpr int kMissing = 0;
    static constexpr int kUnreadable = -1; // it exists, but could not be read whole

    // The whole file in a new block (freed with ProgramFree) ending in one zero byte more; *size its
    // bytes. No block unless the answer is kLoaded. Without a file system nothing is found.
    static int LoadFile(const char* path, char** data, size_t* size);
    // True when a plain file (not a folder) has the path.
    static bool IsFile(const char* path);
    // Creates the file empty unless it exists. 1 when a plain file exists afterwards.
    static int CreateEmpty(const char* path);
    // Replaces the file's content: the bytes go to "<path>.tmp" in the same folder, which is committed
    // to storage and then renamed over the file, so the file holds either its old or its new content
    // whatever happens meanwhile. Missing folders are created when the first attempt fails. 1 when
    // replaced and committed; 0 also when the file or its folder could not be committed to storage
    // (the target may then already hold the new content, but need not keep it through a crash).
    static int Replace(const char* path, const char* data, size_t size);
    static int Delete(const char* path);

    // One file of ReplaceFiles.
    struct Replacement {
        const char* path;
        const char* data;
        size_t size;
    };
    // Replaces files that belong together: every temporary file is written and committed before the
    // first rename, so a failure while writing (or an abandoned save) leaves every target as it was.
    // Only a rename failing after others succeeded can leave a mix; the answer is then 0 as well. 1
    // when every file was replaced and committed.
    static int ReplaceFiles(const Replacement* files, size_t count);

    // The temporary file Replace writes for a path.
    static int TemporaryPath(const char* path, char* buffer, size_t size);

    static void SetSaveFaultHook(SaveFaultHook hook);
};

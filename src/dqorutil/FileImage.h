// The whole contents of one file in memory: a read-only mapped view of the file when the platform can
// map it, otherwise a heap copy. Load returns the image to empty first; the owner frees it before it
// is destroyed.
#pragma once

#include <cstddef>
#include <cstdint>

class FileImage {
public:
    static constexpr uint32_t kPathChars = 260;
    static constexpr int kModeReadOnly = 2; // never mapped

    // The platform's mapping of whole files. Until the platform object provides one, no file is mapped
    // and every load reads.
    class Mapper {
    public:
        virtual ~Mapper() = default;
        virtual const void* Map(const char* path, int flags, int mode, size_t* size) = 0;
        virtual void Unmap(const void* view, size_t size) = 0;
    };
    static void SetMapper(Mapper* mapper);

    // Check bytes afterwards: null when the file is missing, empty, could not be mapped or read whole.
    void Load(const char* path, int mode);
    void Free();

    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    uint8_t heapCopy = 0;
    char path[kPathChars] = {};
    int32_t mode = 0;
};

#include "dqorutil/FileImage.h"

#include <atomic>
#include <cstring>

#include "dqorutil/CHeap.h"
#include "dqorutil/FileFunctions.h"

namespace {
std::atomic<FileImage::Mapper*> g_mapper{nullptr};
}

void FileImage::SetMapper(Mapper* mapper) {
    g_mapper.store(mapper);
}

// A read that falls short is a failure: the block would otherwise hand its readers bytes that never
// came from the file.
void FileImage::Load(const char* newPath, int newMode) {
    std::memset(path, 0, sizeof path);
    if (newPath) std::strncpy(path, newPath, kPathChars - 1);
    mode = newMode;
    Free();
    if (newPath == nullptr) return;
    size = File_GetSizeByPath(newPath);
    if (size == 0) return;
    Mapper* mapper = g_mapper.load();
    if (mode != kModeReadOnly && mapper) {
        size_t mapped = 0;
        bytes = static_cast<const uint8_t*>(mapper->Map(newPath, 0, mode, &mapped));
        if (bytes && mapped < size) {
            mapper->Unmap(bytes, mapped);
            bytes = nullptr;
        }
    }
    if (bytes == nullptr) {
        CFileSystem* fs = File_GetFileSystem();
        CFileStream* stream = fs ? fs->OpenFileA(newPath, kOpenRead, kKindBinary, 0, nullptr) : nullptr;
        if (stream) {
            auto* block = static_cast<uint8_t*>(AllocBlock(size, nullptr, false, false));
            if (block && File_Read(stream, block, size, 1) == size) {
                bytes = block;
                heapCopy = 1;
            } else {
                ProgramFree(block);
            }
            if (File_GetFileSystem()) CFileStream::CloseBuffered(stream);
            HeapDelete(stream);
        }
    }
    if (bytes == nullptr) size = 0;
}

void FileImage::Free() {
    if (bytes) {
        if (heapCopy) {
            ProgramFree(const_cast<uint8_t*>(bytes));
        } else if (Mapper* mapper = g_mapper.load()) {
            mapper->Unmap(bytes, size);
        }
    }
    bytes = nullptr;
    size = 0;
    heapCopy = 0;
}

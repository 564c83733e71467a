/*
 * Fills the buffer from a file or a caller's bytes, dropping the old block first and setting the
 * members only after the checks pass, so failure leaves it empty.
 */
#include "grid/RecordBuffer.h"

#include <cstring>

#include "dqorutil/CHeap.h"
#include "dqorutil/FileFunctions.h"

namespace {

// Record counts and offsets are 32-bit.
constexpr uint64_t kMaxFileBytes = uint64_t(UINT32_MAX) * RecordBuffer::kOffsetBytes;

} // namespace

int RecordBuffer::LoadFile(const char* path, uint32_t recordBytes) {
    Release();
    if (recordBytes != kRecordBytes && recordBytes != kOffsetBytes) return 0;
    CFileSystem* fs = File_GetFileSystem();
    if (fs == nullptr || path == nullptr) return 0;
    uint8_t* block = nullptr;
    size_t size = 0;
    if (fs->ReadWholeFileNarrow(path, &block, &size, kMaxFileBytes) != CFileSystem::kFileRead) return 0;
    if (size < recordBytes) {
        ProgramFree(block);
        return 0;
    }
    m_records = block;
    m_recordBytes = recordBytes;
    // The division drops a partial tail: 20 bytes at 8 per record give 2.
    m_count = uint32_t(size / recordBytes);
    return 1;
}

int RecordBuffer::Assign(const uint8_t* bytes, size_t size, uint32_t recordBytes) {
    // bytes must not point into this buffer's own block, which is freed here before the copy.
    Release();
    if (bytes == nullptr || size < recordBytes || size > kMaxFileBytes) return 0;
    if (recordBytes != kRecordBytes && recordBytes != kOffsetBytes) return 0;
    auto* block = static_cast<uint8_t*>(AllocBlock(size, "RecordBuffer", true, false));
    if (block == nullptr) return 0;
    std::memcpy(block, bytes, size);
    m_records = block;
    m_recordBytes = recordBytes;
    m_count = uint32_t(size / recordBytes);
    return 1;
}

void RecordBuffer::Release() {
    if (m_records) ProgramFree(m_records);
    // Cleared so that a later Release, such as the destructor's, does not free the block twice.
    m_records = nullptr;
    m_count = 0;
}

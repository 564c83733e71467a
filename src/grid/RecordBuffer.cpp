#include "grid/RecordBuffer.h"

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
    m_count = uint32_t(size / recordBytes);
    return 1;
}

void RecordBuffer::Release() {
    if (m_records) ProgramFree(m_records);
    m_records = nullptr;
    m_count = 0;
}

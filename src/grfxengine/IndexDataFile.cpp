/*
 * Loads an index file into one block, hands its records to a visitor in place, and serves byte
 * ranges of the matching data file. ReadData answers from m_data when that block is filled and
 * otherwise through m_stream, both bounded by m_dataSize. The visitor's records and bytes served
 * from m_data point into this object's own blocks, so they die with Close, which Open and the
 * destructor also run.
 */
#include "grfxengine/IndexDataFile.h"

#include <cstring>

#include "dqorutil/CFileStream.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"

IndexDataFile::~IndexDataFile() {
    Close();
}

bool IndexDataFile::Open(const CWideString& base, uint32_t minRecordLength, RecordCheck check, RecordVisitor visit,
                         void* context, bool dataInMemory) {
    Close();
    m_path = base;
    m_dataInMemory = dataInMemory;
    CFileSystem* files = GetFileSystem();
    if (files == nullptr) return false;
    CWideString indexPath = base, dataPath = base;
    indexPath.Append(u".inx");
    dataPath.Append(u".dat");
    if (files->ReadWholeFile(indexPath.GetBuffer(), &m_index, &m_indexSize) != CFileSystem::kFileRead ||
        m_indexSize == 0) {
        ProgramFree(m_index);
        m_index = nullptr;
        m_indexSize = 0;
        return false;
    }
    // Lengths are compared in 64 bits: a huge one must not wrap round to a small position.
    for (uint64_t at = 0; at < m_indexSize;) {
        const uint64_t left = m_indexSize - at;
        if (left < 4) break;
        const uint32_t length = ReadLe32(m_index + at);
        // With a minimum of 12 and 40 bytes left, a length of 8 or 44 ends the walk, while 16
        // moves on by 16. A minimum above 0 guarantees progress.
        if (length < minRecordLength || length > left) break;
        if (check != nullptr && !check(m_index + at, length)) break;
        if (visit != nullptr) visit(m_index + at, length, context);
        at += length;
    }
    if (m_dataInMemory) {
        size_t size = 0;
        if (files->ReadWholeFile(dataPath.GetBuffer(), &m_data, &size) == CFileSystem::kFileRead) {
            m_dataSize = int64_t(size);
        } else {
            ProgramFree(m_data);
            m_data = nullptr;
        }
    }
    // Still 0 when streaming was asked for, the memory read failed or the file is empty. A data
    // file that cannot be opened does not fail Open; the size stays 0.
    if (m_dataSize == 0) {
        m_stream = files->OpenFileW(dataPath.GetBuffer(), kOpenRead, kKindBinary, 0, nullptr);
        m_dataSize = m_stream ? m_stream->GetSize() : 0;
        if (m_dataSize < 0) m_dataSize = 0;
    }
    m_loaded = true;
    return true;
}

const uint8_t* IndexDataFile::ReadData(uint32_t offset, uint32_t length) {
    // Offset 0xFFFFFFF0 with length 0x20 gives 0x100000010; in 32 bits it would wrap to 0x10 and
    // pass the bounds check.
    const uint64_t end = uint64_t(offset) + length;
    if (m_dataInMemory && m_data != nullptr && m_dataSize != 0)
        return end <= uint64_t(m_dataSize) ? m_data + offset : nullptr;
    if (m_stream == nullptr || end > uint64_t(m_dataSize)) return nullptr;
    // A zero length still gets a one-byte block, so null keeps meaning failure.
    auto* bytes = static_cast<uint8_t*>(AllocBlock(length ? length : 1, "pack data", true, false));
    if (bytes == nullptr) return nullptr;
    if (m_stream->Seek(int64_t(offset), kSeekStart) != 0 || m_stream->Read(bytes, length, 1) != length) {
        ProgramFree(bytes);
        return nullptr;
    }
    return bytes;
}

void IndexDataFile::FreeData(const uint8_t* bytes) {
    if (bytes == nullptr) return;
    if (m_data != nullptr && bytes >= m_data && bytes < m_data + m_dataSize) return;
    ProgramFree(const_cast<uint8_t*>(bytes));
}

// m_path survives, so Path still answers afterwards.
void IndexDataFile::Close() {
    ProgramFree(m_index);
    ProgramFree(m_data);
    m_index = m_data = nullptr;
    m_indexSize = 0;
    m_dataSize = 0;
    if (m_stream != nullptr) {
        m_stream->Flush();
        HeapDelete(m_stream);
        m_stream = nullptr;
    }
    m_loaded = false;
}

// A write-back cache of one 4096-byte block of a stream's file. Small reads and writes go to the file
// in whole blocks; transfers of a block or more bypass it. The logical position of a buffered stream
// is blockStart + position.
#pragma once

#include <cstdint>

#include "dqorutil/ByteBuffers.h"

class CFileStream;

class StreamFilter {
public:
    static constexpr uint32_t kBlockSize = 4096; // bytes

    explicit StreamFilter(CFileStream* stream);
    virtual ~StreamFilter() = default;
    StreamFilter(const StreamFilter&) = delete;
    StreamFilter& operator=(const StreamFilter&) = delete;

    // Bytes moved through the block, or the stream's own item count for a transfer that bypasses it.
    uint32_t Read(void* buffer, uint32_t count, uint32_t size);
    uint32_t Write(const void* buffer, uint32_t count, uint32_t size);
    int Seek(int64_t offset, int origin);
    int Flush();
    int64_t GetSize();
    int64_t Tell() const { return blockStart + position; }
    // Empties the block at the given file offset.
    void Reset(int64_t start);
    // Writes the dirty bytes to the file; false when the file took fewer. The block stays.
    bool WriteBack();
    // True when writing the block back has failed since the last check.
    bool TakeWriteFailure();
    // Open in a mode that writes.
    bool Writable() const;

    ByteBuffer block; // its count is the number of valid bytes
    uint32_t position = 0;
    uint32_t blockSize = kBlockSize;
    int64_t blockStart = 0;
    bool dirty = false;
    CFileStream* stream;

private:
    // Puts the file at the logical position after writing back, before the stream is used directly.
    bool Settle();
    bool m_writeFailed = false;
};

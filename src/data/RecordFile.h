// Fixed-record files: a data file (by file id, DataFileRegistry.h) read as an array of N-byte records,
// with the current record kept in a buffer of the object so that asking for it again costs no read.
// N is 1 to 40; RecordFile<80> is instead a window of 80 bytes addressed by byte offset, through which
// the length-prefixed names of the name pools are read (GetName).
//
// Binding: every operation first binds the file's shared stream when it has none: the registry's entry
// of the file id is opened, and the use it hands out is kept until ReleaseStream or the destructor. A
// file that could not be bound is asked for again at the next operation. Without a registry given, the
// Data module's is used.
//
// A record is whole or absent: a read that brings fewer than N bytes (a record cut short by the end of
// its file, or a failing medium) answers no record and forgets the current one, so the next Seek reads
// again. The window is the exception, since names near the end of a pool leave less than 80 bytes: it
// takes what was read and zeros the rest of its buffer, and GetName never answers a length beyond the
// bytes really read.
//
// Threads: a record file belongs to one thread (or one search object); its buffer changes without a
// lock. The stream beneath is shared and thread-safe.
//
// Record fields are little-endian on disk: RecordBytes::U16 and U32 read them from the returned bytes.
#pragma once

#include <algorithm>
#include <cstdint>

#include "data/DataStream.h"

class DataFileRegistry;

namespace RecordBytes {
inline uint16_t U16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
} // namespace RecordBytes

// The part of a record file that does not depend on the record size: the binding.
class RecordFileBase {
public:
    static constexpr int64_t kNoRecord = -1;

    explicit RecordFileBase(int32_t fileId, DataFileRegistry* registry = nullptr)
        : m_fileId(fileId), m_registry(registry) {}
    // Gives back the use of a stream still held.
    ~RecordFileBase() { ReleaseStream(); }
    RecordFileBase(const RecordFileBase&) = delete;
    RecordFileBase& operator=(const RecordFileBase&) = delete;

    // True when a stream is bound (binding it now when needed).
    bool Bind();
    // Gives the stream's use back and forgets the stream; the next operation binds again.
    void ReleaseStream();
    DataStream* Stream() const { return m_stream; }
    int32_t FileId() const { return m_fileId; }
    // Size of the file in bytes; 0 without a stream.
    uint64_t GetSizeBytes() { return Bind() ? m_stream->GetSize() : 0; }

protected:
    // Bytes really read at offset; 0 without a stream.
    uint32_t ReadBytes(uint64_t offset, void* buffer, uint32_t length) {
        return Bind() ? m_stream->ReadAt(offset, buffer, length) : 0;
    }

    // The number of the record held, kNoRecord when none; forgotten with the stream, since the file
    // bound next may read differently.
    int64_t m_current = kNoRecord;

private:
    DataStream* m_stream = nullptr;
    int32_t m_fileId;
    DataFileRegistry* m_registry;
};

template <uint32_t N> class RecordFile : public RecordFileBase {
public:
    static constexpr uint32_t kRecordBytes = N;
    static constexpr uint32_t kWindowBytes = 80;
    static constexpr uint32_t kLargestRecord = 40;
    // The window is addressed by byte offset, every other size by record number.
    static constexpr bool kByteAddressed = N == kWindowBytes;
    static_assert(N >= 1 && (N <= kLargestRecord || kByteAddressed),
                  "records of 1 to 40 bytes, or the window");

    using RecordFileBase::RecordFileBase;

    // The record n (a byte offset for the window), or null when it cannot be read whole. Valid until
    // the next Seek of this object.
    const uint8_t* Seek(uint32_t n) {
        if (!Bind()) return nullptr;
        if (m_current == int64_t(n)) return m_record;
        uint64_t offset = kByteAddressed ? uint64_t(n) : uint64_t(n) * N;
        uint32_t got = ReadBytes(offset, m_record, N);
        bool whole = kByteAddressed ? got > 0 : got == N;
        if (!whole) {
            m_current = kNoRecord;
            m_valid = 0;
            return nullptr;
        }
        if (got < N) std::fill(m_record + got, m_record + N, uint8_t(0));
        m_valid = got;
        m_current = int64_t(n);
        return m_record;
    }

    // Whole records in the file.
    uint32_t GetCount() {
        uint64_t records = GetSizeBytes() / N;
        return records > UINT32_MAX ? UINT32_MAX : uint32_t(records);
    }

    // count records from first into buffer (count * N bytes); the whole records read. The current
    // record stays.
    uint32_t Read(uint32_t first, void* buffer, uint32_t count) {
        if (count > UINT32_MAX / N) count = UINT32_MAX / N;
        return ReadBytes(uint64_t(first) * N, buffer, count * N) / N;
    }
    // 1 when record n was read whole into buffer (N bytes), else 0.
    int ReadOne(uint32_t n, void* buffer) { return ReadBytes(uint64_t(n) * N, buffer, N) == N ? 1 : 0; }
    uint32_t ReadFromStart(void* buffer, uint32_t count) { return Read(0, buffer, count); }

    // The name at offset in a name pool: a length byte, then the text. length receives the length
    // byte, cut to the text bytes really present (0 when nothing could be read); the answer is the
    // text, not terminated, or null.
    const uint8_t* GetName(uint32_t offset, uint32_t* length) requires kByteAddressed {
        if (length) *length = 0;
        const uint8_t* window = Seek(offset);
        if (window == nullptr) return nullptr;
        uint32_t stated = window[0];
        // One read serves a name that fits the rest of the window; a longer one moves the window.
        if (stated < m_valid) {
            if (length) *length = stated;
            return window + 1;
        }
        if (offset == UINT32_MAX || (window = Seek(offset + 1)) == nullptr) return nullptr;
        if (length) *length = stated < m_valid ? stated : m_valid;
        return window;
    }

    int64_t Current() const { return m_current; }
    const uint8_t* Record() const { return m_record; }

private:
    uint8_t m_record[N] = {};
    uint32_t m_valid = 0; // bytes of m_record really read
};

// The 12-byte records sorted by (uint32 at 0, uint16 at 4), unsigned: tmc.idx and its kin.
class RecordFile12 : public RecordFile<12> {
public:
    using RecordFile<12>::RecordFile;

    // Searches the first count records for the first whose key is (key32, key16): true with its number
    // in index. A record that cannot be read ends the search with what was found so far.
    bool FindFirst(uint32_t key32, uint16_t key16, uint32_t count, uint32_t* index);
};

using NameWindow = RecordFile<80>;

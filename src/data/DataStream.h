// The shared, reference-counted streams through which every reader of installed map data reads its
// data file at any byte offset, from any thread. One stream exists per data file (see
// DataFileRegistry.h); how it reads depends on the file's policy:
//   MemoryDataStream   (policy 0)     the whole file is loaded into memory when the stream is made;
//   FileDataStream     (policies 1, 4) the file is opened when the stream is made and stays open;
//   OnDemandDataStream (policy 2)     the file is open only while at least one caller holds a use.
//
// Counting: the registry holds one reference (AddRef at creation); each reader holds one use
// (AcquireUse, handed out by DataFileEntry::Open) and gives it back with ReleaseUse. The stream deletes
// itself when the count reaches 0, so it never dies while it is registered or in use. Streams are
// allocated with HeapNew (a stream factory's streams too), since the last release uses HeapDelete.
//
// The ready gate: while the ready flag is 0 every ReadAt waits, looking again every kReadyPollMs on the
// program clock (platform::Sleep), so that nothing is read while the program checks its data medium.
//
// Locks: the reference count has its own lock; the use count of an on-demand stream has another, taken
// before the reference lock and never inside it, and before the file lock. A file stream's seek and
// read run under its file lock (concurrent reads of one file are serialised), and so do its Close and
// Open, so that a re-open never pulls the file from under a reader. A memory stream reads under a
// shared lock that only Close and Open take exclusively.
//
// Failure: a missing or unreadable file leaves a stream of size 0 whose every read answers 0 at once.
// ReadAt answers the number of bytes really placed in the buffer; nothing throws or logs.
#pragma once

#include <atomic>
#include <cstdint>
#include <shared_mutex>

#include "dqorutil/CWideString.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/FileImage.h"

class CFileStream;

class DataStream {
public:
    // Readers held by the ready gate look again after this many milliseconds of the program clock.
    static constexpr uint32_t kReadyPollMs = 25;
    static constexpr uint8_t kReady = 1;
    static constexpr uint8_t kHeld = 0;

    explicit DataStream(const CWideString& path);
    virtual ~DataStream() = default;
    DataStream(const DataStream&) = delete;
    DataStream& operator=(const DataStream&) = delete;

    // 1 when the file's data can be read, 0 when it cannot (the stream stays, with size 0).
    virtual int Open() = 0;
    virtual void Close() = 0;
    // Copies up to length bytes from offset into buffer; the bytes really placed there.
    virtual uint32_t ReadAt(uint64_t offset, void* buffer, uint32_t length) = 0;
    // Bytes in the file as last opened (kept while an on-demand stream is closed).
    virtual uint64_t GetSize() = 0;

    // Each answers the new reference count. The first AddRef of a memory or file stream opens it.
    virtual int AddRef();
    // Deletes the stream when the count reaches 0; the pointer is then gone.
    virtual int Release();
    // One use for a reader (an on-demand stream opens its file at the first use) and one reference.
    virtual int AcquireUse();
    virtual int ReleaseUse();

    // Close and Open, as ReopenAll asks after the data on the storage has changed. An on-demand stream
    // that nobody uses stays closed.
    virtual void Reopen();

    void SetReady(uint8_t ready) { m_ready.store(ready, std::memory_order_relaxed); }
    uint8_t Ready() const { return m_ready.load(std::memory_order_relaxed); }
    const CWideString& Path() const { return m_path; }
    int RefCount();

protected:
    // Returns once the ready flag is set.
    void WaitUntilReady();
    // Changes the count under the reference lock; the new count.
    int ChangeCount(int delta);
    // The count after a decrement: deletes the stream at 0, outside the lock.
    int DeleteAtZero(int count);

private:
    CWideString m_path;
    std::atomic<uint8_t> m_ready{kReady};
    CritSectionLock m_refLock;
    int m_refCount = 0; // guarded by m_refLock
};

class MemoryDataStream : public DataStream {
public:
    // Device paths are converted to UTF-8 for the loader; longer ones are cut here.
    static constexpr uint32_t kNarrowPathBytes = 511;

    explicit MemoryDataStream(const CWideString& path) : DataStream(path) {}
    ~MemoryDataStream() override;

    int Open() override;
    void Close() override;
    // Fills all length bytes: what lies past the end of the image reads as zeros.
    uint32_t ReadAt(uint64_t offset, void* buffer, uint32_t length) override;
    uint64_t GetSize() override;
    int AddRef() override;
    // Frees and loads the image in one hold of the lock: readers see the old data or the new.
    void Reopen() override;

private:
    // Under the exclusive lock.
    int LoadImage();

    FileImage m_image; // guarded by m_imageLock
    std::shared_mutex m_imageLock;
};

class FileDataStream : public DataStream {
public:
    explicit FileDataStream(const CWideString& path) : DataStream(path) {}
    ~FileDataStream() override;

    int Open() override;
    void Close() override;
    // Positioned read under the file lock; a read that brings fewer bytes than asked closes and opens
    // the file once and tries again. Bytes past what was read are left as they were.
    uint32_t ReadAt(uint64_t offset, void* buffer, uint32_t length) override;
    uint64_t GetSize() override { return m_size.load(std::memory_order_acquire); }
    int AddRef() override;
    // Close and Open in one hold of the file lock, so that no read falls between them.
    void Reopen() override;

    bool IsFileOpen();

protected:
    // The file opened for reading, or null.
    virtual CFileStream* OpenFile(const CWideString& path);

private:
    // One seek and read under the file lock; false when the seek failed or no file is open.
    bool ReadOnce(uint64_t offset, void* buffer, uint32_t length, uint32_t* got);

    std::atomic<uint64_t> m_size{0};
    CFileStream* m_file = nullptr; // guarded by m_fileLock
    CritSectionLock m_fileLock;
};

class OnDemandDataStream : public FileDataStream {
public:
    explicit OnDemandDataStream(const CWideString& path) : FileDataStream(path) {}

    // Only counts: the file opens at the first use.
    int AddRef() override;
    int AcquireUse() override;
    int ReleaseUse() override;
    void Reopen() override;

    int UseCount();

private:
    CritSectionLock m_useLock; // before the reference lock and the file lock, never inside them
    int m_useCount = 0;        // guarded by m_useLock
};

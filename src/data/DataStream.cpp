/*
 * Serves positioned reads of a data file from a memory image, from a file kept open, or from a
 * file open only while in use. References and uses share one count, and the stream deletes itself
 * when that reaches zero. Memory and file streams open at the first AddRef, on-demand streams at
 * the first AcquireUse. ReadAt first waits for the ready flag and only then takes the image or
 * file lock, so a held stream can still be re-opened or closed.
 */
#include "data/DataStream.h"

#include <cstring>
#include <mutex>

#include "dqorutil/CHeap.h"
#include "dqorutil/FileFunctions.h"
#include "dqorutil/UtfConversion.h"
#include "platform/kernel/Clock.h"

namespace {

// A file stream reads once more, after opening the file again, when the first read fell short.
constexpr int kReadAttempts = 2;

// The path as UTF-8 in buffer (kNarrowPathBytes + 1 bytes), cut at a whole character.
void ToNarrowPath(const CWideString& path, char* buffer, size_t size) {
    const char16_t* source = path.GetBuffer();
    uint8_t* target = reinterpret_cast<uint8_t*>(buffer);
    // The end passed is one byte short of the buffer, which leaves room for the terminating zero
    // written at target.
    Utf16ToUtf8(&source, source + path.GetLength(), &target, reinterpret_cast<uint8_t*>(buffer) + size - 1);
    *target = 0;
}

} // namespace

// ---- DataStream ----

DataStream::DataStream(const CWideString& path) : m_path(path) {}

int DataStream::AddRef() {
    return ChangeCount(1);
}

int DataStream::Release() {
    return DeleteAtZero(ChangeCount(-1));
}

int DataStream::AcquireUse() {
    return ChangeCount(1);
}

int DataStream::ReleaseUse() {
    return DeleteAtZero(ChangeCount(-1));
}

// No lock spans the two steps here; the memory and file streams override this to hold theirs
// throughout.
void DataStream::Reopen() {
    Close();
    Open();
}

int DataStream::RefCount() {
    CLockGuard guard(m_refLock);
    return m_refCount;
}

void DataStream::WaitUntilReady() {
    while (m_ready.load(std::memory_order_relaxed) == kHeld)
        platform::Sleep(kReadyPollMs);
}

int DataStream::ChangeCount(int delta) {
    CLockGuard guard(m_refLock);
    m_refCount += delta;
    // The value is returned from inside the lock, so of several threads releasing at once just one
    // sees the zero that deletes the stream.
    return m_refCount;
}

int DataStream::DeleteAtZero(int count) {
    // The object is gone after this, so callers may only pass the returned number on.
    if (count == 0) HeapDelete(this);
    return count;
}

// ---- MemoryDataStream ----

MemoryDataStream::~MemoryDataStream() {
    m_image.Free();
}

int MemoryDataStream::Open() {
    std::unique_lock lock(m_imageLock);
    return LoadImage();
}

// The caller already holds m_imageLock exclusively, which is why Reopen calls this and not Open.
int MemoryDataStream::LoadImage() {
    char path[kNarrowPathBytes + 1];
    ToNarrowPath(Path(), path, sizeof path);
    // Loading frees the image held before.
    m_image.Load(path, FileImage::kModeReadOnly);
    return m_image.bytes != nullptr ? 1 : 0;
}

void MemoryDataStream::Reopen() {
    std::unique_lock lock(m_imageLock);
    LoadImage();
}

void MemoryDataStream::Close() {
    std::unique_lock lock(m_imageLock);
    m_image.Free();
}

uint32_t MemoryDataStream::ReadAt(uint64_t offset, void* buffer, uint32_t length) {
    WaitUntilReady();
    if (buffer == nullptr) return 0;
    // The whole buffer is cleared first, so a short read ends in zeros: with size 100, offset 90
    // and length 20, ten bytes are copied, ten stay zero and 10 is returned.
    std::memset(buffer, 0, length);
    std::shared_lock lock(m_imageLock);
    if (offset >= m_image.size) return 0;
    uint64_t left = m_image.size - offset;
    uint32_t n = left < length ? uint32_t(left) : length;
    std::memcpy(buffer, m_image.bytes + offset, n);
    return n;
}

uint64_t MemoryDataStream::GetSize() {
    std::shared_lock lock(m_imageLock);
    return m_image.size;
}

int MemoryDataStream::AddRef() {
    int count = ChangeCount(1);
    if (count == 1) Open();
    return count;
}

// ---- FileDataStream ----

FileDataStream::~FileDataStream() {
    Close();
}

CFileStream* FileDataStream::OpenFile(const CWideString& path) {
    return File_OpenW(path.GetBuffer(), kOpenRead, kKindBinary);
}

int FileDataStream::Open() {
    CLockGuard guard(m_fileLock);
    // A file already open is left as it is and its size is not read again; picking up a replaced
    // file takes a Close first.
    if (m_file != nullptr) return 1;
    m_file = OpenFile(Path());
    if (m_file == nullptr) return 0;
    int64_t size = File_GetSize(m_file);
    m_size.store(size > 0 ? uint64_t(size) : 0, std::memory_order_release);
    return 1;
}

void FileDataStream::Close() {
    CLockGuard guard(m_fileLock);
    if (m_file == nullptr) return;
    // File_Close flushes before it deletes the stream.
    File_Close(m_file);
    m_file = nullptr;
}

bool FileDataStream::IsFileOpen() {
    CLockGuard guard(m_fileLock);
    return m_file != nullptr;
}

// The caller holds m_fileLock, because seek and read share the file's position. False means
// nothing was read and got is untouched; true may still come with a short count.
bool FileDataStream::ReadOnce(uint64_t offset, void* buffer, uint32_t length, uint32_t* got) {
    if (m_file == nullptr || offset > uint64_t(INT64_MAX)) return false;
    if (File_Seek(m_file, int64_t(offset), kSeekStart) != 0) return false;
    *got = File_Read(m_file, buffer, length, 1);
    return true;
}

uint32_t FileDataStream::ReadAt(uint64_t offset, void* buffer, uint32_t length) {
    WaitUntilReady();
    uint64_t size = GetSize();
    if (offset >= size || buffer == nullptr) return 0;
    uint64_t left = size - offset;
    if (left < length) length = uint32_t(left);
    // Held across seek, read and retry. Close and Open take the same lock again, so it has to be
    // re-entrant.
    CLockGuard guard(m_fileLock);
    uint32_t lastRead = 0;
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        // The storage may have gone and come back: a fresh handle is worth one more try.
        if (attempt > 0) {
            Close();
            Open();
        }
        uint32_t got = 0;
        // A failed second attempt keeps the first result: 10 of 20 bytes followed by a failed
        // re-open returns 10.
        if (!ReadOnce(offset, buffer, length, &got)) continue;
        lastRead = got;
        if (got == length) break;
    }
    return lastRead;
}

void FileDataStream::Reopen() {
    // Holding the lock over both steps keeps readers from finding the file closed in between.
    CLockGuard guard(m_fileLock);
    Close();
    Open();
}

int FileDataStream::AddRef() {
    int count = ChangeCount(1);
    if (count == 1) Open();
    return count;
}

// ---- OnDemandDataStream ----

int OnDemandDataStream::AddRef() {
    // Only counts, so the registry's reference does not open the file.
    return ChangeCount(1);
}

int OnDemandDataStream::AcquireUse() {
    {
        CLockGuard guard(m_useLock);
        // Opening under m_useLock makes a second user wait until the first has finished opening.
        if (++m_useCount == 1) Open();
    }
    return ChangeCount(1);
}

int OnDemandDataStream::ReleaseUse() {
    {
        // The guard's block ends before the count drops, because m_useLock belongs to the object
        // that DeleteAtZero may delete.
        CLockGuard guard(m_useLock);
        if (m_useCount > 0 && --m_useCount == 0) Close();
    }
    return DeleteAtZero(ChangeCount(-1));
}

void OnDemandDataStream::Reopen() {
    CLockGuard guard(m_useLock);
    // With no use the next AcquireUse opens the file afresh anyway, and opening it here would
    // leave it open with no use to close it.
    if (m_useCount == 0) return;
    FileDataStream::Reopen();
}

int OnDemandDataStream::UseCount() {
    CLockGuard guard(m_useLock);
    return m_useCount;
}

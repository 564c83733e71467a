#include "dqorutil/StreamFilter.h"

#include <cstring>

#include "dqorutil/CFileStream.h"

StreamFilter::StreamFilter(CFileStream* owner) : block(8), stream(owner) {}

bool StreamFilter::Writable() const {
    int mode = stream->Mode();
    return stream->IsOpen() && (mode == kOpenWrite || mode == kOpenAppend || mode == kOpenUpdate);
}

void StreamFilter::Reset(int64_t start) {
    block.SetCount(0);
    position = 0;
    dirty = false;
    blockStart = start;
}

bool StreamFilter::WriteBack() {
    if (!dirty) return true;
    uint32_t n = block.Count();
    bool ok = stream->Seek(blockStart, kSeekStart) == 0 && stream->Write(block.Data(), n, 1) == n;
    dirty = false;
    if (!ok) m_writeFailed = true;
    return ok;
}

bool StreamFilter::TakeWriteFailure() {
    bool failed = m_writeFailed;
    m_writeFailed = false;
    return failed;
}

// Always a seek: the C stream needs one between writing and reading in either order.
bool StreamFilter::Settle() {
    WriteBack();
    return stream->Seek(Tell(), kSeekStart) == 0;
}

uint32_t StreamFilter::Read(void* buffer, uint32_t count, uint32_t size) {
    if (!stream->IsOpen() || buffer == nullptr) return 0;
    uint32_t n = count * size;
    auto* out = static_cast<uint8_t*>(buffer);
    if (position == block.Count()) {
        Settle();
        if (n >= blockSize) {
            uint32_t items = stream->Read(buffer, count, size);
            Reset(stream->Tell());
            return items;
        }
        Reset(stream->Tell());
        if (!block.SetCount(blockSize)) return 0;
        block.SetCount(stream->Read(block.Data(), blockSize, 1));
        uint32_t k = n < block.Count() ? n : block.Count();
        std::memcpy(out, block.Data(), k);
        position = k;
        return k;
    }
    uint32_t available = block.Count() - position;
    uint32_t k = n < available ? n : available;
    std::memcpy(out, block.Data() + position, k);
    position += k;
    if (k < n && block.Count() == blockSize) k += Read(out + k, n - k, 1);
    return k;
}

uint32_t StreamFilter::Write(const void* buffer, uint32_t count, uint32_t size) {
    if (!Writable() || buffer == nullptr) return 0;
    if (block.Capacity() < blockSize && !block.SetCapacity(blockSize)) return 0;
    const auto* in = static_cast<const uint8_t*>(buffer);
    uint32_t n = count * size;
    uint32_t written = 0;
    while (true) {
        if (position >= blockSize) {
            Settle();
            Reset(Tell());
        }
        uint32_t room = blockSize - position;
        if (n <= room) {
            if (position + n > block.Count()) block.SetCount(position + n);
            std::memcpy(block.Data() + position, in, n);
            dirty = dirty || n > 0;
            position += n;
            return written + n;
        }
        if (n > blockSize) {
            // Only the bytes before the position need writing: the new data covers every byte after it.
            block.SetCount(position);
            Settle();
            uint32_t direct = stream->Write(in, n, 1);
            Reset(stream->Tell());
            return written + direct;
        }
        if (block.Count() < blockSize) block.SetCount(blockSize);
        std::memcpy(block.Data() + position, in, room);
        dirty = true;
        position = blockSize;
        in += room;
        n -= room;
        written += room;
    }
}

// The block is emptied at the logical position, wherever the write-back left the file.
int StreamFilter::Flush() {
    if (!Writable()) return -1;
    int64_t logical = Tell();
    WriteBack();
    int r = stream->Flush();
    stream->Seek(logical, kSeekStart);
    Reset(logical);
    return r;
}

int StreamFilter::Seek(int64_t offset, int origin) {
    int64_t base;
    if (origin == kSeekStart) {
        base = 0;
    } else if (origin == kSeekCurrent) {
        base = Tell();
    } else if (origin == kSeekEnd) {
        base = GetSize();
    } else {
        return -1;
    }
    if (!stream->IsOpen() || base < 0 || (offset < 0 && -offset > base)) return -1;
    int64_t target = base + offset;
    if (target >= blockStart && target < blockStart + int64_t(block.Count())) {
        position = uint32_t(target - blockStart);
        return 0;
    }
    WriteBack();
    int r = stream->Seek(target, kSeekStart);
    Reset(r == 0 ? target : stream->Tell());
    return r;
}

// A dirty block inside a longer file does not shorten it.
int64_t StreamFilter::GetSize() {
    if (!stream->IsOpen()) return -1;
    int64_t fileSize = stream->GetSize();
    if (!dirty) return fileSize;
    int64_t blockEnd = blockStart + int64_t(block.Count());
    return blockEnd > fileSize ? blockEnd : fileSize;
}

#include "dqorutil/CFileStream.h"

#include <cstring>
#include <string>

#include "dqorutil/DevicePath.h"
#include "dqorutil/StreamFilter.h"
#include "platform/fs/DeviceFiles.h"

namespace {

constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kCarriageReturn = 13;
constexpr uint8_t kNarrowEndMark = 0xFF;
constexpr char16_t kWideEndMark = 0xFFFF;
constexpr size_t kModeStringBytes = 8;

bool BuildModeString(int mode, int kind, char* out) {
    const char* base = mode == kOpenRead     ? "r"
                       : mode == kOpenWrite  ? "w"
                       : mode == kOpenAppend ? "a+"
                       : mode == kOpenUpdate ? "r+"
                                             : nullptr;
    const char* letter = kind == kKindBinary ? "b" : kind == kKindText ? "t" : nullptr;
    if (base == nullptr || letter == nullptr) return false;
    std::strcpy(out, base);
    std::strcat(out, letter);
    if (std::strpbrk(out, "w+a")) std::strcat(out, "c");
    return true;
}

template <class Unit> uint32_t Find(const Unit* data, uint32_t from, uint32_t to, Unit mark) {
    for (uint32_t i = from; i < to; ++i)
        if (data[i] == mark) return i;
    return to;
}

} // namespace

CFileStream::CFileStream(const CWideString& path, int mode, int kind, uint32_t bufferingFlags,
                         const uint32_t* sizes)
    : m_path(path), m_mode(mode), m_kind(kind), m_bufferingFlags(bufferingFlags) {
    if (sizes && sizes[0]) m_lineChunk = sizes[0];
}

CFileStream::CFileStream(const char16_t* path, int mode, int kind, uint32_t bufferingFlags,
                         const uint32_t* sizes)
    : m_mode(mode), m_kind(kind), m_bufferingFlags(bufferingFlags) {
    m_path.Assign(path);
    if (sizes && sizes[0]) m_lineChunk = sizes[0];
}

CFileStream::~CFileStream() {
    CloseBuffered(this);
    HeapDelete(m_filter);
}

int CFileStream::Open() {
    if (IsOpen()) return 0;
    char modeString[kModeStringBytes];
    if (!BuildModeString(m_mode, m_kind, modeString)) return -1;
    std::string path = DevicePath(Path());
    if (m_mode == kOpenRead) {
        uint32_t attributes = platform::fs::GetAttributes(path.c_str());
        if (attributes == platform::fs::kInvalidAttributes || (attributes & platform::fs::kAttrDirectory))
            return -1;
    }
    m_file = platform::fs::OpenStream(path.c_str(), modeString);
    if (m_file == nullptr) return -1;
    m_commit = std::strchr(modeString, 'c') != nullptr;
    return 0;
}

// The C library releases the stream even when closing reports an error, so the handle is forgotten in
// every case; keeping it would close freed memory later.
int CFileStream::Close() {
    if (!IsOpen()) return -1;
    int r = std::fclose(m_file);
    m_file = nullptr;
    return r;
}

uint32_t CFileStream::Read(void* buffer, uint32_t count, uint32_t size) {
    if (!IsOpen() || buffer == nullptr || size == 0) return 0;
    return uint32_t(std::fread(buffer, size, count, m_file));
}

uint32_t CFileStream::Write(const void* buffer, uint32_t count, uint32_t size) {
    if (!IsOpen() || buffer == nullptr || size == 0) return 0;
    return uint32_t(std::fwrite(buffer, size, count, m_file));
}

int CFileStream::Seek(int64_t offset, int origin) {
    if (!IsOpen()) return -1;
    int whence = origin == kSeekStart     ? SEEK_SET
                 : origin == kSeekCurrent ? SEEK_CUR
                 : origin == kSeekEnd     ? SEEK_END
                                          : -1;
    if (whence < 0) return -1;
    return fseeko(m_file, off_t(offset), whence) == 0 ? 0 : -1;
}

int CFileStream::Flush() {
    if (!IsOpen()) return -1;
    return platform::fs::FlushStream(m_file, m_commit);
}

int64_t CFileStream::Tell() {
    if (!IsOpen()) return -1;
    return int64_t(ftello(m_file));
}

int64_t CFileStream::GetSize() {
    if (!IsOpen()) return -1;
    off_t here = ftello(m_file);
    if (here < 0 || fseeko(m_file, 0, SEEK_END) != 0) return -1;
    off_t end = ftello(m_file);
    fseeko(m_file, here, SEEK_SET);
    return int64_t(end);
}

StreamFilter* CFileStream::GetFilter(CFileStream* stream) {
    if (stream == nullptr) return nullptr;
    if (stream->m_filter == nullptr) stream->m_filter = HeapNew<StreamFilter>(stream);
    return stream->m_filter;
}

uint32_t CFileStream::ReadBuffered(CFileStream* stream, void* buffer, uint32_t count, uint32_t size) {
    if (stream == nullptr) return 0;
    if (!(stream->m_bufferingFlags & kBufferReads)) return stream->Read(buffer, count, size);
    StreamFilter* filter = GetFilter(stream);
    return filter ? filter->Read(buffer, count, size) : 0;
}

uint32_t CFileStream::WriteBuffered(CFileStream* stream, const void* buffer, uint32_t count, uint32_t size) {
    if (stream == nullptr) return 0;
    if (!(stream->m_bufferingFlags & kBufferWrites)) return stream->Write(buffer, count, size);
    StreamFilter* filter = GetFilter(stream);
    return filter ? filter->Write(buffer, count, size) : 0;
}

int CFileStream::SeekBuffered(CFileStream* stream, int64_t offset, int origin) {
    if (stream == nullptr) return -1;
    if (!stream->m_bufferingFlags) return stream->Seek(offset, origin);
    StreamFilter* filter = GetFilter(stream);
    return filter ? filter->Seek(offset, origin) : 1;
}

int64_t CFileStream::TellBuffered(CFileStream* stream) {
    if (stream == nullptr) return -1;
    if (!stream->m_bufferingFlags) return stream->Tell();
    StreamFilter* filter = GetFilter(stream);
    return filter ? filter->Tell() : -1;
}

int64_t CFileStream::GetSizeBuffered(CFileStream* stream) {
    if (stream == nullptr) return -1;
    if (!stream->m_bufferingFlags) return stream->GetSize();
    StreamFilter* filter = GetFilter(stream);
    return filter ? filter->GetSize() : -1;
}

int CFileStream::FlushBuffered(CFileStream* stream) {
    if (stream == nullptr) return -1;
    if (!(stream->m_bufferingFlags & kBufferWrites)) return stream->Flush();
    StreamFilter* filter = GetFilter(stream);
    return filter ? filter->Flush() : -1;
}

// Unwritten bytes that never reached the file make the close fail, so that no caller takes lost data
// for saved data.
int CFileStream::CloseBuffered(CFileStream* stream) {
    if (stream == nullptr) return -1;
    if (!stream->m_bufferingFlags) return stream->IsOpen() ? stream->Close() : -1;
    StreamFilter* filter = GetFilter(stream);
    bool lost = false;
    if (filter) {
        bool writable = filter->Writable();
        int flushed = filter->Flush();
        lost = filter->TakeWriteFailure() || (writable && flushed != 0);
    }
    int r = stream->IsOpen() ? stream->Close() : -1;
    if (filter == nullptr || lost) return -1;
    return r;
}

char* CFileStream::ReadLine(char* buffer, uint32_t length) {
    auto* units = reinterpret_cast<uint8_t*>(buffer);
    return reinterpret_cast<char*>(ReadLineOf<uint8_t>(m_narrowLine, units, length, kNarrowEndMark));
}

char16_t* CFileStream::ReadLineW(char16_t* buffer, uint32_t length) {
    return ReadLineOf<char16_t>(m_wideLine, buffer, length, kWideEndMark);
}

// The reader scans its own read-ahead, filled through the plain read, never through the block
// buffer. outPos counts the units of a line longer than the chunk already given to the caller.
template <class Unit>
Unit* CFileStream::ReadLineOf(CDynArray<Unit>& lines, Unit* buffer, uint32_t length, Unit altEnd) {
    if (!IsOpen() || buffer == nullptr || length == 0) return nullptr;
    uint32_t outPos = 0;
    auto finish = [&](uint32_t at) {
        buffer[at] = 0;
        return buffer;
    };
    while (true) {
        if (lines.Count() == 0) {
            if (!lines.SetCount(m_lineChunk)) return nullptr;
            lines.SetCount(Read(lines.Data(), m_lineChunk, sizeof(Unit)));
            m_linePos = 0;
            if (lines.Count() == 0) return outPos ? finish(outPos) : nullptr;
        }
        if (m_linePos >= lines.Count()) {
            lines.SetCount(0);
            m_linePos = 0;
            continue;
        }
        while (true) {
            Unit* data = lines.Data();
            uint32_t end = lines.Count();
            uint32_t mark = Find<Unit>(data, m_linePos, end, Unit(kLineFeed));
            if (mark == end) mark = Find<Unit>(data, m_linePos, end, altEnd);
            uint32_t room = length - outPos; // including the terminator
            if (mark < end) {
                uint32_t d = mark - m_linePos;
                uint32_t k = d < room ? d : room - 1;
                std::memcpy(buffer + outPos, data + m_linePos, size_t(k) * sizeof(Unit));
                uint32_t at = outPos + k;
                if (k == d && at > 0 && buffer[at - 1] == Unit(kCarriageReturn)) --at;
                m_linePos = mark + 1;
                return finish(at);
            }
            uint32_t unread = end - m_linePos;
            if (unread < m_lineChunk) {
                std::memmove(data, data + m_linePos, size_t(unread) * sizeof(Unit));
                if (!lines.SetCount(m_lineChunk)) return nullptr;
                data = lines.Data();
                uint32_t got = Read(data + unread, m_lineChunk - unread, sizeof(Unit));
                lines.SetCount(unread + got);
                m_linePos = 0;
                if (got > 0) continue;
                uint32_t k = unread < room ? unread : room - 1;
                std::memcpy(buffer + outPos, data, size_t(k) * sizeof(Unit));
                m_linePos = lines.Count();
                return finish(outPos + k);
            }
            if (unread < room) {
                std::memcpy(buffer + outPos, data + m_linePos, size_t(unread) * sizeof(Unit));
                outPos += unread;
                m_linePos += unread;
                break; // more of the same line, from a fresh read
            }
            std::memcpy(buffer + outPos, data + m_linePos, size_t(room - 1) * sizeof(Unit));
            m_linePos += room - 1;
            return finish(length - 1);
        }
    }
}

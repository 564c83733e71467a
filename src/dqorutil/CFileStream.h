// The program's open file: a platform stream opened by a UTF-16 device path in one of four modes,
// two line readers (8-bit and UTF-16) with read-ahead of their own, and an optional write-back block
// buffer (StreamFilter) through which reads, writes and seeks can be routed.
#pragma once

#include <cstdint>
#include <cstdio>

#include "dqorutil/ByteBuffers.h"
#include "dqorutil/CWideString.h"

class StreamFilter;

// Open modes.
constexpr int kOpenRead = 1;
constexpr int kOpenWrite = 2;  // create or truncate
constexpr int kOpenAppend = 3; // create or append, reading allowed
constexpr int kOpenUpdate = 4; // read and update an existing file
// Kinds.
constexpr int kKindBinary = 1;
constexpr int kKindText = 2;
// Buffering flags.
constexpr uint32_t kBufferReads = 0x1;
constexpr uint32_t kBufferWrites = 0x2;
constexpr uint32_t kBufferBoth = kBufferReads | kBufferWrites;
// Seek origins.
constexpr int kSeekStart = 0;
constexpr int kSeekCurrent = 1;
constexpr int kSeekEnd = 2;

class CStreamBase {
public:
    virtual ~CStreamBase() = default;
    virtual bool IsOpen() const = 0;
    virtual int Open() = 0;
    virtual int Close() = 0;
    virtual uint32_t Read(void* buffer, uint32_t count, uint32_t size) = 0;
    virtual uint32_t Write(const void* buffer, uint32_t count, uint32_t size) = 0;
    virtual int Seek(int64_t offset, int origin) = 0;
    virtual int Flush() = 0;
    virtual int64_t Tell() = 0;
    virtual int64_t GetSize() = 0;
    virtual int Reserved() { return 0; }
};

class CFileStream : public CStreamBase {
public:
    static constexpr uint32_t kDefaultLineChunk = 4096; // units read ahead by the line readers

    // sizes may be null; its first word sets the line readers' chunk.
    // The stream keeps a shared copy of the path.
    CFileStream(const CWideString& path, int mode, int kind, uint32_t bufferingFlags, const uint32_t* sizes);
    CFileStream(const char16_t* path, int mode, int kind, uint32_t bufferingFlags, const uint32_t* sizes);
    ~CFileStream() override;
    CFileStream(const CFileStream&) = delete;
    CFileStream& operator=(const CFileStream&) = delete;

    bool IsOpen() const override { return m_file != nullptr; }
    // 0 on success (and for a stream already open), -1 on failure.
    int Open() override;
    int Close() override;
    uint32_t Read(void* buffer, uint32_t count, uint32_t size) override;
    uint32_t Write(const void* buffer, uint32_t count, uint32_t size) override;
    int Seek(int64_t offset, int origin) override;
    int Flush() override;
    int64_t Tell() override;
    int64_t GetSize() override;

    // Dispatchers between the plain operations and the block buffer, by the buffering flags.
    static uint32_t ReadBuffered(CFileStream* stream, void* buffer, uint32_t count, uint32_t size);
    static uint32_t WriteBuffered(CFileStream* stream, const void* buffer, uint32_t count, uint32_t size);
    static int SeekBuffered(CFileStream* stream, int64_t offset, int origin);
    static int64_t TellBuffered(CFileStream* stream);
    static int64_t GetSizeBuffered(CFileStream* stream);
    static int FlushBuffered(CFileStream* stream);
    static int CloseBuffered(CFileStream* stream);
    // Created on first use; null when memory runs out.
    static StreamFilter* GetFilter(CFileStream* stream);

    // One line into a buffer of length units, without its end mark; null at the end of the file.
    char* ReadLine(char* buffer, uint32_t length);
    char16_t* ReadLineW(char16_t* buffer, uint32_t length);

    const char16_t* Path() const { return m_path.GetBuffer(); }
    const CWideString& PathString() const { return m_path; }
    int Mode() const { return m_mode; }
    int Kind() const { return m_kind; }
    uint32_t BufferingFlags() const { return m_bufferingFlags; }

private:
    template <class Unit>
    Unit* ReadLineOf(CDynArray<Unit>& lines, Unit* buffer, uint32_t length, Unit altEnd);

    CWideString m_path;
    int m_mode;
    int m_kind;
    uint32_t m_bufferingFlags;
    ByteBuffer m_narrowLine;
    WordBuffer m_wideLine;
    uint32_t m_linePos = 0;
    uint32_t m_lineChunk = kDefaultLineChunk;
    StreamFilter* m_filter = nullptr;
    FILE* m_file = nullptr;
    bool m_commit = false;
};

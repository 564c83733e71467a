// The raw sentence log: the sentences that pass the store's raw-log decision, each as it was received
// (with its carriage return and line feed), appended to a text file. Bytes are collected in memory and
// written out when more than 16383 bytes wait or 120 s have passed since the last write, when another
// file is opened and when the logger is destroyed.
//
// Threads: appends come from the receivers' threads (inside the listener lock), opening from the
// GPS manager; the logger's own lock guards the file and the buffer. Failure: without an open file
// appends are dropped; a file that cannot be opened leaves the logger closed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CritSectionLock.h"

class CFileStream;

class GpsRawLogger {
public:
    static constexpr size_t kPathChars = 255;
    static constexpr uint32_t kBufferGrowBy = 256;
    static constexpr uint32_t kFlushAboveBytes = 16383;
    static constexpr uint32_t kFlushAfterMs = 119999;

    GpsRawLogger() = default;
    ~GpsRawLogger();
    GpsRawLogger(const GpsRawLogger&) = delete;
    GpsRawLogger& operator=(const GpsRawLogger&) = delete;

    // Writes out and closes the open file, then opens path (a device path) for appending, creating it
    // and its folders when missing. 1 when a file is open afterwards.
    int Open(const char* path);
    // 1 when the bytes were taken, 0 without an open file.
    int Append(const void* data, int32_t length);
    // 1 when a file is open and its path equals path over the length of path (letter case ignored).
    int IsOpenAt(const char* path);
    bool IsOpen();

private:
    void WriteOutLocked();
    void CloseLocked();

    CritSectionLock m_lock;
    // All guarded by m_lock.
    char m_path[kPathChars + 1] = {};
    CFileStream* m_file = nullptr;
    CDynArray<uint8_t> m_buffer{kBufferGrowBy};
    uint32_t m_lastWriteTick = 0;
};

/*
 * Batches appended bytes in memory and writes them to a file under one lock. The age and size
 * limits are tested only inside Append, so bytes of a quiet log wait for the next append, Open or
 * destruction. The Locked methods rely on their caller holding m_lock.
 */
#include "gpsdata/GpsRawLogger.h"

#include <cstring>

#include "dqorutil/FileFunctions.h"
#include "dqorutil/TextCompare.h"
#include "platform/kernel/Clock.h"

GpsRawLogger::~GpsRawLogger() {
    CLockGuard guard(m_lock);
    CloseLocked();
}

void GpsRawLogger::WriteOutLocked() {
    if (m_file && m_buffer.Count()) {
        File_Write(m_file, m_buffer.Data(), m_buffer.Count());
        File_Flush(m_file);
    }
    m_buffer.SetCount(0);
}

void GpsRawLogger::CloseLocked() {
    WriteOutLocked();
    if (m_file) File_Close(m_file);
    m_file = nullptr;
}

int GpsRawLogger::Open(const char* path) {
    CLockGuard guard(m_lock);
    // Closing comes first, so a null or empty path simply closes the log.
    CloseLocked();
    m_path[0] = 0;
    if (path == nullptr || *path == 0) return 0;
    std::strncpy(m_path, path, kPathChars);
    // strncpy adds no terminator when the path has 255 characters or more.
    m_path[kPathChars] = 0;
    m_file = File_OpenA(m_path, kOpenAppend, kKindText);
    return m_file ? 1 : 0;
}

int GpsRawLogger::Append(const void* data, int32_t length) {
    CLockGuard guard(m_lock);
    if (m_file == nullptr) return 0;
    uint32_t now = platform::GetTickCount();
    // Age counts from the first waiting append, not from the idle time before it.
    if (m_buffer.Count() == 0) m_lastWriteTick = now;
    if (data && length > 0) m_buffer.Append(static_cast<const uint8_t*>(data), uint32_t(length));
    if (m_buffer.Count() > kFlushAboveBytes || now - m_lastWriteTick > kFlushAfterMs) {
        WriteOutLocked();
        m_lastWriteTick = now;
    }
    return 1;
}

int GpsRawLogger::IsOpenAt(const char* path) {
    CLockGuard guard(m_lock);
    if (m_file == nullptr || path == nullptr) return 0;
    // Without a text converter the comparison answers "equal", as it does on the device.
    return CompareNoCaseN(m_path, path, int32_t(std::strlen(path))) == 0 ? 1 : 0;
}

bool GpsRawLogger::IsOpen() {
    CLockGuard guard(m_lock);
    return m_file != nullptr;
}

/*
 * Plays a file of raw sentences through the receiver interface. The base's open thread comes in
 * through DoOpen and then calls Read, which passes on what ReadRecord cuts from the bytes NextByte
 * supplies. The read position, file handle and buffer have no lock, while the open state is
 * atomic. Reaching the end closes the file, and the state of 0 that follows ends the base's read
 * loop.
 */
#include "gpsdata/GpsRecordedFileReader.h"

#include <cstdio>
#include <cstring>

#include "dqorutil/FileFunctions.h"
#include "gpsdata/GPSData.h"

namespace {

constexpr uint8_t kLineFeed = '\n';
constexpr int32_t kPercent = 100;

} // namespace

GpsRecordedFileReader::GpsRecordedFileReader(GPSData* store)
    : GpsReceiver(store, kReceiverRecordedFile, kReceiverKeepSetting) {}

GpsRecordedFileReader::~GpsRecordedFileReader() {
    Close();
}

int GpsRecordedFileReader::Configure(const GpsPortConfig* config, int) {
    if (config == nullptr) return 0;
    SetFileName(config->address);
    return 1;
}

void GpsRecordedFileReader::SetFileName(const char* name) {
    std::snprintf(m_name, sizeof m_name, "%s", name ? name : "");
}

int GpsRecordedFileReader::OpenFile() {
    // With the old file closed first, an empty name or a failed open leaves the state at 0.
    CloseFile();
    if (m_name[0] == 0) return GetState();
    m_file = File_OpenA(m_name, kOpenRead, kKindBinary);
    if (m_file == nullptr) return GetState();
    m_size = File_GetSize(m_file);
    if (m_size < 0) m_size = 0;
    m_position = 0;
    m_fill = m_next = 0;
    m_open.store(true);
    if (GPSData* store = Store()) store->SetPlaybackOpen(true);
    return GetState();
}

void GpsRecordedFileReader::CloseFile() {
    // Both the end of the file and a later Close come here; the second call finds no file and does
    // not notify the store again.
    if (m_file == nullptr) return;
    m_open.store(false);
    File_Close(m_file);
    m_file = nullptr;
    m_fill = m_next = 0;
    if (GPSData* store = Store()) store->SetPlaybackOpen(false);
}

int GpsRecordedFileReader::Close() {
    RequestStop();
    // The open thread uses m_file without a lock, so the file may be closed only after that thread
    // has ended.
    WaitForOpenThread();
    CloseFile();
    return 1;
}

int GpsRecordedFileReader::GetState() {
    return m_open.load() ? kReceiverRecordedFile : 0;
}

int GpsRecordedFileReader::DoOpen() {
    return OpenFile() ? kOpenOk : kOpenNotAvailable;
}

int32_t GpsRecordedFileReader::Read(uint8_t* buffer, int32_t size) {
    int32_t length = size;
    ReadRecord(buffer, length);
    return length;
}

bool GpsRecordedFileReader::NextByte(uint8_t* byte) {
    if (m_next >= m_fill) {
        m_next = 0;
        m_fill = m_file ? int32_t(File_Read(m_file, m_buffer, kBufferBytes, 1)) : 0;
        if (m_fill <= 0 || m_fill > kBufferBytes) {
            m_fill = 0;
            return false;
        }
    }
    *byte = m_buffer[m_next++];
    // Counts bytes handed out, not bytes buffered: after the first byte this is 1, though up to
    // 2048 have been read.
    ++m_position;
    return true;
}

int GpsRecordedFileReader::ReadRecord(uint8_t* out, int32_t& length) {
    const int32_t room = length;
    length = 0;
    if (out == nullptr || room < 2) return kRecordPiece;
    out[0] = 0;
    if (m_file == nullptr) return kRecordPiece;
    uint32_t kinds = Store() ? Store()->AcceptedFrameKinds() : kFrameAllKinds;
    int32_t n = 0;
    uint8_t byte = 0;
    while (NextByte(&byte)) {
        out[n++] = byte;
        int kind = kRecordPiece;
        // A kind missing from the mask does not end a record; without the NMEA bit a line feed is
        // ordinary data.
        if ((kinds & kFrameNmea) && byte == kLineFeed) {
            kind = int(kFrameNmea);
        } else if (n >= 2 && (kinds & kFrameBinaryTrailer) && out[n - 2] == kFrameTrailerFirst &&
                   byte == kFrameTrailerSecond) {
            kind = int(kFrameBinaryTrailer);
        } else if (n >= 2 && (kinds & kFrameBinaryHeader) && out[n - 2] == kFrameHeaderFirst &&
                   byte == kFrameHeaderSecond) {
            // The header closes the bytes before it; in front of them it opens the record.
            std::memmove(out + 2, out, size_t(n - 2));
            // With n = 4, the bytes A B FF 81 become FF 81 A B, and the length stays 4.
            out[0] = kFrameHeaderFirst;
            out[1] = kFrameHeaderSecond;
            kind = int(kFrameBinaryHeader);
        }
        // One byte stays free for the terminating zero, so a room of 1024 gives pieces of at most
        // 1023 bytes.
        if (kind != kRecordPiece || n >= room - 1) {
            out[n] = 0;
            length = n;
            return kind;
        }
    }
    // The end of the file, or of what is left of it when it was cut short meanwhile.
    out[n] = 0;
    length = n;
    CloseFile();
    return kRecordPiece;
}

int32_t GpsRecordedFileReader::Progress() const {
    if (m_file == nullptr || m_size <= 0) return 0;
    int64_t percent = m_position * kPercent / m_size;
    // The size was taken at opening; a file that has grown since could otherwise give more than
    // 100.
    return int32_t(percent > kPercent ? kPercent : percent);
}

int GpsRecordedFileReader::Rewind() {
    m_fill = m_next = 0;
    if (m_file == nullptr || File_Seek(m_file, 0, kSeekStart) != 0) return 0;
    m_position = 0;
    return 1;
}

int GpsRecordedFileReader::SeekPercent(int32_t percent) {
    if (m_file == nullptr) return 0;
    // Relative to the current position: at 500 of 2000 bytes, 50 leads to 1500, and -50 gives
    // -500, which becomes 0.
    int64_t target = m_position + int64_t(percent) * m_size / kPercent;
    if (target < 0) target = 0;
    if (target >= m_size) return 0;
    if (File_Seek(m_file, target, kSeekStart) != 0) return 0;
    // The buffer is dropped only once the seek has succeeded, so a refused jump leaves reading
    // where it was.
    m_fill = m_next = 0;
    m_position = target;
    return 1;
}

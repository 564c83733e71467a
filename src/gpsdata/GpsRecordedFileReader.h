// The recorded file reader (receiver type 2): reads a file of raw sentences as the raw sentence log
// writes them and hands it out a record at a time: an NMEA line up to its line feed, a binary frame up
// to its trailer 0xB0 0xB3, or the bytes before a binary header 0xFF 0x81 (which then opens the
// record). Track playback embeds one; the store keeps one more that nothing opens.
//
// Threads: the reader belongs to the thread that reads it (the playback's open thread); Close runs
// once that thread has stopped. Failure: a file that does not open leaves the reader closed; the end
// of the file, or a file cut short or removed meanwhile, closes it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "gpsdata/GpsReceiver.h"

class CFileStream;

class GpsRecordedFileReader : public GpsReceiver {
public:
    static constexpr int32_t kBufferBytes = 2048;
    static constexpr size_t kNameChars = 255;
    // ReadRecord results: the frame kind that ended the record, 0 for none (a piece, or the end).
    static constexpr int kRecordPiece = 0;

    explicit GpsRecordedFileReader(GPSData* store);
    ~GpsRecordedFileReader() override;

    // The file name from config.address.
    int Configure(const GpsPortConfig* config, int apply) override;
    // A longer name is cut at kNameChars characters.
    void SetFileName(const char* name);
    const char* FileName() const { return m_name; }
    // Opens the file named (closing one that is open); the store then knows a track is open. The state.
    int OpenFile();
    void CloseFile();
    int Close() override;
    // 2 while a file is open.
    int GetState() override;
    // The next record into out, whose room is length bytes (at least 2); length becomes the record's
    // length and the record is zero-terminated. A record that fills length - 1 bytes without an end
    // comes out as a piece (0). At the end of the file the reader closes itself.
    int ReadRecord(uint8_t* out, int32_t& length);
    // Read position x 100 / size; 0 without a file or with an empty one.
    int32_t Progress() const;
    // To the start of the file, the buffer emptied. 1 on success.
    int Rewind();
    // Moves by percent of the size from the read position (not below 0); refused (0) when that lies at
    // or beyond the end.
    int SeekPercent(int32_t percent);

protected:
    int DoOpen() override;
    int32_t Read(uint8_t* buffer, int32_t size) override;

private:
    // The next byte of the file; false at its end.
    bool NextByte(uint8_t* byte);

    char m_name[kNameChars + 1] = {};
    CFileStream* m_file = nullptr;
    std::atomic<bool> m_open{false};
    int64_t m_size = 0;
    // The file offset of the next byte handed out.
    int64_t m_position = 0;
    uint8_t m_buffer[kBufferBytes] = {};
    int32_t m_fill = 0;
    int32_t m_next = 0;
};

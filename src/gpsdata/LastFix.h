// The last position the program knew, with its UTC date and time and the course, kept across runs in
// the text file "gpssave.dat" of the folder LRSaveDir:
//
//   Latitude=N33.868800      hemisphere letter, degrees (magnitude)
//   Longitude=E151.209300
//   UTCDate=140910           ddmmyy
//   UTCTime=83000            hhmmss
//   Heading=271.500000       degrees
//
// each line ending in CR LF. The GPS manager and the Wi-Fi fallback update it; the file is written at
// most once per 60 s of fix time by updates and once more when the store shuts down, through a
// temporary file that is renamed over the old one, so a crash never leaves a torn file.
//
// Threads: Update, Get and Write may be called from any thread; the record's lock keeps every
// position together with its own timestamp (the file is read and written under it). Failure: a
// missing or unreadable file gives no position; a garbled one whatever fields can be found; a file
// that cannot be written is skipped silently.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dqorutil/CritSectionLock.h"
#include "dqorutil/PackedDateTime.h"
#include "gpsdata/GpsFix.h"

class LastFix {
public:
    static constexpr const char* kFileName = "gpssave.dat";
    static constexpr const char* kDirectoryKey = "LRSaveDir";
    static constexpr int32_t kMinWriteSpacingSeconds = 60;
    static constexpr size_t kLineBytes = 128;
    static constexpr size_t kReadBytes = 127;
    static constexpr size_t kPathBytes = 512;

    LastFix();
    LastFix(const LastFix&) = delete;
    LastFix& operator=(const LastFix&) = delete;

    // Not 0 when a position other than (0, 0) is known; the file is read at the first call. Copies the
    // position (when given) and its (time, date).
    int Get(GpsPosition* position, PackedDateTime* timestamp);
    // Ignored unless the timestamp holds a valid date. Writes the file unless the last write lies less
    // than 60 s of fix time from the timestamp.
    void Update(const GpsPosition& position, const PackedDateTime& timestamp);
    // Writes the file when a position is held. 1 when written.
    int Write();

    // A position from signed micro-degrees: magnitudes with 'S' / 'W' for negative values, course and
    // status 0; the other fields stay as the caller cleared them.
    static void FromMicroDegrees(int32_t lon, int32_t lat, GpsPosition* out);

    // The file's text for a position, and a position from such text (both used by Write and the read).
    static size_t Format(const GpsPosition& position, const PackedDateTime& timestamp, char* out,
                         size_t size);
    static void Parse(const char* text, size_t length, GpsPosition* position, PackedDateTime* timestamp);

private:
    bool FilePath(char* path, size_t size);
    // 1 when the file could be opened.
    int ReadLocked();
    int WriteLocked();

    CritSectionLock m_lock;
    // Guarded by m_lock.
    GpsPosition m_position{};
    PackedDateTime m_timestamp{kPackedUnset, kPackedUnset};
    PackedDateTime m_lastWrite{kPackedUnset, kPackedUnset};
    // The file has been looked for (once per run, at the first Get or Update).
    bool m_fileTried = false;
    // A record is held: read from the file or set by an update. Only then is the file written.
    bool m_loaded = false;
};

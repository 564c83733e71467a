// The device listener: frames the bytes that receivers read into sentences (NMEA lines from a "$" to
// a line feed or to the "$" of the next sentence, and two kinds of binary frames), parses each frame
// into a working copy of the store's current fix, decides whether the sentence goes to the raw log,
// and hands the result to the store to merge and publish.
//
// Locks: the listener lock serialises the sentences of every receiver. Each sentence takes the store's
// fix lock for the copy before the listener lock and for the merge after it; the two are never held
// together. Failure: frames that no parser takes, or that are longer than any sentence, are dropped.
#pragma once

#include <cstdint>

#include "dqorutil/CritSectionLock.h"
#include "dqorutil/OwnedPtrArray.h"
#include "dqorutil/PackedDateTime.h"
#include "gpsdata/NmeaParser.h"

class GPSData;

class CGpsDeviceListener {
public:
    static constexpr uint32_t kParsersGrowBy = 8;
    // The longest frame taken; NMEA allows 82 characters, the read loop's line buffer holds 256.
    static constexpr int32_t kMaxFrameBytes = 511;

    explicit CGpsDeviceListener(GPSData& store);
    ~CGpsDeviceListener();
    CGpsDeviceListener(const CGpsDeviceListener&) = delete;
    CGpsDeviceListener& operator=(const CGpsDeviceListener&) = delete;

    // Called by a read loop after every byte it appends to buffer. When the buffer now ends a frame,
    // processes it and sets length to 0; not 0 when a parser took the frame. A line ends at a line
    // feed and runs from its first "$"; one without "$" is dropped (length 0). A "$" begins a new frame
    // (length 1): what came before is taken as a sentence when it ends in check digits, else dropped.
    // The buffer may be changed (a binary frame is rotated in place).
    int Feed(uint8_t* buffer, int32_t& length);
    // For a read loop whose line buffer filled up without a frame: moves what follows the last "$"
    // (but the first byte) to the front; the new length, 0 when nothing is worth keeping.
    static int32_t KeepTailAfterOverflow(uint8_t* buffer, int32_t length);
    // Parses one frame of the kind and merges the result into the store. 1 when a parser took it.
    int Process(const char* frame, int32_t length, uint32_t kind);
    // Copies the bytes into a terminated buffer of its own first.
    int ProcessCopy(const uint8_t* bytes, int32_t length, uint32_t kind);

    bool HasFix();
    // For tests: the parser of NMEA lines.
    NmeaParser* GetNmeaParser();

private:
    NmeaParser* FindParser(uint32_t kind);
    int RestartAtDollar(uint8_t* buffer, int32_t& length);
    void DecideRawLog(const char* frame, int32_t length);
    bool DecidePositionGate(const PackedDateTime& sentence);

    GPSData& m_store;
    CritSectionLock m_lock;
    // Everything below is guarded by m_lock.
    GpsParseTarget m_target;
    OwnedPtrArray<NmeaParser> m_parsers{kParsersGrowBy};
    bool m_hasFix = false;
    bool m_logGate = false;
    PackedDateTime m_lastLogged{kPackedUnset, kPackedUnset};
    int32_t m_qualityCounter = 0;
    int32_t m_logCategory = -1;
};

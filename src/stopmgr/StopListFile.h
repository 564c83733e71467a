// The .lst stop files, one UTF-16LE text per list: the byte-order mark FF FE, the line
// "Data Version:<version of the installed map data>", then one block per stop:
//
//     Start Stop=Stop 0
//     Name=Home
//     Address=1 Main Street
//     ... one line per field of StopRecordFieldTable, Region before Direction ...
//     Code=2
//     ...
//     Sequence=0
//     End Stop
//     (an empty line)
//
// Every line ends in CR LF; a line break inside a text is written "||". An empty list is an empty
// file. StopRecord_ReadNext reads one block (the trip files read their stops the same way) and puts a
// stop back on the road network when the map data changed or the stop is not attached.
//
// The readers take bytes from the medium and from other programs: lines are cut at 510 characters,
// unknown keys skipped, numbers stored into their own width. StopFileReader reads a list's file on
// past a block that is not whole, from the next "Start Stop" line, and says that it did.
// No state, no lock.
#pragma once

#include <cstdint>

#include "dqorutil/CFileStream.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/StopRecord.h"
#include "link/NearestLink.h"

// Answers of StopRecord_ReadNext.
constexpr int32_t kStopNotRead = 0;
constexpr int32_t kStopRead = 1;
constexpr int32_t kStopReadUnattached = 2; // read, but no road link was found for it (Grid and Link -1)

// The grid quadrant passed with the quadrant flag.
constexpr uint32_t kStopQuadrantLevel1 = 0x40000000;

// Reads the next block into the (reset) stop. With noReattach the stop is taken as read; otherwise a
// stop is attached again when mapChanged is set or its first link slot is empty.
int32_t StopRecord_ReadNext(StopRecord* stop, CFileStream* stream, bool mapChanged, bool quadrant,
                            bool noReattach, const NearestLinkSources& sources = {});

// Reads the blocks of one file in turn. A damaged block (no end, a field before its start, a second
// start inside it, the file ending inside it) is dropped and the read goes on at the next start line.
class StopFileReader {
public:
    explicit StopFileReader(CFileStream* stream) : m_stream(stream) {}
    // As StopRecord_ReadNext; kStopNotRead at the end of the file.
    int32_t ReadNext(StopRecord* stop, bool mapChanged, bool quadrant, bool noReattach,
                     const NearestLinkSources& sources = {});
    // A block was dropped: the file holds more than was read.
    bool Damaged() const { return m_damaged; }

private:
    class Lines;
    CFileStream* m_stream;
    bool m_damaged = false;
    bool m_startPending = false; // the last line read started a block the reader has not yet taken
};

// The whole file of the stops: mark, version line and blocks, in UTF-16LE bytes; empty for no stops.
// Blocks carry Version 2 whatever the stops hold. false when memory ran out.
class StopFileBytes {
public:
    ~StopFileBytes();
    bool Build(const StopRecord* const* stops, uint32_t count, const char* dataVersion);
    const uint8_t* Data() const { return m_data; }
    uint32_t Size() const { return m_size; }

private:
    uint8_t* m_data = nullptr;
    uint32_t m_size = 0;
};

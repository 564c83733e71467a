// Where the grid store's messages go. A fatal message tells the user the map data is unusable (wrong
// version, wrong record length, an unknown table id asked for, no memory for a key map); the program
// quits after it. A warning tells the user of data that was left out while the program goes on (an
// override block that does not read). A log line records data the store refused and replaced (a blob
// whose tables do not fit in its bytes, an override set that could not be loaded). All go through one
// replaceable sink: the default shows fatal messages and warnings through the utility module's message
// box (caption "Trovela", exclamation icon; only a fatal one ends the program) and writes log lines to
// its log manager while that module is up. Tests and the fuzz targets install their own.
//
// The sink is read with one atomic load per message; installing one while messages are being sent is
// safe, and the sink must outlive its installation. Messages are formatted into a fixed buffer on the
// caller's stack: nothing is allocated.
#pragma once

#include <cstdint>

class GridMessageSink {
public:
    virtual ~GridMessageSink() = default;
    virtual void Fatal(const char* text) = 0;
    virtual void Warning(const char* text) = 0;
    virtual void Log(const char* text) = 0;
};

// Null restores the default sink.
void SetGridMessageSink(GridMessageSink* sink);
GridMessageSink& CurrentGridMessageSink();

// Formats and hands the text to the current sink.
void GridFatalMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
void GridWarningMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
void GridLogMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The texts the store shows.
constexpr const char* kGridVersionMessage = "Incorrect grid data version:%ld";
constexpr const char* kGridRecordLengthMessage =
    "Incorrect record length for table %ld.  Expected: %ld.  Found: %ld";
constexpr const char* kGridUnknownTableMessage = "Requested tableID unknown: %d";
constexpr const char* kGridKeyMapMemoryMessage =
    "ExpandSparseIndexTable: insufficient memory for maxIndex %u";
constexpr const char* kGridRefusedMessage =
    "Grid %08x refused: its directory and tables need %llu bytes, the blob has %u; read as an empty grid";

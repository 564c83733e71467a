// The text form of trips and of the stop options of user trips (see CTrip::WriteText and
// CTrip::ReadText): the key tables, the line limits and the fences between blocks.
//
// A trip text is, in order: the line "Data Version:" with the installed map data's version, the line
// "Data Stamp:" with the stamp of the grid index it was written against (both skipped by the header
// reader, which knows neither as a key), the header block from "Start Trip" to "End Trip" (the 83 keys
// of TripHeaderTable, of which some are only read), an empty line, the road-speed block when the trip
// has per-jurisdiction speeds, then per stop its "Start Stop" ... "End Stop" block and its
// "Start StopOpt" ... "End StopOpt" block, each followed by an empty line; a trip without stops ends
// with "End Stop" and an empty line instead.
//
// Weights and speeds are written as two upper-case hex digits each ("%02X"): 9 weights, or a vehicle's
// 9 speeds of table 1 and then its 9 of table 2. A value that is not exactly that many pairs of hex
// digits, or holds a speed of 0, is refused as a whole: the trip keeps the values it had.
#pragma once

#include <cstdint>

#include "dqorutil/FieldTable.h"
#include "trip/TripStop.h"
#include "trip/TripText.h"

// Longest header line the reader takes (longer ones are cut), and the writer's bound on its lines.
constexpr uint32_t kTripHeaderLineUnits = 2047;
// Longest stop and stop-option line.
constexpr uint32_t kTripStopLineUnits = kFieldLineUnits;

constexpr const char16_t* kTripVersionLine = u"Data Version:";
constexpr const char16_t* kTripStampLine = u"Data Stamp:";
constexpr const char16_t* kRoadSpeedsStartKey = u"Start Road Speeds";
constexpr const char16_t* kRoadSpeedsEndKey = u"End Road Speeds";
constexpr const char16_t* kTripStartKey = u"Start Trip";
constexpr const char16_t* kTripEndKey = u"End Trip";
constexpr const char16_t* kStopStartKey = u"Start Stop";
constexpr const char16_t* kStopEndKey = u"End Stop";
constexpr const char16_t* kStopOptionStartKey = u"Start StopOpt";
constexpr const char16_t* kStopOptionEndKey = u"End StopOpt";
// The record name of stop i.
constexpr const char* kStopRecordNameFormat = "Stop %d";

constexpr int kStopOptionFieldCount = 6;
extern const FieldTableEntry StopOptionFieldTable[kStopOptionFieldCount];

// What a header key does.
enum class TripKeyKind : uint8_t {
    kStart,
    kEnd,
    kMemo,
    kDefaultTrip,
    kHasRoadSpeeds,
    kHasStopOptions,
    kOption,        // an integer option: written and read as its value
    kOptionName,    // an option written and read by its value text
    kIgnored,       // read and ignored, never written
    kWeights,       // the 9 road weights
    kSpeeds,        // the speeds of the vehicle type in arg
    kReadSpeeds,    // as kSpeeds, but only read
    kCurrentSpeeds, // read only: the speeds of the trip's vehicle type at that moment
    kRoutePreference,
    kVehicleProfile,
    kCurrency,
    kConvRate,
};

struct TripHeaderKey {
    const char16_t* key;
    TripKeyKind kind;
    int32_t arg; // the option id, or the vehicle type of a speeds key
};

constexpr int kTripHeaderKeyCount = 83;
extern const TripHeaderKey TripHeaderTable[kTripHeaderKeyCount];

// One line of the road-speed block: the jurisdiction's text and its row in the speed tables.
struct RoadSpeedKey {
    static constexpr int32_t kNameBytes = 64;
    char name[kNameBytes];
    int32_t row;
};

// What a read met besides the trip itself.
struct TripReadReport {
    bool headerComplete = false; // "Start Trip" ... "End Trip" was read
    uint32_t stopsRead = 0;
    uint32_t stopOptionBlocksMissing = 0; // stops whose option block was announced but not there
    uint32_t sequenceGaps = 0;            // stops whose Sequence lay past the stops read so far (appended)
    uint32_t badSpeedValues = 0;  // speed or weight values refused (not two hex digits each, out of range)
    uint32_t cutLines = 0;        // lines longer than the reader's limit
    bool resnapped = false;       // stops were asked to be snapped again
    uint32_t stopsSnapped = 0;    // stops the snapper ran on
    bool noByteOrderMark = false; // a file that was not read for want of the mark
};

// Writes the stop options of the stop as a block named name (no empty line after it).
void TripFile_WriteStopOptions(TripTextWriter& out, const TripStop& stop, const char16_t* name);
// Reads the next stop-option block into stop; 1 when complete. Values read stay either way. A line
// that begins a stop, a trip or a version line ends it unread.
int32_t TripFile_ReadStopOptions(TripTextReader& in, TripStop* stop);
// Reads the next stop block into the record (cleared first); 1 when complete. A line that begins a
// trip or a version line ends it unread.
int32_t TripFile_ReadStop(TripTextReader& in, StopRecord* stop);

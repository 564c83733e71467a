// The TMC tables of a data set, which OpenStreetMap does not have: the map-set writer gives the main
// roads of a network a location table of its own, and writes the project's ALERT-C event list.
//
// Locations (BuildTmcLocationTables): the links of stored class 1 to 4 (no ramps, no ferries) with a
// route number or a name form roads, one per route number (else per first name). A road is cut into
// chains, runs of its links that meet at nodes where exactly two of them meet; every chain end and every
// node of the chain where other links meet too is a junction, and each junction is a location, numbered
// in order along the chain (a gap of TmcTableOptions::roadGap codes between chains, so no extent runs
// into the next road). Each location has one record per direction key with the level-0 piece that
// leaves it that way, towards the next code (direction key 1, key text '+') or the previous one
// (direction key 0, '-'), where a car may drive that way; a motorway_junction ref at the node ("12",
// "12A") gives the exit number and letters.
//
// Files (WriteTmcLocationFiles, into the data folder): tmcloccode.dat (qortmc/TmcRecords.h, sorted by
// country, table, direction key, code) and the link index tmc.loc, tmc.dat, tmc.idx (data/TmcLinkTable.h)
// over the same locations as 9-character keys: country digit, two table digits, '+' or '-', five code
// digits; each key lists the level-0 pieces up to the next location in its direction, so flow answers
// keyed by these texts and TMC messages name the same road pieces.
//
// Events (content/tmc/events.txt): lines "code<TAB>urgency<TAB>update class<TAB>English text", '#'
// comments; the urgency is 'U', 'X' or '-'. WriteTmcEventCodeFile writes tmcevtcode.dat (sorted by code,
// one record per code); TmcEventTextFile makes the language file "lang_tmcevt" (UTF-16, "Key=" and
// "UK=" lines).
//
// Single-threaded; failures are false with a message.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "qortmc/TmcRecords.h"
#include "tools/mapset/MapSetWriter.h"
#include "tools/mapset/RoadNetwork.h"

struct TmcTableOptions {
    // Country 9, any table, is on the receiver's list of valid tables (0x09FF); table 50 is the
    // project's, with no national table behind it.
    int8_t country = 9;
    int16_t table = 50;
    uint16_t firstCode = 1;
    uint16_t roadGap = 10;
};

struct TmcLinkPiece {
    MapSetLinkRef link;
    bool againstStored = false; // travelled against the piece's stored direction
};

struct TmcBuiltLocation {
    TmcLocationRecord record;
    uint32_t node = 0;             // the network node of the junction
    std::vector<TmcLinkPiece> run; // level-0 pieces to the next location in this direction
    std::string road;              // the road's route number or name
    std::string Key() const;       // the 9-character key
};

struct TmcBuiltTables {
    std::vector<TmcBuiltLocation> locations; // in tmcloccode.dat order
};

// Exit refs by network node (OsmRoadNetwork::junctionRefs).
using TmcExitRefs = std::unordered_map<uint32_t, std::string>;

void BuildTmcLocationTables(const RoadNetwork& network, const MapSetLayout& layout, const TmcExitRefs& exits,
                            const TmcTableOptions& options, TmcBuiltTables* out);
bool WriteTmcLocationFiles(const std::string& dataFolder, const TmcBuiltTables& tables, std::string* error);

// "12A" -> 12, 'A', 0; a ref that does not start with a number gives exit number 0.
void TmcParseExitRef(const std::string& ref, uint16_t* number, uint8_t* letter1, uint8_t* letter2);

struct TmcEventSpec {
    int16_t code = 0;
    int8_t urgency = 0; // 'U', 'X' or 0
    int8_t updateClass = 0;
    std::string text;
};

bool ReadTmcEventList(const std::string& path, std::vector<TmcEventSpec>* out, std::string* error);
// Sorted by code; a code listed twice keeps its first line.
std::vector<uint8_t> TmcEventCodeBytes(std::vector<TmcEventSpec> events);
bool WriteTmcEventCodeFile(const std::string& path, const std::vector<TmcEventSpec>& events,
                           std::string* error);
// The bytes of lang_tmcevt.dat: the mark FF FE, then "Key=<code>" and "UK=<text>" lines.
std::string TmcEventTextFile(const std::vector<TmcEventSpec>& events);

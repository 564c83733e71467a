// The texts by which the screens, lists and messages name a stop, and the setters that fill a stop's
// place fields from 8-bit or UTF-8 text or from a live-server address. Every list of destinations,
// favourites and results names its stops through these, so which field wins, the separators and the
// coordinate forms show all over the user interface.
//
// The place line of a stop is its city, state and postcode in the order of the country its State
// belongs to (region tables); without region tables it uses the plain order. Coordinates are written
// with a "." and six decimals whatever the user's locale. Nothing fails: missing parts are left out,
// texts that do not fit are cut at the field, never inside a character, and always terminated. No
// state, no lock.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "dqorutil/StopRecord.h"
#include "stopmgr/LiveAddressRecord.h"

// Styles of StopRecord_GetDisplayName.
namespace StopDisplayStyle {
constexpr int32_t kFirstPart = 0;       // name, else address, else city (and state), else postcode
constexpr int32_t kNameAddressPlace = 1; // name, address, place line, each when there
constexpr int32_t kNameAddress = 2;      // name and address, else city (and state)
constexpr int32_t kNameOrCity = 3;       // name, else city (and state)
constexpr int32_t kAddressPlace = 4;     // address and place line
} // namespace StopDisplayStyle

// Type values the texts look at.
constexpr uint16_t kStopTypeAddress = 4;
constexpr uint16_t kStopTypeCoordinates = 6;
constexpr uint16_t kStopTypeAddressAlt = 9;

// length -1: up to the terminator. 8-bit text is UTF-8 when it is valid UTF-8, else the code page.
void StopRecord_SetCity(StopRecord* stop, const char* text, int32_t length);
void StopRecord_SetCounty(StopRecord* stop, const char* text, int32_t length);
// UTF-8; text that is not valid UTF-8 is taken byte by byte (at most 3 and 11 bytes).
void StopRecord_SetStateUtf8(StopRecord* stop, const char* text, int32_t length);
void StopRecord_SetZipUtf8(StopRecord* stop, const char* text);
// UTF-8 into buffer (size bytes, terminated).
void StopRecord_GetCityNarrow(const StopRecord* stop, char* buffer, int32_t size);
constexpr int32_t kStopStateNarrowBytes = 64; // the buffer of StopRecord_GetStateNarrow
void StopRecord_GetStateNarrow(const StopRecord* stop, char* buffer);
// Resets the stop and takes the address, the position and the link of the record; no name.
void StopRecord_FromLiveAddress(const LiveAddressRecord* record, StopRecord* stop);

// The city, state and postcode line of the stop.
CWideString StopRecord_GetPlaceLine(const StopRecord* stop);
// buffer holds size units and always ends in a zero.
void StopRecord_GetDisplayName(const StopRecord* stop, char16_t* buffer, int32_t size, int32_t style, bool withState);
constexpr int32_t kStopDisplayNameUnits = 256;
CWideString StopRecord_GetDisplayNameString(const StopRecord* stop, int32_t style);
void StopRecord_GetDisplayNameNarrow(const StopRecord* stop, char* buffer, int32_t size, int32_t style);
// The name; else for a stop given by coordinates "40.500000N,74.000000W"; else the address of an address
// stop; else the place line.
void StopRecord_GetShortText(const StopRecord* stop, char16_t* buffer, int32_t size);
// Lines separated by "\n": name (when asked), address (or the short text), place line; a stop with only
// a position gives "Lat: ..." and "Lon: ..." lines.
CWideString StopRecord_Describe(const StopRecord* stop, bool withName, bool shortText);

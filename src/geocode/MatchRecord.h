// The records the street matching and ranking produce: one matched road link with its match levels
// and trust (MatchRecord), the streets meeting it (CrossStreetEntry), and a result handed to callers
// (GeoResult, which owns a copy of its match). Value types; the containers that hold them and their
// sort orders are in MatchContainers.h.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/GeoMath.h"

struct CrossStreetEntry {
    uint8_t atStart = 0; // 1: meets the link at its start node
    CWideString shortName;
    CWideString fullName;
};

struct MatchRecord {
    static constexpr uint32_t kStreetTextBytes = 50;
    static constexpr uint32_t kZipBytes = 10;
    static constexpr uint32_t kCrossStreets = 6;

    int32_t grid = -1;
    uint8_t hasRanges = 0;
    uint8_t sameGridAsInput = 0;
    uint8_t shadow = 0;
    uint16_t link = 65535;
    uint16_t streetIndex = 65535;
    uint16_t typeId = 65535;
    uint16_t prefixId = 65535;
    uint16_t suffixId = 65535;
    int32_t minAddress = -1;
    int32_t maxAddress = -1;
    int32_t minLeft = -1;
    int32_t maxLeft = -1;
    int32_t minRight = -1;
    int32_t maxRight = -1;
    int32_t nameIndex = -1;
    int32_t houseNumber = -1;
    int32_t position = 5000;
    // How far the typed number lies from the nearest number the link holds (0: held, or no numbers);
    // the position is then that number's end of the link.
    int32_t numberGap = 0;
    uint16_t trust = 0;
    uint8_t nameLevel = 255;
    uint8_t typeLevel = 255;
    uint8_t prefixLevel = 255;
    uint8_t suffixLevel = 255;
    int32_t addressLevel = 3;
    int32_t flags = 0;
    char streetText[kStreetTextBytes + 1] = {};
    uint8_t zipLevel = 255;
    int16_t zipReason = -1;
    char zip[kZipBytes] = {};
    char zipLeft[kZipBytes] = {};
    char zipRight[kZipBytes] = {};
    int32_t longitude = 0;
    int32_t latitude = 0;
    int32_t crossCount = 0;
    CrossStreetEntry crossStreets[kCrossStreets];

    // The initial values (the cross streets are left as they are).
    void Init();
    // Every field of the source; texts are shared, each copy's cached 8-bit form dropped.
    MatchRecord& Assign(const MatchRecord& source);
    // The copy a result keeps: every field but shadow and the position (0 in the copy), 9 characters
    // of each postcode, 50 of the street text, at most six cross streets (their strings shared).
    static void CopyFrom(MatchRecord& target, const MatchRecord& source);
};

// A link whose name matched, waiting in its grid to be scored.
struct LinkCandidate {
    uint16_t reserved1 = 65535;
    uint16_t reserved2 = 65535;
    uint16_t link = 0;
    int32_t grid = 0;
    uint8_t nameLevel = 0;
    uint8_t typeMismatch = 0;
    uint8_t prefixLevel = 0;
    uint8_t suffixLevel = 0;
    int32_t flags = 0;
    int32_t nameRow = 0; // row of the grid's Name Info
};

// A link whose route number matched.
struct RouteHit {
    uint16_t reserved = 0x7FFF;
    uint16_t link = 0; // the Link RouteNum row, which is the link
    int32_t grid = 0;
    int32_t flags = 0; // the street item's
};

// The entries nearest a target on both sides, as reverse geocoding keeps them.
struct NearestNumberEntry {
    int32_t index = -1;
    int32_t value = 0;
};

namespace NearestNumbers {
// Keeps in below the entries of the largest value under target and in above those of the smallest value at
// or over it: a strictly better value replaces the list, an equal one is appended, others are ignored.
// The lists start as {(-1, 0)} and {(-1, 2147483647)}.
void Offer(int32_t target, int32_t value, int32_t index, CDynArray<NearestNumberEntry>& below,
           CDynArray<NearestNumberEntry>& above);
void Start(CDynArray<NearestNumberEntry>& below, CDynArray<NearestNumberEntry>& above);
} // namespace NearestNumbers

// Both coordinates times their factors, each rounded half away from zero.
void ScalePoint(GeoPoint* point, double xFactor, double yFactor);

struct GeoResult {
    static constexpr uint32_t kCityUnits = 64;
    static constexpr uint32_t kStateUnits = 4;
    MatchRecord* match = nullptr; // owned
    char16_t city[kCityUnits] = {};
    char16_t state[kStateUnits] = {};
    int32_t distance = 0;
    char16_t county[kCityUnits] = {};
};

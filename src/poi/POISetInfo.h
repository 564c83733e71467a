// The description of a POI set: its class and type, flags, display name, the version texts of the
// map data it was built for, the name the manager gave it and its folder. File-based sets read it from
// "poi.set" and "version.dat" in their folder (POISetFiles.h has the formats). A plain value: texts are
// shared strings, copied cheaply.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"

// Kinds of set a folder holds.
constexpr uint32_t kPOISetKindNone = 0;
constexpr uint32_t kPOISetKindMain = 4;
constexpr uint32_t kPOISetKindLandmarks = 5;

// Types of set.
constexpr int32_t kPOISetTypeUnset = -1;
constexpr int32_t kPOISetTypeProgramMade = 2;

class POISetInfo {
public:
    POISetInfo(uint32_t kind = kPOISetKindNone, int32_t setId = -1) : kind(kind), setId(setId) {}

    void CopyFrom(const POISetInfo& other) { *this = other; }
    void SetProductName(const CWideString& text) { productName = text; }
    void SetDataVersion(const CWideString& text) { dataVersion = text; }

    // ---- files (POISetFiles.cpp) ----
    // The description of "poi.set" in the directory; false (defaults kept) for a missing file or
    // another format version.
    bool ReadSetFile();
    // Replaces "poi.set"; true when written.
    bool WriteSetFile() const;
    // The four version texts of "version.dat" (the first read fresh); missing ones stay empty.
    void ReadVersionFile();
    // Rewrites the four lines in "version.dat", other lines kept; true when written.
    bool WriteVersionFile() const;
    // directory with a separator at its end.
    void SetDirectory(const CWideString& folder);

    uint32_t kind;
    int32_t type = kPOISetTypeUnset;
    uint8_t editable = 0;
    uint8_t ovdEnabled = 0;
    uint8_t auxFlag = 0;
    CWideString displayName;
    uint16_t keyCategory = 0;
    uint32_t storedValue = 0;
    CWideString productName;
    CWideString dataVersion;
    CWideString dataFormat;
    CWideString gridData;
    CWideString name;
    int32_t setId;
    CWideString directory;
};

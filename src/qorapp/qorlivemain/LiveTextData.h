// The SDK text-data commands (Generic Text Data, 0xF1000122): a data id, a value and a peer's text.
// The text is outside input: a file name is taken only as a bare name, and the guidance map record
// only with its five fields readable.
#pragma once

#include <cstdint>

// Data ids of the commands, and the answers of the trip command.
constexpr int32_t kTextDataTrip = 33;
constexpr int32_t kTextDataScreenValue = 34;
constexpr int32_t kTextDataGuidanceMap = 35;
constexpr int32_t kTextDataTrack = 57;
constexpr int32_t kTextDataShowValue = 68;
constexpr int32_t kTripSave = 0;
constexpr int32_t kTripLoad = 1;
constexpr int32_t kTrackPlay = 1;
constexpr int32_t kTripDone = 3;
constexpr int32_t kTripFailed = 4;
// Bus events that carry the values of 34 and 68.
constexpr uint32_t kScreenValueEvent = 66;
constexpr uint32_t kShowValueEvent = 79;
// The most bytes of a file name a peer may give (the extension comes on top).
constexpr uint32_t kTextDataNameBytes = 255;

struct GuidanceMapRecord {
    int32_t width = 0;
    int32_t height = 0;
    int32_t longitude = 0; // millionths of a degree
    int32_t latitude = 0;
    double halfSize = 0.0; // 0 keeps the current scale
};

// The fields read in order "%d;%d;%d;%d;%f" until one fails: how many were read (0 to 5). A number
// out of the 32-bit range, or a half-size that is not finite, is not read.
int32_t ReadGuidanceMapRecord(const char* text, GuidanceMapRecord* record);

// A name that stays in the folder it is put in: 1 to 255 bytes, no separator, no "..", no drive.
bool IsBareFileName(const char* name);

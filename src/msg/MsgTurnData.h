// What the navigator tells subscribed clients while it guides: "Turn Distances", "Turn Instructions",
// the "Guidance Map" image and the "Trip Report" text; the senders guidance calls and the exports a
// client reads them with (libtrovelasdk).
//
// "Turn Distances" (0xF100030C, 56 bytes): [16] five IEEE doubles, -1.0 for a value not known.
// "Turn Instructions" (0xF100030E, 46 + texts): TurnInstructionsMsg (MsgRecords.h).
// "Guidance Map" (0xF100030D, read under 0xF100031D too, 20 + image): GuidanceMapMsg.
// "Trip Report" (0xF1000311, 18 + text): header, one MsgString.
//
// Map images also reach clients through named shared memory: the region named by SharedMem\Name
// (default "QorSharedMem") under the mutex of that name followed by " mutex", laid out as [0] u32 image
// size, [4] the image bytes. The writer creates it with its first image's size + 4; a reader that comes
// first makes a region of zeroes (size 0). Every access holds the mutex; each reader call opens and
// closes its own objects.
#pragma once

#include <cstdint>

#include "LiveMsg/MsgString.h"

constexpr uint32_t MSG_ID_TurnDistances = 0xF100030C;
constexpr uint32_t MSG_ID_TripReport = 0xF1000311;
constexpr uint32_t kTurnDistancesBytes = 56;
constexpr uint32_t kTurnDistanceCount = 5;
constexpr double kTurnDistanceUnknown = -1.0;
// The least Turn Instructions: five empty texts, the values and the closing bytes.
constexpr uint32_t kTurnInstructionsLeastBytes = 46;
constexpr uint32_t kSharedImagePrefixBytes = 4;
// The mapping's name is read as at most this many bytes of 8-bit text.
constexpr uint32_t kSharedMemNameBytes = 511;
constexpr const char* kSharedMemMutexSuffix = " mutex";

// "Trip Report": header and one counted text.
struct TripReportMsg {
    static constexpr uint32_t kFixedBytes = 18;
    MsgString text;

    TripReportMsg() = default;
    explicit TripReportMsg(const char* textValue);
    uint32_t WireSize() const;
    // A new program heap block (the caller frees it) and its length; null when memory fails or the
    // text does not fit a counted field.
    uint8_t* Write(uint32_t* length) const;
};

// A new program heap block holding a copy of the 56 bytes of a Turn Distances message, its length
// in *length; null for a null message or no memory.
uint8_t* SendTurnDistancesCopy(const uint8_t* message, uint32_t* length);

// The senders. The turn data go to every subscriber of their id (SendToSubscribers); the guidance map
// and the trip report to destination -1 whoever subscribed. Each answers what its send answered.
bool SendTurnDistances(double distance1, double distance2, double distance3, double distance4,
                       double distance5);
bool SendTurnInstructions(const char16_t* text1, const char16_t* text2, const char16_t* text3,
                          const char16_t* text4, const char16_t* text5, int16_t value1, int16_t value2,
                          int16_t value3, int16_t value4, int16_t value5);
int32_t SendGuidanceMap(const uint8_t* image, int32_t size);
int32_t SendTripReport(const char* text);

// The mapping's name from the settings, and the mutex's: false when the name is empty.
bool SharedImageNames(char* mapping, uint32_t mappingBytes, char* mutex, uint32_t mutexBytes);

extern "C" {
// 1 with the five values copied from a Turn Distances message of at least 56 bytes; otherwise 0 and
// every output -1.0. Null outputs are skipped.
int32_t Msg_GetTurnDistances(const uint8_t* message, uint32_t length, double* distance1, double* distance2,
                             double* distance3, double* distance4, double* distance5);
// Always 1. The texts and values of a Turn Instructions message of at least 46 bytes, each field read
// only while it lies wholly inside length (a cut field and those after it keep their defaults);
// otherwise the defaults: empty texts and the values -1, -1, 0, 0, 0. Note the order of the value
// outputs: value1, value3, value4, value2, value5. Text buffers are zeroed over their size and take at
// most size - 1 bytes; null or size 0 is left alone.
int32_t Msg_GetTurnInstructionsEx(const uint8_t* message, uint32_t length, char* text1, uint32_t size1,
                                  char* text2, uint32_t size2, char* text3, uint32_t size3, char* text4,
                                  uint32_t size4, char* text5, uint32_t size5, int16_t* value1,
                                  int16_t* value3, int16_t* value4, int16_t* value2, int16_t* value5);
int32_t Msg_GetTurnInstructions(const uint8_t* message, uint32_t length, char* text1, uint32_t size1,
                                char* text2, uint32_t size2, char* text3, uint32_t size3, char* text4,
                                uint32_t size4, char* text5, uint32_t size5, int16_t* value1);
// The image size a guidance map message carries; 0 for another id, fewer than 24 bytes, a size that
// runs past the message, or no memory.
int32_t Msg_GetGuidanceMapSize(const uint8_t* message, uint32_t length);
// The image size after copying the image into the buffer; 0 (nothing copied) without an image, without
// a buffer, or when the buffer is smaller than the image.
int32_t Msg_GetGuidanceMap(const uint8_t* message, uint32_t length, uint8_t* buffer, uint32_t bufferSize);
// The image size at offset 0 of the shared memory; 0 before any image, when the region cannot be had,
// or when the size field runs past the region.
int32_t Msg_GetMapImageSizeSharedMem();
// Copies count bytes of the shared image into the buffer when count is at most the image size: 1 when
// it copied, 0 when it copied nothing (no buffer, count 0 or above the size, no region).
int32_t Msg_GetMapImageSharedMem(uint8_t* buffer, uint32_t count);
int32_t Msg_GetGuidanceMapSizeSharedMem();
int32_t Msg_GetGuidanceMapSharedMem(uint8_t* buffer, uint32_t count);
}

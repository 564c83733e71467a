// The navigator's block sender: a header, two numbers and a block of bytes in one message, as the
// position log sends its uploads.
#pragma once

#include <cstdint>

#include "LiveMsg/MsgHeader.h"

constexpr uint32_t kBlobMessagePrefixBytes = 24;

// header (id; source and destination are set to -1 on sending), i32 firstValue at 16, i32 secondValue
// at 20, then dataLength bytes of data.
struct BlobMessage {
    MsgHeader header;
    int32_t firstValue = 0;
    uint32_t dataLength = 0;
    int32_t secondValue = 0;
    const uint8_t* data = nullptr;
};

// To destination -1 through the SDK core's messenger: the send's result; 0 without a messenger, without
// memory, or for data longer than a message may be.
int32_t SendBlobMessage(const BlobMessage& blob);

constexpr uint32_t MSG_ID_ZoomToStop = 0xF1000D01;
constexpr uint32_t MSG_ID_PanStop = 0xF1000D02;
constexpr uint32_t MSG_ID_TripDetourRequest = 0xF100031B;
constexpr uint32_t kZoomToStopFixedBytes = 42;
constexpr uint32_t kPanStopBytes = 24;
constexpr uint32_t kTripDetourRequestBytes = 16;
// What Msg_GetTripDetourInfo answers for a message that is no detour message.
constexpr int32_t kTripDetourNoCommand = 2;

// Client exports: the send's result (0 without a messenger or memory), logged as "<name> - Return %d"
// except Msg_ZoomToStop. Null texts count as empty.
extern "C" {
// Header source `source`, destination `destination`; sent to destination.
int32_t Msg_ZoomToStop(const char* name, const char* address, const char* city, const char* state, const char* zip,
                       const char* county, int32_t latitude, int32_t longitude, const char* gridLetters,
                       const char* gridNorthing, const char* gridEasting, int32_t destination, int32_t source);
int32_t Msg_SetMapPan(int32_t direction, int32_t amount, int32_t destination);
int32_t Msg_SendTripDetour();
int32_t Msg_SendTripDetourEx(int32_t command, int32_t value1, int32_t value2, int32_t source, int32_t destination);
// The command and values of a detour message of length at least 28 (length counts, unlike the plain
// reading: nothing past it is read); otherwise 2, 0, 0. Always 0.
int32_t Msg_GetTripDetourInfo(const uint8_t* message, uint32_t length, int32_t* command, int32_t* value1,
                              int32_t* value2);
}

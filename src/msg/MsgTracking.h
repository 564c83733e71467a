// The client's fixed requests and commands, and the navigator's small replies and event messages with
// their client decoders. Every message goes out with flag bytes 0 through the SDK core's messenger
// (nothing is sent without one: result 0); results are the messenger's (1 for destination -3).
//
// Decoders take a message from a peer: they read nothing past the length given. The text decoders
// leave missing texts empty and missing numbers 0; the event decoders refuse a short message or
// another id (outputs 0). Text buffers are filled only when given with a size of at least 1: zeroed
// over their size, then at most size - 1 bytes copied.
#pragma once

#include <cstdint>

#include "msg/MsgRecords.h"

constexpr uint32_t MSG_ID_ExitApplication = 0xF100010A;
constexpr uint32_t MSG_ID_GenericInformation = 0xF1000125;
constexpr uint32_t MSG_ID_RoutingEvent = 0xF1000126;
constexpr uint32_t MSG_ID_GenericEvent = 0xF1000128;
constexpr uint32_t MSG_ID_OverSpeedLimitEvent = 0xF100012B;
constexpr uint32_t MSG_ID_SpeedLimitEventAlt = 0xF1000131;
constexpr uint32_t MSG_ID_RequestRoutingProfile = 0xF1000211;
constexpr uint32_t MSG_ID_RequestTruckRoutingProfile = 0xF1000212;
constexpr uint32_t MSG_ID_RequestTruckRoutingProfileEx = 0xF1000214;
constexpr uint32_t MSG_ID_ResizeTrovela = 0xF100031E;
constexpr uint32_t MSG_ID_TruckWarning = 0xF100032B;
constexpr uint32_t MSG_ID_TruckAlert = 0xF100032E;
constexpr uint32_t MSG_ID_TripDetourExtra = 0xF100032F;

constexpr uint32_t kEventMessageBytes = 24;
constexpr uint32_t kTruckWarningBytes = 20;
constexpr uint32_t kReverseGeocodeRequestBytes = 24;
constexpr uint32_t kGenericInformationRequestBytes = 24;
constexpr uint32_t kResizeTrovelaBytes = 32;
constexpr uint32_t kAppExitBytes = 20;
constexpr uint32_t kTripDetourExtraBytes = 28;
constexpr int32_t kGenericDataClearPoi = 55;
constexpr int32_t kGenericDataClearSearch = 56;

struct TripDetourExtra {
    int32_t value1 = 0;
    int32_t value2 = 0;
    int32_t value3 = 0;
};

extern "C" {
int32_t Msg_RequestReverseGeocode(int32_t latitude, int32_t longitude, int32_t dest);
int32_t Msg_RequestGenericInformation(uint32_t infoId, int32_t value, int32_t dest, int32_t src);
int32_t Msg_RequestRoutingProfile(int32_t dest);
int32_t Msg_RequestTruckRoutingProfile(int32_t dest);
int32_t Msg_RequestTruckRoutingProfileEx(int32_t dest);
int32_t Msg_RequestVersionInfo(int32_t dest);
int32_t Msg_ClearPOIResults(int32_t dest);
int32_t Msg_ClearSearchResults(int32_t dest);
int32_t Msg_SendResizeTrovela(int32_t first, int32_t second, int32_t third, int32_t fourth, int32_t dest);
int32_t Msg_SendPriorityMessage();

int32_t Msg_ReverseGeocodeInfo(const uint8_t* message, uint32_t length, int32_t* latitude, int32_t* longitude,
                               int32_t* houseNumber, char* street, uint32_t streetSize, char* city,
                               uint32_t citySize, char* state, uint32_t stateSize, char* postcode,
                               uint32_t postcodeSize, char* county, uint32_t countySize);
int32_t Msg_GetVersionInfo(const uint8_t* message, uint32_t length, char* text1, uint32_t size1, char* text2,
                           uint32_t size2, char* text3, uint32_t size3, char* text4, uint32_t size4);
int32_t Msg_GetCountryBorderInfo(const uint8_t* message, uint32_t length, char* country, uint32_t countrySize,
                                 char* text, uint32_t textSize, char* driving, uint32_t drivingSize,
                                 char* units, uint32_t unitsSize, char* currency, uint32_t currencySize);
int32_t Msg_GetTMCMessage(const uint8_t* message, uint32_t length, int32_t* value1, int32_t* value2,
                          int32_t* value3, char* text1, uint32_t size1, char* text2, uint32_t size2);
int32_t Msg_GetRoutingEvent(const uint8_t* message, uint32_t length, int32_t* value1, int32_t* value2);
int32_t Msg_GetGenericEvent(const uint8_t* message, uint32_t length, int32_t* value1, int32_t* value2);
int32_t Msg_GetSpeedLimitEvent(const uint8_t* message, uint32_t length, int32_t* value1, int32_t* value2);
int32_t Msg_GetTruckAlert(const uint8_t* message, uint32_t length, int32_t* value1, int32_t* value2);
int32_t Msg_GetTruckWarning(const uint8_t* message, uint32_t length, int32_t* value1);
}

// The navigator's side.
// 1 with the four values of a "Resize Trovela" of at least 32 bytes; else 0 and all four -1.
int32_t DecodeResizeTrovela(const uint8_t* message, uint32_t length, int32_t* first, int32_t* second,
                            int32_t* third, int32_t* fourth);
// A heap copy of the 32-byte message (*length 32), or null.
uint8_t* CopyResizeMessage(const uint8_t* message, uint32_t* length);
// To dest (-1: every client; the connection the request came on for its answer).
int32_t SendReverseGeocodeReply(const ReverseGeocodeMsg& reply, int32_t dest = -1);
int32_t SendVersionInfo(const VersionInfoMsg& version, int32_t dest = -1);
// While a connection is open and the pair (0xF100012C, -1) is listed: the country-border message to -1;
// 1 once sent (also when no memory was had), else 0. Null texts count as empty.
int32_t SendCountryBorderInfo(const char16_t* country, const char16_t* text, const char16_t* driving,
                              const char16_t* units, const char16_t* currency);
// While a connection is open: "TMC Message" or "TMC Collision" (id) to -1; 1 once sent, else 0.
int32_t SendTmcMessage(uint32_t id, int32_t messageId, int32_t change, int32_t category,
                       const char16_t* roadText, const char16_t* locationText);
// Heap copies for the subscribers (program heap), *length 24 or 20; null without memory.
uint8_t* CopyEventMessage(const uint8_t* message, uint32_t* length);
uint8_t* CopyTruckWarningMessage(const uint8_t* message, uint32_t* length);
// Header source src, destination dest; sent to dest.
int32_t SendTripDetourExtra(const TripDetourExtra& record, int32_t src, int32_t dest);
// Copies the three values of a "Trip Detour" extension; otherwise the record stays as it was.
void ReadTripDetourExtra(TripDetourExtra& record, const uint8_t* message, uint32_t length);

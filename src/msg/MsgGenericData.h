// Small fixed messages both sides exchange: generic data values, generic text data and the request to
// show a screen, routing and truck routing profiles, the GPS position request and report, stop
// information requests, the custom information bar, the guidance map's resize and NMEA sentences; and
// the navigator's position senders.
//
// Every export writes one log record ("<name> - Return %d", source "msg_tracking") and answers the
// send's result (0 without a messenger or memory). The getters without a length read fixed offsets:
// the receive side drops shorter messages of their ids (MsgMinimumLengths.h), so a queued or dispatched
// message always holds what they read.
//
// Profile senders take the connection a received request came on (its header's destination, which the
// receive path sets to that connection's id; -1 for none): while the messenger holds it the profile is
// queued there with that id as source; otherwise it goes to the destination.
#pragma once

#include <cstdint>

constexpr uint32_t MSG_ID_GpsPositionRequest = 0xF1000281;
constexpr uint32_t MSG_ID_RequestStopInformation = 0xF1000282;
constexpr uint32_t MSG_ID_StopInfoRequest = 0xF1000215;
constexpr uint32_t MSG_ID_ResizeGuidanceMap = 0xF1000310;

constexpr uint32_t kResizeGuidanceMapBytes = 24;
constexpr uint32_t kRequestBytes = 16;
// The data id of "show a screen".
constexpr int32_t kGenericDataShowGui = 68;

extern "C" {
int32_t Msg_SendGenericData(int32_t dataId, int32_t value, int32_t extra, int32_t destination);
int32_t Msg_GenericDataGet(const uint8_t* message, int32_t* dataId, int32_t* value);
int32_t Msg_SendGenericTextData(int32_t dataId, int32_t value, const uint8_t* data, int32_t length,
                                int32_t extra, int32_t destination, int32_t unused, int32_t ackWanted);
int32_t Msg_ShowGUI(int32_t guiValue, const uint8_t* data, int32_t length, int32_t destination,
                    int32_t unused);
// A NUL-terminated copy of the data (free it with Msg_QueFree), or null. A message under 36 bytes or of
// another id leaves the outputs untouched; otherwise they are written, also when no data is copied.
uint8_t* Msg_GenericTextDataGet(const uint8_t* message, uint32_t length, int32_t* dataId, int32_t* value,
                                int32_t* extra, int32_t* dataLength);

int32_t Msg_SendRoutingProfile(int32_t v1, int32_t v2, int32_t v3, int32_t v4, int32_t v5, int32_t v6,
                               int32_t v7, int32_t v8, int32_t v9, int32_t v10, int32_t v11, int32_t v12,
                               int32_t v13, int32_t v14, int32_t v15, int32_t v16, int32_t v17, int32_t v18,
                               int32_t destination, int32_t replyConnection);
int32_t Msg_RoutingProfileGet(const uint8_t* message, int32_t* v1, int32_t* v2, int32_t* v3, int32_t* v4,
                              int16_t* v5, int16_t* v6, int32_t* v7, int32_t* v8, int32_t* v9, int32_t* v10,
                              int32_t* v11, int32_t* v12, int32_t* v13, int32_t* v14, int32_t* v15,
                              int32_t* v16, int32_t* v17, int32_t* v18);
int32_t Msg_SendTruckRoutingProfile(int32_t v1, int32_t v2, int32_t v3, int32_t v4, int32_t v5, int32_t v6,
                                    int32_t v7, int32_t v8, int32_t v9, int32_t v10, int32_t v11, int32_t v12,
                                    int32_t v13, int32_t v14, int32_t v15, int32_t v16, int32_t v17,
                                    int32_t v18, int32_t v19, int32_t v20, int32_t v21, int32_t v22,
                                    int32_t v23, int32_t v24, int32_t destination, int32_t replyConnection);
int32_t Msg_TruckRoutingProfileGet(const uint8_t* message, int32_t* v1, int32_t* v2, int32_t* v3, int32_t* v4,
                                   int32_t* v5, int16_t* v6, int16_t* v7, int16_t* v8, int16_t* v9,
                                   int32_t* v10, int32_t* v11, int32_t* v12, int32_t* v13, int32_t* v14,
                                   int32_t* v15, int32_t* v16, int32_t* v17, int32_t* v18, int32_t* v19,
                                   int32_t* v20, int32_t* v21, int32_t* v22, int32_t* v23, int32_t* v24);
int32_t Msg_SendTruckRoutingProfileEx(int32_t v1, int32_t v2, int32_t v3, int32_t v4, int32_t v5, int32_t v6,
                                      int32_t v7, int32_t v8, int32_t v9, int32_t v10, int32_t v11,
                                      int32_t v12, int32_t v13, int32_t v14, int32_t v15, int32_t v16,
                                      int32_t v17, int32_t v18, int32_t v19, int32_t v20, int32_t v21,
                                      int32_t v22, int32_t v23, int32_t v24, int32_t v25, int32_t v26,
                                      int32_t v27, int32_t destination, int32_t replyConnection);
// Values 25 to 27 come only from "Truck Routing Profile Ex" (0xF1000213); for another id they are 0.
int32_t Msg_TruckRoutingProfileGetEx(const uint8_t* message, int32_t* v1, int32_t* v2, int32_t* v3,
                                     int32_t* v4, int32_t* v5, int16_t* v6, int16_t* v7, int16_t* v8,
                                     int16_t* v9, int32_t* v10, int32_t* v11, int32_t* v12, int32_t* v13,
                                     int32_t* v14, int32_t* v15, int32_t* v16, int32_t* v17, int32_t* v18,
                                     int32_t* v19, int32_t* v20, int32_t* v21, int32_t* v22, int32_t* v23,
                                     int32_t* v24, int32_t* v25, int32_t* v26, int32_t* v27);

int32_t Msg_SendGPSPositionRequest();
// Latitude and longitude in millionths of a degree (unscaled), speed and heading from tenths.
int32_t Msg_GPSPositionGet(const uint8_t* message, double* latitude, double* longitude, double* speed,
                           double* heading, int32_t* value1, int32_t* value2, int32_t* value3,
                           int32_t* value4, int32_t* value5, int16_t* value6, int16_t* value7);
int32_t Msg_SendTripStopInfoRequest();
int32_t Msg_SendStopInfoRequest();
int32_t Msg_RequestCustomInfobar(const char* text1, const char* text2, const char* text3, const char* text4,
                                 int32_t destination, int32_t source);
int32_t Msg_SendResizeMap(int32_t value1, int32_t value2, int32_t destination);
int32_t Msg_SendNMEA(const char* sentence, int32_t source, int32_t destination);
}

// The navigator's senders, to -1 and without a log record.
int32_t SendPositionMsg(double latitude, double longitude, double speed, double heading, int32_t word1,
                        int32_t word2);
int32_t SendPositionReport(double latitude, double longitude, double speed, double heading, int32_t value1,
                           int32_t value2, int32_t value3, int32_t value4, int32_t value5, int16_t value6,
                           int16_t value7);
int32_t SendPanic(double latitude, double longitude, double speed, double heading, int32_t value1,
                  int32_t value2, int32_t value3, int32_t value4, int32_t value5, int16_t value6,
                  int16_t value7);

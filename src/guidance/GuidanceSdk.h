// What guidance offers other programs through the SDK: the handlers of three SDK messages. The SDK
// messaging module registers the handlers for their message ids and calls them with the raw message.
// (The drawers guidance offers the map are in GuidanceMapDrawers.h.)
//
// A message is outside input: its first 16 bytes are the SDK header (the message id first, then
// source, destination and flags), numbers are little-endian, and every field is read only where the
// length given says there are bytes. A message shorter than its header is ignored.
//
// The handlers run on the thread on which the SDK core delivers messages; they touch the fix store
// (its own locks), the GPS manager's guidance-map size (atomic) and the settings store (its lock).
#pragma once

#include <cstdint>


constexpr uint32_t kSdkMsgNmea = 0xF1000208;
constexpr uint32_t kSdkMsgResizeGuidanceMap = 0xF1000310;
constexpr uint32_t kSdkMsgGpsRequest = 0xF1000281;
constexpr uint32_t kSdkMsgZoomToStop = 0xF1000D01;
// The answer of a Zoom to Stop whose stop could not be placed.
constexpr int32_t kSdkZoomNotPlaced = -1;
// The subscriptions guidance serves on each new position.
constexpr uint32_t kSdkMsgTurnDistances = 0xF100030C;
constexpr uint32_t kSdkMsgPositionReport = 0xF1000280;
constexpr uint32_t kSdkMsgGuidanceMap = 0xF100030D;
// Subscription destinations: every client, and the shared image block with its notifier.
constexpr int32_t kDestinationAll = -1;
constexpr int32_t kDestinationSharedImage = -2;
constexpr int32_t kSdkHeaderBytes = 16;
// The generic-data answer to a resize.
constexpr uint32_t kSdkDataGuidanceMapResized = 92;

// Limits of the guidance map the SDK may ask for, pixels.
constexpr int32_t kSdkMapMaxWidth = 3200;
constexpr int32_t kSdkMapMaxHeight = 2400;
constexpr int32_t kSdkMapMinSide = 64;
// NMEA text taken from one message, characters.
constexpr int32_t kSdkNmeaMaxChars = 1022;

// NMEA text from an SDK client: the SDK-fed receiver is opened unless it runs already, and the text
// (cut at 1022 characters or at its first NUL) goes to it.
void Guidance_OnSdkNmea(const uint8_t* message, int32_t length);
// Width and height after the header (-1 both when the message holds no pair), limited to 3200 x 2400
// and at least 64 each, stored in the GPS manager and the user settings; answered with generic
// data 92.
void Guidance_OnSdkResizeGuidanceMap(const uint8_t* message, int32_t length);
// Zoom to Stop: the stop of the message (ZoomToStopMsg::Read; a message cut short is the empty stop),
// placed by its grid reference when it has no coordinates and the reference is two letters with digit
// texts of equal length from 2 to 5; geocoded (Geo_GeocodeStop), and the guidance map zoomed to it.
// Answered with generic data 0xF1000D01 and the result: the map's (0, or -1001 without a guidance
// map), -1 when the stop could not be placed.
void Guidance_OnSdkZoomToStop(const uint8_t* message, int32_t length);
// Answers the current fix to the SDK clients.
void Guidance_OnSdkGpsRequest(const uint8_t* message, int32_t length);
// Sends the current fix to the SDK clients, as the answer to a request does.
void Guidance_SendSdkGpsReport();
// The guidance map at the GPS manager's guidance map size as a GIF, sent as "Guidance Map": the map
// image's code (nothing sent then), else 0; 0 and nothing sent while the size has a side of 0.
int32_t Guidance_SendGuidanceMapImage();

// The panel record the driving screen paints (filled by the navigation screen controller on every
// tick) and the GPS status summary of the GPS status and route calculation screens. Plain records of
// the user-interface thread.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"

// Guidance kinds of the panel record.
namespace PanelKind {
constexpr int32_t kNone = 0;
constexpr int32_t kManeuver = 1;
constexpr int32_t kNotification = 2;
constexpr int32_t kEnterDestination = -1;
} // namespace PanelKind

struct NavPanelInfo {
    static constexpr int32_t kInstructionChars = 256;
    static constexpr int32_t kDistanceChars = 64;
    static constexpr int32_t kEtaBytes = 32;

    NavPanelInfo() { Clear(); }
    // Every field zeroed and every text emptied.
    void Clear();
    // Copies the compared fields (not the following maneuver, exit number or sign text).
    void CopyFrom(const NavPanelInfo& other);
    // The same fields as CopyFrom: the three wide texts character by character, the arrival text byte
    // by byte.
    bool Equals(const NavPanelInfo& other) const;

    int32_t guidanceKind;
    int32_t turnArrow;
    int32_t followingManeuver;
    int32_t satellites;
    int32_t fixQuality;
    int32_t offRoute;
    // 0 arrival time, 1 travel time.
    int32_t timeKind;
    char16_t turnInstruction[kInstructionChars];
    char16_t distanceValue[kDistanceChars];
    char16_t distanceUnit[kDistanceChars];
    char eta[kEtaBytes];
    CWideString statusMessage;
    uint8_t satelliteFlag;
    CWideString exitNumber;
    CWideString signText;
};

// Lights of the GPS status screen.
namespace GpsLight {
constexpr int32_t kRed = 1;
constexpr int32_t kAmber = 2;
constexpr int32_t kGreen = 3;
} // namespace GpsLight

struct GpsStatusInfo {
    bool hasSignal = false;
    int32_t fixKind = 0;
    int32_t satellites = 0;
    char precision[16] = {};
    char latitude[32] = {};
    char longitude[32] = {};
    char thirdPosition[16] = {};
    char time[64] = {};
    char date[64] = {};
    bool receiverConnected = false;
    int32_t receiverLight = 0;
    int32_t satelliteLight = 0;
    int32_t fixLight = 0;
};

// Copies at most capacity - 1 units of a terminated text and terminates (null text: empty).
void CopyPanelText(char16_t* out, int32_t capacity, const char16_t* text);
void CopyPanelText(char* out, int32_t capacity, const char* text);

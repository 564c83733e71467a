// The report of one guidance tick: what changed since the last tick (position, time, satellites, the
// fix lost or back, the receiver searched for) and the next-turn block the driving screen draws.
// GpsManager::Update clears it and fills it; plain data.
#pragma once

#include <cstdint>

struct NextTurnInfo {
    static constexpr int32_t kShortText = 32;
    static constexpr int32_t kStopText = 31;
    static constexpr int32_t kRoadText = 63;
    static constexpr int32_t kStatusText = 255;

    uint8_t regulationNotice;
    uint8_t linkMark;
    uint8_t nearTurn;
    uint8_t slow;
    uint8_t belowHighSpeed;
    int16_t fixKind;
    uint8_t positionStale;
    uint8_t extrapolating;
    uint32_t navigatorNotice;
    uint8_t isDaytime;
    uint32_t guidanceByte;
    int32_t iconKind;
    int32_t nextTurnCode;
    char distanceText[kShortText + 1];
    char16_t locationText[kRoadText + 1];
    char arrivalText[kShortText + 1];
    char16_t stopDistanceText[kStopText + 1];
    char16_t stopNumberText[kStopText + 1];
    char16_t stopUnitText[kStopText + 1];
    char16_t statusText[kStatusText + 1];
    char16_t roadText[kRoadText + 1];
    char16_t instructionDistanceText[kStopText + 1];
    char16_t instructionNumberText[kStopText + 1];
    char16_t instructionUnitText[kStopText + 1];
    uint32_t jurisdiction;
    char16_t signText1[kRoadText + 1];
    char16_t signText2[kRoadText + 1];
    // The road the next instruction turns onto (Navigator::GetNextRoadText) while the route is followed.
    char16_t nextRoadText[kRoadText + 1];
};

struct GuidanceTick {
    int32_t gpsStatus;
    uint32_t changeFlags;
    uint8_t otherChange;
    uint8_t anyChange;
    uint8_t satellitesChanged;
    uint8_t qualityChanged;
    uint8_t timeChanged;
    uint8_t positionChanged;
    uint8_t fixRegained;
    uint8_t tenSecondMark;
    uint8_t noFix;
    uint8_t receiverLost;
    uint8_t positionWithoutFix;
    uint8_t noDestination;
    int32_t powerState;
    uint8_t searching;
    NextTurnInfo nextTurn;
};

// The distance between the next two maneuvers below which the second one's turn is shown, for
// User Settings\DisplayNextTurnDistance 0..4 (another value uses 3), in the user's unit.
double NextTurnThreshold(int32_t setting);

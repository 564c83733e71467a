/*
 * Holds the operations on the panel record that the driving screen draws from: resetting, copying
 * and comparing it, plus bounded text copies. The record mixes plain numbers, fixed character
 * buffers and string objects, and each kind is handled in its own way. Comparison looks at the
 * text up to the terminator, while copying moves whole buffers.
 */
#include "app_windows/driving/NavPanelInfo.h"

#include <cstring>

// Capacity counts the terminator: with 4, the text Right becomes Rig. A null text gives an empty
// string, and a null target or no capacity does nothing.
void CopyPanelText(char16_t* out, int32_t capacity, const char16_t* text) {
    if (out == nullptr || capacity <= 0) return;
    int32_t i = 0;
    if (text != nullptr)
        for (; i < capacity - 1 && text[i] != 0; ++i)
            out[i] = text[i];
    out[i] = 0;
}

void CopyPanelText(char* out, int32_t capacity, const char* text) {
    if (out == nullptr || capacity <= 0) return;
    int32_t i = 0;
    if (text != nullptr)
        for (; i < capacity - 1 && text[i] != 0; ++i)
            out[i] = text[i];
    out[i] = 0;
}

void NavPanelInfo::Clear() {
    guidanceKind = 0;
    turnArrow = 0;
    followingManeuver = 0;
    satellites = 0;
    fixQuality = 0;
    offRoute = 0;
    timeKind = 0;
    std::memset(turnInstruction, 0, sizeof turnInstruction);
    std::memset(distanceValue, 0, sizeof distanceValue);
    std::memset(distanceUnit, 0, sizeof distanceUnit);
    std::memset(eta, 0, sizeof eta);
    statusMessage.Release();
    satelliteFlag = 0;
    exitNumber.Release();
    signText.Release();
}

void NavPanelInfo::CopyFrom(const NavPanelInfo& other) {
    // Needed because statusMessage is released before it is assigned, so copying a record onto
    // itself would lose the message.
    if (&other == this) return;
    guidanceKind = other.guidanceKind;
    turnArrow = other.turnArrow;
    satellites = other.satellites;
    fixQuality = other.fixQuality;
    offRoute = other.offRoute;
    timeKind = other.timeKind;
    std::memcpy(turnInstruction, other.turnInstruction, sizeof turnInstruction);
    std::memcpy(distanceValue, other.distanceValue, sizeof distanceValue);
    std::memcpy(distanceUnit, other.distanceUnit, sizeof distanceUnit);
    std::memcpy(eta, other.eta, sizeof eta);
    // Assigned anew, so no cached 8-bit form of the old text stays with the copy.
    statusMessage.Release();
    statusMessage = other.statusMessage;
    satelliteFlag = other.satelliteFlag;
}

namespace {

// Stops at the first shared terminator, so leftover characters behind it do not make equal texts
// differ. The capacity bounds the scan if a buffer has no terminator.
template <typename Char> bool SameText(const Char* a, const Char* b, int32_t capacity) {
    for (int32_t i = 0; i < capacity; ++i) {
        if (a[i] != b[i]) return false;
        if (a[i] == 0) return true;
    }
    return true;
}

} // namespace

bool NavPanelInfo::Equals(const NavPanelInfo& other) const {
    return guidanceKind == other.guidanceKind && turnArrow == other.turnArrow &&
           satellites == other.satellites && fixQuality == other.fixQuality && offRoute == other.offRoute &&
           timeKind == other.timeKind &&
           SameText(turnInstruction, other.turnInstruction, kInstructionChars) &&
           SameText(distanceValue, other.distanceValue, kDistanceChars) &&
           SameText(distanceUnit, other.distanceUnit, kDistanceChars) &&
           SameText(eta, other.eta, kEtaBytes) && statusMessage.Equals(other.statusMessage) &&
           satelliteFlag == other.satelliteFlag;
}

// The stop approach of the instruction engine: a waypoint reached or driven past is taken off the
// trip with a message, the approach to a stop is announced with its name and side, and at the final
// destination the trip's saved file goes (and, when so set, its stops).
#include <cmath>

#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/GeoMath.h"
#include "dqorutil/Rounding.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidancePeers.h"
#include "guidance/GuidanceSettings.h"
#include "guidance/GuidanceState.h"
#include "guidance/Navigator.h"
#include "guidance/TextBuffer.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "language/TextFlags.h"
#include "language/Translation.h"
#include "stopmgr/StopTexts.h"
#include "trip/CTrip.h"
#include "trip/TripApi.h"

namespace {

constexpr uint32_t kMessageFlags = kTextCapitalise | kTextFullStop | kTextTwoSpaces;
constexpr uint32_t kLeadFlags = kTextCapitalise | kTextTrailingSpace;
constexpr int32_t kLeadChars = 63;
constexpr double kStopMarkBounds[GpsManager::kStopMarks] = {10.0, 5.0, 1.0, 0.2};
constexpr double kStopMarkFloor = 0.1;
// Waypoint reached: how far away it counts, by how far the stop after it lies (miles).
constexpr double kCloseRange = 10.0;
constexpr double kFarApart = 50.0;
constexpr double kApart = 20.0;
constexpr double kApartRange = 5.0;
constexpr double kNearRange = 1.0;
// Waypoint passed: the distance came below the mark and is now beyond this again.
constexpr double kPassedBeyond[GpsManager::kStopMarks] = {15.0, -1.0, 3.0, 0.6};
constexpr double kApproachDistance = 0.05;
// The distance to the next stop at which its approach begins (approach level 1).
constexpr double kApproachNearRange = 0.2;
constexpr double kBehindStop = -0.1;
constexpr uint32_t kEventStopNotice = 40;
constexpr uint32_t kEventReturnToOrigin = 84;
constexpr uint32_t kNoticeCode = 2;
constexpr uint32_t kNoticeApproach = 4;
constexpr uint32_t kNoticeWaypointClose = 10;

int32_t MicroDegrees(double magnitude, char hemisphere) {
    return TruncateToInt(std::round(SignedDegrees(magnitude, hemisphere) * 1e6));
}

void SendNotice(uint32_t id, uint32_t code, uint32_t value) {
    CEventBus* bus = GetEventBus();
    if (bus == nullptr) return;
    if (id == kEventReturnToOrigin) {
        bus->Send(id, nullptr);
        return;
    }
    CodeValueEventPayload payload(code, value);
    bus->Send(id, &payload);
}

void AppendTranslation(char16_t* text, int32_t capacity, const char* key, uint32_t flags) {
    char16_t word[kLeadChars + 1] = {};
    TranslateToBuffer(key, word, kLeadChars + 1, flags);
    guidancetext::Append(text, capacity, word);
}

} // namespace

void GpsManager::ClearStopState() {
    m_approachAnnounced = 0;
    approachActive = 0;
    for (uint8_t& mark : m_stopMarks)
        mark = 0;
    m_endOfRoute = 0;
}

void GpsManager::UpdateStopMarks() {
    const double t = GetDestinationDistance();
    for (int i = 0; i < kStopMarks; ++i)
        if (t < kStopMarkBounds[i] && t >= kStopMarkFloor) m_stopMarks[i] = 1;
    // The approach begins when the next stop comes within the near range, and lasts until the stop is
    // taken off or guidance starts over; meanwhile the approach levels, the near-stop icon and the
    // approach prompt follow the distance.
    const double u = GetNextStopDistance(false);
    if (u >= kBehindStop && u <= kApproachNearRange) approachActive = 1;
}

int GpsManager::CheckWaypointPassed() {
    CTrip* trip = GetTrip();
    const TripStop* waypoint = trip ? trip->GetStop(1) : nullptr;
    if (waypoint == nullptr || waypoint->stop.Show != 0) return 0;
    const int32_t x = MicroDegrees(fix.position.longitude, fix.position.lonHemisphere);
    const int32_t y = MicroDegrees(fix.position.latitude, fix.position.latHemisphere);
    // A fix without a position says nothing of where the vehicle is.
    const bool placed = x != 0 || y != 0;
    const double d =
        placed ? GeoDistance(x, y, waypoint->stop.Longitude, waypoint->stop.Latitude, kGeoUnitMiles) : -1.0;
    const TripStop* after = trip->GetStop(2);
    bool reached = false;
    if (placed && d < kCloseRange && after != nullptr) {
        const double s = GeoDistance(waypoint->stop.Longitude, waypoint->stop.Latitude, after->stop.Longitude,
                                     after->stop.Latitude, kGeoUnitMiles);
        const GuidanceState* state = Guidance_GetState();
        const PositionFix* newest = state ? state->GetLatestPosition() : nullptr;
        const bool ownLink = newest != nullptr && newest->match.gridId != GpsRoadMatch::kNoGrid &&
                             newest->match.gridId == waypoint->stop.Grid[0] &&
                             int32_t(newest->match.link) == int32_t(waypoint->stop.Link[0]);
        reached = s >= kFarApart || (s >= kApart && d < kApartRange) || d < kNearRange || ownLink;
    }
    if (reached) {
        if (!AdvanceToNextStop(true)) return 0;
        TranslateToBuffer(
            "You are close to your waypoint.  Trovela is determining the route to your next stop.",
            m_currentText, kInstructionChars + 1, kMessageFlags);
        SendNotice(kEventStopNotice, kNoticeCode, kNoticeWaypointClose);
        SpeakInstruction(false, false, false);
        return 1;
    }
    const double t = GetDestinationDistance();
    bool passed = false;
    for (int i = 0; i < kStopMarks; ++i)
        if (kPassedBeyond[i] >= 0.0 && m_stopMarks[i] && t > kPassedBeyond[i]) passed = true;
    if (passed) {
        if (!AdvanceToNextStop(false)) return 0;
        TranslateToBuffer("Trovela assumes you have passed your stop and are on your way to your next one.",
                          m_currentText, kInstructionChars + 1, kMessageFlags);
        SendNotice(kEventStopNotice, kNoticeCode, kNoticeApproach);
        SpeakInstruction(false, false, false);
        return 1;
    }
    const int32_t level = GetApproachLevel();
    if (level == 0) return 0;
    if (level == 1)
        TranslateToBuffer("Approaching", m_currentText, kInstructionChars + 1, kTextCapitalise);
    else
        m_currentText[0] = 0;
    AppendStopName(Navigator::FindNextShownStop(trip), m_currentText, kInstructionChars + 1);
    return 1;
}

int GpsManager::AdvanceToNextStop(bool force) {
    if (!m_autoUpdateNextStop && !force) return 0;
    CTrip* trip = GetTrip();
    if (trip == nullptr || trip->GetStopCount() <= 2) {
        TripApi_DeleteTripFile(m_tripId);
        if (GuidanceSetting("GPS", "DeleteFinalDestination") != 0) {
            if (trip) trip->ClearStops();
            if (Navigator* navigator = Guidance_GetNavigator()) navigator->DiscardDirections();
            RestartGuidance();
        }
        if (!force) return 0;
    }
    if (trip) {
        trip->DeleteStop(1);
        trip->DropDirections();
    }
    ForgetInstructions();
    m_stopAdvanced = 1;
    return 1;
}

void GpsManager::AnnounceArrival(int result) {
    const double u = GetNextStopDistance(false);
    if (!(u <= kApproachDistance) || u < kBehindStop || m_approachAnnounced || result < 2) return;
    m_approachAnnounced = 1;
    CTrip* trip = GetTrip();
    const StopRecord* next = Navigator::FindNextShownStop(trip);
    UpdateDestinationInfo();
    // The name brings its own blank after the word.
    TranslateToBuffer("Approaching", m_currentText, kInstructionChars + 1, kTextCapitalise);
    AppendStopName(next, m_currentText, kInstructionChars + 1);
    const GuidancePeers& peers = Guidance_Peers();
    if (peers.sendTurnInstructions && peers.turnInstructionsSubscribed &&
        peers.turnInstructionsSubscribed()) {
        TurnInstructionsReport report;
        FillTurnInstructions(report, false);
        peers.sendTurnInstructions(report);
    }
    SendNotice(kEventStopNotice, kNoticeCode, kNoticeApproach);
    SpeakInstruction(false, false, false);
    if (m_promptReturnToOrigin && trip != nullptr && trip->GetStopCount() <= 2)
        SendNotice(kEventReturnToOrigin, 0, 0);
    if (!AdvanceToNextStop(false)) return;
    // The trip may have gone with its stops; the new next stop is looked up again.
    const StopRecord* following = Navigator::FindNextShownStop(GetTrip());
    guidancetext::Append(m_currentText, kInstructionChars + 1, u".  ");
    AppendTranslation(m_currentText, kInstructionChars + 1, "Continuing route to", kLeadFlags);
    if (following != nullptr) {
        char16_t name[kNameChars + 1] = {};
        StopRecord_GetDisplayName(following, name, kNameChars + 1, StopDisplayStyle::kNameAddressPlace,
                                  false);
        guidancetext::Append(m_currentText, kInstructionChars + 1, name);
    }
}

void GpsManager::AppendStopName(const StopRecord* stop, char16_t* text, int32_t capacity) const {
    if (stop == nullptr || text == nullptr || capacity <= 0) return;
    if (text[0] != 0) guidancetext::Append(text, capacity, u" ");
    char16_t name[kNameChars + 1] = {};
    StopRecord_GetDisplayName(stop, name, kNameChars + 1, StopDisplayStyle::kNameAddress, false);
    guidancetext::Append(text, capacity, u"<<");
    guidancetext::Append(text, capacity, name);
    guidancetext::Append(text, capacity, u">>");
    if (m_destinationSide == 0) guidancetext::Append(text, capacity, u" on the left");
    if (m_destinationSide == 1) guidancetext::Append(text, capacity, u" on the right");
}

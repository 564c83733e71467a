// The instruction engine of the GPS manager: what the driver is told on each fix, when a prompt
// cut-off has been reached and the instruction is spoken, the sentence itself with its distance or
// turn words, and the turn codes the driving screen, the speech message and the SDK carry.
#include <cmath>

#include "dqorutil/CaseMapping.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidancePeers.h"
#include "guidance/GuidanceSettings.h"
#include "guidance/GuidanceSpeech.h"
#include "guidance/GuidanceState.h"
#include "guidance/GuidanceTexts.h"
#include "guidance/Navigator.h"
#include "guidance/SpokenText.h"
#include "guidance/TextBuffer.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "language/TextFlags.h"
#include "language/Translation.h"
#include "trip/CTrip.h"
#include "trip/TripOptions.h"
#include "trip/directions/DirectionsFormatter.h"
#include "trip/directions/Maneuver.h"
#include "trip/directions/TripDirections.h"

namespace {

constexpr uint32_t kStatusFlags = kTextCapitalise | kTextFullStop | kTextTwoSpaces;
constexpr uint32_t kThenFlags = kTextCapitalise | kTextLeadingSpace | kTextTrailingSpace;
constexpr uint32_t kTurnWordFlags = kTextCapitalise | kTextFullStop | kTextTwoSpaces;
constexpr int32_t kStatusChars = 63;
constexpr int32_t kPromptTextChars = 63;
constexpr int32_t kTurnWordChars = 127;
constexpr int32_t kWordChars = 31;
constexpr int32_t kNoticeBytes = 127;
constexpr int32_t kLineCodeChars = 2; // a report line's code and its tab
// While m_iconChar holds this value, a reached cut-off starts speech only if a following maneuver
// was joined to the text, and RunInstructions raises no icon repeat.
constexpr uint16_t kSplitManeuverCode = 0x43;
constexpr double kYardMargin = 0.0142045; // 25 yards in miles
constexpr double kNearMargin = 0.05;
constexpr int32_t kNearMarginSlots = 5;
constexpr double kAlmostThere = 0.13;
constexpr double kTenThousandths = 10000.0;
constexpr uint8_t kRampClass = 7;
constexpr uint8_t kLastMajorClass = 3;
constexpr uint8_t kLastLinkedClass = 2;
constexpr uint8_t kSilentLinkKindA = 1;
constexpr uint8_t kSilentLinkKindB = 4;
constexpr uint8_t kMergeLeftKind = 11;
constexpr int32_t kRepeatSlotKind = 19;
constexpr uint32_t kGenericRouteLost = 18;
// Serves two purposes: the slot used for prompt kinds that have no cut-off, and the size of the
// array in PreloadUpcomingPrompts, whose loop stops at the same number.
constexpr int32_t kNoMoreCutoffs = 10;
constexpr int32_t kChimeKind = 18;
constexpr int32_t kFirstCutoffKind = 2;
constexpr int32_t kLastCutoffKind = 19;
constexpr int32_t kLanguageCommaSeparator = 2;
constexpr int32_t kAtTurnSoundMode = 3;
// The cut-offs told by distance or time before the turn (the 0.3-mile to 2-mile prompts and the time
// prompts); the at-turn prompt, the chime and the re-announcement have kinds of their own.
constexpr int32_t kFirstDistanceSlot = 1;
// Equals about 25 metres in miles, the metric counterpart of kYardMargin.
constexpr double kKilometreWindow = 0.0155343; // the half-width of a kilometre cut-off's window
constexpr int32_t kLastTimeSlot = 7;
constexpr int32_t kAtTurnSlot = 0;
constexpr int32_t kChimeSlot = 8;
constexpr int32_t kRepeatSlot = 9;
// Ticks (of 100 ms) within which the same sentence is not said twice.
constexpr uint32_t kSameSentenceTicks = 100;

bool IsRoundaboutForm(uint8_t form) {
    return form == 1 || form == 4;
}

// Strips blanks, periods and stray terminators from the end of the text.
void TrimSentenceEnd(char16_t* text) {
    // A text that is empty or holds only these characters ends as an empty string.
    // JoinFollowingManeuver tests for that case after trimming.
    int32_t n = guidancetext::Length(text);
    while (n > 0 && (text[n - 1] == u' ' || text[n - 1] == u'.' || text[n - 1] == u'\t'))
        --n;
    text[n] = 0;
}

// An empty prefix counts as no match, so a translation that comes back empty cannot match every
// text. A text shorter than the prefix fails at its terminator, before anything beyond it is read.
bool BeginsWith(const char16_t* text, const char16_t* prefix) {
    if (text == nullptr || prefix == nullptr || prefix[0] == 0) return false;
    for (int32_t i = 0; prefix[i] != 0; ++i)
        if (text[i] != prefix[i]) return false;
    return true;
}

// The loop stops at the first difference or at the end of a, so the last comparison is true only
// when both texts end together. "left" against "left turn" stops at index 4 and compares the
// terminator with a blank, which gives false. Neither argument may be null.
bool SameText(const char16_t* a, const char16_t* b) {
    int32_t i = 0;
    for (; a[i] != 0 && a[i] == b[i]; ++i) {
    }
    return a[i] == b[i];
}

// Matches case-sensitively and inside words, so "Local" is also found in "Locally".
bool Contains(const char16_t* text, const char16_t* part) {
    if (text == nullptr || part == nullptr || part[0] == 0) return false;
    for (int32_t i = 0; text[i] != 0; ++i)
        if (BeginsWith(text + i, part)) return true;
    return false;
}

// The pointer refers into the directions held by the trip, so callers fetch it anew for each use.
// It is null when there is no trip or the trip has no directions, and callers must test for that.
const ManeuverList* ManeuversOf(const CTrip* trip) {
    const TripDirections* directions = trip ? trip->Directions() : nullptr;
    return directions ? &directions->Maneuvers() : nullptr;
}

// The current language's separator between the distance words and the instruction: languages that
// say them as one sentence join them with a comma.
const char16_t* DistanceSeparator() {
    // The language tables carry no sentence type yet: every language is a period language.
    const int32_t type = 0;
    return type == kLanguageCommaSeparator ? u"," : u".";
}

} // namespace

// Marks are resolved in the caller's copy only. m_currentText keeps them, because later steps
// compare it, extend it and resolve it again for speech and reports.
void GpsManager::GetShownInstructionText(char16_t* out, int32_t capacity) const {
    guidancetext::CopyText(out, capacity, m_currentText);
    ResolveMarkedText(out, capacity);
}

// A null text clears the instruction.
void GpsManager::SetInstructionText(const char16_t* text) {
    guidancetext::CopyText(m_currentText, kInstructionChars + 1, text ? text : u"");
}

// ---- the per-fix step ----

int GpsManager::CheckRouteReady() {
    // Returns 1 only when a route with at least two stops is being followed, no replacement trip
    // is in the works, the destination is matched and the speed is within the ceiling. In the
    // other cases RunInstructions stops at once, so what is shown is whatever this method leaves
    // in m_currentText.
    const CTrip* trip = GetTrip();
    const Navigator* navigator = Guidance_GetNavigator();
    const bool rerouting = navigator != nullptr && navigator->WorkingTrip() != nullptr;
    if (m_followingRoute && !m_destinationReached && trip != nullptr && trip->GetStopCount() >= 2 &&
        navigator && !rerouting) {
        // Rearms the notice below, so that the next loss of the route is reported again.
        m_genericDataSent = 0;
        if (navigator->HasDestination()) {
            const GuidanceState* state = Guidance_GetState();
            // Above the speed ceiling the fix is skipped with the text, distance and kind of the
            // previous fix left in place.
            if (state && fix.position.speed > state->speedCeiling) return 0;
            return 1;
        }
        TranslateToBuffer("Next stop is not properly matched to the network", m_currentText,
                          kInstructionChars + 1, kStatusFlags);
        m_distanceValue = 0.0;
        m_endOfRoute = 0;
        m_overrideFlag = 0;
        m_instructionKind = 0;
        return 0;
    }
    // Sent once for each loss of the route, not on every fix. The flag is set even when no peer is
    // registered to receive the notice.
    if (!m_genericDataSent) {
        const GuidancePeers& peers = Guidance_Peers();
        if (peers.sendGenericData) peers.sendGenericData(kGenericRouteLost, 0, 0, -1);
        m_genericDataSent = 1;
    }
    if (rerouting)
        TranslateToBuffer("Determining new route.", m_currentText, kInstructionChars + 1, kStatusFlags);
    else
        m_currentText[0] = 0;
    m_overrideFlag = 0;
    m_instructionKind = 0;
    return 0;
}

// Compares against the translated status with its closing period and blanks removed, so the text
// matches with or without them and also when more words follow. A null text gives 0.
int GpsManager::IsDeterminingNewRoute(const char16_t* text) const {
    char16_t status[kStatusChars + 1] = {};
    TranslateToBuffer("Determining new route.", status, kStatusChars + 1, kStatusFlags);
    TrimSentenceEnd(status);
    return BeginsWith(text, status) ? 1 : 0;
}

// Directions and cut-offs are prepared first, because the later steps read both. The view's result
// then picks the branch: 1 is a maneuver to announce, 2 or more shows the distance to the stop,
// and anything lower shows a status text. Reports, stop marks and arrival come last and work from
// the state the branch left.
void GpsManager::RunInstructions() {
    if (!CheckRouteReady()) return;
    CTrip* trip = GetTrip();
    if (trip == nullptr) return;
    trip->BuildDirections(TripDirections::kGuidanceKind);
    LoadPromptCutoffs();
    if (CheckWaypointPassed()) return;

    GuidanceState* state = Guidance_GetState();
    Navigator* navigator = Guidance_GetNavigator();
    if (state == nullptr || navigator == nullptr) return;
    // Cleared before the view is asked, so that a branch which does not set a value cannot show
    // the one from the previous fix. With a result of 2 or more, for instance, the distance stays
    // 0.
    m_instructionKind = 0;
    m_overrideFlag = 0;
    m_distanceValue = 0.0;
    m_endOfRoute = 0;
    double reported = 0.0;
    char16_t text[kInstructionChars + 1] = {};
    char16_t iconChar = 0;
    int32_t kind = 0;
    uint8_t overrideFlag = 0;
    uint8_t overrideKind = 0;
    uint8_t noJoin = 0;
    const int result = state->GetNextInstructionView(&reported, text, &iconChar, &kind, &overrideFlag,
                                                     &overrideKind, &noJoin);
    m_lastInstructionResult = result;
    m_iconChar = iconChar;
    const bool changed = navigator->ManeuverChanged() != 0;

    if (result == 1) {
        // Rounds to four decimals: 1.23456 becomes 12345.6, then 12346, then 1.2346.
        m_distanceValue = std::round(reported * kTenThousandths) / kTenThousandths;
        m_instructionKind = uint8_t(kind);
        m_overrideFlag = overrideFlag;
        m_overrideKind = overrideKind;
        // The text is rebuilt only for a new maneuver or on request. SetInstructionText replaces
        // it before JoinFollowingManeuver appends to it, so a repeated request does not add the
        // second instruction twice.
        if (changed || m_repeatRequest) {
            m_repeatRequest = 0;
            m_followingMark = 0;
            m_joinedMark = 0;
            SetInstructionText(text);
            JoinFollowingManeuver(reported, noJoin != 0);
            PreloadUpcomingPrompts();
        }
        // A new maneuver or a changed sentence makes its cut-offs speakable again. This must come
        // before IsCutoffReached, which skips entries marked as spoken. It is also why emptying
        // m_previousText elsewhere brings the prompts back.
        if (changed || !SameText(m_currentText, m_previousText))
            for (uint32_t i = 0; i < CutoffCount(); ++i)
                if (PromptCutoff* entry = MutableCutoff(int32_t(i))) entry->spoken = 0;
        const bool speak = m_distanceValue > 0.0 && IsCutoffReached() && !IsSilencedOnLink();
        if (m_distanceValue > 0.0) {
            const bool repeatOn = IsPromptCutoffEnabled(kRepeatSlotKind) != 0;
            // Stays raised until SpeakInstruction stores the current index in
            // m_iconRepeatManeuver, which limits the repeat to one per maneuver.
            m_iconRepeat = repeatOn && m_iconRepeatManeuver != navigator->CurrentManeuverIndex() &&
                                   m_iconChar != kSplitManeuverCode
                               ? 1
                               : 0;
        }
        // There are two ways to speak: a cut-off was reached while the approach level is 0, or a
        // repeat is due and the speech engine is free. SpeakInstruction still decides whether the
        // chosen prompt may be said.
        if ((speak && GetApproachLevel() == 0) || (m_iconRepeat && Guidance_Speech().IsFree()))
            SpeakInstruction(true, m_followingMark != 0, false);
        m_lastInstructionKind = m_instructionKind;
        guidancetext::CopyText(m_previousText, kInstructionChars + 1, m_currentText);
        // Forgets the last status text, so that a reroute after this maneuver counts as a new one
        // and is announced.
        m_noManeuverText[0] = 0;
    } else if (result >= 2) {
        UpdateDestinationInfo();
        m_endOfRoute = 1;
        const ManeuverList* list = ManeuversOf(trip);
        // With five maneuvers, index 3 gives 4 < 5 and clears the end-of-route flag, while index 4
        // gives 5 < 5 and leaves it set.
        if (list && navigator->CurrentManeuverIndex() + 1 < int32_t(list->Count())) m_endOfRoute = 0;
        GetStopDistanceText(m_currentText, kInstructionChars + 1, 2, false, nullptr, 0, nullptr, 0);
        m_instructionKind = 1;
        m_overrideFlag = 0;
    } else {
        if (text[0] != 0) SetInstructionText(text);
        // The prompt is said on the first fix that shows the status. The text is copied to
        // m_noManeuverText below, so the following fixes find it there and stay silent.
        if (IsDeterminingNewRoute(text) && (m_lastInstructionKind & 0xF) != 2 &&
            !IsDeterminingNewRoute(m_noManeuverText)) {
            Guidance_Speech().SayPrompt(kPromptRerouting);
            m_lastInstructionKind = 0;
            m_previousText[0] = 0;
            m_statusWasReroute = 1;
        }
        m_instructionKind = 0;
        m_overrideFlag = 0;
        guidancetext::CopyText(m_noManeuverText, kInstructionChars + 1, text);
    }
    // Runs after the branches, because the report copies m_currentText and the icon is worked out
    // from m_instructionKind.
    SendTurnInstructions(result >= 1 && changed);
    UpdateStopMarks();
    AnnounceArrival(result);
}

// Appends the next instruction when it follows so closely that there would be no time for a prompt
// of its own. The gap is the route distance to the following stretch less the distance to this
// maneuver: 0.50 and 0.42 leave 0.08, which is joined if the navigator's tolerance is at least
// that much.
void GpsManager::JoinFollowingManeuver(double reported, bool noJoin) {
    const Navigator* navigator = Guidance_GetNavigator();
    if (navigator == nullptr || navigator->MatchState() != 1) return;
    const double gap = navigator->RouteDistance(Navigator::kFollowingStretchDistance) - reported;
    // Written as a negated comparison so that a gap that is not a number is refused along with
    // zero and negative ones.
    if (noJoin || !(gap > 0.0) || gap > navigator->GetManeuverTolerance()) return;
    char16_t local[kWordChars + 1] = {};
    TranslateToBuffer("Local", local, kWordChars + 1, 0);
    // A local road's short phrase says too little: its whole line is joined instead.
    const bool shortPhrase = !Contains(m_currentText, local);
    char16_t following[kInstructionChars + 1] = {};
    if (!navigator->GetManeuverPhrase(following, kInstructionChars + 1, shortPhrase)) return;
    const char16_t* phrase = following;
    // A whole line starts with a one-character code and a tab, which must not be read out. The
    // length test keeps at least one character after them.
    if (!shortPhrase && guidancetext::Length(following) > kLineCodeChars && following[1] == u'\t')
        phrase += kLineCodeChars;
    char16_t spoken[kInstructionChars + 1] = {};
    guidancetext::CopyText(spoken, kInstructionChars + 1, phrase);
    NormalizeSpokenText(spoken, kInstructionChars + 1);
    TrimSentenceEnd(spoken);
    if (spoken[0] == 0) return;
    // The two marks differ. This one says a maneuver follows closely and lets the utterance carry
    // its turn code even when the setting keeps the words apart; m_joinedMark says the words
    // really are in the text, which is what IsCutoffReached asks about.
    m_followingMark = 1;
    if (m_settings.directionNextTurn == 0) return;
    m_joinedMark = 1;
    // The old ending is removed first so that exactly one period stands before the joining word.
    // "Turn left." joined with "Turn right" gives "Turn left. Then turn right".
    TrimSentenceEnd(m_currentText);
    guidancetext::Append(m_currentText, kInstructionChars + 1, u".");
    char16_t then[kWordChars + 1] = {};
    TranslateToBuffer("then", then, kWordChars + 1, kThenFlags);
    guidancetext::Append(m_currentText, kInstructionChars + 1, then);
    for (int32_t i = 0; spoken[i] != 0; ++i)
        spoken[i] = ToLowerChar(spoken[i]);
    guidancetext::Append(m_currentText, kInstructionChars + 1, spoken);
}

// True when an enabled, allowed and unspoken cut-off has been reached, unless a nearer one is
// about to be. The flags only accumulate, so the direction of the scan does not affect the answer.
// The distance is first adjusted for speed, as it is in SpeakInstruction, so that both judge by
// the same value.
bool GpsManager::IsCutoffReached() const {
    const double d = AdjustDistanceForSpeed(GetDistUnitsSetting(), m_distanceValue, fix.position.speed);
    bool speak = false;
    bool spokenSeen = false;
    bool almostThere = false;
    for (int32_t i = int32_t(CutoffCount()) - 1; i >= 0; --i) {
        if (!IsPromptAllowedNow(i)) continue;
        const PromptCutoff* entry = Cutoff(i);
        if (entry == nullptr) continue;
        if (entry->spoken) {
            spokenSeen = true;
            continue;
        }
        double margin = 0.0;
        // The margin widens the trigger so that a fix just ahead of the cut-off already counts.
        // Slot 0 has none, yard entries get 25 yards, the other entries in slots 1 to 4 get 0.05,
        // and slots from 5 up get none.
        if (i >= 1) margin = entry->yard ? kYardMargin : (i < kNearMarginSlots ? kNearMargin : 0.0);
        const double trigger = GetCutoffTriggerDistance(i) + margin;
        if (d <= trigger && entry->enabled) {
            if (!(m_iconChar == kSplitManeuverCode && !m_joinedMark)) speak = true;
        } else if (d - entry->distance <= kAlmostThere && entry->enabled) {
            almostThere = true;
        }
    }
    // Before anything has been said for this maneuver, a prompt that is nearly due wins over one
    // already passed. At 0.62 with cut-offs at 1.0 and 0.5, the first is reached and the second is
    // 0.12 away, within 0.13, so speech waits for the 0.5 prompt. Once an entry is marked as
    // spoken, this no longer holds anything back.
    if (!spokenSeen && almostThere) speak = false;
    return speak;
}

int32_t GpsManager::ReachedCutoffSlot(double distance) const {
    int32_t nearest = -1;
    double nearestTrigger = 0.0;
    for (int32_t i = kFirstDistanceSlot; i <= kLastTimeSlot && i < int32_t(CutoffCount()); ++i) {
        const PromptCutoff* entry = Cutoff(i);
        if (entry == nullptr || !entry->enabled || entry->spoken || !IsPromptAllowedNow(i)) continue;
        // Above the window about its distance in which the prompt kind finds the cut-off, the next fix
        // may still land in it; below it, the window was missed.
        const bool kilometreKind = entry->units == 1 && (entry->kind == 2 || entry->kind == 3 ||
                                                         entry->kind == 5 || entry->kind == 6);
        const double window = entry->yard ? kYardMargin : kilometreKind ? kKilometreWindow : kNearMargin;
        const double trigger = GetCutoffTriggerDistance(i);
        // The whole window must lie behind the vehicle. With a trigger of 0.5 and a window of
        // 0.05, a distance of 0.47 is still inside and is left to the normal prompt kind, while
        // 0.44 counts as missed.
        if (distance < trigger - window && (nearest < 0 || trigger < nearestTrigger)) {
            nearest = i;
            nearestTrigger = trigger;
        }
    }
    return nearest;
}

// Needs a fix matched to the network; without one nothing is silenced. Two link forms are silent
// outright. On a ramp, silence also depends on the maneuver after the current one leading to a
// road of class 3 or lower in number with one of the listed turns.
bool GpsManager::IsSilencedOnLink() const {
    const GuidanceState* state = Guidance_GetState();
    const PositionFix* newest = state ? state->GetLatestPosition() : nullptr;
    if (newest == nullptr || newest->match.gridId == GpsRoadMatch::kNoGrid) return false;
    // The form word: the kinds of link on which nothing is said.
    const int32_t form = newest->match.words[1];
    if (form == kSilentLinkKindA || form == kSilentLinkKindB) return true;
    if (newest->match.words[0] != kRampClass) return false;
    const Navigator* navigator = Guidance_GetNavigator();
    const ManeuverList* list = ManeuversOf(GetTrip());
    const Maneuver* after = list && navigator ? list->Get(navigator->CurrentManeuverIndex() + 1) : nullptr;
    if (after == nullptr || after->roadClass > kLastMajorClass) return false;
    // The low four bits carry the turn, so 0x14 counts as 4. The last test compares the whole
    // code, so only a plain 11 passes it.
    const uint8_t low = after->turnCode & 0xF;
    return low == 1 || low == 4 || low == 7 || low == 8 || after->turnCode == kMergeLeftKind;
}

// Does nothing without a subscriber. The pending request is taken even when the maneuver has
// changed, so a single report answers both.
void GpsManager::SendTurnInstructions(bool maneuverChanged) {
    const GuidancePeers& peers = Guidance_Peers();
    if (peers.sendTurnInstructions == nullptr || peers.turnInstructionsSubscribed == nullptr ||
        !peers.turnInstructionsSubscribed())
        return;
    const bool asked = peers.takeTurnInstructionsRequest != nullptr && peers.takeTurnInstructionsRequest();
    if (!maneuverChanged && !asked) return;
    TurnInstructionsReport report;
    FillTurnInstructions(report, true);
    peers.sendTurnInstructions(report);
}

// Without road texts, the next-turn sentence, location, road and sign fields keep what the
// caller's report already held, and the road class is 0. A missing state or navigator likewise
// leaves its fields alone, except the speed limit, which becomes 0.
void GpsManager::FillTurnInstructions(TurnInstructionsReport& report, bool withRoadTexts) {
    constexpr int32_t units = TurnInstructionsReport::kTextChars + 1;
    guidancetext::CopyText(report.instruction, units, m_currentText);
    ResolveMarkedText(report.instruction, units);
    GuidanceState* state = Guidance_GetState();
    Navigator* navigator = Guidance_GetNavigator();
    int32_t roadClass = 0;
    if (withRoadTexts) {
        GetNextTurnSentence(report.nextTurnSentence);
        if (state) state->GetLocationText(report.location, units, &roadClass);
        if (navigator) {
            navigator->GetCurrentRoadText(report.roadText, units, 0, nullptr, nullptr);
            navigator->GetNextManeuverSignText(report.signText);
        }
    }
    report.roadClass = roadClass;
    report.iconKind = GetTurnIconKind();
    report.nextTurnCode = GetNextTurnCode(false);
    int32_t truck = 0;
    report.speedLimit = uint16_t(state ? state->GetSpeedLimit(&truck) : 0);
    report.truckLimit = truck != 0 ? 1 : 0;
}

// The kind is returned in every case, but the text is written only for kinds 1 to 10 and a buffer
// of at least two characters. Otherwise the buffer is left untouched, so the caller must not read
// it on the strength of the call alone.
int32_t GpsManager::GetRegulationNotice(char* text, int32_t capacity) const {
    if (m_regulationNoticeKind >= 1 && m_regulationNoticeKind <= 10 && text != nullptr && capacity > 1) {
        char notice[kNoticeBytes + 1] = {};
        TranslateToAnsi("Always obey locally posted regulations.", notice, kNoticeBytes + 1, 0);
        text[0] = '\n';
        int32_t i = 0;
        // Leaves room for the leading line break and the terminator: with a capacity of 10, at
        // most eight characters of the notice land in positions 1 to 8, and the terminator goes to
        // 9.
        for (; notice[i] != 0 && i + 1 < capacity - 1; ++i)
            text[i + 1] = notice[i];
        text[i + 1] = 0;
        text[capacity - 1] = 0;
    }
    return m_regulationNoticeKind;
}

// Returns 0, and leaves the instructions as they are, when the route progress could not be
// updated. The restart for an unrouted trip has to precede RunInstructions, which would otherwise
// work from the old guidance state.
int GpsManager::RefreshGuidance() {
    m_stopApproachRunning = 0;
    m_stopApproachMarks[0] = m_stopApproachMarks[1] = 0;
    GuidanceState* state = Guidance_GetState();
    const int refreshed = state && state->UpdateRouteProgress(false, false) != nullptr ? 1 : 0;
    if (refreshed <= 0) return refreshed;
    const CTrip* trip = GetTrip();
    // A trip whose route went away (discarded) starts its guidance over.
    if (trip != nullptr && !trip->IsRouted()) RestartGuidance();
    RunInstructions();
    return refreshed;
}

// Emptying m_previousText makes the next instruction look changed, so its cut-offs are cleared and
// can be spoken again. m_currentText itself is kept.
void GpsManager::ForgetInstructions() {
    m_previousText[0] = 0;
    m_noManeuverText[0] = 0;
    m_lastInstructionKind = 0;
    m_distanceValue = 0.0;
    m_regulationNoticeKind = 0;
    ClearStopState();
    UpdateDestinationInfo();
}

int GpsManager::RestartInstructions() {
    ForgetInstructions();
    RunInstructions();
    return UpdateGuidanceRouteDrawer();
}

// Hands the speech engine the prompts still to come for this maneuver. At a distance of 0.8,
// cut-offs at 0.5 and 0.3 are queued and one at 1.0 is not. The last slot of the table is left out
// by the loop's bound.
void GpsManager::PreloadUpcomingPrompts() {
    Utterance items[kNoMoreCutoffs];
    uint32_t count = 0;
    const int32_t icon = m_overrideFlag ? (m_overrideKind | kOverrideMark) : GetTurnIconKind();
    for (int32_t i = 0; i + 1 < int32_t(CutoffCount()) && count < kNoMoreCutoffs; ++i) {
        const PromptCutoff* entry = Cutoff(i);
        if (entry == nullptr || !IsPromptAllowedNow(i) || !(entry->distance < m_distanceValue)) continue;
        Utterance& item = items[count++];
        item.msgClass = kClassPreload;
        item.param1 = icon;
        item.param2 = GetPromptKind(entry->distance, false, nullptr, 0, false, true, false, nullptr, 0,
                                    nullptr, 0, nullptr);
    }
    Guidance_Speech().Preload(items, count);
}

// ---- the sentence ----

void GpsManager::SpeakInstruction(bool useRoutePromptKind, bool attachNextTurn, bool force) {
    // Chooses a prompt kind, finds its cut-off, composes the sentence and says it. The cut-off's
    // spoken mark is what stops the next fix from saying it again, so both the spoken and the
    // duplicate path set it.
    GuidanceSpeech& speech = Guidance_Speech();
    if (!speech.IsReady() || m_currentText[0] == 0) return;
    int32_t icon = GetTurnIconKind();
    int32_t kind = kPromptNoDistance;
    char16_t promptText[kPromptTextChars + 1] = {};
    if (useRoutePromptKind) {
        kind = GetNextInstructionTexts(promptText, kPromptTextChars + 1, false, true, false, nullptr, 0,
                                       nullptr, 0, DistanceSeparator());
        const Navigator* navigator = Guidance_GetNavigator();
        const int32_t current = navigator ? navigator->CurrentManeuverIndex() : -1;
        // Storing the index here uses up the one repeat allowed for this maneuver, even if the
        // tests below then keep it silent.
        if ((kind == 0 || kind == 1) && IsPromptCutoffEnabled(kRepeatSlotKind) &&
            m_iconRepeatManeuver != current) {
            m_iconRepeatManeuver = current;
            kind = kPromptRepeat;
        }
        // A cut-off whose window was passed between two fixes, or before the maneuver became the next
        // one, speaks at the first fix past it, with the distance as it is: a fix a second apart at
        // speed steps over the narrow window about a cut-off's distance, and in a town most maneuvers
        // come within a cut-off of the one before, so that only the at-turn prompt was ever heard.
        if (kind == 0) {
            const double d =
                AdjustDistanceForSpeed(GetDistUnitsSetting(), m_distanceValue, fix.position.speed);
            const int32_t reached = m_distanceValue > 0.0 ? ReachedCutoffSlot(d) : -1;
            if (reached >= 0) kind = PromptKindOfCutoff(reached);
        }
    }
    // Kinds 2 to 19 map to a cut-off by their offset from 2, so kind 5 asks for offset 3. Kinds 0
    // and 1 get slot 10 instead, and where that yields no entry only force lets the sentence
    // through.
    const int32_t slot =
        kind >= kFirstCutoffKind && kind <= kLastCutoffKind ? CutoffSlotOfKind(kind - 2) : kNoMoreCutoffs;
    PromptCutoff* entry = MutableCutoff(slot);
    const bool mayspeak = (entry != nullptr && entry->enabled && !entry->spoken) || force;
    if (!mayspeak) {
        if (icon == kIconNearStop) speech.SayPrompt(kPromptApproaching);
        return;
    }
    char16_t sentence[kInstructionChars + 1] = {};
    // For the chime kind this plays a sound and leaves the sentence empty, which is why the steps
    // below test its first character.
    ComposeInstructionText(kind, promptText, sentence);
    ResolveMarkedText(sentence, kInstructionChars + 1);
    NormalizeSpokenText(sentence, kInstructionChars + 1);
    // Two maneuvers of one road often read alike, one just after the other: the driver hears it once.
    if (!force && sentence[0] != 0 && SameText(sentence, m_lastSpokenSentence) &&
        tick.tickCount - m_lastSpokenTick < kSameSentenceTicks) {
        if (entry != nullptr) MarkPassedCutoffs(slot);
        return;
    }
    // Applied only now, because the near-stop test above needs the real icon.
    if (m_overrideFlag) icon = m_overrideKind | kOverrideMark;
    int32_t nextTurn = -1;
    if (attachNextTurn) {
        nextTurn = GetNextTurnCode(true);
        // A bare code 0 is dropped along with a missing maneuver; both are sent as -1.
        if (nextTurn < 1) nextTurn = -1;
    }
    Utterance utterance;
    utterance.msgClass = kInstructionClass;
    utterance.param1 = icon;
    utterance.param2 = kind;
    utterance.param3 = nextTurn;
    utterance.text.Assign(sentence);
    const Navigator* navigator = Guidance_GetNavigator();
    CTrip* trip = GetTrip();
    TripDirections* directions = trip ? trip->Directions() : nullptr;
    const Maneuver* current =
        directions && navigator ? directions->Maneuvers().Get(navigator->CurrentManeuverIndex()) : nullptr;
    // Adds the roads of the maneuver's line to the utterance. Without a maneuver or formatter the
    // sentence goes out with no parts.
    if (current != nullptr)
        if (DirectionsFormatter* formatter = directions->GetFormatter())
            formatter->GetLineRoads(current->externalIndex, utterance.parts);
    speech.Say(utterance);
    // An empty sentence must not replace the remembered one, or a chime between two equal
    // sentences would let the second through.
    if (sentence[0] != 0) {
        guidancetext::CopyText(m_lastSpokenSentence, kInstructionChars + 1, sentence);
        m_lastSpokenTick = tick.tickCount;
    }
    if (entry != nullptr) MarkPassedCutoffs(slot);
}

// Also marks every cut-off of slots 0 to 7 with an equal or greater trigger, so that a farther
// prompt cannot follow a nearer one. Speaking at 0.5 marks 1.0 and 2.0 and leaves 0.3 open. The
// chime and the repeat are not tied to this order and mark only themselves.
void GpsManager::MarkPassedCutoffs(int32_t slot) {
    PromptCutoff* spoken = MutableCutoff(slot);
    if (spoken == nullptr) return;
    spoken->spoken = 1;
    // The cut-offs farther out than the one just heard are behind the vehicle for this maneuver.
    if (slot == kChimeSlot || slot == kRepeatSlot) return;
    const double trigger = GetCutoffTriggerDistance(slot);
    for (int32_t i = kAtTurnSlot; i <= kLastTimeSlot && i < int32_t(CutoffCount()); ++i)
        if (PromptCutoff* entry = MutableCutoff(i);
            entry && i != slot && GetCutoffTriggerDistance(i) >= trigger)
            entry->spoken = 1;
}

// Kinds 0, 1 and the repeat always put the distance words before the instruction: "In half a mile"
// and "Turn left" give "In half a mile, Turn left". Kinds 2 to 17 do so only when the next-turn
// setting is on, and otherwise add the turn phrase as well. Kinds outside these use the
// instruction alone. The chime does not write to out, so the caller has to pass an empty buffer.
void GpsManager::ComposeInstructionText(int32_t kind, const char16_t* promptText, char16_t* out) {
    constexpr int32_t units = kInstructionChars + 1;
    const auto withPrompt = [&] {
        guidancetext::CopyText(out, units, promptText ? promptText : u"");
        guidancetext::Append(out, units, u", ");
        guidancetext::Append(out, units, m_currentText);
    };
    if (kind == 0 || kind == 1 || kind == kPromptRepeat) {
        withPrompt();
    } else if (kind == kChimeKind) {
        Guidance_Speech().PlayAudioFile(u"atturnwarning", kAtTurnSoundMode);
    } else if (kind >= 2 && kind <= 17 && kind != kPromptNoDistance) {
        if (m_settings.directionNextTurn != 0)
            withPrompt();
        else
            AppendTurnWords(out, promptText, GetTurnIconKind());
    } else {
        guidancetext::CopyText(out, units, m_currentText);
    }
}

void GpsManager::AppendTurnWords(char16_t* out, const char16_t* promptText, int32_t kind) const {
    constexpr int32_t units = kInstructionChars + 1;
    guidancetext::CopyText(out, units, promptText ? promptText : u"");
    guidancetext::Append(out, units, u", ");
    // Codes with bit 0x8 set get no turn phrase, so the low part here runs from 0 to 7. Code 67 is
    // 0x43: its low part is 3, which takes phrase 9, while 68 is 0x44 and takes phrase 5 through
    // its low part 4.
    if ((kind & 0x8) == 0) {
        const int32_t low = kind & 0xF;
        const int32_t phrase = low == 0 ? 1 : (low == 2 || low == 4 || low == 6) ? 5 : low == 7 ? 2 : 9;
        char16_t words[kTurnWordChars + 1] = {};
        if (Language* language = GetLanguage())
            language->GetTurnPhrase(phrase, words, kTurnWordChars + 1, kTurnWordFlags);
        guidancetext::Append(out, units, words);
    }
    guidancetext::Append(out, units, m_currentText);
}

// ---- turn codes ----

int32_t GpsManager::TurnCodeOfKind(int32_t kind) {
    // Only the low four bits count, so 0x25 is read as 5 and gives 2. Values without a case, such
    // as 0, 3 and 12, give 8. The results 67 and 68 need more than four bits, so masking them with
    // 0xF yields 3 and 4, the codes of other turns.
    switch (kind & 0xF) {
    case 1:
        return 0;
    case 2:
        return 7;
    case 4:
        return 4;
    case 5:
        return 2;
    case 6:
        return 6;
    case 7:
        return 67;
    case 8:
        return 3;
    case 9:
        return 1;
    case 10:
        return 5;
    case 11:
        return 68;
    default:
        return 8;
    }
}

int32_t GpsManager::GetInstructionCode(int32_t kind, bool junctionCheck) const {
    int32_t code = TurnCodeOfKind(kind);
    if (junctionCheck) {
        const Navigator* navigator = Guidance_GetNavigator();
        const ManeuverList* list = ManeuversOf(GetTrip());
        const int32_t from = navigator ? navigator->CurrentManeuverIndex() : -1;
        const int32_t to = list && from >= 0 ? list->FindNextAnnounced(from, 1, true) : -1;
        // Missing data counts as a junction: no list, an index outside it, or no announced
        // maneuver from here on, where to is -1 and so below from. Otherwise the stretch from the
        // current maneuver to the announced one, both included, is searched for a roundabout form.
        bool junction = list == nullptr || from < 0 || from >= int32_t(list->Count()) || to < from;
        for (int32_t i = from; !junction && i <= to; ++i) {
            const Maneuver* m = list->Get(i);
            junction = m == nullptr || IsRoundaboutForm(m->linkForm);
        }
        if (junction) code |= kJunctionMark;
    }
    // The marks are combined with the turn code by OR, so callers that want the bare turn mask the
    // result with 0xF.
    const GuidanceState* state = Guidance_GetState();
    if (state && state->DrivesOnLeft()) code |= kLeftTrafficMark;
    if (IsLinkedManeuverAhead(false)) code |= kLinkedMark;
    return code;
}

// Describes the first announced maneuver after the current one, or returns -1 when there is none.
// At a roundabout the speech path asks for the exit number, so exit 3 gives 3 with the junction
// mark; the report path keeps the turn code under the same mark.
int32_t GpsManager::GetNextTurnCode(bool useExitNumber) const {
    const Navigator* navigator = Guidance_GetNavigator();
    const ManeuverList* list = ManeuversOf(GetTrip());
    if (navigator == nullptr || list == nullptr) return -1;
    const int32_t index = list->FindNextAnnounced(navigator->CurrentManeuverIndex() + 1, 1, true);
    const Maneuver* next = list->Get(index);
    if (next == nullptr) return -1;
    int32_t code = TurnCodeOfKind(next->turnCode);
    if (IsRoundaboutForm(next->linkForm)) {
        if (useExitNumber) code = next->roundaboutExit;
        code |= kJunctionMark;
    }
    const GuidanceState* state = Guidance_GetState();
    if (state && state->DrivesOnLeft()) code |= kLeftTrafficMark;
    if (IsLinkedManeuverAhead(true)) code |= kLinkedMark;
    return code;
}

// True when a road of class 2 or lower in number is followed directly by a ramp that is not a
// roundabout. The second maneuver is simply the next in the list, announced or not, so the last
// maneuver of a route gives 0.
int GpsManager::IsLinkedManeuverAhead(bool afterCurrent) const {
    const Navigator* navigator = Guidance_GetNavigator();
    const ManeuverList* list = ManeuversOf(GetTrip());
    if (navigator == nullptr || list == nullptr) return 0;
    const int32_t current = navigator->CurrentManeuverIndex();
    const int32_t i = afterCurrent ? list->FindNextAnnounced(current + 1, 1, true) : current;
    const Maneuver* m = list->Get(i);
    const Maneuver* after = m ? list->Get(i + 1) : nullptr;
    if (m == nullptr || after == nullptr) return 0;
    return m->roadClass <= kLastLinkedClass && after->roadClass == kRampClass &&
                   !IsRoundaboutForm(after->linkForm)
               ? 1
               : 0;
}

int32_t GpsManager::GetTurnIconKind() const {
    int32_t icon = GetInstructionCode(m_instructionKind, true);
    if ((icon & 0xF) == kIconArrival) {
        // An arrival becomes the air variant when there is neither an active approach nor a usable
        // fix, or when the stop distance is given as the crow flies. The distance text is fetched
        // only for its return value and then dropped. Replacing just the low four bits keeps the
        // marks.
        const bool noApproach = !approachActive && fix.quality.fixKind <= 0;
        char16_t text[kNameChars + 1] = {};
        if (noApproach ||
            GetStopDistanceText(text, kNameChars + 1, 2, false, nullptr, 0, nullptr, 0) == kStopTextAir)
            icon = (icon & ~0xF) | kIconAirArrival;
    }
    // Comes last because being near a stop overrides any turn; the plain assignment drops the
    // marks too. SpeakInstruction relies on this exact value when it chooses the approaching
    // prompt.
    if (GetApproachLevel() > 0) icon = kIconNearStop;
    return icon;
}

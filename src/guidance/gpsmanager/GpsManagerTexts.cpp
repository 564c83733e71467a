// The GPS manager's distances and texts of the road ahead: the route distances it hands the screens,
// the air distance to the next stop, the arrival time, the next-turn sentence, the cross street, the
// prompt kind of a distance and the stop-distance text of the driving screen.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "dqorutil/TimeHelpers.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceState.h"
#include "guidance/GuidanceTexts.h"
#include "guidance/Navigator.h"
#include "guidance/SpokenText.h"
#include "guidance/TextBuffer.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "language/TextFlags.h"
#include "language/Translation.h"
#include "stopmgr/StopTexts.h"
#include "trip/CTrip.h"
#include "trip/TripOptions.h"

namespace {

// The two rings of GetApproachLevel. The route distance and the air distance are both measured
// against them, and the nearer of the two decides.
constexpr double kVeryNear = 0.1;
constexpr double kNear = 0.2;
constexpr double kCrossStreetReach = 0.2;
constexpr double kImmediateGap = 0.05;
constexpr double kFarPrompt = 5.0;
constexpr double kYardTolerance = 0.0142045; // 25 yards in miles
constexpr double kKilometreTolerance = 0.0155343;
constexpr double kTolerance = 0.05;
// The same length in both units: 0.0381 km / 1.609344 = 0.0236742 miles. It is the floor of every
// trigger distance except that of the chime, which can fall below it.
constexpr double kTriggerBaseKilometres = 0.0381;
constexpr double kTriggerBaseMiles = 0.0236742;
constexpr double kKilometresPerMile = 1.609344;
// Places in the cut-off table, not prompt kinds. GetPromptKind tests these two entries by name
// before it looks at slot 0 and then at the rest of the table.
constexpr int32_t kChimeSlot = 8;
constexpr int32_t kShortWarningSlot = 7;
// These sizes leave out the terminating zero, so buffers are declared with one more.
// GetNextTurnSentence and GetAirDistanceToNextStop take no capacity: their callers must bring
// kSentenceChars + 1 units.
constexpr int32_t kSentenceChars = 255;
constexpr int32_t kPhraseChars = 127;
constexpr int32_t kWordChars = 63;
constexpr int32_t kArrivalChars = 127;
constexpr uint32_t kStopWordFlags = 4;

// Rounds to hundredths, so 1.236 becomes 124 * 0.01 = 1.24. A distance of -1.0 comes out as
// exactly -1.0, which matters because ServeSdkSubscriptions compares against that value for
// equality.
double Rounded(double x) {
    return std::round(x * 100.0) * 0.01;
}

// Tests the pointer as well, so callers may use the navigator without a check of their own once
// this has returned true.
bool OnRoute(const Navigator* navigator) {
    return navigator != nullptr && navigator->MatchState() == 1;
}

// Keeps what the buffer already holds and adds the translated word behind it. Capacity includes
// the terminating zero; the flags decide on the blanks around the word.
void AppendWord(char16_t* text, int32_t capacity, const char* key, uint32_t flags) {
    char16_t word[kWordChars + 1] = {};
    TranslateToBuffer(key, word, kWordChars + 1, flags);
    guidancetext::Append(text, capacity, word);
}

// The number and unit words of a distance into the parts the caller gave.
void WriteParts(int32_t units, double distance, bool abbreviate, const char16_t* separator, char16_t* numberText,
                int32_t numberCapacity, char16_t* unitText, int32_t unitCapacity) {
    if (numberText) FormatDistanceNumber(numberText, numberCapacity, units, distance, 0.0, separator);
    if (unitText) {
        // FormatDistanceWithUnit adds to the text it finds, as the callers that write the number
        // first rely on. For a unit on its own the buffer must be emptied before, or old text
        // would stay in front.
        guidancetext::CopyText(unitText, unitCapacity, u"");
        FormatDistanceWithUnit(unitText, unitCapacity, units, distance, 0.0, abbreviate);
    }
}

// Kinds told in kilometres or, for miles, by whether the matched entry was set in yards.
int32_t RemapKind(int32_t kind, int32_t units, bool yard) {
    // Kilometres fold each group into one kind and ignore the yard mark: 2 and 4 both become 3.
    // Kinds outside the groups, 0 among them, pass through unchanged, and applying the mapping
    // twice gives the same result as once.
    if (units == 1) {
        switch (kind) {
        case 2:
        case 4:
            return 3;
        case 5:
        case 7:
            return 6;
        case 8:
            return 9;
        case 10:
            return 11;
        case 12:
            return 13;
        default:
            return kind;
        }
    }
    // In miles the yard mark alone picks within the group, whichever member came in: kind 2 with
    // the mark becomes 4, kind 7 without it becomes 5.
    if (kind == 2 || kind == 4) return yard ? 4 : 2;
    if (kind == 5 || kind == 7) return yard ? 7 : 5;
    return kind;
}

} // namespace

void GpsManager::SetScheduledTimeText(int32_t hour, int32_t minute) {
    FormatScheduledClock(hour, minute, m_scheduledTime, kScheduledTimeChars + 1);
}

void GpsManager::SetLocationTexts(const char16_t* place, const char16_t* region) {
    guidancetext::CopyText(m_placeText, kPlaceTextChars + 1, place);
    guidancetext::CopyText(m_regionText, kRegionTextChars + 1, region);
}

// With an empty place it returns 0 and leaves both outputs as they were. The region output carries
// no size and must hold kRegionTextChars + 1 units. The stored texts are not cleared, so a further
// call hands them out again.
int GpsManager::TakeLocationTexts(char16_t* placeOut, int32_t placeSize, char16_t* regionOut) {
    if (m_placeText[0] == 0) return 0;
    guidancetext::CopyText(placeOut, placeSize, m_placeText);
    guidancetext::CopyText(regionOut, kRegionTextChars + 1, m_regionText);
    guidancetext::CopyText(m_placeHandedOut, kPlaceTextChars + 1, m_placeText);
    guidancetext::CopyText(m_regionHandedOut, kRegionTextChars + 1, m_regionText);
    m_locationTaken = 1;
    return 1;
}

double GpsManager::GetDistanceValue(bool adjusted) const {
    return adjusted ? AdjustDistanceForSpeed(GetDistUnitsSetting(), m_distanceValue, fix.position.speed)
                    : m_distanceValue;
}

// Off the route the answer is -1.0, unless the caller allows the trip's total as a substitute.
// That total is cut by integer division: 12999 gives 12.0, with no rounding up.
double GpsManager::GetNextStopDistance(bool allowTotal) const {
    const Navigator* navigator = Guidance_GetNavigator();
    if (OnRoute(navigator)) return Rounded(navigator->RouteDistance(Navigator::kNextStopDistance));
    const CTrip* trip = GetTrip();
    if (allowTotal && trip != nullptr) {
        const int64_t total = int64_t(trip->SumLegTotals());
        if (total >= 0) return double(total / 1000);
    }
    return -1.0;
}

double GpsManager::GetDestinationDistance() const {
    const Navigator* navigator = Guidance_GetNavigator();
    return OnRoute(navigator) ? Rounded(navigator->RouteDistance(2)) : -1.0;
}

double GpsManager::GetSecondManeuverDistance() const {
    const Navigator* navigator = Guidance_GetNavigator();
    return OnRoute(navigator) ? Rounded(navigator->RouteDistance(Navigator::kFollowingStretchDistance)) : -1.0;
}

// A given text must hold kSentenceChars + 1 units. It is emptied before anything can fail, so a
// result of -1.0 goes with an empty text. Number and unit are formed from the rounded distance,
// the same value that is returned.
double GpsManager::GetAirDistanceToNextStop(char16_t* text) const {
    if (text) guidancetext::CopyText(text, kSentenceChars + 1, u"");
    const GuidanceState* state = Guidance_GetState();
    double distance = 0.0;
    if (state == nullptr || !state->GetAirDistanceToNextStop(&distance)) return -1.0;
    distance = Rounded(distance);
    if (text) {
        const int32_t units = GetDistUnitsSetting();
        FormatDistanceNumber(text, kSentenceChars + 1, units, distance, 0.0, nullptr);
        FormatDistanceWithUnit(text, kSentenceChars + 1, units, distance, 0.0, true);
    }
    return distance;
}

// The wide buffer needs no initial value because GetAirDistanceToNextStop empties it first.
// Callers that want just the distance pass a null text and capacity 0.
double GpsManager::GetAirDistanceText(char* text, int32_t capacity) const {
    char16_t wide[kSentenceChars + 1];
    const double distance = GetAirDistanceToNextStop(wide);
    guidancetext::CopyToNarrow(text, capacity, wide);
    return distance;
}

int32_t GpsManager::GetApproachLevel() const {
    if (!approachActive) return 0;
    const double d = GetNextStopDistance(false);
    // Written as a negated comparison so that NaN is refused along with the -1.0 of a vehicle off
    // the route. A slightly negative distance, such as -0.05, still counts as being at the stop.
    if (!(d > -0.1)) return 0;
    const double a = GetAirDistanceText(nullptr, 0);
    // Either distance can raise the level: with 0.4 left by road and 0.15 through the air the
    // level is 1. The inner ring has to be tested first, since whatever lies inside it lies inside
    // the outer one too.
    if (d <= kVeryNear || a <= kVeryNear) return 2;
    if (d <= kNear || a <= kNear) return 1;
    return 0;
}

// Returns the navigator's own value, or -1.0 without a navigator; a negative value leaves the text
// empty. A null text with capacity 0 asks for the value alone.
double GpsManager::GetArrivalTimeText(char* text, int32_t capacity, bool asDuration) const {
    if (text && capacity > 0) text[0] = 0;
    Navigator* navigator = Guidance_GetNavigator();
    if (navigator == nullptr) return -1.0;
    CalendarTime arrival{};
    int32_t hours = 0;
    int32_t minutes = 0;
    const double r = navigator->GetArrivalTime(&arrival, &hours, &minutes);
    if (r < 0.0) return r;
    char built[kArrivalChars + 1];
    if (asDuration)
        FormatArrivalDuration(hours, minutes, built, kArrivalChars + 1);
    else
        FormatArrivalClock(arrival.hour, arrival.minute, Guidance_UsesTwelveHourClock(), built, kArrivalChars + 1);
    // The text is copied whole or not at all: eight characters need a capacity of at least nine.
    // If it does not fit, the caller keeps the empty string set at the start, not half a time.
    if (text && int32_t(std::strlen(built)) < capacity) std::memcpy(text, built, std::strlen(built) + 1);
    return r;
}

// Builds "<distance> after your next turn, <phrase>." for the maneuver that follows the next one.
// The text stays empty when the vehicle is off the route or the navigator has no phrase.
int GpsManager::GetNextTurnSentence(char16_t* text) const {
    if (text == nullptr) return 0;
    guidancetext::CopyText(text, kSentenceChars + 1, u"");
    const Navigator* navigator = Guidance_GetNavigator();
    if (!OnRoute(navigator)) return 0;
    char16_t phrase[kPhraseChars + 1] = {};
    if (!navigator->GetManeuverPhrase(phrase, kPhraseChars + 1, true) || phrase[0] == 0) return 0;
    NormalizeSpokenText(phrase, kPhraseChars + 1);
    // The phrase ends its own sentence below.
    const int32_t n = guidancetext::Length(phrase);
    if (n > 0 && phrase[n - 1] == u'.') phrase[n - 1] = 0;
    // The stretch between the next maneuver and the one behind it. With 1.50 to the second and
    // 1.20 to the first the gap is 0.30 and is told as a distance; with 1.24 and 1.20 it is 0.04
    // and becomes "Immediately".
    const double gap = GetSecondManeuverDistance() - m_distanceValue;
    if (gap > kImmediateGap) {
        const int32_t units = GetDistUnitsSetting();
        FormatDistanceNumber(text, kSentenceChars + 1, units, gap, 0.0, nullptr);
        FormatDistanceWithUnit(text, kSentenceChars + 1, units, gap, 0.0, false);
    } else {
        AppendWord(text, kSentenceChars + 1, "Immediately", 0);
    }
    // The key has no blanks of its own and the distance and the phrase have none at their ends.
    AppendWord(text, kSentenceChars + 1, "after your next turn,", kTextLeadingSpace | kTextTrailingSpace);
    guidancetext::Append(text, kSentenceChars + 1, phrase);
    guidancetext::Append(text, kSentenceChars + 1, u".");
    return 0;
}

void GpsManager::GetCrossStreetText(char16_t* text) const {
    if (text == nullptr) return;
    guidancetext::CopyText(text, Navigator::kCrossStreetChars + 1, u"");
    const Navigator* navigator = Guidance_GetNavigator();
    char16_t streets[Navigator::kCrossStreetChars + 1];
    double distance = -1.0;
    if (navigator == nullptr || !navigator->GetCrossStreetsAhead(streets, &distance)) return;
    // The distance starts at -1.0, so a lookup that does not set it fails the lower bound and the
    // text stays empty. A street exactly 0.2 ahead is still shown.
    if (distance >= 0.0 && distance <= kCrossStreetReach)
        guidancetext::CopyText(text, Navigator::kCrossStreetChars + 1, streets);
}

// The largest of three lengths, in the user's unit: the base, the entry's own distance, and the
// way covered in the entry's seconds at the present speed. The faster the vehicle, the earlier a
// timed prompt comes. A slot without an entry gives the base.
double GpsManager::GetCutoffTriggerDistance(int32_t index) const {
    const int32_t units = GetDistUnitsSetting();
    const double base = units == 1 ? kTriggerBaseKilometres : kTriggerBaseMiles;
    const PromptCutoff* entry = Cutoff(index);
    if (entry == nullptr) return base;
    const double distance = std::fmax(base, entry->distance);
    double byTime = 0.0;
    if (entry->seconds > 0) {
        // The speed is in mph, so dividing by 3600 gives miles. Ten seconds at 60 mph make 11.5 *
        // 60 / 3600 = 0.192 miles, or 0.308 km after the conversion.
        byTime = (entry->seconds + 1.5) * fix.position.speed / 3600.0;
        if (units == 1) byTime *= kKilometresPerMile;
    }
    // The chime ignores the entry's distance and the floor: a timed chime goes by time alone, so
    // its trigger shrinks to 0 at a standstill.
    if (index == kChimeSlot) return entry->seconds > 0 ? byTime : base;
    return std::fmax(distance, byTime);
}

// Chooses the prompt kind and, on the way, writes the texts that go with it. The tests run from
// nearest to farthest and the first hit wins. Kind 0 means that no prompt is due at this distance;
// the text may be filled all the same.
int32_t GpsManager::GetPromptKind(double distance, bool convert, char16_t* text, int32_t capacity, bool abbreviate,
                                  bool spokenForm, bool withParts, char16_t* numberText, int32_t numberCapacity,
                                  char16_t* unitText, int32_t unitCapacity, const char16_t* separator) const {
    (void)spokenForm; // the language has no spoken-form rule for distances yet: the text is spoken as shown
    const int32_t units = GetDistUnitsSetting();
    if (convert) distance = AdjustDistanceForSpeed(units, distance, fix.position.speed);
    if (text) guidancetext::CopyText(text, capacity, u"");
    // The text says "Just Ahead", while the separate number and unit still carry the measured
    // distance, so a screen that shows the parts keeps counting down.
    const auto justAhead = [&](int32_t kind) {
        if (text) TranslateToBuffer("Just Ahead", text, capacity, 0);
        if (withParts)
            WriteParts(units, distance, abbreviate, separator, numberText, numberCapacity, unitText, unitCapacity);
        return kind;
    };
    const PromptCutoff* chime = Cutoff(kChimeSlot);
    const PromptCutoff* shortWarning = Cutoff(kShortWarningSlot);
    int32_t kind = 0;
    bool yard = false;
    // A chime leaves the text empty and the parts untouched. It comes first because the ranges
    // overlap: near the turn slot 7 or slot 0 would match as well.
    if (chime && chime->enabled && distance <= GetCutoffTriggerDistance(kChimeSlot)) {
        kind = kPromptChime;
    } else if (shortWarning && shortWarning->enabled && distance <= GetCutoffTriggerDistance(kShortWarningSlot)) {
        kind = justAhead(kPromptJustAheadSlot7);
    } else if (distance <= GetCutoffTriggerDistance(0)) {
        kind = justAhead(kPromptJustAhead);
    } else if (distance > 0.0) {
        if (text) {
            FormatDistanceNumber(text, capacity, units, distance, 0.0, separator);
            FormatDistanceWithUnit(text, capacity, units, distance, 0.0, abbreviate);
        }
        if (withParts)
            WriteParts(units, distance, abbreviate, separator, numberText, numberCapacity, unitText, unitCapacity);
        if (distance > kFarPrompt) {
            kind = kPromptFar;
        } else {
            // Slot 0 was dealt with above. The lowest enabled slot whose window holds the distance
            // wins, so the order of the table matters where windows overlap.
            for (uint32_t slot = 1; slot < CutoffCount(); ++slot) {
                const PromptCutoff* entry = Cutoff(int32_t(slot));
                if (entry == nullptr || !entry->enabled) continue;
                double tolerance = kTolerance;
                if (entry->yard)
                    tolerance = kYardTolerance;
                else if (entry->units == 1 &&
                         (entry->kind == 2 || entry->kind == 3 || entry->kind == 5 || entry->kind == 6))
                    tolerance = kKilometreTolerance;
                const double t = GetCutoffTriggerDistance(int32_t(slot));
                // A half-open window around the trigger: 0.5 with tolerance 0.05 takes distances
                // from 0.45 up to but not including 0.55. Between two windows the kind stays 0.
                if (t - tolerance <= distance && distance < t + tolerance) {
                    kind = entry->kind;
                    yard = entry->yard != 0;
                    break;
                }
            }
        }
    }
    return RemapKind(kind, units, yard);
}

// Uses the same mapping as GetPromptKind, so a slot's kind can be compared with the kind reported
// there. It does not look at whether the slot is enabled; a missing slot gives 0.
int32_t GpsManager::PromptKindOfCutoff(int32_t slot) const {
    const PromptCutoff* entry = Cutoff(slot);
    return entry ? RemapKind(entry->kind, GetDistUnitsSetting(), entry->yard != 0) : 0;
}

int32_t GpsManager::GetNextInstructionTexts(char16_t* text, int32_t capacity, bool abbreviate, bool spokenForm,
                                            bool withParts, char16_t* numberText, int32_t numberCapacity,
                                            char16_t* unitText, int32_t unitCapacity,
                                            const char16_t* separator) const {
    guidancetext::CopyText(text, capacity, u"");
    guidancetext::CopyText(numberText, numberCapacity, u"");
    guidancetext::CopyText(unitText, unitCapacity, u"");
    const GuidanceState* state = Guidance_GetState();
    const PositionFix* newest = state ? state->GetLatestPosition() : nullptr;
    // newest is null whenever state is, so the test before it protects the call through state. A
    // shown regulation notice silences the instruction just as a missing route does.
    if (!m_followingRoute || m_noticeShown || newest == nullptr || !state->IsOnMatchedLink(*newest)) return 0;
    return GetPromptKind(m_distanceValue, true, text, capacity, abbreviate, spokenForm, withParts, numberText,
                         numberCapacity, unitText, unitCapacity, separator);
}

// Mode 0 gives number and abbreviated unit, mode 1 adds "to", mode 2 adds "to" and the stop's
// name. The result tells whether the text holds a route distance, an air distance, a bare name or
// nothing.
int GpsManager::GetStopDistanceText(char16_t* text, int32_t capacity, int32_t mode, bool withParts,
                                    char16_t* numberText, int32_t numberCapacity, char16_t* unitText,
                                    int32_t unitCapacity) const {
    guidancetext::CopyText(text, capacity, u"");
    guidancetext::CopyText(numberText, numberCapacity, u"");
    guidancetext::CopyText(unitText, unitCapacity, u"");
    if (withParts && (numberText == nullptr || unitText == nullptr)) return kStopTextNone;
    const CTrip* trip = GetTrip();
    if (!m_followingRoute || m_noticeShown || trip == nullptr || trip->GetStopCount() < 2) return kStopTextNone;
    const Navigator* navigator = Guidance_GetNavigator();
    const StopRecord* next = Navigator::FindNextShownStop(trip);
    if (!OnRoute(navigator)) {
        // The name alone: in angle brackets the driving screen showed "<Park>" as if it were a raw key;
        // the result says that it is the name, not a distance.
        if (next) {
            char16_t name[kStopDisplayNameUnits];
            StopRecord_GetDisplayName(next, name, kStopDisplayNameUnits, StopDisplayStyle::kFirstPart, false);
            guidancetext::CopyText(text, capacity, name);
        }
        return kStopTextName;
    }
    const GuidanceState* state = Guidance_GetState();
    double distance = -1.0;
    bool air = false;
    // Above the speed ceiling the road distance is not consulted at all. Below it the air distance
    // is just the fallback for a route distance of -1.0 or less.
    if (state && fix.position.speed > state->speedCeiling) {
        distance = GetAirDistanceText(nullptr, 0);
        air = true;
        if (distance < 0.0) return kStopTextNone;
    } else {
        distance = GetNextStopDistance(false);
        if (distance <= -1.0) {
            distance = GetAirDistanceText(nullptr, 0);
            air = true;
        }
        // A small negative remainder of the route, such as -0.03, is shown as 0.03.
        distance = std::fabs(distance);
    }
    const int32_t units = GetDistUnitsSetting();
    char16_t number[kWordChars + 1] = {};
    FormatDistanceNumber(number, kWordChars + 1, units, distance, 0.0, nullptr);
    if (withParts) guidancetext::CopyText(numberText, numberCapacity, number);
    // Words after the number come with their space before them (flags 4).
    const auto appendWord = [&](const char* key) { AppendWord(text, capacity, key, kStopWordFlags); };
    // Close to the stop, words replace the number in the text, yet the separate number and unit
    // are still filled. This has to come before the number is copied into the text.
    const int32_t level = GetApproachLevel();
    if (level > 0) {
        if (withParts) FormatDistanceWithUnit(unitText, unitCapacity, units, distance, 0.0, mode == 0);
        if (mode == 0) {
            AppendWord(text, capacity, "At destination", 0);
            return kStopTextRoute;
        }
        guidancetext::CopyText(text, capacity, u"");
        // "Approaching" needs both the outer ring and mode 2, the mode that adds the name after
        // it. Mode 1 says "At" on either level.
        AppendWord(text, capacity, level == 1 && mode == 2 ? "Approaching" : "At", 0);
        if (mode != 2) return kStopTextRoute;
        AppendStopName(next, text, capacity);
        return kStopTextRoute;
    }
    guidancetext::CopyText(text, capacity, number);
    const int result = air ? kStopTextAir : kStopTextRoute;
    if (air) {
        // Above 1.0 an air distance is marked as one, so that it is not read as road distance. At
        // 1.0 or less it gets the plain abbreviated unit. The literal endings bring their own
        // leading blank because they are appended directly.
        if (distance > 1.0 && mode == 2) {
            appendWord("airline");
            FormatDistanceWithUnit(text, capacity, units, distance, 0.0, false);
        } else if (distance > 1.0) {
            guidancetext::Append(text, capacity, units == 1 ? u" air km" : u" air mi.");
        } else {
            FormatDistanceWithUnit(text, capacity, units, distance, 0.0, true);
        }
    } else {
        FormatDistanceWithUnit(text, capacity, units, distance, 0.0, mode == 0);
    }
    if (withParts) FormatDistanceWithUnit(unitText, unitCapacity, units, distance, 0.0, mode == 0 || air);
    if (mode != 1 && mode != 2) return result;
    appendWord("to");
    if (mode == 2) AppendStopName(next, text, capacity);
    return result;
}

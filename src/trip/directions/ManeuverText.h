// One leg's instructions as plain text, a line each: the turn, the road (its name or route number), the
// distance in the list's display unit and the driving time as h:mm, with the words of the language
// given (its translation keys; a key the language lacks reads as itself). A line is one maneuver with
// the maneuvers driven under it (ManeuverList::StartsGroup): a ramp or roundabout and the road it leads
// onto, named after "onto". For tools and logs; the directions report and guidance have their own texts.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"

class Language;
class ManeuverList;

namespace ManeuverTextKeys {
constexpr const char* kStart = "Start";
constexpr const char* kUnnamedRoad = "Unnamed Road";
constexpr const char* kMiles = "mi";
constexpr const char* kKilometres = "km";
constexpr const char* kExit = "exit";
constexpr const char* kOnto = "onto";
} // namespace ManeuverTextKeys

// Appends one line per instruction of the leg (legIndex) to out, each ending in '\n' (a roundabout's
// line names the exit it leaves by); kilometres names the unit the list was built in. language may be
// null (the keys are used as they stand). The number of lines.
int32_t ManeuverText_FormatLeg(const ManeuverList& list, int32_t legIndex, bool kilometres,
                               Language* language, CWideString& out);

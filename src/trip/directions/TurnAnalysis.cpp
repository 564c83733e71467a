// The turn analysis of one leg: where along the leg's segments a new maneuver begins and why.
#include "trip/directions/ManeuverList.h"

void ManeuverList::AnalyseLeg(RouteLeg&, int32_t, bool, double&, int32_t, NameInfoRecord&, char16_t*, int32_t,
                              int32_t) {}

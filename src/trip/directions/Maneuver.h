// One maneuver of a trip's directions: a stretch of the route driven on one road, with the turn that
// begins it. This record holds what the trip reads of a maneuver; the directions builder fills it.
#pragma once

#include <cstdint>

struct Maneuver {
    static constexpr int32_t kTurnTextUnits = 64;

    int32_t distance = 0;  // thousandths of the display unit
    uint8_t roadClass = 0; // smallest road class of its segments; 7 ramp
    uint8_t linkForm = 0;  // 1 and 4 are roundabouts
    uint8_t roundaboutExit = 0;
    int32_t country = 0;       // jurisdiction code of the first link's country
    uint8_t turnCode = 0;      // turn code of the move into the maneuver
    uint16_t reportTag = 0;    // line code of its heading line ('A', 'B', 'C', 'R')
    int32_t externalIndex = 0; // heading line index
    int32_t driveLine = 0;
    char16_t turnText[kTurnTextUnits] = {};
};

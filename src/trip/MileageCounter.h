// The small record the Guidance module makes when it starts and the driving screens look at: its one
// used member says that it was made. Owned by the Guidance module; no lock.
#pragma once

#include <cstdint>

struct MileageCounter {
    uint8_t made = 1;
};

// An alert type for the tests of what every type shares: enabled, with its settings set by the test.
#pragma once

#include <cmath>
#include <string>

#include "alert/PlainAlertType.h"
#include "alert/TrafficEvent.h"
#include "dqorutil/GeoMath.h"

namespace alerttest {

class TestAlertType : public PlainAlertType {
public:
    explicit TestAlertType(int32_t index = AlertTypeIndex::kTraffic)
        : PlainAlertType(index, u"alerts_test", nullptr, true) {
        enabled.store(true);
        lookAhead = 5.0;
        pathWidth = 0.25;
    }
    void LoadSettings() override {}
    void SaveSettings() override {}
};

// A traffic report at a place, with its three texts.
inline TrafficEvent Report(int32_t x, int32_t y, const char* description = "queue", int32_t kind = 3) {
    TrafficEvent event;
    event.roadText.AssignNarrow("Main Street");
    event.locationText.AssignNarrow("Exit 4");
    event.descriptionText.AssignNarrow(description);
    event.x = x;
    event.y = y;
    event.kind = kind;
    return event;
}

// Micro-degrees of latitude that span the miles.
inline int32_t LatitudeSpan(double miles) {
    return int32_t(std::lround(miles * 14482.937354437941));
}

} // namespace alerttest

// What the driving warnings', instruction line's and info bar's tests stand on: the driving fixture
// with engines whose trip restrictions, zones, GPS texts and guidance answers are set by each case
// and whose calls are recorded.
#pragma once

#include <string>
#include <vector>

#include "DrivingFixture.h"
#include "app_windows/driving/DrivingInfoEngines.h"
#include "dqorutil/CHeap.h"

namespace drivingtest {

inline void CopyInto(char16_t* out, int32_t capacity, const std::u16string& text) {
    if (capacity <= 0) return;
    int32_t i = 0;
    for (; i < int32_t(text.size()) && i + 1 < capacity; ++i)
        out[i] = text[size_t(i)];
    out[i] = 0;
}

inline void CopyInto(char* out, int32_t capacity, const std::string& text) {
    if (capacity <= 0) return;
    int32_t i = 0;
    for (; i < int32_t(text.size()) && i + 1 < capacity; ++i)
        out[i] = text[size_t(i)];
    out[i] = 0;
}

class FakeInfoEngines final : public DrivingInfoEngines {
public:
    // The warnings.
    bool subscribed = false;
    int32_t restrictionKind = 0;
    double speed = 0;
    std::vector<int32_t> prompts;
    std::vector<uint32_t> subscriptionQueries;
    TripWarnings trip;
    int avoided = 0;
    std::vector<std::string> cleared;
    int32_t RestrictionKind(const NextTurnInfo&) override { return restrictionKind; }
    bool SdkSubscribed(uint32_t id) override {
        subscriptionQueries.push_back(id);
        return subscribed;
    }
    double FixSpeed() override { return speed; }
    void SayPrompt(int32_t id) override { prompts.push_back(id); }
    bool ReadTripWarnings(TripWarnings* out) override {
        *out = trip;
        return trip.exists;
    }
    void ClearTripRestrictions(bool destination, bool ahead) override {
        if (destination) trip.restrictedDestination = false;
        if (ahead) trip.restrictedAhead = false;
        cleared.push_back(std::string(destination ? "destination" : "") + (ahead ? " ahead" : ""));
    }
    bool AvoidTripZones() override {
        ++avoided;
        trip.routed = false;
        return true;
    }
    // The instruction line.
    int32_t language = 0;
    bool rightToLeft = false;
    bool onRestrictedRoad = false;
    bool roundabout = false;
    int32_t exitNumber = 0;
    int32_t LanguageId() override { return language; }
    bool RightToLeft() override { return rightToLeft; }
    bool OnRestrictedRoad() override { return onRestrictedRoad; }
    bool Roundabout(int32_t* exit) override {
        *exit = exitNumber;
        return roundabout;
    }
    // The info-bar fields.
    bool viewTrip = true;
    std::vector<std::u16string> stopNames;
    std::u16string currentRoad, crossroad, city, state, localTime, headingText;
    std::string majorRoad, latitude, longitude, elevation, speedText;
    bool cityKnown = false, hasPosition = false;
    bool mapReceiver = false, mapRotates = false, mapHeadingKnown = false, latestKnown = false;
    double mapHeading = 0, latestHeading = 0;
    bool metricAsked = false;
    std::string timeTexts[2];
    double timeValues[2] = {0, 0};
    bool CurrentViewTripExists() override { return viewTrip; }
    bool ActiveTripStopName(int32_t index, char16_t* out, int32_t capacity) override {
        CopyInto(out, capacity, u"");
        if (index < 0 || index >= int32_t(stopNames.size())) return false;
        CopyInto(out, capacity, stopNames[size_t(index)]);
        return true;
    }
    void CurrentRoadText(char16_t* out, int32_t capacity) override { CopyInto(out, capacity, currentRoad); }
    void CrossroadText(char16_t* out, int32_t capacity) override { CopyInto(out, capacity, crossroad); }
    void NearestMajorRoad(char* out, int32_t capacity) override { CopyInto(out, capacity, majorRoad); }
    bool NearestCityState(char16_t* c, int32_t cc, char16_t* s, int32_t sc) override {
        CopyInto(c, cc, cityKnown ? city : u"");
        CopyInto(s, sc, cityKnown ? state : u"");
        return cityKnown;
    }
    bool LatLonTexts(char* lat, char* lon, int32_t capacity) override {
        CopyInto(lat, capacity, hasPosition ? latitude : "");
        CopyInto(lon, capacity, hasPosition ? longitude : "");
        return hasPosition;
    }
    void ElevationText(bool metric, char* out, int32_t capacity) override {
        metricAsked = metric;
        CopyInto(out, capacity, elevation);
    }
    void LocalTimeText(char16_t* out, int32_t capacity) override { CopyInto(out, capacity, localTime); }
    bool MapHeadingReceiverActive() override { return mapReceiver; }
    void HeadingText(char16_t* out, int32_t capacity) override { CopyInto(out, capacity, headingText); }
    bool MapRotates() override { return mapRotates; }
    bool MapHeading(double* degrees) override {
        *degrees = mapHeading;
        return mapHeadingKnown;
    }
    bool LatestHeading(double* degrees) override {
        *degrees = latestHeading;
        return latestKnown;
    }
    void SpeedText(bool metric, char* out, int32_t capacity) override {
        metricAsked = metric;
        CopyInto(out, capacity, speedText);
    }
    double TimeText(int32_t kind, char* out, int32_t capacity) override {
        CopyInto(out, capacity, timeTexts[kind == 1 ? 1 : 0]);
        return timeValues[kind == 1 ? 1 : 0];
    }
};

struct ControllerDeleter {
    void operator()(NavScreenController* c) const { HeapDelete(c); }
};
using ControllerPtr = std::unique_ptr<NavScreenController, ControllerDeleter>;

// The program's texts under the root, the fake engines installed; each case makes its controller.
class InfoTest : public DrivingTest {
protected:
    // Without withRoot the case makes its root itself.
    explicit InfoTest(bool withRoot = true) {
        if (withRoot) RootWith({});
        SetDrivingInfoEngines(&info);
    }
    ~InfoTest() override { SetDrivingInfoEngines(nullptr); }
    ControllerPtr Make() { return ControllerPtr(HeapNew<NavScreenController>(nullptr)); }
    static std::string Narrow(const CWideString& text) { return text.GetNarrowText(); }
    int Count(const std::vector<std::string>& lines, const std::string& line) {
        return int(std::count(lines.begin(), lines.end(), line));
    }
    FakeInfoEngines info;
};

} // namespace drivingtest

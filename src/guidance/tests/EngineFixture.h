// The instruction engine's tests share a sketched road with a route over it and the GPS manager's
// position step fed fix by fix.
#pragma once

#include <cmath>
#include <initializer_list>
#include <string>

#include "RoutedTownFixture.h"
#include "TextsFixture.h"
#include "dqorutil/GeoMath.h"

namespace guidancetest {

// A long approach east to B, right to C, a left turn at C and a right turn at D only 130 metres on,
// then right again at E to the destination; a side road at every turn makes each one a junction.
inline testsupport::MapSketch Approach() {
    testsupport::MapSketch sketch(
        R"(
        A--------------B--G
                       |
                       |
                       |
                       |
                       |
                       |
                       |
                       |
                       |
                       C-D--I
                       | |
                       H |
                         |
                         |
                     F---E--J
    )",
        {.metresPerCell = 65, .origin = {7420000, 43730000}, .originLine = 1, .originColumn = 8});
    sketch.Way("AB", {{"class", "4"}, {"name", "Main Street"}});
    sketch.Way("BC", {{"class", "4"}, {"name", "South Road"}});
    sketch.Way("CD", {{"class", "5"}, {"name", "Short Lane"}});
    sketch.Way("DE", {{"class", "5"}, {"name", "End Road"}});
    sketch.Way("EF", {{"class", "5"}, {"name", "West Way"}});
    // Side roads, so that every turn is at a junction.
    for (const char* side : {"BG", "CH", "DI", "EJ"})
        sketch.Way(side, {{"class", "6"}});
    return sketch;
}

class EngineTest : public UsEnglishTexts<NavigatorMapTest> {
protected:
    testsupport::MapSketch Sketch() const override { return Approach(); }

    void StartRouted() {
        Start();
        manager = Guidance_GetGpsManager();
        ASSERT_NE(manager, nullptr);
        CTrip* trip = navigator->GetTrip();
        trip->AppendStop(StopOn("AB", 0.05));
        trip->AppendStop(StopOn("EF", 0.6));
        ASSERT_EQ(trip->RunRoute(nullptr, false, false), 0);
        ASSERT_EQ(trip->BuildDirections(TripDirections::kGuidanceKind), 1);
    }
    double Miles(const std::string& link) const {
        const GeoPoint a = m_sketch->Point(link.front());
        const GeoPoint b = m_sketch->Point(link.back());
        return GeoDistance(a.x, a.y, b.x, b.y, kGeoUnitMiles);
    }
    // The point miles before the far end of the link.
    GeoPoint Before(const std::string& link, double miles) const {
        return At(link, 1.0 - miles / Miles(link));
    }
    // One fix through the GPS manager's position step, as the tick hands it over.
    void Tick(GeoPoint p, double course, double mph) {
        const double lat = p.y * kMicro;
        const double lon = p.x * kMicro;
        manager->fix.position.latitude = std::fabs(lat);
        manager->fix.position.longitude = std::fabs(lon);
        manager->fix.position.latHemisphere = lat < 0 ? 'S' : 'N';
        manager->fix.position.lonHemisphere = lon < 0 ? 'W' : 'E';
        manager->fix.position.speed = mph;
        manager->fix.position.course = course;
        manager->fix.position.statusValid = 1;
        manager->fix.utcDate = 10101;
        manager->fix.utcTime = 100000;
        manager->fix.quality = kGoodFix;
        manager->UpdateGuidanceState();
    }
    // Drives the link from miles before its end to its end, a fix every 0.01 mile.
    void DriveTowards(const std::string& link, double fromMiles, double course, double mph) {
        for (double miles = fromMiles; miles > 0.005; miles -= 0.01)
            Tick(Before(link, miles), course, mph);
    }
    // Cut-offs enabled by slot, the others off, none spoken.
    void EnableOnly(std::initializer_list<int32_t> slots) {
        for (uint32_t i = 0; i < manager->CutoffCount(); ++i) {
            PromptCutoff* entry = manager->MutableCutoff(int32_t(i));
            entry->enabled = 0;
            entry->spoken = 0;
        }
        for (int32_t slot : slots)
            manager->MutableCutoff(slot)->enabled = 1;
    }

    GpsManager* manager = nullptr;
};

} // namespace guidancetest

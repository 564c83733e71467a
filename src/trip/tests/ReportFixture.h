// The report tests' fixture: maneuvers stated by hand (PhraseFixture.h) in a trip whose stops are named
// and whose legs have no segments, the stop lines placed by a bounds function of the test's own.
#pragma once

#include <cstdio>
#include <cstring>
#include <memory>

#include "PhraseFixture.h"
#include "dqorutil/StopRecord.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/TripOptions.h"
#include "trip/route/RouteLeg.h"

namespace phrasetest {

inline const std::u16string kSpacer = u"S\t";
inline const std::u16string kNone = u"<none>";

// The stop lines' rectangle: the leg's end named by a corner of its own.
inline void TestLegBounds(RouteLeg*, int last, Rect* out) {
    *out = last ? Rect{30, 40, 10, 20} : Rect{1, 2, 3, 4};
}

inline StopRecord NamedStop(const char16_t* name) {
    StopRecord stop;
    ResetStopRecord(&stop);
    Put(stop.Name, name);
    return stop;
}

class ReportTest : public PhraseTest {
protected:
    void SetUp() override {
        PhraseTest::SetUp();
        Directions_SetLegBoundsFunction(TestLegBounds);
        // The codes of Canada and Mexico are looked up in the tables installed now.
        formatter = std::make_unique<DirectionsReport>(&trip);
    }
    void TearDown() override {
        Directions_SetLegBoundsFunction(nullptr);
        PhraseTest::TearDown();
    }

    // A trip with stops of these names and a leg between each two (legs without segments).
    void MakeLegs(const std::vector<const char16_t*>& names) {
        for (const char16_t* name : names)
            trip.AppendStop(NamedStop(name));
        for (int32_t j = 0; j + 1 < int32_t(names.size()); ++j)
            ASSERT_EQ(trip.SetLeg(j, HeapNew<RouteLeg>(&trip.GetStop(j)->stop, &trip.GetStop(j + 1)->stop)), 1);
    }

    std::vector<std::u16string> Body() const { return Body(*formatter); }
    static std::vector<std::u16string> Body(const DirectionsFormatter& lines_of) {
        std::vector<std::u16string> lines;
        for (int32_t i = 0; i < lines_of.LineCount(DirectionsFormatter::kBodyList); ++i) {
            const char16_t* text = lines_of.GetLineText(DirectionsFormatter::kBodyList, i);
            lines.emplace_back(text ? text : kNone.c_str());
        }
        return lines;
    }
    std::u16string Line(int32_t i) const { return Line(*formatter, i); }
    static std::u16string Line(const DirectionsFormatter& lines_of, int32_t i) {
        const char16_t* text = lines_of.GetLineText(DirectionsFormatter::kBodyList, i);
        return text ? text : kNone;
    }

    // The five closing lines of the footnote and the five of the disclaimers.
    static std::vector<std::u16string> Closing() {
        return {kSpacer,
                kSpacer,
                u"F\tMap data (c) OpenStreetMap contributors, ODbL",
                u"F\tAll drive times are approximate.  ",
                u"F\t(Times include estimated stops and border crossings.  )",
                kSpacer,
                kSpacer,
                u"D\tThese directions are for planning only. Road conditions, closures and signs may differ from the map.",
                u"D\tObey all traffic laws and road signs, and use your own judgement on the road.",
                u"D\tCheck the route before you leave: the map data may be incomplete or out of date."};
    }

    // The lines a group of one maneuver gets: spacer before an 'A' heading, the heading, the drive line.
    std::vector<std::u16string> GroupOf(int32_t i) {
        std::vector<std::u16string> lines;
        const std::u16string heading = Heading(i);
        if (!heading.empty() && heading[0] == u'A') lines.push_back(kSpacer);
        lines.push_back(heading);
        lines.push_back(Drive(i));
        return lines;
    }

    // The decimals the format will use: the trip manager's when an earlier test made one, else these.
    int32_t UseDecimals(int32_t wanted) {
        const TripManager* manager = Trip_PeekManager();
        const int32_t decimals = manager ? manager->DistanceDecimals() : wanted;
        formatter->decimals = decimals;
        report.decimals = decimals;
        return decimals;
    }
    static std::u16string Figures(const char* format, int32_t decimals, double value) {
        char narrow[64];
        std::snprintf(narrow, sizeof narrow, format, int(decimals), value);
        return std::u16string(narrow, narrow + std::strlen(narrow));
    }

    CTrip trip{0};
    std::unique_ptr<DirectionsReport> formatter;
};

} // namespace phrasetest

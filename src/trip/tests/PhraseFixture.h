// Maneuvers stated by hand for the phrase and report tests, in a language whose texts are its keys (so
// the keys, their flags and their order show in the result), with region tables of a few countries.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "KeptModules.h"
#include "RouteGraphFixture.h"
#include "dqorutil/CHeap.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "region/RegionCodes.h"
#include "region/tests/RegionTestFiles.h"
#include "trip/directions/DirectionsReport.h"
#include "trip/directions/ManeuverList.h"

namespace phrasetest {


using directionstest::KeepModulesUp;

// The country numbers double as the keys of the rows SetUp writes, so a Spec whose country is
// outside these six has no row to be found by.
constexpr int32_t kCanada = 37;
constexpr int32_t kExitWordCountry = 78;
constexpr int32_t kFrance = 76;
constexpr int32_t kNameFirstCountry = 223;
constexpr int32_t kUsa = 224;
constexpr int32_t kMexico = 138;
constexpr int32_t kSpanish = 4;
constexpr uint8_t kRamp = Maneuver::kRampClass;
constexpr uint32_t kGrid = 0x00000001;

// What a test states of a maneuver.
struct Spec {
    // The texts are borrowed pointers that Build copies from. They may be empty but not null,
    // since Put and snprintf read them without a check.
    const char16_t* name = u"";
    uint8_t roadClass = 4;
    uint8_t turnCode = 0;
    uint32_t reasons = 0;
    int32_t country = kUsa;
    uint8_t linkForm = 0;
    const char16_t* streetName = u"";
    const char16_t* signText = u"";
    uint8_t exit = 0;
    const char* phoneme = "";
    // What the report's lines read besides the phrases.
    int32_t distance = 0;
    double time = 0;
    double tripDistance = 0;
    double tripTime = 0;
    int32_t stopNumber = -1;
    int16_t legIndex = 0;
    uint32_t truckFlags = 0;
    int32_t heightLimit = 0;
    int32_t weightLimit = 0;
    int32_t widthLimit = 0;
    int32_t lengthLimit = 0;
};

// Turn texts as the turn analysis gives them in a language whose texts are its keys.
inline const char16_t* TurnText(uint8_t code) {
    // Codes other than these three, the default 0 among them, give an empty text and not null, so
    // Put can read the result.
    switch (code) {
    case 1:
        return u"Straight";
    case 4:
        return u"Keep right";
    case 8:
        return u"Keep left";
    default:
        return u"";
    }
}

// N comes from the array itself, so the target must be a real array and not a pointer. At most N -
// 1 units are copied and the zero always follows: with N = 4, "Straight" becomes "Str". Units
// after the zero keep what they held.
template <size_t N> void Put(char16_t (&out)[N], const char16_t* text) {
    size_t i = 0;
    for (; text[i] != 0 && i + 1 < N; ++i)
        out[i] = text[i];
    out[i] = 0;
}

class PhraseTest : public ::testing::Test {
protected:
    // The constructor body runs before SetUp, so the modules are held up by the time SetUp asks
    // for the language.
    PhraseTest() { KeepModulesUp(); }

    void SetUp() override {
        m_language = GetLanguage();
        ASSERT_NE(m_language, nullptr);
        // Read before UseLanguage changes it, or TearDown would put back the test's own language.
        m_savedLanguage = m_language->CurrentLanguageId();
        UseLanguage(kLanguageUsEnglish);
        const std::string regions =
            regiontest::RegionLine("Europe", "EU", region::kRegionEurope, 1, 0) +
            regiontest::RegionLine("North America", "NA", region::kRegionNorthAmerica, 1, 1);
        // Each row names its region by the code in the region rows, EU or NA. Germany's row alone
        // carries the 'A', and the United Kingdom's alone the 'L'.
        const std::string countries =
            regiontest::CountryLine("Canada", "CAN", 124, "CA", kCanada, "CDN", "NA", 'R', 1, true, "CA", ' ',
                                    false) +
            regiontest::CountryLine("France", "FRA", 250, "F", kFrance, "F", "EU", 'R', 1, true, "FR", ' ',
                                    true) +
            regiontest::CountryLine("Germany", "DEU", 276, "D", kExitWordCountry, "D", "EU", 'R', 1, false,
                                    "DE", 'A', true) +
            regiontest::CountryLine("Mexico", "MEX", 484, "MX", kMexico, "MEX", "NA", 'R', 1, true, "MX", ' ',
                                    false) +
            regiontest::CountryLine("United Kingdom", "GBR", 826, "GB", kNameFirstCountry, "UK", "EU", 'L', 1,
                                    true, "GB", ' ', false) +
            regiontest::CountryLine("United States", "USA", 840, "US", kUsa, "USA", "NA", 'R', 1, true, "US",
                                    ' ', false);
        m_tables.AddRegionData(regions.data(), regions.size());
        m_tables.AddCountryData(countries.data(), countries.size());
        m_tables.ComputeMembers();
        m_tables.currentRegion = region::kRegionNorthAmerica;
        Directions_SetRegionTables(&m_tables);
    }

    void TearDown() override {
        // The directions code was given the address of a member of this fixture, which dies after
        // the test, so the pointer is taken back here.
        Directions_SetRegionTables(nullptr);
        // TearDown also runs when SetUp stopped at its null check; then there is no language to
        // restore and the saved id is still -1.
        if (m_language != nullptr && m_savedLanguage >= 0) m_language->SetLanguage(m_savedLanguage, true);
    }

    // The current language with no texts: every key answers itself.
    void UseLanguage(int32_t id) { m_language->SetLanguage(id, true); }

    // Replaces the whole list, so a test may call it again; the Spec at index i becomes the
    // maneuver at index i. A failed allocation ends only this function, leaving a shorter list,
    // and the calling test goes on.
    void Build(const std::vector<Spec>& specs) {
        list.Clear();
        for (const Spec& s : specs) {
            Maneuver* m = HeapNew<Maneuver>();
            ASSERT_NE(m, nullptr);
            Put(m->name, s.name);
            Put(m->streetName, s.streetName);
            Put(m->signText1, s.signText);
            // Derived from the code so that text and code agree: turnCode 4 gives "Keep right".
            Put(m->turnText, TurnText(s.turnCode));
            // The phoneme is narrow text, which Put doesn't take. snprintf also cuts to the array
            // and ends it with a zero, and the "%s" keeps a percent sign in the phoneme literal.
            std::snprintf(m->phoneme, sizeof m->phoneme, "%s", s.phoneme);
            m->roadClass = s.roadClass;
            m->turnCode = s.turnCode;
            m->reasons = s.reasons;
            m->country = s.country;
            m->linkForm = s.linkForm;
            m->roundaboutExit = s.exit;
            m->legIndex = s.legIndex;
            m->distance = s.distance;
            m->time = s.time;
            m->tripDistance = s.tripDistance;
            m->tripTime = s.tripTime;
            m->stopNumber = s.stopNumber;
            m->truckFlags = s.truckFlags;
            m->heightLimit = s.heightLimit;
            m->weightLimit = s.weightLimit;
            m->widthLimit = s.widthLimit;
            m->lengthLimit = s.lengthLimit;
            list.Append(m);
        }
    }

    // Gives the list's own maneuver, so a test can change one after Build; i must be below the
    // list's count.
    Maneuver& At(uint32_t i) { return *list.GetAt(i); }

    std::u16string Heading(int32_t index) {
        char16_t out[DirectionsReport::kPhraseUnits];
        report.BuildHeadingPhrase(list, index, out);
        return out;
    }
    std::u16string Drive(int32_t index, int32_t units = 0) {
        char16_t out[DirectionsReport::kPhraseUnits];
        report.BuildDrivePhrase(list, index, out, units);
        return out;
    }
    // The buffer has one unit more than kRoadTextChars for the closing zero, so limit must not
    // exceed that constant.
    std::u16string RoadText(int32_t index, int32_t limit = DirectionsReport::kRoadTextChars) {
        char16_t out[DirectionsReport::kRoadTextChars + 1];
        list.GetRoadText(index, out, limit);
        return out;
    }
    // Copies the roads in the order they were written, so the result stays as it is when the
    // report is used again.
    std::vector<std::u16string> RecordedRoads() {
        std::vector<std::u16string> roads;
        for (uint32_t i = 0; i < report.LineRoads().Written().Count(); ++i)
            roads.emplace_back(report.LineRoads().Written().GetAt(i)->GetBuffer());
        return roads;
    }

    // The framework makes a new fixture object for each test, so the list, report and tables are
    // not shared between tests.
    ManeuverList list{nullptr};
    DirectionsReport report{nullptr};
    region::RegionTables m_tables;

private:
    Language* m_language = nullptr;
    int32_t m_savedLanguage = -1;
};

} // namespace phrasetest

// What the driver hears and reads over whole drives on real extracts: no translation key or mark left
// in any sentence in any installed language, one sentence per stage of each maneuver, and no re-route
// on a noisy drive that never leaves its route.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "DriveFixture.h"
#include "SpeechRecorder.h"
#include "dqorutil/EncodingConversion.h"
#include "gpsdata/GpsSimulator.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "language/LanguageTable.h"
#include "platform/locale/NumberFormat.h"
#include "tools/content/ContentInstall.h"

using namespace guidancetest;

namespace {

// Stade Louis II to the Casino (arrives), and the Casino quarter to Larvotto (four roundabouts).
constexpr double kStadeLat = 43.7276, kStadeLon = 7.4155;
constexpr double kCasinoLat = 43.7393, kCasinoLon = 7.4277;
constexpr double kLarvottoLat = 43.7445, kLarvottoLon = 7.4335;
// Balzers to Schaan, across Liechtenstein.
// Larvotto to the Avenue du Général De Gaulle above Beausoleil: the route's last link, 732 m, climbs
// by a hairpin whose two arms lie some 30 m apart.
constexpr double kLarvottoBeachLat = 43.7488673, kLarvottoBeachLon = 7.4360089;
constexpr double kHairpinStopLat = 43.7238196, kHairpinStopLon = 7.3954127;
constexpr double kBalzersLat = 47.0550, kBalzersLon = 9.5050;
constexpr double kSchaanLat = 47.1650, kSchaanLon = 9.5100;
constexpr int32_t kSpanish = 4; // no texts of its own are installed

std::string Utf8(const char16_t* text) {
    char out[2048] = {};
    WideToNarrow(text, -1, out, int32_t(sizeof out));
    return out;
}

// The keys of the project's language texts that are written as one word of mixed case
// ("RoundAboutExit"), in lower case: a word of a sentence that is one of them is a key left untranslated.
std::set<std::string> CamelKeys() {
    std::set<std::string> keys;
    const std::regex camel("[A-Za-z]*[a-z][A-Z][A-Za-z]*");
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(TROVELA_SOURCE_DIR) + "/content/language")) {
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("Key=", 0) != 0) continue;
            std::string key = line.substr(4);
            while (!key.empty() && (key.back() == '\r' || key.back() == ' '))
                key.pop_back();
            if (!std::regex_match(key, camel)) continue;
            for (char& c : key)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            keys.insert(key);
        }
    }
    return keys;
}

// What is wrong with a sentence the driver hears or reads, or "".
std::string FaultOf(const std::string& sentence, const std::set<std::string>& keys) {
    for (const char* mark : {"<<", ">>", "(street)", "(roundabout)", "(road)", "(exit)", "(named"})
        if (sentence.find(mark) != std::string::npos) return std::string("the mark ") + mark;
    std::string trimmed = sentence;
    while (!trimmed.empty() && trimmed.back() == ' ')
        trimmed.pop_back();
    if (trimmed.find("  ") != std::string::npos) return "a doubled blank";
    static const std::regex word("[a-z]+[A-Z][a-zA-Z]*");
    for (auto it = std::sregex_iterator(trimmed.begin(), trimmed.end(), word); it != std::sregex_iterator();
         ++it) {
        std::string w = it->str();
        for (char& c : w)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (keys.count(w)) return "the key " + it->str();
    }
    return "";
}

class GuidanceDriveTest : public DriveTest {
protected:
    void TearDown() override {
        if (m_language && m_saved >= 0) m_language->SetLanguage(m_saved, true);
        if (m_held) LanguageModule::Instance().Release();
        platform::SetNumberLocale(nullptr);
        DriveTest::TearDown();
    }
    void HoldLanguage() {
        platform::SetNumberLocale(&m_locale);
        LanguageModule::Instance().AddRef();
        m_held = true;
        m_language = GetLanguage();
        ASSERT_NE(m_language, nullptr);
        m_saved = m_language->CurrentLanguageId();
    }

    Language* m_language = nullptr;
    int32_t m_saved = -1;
    bool m_held = false;
    platform::NumberLocale m_locale;
};

// Every sentence of two whole Monaco drives, in every installed language and in one without texts
// (whose keys read in English): what is said, the instruction shown, the turn after the next and the
// status and road texts of the tick. None carries a translation key, a name mark or a doubled blank.
TEST_F(GuidanceDriveTest, NoKeyOrMarkReachesTheDriverInAnyLanguage) {
    UseExtract("monaco.osm.pbf");
    if (IsSkipped() || HasFatalFailure()) return;
    HoldLanguage();
    content::InstallReport installed;
    ASSERT_EQ(
        content::InstallContent(std::string(TROVELA_SOURCE_DIR) + "/content", *GetConfigStore(), &installed),
        content::kInstallOk)
        << installed.problem;
    ASSERT_GE(installed.languageFiles, 4);
    const std::set<std::string> keys = CamelKeys();
    ASSERT_TRUE(keys.count("roundaboutexit"));
    const struct {
        double lat, lon;
    } destinations[] = {{kCasinoLat, kCasinoLon}, {kLarvottoLat, kLarvottoLon}};
    for (int32_t language :
         {kLanguageUsEnglish, kLanguageUkEnglish, kLanguageGerman, kLanguageFrench, kSpanish}) {
        const int loaded = m_language->SetLanguage(language, true);
        if (language != kSpanish) ASSERT_EQ(loaded, 1) << language;
        for (const auto& to : destinations) {
            SCOPED_TRACE(testing::Message() << "language " << language << " to " << to.lat << "," << to.lon);
            SpeechRecorder speech;
            StartGuidance();
            Route(kStadeLat, kStadeLon, to.lat, to.lon);
            std::vector<std::string> sentences;
            DriveAll([&](const GuidanceTick& tick) {
                if (!tick.positionChanged) return;
                char16_t text[GpsManager::kTextChars] = {};
                manager->GetShownInstructionText(text, GpsManager::kTextChars);
                sentences.push_back(Utf8(text));
                char16_t next[GpsManager::kTextChars] = {};
                manager->GetNextTurnSentence(next);
                sentences.push_back(Utf8(next));
                sentences.push_back(Utf8(tick.nextTurn.statusText));
                sentences.push_back(Utf8(tick.nextTurn.roadText));
            });
            int said = 0;
            for (const Heard& h : speech.heard)
                if (h.what == "say" && !h.text.empty()) {
                    sentences.push_back(Utf8(h.text.c_str()));
                    ++said;
                }
            EXPECT_GE(said, 8);
            std::set<std::string> reported;
            for (const std::string& s : sentences) {
                const std::string fault = FaultOf(s, keys);
                if (!fault.empty() && reported.insert(s).second)
                    ADD_FAILURE() << fault << " in \"" << s << "\"";
            }
            StopGuidance();
        }
    }
}

// The Monaco drive to the Casino, where two maneuvers in a row read "Stay on Avenue d'Ostende as it
// bears right": each sentence is heard once, and each maneuver hears each prompt kind at most once.
TEST_F(GuidanceDriveTest, OneSentencePerManeuverStage) {
    UseExtract("monaco.osm.pbf");
    if (IsSkipped() || HasFatalFailure()) return;
    HoldLanguage();
    m_language->SetLanguage(kLanguageUsEnglish, true);
    SpeechRecorder speech;
    StartGuidance();
    Route(kStadeLat, kStadeLon, kCasinoLat, kCasinoLon);
    std::vector<int32_t> maneuverOfSentence;
    size_t seen = 0;
    DriveAll([&](const GuidanceTick&) {
        for (; seen < speech.heard.size(); ++seen)
            maneuverOfSentence.push_back(navigator->CurrentManeuverIndex());
    });
    std::set<std::pair<int32_t, int32_t>> stages;
    std::u16string previous;
    int said = 0;
    for (size_t i = 0; i < speech.heard.size(); ++i) {
        const Heard& h = speech.heard[i];
        if (h.what != "say" || h.text.empty()) continue;
        ++said;
        EXPECT_NE(h.text, previous) << "said twice in a row: " << Utf8(h.text.c_str());
        EXPECT_TRUE(stages.insert({maneuverOfSentence[i], h.kind}).second)
            << "maneuver " << maneuverOfSentence[i] << " heard prompt kind " << h.kind << " again";
        previous = h.text;
    }
    EXPECT_GE(said, 10);
    EXPECT_TRUE(navigator->RerouteCount() == 0);
}

// Fixes no receiver should give, slipped into the Monaco drive to the Casino between good ones: a
// position of not-a-number, one 50 km away, a speed of 900 km/h, a heading of 400 degrees, a fix older
// than the last. The drive goes on to its arrival with no storm of re-routes and nothing read amiss.
TEST_F(GuidanceDriveTest, BadFixesNeitherStormNorStopTheDrive) {
    UseExtract("monaco.osm.pbf");
    if (IsSkipped() || HasFatalFailure()) return;
    StopNoticeLog notices;
    StartGuidance();
    Route(kStadeLat, kStadeLon, kCasinoLat, kCasinoLon);
    const auto rmc = [](double seconds, double lat, double lon, double mph, double heading) {
        char line[GpsSimulator::kLineBytes];
        GpsSimulator::FormatRmc(seconds,
                                RoutePoint{int32_t(std::lround(lon * 1e6)), int32_t(std::lround(lat * 1e6))},
                                mph, heading, line, sizeof line);
        return std::string(line);
    };
    char nan[GpsSimulator::kLineBytes];
    GpsSimulator::AppendCheckDigits("$GPRMC,100030.000,A,nan,N,nan,E,18.0,90.0,010101,13,0,W", nan,
                                    sizeof nan);
    const double t = GpsSimulator::kStartSeconds;
    const std::vector<std::pair<size_t, std::string>> bad = {
        {30, nan},
        {50, rmc(t + 50.5, kStadeLat + 0.45, kStadeLon, 18.0, 0.0)},             // 50 km north
        {70, rmc(t + 70.5, kCasinoLat - 0.004, kStadeLon + 0.006, 559.0, 90.0)}, // 900 km/h
        {90, rmc(t + 90.5, kCasinoLat - 0.003, kStadeLon + 0.008, 18.0, 400.0)},
        {110, rmc(t + 20.0, kStadeLat, kStadeLon, 18.0, 90.0)}, // older than the last
    };
    size_t next = 0;
    for (size_t n = 0; n < track.fixes.size(); ++n) {
        FeedFix(n, [](const GuidanceTick&) {});
        if (next < bad.size() && bad[next].first == n) {
            const std::string& line = bad[next++].second;
            GPSData::Instance().FeedSentence(track.gsa.c_str(), int32_t(track.gsa.size()));
            GPSData::Instance().FeedSentence(line.c_str(), int32_t(line.size()));
            for (int k = 0; k < kTicksPerFix; ++k) {
                testsupport::NoWaitClock::Instance().SleepMs(kTickMs);
                manager->Update(&report);
            }
        }
    }
    EXPECT_EQ(next, bad.size());
    EXPECT_LE(navigator->RerouteCount(), 2) << "at most the jump's own re-route and the one back";
    EXPECT_TRUE(notices.Arrived());
}

// The drive up the hairpin with a receiver 20 m out, sixteen seeds: with the nearest point of the whole
// link the fixes on the upper arm were put back on the lower one, the distance to go grew as the car
// closed on the stop (seed 2 ended 0.20 mi short), and the drive never arrived. Every drive arrives.
TEST_F(GuidanceDriveTest, NoisyDrivesUpAHairpinAllArrive) {
    UseExtract("monaco.osm.pbf");
    if (IsSkipped() || HasFatalFailure()) return;
    constexpr uint32_t kSeeds = 16;
    std::vector<uint32_t> neverArrived;
    for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
        StopNoticeLog notices;
        StartGuidance();
        Route(kLarvottoBeachLat, kLarvottoBeachLon, kHairpinStopLat, kHairpinStopLon, 20.0, seed);
        DriveAll([](const GuidanceTick&) {});
        if (!notices.Arrived()) neverArrived.push_back(seed);
        StopGuidance();
    }
    EXPECT_TRUE(neverArrived.empty()) << neverArrived.size() << " of " << kSeeds << " drives never arrived, the first "
                                      << "with seed " << (neverArrived.empty() ? 0 : neverArrived[0]);
}

// A drive across Liechtenstein that never leaves its route (last: the caches of the trip module keep
// the grids of the set they read, and the other tests read Monaco's), with a receiver 20 m out (Gaussian,
// each fix's error 0.95 of the one before, fixed seeds): the matching puts fixes on the streets beside the
// route, yet the route is never left, and the car arrives.
TEST_F(GuidanceDriveTest, ANoisyDriveOnItsRouteIsNeverReroutedAndArrives) {
    UseExtract("liechtenstein-latest.osm.pbf");
    if (IsSkipped() || HasFatalFailure()) return;
    for (uint32_t seed : {3u, 11u}) {
        SCOPED_TRACE(seed);
        StopNoticeLog notices;
        StartGuidance();
        Route(kBalzersLat, kBalzersLon, kSchaanLat, kSchaanLon, 20.0, seed);
        long offRoad = 0;
        DriveAll([&](const GuidanceTick& tick) {
            const PositionFix* p = tick.positionChanged ? Guidance_GetState()->GetLatestPosition() : nullptr;
            if (p && !p->match.handled) ++offRoad;
        });
        EXPECT_GT(offRoad, 0) << "the noise puts fixes off the route's links";
        EXPECT_EQ(navigator->RerouteCount(), 0);
        EXPECT_TRUE(notices.Arrived());
        StopGuidance();
    }
}

// Vaduz over the Rhine to Buchs: the road's posted limits reach the driving screen as the car changes
// road, and the crossing into Switzerland (code 2 of the set; Liechtenstein is 3) opens the welcome
// once.
class RoadChangeLog final : public CEventListener {
public:
    RoadChangeLog() : CEventListener(kIds, 2) { Subscribe(); }
    ~RoadChangeLog() override { Unsubscribe(); }
    int32_t OnEvent(uint32_t id, CEventPayload* payload) override {
        if (id == kEventShowPopup && payload && payload->kind == kPayloadText &&
            static_cast<TextEventPayload*>(payload)->text.EqualsText(u"popup_countryborder")) {
            const PositionFix* newest = Guidance_GetState()->GetLatestPosition();
            welcomes.push_back(newest ? newest->match.words[2] & 0xFF : -1);
        }
        if (id == kEventSpeedLimit && payload && payload->kind == kPayloadCodeValue)
            limits.insert(int32_t(static_cast<CodeValueEventPayload*>(payload)->value));
        return 0;
    }
    std::vector<int32_t> welcomes;
    std::set<int32_t> limits;

private:
    static constexpr uint32_t kEventShowPopup = 2;
    static constexpr uint32_t kEventSpeedLimit = 46;
    static constexpr uint32_t kIds[] = {kEventShowPopup, kEventSpeedLimit};
};

TEST_F(GuidanceDriveTest, CrossingTheRhineIntoSwitzerlandWelcomesOnceWithTheRoadsLimits) {
    UseExtract("liechtenstein-latest.osm.pbf");
    if (IsSkipped() || HasFatalFailure()) return;
    constexpr double kVaduzLat = 47.1410, kVaduzLon = 9.5209;
    constexpr double kBuchsLat = 47.1670, kBuchsLon = 9.4790;
    RoadChangeLog roads;
    StartGuidance();
    Route(kVaduzLat, kVaduzLon, kBuchsLat, kBuchsLon);
    DriveAll([](const GuidanceTick&) {});
    StopGuidance();
    EXPECT_EQ(roads.welcomes, (std::vector<int32_t>{2}));
    EXPECT_TRUE(roads.limits.count(31)) << "50 km/h in Vaduz";
    EXPECT_TRUE(roads.limits.count(0)) << "roads without a tag";
}

} // namespace


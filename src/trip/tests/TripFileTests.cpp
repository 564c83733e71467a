/*
 * Exercises the text form of CTrip by writing trips, reading them back and feeding hand-built text
 * to the reader. The helpers build UTF-16 text from Header and StopBlock pieces, pass it through
 * Read into CTrip::ReadText, and pick single lines out of written text with LineValue. A counting
 * stop snapper replaces the real one and records its calls in globals, so tests can tell whether a
 * stop was attached to the map again. The fixture resets those globals before each test and
 * removes the snapper afterwards. The later tests go through SaveToFile and LoadFromFile in the
 * fixture's temporary device folder instead of through memory.
 */
#include <gtest/gtest.h>

#include "TripFixture.h"
#include "config/ConfigFileIo.h"
#include "trip/CTrip.h"
#include "trip/TripFile.h"
#include "trip/TripStopReader.h"
#include "trip/TripText.h"

using namespace triptest;

namespace {

std::u16string Written(CTrip& trip) {
    TripTextWriter out;
    EXPECT_EQ(trip.WriteText(out), 1);
    return std::u16string(out.Units().Data(), out.Units().Count());
}

// The value of the first line of the key in a text, or "<none>".
std::u16string LineValue(const std::u16string& text, const std::u16string& key) {
    // The leading line break ties the key to the start of a line, so a key that merely ends
    // another key does not match. It also means the very first line of a text cannot be found
    // here.
    const size_t at = text.find(u"\r\n" + key + u"=");
    if (at == std::u16string::npos) return u"<none>";
    // The 3 covers the two units of the line break and the equals sign. When no line break
    // follows, the subtraction below still yields a huge count, which substr clamps to the end of
    // the text.
    const size_t from = at + 3 + key.size();
    return text.substr(from, text.find(u"\r\n", from) - from);
}

// Encodes the text with a byte order mark and reads one trip from it. The result of ReadText is
// not checked here, so tests judge by the trip and the report. A failing ASSERT leaves only this
// helper, not the calling test.
void Read(CTrip& trip, const std::u16string& text, TripReadReport* report = nullptr, bool resnap = false) {
    TripTextReader in;
    const std::string bytes = Utf16File(text);
    ASSERT_TRUE(in.SetBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    trip.ReadText(in, resnap, report);
}

// The version and stamp equal the ones the fixture's environment answers, so a text built on this
// header counts as written for the current map data. The extra lines must each end with their own
// line break.
std::u16string Header(const std::u16string& lines) {
    return u"Data Version:1.2.3\r\nData Stamp:0,100\r\nStart Trip=T\r\n" + lines + u"End Trip\r\n\r\n";
}

std::u16string StopBlock(int longitude, int sequence, bool withLink = true) {
    // Longitude and sequence become a single character each, so both must lie between 0 and 9.
    const std::u16string n = std::u16string(1, char16_t(u'0' + sequence));
    std::u16string text = u"Start Stop=Stop " + n + u"\r\nLongitude=" +
                          std::u16string(1, char16_t(u'0' + longitude)) + u"\r\nSequence=" + n + u"\r\n";
    // With the link left out the stop counts as unattached, and the reader calls the snapper for
    // it even when no resnap is asked for.
    if (withLink) text += u"Grid=256\r\nLink=7\r\n";
    return text + u"End Stop\r\n\r\n";
}

std::vector<int32_t> Longitudes(const CTrip& trip) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < trip.GetStopCount(); ++i)
        out.push_back(trip.GetStop(i)->stop.Longitude);
    return out;
}

// Kept as globals because the snapper is installed as a plain function and cannot carry state of
// its own. A test that counts in several phases must set g_snaps back to 0 between them.
int g_snaps = 0;
uint32_t g_lastLevel = 0;
bool g_snapFails = false;

int CountingSnapper(StopRecord* stop, uint32_t levelBits) {
    ++g_snaps;
    g_lastLevel = levelBits;
    // These values differ from the 256 and 7 that StopBlock writes, so a snapped stop can be told
    // from one that kept the attachment in its text.
    stop->Grid[0] = 0x999;
    stop->Link[0] = 1;
    // With g_snapFails set only the second call since the last reset fails; the first and third
    // would succeed.
    return g_snapFails && g_snaps == 2 ? 0 : 1;
}

class TripFileTest : public TripTest {
protected:
    void SetUp() override {
        TripTest::SetUp();
        g_snaps = 0;
        g_lastLevel = 0;
        g_snapFails = false;
        // Installed after the base set-up, and taken out in TearDown before the base part runs, so
        // the counting function does not stay behind for tests outside this fixture.
        Trip_SetStopSnapper(CountingSnapper);
    }
    void TearDown() override {
        Trip_SetStopSnapper(nullptr);
        TripTest::TearDown();
    }
    // A two-stop trip saved as "\save\t.trp".
    void SaveTwoStopTrip() {
        // The stops come from the fixture's Stop(), which gives them a grid and a link, so they
        // are saved attached. The file carries the version and stamp the environment answers at
        // this moment, normally 1.2.3 and 0,100.
        CTrip trip(0);
        trip.SetFileName(W(u"\\save\\t.trp"));
        trip.AppendStop(Stop(1, 1));
        trip.AppendStop(Stop(2, 2));
        ASSERT_EQ(trip.SaveToFile(), 1);
    }
};

} // namespace

TEST_F(TripFileTest, TwoStopTripRoundTrip) {
    CTrip trip(0);
    trip.SetFileName(W(u"Weekend"));
    trip.SetMemo(W(u"first\r\nsecond"));
    trip.SetDefaultTrip(W(u"Auto"));
    trip.StoreOption(TripOption::kRouteType, 1);
    trip.StoreOption(TripOption::kTollType, 2);
    trip.StoreOption(TripOption::kM2MTime, 4);
    trip.StoreOption(TripOption::kWeight, 3000);
    trip.StoreOption(TripOption::kRptCurrency, 1);
    trip.StoreOption(TripOption::kRptConvRate, 12500);
    // Set to 0 although this option is not written. The trip read back must therefore show 1,
    // which proves the 0 did not travel through the text.
    trip.StoreOption(TripOption::kLowEmissionZonesOpen, 0);
    trip.SetRoadSpeed(0, 2, 120);
    trip.SetRoadSpeed(2, 4, 22);
    trip.AppendStop(Stop(1, 1, u"Home"));
    trip.AppendStop(Stop(2, 2, u"Work"));
    trip.GetStop(1)->Cost = 77;
    trip.GetStop(1)->OnDuty = 0;
    const std::u16string text = Written(trip);

    CTrip back(0);
    TripReadReport report;
    Read(back, text, &report);
    EXPECT_TRUE(report.headerComplete);
    EXPECT_EQ(report.badSpeedValues, 0u);
    EXPECT_EQ(U(back.FileName()), u"Weekend");
    EXPECT_EQ(U(back.Memo()), u"first\r\nsecond");
    EXPECT_EQ(U(back.DefaultTrip()), u"Auto");
    for (int32_t i = 0; i < kTripOptionCount; ++i) {
        const int32_t id = kTripOptionTable[i].id;
        if (id == TripOption::kLowEmissionZonesOpen) continue;
        EXPECT_EQ(back.GetOption(id), trip.GetOption(id))
            << std::string(W(kTripOptionTable[i].name).GetNarrowText());
    }
    EXPECT_EQ(back.GetOption(TripOption::kLowEmissionZonesOpen), 1) << "has no key";
    for (int32_t c = 0; c < CTrip::kRoadClasses; ++c)
        for (int32_t kind : {0, 1, 2})
            EXPECT_EQ(back.GetRoadSpeed(kind, c), trip.GetRoadSpeed(kind, c));
    ASSERT_EQ(back.GetStopCount(), 2);
    EXPECT_EQ(std::u16string(back.GetStop(0)->stop.Name), u"Home");
    EXPECT_EQ(back.GetStop(1)->Cost, 77);
    EXPECT_EQ(back.GetStop(1)->OnDuty, 0);
    // Stop() derives the link from the longitude, so the second stop has link 2. The snapper would
    // have put 1 here.
    EXPECT_EQ(back.GetStop(1)->stop.Link[0], 2);
    EXPECT_EQ(g_snaps, 0) << "attached stops are not snapped";
}

TEST_F(TripFileTest, SpeedsAreTwoHexDigitsEach) {
    CTrip trip(0);
    const std::u16string text = Written(trip);
    // The first line has to be compared as a prefix, since LineValue needs a line break before the
    // key.
    EXPECT_EQ(text.substr(0, 24), u"Data Version:1.2.3\r\nData");
    // Nine road classes with two digits each give 18 digits, and hex 64 is the default of 100. A
    // vehicle's speeds take 36 digits because two rows of nine follow each other.
    EXPECT_EQ(LineValue(text, u"RoadWeightAdjust"), u"646464646464646464");
    const std::u16string autoSpeeds = LineValue(text, u"DefAutoRoadSpeeds");
    EXPECT_EQ(autoSpeeds.size(), 36u);
    EXPECT_EQ(autoSpeeds.substr(0, 6), u"014141");
    EXPECT_EQ(LineValue(text, u"RouteType"), u"Quickest");
    EXPECT_EQ(LineValue(text, u"RptCurrency"), u"US");
    for (const char16_t* readOnly :
         {u"DefCarpoolSpeeds", u"DefRoadSpeeds", u"VehicleProfile", u"UrbanAdjust", u"LowEmissionZonesOpen"})
        EXPECT_EQ(LineValue(text, readOnly), u"<none>");
    EXPECT_NE(text.find(u"End Trip\r\n\r\nEnd Stop\r\n\r\n"), std::u16string::npos) << "a trip without stops";
    CTrip back(0);
    // The stop added beforehand shows that reading replaces the stops a trip already holds, even
    // when the text has none.
    back.AppendStop(Stop(1, 1));
    Read(back, text);
    EXPECT_EQ(back.GetStopCount(), 0);
}

TEST_F(TripFileTest, LegacyKeysAndForeignForms) {
    struct Case {
        const char16_t* lines;
        int32_t option;
        int32_t value;
    };
    // Older key names map onto current options, and names match regardless of case, as "can"
    // shows. An empty conversion rate gives 10000 and an unknown toll type gives 0.
    const Case cases[] = {
        {u"VehicleProfile=Truck\r\n", TripOption::kVehicleType, 3},
        {u"RoutePreference=Practical Route\r\n", TripOption::kRouteType, 0},
        {u"RoutePreference=Shortest\r\n", TripOption::kRouteType, 1},
        {u"RptCurrency=can\r\n", TripOption::kRptCurrency, 1},
        {u"RptConvRate=\r\n", TripOption::kRptConvRate, 10000},
        {u"TollType=Nonsense\r\n", TripOption::kTollType, 0},
        {u"UrbanAdjust=5\r\nTollAdjust=200\r\n", TripOption::kTollAdjust, 200},
    };
    for (const Case& c : cases) {
        CTrip trip(0);
        // Starts from a route type that is neither 0 nor 1, so both expected results must come
        // from the text.
        trip.StoreOption(TripOption::kRouteType, 2);
        Read(trip, Header(c.lines));
        EXPECT_EQ(trip.GetOption(c.option), c.value) << std::string(W(c.lines).GetNarrowText());
    }
    CTrip truck(0);
    // The order of the two lines matters, because DefRoadSpeeds names no vehicle and goes to the
    // type read before it. The first nine values, hex 0A, become kind 1 with speed 10; the next
    // nine, hex 14, become kind 2 with speed 20.
    Read(truck, Header(u"VehicleType=Truck\r\nDefRoadSpeeds=0A0A0A0A0A0A0A0A0A141414141414141414\r\n"));
    EXPECT_EQ(truck.GetRoadSpeed(1, 3), 10) << "the speeds of the vehicle type read so far";
    EXPECT_EQ(truck.GetRoadSpeed(2, 3), 20);
    // Switching to type 0 shows that its own speeds were left alone: class 3 is still 45, not 10.
    truck.StoreOption(TripOption::kVehicleType, 0);
    EXPECT_EQ(truck.GetRoadSpeed(1, 3), 45);
}

TEST_F(TripFileTest, StopsGoWhereTheirSequenceSays) {
    struct Case {
        std::vector<std::pair<int, int>> blocks; // longitude, sequence
        std::vector<int32_t> order;
        uint32_t gaps;
    };
    // In the second case stop 3 arrives with sequence 0 while stops exist and is appended, giving
    // 1, 2, 3; stop 4 then goes in at index 1, giving 1, 4, 2, 3. In the third, sequence 5 lies
    // beyond the one stop present, so stop 2 is appended and counted as a gap before stop 3 takes
    // index 1.
    const Case cases[] = {
        {{{1, 0}, {2, 1}, {3, 2}}, {1, 2, 3}, 0},
        {{{1, 0}, {2, 1}, {3, 0}, {4, 1}}, {1, 4, 2, 3}, 0}, // 0 in mid-file appends
        {{{1, 0}, {2, 5}, {3, 1}}, {1, 3, 2}, 1},            // a gap appends
    };
    for (const Case& c : cases) {
        std::u16string text = Header(u"");
        for (auto [longitude, sequence] : c.blocks)
            text += StopBlock(longitude, sequence);
        CTrip trip(0);
        TripReadReport report;
        Read(trip, text, &report);
        EXPECT_EQ(Longitudes(trip), c.order);
        EXPECT_EQ(report.sequenceGaps, c.gaps);
        // Sequences are renumbered to match the final positions, so the stop read with sequence 5
        // ends up with 2.
        for (int32_t i = 0; i < trip.GetStopCount(); ++i)
            EXPECT_EQ(trip.GetStop(i)->stop.Sequence, i);
    }
}

TEST_F(TripFileTest, OutsideInputIsNeverReadPastItsLines) {
    // A memo line longer than the reader's limit: its tail would read as a key of its own.
    std::u16string memo(kTripHeaderLineUnits, u'a');
    memo += u"VehicleType=Truck";
    CTrip cut(0);
    TripReadReport report;
    Read(cut, Header(u"Memo=" + memo + u"\r\n") + StopBlock(1, 0), &report);
    EXPECT_EQ(report.cutLines, 1u);
    EXPECT_EQ(cut.GetOption(TripOption::kVehicleType), 0);
    // The five units of "Memo=" count towards the line limit, so the memo keeps that many fewer.
    // The rest of the line is dropped, and reading goes on with the next line.
    EXPECT_EQ(cut.Memo().GetLength(), kTripHeaderLineUnits - 5);
    EXPECT_EQ(cut.GetStopCount(), 1);

    // No "End Trip": the header stops at the first stop, which is still read.
    CTrip open(0);
    Read(open, u"Start Trip=T\r\nSeqType=2\r\n" + StopBlock(1, 0) + StopBlock(2, 1), &report);
    EXPECT_FALSE(report.headerComplete);
    EXPECT_EQ(open.GetOption(TripOption::kSeqType), 2);
    EXPECT_EQ(open.GetStopCount(), 2);

    // Bad hex, a short value, a speed of 0 and one that would not fit: each value refused whole.
    CTrip bad(0);
    // The first value ends in non-hex digits, the second has 4 digits instead of 36, and the third
    // begins with a speed of 0. The fourth begins with 12C, which is 300 and needs three digits,
    // making the value 37 digits long.
    Read(bad,
         Header(u"RoadWeightAdjust=6464646464646464XX\r\nDefAutoRoadSpeeds=0141\r\n"
                u"DefVanRoadSpeeds=004141412D1E051E1201373714140519120A\r\n"
                u"DefRVRoadSpeeds=12C4141412D1E051E1201373714140519120A\r\n"),
         &report);
    EXPECT_EQ(report.badSpeedValues, 4u);
    EXPECT_EQ(bad.GetRoadSpeed(0, 8), 100);
    // Type 1 is the one whose value began with 00. Its class 0 speed is still 1, so nothing of the
    // refused value was stored.
    bad.StoreOption(TripOption::kVehicleType, 1);
    EXPECT_EQ(bad.GetRoadSpeed(1, 0), 1);

    // A stop-option block announced but missing does not swallow the next stop.
    CTrip options(0);
    // The first stop is followed directly by the second, which counts as one missing block. The
    // only block present follows the second stop, and its cost of 5 lands there.
    Read(options,
         Header(u"HasStopOptions=1\r\n") + StopBlock(1, 0) + StopBlock(2, 1) +
             u"Start StopOpt=Stop 1\r\nCost=5\r\nEnd StopOpt\r\n",
         &report);
    EXPECT_EQ(options.GetStopCount(), 2);
    EXPECT_EQ(report.stopOptionBlocksMissing, 1u);
    EXPECT_EQ(options.GetStop(1)->Cost, 5);
}

TEST_F(TripFileTest, ConcatenatedTripsKeepTheirOwnStops) {
    TripTextReader in;
    const std::string bytes =
        Utf16File(Header(u"") + StopBlock(1, 0) + StopBlock(2, 1) + Header(u"") + StopBlock(3, 0));
    ASSERT_TRUE(in.SetBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    CTrip first(0);
    CTrip second(0);
    // Both trips read from the same reader, so the first call must stop at the second header
    // without consuming it. Otherwise the last stop, with sequence 0, would be lost to the second
    // trip. A third call finds no trip left and returns 0.
    EXPECT_EQ(first.ReadText(in, false), 1);
    EXPECT_EQ(second.ReadText(in, false), 1);
    EXPECT_EQ(Longitudes(first), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(Longitudes(second), (std::vector<int32_t>{3}));
    CTrip none(0);
    EXPECT_EQ(none.ReadText(in, false), 0);
}

TEST_F(TripFileTest, StopsAreSnappedWhenTheyMust) {
    CTrip unattached(0);
    Read(unattached, Header(u"") + StopBlock(1, 0, false) + StopBlock(2, 1));
    EXPECT_EQ(g_snaps, 1) << "only the stop without a link";
    EXPECT_EQ(unattached.GetStop(0)->stop.Grid[0], 0x999);

    g_snaps = 0;
    CTrip highway(0);
    // Both stops carry a link, so the snapping comes from the changed option alone. The snapper is
    // also handed the highway level bits.
    Read(highway, Header(u"UseHighwayOnly=1\r\n") + StopBlock(1, 0) + StopBlock(2, 1));
    EXPECT_EQ(g_snaps, 2) << "a changed highway choice snaps every stop";
    EXPECT_EQ(g_lastLevel, kHighwayLevelBits);

    g_snaps = 0;
    g_snapFails = true;
    CTrip failing(0);
    // The last argument forces snapping of stops that are already attached. The second call fails,
    // so neither stop 2 nor the stop after it is kept.
    Read(failing, Header(u"") + StopBlock(1, 0) + StopBlock(2, 1) + StopBlock(3, 2), nullptr, true);
    EXPECT_EQ(Longitudes(failing), (std::vector<int32_t>{1}))
        << "a stop that cannot be snapped ends the stops";
}

TEST_F(TripFileTest, EveryFileWrittenForOtherMapDataIsSnappedAgain) {
    SaveTwoStopTrip();
    const std::string saved = ReadSave("t.trp");
    // Two files with identical bytes show that the comparison with the map data is made for each
    // file, not just for the first one loaded.
    WriteSave("u.trp", saved);
    struct Case {
        const char16_t* version;
        const char16_t* stamp;
        uint32_t snaps;
    };
    // The files hold 1.2.3 and 0,100 throughout while the environment's answers change. A
    // difference in either the version or the stamp alone is enough to snap both stops again.
    const Case cases[] = {{u"1.2.3", u"0,100", 0}, {u"1.2.4", u"0,100", 2}, {u"1.2.3", u"0,101", 2}};
    for (const Case& c : cases) {
        FakeEnvironment::dataVersion = c.version;
        FakeEnvironment::dataStamp = c.stamp;
        for (const char16_t* file : {u"\\save\\t.trp", u"\\save\\u.trp"}) {
            CTrip trip(0);
            trip.SetFileName(W(file));
            TripReadReport report;
            EXPECT_EQ(trip.LoadFromFile(&report), 1);
            EXPECT_EQ(trip.GetStopCount(), 2);
            EXPECT_EQ(report.stopsSnapped, c.snaps) << "both files, not only the first one read";
        }
    }
    // A file from before the stamp was kept cannot vouch for the map it was made for.
    std::u16string legacy = TextOf(saved);
    // Cuts from the stamp line up to "Start Trip", leaving the version line and everything else
    // intact.
    legacy.erase(legacy.find(u"Data Stamp:"), legacy.find(u"Start Trip") - legacy.find(u"Data Stamp:"));
    WriteSave("old.trp", Utf16File(legacy));
    // Puts back the answers the file was saved under, since the loop ended on another stamp. The
    // missing stamp line is then the only reason for the two snaps.
    FakeEnvironment::dataVersion = u"1.2.3";
    FakeEnvironment::dataStamp = u"0,100";
    CTrip old(0);
    old.SetFileName(W(u"\\save\\old.trp"));
    TripReadReport report;
    EXPECT_EQ(old.LoadFromFile(&report), 1);
    EXPECT_EQ(report.stopsSnapped, 2u);
}

TEST_F(TripFileTest, LoadRefusesMissingEmptyAndUnmarkedFiles) {
    SaveTwoStopTrip();
    WriteSave("empty.trp", "");
    // The same valid text without its byte order mark, so the mark is the only thing that can
    // cause the refusal. The report flags it for this file alone, not for the absent, empty or
    // unnamed ones.
    WriteSave("plain.trp", Utf16File(TextOf(ReadSave("t.trp")), false));
    for (const char16_t* file : {u"\\save\\none.trp", u"\\save\\empty.trp", u"\\save\\plain.trp", u""}) {
        CTrip trip(0);
        trip.SetFileName(W(file));
        TripReadReport report;
        EXPECT_EQ(trip.LoadFromFile(&report), 0) << std::string(W(file).GetNarrowText());
        EXPECT_EQ(report.noByteOrderMark, std::u16string(file) == u"\\save\\plain.trp");
    }
}

TEST_F(TripFileTest, SaveGoesThroughATemporaryFileAndMakesItsFolder) {
    SaveTwoStopTrip();
    const std::string before = ReadSave("t.trp");
    ASSERT_EQ(before.substr(0, 2), "\xFF\xFE");
    CTrip changed(0);
    changed.SetFileName(W(u"ignored"));
    // The save name takes precedence over the file name when saving, so the name set above must
    // have no effect.
    changed.SetSaveFileName(W(u"\\save\\t.trp"));
    ConfigFileIo::SetSaveFaultHook([](const char*) { return true; });
    EXPECT_EQ(changed.SaveToFile(), 0);
    // The hook lives outside the trip and has to be removed before the next save, which must
    // succeed with the same object.
    ConfigFileIo::SetSaveFaultHook(nullptr);
    EXPECT_EQ(ReadSave("t.trp"), before) << "an abandoned save leaves the old file";
    EXPECT_EQ(changed.SaveToFile(), 1);
    EXPECT_NE(ReadSave("t.trp"), before);

    CTrip deep(0);
    deep.SetFileName(W(u"\\save\\a\\b\\deep.trp"));
    EXPECT_EQ(deep.SaveToFile(), 1);
    EXPECT_FALSE(m_dir.Read("save/a/b/deep.trp").empty());
    CTrip unnamed(0);
    EXPECT_EQ(unnamed.SaveToFile(), 0);
}

TEST_F(TripFileTest, RoadSpeedBlockForTheJurisdictions) {
    // Declared before the trips so that it outlives them, as the trip code is given only its
    // address. The fixture's TearDown clears that pointer.
    FakeRegions regions;
    regions.states = {{10, "AA"}, {20, "BB"}, {30, "Cee"}};
    Trip_SetRegionTables(&regions);
    CTrip trip(0);
    trip.AllocJurisdictionSpeeds();
    // The first index picks the half of the value, the second the state and the last the road
    // class. This one is BB's third pair, at digit 4; the next is AA's last class in the second
    // half, at digit (9 + 8) * 2 = 34.
    trip.JurisdictionSpeedRow(0, 1)[2] = 0x50;
    trip.JurisdictionSpeedRow(1, 0)[8] = 0x0C;
    const std::u16string text = Written(trip);
    EXPECT_EQ(LineValue(text, u"HasRoadSpeeds"), u"1");
    EXPECT_NE(text.find(u"\r\nStart Road Speeds=\r\nAA="), std::u16string::npos);
    EXPECT_EQ(LineValue(text, u"BB").substr(0, 6), u"014150");
    EXPECT_EQ(LineValue(text, u"AA").substr(34, 2), u"0C");
    EXPECT_EQ(LineValue(text, u"Cee").size(), 36u) << "written, though a reader takes two-letter keys only";
    EXPECT_NE(text.find(u"End Road Speeds\r\nEnd Stop"), std::u16string::npos);

    CTrip back(0);
    Read(back, text);
    ASSERT_TRUE(back.HasJurisdictionSpeeds());
    EXPECT_EQ(back.JurisdictionSpeedRow(0, 1)[2], 0x50);
    EXPECT_EQ(back.JurisdictionSpeedRow(1, 0)[8], 0x0C);

    CTrip refused(0);
    TripReadReport report;
    // AA has the full 36 digits but starts with a speed of 0, and BB is too short, so both are
    // refused. Had AA been taken in part, class 1 would be hex 11, or 17, instead of 65.
    Read(refused,
         Header(u"HasRoadSpeeds=1\r\n") + u"Start Road Speeds=\r\nAA=00" + std::u16string(34, u'1') +
             u"\r\nBB=0141\r\nEnd Road Speeds\r\nEnd Stop\r\n",
         &report);
    EXPECT_EQ(report.badSpeedValues, 2u);
    EXPECT_EQ(refused.JurisdictionSpeedRow(0, 0)[1], 65) << "the vehicle's speeds stay";
}

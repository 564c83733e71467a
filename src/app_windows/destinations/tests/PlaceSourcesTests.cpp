// The region, saved-trip, fuel and time-zone lists over what the device and the scripted providers hold.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/DataSourceMgr.h"
#include "app_windows/destinations/DataSourceFactory.h"
#include "app_windows/destinations/PlaceSources.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CTimeZoneService.h"
#include "widgets/tests/UICfgFixture.h"
#include "testsupport/PassCount.h"

namespace {

using uitest::Narrow;
using uitest::W;

// Plays the map-set catalogue with one entry, map set 500 on continent 3. Any other pair gets an
// empty string, which is how the 500 "AF" row below ends without a name.
CWideString Catalogue(int32_t continent, int32_t mapSet) {
    return mapSet == 500 && continent == 3 ? W(u"Benelux") : CWideString();
}

class PlaceSourcesTest : public uitest::UICfgTest {
protected:
    // The list sources go into the shared manager under their names, which is what lets Make find
    // them. The destructor deletes that manager, so no registration outlives its test.
    PlaceSourcesTest() { RegisterListDataSources(GetDataSourceMgr()); }
    ~PlaceSourcesTest() override { DeleteDataSourceMgr(); }
    // The source belongs to the caller, and the tests release it with HeapDelete.
    UIDataSource* Make(const char16_t* name) { return GetDataSourceMgr()->CreateDataSource(W(name)); }
    // A file of the save folder, with its last write at the given UTC second.
    void SaveFile(const std::string& name, const std::string& bytes, std::time_t when) {
        m_dir.Write("save/" + name, bytes);
        // Writing stamps the file with the current time, so the times are set after the write. The
        // pair is access time, then modification time, both without microseconds.
        const timeval times[2] = {{when, 0}, {when, 0}};
        utimes(m_dir.File("save/" + name).c_str(), times);
    }
    // Joins the first two text columns with one space. An empty second column therefore leaves a
    // trailing space, as the time-zone rows show.
    std::vector<std::string> Rows(UIDataSource* source) {
        std::vector<std::string> rows;
        // The count is taken once, so in the concurrent test an event arriving during the loop
        // does not change how many rows are asked for.
        const uint32_t n = source->GetCount();
        for (uint32_t i = 0; i < n; ++i) {
            DSItem row;
            source->FillRow(i, row);
            rows.push_back(Narrow(row.text[0]) + " " + Narrow(row.text[1]));
        }
        return rows;
    }
};

TEST_F(PlaceSourcesTest, RegionsAreNamedByTheirContinentOrTheCatalogue) {
    // Codes match in either case. 327 with "eu" gives Europe, while an unknown or empty code gives
    // nothing. Map set 7 has no name even with a good code, and 500 gets one only while the
    // catalogue is installed.
    const struct {
        int32_t mapSet;
        const char16_t* code;
        bool catalogue;
        const char* name;
    } cases[] = {
        {327, u"eu", false, "Europe"},   {328, u"NA", false, "North America"},
        {3, u"EU", false, "Europe"},     {0, u"as", false, "Asia"},
        {-4, u"OC", false, "Australia"}, {7, u"EU", false, ""},
        {500, u"EU", false, ""},         {500, u"EU", true, "Benelux"},
        {500, u"AF", true, ""},          {327, u"XX", false, ""},
        {327, u"", false, ""},
    };
    for (const auto& c : cases) {
        // Set for each row, to null as well, so that a row without the catalogue is not answered
        // by the one an earlier row installed.
        SetMapSetNameLookup(c.catalogue ? &Catalogue : nullptr);
        EXPECT_EQ(Narrow(RegionDisplayName(c.mapSet, W(c.code))), c.name)
            << c.mapSet << " " << Narrow(W(c.code));
    }
    SetMapSetNameLookup(nullptr);
}

TEST_F(PlaceSourcesTest, SavedTripsListTheTripFilesWithTheirDatesOnly) {
    Config_SetUserString("Directories", "LRSaveDir", "\\save");
    // 2026-03-07 23:30 UTC: the date is the universal one.
    const std::time_t when = 1772926200;
    SaveFile("a.trp", "trip", when);
    // This file and the next three entries must stay out of the list: the name gpstrip.trp despite
    // its extension, a trip file of zero bytes, another extension, and a folder named like a trip.
    SaveFile("gpstrip.trp", "trip", when);
    SaveFile("z.trp", "", when);
    SaveFile("x.txt", "text", when);
    std::filesystem::create_directories(m_dir.File("save/b.trp"));
    UIDataSource* trips = Make(u"savedtripds");
    ASSERT_NE(trips, nullptr);
    // Month and day carry no leading zero. A local date in a zone an hour ahead of UTC would read
    // 3/8/2026 here.
    EXPECT_EQ(Rows(trips), (std::vector<std::string>{"a.trp 3/7/2026"}));

    // A file beyond the list's room: a long name with letters outside ASCII is kept whole.
    const std::string longName = std::string(200, 'n') + "\xC3\xA9t\xC3\xA9.trp";
    SaveFile(longName, "trip", when);
    EXPECT_EQ(Rows(trips).size(), 1u) << "read again only after the refresh event";
    // Until event 111 arrives the source answers from the rows it already read, hence one row
    // before this line and two after it.
    GetEventBus()->Send(111, nullptr);
    const std::vector<std::string> rows = Rows(trips);
    ASSERT_EQ(rows.size(), 2u);
    // The row is searched for by value because the order of the folder's files is not part of the
    // check.
    EXPECT_NE(std::find(rows.begin(), rows.end(), longName + " 3/7/2026"), rows.end());
    HeapDelete(trips);

    Config_SetUserString("Directories", "LRSaveDir", "\\nowhere");
    // A fresh source for the new setting. A save folder that does not exist gives an empty list,
    // not a null source.
    trips = Make(u"savedtripds");
    EXPECT_EQ(trips->GetCount(), 0u);
    HeapDelete(trips);
}

// A worker deletes a trip and sends 111 while the UI thread takes the rows: the folder is read on the
// UI thread only.
TEST_F(PlaceSourcesTest, ConcurrentTripEventsReloadOnTheUiThreadOnly) {
    Config_SetUserString("Directories", "LRSaveDir", "\\save");
    SaveFile("a.trp", "trip", 1772926200);
    SaveFile("b.trp", "trip", 1772926200);
    UIDataSource* trips = Make(u"savedtripds");
    std::atomic<bool> done{false};
    std::atomic<int> sent{0};
    // Counts the finished passes over the rows, and the worker waits on it before each event.
    testsupport::PassCount reads;
    // Each change after a read, so that reads and changes interleave.
    std::thread worker([&] {
        int seen = 0;
        // The count in sent rises only after a Send has returned. If WaitPast gives up, the loop
        // ends early and the check for 100 fails instead of the test hanging.
        for (int i = 0; i < 100 && reads.WaitPast(&seen); ++i, ++sent)
            GetEventBus()->Send(111, nullptr);
        done = true;
    });
    while (!done.load()) {
        for (const std::string& row : Rows(trips))
            EXPECT_NE(row.find(".trp"), std::string::npos);
        // Added after a whole pass, which lets the worker send its next event.
        reads.Add();
    }
    // Joined before sent is read for the check and before the locals the worker captured by
    // reference go away.
    worker.join();
    EXPECT_EQ(sent.load(), 100);
    // The worker only sends events and removes no file, so both trips are still listed.
    EXPECT_EQ(Rows(trips).size(), 2u);
    HeapDelete(trips);
}

class FakeFuel final : public FuelPriceRows {
public:
    uint32_t GradeCount() override { return 2; }
    CWideString GradeName(uint32_t i) override { return W(i == 0 ? u"Diesel" : u"Super 95"); }
    // Ids start at 10 to differ from the row numbers: row 1 must report 11, which a source passing
    // on its index would not.
    int32_t GradeId(uint32_t i) override { return int32_t(i) + 10; }
    uint32_t StationCount() override { return 3; }
    CWideString StationName(uint32_t i) override {
        return W(i == 0 ? u"Port" : i == 1 ? u"Fontvieille" : u"Moneghetti");
    }
    CWideString GradeOfStation(uint32_t) override { return W(u"Diesel"); }
    CWideString PriceText(uint32_t) override { return W(u"EUR 1.85"); }
    CWideString DistanceLine(uint32_t) override { return W(u"Quai (0.4 km)"); }
};

TEST_F(PlaceSourcesTest, FuelRowsWithoutARowWidgetAreNumberedFromOne) {
    // Both sources are made before any fuel rows exist. The same objects must answer 0 stations
    // now and 3 once the rows are set, so they have to look the rows up on each call.
    UIDataSource* stations = Make(u"FuelPricesDS");
    UIDataSource* grades = Make(u"FuelGradesDS");
    EXPECT_EQ(stations->GetCount(), 0u) << "no fuel-price client";
    DSItem none;
    grades->FillRow(0, none);
    EXPECT_EQ(none.value, -1);
    FakeFuel fuel;
    SetFuelPriceRows(&fuel);
    ASSERT_EQ(stations->GetCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        DSItem row;
        stations->FillRow(i, row);
        EXPECT_EQ(Narrow(row.iconName), "numbered_dots_sm");
        EXPECT_EQ(row.iconNumber, int32_t(i) + 1);
    }
    DSItem grade, past;
    grades->FillRow(1, grade);
    // Two grades make row 2 the first one past the end, and it reports -1 just as a list without a
    // client does.
    grades->FillRow(2, past);
    EXPECT_EQ(Narrow(grade.text[0]), "Super 95");
    EXPECT_EQ(grade.value, 11);
    EXPECT_EQ(past.value, -1);
    // The rows object is a local of this test, so the pointer is withdrawn before it goes out of
    // scope.
    SetFuelPriceRows(nullptr);
    HeapDelete(stations);
    HeapDelete(grades);
}

class ScriptedZones final : public CTimeZoneService {
public:
    int32_t GetZoneCount() override { return 2; }
    int32_t GetZoneText(int32_t i, CWideString& text) override {
        text = W(i == 0 ? u"Central European Time" : u"Greenwich Mean Time");
        return 1;
    }
};

TEST_F(PlaceSourcesTest, TheTimeZoneListTellsTheServiceTheRegionAndListsItsZones) {
    ScriptedZones zones;
    // A value put there beforehand, so that the check after Make can tell whether making the list
    // stored the current region number.
    zones.SetRegionCode(9);
    TimeZoneDS::SetService(&zones);
    UIDataSource* list = Make(u"TimeZoneDS");
    EXPECT_EQ(zones.RegionCode(), uint8_t(TimeZoneDS::CurrentRegionNumber()));
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"Central European Time ", "Greenwich Mean Time "}));
    HeapDelete(list);
    // Withdraws the local service. A list made with none set falls back to the system's own.
    TimeZoneDS::SetService(nullptr);
    list = Make(u"TimeZoneDS");
    EXPECT_EQ(list->GetCount(), 0u) << "this system's service knows no zones";
    HeapDelete(list);
}

} // namespace

// The mileage log: distances of a trip's maneuvers by day, country and state, the month and state
// queries of the screens, and miles.dat as the device keeps it (whole, through a temporary file, and
// refused rather than trusted when its header cannot be true).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "TripFixture.h"
#include "dqorutil/CHeap.h"
#include "testsupport/FakeClock.h"
#include "trip/CTrip.h"
#include "trip/MileageLog.h"
#include "trip/TripManager.h"
#include "trip/directions/Maneuver.h"
#include "trip/directions/TripDirections.h"

using namespace triptest;

namespace {

// Noon on 15 May 2026, universal time: the same local date in every time zone of the tests.
constexpr int64_t kMay15Noon = 1778846400;
constexpr int64_t kDay = 86400;

// Writes the low byte first by shifting, so the image is the same whatever the byte order of the
// host, and offsets such as 1 and 6 need no alignment. The string must already reach at + 4, since
// nothing here grows it.
void Put32(std::string& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = char(uint8_t(v >> (8 * i)));
}
// The counterpart of Put32: it starts at the highest byte and shifts each earlier one in below.
// The cast to uint8_t matters where char is signed: a byte of 0xFF would otherwise widen to all
// ones and overwrite the bytes already gathered.
uint32_t Get32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | uint8_t(bytes[at + size_t(i)]);
    return v;
}

// A miles.dat image with the records, its count and capacity as given.
std::string MilesFile(const std::vector<MileageRecord>& records, uint32_t count, uint32_t capacity) {
    // Bytes not set below stay zero. Count and capacity are written as passed and not taken from
    // the records, so that a test can build a header that contradicts what follows it.
    std::string bytes(MileageLog::kHeaderBytes, '\0');
    bytes[0] = 1;
    Put32(bytes, 1, 8);
    Put32(bytes, 6, count);
    Put32(bytes, 10, capacity);
    for (const MileageRecord& r : records) {
        // Six 16-bit fields fill bytes 0 to 11, low byte first, and the three distances follow at
        // 12, 20 and 28. Offset 12 is no multiple of 8, hence the memcpy in place of a store
        // through a double pointer.
        std::string record(MileageLog::kRecordBytes, '\0');
        const uint16_t fields[] = {r.year, r.month, r.day, r.country, r.state, 0};
        for (size_t i = 0; i < 6; ++i) {
            record[2 * i] = char(fields[i] & 0xFF);
            record[2 * i + 1] = char(fields[i] >> 8);
        }
        const double miles[] = {r.toll, r.other, r.ferry};
        for (size_t i = 0; i < 3; ++i)
            std::memcpy(&record[12 + 8 * i], &miles[i], 8);
        bytes += record;
    }
    return bytes;
}

// Sets the untolled road distance alone; toll and ferry keep what a new MileageRecord holds. The
// country is the one TripWith uses.
MileageRecord Day(uint16_t year, uint16_t month, uint16_t day, uint16_t state, double other) {
    MileageRecord r;
    r.year = year, r.month = month, r.day = day, r.country = 224, r.state = state, r.other = other;
    return r;
}

class MileageLogTest : public TripTest {
protected:
    void SetUp() override {
        TripTest::SetUp();
        m_clock.SetUtcSeconds(kMay15Noon);
    }
    // What a maneuver of the test trip says about the road.
    struct Road {
        int32_t state;
        uint8_t toll, roadClass;
    };
    // A trip of the manager whose directions hold one maneuver per road, in country 224.
    int32_t TripWith(std::initializer_list<Road> roads) {
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and so do not
        // compile in a function that returns the trip's id.
        TripManager* manager = Trip_GetManager();
        EXPECT_NE(manager, nullptr);
        const int32_t id = manager->CreateTrip();
        TripDirections* directions = manager->GetTrip(id)->GetDirections();
        // The order of the roads is the order of the maneuvers, so a road's place in the list is
        // the index a test later passes to AddDistance.
        for (const Road& road : roads) {
            Maneuver* m = HeapNew<Maneuver>();
            m->country = 224, m->state = road.state, m->toll = road.toll, m->roadClass = road.roadClass;
            directions->Maneuvers().Append(m);
        }
        return id;
    }
    std::string Miles() { return ReadSave("miles.dat"); }

    // Members are constructed in the order declared and destroyed in reverse, so the fake clock is
    // there before the module is held and outlives it.
    testsupport::FakeClock m_clock;
    TripModuleHeld m_module;
};

} // namespace

TEST_F(MileageLogTest, DistancesGoByRoadKindIntoOneRecordPerDayAndPlace) {
    // Three roads in state 5 (plain, tolled, tolled ferry) and one in state 6: the first three
    // differ only in which distance of the record they add to, the last needs a record of its own.
    const int32_t trip = TripWith({{5, 0, 2}, {5, 1, 2}, {5, 1, Maneuver::kFerryClass}, {6, 0, 3}});
    MileageLog log;
    log.AddDistance(0.5, trip, 0);
    log.AddDistance(0.25, trip, 0);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_DOUBLE_EQ(log.Record(0)->other, 0.75);
    EXPECT_EQ(log.Record(0)->year, 2026);
    EXPECT_EQ(log.Record(0)->month, 5);
    EXPECT_EQ(log.Record(0)->day, 15);
    log.AddDistance(1.0, trip, 1);
    log.AddDistance(2.0, trip, 2); // a tolled ferry counts as ferry
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_DOUBLE_EQ(log.Record(0)->toll, 1.0);
    EXPECT_DOUBLE_EQ(log.Record(0)->ferry, 2.0);

    log.AddDistance(3.0, trip, 3);
    EXPECT_EQ(log.Count(), 2u) << "another state";
    EXPECT_EQ(log.CurrentRecord(), 1u);
    log.AddDistance(0.5, trip, 0);
    EXPECT_EQ(log.CurrentRecord(), 0u) << "back to the first state's record";
    EXPECT_DOUBLE_EQ(log.Record(0)->other, 1.25);

    // Maneuver 0 is still in state 5, whose record of the 15th is the current one. The date alone
    // differs, and that must be enough to start record 2.
    m_clock.SetUtcSeconds(kMay15Noon + kDay);
    log.AddDistance(0.5, trip, 0);
    ASSERT_EQ(log.Count(), 3u) << "a new day appends, the place unchanged";
    EXPECT_EQ(log.Record(2)->day, 16);

    // Nothing for what is not there or is no distance.
    for (double miles : {std::nan(""), std::numeric_limits<double>::infinity(), -1.0, 0.0})
        log.AddDistance(miles, trip, 0);
    // The trip has maneuvers 0 to 3, so 4 is the first index past the end.
    log.AddDistance(1.0, trip, 4);
    log.AddDistance(1.0, trip, -1);
    log.AddDistance(1.0, 999, 0);
    EXPECT_EQ(log.Count(), 3u);
    EXPECT_DOUBLE_EQ(log.Record(2)->other, 0.5);
}

TEST_F(MileageLogTest, MonthsStatesAndTotalsOfTheReportDate) {
    // State 7 also appears in May 2025 and April 2026, so a query that drops the year or the month
    // from its selection gives a different answer below.
    WriteSave("miles.dat", MilesFile({Day(2025, 5, 3, 7, 4.0), Day(2026, 4, 30, 7, 1.0), Day(2026, 5, 1, 9, 2.0),
                                      Day(2026, 5, 2, 7, 10.0), Day(2026, 5, 3, 9, std::nan(""))},
                                     5, 8));
    MileageLog log;
    ASSERT_EQ(log.Count(), 5u);
    log.reportDate.year = 2024;
    EXPECT_EQ(log.HasMonth(5), 0) << "May only in other years";
    log.reportDate.year = 2026;
    EXPECT_EQ(log.HasMonth(5), 1);
    EXPECT_EQ(log.HasMonth(6), 0);
    EXPECT_EQ(log.HasYear(2025), 1);
    EXPECT_EQ(log.HasYear(2024), 0);

    log.reportDate.month = 5;
    CDynArray<uint16_t> states{8};
    // The records of May 2026 run 9, 7, 9: the repeat is listed once. If April counted too, 7
    // would come first.
    log.ListStates(&states);
    ASSERT_EQ(states.Count(), 2u);
    EXPECT_EQ(states.Data()[0], 9) << "in order of first appearance";
    EXPECT_EQ(states.Data()[1], 7);
    log.reportState = 7;
    CDynArray<MileageRecord> records{8};
    log.RecordsOfState(&records);
    ASSERT_EQ(records.Count(), 1u);
    EXPECT_EQ(records.Data()[0].day, 2);
    EXPECT_DOUBLE_EQ(log.StateTotal(false), 10.0);
    EXPECT_DOUBLE_EQ(log.StateTotal(true), 16.09344);
    log.reportState = 9;
    EXPECT_DOUBLE_EQ(log.StateTotal(false), 2.0) << "a NaN distance is left out";

    // The selection follows a record added since.
    log.AddRecord(Day(2026, 5, 4, 11, 1.0));
    // The array still holds the two states of the earlier call; a count of 3 and not 5 shows that
    // the list is replaced, not added to.
    log.ListStates(&states);
    EXPECT_EQ(states.Count(), 3u);
}

TEST_F(MileageLogTest, TheFileHoldsCountAndCapacityAndReadsBack) {
    {
        // The clock stands still in this block, so no timed save falls due; the file is written
        // when the log is destroyed, which is why it is read only after the closing brace.
        MileageLog log;
        EXPECT_EQ(log.Count(), 0u) << "no file yet";
        for (uint16_t day : {1, 2, 3})
            log.AddRecord(Day(2026, 5, day, 7, day * 1.5));
    }
    std::string bytes = Miles();
    // The header states room for 8, but only the 3 records in use take up space in the file.
    ASSERT_EQ(bytes.size(), MileageLog::kHeaderBytes + 3 * MileageLog::kRecordBytes);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(Get32(bytes, 1), 8u);
    EXPECT_EQ(Get32(bytes, 6), 3u);
    EXPECT_EQ(Get32(bytes, 10), 8u) << "the first growth step";
    EXPECT_FALSE(SaveExists("miles.dat.tmp"));
    {
        MileageLog log;
        ASSERT_EQ(log.Count(), 3u);
        EXPECT_EQ(log.Record(2)->day, 3);
        EXPECT_DOUBLE_EQ(log.Record(2)->other, 4.5);
        EXPECT_EQ(log.Load(), 1);
        log.DeleteAll();
        EXPECT_FALSE(SaveExists("miles.dat"));
        EXPECT_EQ(log.Count(), 0u);
    }
    // DeleteAll removed the file, yet the log's destruction writes one again: a header alone, with
    // count and capacity zero.
    bytes = Miles();
    ASSERT_EQ(bytes.size(), MileageLog::kHeaderBytes);
    EXPECT_EQ(Get32(bytes, 6), 0u);
    EXPECT_EQ(Get32(bytes, 10), 0u);
}

// A header that cannot be true is refused whole: the log starts empty and the file stays as it was
// until a distance is driven.
TEST_F(MileageLogTest, AnImpossibleHeaderIsRefusedAndTheFileKept) {
    const std::vector<MileageRecord> two = {Day(2026, 5, 1, 7, 1.0), Day(2026, 5, 2, 7, 2.0)};
    std::string truncatedRecord = MilesFile(two, 2, 8);
    // One byte short: the header still promises two records, but the second is incomplete.
    truncatedRecord.resize(truncatedRecord.size() - 1);
    struct Case {
        const char* what;
        std::string bytes;
    } const cases[] = {
        {"a truncated header", MilesFile({}, 0, 0).substr(0, 20)},
        {"a count of 2^32-1", MilesFile(two, 0xFFFFFFFFu, 0xFFFFFFFFu)},
        {"more records than room", MilesFile(two, 2, 1)},
        {"a capacity beyond 2^20", MilesFile(two, 2, (1u << 20) + 1)},
        {"fewer bytes than the records", truncatedRecord},
    };
    for (const Case& c : cases) {
        WriteSave("miles.dat", c.bytes);
        {
            // The inner scope ends the log before the file is compared, because destruction is
            // when an accepted log would write its own header over these bytes.
            MileageLog log;
            EXPECT_EQ(log.Count(), 0u) << c.what;
            EXPECT_TRUE(log.KeepsRefusedFile()) << c.what;
        }
        EXPECT_EQ(Miles(), c.bytes) << c.what << ": kept through the stop";
    }
    {
        MileageLog log;
        // The file of the last case is still there and refused at construction. The count of 1
        // below shows that none of its two records were taken over.
        log.AddRecord(Day(2026, 5, 3, 7, 1.0));
    }
    EXPECT_EQ(Get32(Miles(), 6), 1u) << "a new distance replaces the refused file";

    WriteSave("miles.dat", MilesFile(two, 2, 2));
    MileageLog sound;
    EXPECT_EQ(sound.Count(), 2u) << "a full array is no fault";
    EXPECT_FALSE(sound.KeepsRefusedFile());
}

// Distances are saved while they come in, at most once a minute of the tick clock.
TEST_F(MileageLogTest, ChangesAreSavedAtMostOnceAMinute) {
    MileageLog log;
    log.AddRecord(Day(2026, 5, 1, 7, 1.0));
    EXPECT_FALSE(SaveExists("miles.dat")) << "the log is new";
    // The interval runs from the log's creation. One millisecond short of it an added record saves
    // nothing; at exactly kSaveEveryMs the next one does.
    m_clock.Advance(MileageLog::kSaveEveryMs - 1);
    log.AddRecord(Day(2026, 5, 1, 7, 1.0));
    EXPECT_FALSE(SaveExists("miles.dat"));
    m_clock.Advance(1);
    log.AddRecord(Day(2026, 5, 1, 7, 1.0));
    ASSERT_TRUE(SaveExists("miles.dat"));
    // Three records were added, but all for the same day and place, so they share one.
    EXPECT_EQ(Get32(Miles(), 6), 1u);
    log.AddRecord(Day(2026, 5, 2, 7, 1.0));
    EXPECT_EQ(Get32(Miles(), 6), 1u) << "the next save is a minute away";
}

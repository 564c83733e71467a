/*
 * Checks the functions that answer questions straight from a record's bytes: whether a time
 * restriction applies, which speeds and flow class a link's travel time gives, and whether node
 * coordinates are acceptable. The helpers fill a record struct and encode it with its own Write,
 * so the functions under test see the stored form and not the struct. Most tests walk a table of
 * cases. The override test goes further: it makes records from a view, applies them to the same
 * blob and reads the result through a new view.
 */
#include <gtest/gtest.h>

#include "grid/LinkTravelTimeRecord.h"
#include "grid/NodeCoordsRecord.h"
#include "grid/RestrictionTimeRecord.h"
#include "grid/ovrdfile/OverrideRecordList.h"
#include "grid/tests/GridTestSupport.h"

using namespace gridtest;

namespace {

// Hour h is bit h and weekday w is bit 24 + w, Sunday being 0. These 31 bits therefore admit hours
// 0-23 on all seven weekdays.
constexpr uint32_t kAllHoursAndDays = 0x7FFFFFFF;
// Day d of the month is bit d - 1, so 31 bits cover the 1st to the 31st and day 0 has no bit.
constexpr uint32_t kAllDays = 0x7FFFFFFF;
// Month m is bit m - 1: June is 0x0020, and twelve bits make the whole year.
constexpr uint16_t kAllMonths = 0x0FFF;

// The arguments run day, then day of week, while CalendarTime stores the day of week first.
// At(2009, 12, 1, 2, 10) is Tuesday the 1st at 10 and becomes {2009, 12, 2, 1, 10, 0, 0, 0}.
CalendarTime At(uint16_t year, uint16_t month, uint16_t day, uint16_t dayOfWeek, uint16_t hour) {
    return CalendarTime{year, month, dayOfWeek, day, hour, 0, 0, 0};
}

// Dates are decimal yyyymmdd, as in 20090301. The record keeps the end date as its last field,
// behind the masks, although it is the second argument here.
Bytes Restriction(int32_t start, int32_t end, uint32_t hoursAndWeekdays = kAllHoursAndDays,
                  uint32_t days = kAllDays, uint16_t months = kAllMonths) {
    RestrictionTimeRecord r{start, hoursAndWeekdays, days, months, 0, end};
    Bytes b(RestrictionTimeRecord::kSize);
    r.Write(b.data());
    return b;
}

// The fields ending in 1 serve direction 1 and those ending in 0 serve direction 0. Zeros stand
// for a direction without data.
Bytes TravelTimeBytes(uint16_t a1, uint16_t b1, uint16_t a0, uint16_t b0, uint8_t mark = 0) {
    LinkTravelTimeRecord r{};
    r.link = 4;
    r.a1 = a1;
    r.b1 = b1;
    r.a0 = a0;
    r.b0 = b0;
    r.mark14 = mark;
    Bytes b(LinkTravelTimeRecord::kSize);
    r.Write(b.data());
    return b;
}

} // namespace

TEST(RestrictionTime, AppliesAt) {
    const CalendarTime tuesday10 = At(2009, 12, 1, 2, 10);
    struct Case {
        const char* what;
        Bytes record;
        CalendarTime when;
        int expected;
    };
    // The date range narrows in steps. From 20090301 to 20100215 the years differ, so December
    // 2009 passes although 12 is beyond the end month 2. From 20090301 to 20091115 the year is the
    // same, months count and 12 > 11 fails. Days count only when year and month are both equal. In
    // the hour field 0 means no limit, but 0x00000F00 names hours and no weekday, so it admits
    // nothing.
    const Case cases[] = {
        {"the default record", Bytes(GridSchema::DefaultRecord(12), GridSchema::DefaultRecord(12) + 20),
         tuesday10, 1},
        {"year equals only the start year: months not compared", Restriction(20090301, 20100215), tuesday10,
         1},
        {"year before the range", Restriction(20100101, 20110101), tuesday10, 0},
        {"one year: month outside", Restriction(20090301, 20091115), tuesday10, 0},
        {"one month: day inside", Restriction(20091201, 20091205), At(2009, 12, 3, 4, 10), 1},
        {"one month: day outside", Restriction(20091202, 20091205), tuesday10, 0},
        {"no range when a date is 0", Restriction(0, 20000101), tuesday10, 1},
        {"hours 8-11 every weekday, at 10", Restriction(0, 0, 0x7F000F00), tuesday10, 1},
        {"hours 8-11 every weekday, at 12", Restriction(0, 0, 0x7F000F00), At(2009, 12, 1, 2, 12), 0},
        {"hours without a weekday bit", Restriction(0, 0, 0x00000F00), tuesday10, 0},
        {"field 0 admits every hour and day", Restriction(0, 0, 0), At(2009, 12, 1, 6, 23), 1},
        {"Sundays only, on a Sunday", Restriction(0, 0, 0x01FFFFFF), At(2009, 12, 6, 0, 3), 1},
        {"day of week 7 names no weekday", Restriction(0, 0, 0x7FFFFFFF), At(2009, 12, 6, 7, 3), 0},
        {"month 0 fails a month mask", Restriction(0, 0), At(2009, 0, 6, 0, 3), 0},
        {"June only, in December", Restriction(0, 0, kAllHoursAndDays, kAllDays, 0x0020), tuesday10, 0},
        {"the 1st only, on the 1st", Restriction(0, 0, kAllHoursAndDays, 0x00000001), tuesday10, 1},
        {"day 0 fails a day mask", Restriction(0, 0), At(2009, 12, 0, 2, 10), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RestrictionTime::AppliesAt(c.record.data(), &c.when), c.expected) << c.what;
    EXPECT_EQ(RestrictionTime::AppliesAt(Restriction(0, 0).data(), nullptr), 0) << "without a time";
}

TEST(TravelTime, SpeedsAndFlowClasses) {
    struct Case {
        Bytes record;
        int direction;
        int speeds;
        int32_t a, b;
        int flow;
        int32_t flowClass;
    };
    // The flow class follows b as a percentage of a, with the upper bounds included: 200 of 600 is
    // 33 and gives 35, 70 of 100 gives 70, 71 gives 100. A b of 0 or 4 beside a valid a is
    // reported as 10. A direction without data answers 0 with both speeds -1; its class is 100
    // when the other direction has data or the mark is 0xFF, else -1.
    const Case cases[] = {
        {TravelTimeBytes(600, 200, 0, 0), 1, 1, 600, 200, 1, 35},
        {TravelTimeBytes(600, 0, 0, 0), 1, 1, 600, 10, 1, 0},
        {TravelTimeBytes(600, 4, 0, 0), 1, 1, 600, 10, 1, 0},
        {TravelTimeBytes(100, 70, 0, 0), 1, 1, 100, 70, 1, 70},
        {TravelTimeBytes(100, 71, 0, 0), 1, 1, 100, 71, 1, 100},
        {TravelTimeBytes(600, 200, 0, 0), 0, 0, -1, -1, 0, 100},
        {TravelTimeBytes(0, 0, 300, 150), 0, 1, 300, 150, 1, 70},
        {TravelTimeBytes(0, 0, 0, 0), 1, 0, -1, -1, 0, -1},
        {TravelTimeBytes(0, 0, 0, 0, 0xFF), 1, 0, -1, -1, 0, 100},
    };
    for (const Case& c : cases) {
        // No case expects 7, so an output the call leaves unwritten fails the comparison.
        int32_t a = 7, b = 7, flowClass = 7;
        EXPECT_EQ(TravelTime::GetSpeeds(c.record.data(), c.direction, &a, &b), c.speeds);
        EXPECT_EQ(a, c.a);
        EXPECT_EQ(b, c.b);
        EXPECT_EQ(TravelTime::GetFlowClass(c.record.data(), c.direction, &flowClass), c.flow);
        EXPECT_EQ(flowClass, c.flowClass);
    }
}

TEST(TravelTime, MakeOverrideKeepsADirectionWithoutNewValues) {
    GridBlobBuilder builder(0x80000003);
    LinkTravelTimeRecord old{};
    old.link = 9;
    old.a1 = 500;
    old.b1 = 300;
    ASSERT_TRUE(builder.Append(old));
    GridRef ref = Build(builder);
    LinkTravelTimeView view(ref);
    OverrideRecordList list;

    // The first pair of values is for direction 1 and the second for direction 0. The zeros keep
    // the stored 500 and 300, while 40 and 25 are stored times ten, as 400 and 250.
    ASSERT_TRUE(TravelTime::MakeOverride(view, 0x80000003, 9, 0, 0, 40, 25, list));
    ASSERT_EQ(list.Count(), 1u);
    const OverrideRecord& record = *list.GetAt(0);
    EXPECT_EQ(record.Action(), kOverrideModify);
    EXPECT_EQ(record.Index(), 9u);
    EXPECT_EQ(record.GridId(), 0x80000003u);
    const LinkTravelTimeRecord made = LinkTravelTimeRecord::Read(record.GetData());
    EXPECT_EQ(made.link, 9);
    EXPECT_EQ(made.a1, 500);
    EXPECT_EQ(made.b1, 300);
    EXPECT_EQ(made.a0, 400);
    EXPECT_EQ(made.b0, 250);
    EXPECT_EQ(made.mark14, 0xFF);
    EXPECT_EQ(made.mark15, 0xFF);

    EXPECT_TRUE(TravelTime::MakeOverride(view, 0x80000003, 2, 10, 5, 0, 0, list));
    EXPECT_EQ(list.GetAt(1)->Action(), kOverrideAdd) << "a link without data gets an added record";
    EXPECT_FALSE(TravelTime::MakeOverride(view, 0x80000003, 2, 0, 0, 0, 0, list)) << "nothing to give";
    EXPECT_EQ(list.Count(), 2u);

    // Applied, the records change the table; the same values again make no record.
    GridBlob& blob = *ref.Blob();
    // The view gives up its reference before Apply changes the tables; ref still keeps the blob
    // alive, and a new view is bound afterwards to read the result.
    view.Reset();
    for (uint32_t i = 0; i < list.Count(); ++i)
        EXPECT_TRUE(list.GetAt(i)->Apply(blob));
    LinkTravelTimeView changed(ref);
    EXPECT_EQ(changed.Get(9).a0, 400);
    EXPECT_EQ(changed.Get(2).a1, 100);
    // 40 and 25 scale to the 400 and 250 now stored and the zeros ask for no change, so there is
    // nothing to override.
    EXPECT_FALSE(TravelTime::MakeOverride(changed, 0x80000003, 9, 0, 0, 40, 25, list));
}

TEST(NodeCoords, IsValid) {
    struct Case {
        NodeCoordsRecord node;
        int valid;
    };
    // The limits are inclusive: -180000000 and 90000000 pass, 181000000 and -90000001 fail. The
    // fourth field may be 0 or 1 and fails as 2 or -1, even with good coordinates; the third does
    // not matter, as 3 and 5 pass.
    const Case cases[] = {
        {{0, 0, 0, 0, 0}, 1},
        {{181000000, 0, 0, 0, 0}, 0},
        {{1, 1, 0, 2, 0}, 0},
        {{-180000000, 90000000, 3, 1, 0}, 1},
        {{7420000, 43730000, 0, -1, 0}, 0},
        {{0, -90000001, 0, 0, 0}, 0},
        {{0, 0, 5, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        uint8_t bytes[NodeCoordsRecord::kSize];
        c.node.Write(bytes);
        EXPECT_EQ(NodeCoords::IsValid(bytes), c.valid)
            << c.node.x << "," << c.node.y << " mark " << int(c.node.borderMark);
    }
}

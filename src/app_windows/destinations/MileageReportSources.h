// The three lists of the truck mileage report over the Trip module's mileage log: "ReportMonthListDS"
// (the twelve months of the selected year, those without a record disabled), "ReportMonthDetailDS"
// (the states driven in the selected month, in driving order) and "ReportStateDetailDS" (the days
// driven in the selected state). The report pages set the log's selection (report date and state)
// before the lists load.
//
// User-interface thread, like the log. A source made without a log reads the Trip module's, and only
// while that module runs: a list must not start the module.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "trip/MileageLog.h"
#include "widgets/UIDataSource.h"

// The records a report list keeps: made with kMileageRecordGrowBy, owning its storage. Assignment
// copies the items when the source owns them and shares the source's block when it only borrows one,
// so a copy of the log's own array outlives the log's next rebuild.
using MileageRecordArray = CDynArray<MileageRecord>;
constexpr uint32_t kMileageRecordGrowBy = 8;

namespace mileagereport {
constexpr uint32_t kMonths = 12;
constexpr int32_t kStateNameChars = 127;
constexpr int32_t kRowTextChars = 255;
constexpr double kKilometresPerMile = 1.609344;
// The log the lists read when they were made without one (null while the Trip module is stopped).
MileageLog* RunningLog();
// Whether the report shows kilometres: only for a current trip, with DistUnits 1.
bool KilometresFor(bool currentTrip);
// The same for the Trip module's current trip (none while the module is stopped).
bool ReportInKilometres();
} // namespace mileagereport

class ReportMonthListDS final : public UIDataSource {
public:
    explicit ReportMonthListDS(uint32_t eventId, MileageLog* log = nullptr);
    ~ReportMonthListDS() override;
    uint32_t GetCount() override;
    void FillRow(uint32_t index, DSItem& item) override;

private:
    MileageLog* Log() const;
    MileageLog* m_log;
};

class ReportMonthDetailDS final : public UIDataSource {
public:
    explicit ReportMonthDetailDS(uint32_t eventId, MileageLog* log = nullptr);
    ~ReportMonthDetailDS() override;
    uint32_t GetCount() override;
    void FillRow(uint32_t index, DSItem& item) override;

private:
    MileageLog* Log() const;
    MileageLog* m_log;
    CDynArray<uint16_t> m_states{8};
};

class ReportStateDetailDS final : public UIDataSource {
public:
    using UnitsTest = bool (*)();
    // units: whether rows show kilometres (the current trip and DistUnits when none).
    explicit ReportStateDetailDS(uint32_t eventId, MileageLog* log = nullptr, UnitsTest units = nullptr);
    ~ReportStateDetailDS() override;
    uint32_t GetCount() override;
    void FillRow(uint32_t index, DSItem& item) override;
    // The row text of a record.
    static CWideString RowText(const MileageRecord& record, bool kilometres);

private:
    MileageLog* Log() const;
    MileageLog* m_log;
    UnitsTest m_units;
    MileageRecordArray m_records{kMileageRecordGrowBy};
};

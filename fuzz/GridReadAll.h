// Shared by the grid fuzz targets: binds a view of every table kind to a grid and reads its rows
// (around the ends too), trapping on any record that does not lie inside the blob's tables or be the
// view's default. Also runs the record accessors over what it reads. Messages of the store are kept
// quiet: a fatal message would only ask a program that is not running to quit.
#pragma once

#include <cstdint>

#include "grid/GridMessages.h"
#include "grid/GridRecords.h"
#include "grid/GridRef.h"

namespace gridfuzz {

class QuietSink final : public GridMessageSink {
public:
    void Fatal(const char*) override {}
    void Warning(const char*) override {}
    void Log(const char*) override {}
};

inline void InstallQuietSink() {
    static QuietSink sink;
    SetGridMessageSink(&sink);
}

constexpr int32_t kMaxRowsRead = 4096;

inline void CheckRecord(const GridTableView& view, const uint8_t* record, const GridBlob& blob) {
    if (record == view.DefaultRecord()) return;
    const uint8_t* start = blob.Data();
    if (record < start || record + view.RecordLength() > start + blob.DataSize()) __builtin_trap();
}

inline void ReadEveryTable(const GridRef& grid) {
    const GridBlob& blob = *grid.Blob();
    const CalendarTime when{2010, 6, 2, 15, 8, 0, 0, 0};
    AllGridRecords::ForEach([&]<class Record>() {
        GridTableViewOf<Record> view(grid);
        const int32_t last = view.MaxIndex() < kMaxRowsRead ? view.MaxIndex() : kMaxRowsRead;
        for (int32_t row = -1; row <= last + 1; ++row) {
            const uint8_t* record = view.GetItem(row);
            CheckRecord(view, record, blob);
            volatile auto decoded = Record::Read(record);
            (void)decoded;
            if constexpr (Record::kTableId == GridTableId::kRestrictionTime)
                RestrictionTime::AppliesAt(record, &when);
            if constexpr (Record::kTableId == GridTableId::kNodeCoords) NodeCoords::IsValid(record);
            if constexpr (Record::kTableId == GridTableId::kLinkTravelTime) {
                int32_t a, b, flowClass;
                TravelTime::GetSpeeds(record, row & 1, &a, &b);
                TravelTime::GetFlowClass(record, row & 1, &flowClass);
            }
        }
    });
}

} // namespace gridfuzz

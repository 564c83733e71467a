// miles.dat is the device's file: any bytes must load without a fault, the records a sound header
// announces must all be there, and the month and state queries over them must give numbers.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "trip/MileageLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MileageLog log;
    const int result = log.LoadBytes(data, size);
    if (result == MileageLog::kRefused) {
        if (log.Count() != 0) std::abort();
        return 0;
    }
    if (size >= MileageLog::kHeaderBytes) {
        const uint32_t count = uint32_t(data[6]) | (uint32_t(data[7]) << 8) | (uint32_t(data[8]) << 16) |
                               (uint32_t(data[9]) << 24);
        if (log.Count() != count || log.Count() > MileageLog::kMaxCapacity) std::abort();
    }
    if ((result == 1) != (log.Count() > 0)) std::abort();
    // The first record's month and each state in turn, as the screens walk them.
    if (const MileageRecord* first = log.Record(0)) {
        log.reportDate.year = first->year;
        log.reportDate.month = first->month;
        (void)log.HasYear(first->year);
        (void)log.HasMonth(first->month);
    }
    CDynArray<uint16_t> states{8};
    log.ListStates(&states);
    for (uint32_t i = 0; i < states.Count() && i < 16; ++i) {
        log.reportState = states.Data()[i];
        if (std::isnan(log.StateTotal(true))) std::abort();
    }
    // New distances merge into what was read.
    MileageRecord r;
    r.year = log.reportDate.year;
    r.month = log.reportDate.month;
    r.other = 1.0;
    log.AddRecord(r);
    log.AddRecord(r);
    if (log.FindRecord(r) == MileageLog::kNoRecord) std::abort();
    return 0;
}

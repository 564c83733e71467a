// The body lines of the directions come from client programs ("ReportBody"): any length, any bytes,
// counts past the end, odd byte counts. Whatever they are, every line read back must be terminated at
// its length, and the loading must stay inside the bytes given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "trip/directions/DirectionsReport.h"

namespace {

constexpr size_t kMaxInput = 1 << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    DirectionsReport report(nullptr);
    report.AddLine(DirectionsFormatter::kBodyList, u"E\tDrive 1.0 miles");
    report.LoadBodyLines(uint32_t(size), data);
    for (int32_t i = 0; i < report.LineCount(DirectionsFormatter::kBodyList); ++i) {
        const ReportTextItem* item = report.GetLine(DirectionsFormatter::kBodyList, i);
        if (item == nullptr || item->text == nullptr) continue;
        if (item->kind != ReportTextItem::kLoaded || item->text[item->length] != 0) std::abort();
        if (size_t(item->length) * 2 + 2 > size) std::abort();
    }
    (void)report.GetLineText(DirectionsFormatter::kBodyList, report.LineCount(DirectionsFormatter::kBodyList));
    return 0;
}

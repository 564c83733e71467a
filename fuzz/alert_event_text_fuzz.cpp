// Runs the alert manager's text readers over texts as a radio or a web service may send them: a
// description of any length and content rewritten into the other unit system, the distance text into a
// buffer of any size, a place's direction read as a whole number. Nothing is read or written outside
// the buffers; a rewritten description always ends with its separator.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "alert/AlertUnits.h"
#include "alert/TrafficEvent.h"

namespace {

int32_t g_units = 0;
int32_t Units() {
    return g_units;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool installed = [] {
        AlertMgr_SetDistanceUnitsSource(Units);
        return true;
    }();
    (void)installed;
    if (size < 2) return 0;
    g_units = data[0] & 1;
    const int32_t room = data[1] & 0x3F;
    data += 2;
    size -= 2;
    TrafficEvent event;
    std::u16string text;
    for (size_t i = 0; 2 * i + 1 < size; ++i)
        text.push_back(char16_t(data[2 * i] | data[2 * i + 1] << 8));
    event.descriptionText.Assign(text.c_str(), int32_t(text.size()));
    event.bearing = int32_t(size) * 37 - 500;
    event.Sanitize();
    if (int32_t(event.descriptionText.GetLength()) > TrafficEvent::kMaxDescription) std::abort();
    if (event.bearing < -1 || event.bearing > 359) std::abort();
    const CWideString out = AlertMgr_FormatEventText(event);
    const uint32_t n = out.GetLength();
    if (n > 0 && out.GetBuffer()[n - 1] != u' ' && out.GetBuffer()[n - 1] != u'/') std::abort();

    std::vector<char> buffer(size_t(room) + 1, 'x');
    double miles = 0;
    for (size_t i = 0; i < size && i < sizeof miles; ++i)
        reinterpret_cast<uint8_t*>(&miles)[i] = data[i];
    AlertMgr_WriteDistanceText(miles, room ? buffer.data() : nullptr, room);
    if (room && buffer[size_t(room) - 1] != 0 && std::string(buffer.data(), size_t(room)).find('\0') == std::string::npos)
        std::abort();
    const std::string narrow(reinterpret_cast<const char*>(data), size);
    int32_t value = 0;
    AlertMgr_ParseWholeNumber(narrow.c_str(), &value);
    return 0;
}

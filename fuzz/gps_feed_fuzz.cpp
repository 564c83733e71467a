// Feeds arbitrary bytes to the GPS device listener the way a receiver's read loop does (one byte at a
// time into a 256-byte line buffer) and hands the whole input over as one sentence too: framing,
// field reading and number conversion must never read or write past a buffer, and the getters must
// convert whatever the parser stored without undefined behaviour. Every frame a parser takes must
// carry check digits that match it: binary packets, glued sentences and cut lines never get a wrong
// one in. The seeds are in fuzz/seeds/gps_feed_fuzz.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "dqorutil/ProgramDirectory.h"
#include "gpsdata/CGpsDeviceListener.h"
#include "gpsdata/GPSData.h"
#include "platform/fs/DeviceFiles.h"

namespace {

constexpr int32_t kLineBytes = 256;

int HexDigit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Whether the frame a parser took out of line (its bytes before the feed) is a sentence whose check
// digits match: the frame runs from the first "$" to the line feed at the end, or to the "$" that
// began the next sentence.
bool TakenFrameChecks(const uint8_t* line, int32_t fill) {
    int32_t end = line[fill - 1] == '$' ? fill - 1 : fill;
    int32_t start = 0;
    while (start < end && line[start] != '$')
        ++start;
    if (start == end) return false;
    for (int32_t i = start; i < end; ++i)
        if (line[i] == 0) end = i;
    uint8_t sum = 0;
    for (int32_t i = start + 1; i < end && line[i] != '*' && line[i] != '\r' && line[i] != '\n'; ++i)
        sum ^= line[i];
    int expected = 0;
    for (int32_t i = end - 1; i >= start; --i) {
        if (line[i] != '*') continue;
        for (int32_t d = i + 1; d <= i + 2 && d < end && HexDigit(line[d]) >= 0; ++d)
            expected = expected * 16 + HexDigit(line[d]);
        break;
    }
    return expected == sum;
}

GPSData& Store() {
    static GPSData& store = []() -> GPSData& {
        std::string t = (std::filesystem::temp_directory_path() / "gps-fuzz-XXXXXX").string();
        const std::filesystem::path folder(mkdtemp(t.data()));
        platform::fs::SetDeviceRoot(folder.string());
        // The program's folder does not exist: no settings or log file is ever written.
        const std::filesystem::path program = folder.string() + "-program";
        SetProgramFileName((program / "absent" / "gps-fuzz").c_str());
        GPSData::Instance().AddRef();
        return GPSData::Instance();
    }();
    return store;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GPSData& store = Store();
    store.ResetFix();
    CGpsDeviceListener* listener = store.GetListener();
    if (listener == nullptr) return 0;
    uint8_t line[kLineBytes];
    int32_t fill = 0;
    uint8_t before[kLineBytes];
    for (size_t i = 0; i < size; ++i) {
        line[fill++] = data[i];
        std::memcpy(before, line, size_t(fill));
        int32_t length = fill;
        if (listener->Feed(line, length) && !TakenFrameChecks(before, fill)) std::abort();
        if (length < 0 || length > fill) std::abort();
        fill = length;
        if (fill >= kLineBytes) fill = CGpsDeviceListener::KeepTailAfterOverflow(line, fill);
    }
    store.FeedSentence(reinterpret_cast<const char*>(data), int32_t(size));
    int32_t lat, lon;
    double course;
    store.GetPosition(&lat, &lon, &course);
    GpsFix fix;
    store.TakeFix(&fix, 1);
    store.GetSignalLevel();
    return 0;
}

// Feeds arbitrary bytes, in pieces of the sizes the input chooses, through the reader of a gpsd
// connection's lines: what comes out is only whole NMEA lines ("$" or "!" to a line feed, at most 255
// bytes each), never more than the reader holds, and nothing is read or written past a buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/gpsdriver/GpsDriver.h"

using platform::gpsdriver::GpsdLineReader;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static GpsdLineReader reader;
    reader.Reset();
    std::string out;
    size_t at = 0;
    while (at < size) {
        // Each piece's first byte gives its length and the size of the read that follows it.
        const size_t piece = 1 + data[at] % 64;
        const size_t take = at + 1 + piece <= size ? piece : size - at - 1;
        reader.Push(data + at + 1, take);
        if (reader.Ready() > GpsdLineReader::kReadyBytes) std::abort();
        uint8_t buffer[64];
        const size_t room = 1 + data[at] % sizeof buffer;
        const size_t n = reader.Pop(buffer, room);
        if (n > room) std::abort();
        out.append(reinterpret_cast<const char*>(buffer), n);
        at += 1 + take;
    }
    uint8_t rest[512];
    for (size_t n; (n = reader.Pop(rest, sizeof rest)) > 0;)
        out.append(reinterpret_cast<const char*>(rest), n);
    size_t start = 0;
    while (start < out.size()) {
        const size_t end = out.find('\n', start);
        if (end == std::string::npos) std::abort();
        if (out[start] != '$' && out[start] != '!') std::abort();
        if (end - start + 1 > GpsdLineReader::kMaxLine) std::abort();
        start = end + 1;
    }
    return 0;
}

#include "gpsdata/LastFix.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/ConfigFileIo.h"
#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "gpsdata/NmeaFieldReader.h"

namespace {

// Dividing, rather than multiplying by 0.000001 (which is not exact in binary), brings every
// micro-degree value back unchanged through the store's truncating conversion.
constexpr double kMicroPerDegree = 1000000.0;
constexpr size_t kFileBytes = 5 * LastFix::kLineBytes;

bool IsKnown(const PackedDateTime& pair) {
    return pair.time != kPackedUnset && PackedDate_IsValid(pair.date);
}

// The text behind the next "=" from *at on, or null when there is none; *at moves past it.
const char* NextValue(const char* text, size_t length, size_t* at) {
    while (*at < length && text[*at] != '=')
        ++*at;
    if (*at >= length) return nullptr;
    ++*at;
    return text + *at;
}

// A coordinate field: an optional hemisphere letter, then the number.
void ParseCoordinate(const char* value, char first, char second, char fallback, double* degrees,
                     char* hemisphere) {
    if (value == nullptr) return;
    if (*value == first || *value == second) {
        *hemisphere = *value;
        ++value;
    } else {
        *hemisphere = fallback;
    }
    *degrees = NmeaParseDouble(value);
}

} // namespace

LastFix::LastFix() = default;

bool LastFix::FilePath(char* path, size_t size) {
    ConfigStore* config = GetConfigStore();
    if (config == nullptr) return false;
    config->GetDirectory(kDirectoryKey, path, size, true);
    size_t used = std::strlen(path);
    return std::snprintf(path + used, size - used, "%s", kFileName) < int(size - used);
}

size_t LastFix::Format(const GpsPosition& position, const PackedDateTime& timestamp, char* out, size_t size) {
    char line[kLineBytes];
    size_t used = 0;
    auto add = [&](int n) {
        if (n <= 0) return;
        size_t bytes = size_t(n) < sizeof line ? size_t(n) : sizeof line - 1;
        if (used + bytes >= size) return;
        std::memcpy(out + used, line, bytes);
        used += bytes;
        out[used] = 0;
    };
    if (size) out[0] = 0;
    // The letters the file can carry; anything else is written as the reader would take a missing one.
    char ns = position.latHemisphere == 'S' ? 'S' : 'N';
    char ew = position.lonHemisphere == 'E' ? 'E' : 'W';
    add(std::snprintf(line, sizeof line, "Latitude=%c%f\r\n", ns, position.latitude));
    add(std::snprintf(line, sizeof line, "Longitude=%c%f\r\n", ew, position.longitude));
    add(std::snprintf(line, sizeof line, "UTCDate=%ld\r\n", long(timestamp.date)));
    add(std::snprintf(line, sizeof line, "UTCTime=%ld\r\n", long(timestamp.time)));
    add(std::snprintf(line, sizeof line, "Heading=%f\r\n", position.course));
    return used;
}

void LastFix::Parse(const char* data, size_t length, GpsPosition* position, PackedDateTime* timestamp) {
    *position = GpsPosition{};
    *timestamp = PackedDateTime{0, 0};
    char text[kReadBytes + 1];
    size_t n = length < kReadBytes ? length : kReadBytes;
    std::memcpy(text, data, n);
    text[n] = 0;
    // A zero byte in the file ends the text there.
    n = std::strlen(text);
    for (size_t i = 0; i < n; ++i)
        if (text[i] == '\r' || text[i] == '\n') text[i] = ' ';
    while (n > 0 && std::isspace(static_cast<unsigned char>(text[n - 1])))
        text[--n] = 0;
    size_t at = 0;
    ParseCoordinate(NextValue(text, n, &at), 'N', 'S', 'N', &position->latitude, &position->latHemisphere);
    ParseCoordinate(NextValue(text, n, &at), 'E', 'W', 'W', &position->longitude, &position->lonHemisphere);
    if (const char* v = NextValue(text, n, &at)) timestamp->date = NmeaParseInt(v);
    if (const char* v = NextValue(text, n, &at)) timestamp->time = NmeaParseInt(v);
    if (const char* v = NextValue(text, n, &at)) position->course = NmeaParseDouble(v);
}

int LastFix::ReadLocked() {
    m_fileTried = true;
    m_position = GpsPosition{};
    m_timestamp = PackedDateTime{0, 0};
    char path[kPathBytes];
    if (!FilePath(path, sizeof path) || !ConfigFileIo::IsFile(path)) return 0;
    char* data = nullptr;
    size_t size = 0;
    // A file that is there but could not be read is never replaced: the position it holds stays for
    // a later run rather than being overwritten by this one's.
    if (ConfigFileIo::LoadFile(path, &data, &size) != ConfigFileIo::kLoaded) return 0;
    m_loaded = true;
    Parse(data, size, &m_position, &m_timestamp);
    ProgramFree(data);
    return 1;
}

int LastFix::WriteLocked() {
    if (!m_loaded) return 0;
    char path[kPathBytes];
    if (!FilePath(path, sizeof path)) return 0;
    char text[kFileBytes];
    size_t size = Format(m_position, m_timestamp, text, sizeof text);
    return ConfigFileIo::Replace(path, text, size);
}

int LastFix::Get(GpsPosition* position, PackedDateTime* timestamp) {
    CLockGuard guard(m_lock);
    if (!m_fileTried) ReadLocked();
    if (position) *position = m_position;
    if (timestamp) *timestamp = m_timestamp;
    return m_loaded && (m_position.latitude != 0.0 || m_position.longitude != 0.0) ? 1 : 0;
}

void LastFix::Update(const GpsPosition& position, const PackedDateTime& timestamp) {
    if (!PackedDate_IsValid(timestamp.date)) return;
    CLockGuard guard(m_lock);
    m_fileTried = true;
    m_loaded = true;
    m_position = position;
    m_timestamp = timestamp;
    if (IsKnown(m_lastWrite)) {
        int32_t seconds = PackedDateTime_SecondsBetween(&timestamp, &m_lastWrite);
        if (seconds < kMinWriteSpacingSeconds && seconds > -kMinWriteSpacingSeconds) return;
    }
    WriteLocked();
    m_lastWrite = timestamp;
}

int LastFix::Write() {
    CLockGuard guard(m_lock);
    return WriteLocked();
}

void LastFix::FromMicroDegrees(int32_t lon, int32_t lat, GpsPosition* out) {
    if (out == nullptr) return;
    out->longitude = std::abs(double(lon)) / kMicroPerDegree;
    out->lonHemisphere = lon < 0 ? 'W' : 'E';
    out->latitude = std::abs(double(lat)) / kMicroPerDegree;
    out->latHemisphere = lat < 0 ? 'S' : 'N';
    out->course = 0.0;
    out->statusValid = 0;
}

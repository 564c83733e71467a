#include "gpsdata/LastFix.h"

#include <cstdlib>

namespace {

// Dividing, rather than multiplying by 0.000001 (which is not exact in binary), brings every
// micro-degree value back unchanged through the store's truncating conversion.
constexpr double kMicroPerDegree = 1000000.0;

} // namespace

LastFix::LastFix() = default;

int LastFix::Get(GpsPosition* position, PackedDateTime* timestamp) {
    CLockGuard guard(m_lock);
    if (position) *position = m_position;
    if (timestamp) *timestamp = m_timestamp;
    return m_loaded && (m_position.latitude != 0.0 || m_position.longitude != 0.0) ? 1 : 0;
}

void LastFix::Update(const GpsPosition& position, const PackedDateTime& timestamp) {
    if (!PackedDate_IsValid(timestamp.date)) return;
    CLockGuard guard(m_lock);
    m_loaded = true;
    m_position = position;
    m_timestamp = timestamp;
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

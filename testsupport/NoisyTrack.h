// The sentences of a simulated drive along a routed trip (GpsSimulator), with Gaussian position noise
// that follows the receiver's own habit of wandering off slowly rather than jumping: each fix's error
// east and north is the one before times the correlation plus fresh normal noise,
// e' = r·e + sqrt(1 - r²)·σ·n, so the spread stays σ metres whatever r. Each fix keeps the link the
// vehicle was really on, which the simulator knows. The same seed gives the same track.
//
// Header-only: tools/drive and the guidance tests share it.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "dqorutil/CWideString.h"
#include "dqorutil/GeoMath.h"
#include "gpsdata/GpsSimulator.h"
#include "trip/CTrip.h"
#include "trip/route/RouteSegment.h"

namespace testsupport {

struct SimulatedFix {
    std::string rmc;
    GeoPoint truth{0, 0};
    uint32_t gridId = 0;
    uint16_t link = 0;
    bool onRoad = false; // the simulator named the segment it was on
};

struct SimulatedTrack {
    std::string gsa;
    std::vector<SimulatedFix> fixes;
};

inline constexpr double kNoiseMetresPerMicroDegree = 0.111194927; // a micro-degree of latitude
inline constexpr double kNoiseDegreesToRadians = 3.14159265358979323846 / 180.0;

class TrackNoise {
public:
    TrackNoise(double metres, double correlation, uint32_t seed)
        : m_metres(metres), m_correlation(correlation), m_random(seed) {}

    // The position seen for the true one.
    GeoPoint Apply(GeoPoint truth) {
        if (!(m_metres > 0.0)) return truth;
        const double fresh = std::sqrt(1.0 - m_correlation * m_correlation) * m_metres;
        if (!m_started) {
            m_north = m_normal(m_random) * m_metres;
            m_east = m_normal(m_random) * m_metres;
            m_started = true;
        } else {
            m_north = m_correlation * m_north + fresh * m_normal(m_random);
            m_east = m_correlation * m_east + fresh * m_normal(m_random);
        }
        const double cosLat = std::cos(truth.y * 1e-6 * kNoiseDegreesToRadians);
        return {int32_t(std::lround(truth.x + m_east / (kNoiseMetresPerMicroDegree * cosLat))),
                int32_t(std::lround(truth.y + m_north / kNoiseMetresPerMicroDegree))};
    }

private:
    double m_metres;
    double m_correlation;
    std::mt19937 m_random;
    std::normal_distribution<double> m_normal{0.0, 1.0};
    bool m_started = false;
    double m_north = 0.0;
    double m_east = 0.0;
};

inline std::string NarrowSentence(const CWideString& text) {
    std::string out;
    for (const char16_t* p = text.GetBuffer(); p && *p; ++p)
        out.push_back(char(*p));
    return out;
}

// The drive of the routed trip, one RMC a second, noisy when metres is above 0.
inline SimulatedTrack SimulateTrack(CTrip& driven, double metres = 0.0, double correlation = 0.95,
                                    uint32_t seed = 1) {
    SimulatedTrack track;
    GpsSimulator simulator(&driven, nullptr, nullptr);
    CWideString line;
    simulator.GetGsaSentence(line);
    track.gsa = NarrowSentence(line);
    TrackNoise noise(metres, correlation, seed);
    while (simulator.GetNextRmcSentence(line)) {
        SimulatedFix fix;
        const RoutePoint at = simulator.Position();
        fix.truth = {at.x, at.y};
        if (const RouteSegment* segment = simulator.CurrentSegment()) {
            fix.gridId = segment->gridId;
            fix.link = uint16_t(segment->link);
            fix.onRoad = true;
        }
        if (metres > 0.0) {
            const GeoPoint seen = noise.Apply(fix.truth);
            char sentence[GpsSimulator::kLineBytes];
            GpsSimulator::FormatRmc(simulator.CurrentTime(), RoutePoint{seen.x, seen.y}, simulator.Speed(),
                                    simulator.Heading(), sentence, sizeof sentence);
            fix.rmc = sentence;
        } else {
            fix.rmc = NarrowSentence(line);
        }
        track.fixes.push_back(fix);
    }
    return track;
}

} // namespace testsupport

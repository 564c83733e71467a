// Driving the navigator of a ProgramRun: a standing fix fed as a receiver's sentences (the SDK-fed
// path, once a second), and the active trip's route made a track that the GPS input's playback drives.
// Header only, as ProgramRun is: whoever includes it links the GPS input, guidance and trips.
#pragma once

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "gpsdata/GPSData.h"
#include "gpsdata/GpsReceiver.h"
#include "guidance/GuidanceModule.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "trip/CTrip.h"
#include "trip/TripApi.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"

namespace testsupport {

// The trip's route as a track, in the saved tracks' folder.
constexpr const char* kRouteTrackName = "test.gps";

// An NMEA sentence with its checksum and line end.
inline std::string NmeaSentence(const std::string& body) {
    uint8_t sum = 0;
    for (char c : body)
        sum ^= uint8_t(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

// ddmm.mmmm,N or dddmm.mmmm,E
inline std::string NmeaAngle(double degrees, bool latitude) {
    const char hemisphere = latitude ? (degrees < 0 ? 'S' : 'N') : (degrees < 0 ? 'W' : 'E');
    degrees = std::fabs(degrees);
    const int whole = int(degrees);
    const double minutes = (degrees - whole) * 60.0;
    char text[32];
    std::snprintf(text, sizeof text, latitude ? "%02d%07.4f,%c" : "%03d%07.4f,%c", whole, minutes,
                  hemisphere);
    return text;
}

// A receiver standing at one place: an RMC and a GGA sentence a second until stopped.
class StandingFix {
public:
    static constexpr int kPeriodMs = 1000;

    StandingFix() = default;
    StandingFix(const StandingFix&) = delete;
    StandingFix& operator=(const StandingFix&) = delete;
    ~StandingFix() { Stop(); }

    void Start(double lat, double lon) {
        Stop();
        m_on = true;
        m_thread = std::thread([this, lat, lon] {
            int second = 0;
            std::unique_lock<std::mutex> hold(m_lock);
            while (m_on) {
                char time[16];
                std::snprintf(time, sizeof time, "12%02d%02d.00", (second / 60) % 60, second % 60);
                const std::string where = NmeaAngle(lat, true) + "," + NmeaAngle(lon, false);
                const std::string rmc =
                    NmeaSentence("GPRMC," + std::string(time) + ",A," + where + ",0.0,0.0,191226,,,A");
                const std::string gga =
                    NmeaSentence("GPGGA," + std::string(time) + "," + where + ",1,08,1.0,50.0,M,47.0,M,,");
                // A receiver's fixes give way while the navigator plays its own positions (a route's
                // demonstration, a track): fed on, they would pull the vehicle back every second.
                GPSData& gps = GPSData::Instance();
                if (gps.GetReceiverState(kReceiverRouteDemo) <= 0 &&
                    gps.GetReceiverState(kReceiverTrackPlayback) <= 0) {
                    gps.MarkSdkFed();
                    gps.FeedSentence(rmc.c_str(), int32_t(rmc.size()));
                    gps.FeedSentence(gga.c_str(), int32_t(gga.size()));
                }
                ++second;
                m_wake.wait_for(hold, std::chrono::milliseconds(kPeriodMs), [this] { return !m_on; });
            }
        });
    }
    void Stop() {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_on = false;
        }
        m_wake.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }

private:
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_on = false;
};

// On the UI thread: the guidance trip's route written as the track kRouteTrackName, and its last stop's
// place (micro-degrees). 0 without a trip with stops, -1 when the route could not be made a track, 1 done.
inline int MakeGuidanceRouteTrack(int32_t* destLat, int32_t* destLon) {
    const int32_t tripId = Guidance_GetGpsManager()->TripId();
    TripManager* trips = Trip_GetManager();
    CTrip* trip = trips != nullptr ? trips->GetTrip(tripId) : nullptr;
    if (trip == nullptr || trip->GetStopCount() == 0) return 0;
    const TripStop* last = trip->GetStop(trip->GetStopCount() - 1);
    *destLat = last->stop.Latitude;
    *destLon = last->stop.Longitude;
    return TripApi_MakeRouteTrack(tripId, nullptr, nullptr) != 0 ? 1 : -1;
}

} // namespace testsupport

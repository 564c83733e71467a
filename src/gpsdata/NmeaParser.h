// Turns one NMEA 0183 sentence at a time into updates of a working GpsFix: RMC, GGA, GSA and GSV from
// any talker, and the proprietary channel sentence "$P???ZCH" with twelve pairs of satellite number
// and channel status. The change flags of each sentence go into the target's epoch flag word, never
// into the working record's own flags; the device listener merges them afterwards.
//
// When the setting GPS\NMEAEcho is on, every sentence of 6 bytes or more is also sent, before any
// check, as one datagram to GPS\NMEAEchoAddress (a dotted IPv4 address) at GPS\NMEAEchoPort. The echo
// socket is one per process: the first parser that finds the echo on opens it, and destroying a
// parser closes it.
//
// Threads: Parse runs on the thread of the receiver that read the bytes, inside the listener lock,
// which serialises every sentence; the parser has no lock of its own. Failure: a sentence that is too
// short, unknown, fails its check or lacks the fields it needs is refused with 0 and changes nothing but
// the source kind. Input is never read beyond its length or a zero byte.
#pragma once

#include <cstdint>

#include "gpsdata/GpsFix.h"

class NmeaFieldReader;

// What a parser writes: the listener's working record and its epoch flag word.
struct GpsParseTarget {
    GpsFix working;
    uint32_t epochFlags = 0;
};

class NmeaParser {
public:
    static constexpr uint32_t kSourceKind = kFrameNmea;
    static constexpr int32_t kMinSentenceBytes = 6;
    // Index of the check digits when a sentence carries every field read.
    static constexpr int32_t kRmcCheckField = 12;
    static constexpr int32_t kGgaCheckField = 15;
    static constexpr int32_t kGsaCheckField = 18;
    static constexpr int32_t kGsaShortCheckField = 7;
    static constexpr int32_t kGsvFullCheckField = 20;
    static constexpr int32_t kChannelCheckField = 25;
    static constexpr double kMphPerKnot = 1.1507794488636365;
    // Below this speed (mph) the receiver's course is noise and the previous course is kept.
    static constexpr double kMinCourseSpeedMph = 2.0;
    // GGA sentences since the last GSA after which GGA sets the quality flag (no GSA from the receiver).
    static constexpr int32_t kGgaQualityAfter = 5;
    // Channel sentences without a completed GSV sequence after which the table is rebuilt from them.
    static constexpr int32_t kChannelRebuildEvery = 5;
    static constexpr int32_t kEchoAddressChars = 255;

    explicit NmeaParser(GpsParseTarget& target);
    ~NmeaParser();
    NmeaParser(const NmeaParser&) = delete;
    NmeaParser& operator=(const NmeaParser&) = delete;

    uint32_t FrameKind() const { return kSourceKind; }

    // sentence: zero-terminated text starting with "$", length its bytes. 1 when taken.
    int Parse(const char* sentence, int32_t length, bool checksumRequired);

    int32_t PositionCounter() const { return m_positionCounter; }
    int32_t GgaCounter() const { return m_ggaCounter; }
    int32_t SatelliteTableCounter() const { return m_satelliteTableCounter; }
    bool EchoEnabled() const { return m_echoEnabled; }
    // The process's echo socket, -1 when there is none.
    static int EchoSocket();

private:
    int ParseRmc(NmeaFieldReader& reader);
    int ParseGga(NmeaFieldReader& reader);
    int ParseGsa(NmeaFieldReader& reader);
    int ParseGsv(NmeaFieldReader& reader);
    int ParseChannels(NmeaFieldReader& reader);
    // The check-digit field of a GSV message, or -1 when no field can be.
    static int32_t GsvCheckField(int32_t number, int32_t inView);
    // The satellite groups a GSV message holds: the ones of the satellites in view left for it, 0 to 4.
    static int32_t GsvGroupsHeld(int32_t number, int32_t inView);
    // Whether every field of the groups after the first held ones is empty (a padded last message).
    static bool OnlyPaddingAfter(NmeaFieldReader& reader, int32_t held);
    void StoreSatellite(NmeaFieldReader& reader, int32_t slot, int32_t group, int32_t prn);

    // The GSAs of one epoch (those between two position sentences) count together: a receiver of
    // several constellations sends one GSA for each, told apart by talker or system id.
    struct GsaEpoch {
        static constexpr int32_t kMaxKeys = 64;
        static constexpr int32_t kMaxSystems = 8;
        bool open = false;
        int16_t fixKind = kFixNone;
        int32_t used = 0;
        int32_t idCount = 0;
        int16_t ids[kSatelliteSlots] = {};
        // The constellations counted, each with whether its GSA named satellites, and the satellites:
        // the same constellation again with a satellite already counted, or without satellites on
        // either side, means that the next epoch began with no position sentence between.
        uint32_t systems[kMaxSystems] = {};
        bool systemHadIds[kMaxSystems] = {};
        int32_t systemCount = 0;
        uint32_t keys[kMaxKeys] = {};
        int32_t keyCount = 0;
    };
    bool StartsNewGsaEpoch(uint32_t system, const int32_t* ids, int32_t count) const;
    void CountGsa(NmeaFieldReader& reader, bool full, int16_t fixKind);

    void OpenEcho();
    void Echo(const char* sentence, int32_t length);

    GpsParseTarget& m_target;
    bool m_checksumRequired = true;
    int32_t m_positionCounter = 0;
    int32_t m_ggaCounter = 0;
    int32_t m_satelliteTableCounter = -1;
    GsaEpoch m_gsaEpoch;
    bool m_echoEnabled = false;
    int32_t m_logCategory = -1;
};

// Degrees from an NMEA coordinate ddmm.mmmm or dddmm.mmmm.
double NmeaDegrees(double value);
// Whether an NMEA coordinate names a place on the earth: not negative, minutes below 60 and at most
// maxDegrees (90 for a latitude, 180 for a longitude) in all.
bool NmeaCoordinateOnEarth(double value, double maxDegrees);

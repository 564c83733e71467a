#include "gpsdata/NmeaParser.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

#include "commio/CommioSockets.h"
#include "config/ConfigStore.h"
#include "dqorutil/CLogMgr.h"
#include "dqorutil/DQorUtil.h"
#include "gpsdata/NmeaFieldReader.h"
#include "platform/kernel/Clock.h"

namespace {

constexpr const char* kLogCategoryName = "paresenmea";
constexpr const char* kSection = "GPS";
// Where the three sentence letters stand: behind "$" and the talker, or behind "$P" and a maker code.
constexpr int32_t kTypeOffset = 3;
constexpr int32_t kProprietaryTypeOffset = 5;
constexpr int32_t kTypeLetters = 3;
constexpr int32_t kGsvFirstGroupField = 4;
constexpr int32_t kGsvFieldsPerGroup = 4;
constexpr int32_t kGsvGroups = 4;
constexpr int32_t kGsvLastMessage = 3;
constexpr int32_t kGsaFirstSatelliteField = 3;
constexpr int32_t kGsaLastSatelliteField = 14;
constexpr int32_t kLowestFixQuality = 1;
constexpr int32_t kHighestFixQuality = 4;
constexpr double kDegreesPerHundred = 0.01;
constexpr double kMinutesPerDegree = 60.0;
constexpr double kMaxLatitude = 90.0;
constexpr double kMaxLongitude = 180.0;

std::atomic<int> g_echoSocket{kNoSocket};

int16_t ToShort(int32_t value) {
    if (value > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
    if (value < std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
    return int16_t(value);
}

bool IsPrn(int32_t prn) {
    return prn >= kLowestPrn && prn <= kHighestPrn;
}

void Increment(int32_t& counter) {
    if (counter < std::numeric_limits<int32_t>::max()) ++counter;
}

bool TypeIs(const char* sentence, int32_t offset, const char* letters) {
    return std::memcmp(sentence + offset, letters, kTypeLetters) == 0;
}

} // namespace

double NmeaDegrees(double value) {
    double whole = std::trunc(value * kDegreesPerHundred);
    double minutes = value - whole * 100.0;
    return whole + minutes * (1.0 / kMinutesPerDegree);
}

bool NmeaCoordinateOnEarth(double value, double maxDegrees) {
    if (!(value >= 0.0)) return false;
    double whole = std::trunc(value * kDegreesPerHundred);
    double minutes = value - whole * 100.0;
    return minutes < kMinutesPerDegree && NmeaDegrees(value) <= maxDegrees;
}

namespace {

// The coordinates of a sentence, or (0, 0) when either lies off the earth: a receiver's garbled
// position is then taken as no position at all, and the rest of the sentence as the receiver sent it.
void ReadCoordinates(NmeaFieldReader& reader, int32_t latField, int32_t lonField, double& latitude,
                     double& longitude) {
    latitude = reader.GetDouble(latField);
    longitude = reader.GetDouble(lonField);
    if (!NmeaCoordinateOnEarth(latitude, kMaxLatitude) || !NmeaCoordinateOnEarth(longitude, kMaxLongitude)) {
        latitude = 0.0;
        longitude = 0.0;
    }
}

// A field that is empty or holds only the check digits behind "*".
bool FieldIsBlank(NmeaFieldReader& reader, int32_t index) {
    return reader.GetField(index) == 0 || reader.Field()[0] == '*';
}

} // namespace

NmeaParser::NmeaParser(GpsParseTarget& target) : m_target(target) {
    if (CLogMgr* log = GetLogMgr()) m_logCategory = log->GetCategory(kLogCategoryName);
    ConfigStore* config = GetConfigStore();
    m_echoEnabled = config && config->GetInt(kSection, "NMEAEcho") != 0;
    if (m_echoEnabled) OpenEcho();
}

NmeaParser::~NmeaParser() {
    int s = g_echoSocket.exchange(kNoSocket);
    if (s != kNoSocket) SocketClose(s);
    if (m_logCategory >= 0) {
        if (CLogMgr* log = GetLogMgr()) log->ReleaseCategory(m_logCategory);
    }
}

int NmeaParser::EchoSocket() {
    return g_echoSocket.load();
}

void NmeaParser::OpenEcho() {
    ConfigStore* config = GetConfigStore();
    int32_t port = config->GetInt(kSection, "NMEAEchoPort");
    char address[kEchoAddressChars + 1];
    config->GetString(kSection, "NMEAEchoAddress", address, sizeof address);
    // Without a peer the socket would only be bound: the echo stays off.
    if (address[0] == 0 || g_echoSocket.load() != kNoSocket || SocketStartup() == 0) return;
    int s = UDPConnect(address, port);
    if (s == kNoSocket) return;
    int expected = kNoSocket;
    // Another parser may have opened one meanwhile: the first stays.
    if (!g_echoSocket.compare_exchange_strong(expected, s)) SocketClose(s);
}

void NmeaParser::Echo(const char* sentence, int32_t length) {
    int s = g_echoSocket.load();
    if (!m_echoEnabled || s == kNoSocket) return;
    const void* zero = std::memchr(sentence, 0, size_t(length));
    int32_t bytes = zero ? int32_t(static_cast<const char*>(zero) - sentence) : length;
    SocketWrite(s, sentence, bytes);
}

int NmeaParser::Parse(const char* sentence, int32_t length, bool checksumRequired) {
    GpsFix& fix = m_target.working;
    if (fix.sourceKind != kSourceKind) {
        fix.sourceKind = kSourceKind;
        m_target.epochFlags |= GPSFIX_SOURCE;
    }
    m_checksumRequired = checksumRequired;
    if (sentence == nullptr || length < kMinSentenceBytes) return 0;
    Echo(sentence, length);

    NmeaFieldReader reader(sentence, length);
    reader.GetField(0);
    if (reader.Field()[0] == 'P') {
        bool channels = length >= kProprietaryTypeOffset + kTypeLetters &&
                        TypeIs(sentence, kProprietaryTypeOffset, "ZCH");
        return channels ? ParseChannels(reader) : 0;
    }
    if (TypeIs(sentence, kTypeOffset, "RMC")) return ParseRmc(reader);
    if (TypeIs(sentence, kTypeOffset, "GSA")) return ParseGsa(reader);
    if (TypeIs(sentence, kTypeOffset, "GSV")) return ParseGsv(reader);
    if (TypeIs(sentence, kTypeOffset, "GGA")) return ParseGga(reader);
    return 0;
}

// Fields: 1 time, 2 status, 3 latitude, 4 N/S, 5 longitude, 6 E/W, 7 knots, 8 course, 9 date.
int NmeaParser::ParseRmc(NmeaFieldReader& reader) {
    if (m_checksumRequired && !reader.VerifyChecksum(kRmcCheckField)) return 0;
    m_gsaEpoch.open = false;
    GpsFix& fix = m_target.working;
    GpsPosition& pos = fix.position;
    double latitude, longitude;
    ReadCoordinates(reader, 3, 5, latitude, longitude);
    int result = 0;
    if (latitude != 0.0 && longitude != 0.0) {
        m_target.epochFlags |= GPSFIX_TIME;
        pos.statusValid = reader.GetChar(2) == 'A' ? 1 : 0;
        fix.utcTime = reader.GetInt(1);
        fix.utcDate = reader.GetInt(9);
        // A position needs a fix kind from an earlier GSA or GGA.
        if (fix.quality.fixKind != kFixNone) {
            m_target.epochFlags |= GPSFIX_POSITION;
            pos.positionTick = platform::GetTickCount();
            pos.latitude = NmeaDegrees(latitude);
            char ns = reader.GetChar(4);
            pos.latHemisphere = (ns == 'N' || ns == 'S') ? ns : 'N';
            pos.longitude = NmeaDegrees(longitude);
            char ew = reader.GetChar(6);
            pos.lonHemisphere = (ew == 'E' || ew == 'W') ? ew : 'W';
            pos.speed = reader.GetDouble(7) * kMphPerKnot;
            if (reader.GetField(8) > 0 && pos.speed >= kMinCourseSpeedMph) pos.course = reader.GetDouble(8);
        }
        if (std::trunc(pos.latitude) != 0.0 || std::trunc(pos.longitude) != 0.0) m_positionCounter = 0;
        result = 1;
    } else if (reader.GetInt(1) >= 1 && reader.GetInt(9) >= 1) {
        fix.utcTime = reader.GetInt(1);
        fix.utcDate = reader.GetInt(9);
        m_target.epochFlags |= GPSFIX_TIME;
        result = 1;
    }
    if (!(fix.changeFlags & GPSFIX_POSITION)) m_target.epochFlags |= GPSFIX_RMC_NO_POSITION;
    return result;
}

// Fields: 1 time, 2 latitude, 3 N/S, 4 longitude, 5 E/W, 6 quality, 7 satellites, 8 HDOP, 9 altitude,
// 10 its unit, 11 geoid separation, 12 its unit.
int NmeaParser::ParseGga(NmeaFieldReader& reader) {
    if (m_checksumRequired && !reader.VerifyChecksum(kGgaCheckField)) return 0;
    m_gsaEpoch.open = false;
    GpsFix& fix = m_target.working;
    GpsPosition& pos = fix.position;
    double latitude, longitude;
    ReadCoordinates(reader, 2, 4, latitude, longitude);
    if (latitude == 0.0 || longitude == 0.0) {
        if (reader.GetInt(1) < 1) return 0;
        fix.utcTime = reader.GetInt(1);
        m_target.epochFlags |= GPSFIX_TIME;
        return 1;
    }
    if (m_ggaCounter > kGgaQualityAfter) m_target.epochFlags |= GPSFIX_QUALITY;
    Increment(m_positionCounter);
    Increment(m_ggaCounter);
    pos.latitude = NmeaDegrees(latitude);
    char ns = reader.GetChar(3);
    pos.latHemisphere = ns ? ns : ' ';
    pos.longitude = NmeaDegrees(longitude);
    char ew = reader.GetChar(5);
    pos.lonHemisphere = ew ? ew : ' ';
    int32_t quality = reader.GetInt(6);
    if (quality >= kLowestFixQuality && quality <= kHighestFixQuality) {
        fix.quality.fixKind = kFix3D;
    } else {
        pos.latitude = 0.0;
        pos.longitude = 0.0;
        pos.latHemisphere = 0;
        pos.lonHemisphere = 0;
        fix.quality.fixKind = kFixNone;
    }
    if (reader.GetInt(1) >= 1) {
        fix.utcTime = reader.GetInt(1);
        m_target.epochFlags |= GPSFIX_TIME;
    }
    pos.altitude = reader.GetDouble(9) + reader.GetDouble(11);
    m_target.epochFlags |= GPSFIX_ALTITUDE;
    return 1;
}

namespace {

// The system id of an NMEA 4.10 GSA (field 18, in front of the check digits), 0 for older forms, whose
// field 18 is the check digits themselves.
int32_t GsaSystemId(NmeaFieldReader& reader) {
    if (reader.GetField(18) == 0 || std::strchr(reader.Field(), '*') == nullptr) return 0;
    return NmeaParseInt(reader.Field());
}

// The two talker letters of the address field ("GP" of GPGSA).
uint32_t Talker(NmeaFieldReader& reader) {
    reader.GetField(0);
    return uint32_t(uint8_t(reader.Field()[0])) << 8 | uint32_t(uint8_t(reader.Field()[1]));
}

// A constellation: the talker and the NMEA 4.10 system id.
uint32_t SystemKey(uint32_t talker, int32_t system) {
    return talker << 4 | uint32_t(system & 0xF);
}

uint32_t SatelliteKey(uint32_t systemKey, int32_t id) {
    return systemKey << 12 | uint32_t(id & 0xFFF);
}

} // namespace

bool NmeaParser::StartsNewGsaEpoch(uint32_t system, const int32_t* ids, int32_t count) const {
    const GsaEpoch& epoch = m_gsaEpoch;
    if (!epoch.open) return true;
    int32_t seen = -1;
    for (int32_t s = 0; s < epoch.systemCount && seen < 0; ++s)
        if (epoch.systems[s] == system) seen = s;
    if (seen < 0) return false;
    if (count == 0 || !epoch.systemHadIds[seen]) return true;
    for (int32_t i = 0; i < count; ++i)
        for (int32_t k = 0; k < epoch.keyCount; ++k)
            if (epoch.keys[k] == SatelliteKey(system, ids[i])) return true;
    return false;
}

void NmeaParser::CountGsa(NmeaFieldReader& reader, bool full, int16_t fixKind) {
    uint32_t system = SystemKey(Talker(reader), full ? GsaSystemId(reader) : 0);
    int32_t ids[kGsaLastSatelliteField - kGsaFirstSatelliteField + 1];
    int32_t count = 0;
    if (full) {
        for (int32_t f = kGsaFirstSatelliteField; f <= kGsaLastSatelliteField; ++f) {
            int32_t id = reader.GetInt(f);
            if (id > 0) ids[count++] = id;
        }
    }
    GsaEpoch& epoch = m_gsaEpoch;
    if (StartsNewGsaEpoch(system, ids, count)) {
        epoch = GsaEpoch{};
        epoch.open = true;
    }
    if (fixKind > epoch.fixKind) epoch.fixKind = fixKind;
    if (epoch.systemCount < GsaEpoch::kMaxSystems) {
        epoch.systems[epoch.systemCount] = system;
        epoch.systemHadIds[epoch.systemCount++] = count > 0;
    }
    for (int32_t i = 0; i < count; ++i) {
        ++epoch.used;
        if (epoch.keyCount < GsaEpoch::kMaxKeys) epoch.keys[epoch.keyCount++] = SatelliteKey(system, ids[i]);
        if (epoch.idCount < kSatelliteSlots) epoch.ids[epoch.idCount++] = ToShort(ids[i]);
    }
    GpsQuality& quality = m_target.working.quality;
    quality.fixKind = epoch.fixKind;
    quality.satellitesUsed = ToShort(epoch.used);
    std::memcpy(quality.usedPrns, epoch.ids, sizeof quality.usedPrns);
}

// Fields: 1 selection mode, 2 fix mode, 3 to 14 satellites used, 15 PDOP, 16 HDOP, 17 VDOP, and in NMEA
// 4.10 18 the system id.
int NmeaParser::ParseGsa(NmeaFieldReader& reader) {
    bool full = false;
    if (m_checksumRequired) {
        full = reader.VerifyChecksum(kGsaCheckField) != 0;
        if (!full && !reader.VerifyChecksum(kGsaShortCheckField)) return 0;
    }
    GpsQuality& quality = m_target.working.quality;
    m_target.epochFlags |= GPSFIX_QUALITY;
    m_ggaCounter = 0;
    int32_t mode = reader.GetInt(2);
    // Satellites are counted only from the full form with its check digits; the short form counts 0.
    CountGsa(reader, full, mode > 0 ? ToShort(mode - 1) : kFixNone);
    quality.hdop = reader.GetDouble(16);
    quality.vdop = reader.GetDouble(17);
    if (full) quality.pdop = reader.GetDouble(15);
    return 1;
}

int32_t NmeaParser::GsvCheckField(int32_t number, int32_t inView) {
    // Messages 1 to 3 hold four satellites each; a message that is full carries all 20 fields.
    int64_t before = int64_t(number - 1) * kGsvGroups;
    if (inView > before + kGsvGroups) return kGsvFullCheckField;
    int64_t field = int64_t(inView - before) * kGsvFieldsPerGroup + kGsvFirstGroupField;
    return field < 0 ? -1 : int32_t(field);
}

void NmeaParser::StoreSatellite(NmeaFieldReader& reader, int32_t slot, int32_t group, int32_t prn) {
    GpsSatellite& sat = m_target.working.satellites[slot];
    int32_t first = kGsvFirstGroupField + group * kGsvFieldsPerGroup;
    sat.prn = int16_t(prn);
    sat.elevation = ToShort(reader.GetInt(first + 1));
    sat.azimuth = ToShort(reader.GetInt(first + 2));
    sat.snr = ToShort(reader.GetInt(first + 3));
}

int32_t NmeaParser::GsvGroupsHeld(int32_t number, int32_t inView) {
    int64_t left = int64_t(inView) - int64_t(number - 1) * kGsvGroups;
    return left > kGsvGroups ? kGsvGroups : int32_t(left < 0 ? 0 : left);
}

bool NmeaParser::OnlyPaddingAfter(NmeaFieldReader& reader, int32_t held) {
    for (int32_t f = kGsvFirstGroupField + held * kGsvFieldsPerGroup; f < kGsvFullCheckField; ++f)
        if (!FieldIsBlank(reader, f)) return false;
    return true;
}

// Fields: 1 number of messages, 2 message number, 3 satellites in view, then up to four groups of PRN,
// elevation, azimuth and SNR: as many as the message holds of the satellites in view. What follows the
// last of them is no satellite: the check digits, the signal id of NMEA 4.10, or empty groups.
int NmeaParser::ParseGsv(NmeaFieldReader& reader) {
    int32_t total = reader.GetInt(1);
    int32_t number = reader.GetInt(2);
    int32_t inView = reader.GetInt(3);
    bool usable = total >= number && number >= 1 && number <= kGsvLastMessage;
    int32_t checkField = usable ? GsvCheckField(number, inView) : kGsvFullCheckField;
    int32_t held = usable ? GsvGroupsHeld(number, inView) : 0;
    int result = 1;
    if (m_checksumRequired) {
        result = reader.VerifyChecksum(checkField);
        // Some receivers fill the last message up to four groups with empty fields.
        if (result == 0 && usable && held > 0 && checkField != kGsvFullCheckField &&
            OnlyPaddingAfter(reader, held))
            result = reader.VerifyChecksum(kGsvFullCheckField);
    }
    if (!usable || result == 0) return result;
    m_target.epochFlags |= GPSFIX_SATELLITES;
    if (number == total) m_satelliteTableCounter = 0;
    if (inView <= 0) return result;
    for (int32_t group = 0; group < held; ++group) {
        int32_t prn = reader.GetInt(kGsvFirstGroupField + group * kGsvFieldsPerGroup);
        if (IsPrn(prn)) StoreSatellite(reader, (number - 1) * kGsvGroups + group, group, prn);
    }
    return result;
}

// Fields 1 to 24: twelve pairs of PRN and channel status.
int NmeaParser::ParseChannels(NmeaFieldReader& reader) {
    if (m_checksumRequired && !reader.VerifyChecksum(kChannelCheckField)) return 0;
    GpsSatellite* sats = m_target.working.satellites;
    m_target.epochFlags |= GPSFIX_SATELLITES | GPSFIX_CHANNELS;
    bool rebuild = m_satelliteTableCounter == -1 ||
                   (m_satelliteTableCounter > 0 && m_satelliteTableCounter % kChannelRebuildEvery == 0);
    if (rebuild) {
        std::memset(sats, 0, sizeof(GpsSatellite) * kSatelliteSlots);
        for (int32_t i = 0; i < kSatelliteSlots; ++i) {
            int32_t prn = reader.GetInt(2 * i + 1);
            if (IsPrn(prn)) sats[i].prn = int16_t(prn);
        }
    }
    Increment(m_satelliteTableCounter);
    for (int32_t i = 0; i < kSatelliteSlots; ++i) {
        int32_t prn = reader.GetInt(2 * i + 1);
        if (!IsPrn(prn)) continue;
        int16_t status = ToShort(reader.GetInt(2 * i + 2));
        for (int32_t s = 0; s < kSatelliteSlots; ++s)
            if (sats[s].prn == prn) sats[s].channelStatus = status;
    }
    return 1;
}

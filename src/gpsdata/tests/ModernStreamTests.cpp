// What receivers of today send: GSV messages with fewer than four satellites (NMEA 3 and 4.10 forms),
// padded last messages, binary protocol packets between the sentences, sentences glued together or
// ended by a line feed only, and one GSA per constellation in each epoch. The sentences are written
// here from the NMEA 0183 formats (versions 3.01 and 4.10).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "GpsTestSupport.h"
#include "gpsdata/GPSData.h"
#include "gpsdata/NmeaParser.h"

namespace {

using gpstest::Checked;
using gpstest::Line;

std::vector<int16_t> Prns(const GpsSatellite* satellites) {
    std::vector<int16_t> prns;
    for (int i = 0; i < kSatelliteSlots; ++i)
        prns.push_back(satellites[i].prn);
    return prns;
}

class ModernStreamParserTest : public gpstest::ParserFixture {};

TEST_F(ModernStreamParserTest, GsvReadsOnlyTheSatellitesTheMessageHolds) {
    struct Case {
        const char* name;
        std::string sentence;
        int result;
        std::vector<int16_t> prns; // the twelve entries after the message, from an empty table
    };
    const std::vector<int16_t> none(12, 0);
    auto with = [&](std::vector<std::pair<int, int16_t>> set) {
        std::vector<int16_t> prns = none;
        for (auto [slot, prn] : set)
            prns[size_t(slot)] = prn;
        return prns;
    };
    const std::vector<Case> cases = {
        // The check digits stand where a third satellite's number would.
        {"two satellites, NMEA 3", Line("GPGSV,1,1,02,04,40,083,46,05,17,308,41"), 1, with({{0, 4}, {1, 5}})},
        // NMEA 4.10 puts the signal id there: "1" would be satellite 1 at elevation of the digits.
        {"two satellites, NMEA 4.10", Line("GPGSV,1,1,02,04,40,083,46,05,17,308,41,1"), 1,
         with({{0, 4}, {1, 5}})},
        {"three satellites, NMEA 4.10", Line("GNGSV,1,1,03,14,40,083,46,16,17,308,41,22,07,344,39,1"), 1,
         with({{0, 14}, {1, 16}, {2, 22}})},
        {"last of two messages", Line("GPGSV,2,2,06,24,55,120,44,30,05,010,12"), 1, with({{4, 24}, {5, 30}})},
        // Some receivers fill the last message up to four groups with empty fields.
        {"padded last message", Line("GPGSV,3,3,11,09,40,083,46,10,17,308,41,11,07,344,39,,,,"), 1,
         with({{8, 9}, {9, 10}, {10, 11}})},
        {"padded last message, NMEA 4.10", Line("GPGSV,3,3,10,09,40,083,46,10,17,308,41,,,,,,,,,1"), 1,
         with({{8, 9}, {9, 10}})},
        // A fourth group where the message holds three is no satellite of the eleven in view.
        {"more groups than in view", Line("GPGSV,3,3,11,09,40,083,46,10,17,308,41,11,07,344,39,12,22,228,45"),
         1, with({{8, 9}, {9, 10}, {10, 11}})},
        {"cut short", Line("GPGSV,3,3,11,09,40,083,46"), 0, none},
        // A satellite with no signal yet is still a satellite.
        {"satellite without SNR", Line("GPGSV,1,1,01,07,12,100,"), 1, with({{0, 7}})},
    };
    for (const Case& c : cases) {
        m_target.working.Reset();
        EXPECT_EQ(Parse(c.sentence), c.result) << c.name;
        EXPECT_EQ(Prns(m_target.working.satellites), c.prns) << c.name;
    }
}

TEST_F(ModernStreamParserTest, GsaOfEveryConstellationOfAnEpochCountTogether) {
    const std::string gp = Line("GPGSA,A,3,02,05,07,13,15,18,21,29,,,,,1.4,0.8,1.1");
    const std::string gl = Line("GLGSA,A,2,65,66,72,73,80,81,,,,,,,1.4,0.8,1.1");
    // Galileo numbers its satellites from 1 too: the talker keeps them apart from GPS's.
    const std::string ga = Line("GAGSA,A,3,02,05,07,11,30,,,,,,,,1.4,0.8,1.1");
    const std::string rmc = Line("GNRMC,083010.00,A,4344.6160,N,00725.6800,E,26.1,52.0,140910,,,A");
    const std::vector<int16_t> first12 = {2, 5, 7, 13, 15, 18, 21, 29, 65, 66, 72, 73};
    for (int epoch = 0; epoch < 3; ++epoch) {
        Parse(rmc);
        for (const std::string& gsa : {gp, gl, ga})
            ASSERT_EQ(Parse(gsa), 1);
        const GpsQuality& q = m_target.working.quality;
        EXPECT_EQ(q.satellitesUsed, 19) << epoch;
        EXPECT_EQ(std::vector<int16_t>(q.usedPrns, q.usedPrns + kSatelliteSlots), first12) << epoch;
        EXPECT_EQ(q.fixKind, kFix3D) << epoch;
    }
    // NMEA 4.10: one talker, the constellations told apart by their system ids; and an epoch without
    // a position sentence before it still starts afresh when the same satellites come again.
    Parse(rmc);
    for (int epoch = 0; epoch < 2; ++epoch) {
        Parse(Line("GNGSA,A,3,02,05,07,13,15,18,21,29,,,,,1.4,0.8,1.1,1"));
        Parse(Line("GNGSA,A,3,65,66,72,73,80,81,,,,,,,1.4,0.8,1.1,2"));
        Parse(Line("GNGSA,A,3,02,05,07,11,30,,,,,,,,1.4,0.8,1.1,3"));
        EXPECT_EQ(m_target.working.quality.satellitesUsed, 19) << epoch;
    }
    // One constellation again: what a single GSA gives.
    Parse(rmc);
    ASSERT_EQ(Parse(gl), 1);
    EXPECT_EQ(m_target.working.quality.satellitesUsed, 6);
    EXPECT_EQ(m_target.working.quality.fixKind, kFix2D);
    EXPECT_EQ(m_target.working.quality.usedPrns[6], 0);
}

class ModernStreamTest : public gpstest::GpsFixture {};

// A binary protocol packet as receivers mix them into the NMEA stream: any byte, "$" and line feeds
// among them, longer than a line.
std::string BinaryPacket(uint32_t seed) {
    std::string packet = "\xB5\x62";
    uint32_t x = seed * 2654435761u + 1;
    while (packet.size() < 300) {
        x = x * 1103515245u + 12345u;
        packet += char(x >> 24);
    }
    packet[20] = '$';
    packet[90] = '\n';
    packet[150] = '$';
    packet[299] = '$';
    return packet;
}

TEST_F(ModernStreamTest, BinaryPacketsBetweenSentencesLoseNoSentence) {
    std::string bytes = Line("GPGSA,A,3,04,05,09,12,24,,,,,,,,2.5,1.3,2.1");
    for (int s = 0; s < 60; ++s) {
        char body[128];
        std::snprintf(body, sizeof body, "GPRMC,0830%02d.00,A,4344.%04d,N,00725.6800,E,26.1,52.0,140910,,,A",
                      s, 1000 + s);
        bytes += BinaryPacket(uint32_t(s)) + Line(body);
    }
    EXPECT_EQ(FedPositions(bytes).size(), 60u);
}

TEST_F(ModernStreamTest, GluedSentencesAreBothTaken) {
    const std::string gsa = Checked("GPGSA,A,3,04,05,09,12,24,,,,,,,,2.5,1.3,2.1");
    const std::string rmc = Checked("GPRMC,083010.00,A,4344.6160,N,00725.6800,E,26.1,52.0,140910,,,A");
    EXPECT_EQ(Feed(gsa + rmc + "\r\n"), 2);
    EXPECT_EQ(Store().GetPosition(nullptr, nullptr, nullptr), 1);
    // Without check digits nothing tells whether the first one is whole: it is dropped, the second taken.
    EXPECT_EQ(Feed("$GPGSA,A,3,04,05,09,12,24,,,,,,,,2.5,1.3,2.1" + rmc + "\r\n"), 1);
}

TEST_F(ModernStreamTest, LineFeedsAloneEndLinesAsCarriageReturnAndLineFeedDo) {
    std::ifstream file(std::string(GPS_TEST_DATA_DIR) + "/monaco_drive.nmea", std::ios::binary);
    ASSERT_TRUE(file.good());
    std::stringstream text;
    text << file.rdbuf();
    const std::string crlf = text.str();
    std::string lf;
    for (char c : crlf)
        if (c != '\r') lf += c;
    ASSERT_NE(lf, crlf);
    const auto expected = FedPositions(crlf);
    ASSERT_EQ(expected.size(), 5u);
    Store().ResetFix();
    EXPECT_EQ(FedPositions(lf), expected);
}

} // namespace

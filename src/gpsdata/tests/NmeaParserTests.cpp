/*
 * Feeds whole sentences to a parser and checks three things: the result of Parse, the change flags
 * that this one call raised in epochFlags, and the values left in the fix. The fix outlives a
 * sentence, so tests seed it first, above all the fix kind, without which RMC gives no position.
 * The parser also carries counters from one sentence to the next, which is why some tests send the
 * same line repeatedly. The echo tests replace the fixture's parser after changing the settings
 * and listen on a socket of their own.
 */
#include "gpsdata/NmeaParser.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GpsTestSupport.h"

namespace {

using gpstest::Checked;
using gpstest::Line;

// RMC gives speed in knots while the fix holds miles an hour; expected speeds use the parser's own
// factor, so both sides round alike.
constexpr double kMph = NmeaParser::kMphPerKnot;

// The body with one character added that brings its exclusive-or to 0, for lines without a star.
std::string ZeroSum(const std::string& body) {
    // The "$" stays out of the sum. "GPGSV,1,1,00," comes to 0x55, so a "U" is appended and the
    // total is 0; the table's line ending in "V" comes to 3 instead and is refused.
    unsigned sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    return "$" + body + char(sum);
}

class NmeaParserTest : public gpstest::ParserFixture {};

// Status is V on purpose: the table shows that the fix kind already in the record, not this
// letter, decides whether the position is taken.
const std::string kRmcBody = "GPRMC,123519,V,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W";

TEST_F(NmeaParserTest, SentenceTable) {
    struct Case {
        const char* name;
        int16_t fixKindBefore;
        uint32_t flagsBefore; // the current fix's flags as copied into the working record
        std::string sentence;
        // 1 means that something was stored, not that a position was: an RMC that yields only its
        // time also returns 1.
        int result;
        uint32_t epoch;
    };
    // The third flag tells that no position was pending when the RMC arrived. It is therefore
    // raised even beside a position that this RMC itself sets, and also by an intact RMC that
    // returns 0, but not by one that is cut short or fails its check digits.
    const uint32_t t = GPSFIX_TIME, p = GPSFIX_POSITION, none = GPSFIX_RMC_NO_POSITION;
    const std::vector<Case> cases = {
        {"RMC with status V and a 3D fix sets a position", kFix3D, 0, Line(kRmcBody), 1, t | p | none},
        {"RMC without a fix kind sets only the time", kFixNone, 0, Line(kRmcBody), 1, t | none},
        {"RMC while a position is pending", kFix3D, p, Line(kRmcBody), 1, t | p},
        {"another talker", kFix3D, 0, Line("GN" + kRmcBody.substr(2)), 1, t | p | none},
        {"RMC without coordinates gives time and date", kFix3D, 0, Line("GPRMC,123519,V,,,,,,,230394,,,"), 1,
         t | none},
        {"RMC without coordinates or date", kFix3D, 0, Line("GPRMC,123519,V,,,,,,,,,,"), 0, none},
        {"RMC cut short", kFix3D, 0, Line("GPRMC,123519,A,4807.038,N"), 0, 0},
        {"RMC with wrong check digits", kFix3D, 0, "$" + kRmcBody + "*00\r\n", 0, 0},
        {"RMC without its check digits", kFix3D, 0, "$" + kRmcBody + "\r\n", 0, 0},
        {"GGA with a position", kFixNone, 0,
         Line("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), 1, t | GPSFIX_ALTITUDE},
        {"GGA without a position", kFixNone, 0, Line("GPGGA,123519,,,,,0,00,,,M,,M,,"), 1, t},
        {"GSA in full", kFixNone, 0, Line("GPGSA,A,3,,,,,,,,,,,,,1.8,1.0,1.5"), 1, GPSFIX_QUALITY},
        {"GSA in its short form", kFixNone, 0, Line("GPGSA,A,3,04,05,06,07"), 1, GPSFIX_QUALITY},
        {"GSV message 4 is not stored", kFixNone, 0, Line("GPGSV,4,4,13,29,09,301,24"), 0, 0},
        {"GSV without a star, zero sum", kFixNone, 0, ZeroSum("GPGSV,1,1,00,"), 1, GPSFIX_SATELLITES},
        {"GSV without a star, other sum", kFixNone, 0, "$GPGSV,1,1,00,V", 0, 0},
        {"unknown sentence", kFixNone, 0, Line("GPZDA,201530.00,04,07,2002,00,00"), 0, 0},
        {"other proprietary sentence", kFixNone, 0, Line("PGRME,15.0,M,45.0,M,25.0,M"), 0, 0},
        {"five bytes", kFixNone, 0, "$GPRM", 0, 0},
    };
    for (const Case& c : cases) {
        // Reset comes before the seeding below, which it would otherwise wipe out.
        m_target.working.Reset();
        // The record is already the parser's: the source flag is not part of what the table checks.
        m_target.working.sourceKind = NmeaParser::kSourceKind;
        m_target.working.quality.fixKind = c.fixKindBefore;
        m_target.working.changeFlags = c.flagsBefore;
        // The old parser must go before the new one is built. Assigning make_unique alone would
        // construct the new one first and destroy the old one afterwards, and that destructor
        // closes the echo socket the process shares. A new parser for each row also keeps counters
        // from leaking between rows.
        m_parser.reset();
        m_parser = std::make_unique<NmeaParser>(m_target);
        EXPECT_EQ(Parse(c.sentence), c.result) << c.name;
        // Compared as a whole, so an extra flag fails the row just as a missing one does.
        EXPECT_EQ(m_target.epochFlags, c.epoch) << c.name;
    }
}

TEST_F(NmeaParserTest, PositionsOffTheEarthAreRefusedButTheirTimeIsKept) {
    struct Case {
        const char* lat;
        const char* lon;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"9500.000", "00725.680", false}, // latitude 95
        {"4344.616", "20000.000", false}, // longitude 200
        {"4375.000", "00725.680", false}, // 75 minutes
        {"4344.616", "00775.000", false},
        {"-4344.616", "00725.680", false}, // NMEA writes the hemisphere as a letter, never a sign
        {"9000.000", "18000.000", true},   // the poles and the date line are on the earth
        {"4359.999", "00759.999", true},
    };
    for (const Case& c : cases) {
        const std::string rmc =
            Line(std::string("GPRMC,083010,A,") + c.lat + ",N," + c.lon + ",E,26.1,52.0,140910,,");
        const std::string gga =
            Line(std::string("GPGGA,083011,") + c.lat + ",N," + c.lon + ",E,1,05,1.3,52.0,M,47.6,M,,");
        // Starting from an empty record makes latitude 0 mean "not taken"; otherwise the row
        // before could leave a position behind.
        m_target.working.Reset();
        m_target.working.sourceKind = NmeaParser::kSourceKind;
        // Without a fix kind the RMC would drop good coordinates too, and the rows marked true
        // would fail.
        m_target.working.quality.fixKind = kFix3D;
        EXPECT_EQ(Parse(rmc), 1) << c.lat << " " << c.lon;
        EXPECT_EQ((m_target.epochFlags & GPSFIX_POSITION) != 0, c.taken) << c.lat << " " << c.lon;
        EXPECT_EQ(Fix().position.latitude != 0.0, c.taken) << c.lat << " " << c.lon;
        // Times and dates are kept as the sentence's digits read as one number: "083010" becomes
        // 83010, its leading zero gone.
        EXPECT_EQ(Fix().utcTime, 83010) << c.lat << " " << c.lon;
        EXPECT_EQ(Fix().utcDate, 140910) << c.lat << " " << c.lon;
        // Removes what the RMC stored, so that a latitude found below can only be the GGA's. The
        // GGA's time is one second later for the same reason.
        m_target.working.position = GpsPosition{};
        EXPECT_EQ(Parse(gga), 1) << c.lat << " " << c.lon;
        EXPECT_EQ((m_target.epochFlags & GPSFIX_ALTITUDE) != 0, c.taken) << c.lat << " " << c.lon;
        EXPECT_EQ(Fix().position.latitude != 0.0, c.taken) << c.lat << " " << c.lon;
        EXPECT_EQ(Fix().utcTime, 83011) << c.lat << " " << c.lon;
    }
}

TEST_F(NmeaParserTest, SourceKindIsTakenOverByAnySentence) {
    // Five bytes are too few to be parsed, yet the source kind is taken over before the sentence
    // is refused.
    EXPECT_EQ(Parse("$GPRM"), 0);
    EXPECT_EQ(Fix().sourceKind, NmeaParser::kSourceKind);
    EXPECT_EQ(m_target.epochFlags, GPSFIX_SOURCE);
    // The kind already matches now, so the same line raises nothing.
    Parse("$GPRM");
    EXPECT_EQ(m_target.epochFlags, 0u);
}

TEST_F(NmeaParserTest, RmcFieldsOfAPosition) {
    Fix().quality.fixKind = kFix3D;
    // Positions are stamped with the clock's tick; a fixed value lets the test recognise it.
    m_clock.Set(4242);
    ASSERT_EQ(Parse(Line(kRmcBody)), 1);
    const GpsPosition& pos = Fix().position;
    EXPECT_EQ(pos.statusValid, 0);
    // Degrees and minutes are packed together: 4807.038 is 48 degrees and 7.038 minutes, or
    // 48.1173 degrees.
    EXPECT_NEAR(pos.latitude, 48.0 + 7.038 / 60.0, 1e-12);
    EXPECT_NEAR(pos.longitude, 11.0 + 31.0 / 60.0, 1e-12);
    EXPECT_EQ(pos.latHemisphere, 'N');
    EXPECT_EQ(pos.lonHemisphere, 'E');
    EXPECT_DOUBLE_EQ(pos.speed, 22.4 * kMph);
    EXPECT_DOUBLE_EQ(pos.course, 84.4);
    EXPECT_EQ(pos.positionTick, 4242u);
    EXPECT_EQ(Fix().utcTime, 123519);
    EXPECT_EQ(Fix().utcDate, 230394);
    EXPECT_EQ(Parse(Line("GPRMC,123520,A,4807.038,S,01131.000,W,022.4,084.4,230394,003.1,W")), 1);
    EXPECT_EQ(Fix().position.statusValid, 1);
    EXPECT_EQ(Fix().position.latHemisphere, 'S');
    EXPECT_EQ(Fix().position.lonHemisphere, 'W');
}

TEST_F(NmeaParserTest, CourseNeedsTwoMilesAnHour) {
    struct Case {
        double mph;
        double course;
    };
    // The course of a slower fix is noise: the one before stays.
    for (const Case& c : std::vector<Case>{{1.9, 10.0}, {2.0, 200.0}, {2.5, 200.0}}) {
        Fix().quality.fixKind = kFix3D;
        // Each row starts from course 10, so reading 10 afterwards means that the sentence's 200.0
        // was ignored.
        Fix().position.course = 10.0;
        char knots[32];
        // Knots written to enough places that the product lands on the right side of 2.0 mph.
        std::snprintf(knots, sizeof knots, "%.9f", c.mph / kMph + 1e-9);
        Parse(Line(std::string("GPRMC,123519,A,4807.038,N,01131.000,E,") + knots + ",200.0,230394,,"));
        EXPECT_EQ(Fix().position.course, c.course) << c.mph;
    }
    Fix().position.course = 10.0;
    // Fast enough for a course, but the field is empty: the old value stays and is not replaced by
    // 0.
    Parse(Line("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,,230394,,"));
    EXPECT_EQ(Fix().position.course, 10.0);
}

TEST_F(NmeaParserTest, UnknownHemispheresInRmcBecomeNorthAndWestButGgaKeepsThem) {
    Fix().quality.fixKind = kFix3D;
    Parse(Line("GPRMC,123519,A,4807.038,X,01131.000,X,022.4,084.4,230394,,"));
    EXPECT_EQ(Fix().position.latHemisphere, 'N');
    EXPECT_EQ(Fix().position.lonHemisphere, 'W');
    // The longitude's letter is missing altogether here and is stored as a space, while the X is
    // kept as sent.
    Parse(Line("GPGGA,123519,4807.038,X,01131.000,,1,08,0.9,545.4,M,46.9,M,,"));
    EXPECT_EQ(Fix().position.latHemisphere, 'X');
    EXPECT_EQ(Fix().position.lonHemisphere, ' ');
}

TEST_F(NmeaParserTest, GgaGivesFixKindAltitudeAndAfterSixTheQualityFlag) {
    const std::string gga = Line("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    for (int i = 1; i <= 7; ++i) {
        ASSERT_EQ(Parse(gga), 1);
        // The first six GGA sentences pass without the quality flag and the seventh raises it.
        EXPECT_EQ((m_target.epochFlags & GPSFIX_QUALITY) != 0, i == 7) << i;
    }
    EXPECT_EQ(Fix().quality.fixKind, kFix3D);
    // The altitude is the sum of the two height fields, 545.4 + 46.9 = 592.3, not the first one
    // alone.
    EXPECT_DOUBLE_EQ(Fix().position.altitude, 545.4 + 46.9);
    EXPECT_EQ(m_parser->PositionCounter(), 7);
    Parse(Line("GPGSA,A,3,,,,,,,,,,,,,1.8,1.0,1.5"));
    // A GSA sets the count of GGA sentences back to 0.
    EXPECT_EQ(m_parser->GgaCounter(), 0);
    // Quality 0 clears the position and the fix kind.
    ASSERT_EQ(Parse(Line("GPGGA,123520,4807.038,N,01131.000,E,0,00,,,M,,M,,")), 1);
    EXPECT_EQ(Fix().quality.fixKind, kFixNone);
    EXPECT_EQ(Fix().position.latitude, 0.0);
    // Cleared means the zero byte, unlike the space that an empty letter field leaves.
    EXPECT_EQ(Fix().position.latHemisphere, 0);
}

TEST_F(NmeaParserTest, GsaFullAndShortForms) {
    ASSERT_EQ(Parse(Line("GPGSA,A,3,,,,,,,,,,,,,1.8,1.0,1.5")), 1);
    GpsQuality q = Fix().quality;
    EXPECT_EQ(q.fixKind, kFix3D);
    // The count comes from the satellite fields, all empty here, so a 3D fix with 0 satellites
    // used is possible.
    EXPECT_EQ(q.satellitesUsed, 0);
    EXPECT_DOUBLE_EQ(q.pdop, 1.8);
    EXPECT_DOUBLE_EQ(q.hdop, 1.0);
    EXPECT_DOUBLE_EQ(q.vdop, 1.5);
    // Satellites 04, 05, 09, 12 and 24 are counted; the gaps between them do not end the count.
    ASSERT_EQ(Parse(Line("GPGSA,A,2,04,05,,09,12,,,24,,,,,2.5,1.3,2.1")), 1);
    EXPECT_EQ(Fix().quality.fixKind, kFix2D);
    EXPECT_EQ(Fix().quality.satellitesUsed, 5);
    // The short form keeps PDOP, counts no satellites and has no HDOP or VDOP.
    ASSERT_EQ(Parse(Line("GPGSA,A,3,04,05,06,07")), 1);
    EXPECT_EQ(Fix().quality.satellitesUsed, 0);
    // 2.5 is left over from the sentence before, as the short form carries no PDOP of its own.
    EXPECT_DOUBLE_EQ(Fix().quality.pdop, 2.5);
    EXPECT_EQ(Fix().quality.hdop, 0.0);
    ASSERT_EQ(Parse(Line("GPGSA,A,1,,,,,,,,,,,,,,,")), 1);
    EXPECT_EQ(Fix().quality.fixKind, kFixNone);
}

TEST_F(NmeaParserTest, ThreeGsvMessagesHoldTwelveOfThirteenSatellites) {
    const std::vector<std::string> sequence = {
        "GPGSV,4,1,13,01,40,083,46,02,17,308,41,03,07,344,39,04,22,228,45",
        "GPGSV,4,2,13,05,40,083,46,06,17,308,41,07,07,344,39,08,22,228,45",
        // With 13 in view, message 3 is full and carries all 20 fields.
        "GPGSV,4,3,13,09,40,083,46,10,17,308,41,11,07,344,39,12,22,228,45",
        "GPGSV,4,4,13,13,09,301,24",
    };
    // Each message brings four satellites, so three fill the twelve slots and the fourth has
    // nowhere to go: it returns 0.
    for (size_t i = 0; i < sequence.size(); ++i)
        EXPECT_EQ(Parse(Line(sequence[i])), i < 3 ? 1 : 0) << i;
    for (int i = 0; i < kSatelliteSlots; ++i)
        EXPECT_EQ(Fix().satellites[i].prn, i + 1) << i;
    EXPECT_EQ(Fix().satellites[11].elevation, 22);
    EXPECT_EQ(Fix().satellites[11].azimuth, 228);
    EXPECT_EQ(Fix().satellites[11].snr, 45);
    // With 11 in view message 3 holds three satellites, so its check digits stand in field 16: a
    // message cut after its first satellite fails.
    EXPECT_EQ(Parse(Line("GPGSV,3,3,11,09,40,083,46,10,17,308,41,11,07,344,39")), 1);
    // One satellite puts the check digits in field 8, so nothing stands in field 16, where they
    // are required.
    EXPECT_EQ(Parse(Line("GPGSV,3,3,11,09,40,083,46")), 0);
}

TEST_F(NmeaParserTest, ChannelSentenceAnnotatesTheTableAndRebuildsItWithoutGsv) {
    std::string pairs;
    // Twelve pairs of satellite number and status: 21, 22 and 23 come first, then nine zeros, each
    // with status 7.
    for (int i = 1; i <= 12; ++i)
        pairs += "," + std::to_string(i <= 3 ? 20 + i : 0) + ",7";
    const std::string zch = Line("PSRFZCH" + pairs);
    // The first one builds the table from its satellite numbers.
    ASSERT_EQ(Parse(zch), 1);
    // The source flag is masked out because the first sentence into a fresh record raises it as
    // well.
    EXPECT_EQ(m_target.epochFlags & ~GPSFIX_SOURCE, GPSFIX_SATELLITES | GPSFIX_CHANNELS);
    EXPECT_EQ(Fix().satellites[0].prn, 21);
    EXPECT_EQ(Fix().satellites[2].channelStatus, 7);
    EXPECT_EQ(Fix().satellites[3].prn, 0);
    // A completed GSV sequence: the table is the GSV's; channel sentences only annotate it.
    Parse(Line("GPGSV,1,1,02,22,40,083,46,40,17,308,41"));
    for (int i = 0; i < 5; ++i) {
        Parse(zch);
        EXPECT_EQ(Fix().satellites[1].prn, 40) << i;
        // Slot 0 holds satellite 22, so the status was matched by satellite number and not by
        // place in the sentence.
        EXPECT_EQ(Fix().satellites[0].channelStatus, 7) << i;
    }
    // Five channel sentences without a GSV sequence: rebuilt from the channel sentence.
    Parse(zch);
    EXPECT_EQ(Fix().satellites[1].prn, 22);
    // The GSV had given this slot a signal of 41; the rebuild does not keep it.
    EXPECT_EQ(Fix().satellites[1].snr, 0);
}

// A datagram socket on its own loopback address: the echo goes to it and not to the echo socket,
// which is bound to the same port on every address.
class EchoPeer {
public:
    EchoPeer() {
        m_socket = socket(AF_INET, SOCK_DGRAM, 0);
        int on = 1;
        // Must come before bind: sharing a port with the echo socket depends on this option being
        // set by then.
        setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, kAddress, &local.sin_addr);
        // The port is still 0 here, which lets the system pick a free one; getsockname then tells
        // which.
        bind(m_socket, reinterpret_cast<sockaddr*>(&local), sizeof local);
        socklen_t size = sizeof local;
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&local), &size);
        m_port = ntohs(local.sin_port);
    }
    ~EchoPeer() { close(m_socket); }
    int Port() const { return m_port; }
    std::string Receive() {
        pollfd p{m_socket, POLLIN, 0};
        // Waits at most ten seconds, so an echo that never comes fails the comparison and does not
        // hang the test.
        if (poll(&p, 1, 10000) != 1) return "<nothing>";
        char buffer[512];
        ssize_t n = recv(m_socket, buffer, sizeof buffer, 0);
        return std::string(buffer, n > 0 ? size_t(n) : 0);
    }
    static constexpr const char* kAddress = "127.0.0.2";

private:
    int m_socket = -1;
    int m_port = 0;
};

TEST_F(NmeaParserTest, EchoSendsEverySentenceOfSixBytesOrMoreBeforeAnyCheck) {
    EchoPeer peer;
    // The settings are written before the new parser is made, as the one from the fixture was
    // built without them.
    SetInt("GPS", "NMEAEcho", 1);
    SetInt("GPS", "NMEAEchoPort", peer.Port());
    SetText("GPS", "NMEAEchoAddress", EchoPeer::kAddress);
    // Destroying a parser closes the process's echo socket: the old one goes first.
    m_parser.reset();
    m_parser = std::make_unique<NmeaParser>(m_target);
    ASSERT_NE(NmeaParser::EchoSocket(), -1);
    EXPECT_EQ(Parse("$GPRM"), 0);
    // Refused as a sentence, yet long enough to be echoed.
    EXPECT_EQ(Parse("$GPRMC"), 0);
    const std::string gga = Line("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    EXPECT_EQ(Parse(gga), 1);
    // The five-byte line never went out: the first datagram is the six-byte one.
    EXPECT_EQ(peer.Receive(), "$GPRMC");
    EXPECT_EQ(peer.Receive(), gga);
    m_parser.reset();
    EXPECT_EQ(NmeaParser::EchoSocket(), -1);
}

TEST_F(NmeaParserTest, EchoWithAnAddressThatDoesNotParseIsOff) {
    SetInt("GPS", "NMEAEcho", 1);
    SetInt("GPS", "NMEAEchoPort", 10110);
    SetText("GPS", "NMEAEchoAddress", "not an address");
    m_parser.reset();
    m_parser = std::make_unique<NmeaParser>(m_target);
    EXPECT_EQ(NmeaParser::EchoSocket(), -1);
    // Parsing goes on as usual when the echo cannot be set up.
    EXPECT_EQ(Parse(Line("GPGSA,A,3,,,,,,,,,,,,,1.8,1.0,1.5")), 1);
}

} // namespace

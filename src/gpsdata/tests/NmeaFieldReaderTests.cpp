/*
 * Checks how an NMEA sentence is split into numbered fields, how numbers are read from field text
 * and how check digits are tested. A reader is built over a buffer with an explicit length;
 * GetField(index) returns the field's length and leaves its text for Field(), so Field() speaks
 * for the latest GetField call. The two number parsers work on bare text and need no reader.
 */
#include "gpsdata/NmeaFieldReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "GpsTestSupport.h"

namespace {

using gpstest::Checked;

TEST(NmeaFieldReaderTest, FieldsAreSplitAtCommasAndTheStar) {
    const std::string s = "$GPGSA,A,3,,,1.8*3C\r\n";
    NmeaFieldReader r(s.c_str(), int32_t(s.size()));
    struct Case {
        int32_t index;
        const char* text;
    };
    // The star also separates, so the last data field keeps "*3C" and the digits are one more field.
    for (const Case& c :
         std::vector<Case>{{0, "GPGSA"}, {1, "A"}, {2, "3"}, {3, ""}, {5, "1.8*3C"}, {6, "3C"}, {7, ""}}) {
        EXPECT_EQ(r.GetField(c.index), int32_t(std::strlen(c.text))) << c.index;
        EXPECT_STREQ(r.Field(), c.text) << c.index;
    }
    // The field's text is "1.8*3C"; reading stops at the star, so the check digits do not disturb
    // the value.
    EXPECT_EQ(r.GetDouble(5), 1.8);
    EXPECT_EQ(r.GetField(-1), 0);
}

TEST(NmeaFieldReaderTest, NeverReadsPastTheLengthOrAZero) {
    // The bytes after the length are not the sentence's, and a zero byte ends it early.
    const char text[] = "$GPRMC,12,34,56";
    // Eleven bytes end inside field 2: "$GPRMC," takes 7, "12," takes 3, and one is left for the
    // "3".
    NmeaFieldReader cut(text, 11);
    EXPECT_EQ(cut.GetField(1), 2);
    EXPECT_EQ(cut.GetField(2), 1);
    EXPECT_STREQ(cut.Field(), "3");
    EXPECT_EQ(cut.GetField(3), 0);
    const char zero[] = "$GPRMC,12\0,34";
    // Subtracting 1 drops only the literal's own terminator, so the length still spans the inner
    // zero and the "34" behind it.
    NmeaFieldReader early(zero, int32_t(sizeof zero - 1));
    EXPECT_EQ(early.GetField(2), 0);
}

TEST(NmeaFieldReaderTest, LongFieldsAreCutAt127Bytes) {
    // The X behind the digits shows that the cut shortens only the text handed out: field 2 is
    // still found at its comma.
    const std::string s = "$GPTXT," + std::string(300, '7') + ",X";
    NmeaFieldReader r(s.c_str(), int32_t(s.size()));
    EXPECT_EQ(r.GetField(1), 127);
    EXPECT_EQ(std::string(r.Field()), std::string(127, '7'));
    EXPECT_STREQ((r.GetField(2), r.Field()), "X");
}

TEST(NmeaFieldReaderTest, NumbersAreReadInPlainDecimalOnly) {
    struct Case {
        const char* text;
        double value;
        int32_t integer;
    };
    // "1e999" separates the two parsers: as a double it overflows and gives 0, while the integer
    // stops at the "e" and gives 1. Integers beyond 32 bits stick at the nearer limit.
    for (const Case& c : std::vector<Case>{{"4807.038", 4807.038, 4807},
                                           {"-12.5e1", -125.0, -12},
                                           {"+7", 7.0, 7},
                                           {"45*7A", 45.0, 45},
                                           {"inf", 0.0, 0},
                                           {"nan", 0.0, 0},
                                           {"0x10", 0.0, 0},
                                           {".", 0.0, 0},
                                           {"99999999999", 99999999999.0, 2147483647},
                                           {"-99999999999", -99999999999.0, -2147483647 - 1},
                                           {"1e999", 0.0, 1}}) {
        EXPECT_EQ(NmeaParseDouble(c.text), c.value) << c.text;
        EXPECT_EQ(NmeaParseInt(c.text), c.integer) << c.text;
    }
}

TEST(NmeaFieldReaderTest, ChecksumOfPublishedSentences) {
    // Sentences and check digits from Dale DePriest's "NMEA data" reference.
    for (const char* s : {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n",
                          "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n"}) {
        NmeaFieldReader r(s, int32_t(std::strlen(s)));
        EXPECT_EQ(r.VerifyChecksum(1), 1) << s;
        // A field beyond the check digits is required: the sentence counts as too short.
        EXPECT_EQ(r.VerifyChecksum(30), 0) << s;
    }
    // The first sentence above with its last check digit raised from 7 to 8.
    const std::string wrong = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*48";
    EXPECT_EQ(NmeaFieldReader(wrong.c_str(), int32_t(wrong.size())).VerifyChecksum(1), 0);
}

TEST(NmeaFieldReaderTest, WithoutAStarOnlyAnExclusiveOrOfZeroPasses) {
    // "GPX,GPX," repeats every character twice, so its exclusive-or is 0.
    const std::string zero = "$GPX,GPX,";
    // X and Y differ in one bit, so the exclusive-or here is 1.
    const std::string other = "$GPX,GPY,";
    EXPECT_EQ(NmeaFieldReader(zero.c_str(), int32_t(zero.size())).VerifyChecksum(1), 1);
    EXPECT_EQ(NmeaFieldReader(other.c_str(), int32_t(other.size())).VerifyChecksum(1), 0);
    const std::string checked = Checked("GPX,GPY,");
    EXPECT_EQ(NmeaFieldReader(checked.c_str(), int32_t(checked.size())).VerifyChecksum(1), 1);
}

} // namespace

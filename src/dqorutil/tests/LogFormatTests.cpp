#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dqorutil/LogRecord.h"
#include "dqorutil/LogRing.h"
#include "dqorutil/LogSink.h"

namespace {

LogRecord MakeRecord(uint32_t level, const char* category, const char* message, const char* sourceFile,
                     int32_t line) {
    LogRecord r;
    std::memset(&r, 0, sizeof(r));
    r.entry.category = 8;
    r.entry.level = level;
    r.entry.line = line;
    r.entry.tick = 123456;
    r.entry.sinceLast = 17;
    const uint16_t time[8] = {2024, 3, 4, 7, 9, 5, 3, 42}; // Thursday 7 March 2024 09:05:03.042
    std::memcpy(r.entry.time, time, sizeof(time));
    for (const char* text : {message, category, LogLevelName(level), sourceFile})
        if (!r.PackText(text)) break;
    r.ReadTexts();
    return r;
}

std::string Line(const LogRecord& r) {
    char line[kLogLineBytes];
    uint32_t n = FormatLogLine(r, line);
    EXPECT_EQ(n, std::strlen(line));
    return line;
}

} // namespace

TEST(LogLine, GoldenLineForEachLevel) {
    const std::string head = "03/07/2024 09:05:03.042      123456         17 [ui]          ";
    struct Case {
        uint32_t level;
        const char* levelField; // padded to its column, with the blank after it
        bool brief;
    } cases[] = {
        {0, "<OVERFLOW>    ", false}, {1, "<STATUS>      ", false},  {2, "<ERROR>       ", false},
        {3, "<WARNING>     ", false}, {4, "<BRIEF>       ", true},   {5, "<INFO>        ", false},
        {6, "<UNKNOWN>     ", false}, {99, "<UNKNOWN>     ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        std::string expected =
            head + c.levelField + "\"Route ready\"" + (c.brief ? "\r\n" : " (@ Main.cpp:88)\r\n");
        EXPECT_EQ(Line(MakeRecord(c.level, "ui", "Route ready", "src\\app\\Main.cpp", 88)), expected);
    }
}

TEST(LogLine, NamesAreCutAndTheSourceFileShowsItsLastComponent) {
    EXPECT_EQ(Line(MakeRecord(5, "navigation-engine", "x", "src/guidance/Turns.cpp", 7)),
              "03/07/2024 09:05:03.042      123456         17 [navigation]  <INFO>        \"x\" (@ "
              "Turns.cpp:7)\r\n");
    EXPECT_EQ(
        Line(MakeRecord(2, "ui", "no file", nullptr, 0)),
        "03/07/2024 09:05:03.042      123456         17 [ui]          <ERROR>       \"no file\" (@ :0)\r\n");
}

TEST(LogLine, AMessageThatTakesTheTextAreaLeavesTheOtherFieldsEmpty) {
    std::string message(505, 'm');
    LogRecord r = MakeRecord(5, "language", message.c_str(), "Main.cpp", 3);
    EXPECT_EQ(r.entry.textLength, 506u);
    EXPECT_STREQ(r.Text(kTextCategory), "");
    EXPECT_STREQ(r.Text(kTextLevel), "");
    EXPECT_EQ(Line(r), "03/07/2024 09:05:03.042      123456         17 []            <>            \"" +
                           message + "\" (@ :3)\r\n");

    std::string tooLong(512, 'z');
    LogRecord none = MakeRecord(5, "ui", tooLong.c_str(), "Main.cpp", 3);
    EXPECT_EQ(none.entry.textLength, 0u) << "a message of 512 bytes leaves no texts at all";
    EXPECT_EQ(none.EntrySize(), 52u);
}

TEST(LogLine, ALineLongerThanTheBufferIsCutWithoutItsLineEnd) {
    LogRecord r = MakeRecord(5, "ui", "x", "Main.cpp", 3);
    std::string message(1000, 'b');
    r.textPtrs[kTextMessage] = message.c_str();
    char line[kLogLineBytes];
    EXPECT_EQ(FormatLogLine(r, line), kLogLineBytes - 1);
    EXPECT_EQ(std::string(line).back(), 'b');
}

namespace {

// A ring of 64 bytes (63 usable) with a prepared notice of 8 bytes.
class SmallRing {
public:
    SmallRing() : ring(storage, sizeof(storage), notice, sizeof(notice)) {
        std::memset(notice, 'N', sizeof(notice));
    }
    bool Put(char c, uint32_t n) {
        uint8_t bytes[64];
        std::memset(bytes, c, n);
        return ring.Write(bytes, n);
    }
    std::string Next() {
        uint8_t out[64];
        uint32_t n = ring.Take(out, sizeof(out));
        return std::string(reinterpret_cast<char*>(out), n);
    }
    uint8_t storage[64];
    uint8_t notice[8];
    LogRing ring;
};

} // namespace

TEST(LogRing, TheMarkerComesOutAsTheNoticeWhereItWasQueued) {
    SmallRing r;
    ASSERT_TRUE(r.Put('a', 30));
    ASSERT_TRUE(r.Put('b', 30));
    EXPECT_FALSE(r.Put('c', 10)) << "63 usable bytes";
    EXPECT_EQ(r.Next(), std::string(30, 'a'));
    ASSERT_TRUE(r.Put('c', 20)); // wraps around the end
    ASSERT_TRUE(r.ring.PushMarker());
    EXPECT_EQ(r.ring.SizeCapacity(), LogRing::kInitialSizeSlots + 1);
    r.ring.overflowed = true;
    ASSERT_TRUE(r.Put('d', 10));
    EXPECT_EQ(r.Next(), std::string(30, 'b'));
    EXPECT_FALSE(r.ring.overflowed) << "every take clears it";
    EXPECT_EQ(r.Next(), std::string(20, 'c'));
    EXPECT_EQ(r.Next(), std::string(8, 'N'));
    EXPECT_EQ(r.ring.SizeCapacity(), LogRing::kInitialSizeSlots) << "the marker's slot is gone again";
    EXPECT_EQ(r.Next(), std::string(10, 'd'));
    EXPECT_EQ(r.Next(), "");
    EXPECT_TRUE(r.ring.IsEmpty());
}

// Markers inserted while the size ring has wrapped must keep every queued size in its place.
TEST(LogRing, MarkersInAWrappedSizeRingKeepTheOrder) {
    uint8_t storage[4096];
    uint8_t notice[4] = {'N', 'N', 'N', 'N'};
    LogRing ring(storage, sizeof(storage), notice, sizeof(notice));
    uint8_t one = 0;
    // Move the size ring's positions near its end.
    for (uint32_t i = 0; i < LogRing::kInitialSizeSlots - 3; ++i) {
        ASSERT_TRUE(ring.Write(&one, 1));
        ring.Take(&one, 1);
    }
    std::string expected, got;
    for (int i = 0; i < 8; ++i) {
        uint8_t value = uint8_t('a' + i);
        ASSERT_TRUE(ring.Write(&value, 1));
        expected += char(value);
        if (i % 3 == 1) {
            ASSERT_TRUE(ring.PushMarker());
            expected += 'N';
        }
    }
    uint8_t out[8];
    for (uint32_t n; (n = ring.Take(out, sizeof(out))) != 0;)
        got += (n == 4) ? 'N' : char(out[0]);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(ring.SizeCapacity(), LogRing::kInitialSizeSlots);
}

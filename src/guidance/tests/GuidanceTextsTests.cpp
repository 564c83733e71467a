/*
 * Checks the guidance texts a driver reads or hears: distances, clock times, durations,
 * speed-limit warnings and spoken sentences. Most tests walk a table of cases, writing into a
 * caller-owned buffer of stated capacity and comparing the whole string, so rounding, trailing
 * spaces and truncation all count. Distance text is built in two calls on one buffer, the number
 * first and the unit word after it. Speed and speech cases depend on user settings that are
 * written just before each check, and the speech and clock tests also install callback hooks that
 * the fixture clears afterwards.
 */
#include <gtest/gtest.h>

#include <string>

#include "TextsFixture.h"
#include "guidance/GuidanceTexts.h"
#include "guidance/SpeedWarning.h"
#include "guidance/SpokenText.h"
#include "guidance/TextBuffer.h"

using namespace guidancetest;

namespace {

class GuidanceTextsTest : public GuidanceTextsFixture {
protected:
    // The hooks are installed through free functions, not held by the fixture object, so they are
    // cleared here to keep one test's converter or time format from answering in the next.
    void TearDown() override {
        Guidance_SetSpokenPrefixConverter(nullptr);
        Guidance_SetTimeFormatQuery(nullptr);
        GuidanceTextsFixture::TearDown();
    }

    // Runs the in-place normalizer on a zero-filled copy of the input and returns the text up to
    // the first terminator. At most capacity - 1 characters are copied, so the normalizer always
    // receives terminated text; capacity must be at least 1.
    static std::u16string Spoken(const std::u16string& input, int32_t capacity = 256) {
        std::u16string buffer(size_t(capacity), u'\0');
        std::copy(input.begin(), input.begin() + std::min<size_t>(input.size(), size_t(capacity - 1)),
                  buffer.begin());
        NormalizeSpokenText(buffer.data(), capacity);
        return std::u16string(buffer.c_str());
    }

};

// One distance to format. With units 0 the distance is in miles and with 1 in kilometers, while
// speed stays in miles per hour for both.
struct DistanceCase {
    const char* name;
    int32_t units;
    double distance;
    double speed;
    DistanceStyle style;
    const char16_t* number;
    const char16_t* word;
};

TEST_F(GuidanceTextsTest, DistancesSwitchUnitsRoundAndTakeTheirWords) {
    const DistanceStyle plain{};
    const DistanceStyle walker{false, true};
    const DistanceStyle yards{true, false};
    // The second row traces the speed correction: one second at 60 mph is 60/3600 = 0.0167 mi,
    // which leaves 0.0833 mi or 440 ft, and the nearest 50 is 450. In the yards row 0.5 mi is 880
    // yd, read as 900, whereas 0.6 mi is 1056 yd and so stays in miles.
    const DistanceCase cases[] = {
        {"0.09 mi is 475 ft, nearest 50", 0, 0.09, 0.0, plain, u"500", u"feet"},
        {"one second at 60 mph is taken off", 0, 0.1, 60.0, plain, u"450", u"feet"},
        {"just below 1 km reads 1.0 kilometer", 1, 0.96, 0.0, plain, u"1.0", u"kilometer"},
        {"1.2 km", 1, 1.2, 0.0, plain, u"1.2", u"kilometers"},
        {"one mile", 0, 1.0, 0.0, plain, u"1.0", u"mile"},
        {"above 99.95 no decimals", 0, 100.0, 0.0, plain, u"100", u"miles"},
        {"99.9 keeps its decimal", 0, 99.9, 0.0, plain, u"99.9", u"miles"},
        {"thousands are grouped", 0, 1250.0, 0.0, plain, u"1,250", u"miles"},
        {"a walker's 4 m", 1, 0.004, 0.0, walker, u"4", u"meters"},
        {"a walker's half metre", 1, 0.0005, 0.0, walker, u"<1", u"meters"},
        {"20 m round to nothing", 1, 0.020, 0.0, plain, u"<50", u"meters"},
        {"30 m round up to 50", 1, 0.030, 0.0, plain, u"50", u"meters"},
        {"yards in the EU region", 0, 0.5, 0.0, yards, u"900", u"yards"},
        {"beyond 975 yd miles again", 0, 0.6, 0.0, yards, u"0.6", u"miles"},
        {"the switch to feet is below 0.095", 0, 0.095, 0.0, plain, u"0.1", u"miles"},
    };
    for (const DistanceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The old content shows that the number replaces what the buffer held instead of being
        // added to it.
        char16_t text[64] = u"old";
        FormatDistanceNumber(text, 64, c.units, c.distance, c.speed, nullptr, &c.style);
        EXPECT_EQ(std::u16string(text), std::u16string(c.number));
        // This call appends the word to the number already in the buffer, so it must follow
        // FormatDistanceNumber and get the same distance, speed and style, or number and unit
        // could disagree.
        FormatDistanceWithUnit(text, 64, c.units, c.distance, c.speed, false, &c.style);
        EXPECT_EQ(std::u16string(text), std::u16string(c.number) + u" " + c.word);
    }
}

TEST_F(GuidanceTextsTest, DistanceTextsStayInTheirBuffersAndTakeTheCallersSeparator) {
    const DistanceStyle plain{};
    char16_t text[64];
    FormatDistanceNumber(text, 64, 1, 12.34, 0.0, u"#", &plain);
    EXPECT_EQ(std::u16string(text), u"12#3");
    FormatDistanceWithUnit(text, 64, 1, 12.34, 0.0, true, &plain);
    EXPECT_EQ(std::u16string(text), u"12#3 km");

    // An empty buffer gets the word alone; a full one keeps its terminator.
    text[0] = 0;
    // 0.02 mi would read as about 100 ft, yet only the unit appears: the distance given here
    // selects the word and no number is written.
    FormatDistanceWithUnit(text, 64, 0, 0.02, 0.0, true, &plain);
    EXPECT_EQ(std::u16string(text), u"ft");
    char16_t small[6] = {u'x', u'x', u'x', u'x', u'x', u'x'};
    // "1,250" takes five characters and the terminator the sixth, so the word appended next finds
    // no room.
    FormatDistanceNumber(small, 6, 0, 1250.0, 0.0, nullptr, &plain);
    EXPECT_EQ(small[5], 0);
    FormatDistanceWithUnit(small, 6, 0, 1250.0, 0.0, false, &plain);
    EXPECT_EQ(small[5], 0);
    EXPECT_LE(std::u16string(small).size(), 5u);

    // A negative distance comes back unchanged, without the one-second correction.
    EXPECT_EQ(AdjustDistanceForSpeed(0, -1.0, 60.0), -1.0);
    // 3600 mph covers one mile in a second, which is 1.609344 km. The result is below zero and is
    // not clamped.
    EXPECT_DOUBLE_EQ(AdjustDistanceForSpeed(1, 1.0, 3600.0), 1.0 - 1.609344);
}

TEST_F(GuidanceTextsTest, ClockAndDurationTexts) {
    struct ClockCase {
        int32_t hour, minute;
        const char* scheduled;
        const char* twelve;
        const char* twentyFour;
    };
    // Hour 24 is accepted: it reads as midnight on the twelve-hour clock but stays "24:00" on the
    // other, where hours have no leading zero.
    const ClockCase clocks[] = {
        {0, 5, "12:05 AM", "12:05 AM", "0:05"},
        {12, 5, "12:05 PM", "12:05 PM", "12:05"},
        {12, 30, "12:30 PM", "12:30 PM", "12:30"},
        {13, 30, "1:30 PM", "1:30 PM", "13:30"},
        {23, 5, "11:05 PM", "11:05 PM", "23:05"},
        {24, 0, "12:00 AM", "12:00 AM", "24:00"},
    };
    for (const ClockCase& c : clocks) {
        SCOPED_TRACE(c.scheduled);
        char out[32];
        FormatScheduledClock(c.hour, c.minute, out, 32);
        EXPECT_STREQ(out, c.scheduled);
        FormatArrivalClock(c.hour, c.minute, true, out, 32);
        EXPECT_STREQ(out, c.twelve);
        FormatArrivalClock(c.hour, c.minute, false, out, 32);
        EXPECT_STREQ(out, c.twentyFour);
    }

    struct DurationCase {
        int32_t hours, minutes;
        const char* text;
    };
    // Zero minutes are dropped once there are hours, leaving a trailing space, but zero hours are
    // kept after a day, and an empty duration still reads "0 min".
    const DurationCase durations[] = {
        {26, 0, "1 d 2 hr "},
        {24, 7, "1 d 0 hr 7 min"},
        {2, 0, "2 hr "},
        {0, 0, "0 min"},
        {0, 59, "59 min"},
    };
    for (const DurationCase& c : durations) {
        char out[128];
        FormatArrivalDuration(c.hours, c.minutes, out, 128);
        EXPECT_STREQ(out, c.text);
    }
    char tiny[4];
    FormatArrivalDuration(26, 5, tiny, 4);
    EXPECT_EQ(std::strlen(tiny), 3u);

    const struct {
        double ahead;
        int32_t hours, minutes;
    } splits[] = {{1.5, 1, 30}, {0.99, 0, 59}, {0.0, 0, 0}, {25.999, 26, 0}};
    // Minutes are rounded and carried: 0.999 of an hour is 59.94 minutes, which becomes 60, so
    // 25.999 gives 26 hours and 0 minutes. 0.99 is 59.4 minutes and stays at 59.
    for (const auto& c : splits) {
        int32_t h = -1;
        int32_t m = -1;
        SplitTimeAhead(c.ahead, &h, &m);
        EXPECT_EQ(h, c.hours) << c.ahead;
        EXPECT_EQ(m, c.minutes) << c.ahead;
    }

    EXPECT_FALSE(Guidance_UsesTwelveHourClock());
    // The answer changes with the format the hook supplies, here one with "h" and "tt"; with no
    // hook set the clock counts as twenty-four-hour.
    Guidance_SetTimeFormatQuery([](char16_t* out, int32_t size) -> int32_t {
        guidancetext::CopyText(out, size, u"h:mm tt");
        return 1;
    });
    EXPECT_TRUE(Guidance_UsesTwelveHourClock());
}

TEST_F(GuidanceTextsTest, SpeedingNeedsAKnownLimitWarningsAndTheThresholdPassed) {
    struct SpeedCase {
        const char* name;
        int32_t display;
        int32_t speed, limit;
        int speeding, shown, warning;
    };
    // Speeding needs the speed to be strictly above limit plus threshold: with 50 and 10, 60 is
    // still allowed and 61 is not. Display values 2 and 3 warn, 1 and 2 show the limit, and 0 does
    // neither.
    const SpeedCase cases[] = {
        {"the default threshold is not passed at 60", 3, 60, 50, 0, 0, 1},
        {"61 passes it", 3, 61, 50, 1, 0, 1},
        {"no limit known", 3, 200, 0, 0, 0, 1},
        {"shown only: never warns", 1, 200, 50, 0, 1, 0},
        {"shown and warned", 2, 61, 50, 1, 1, 1},
        {"none", 0, 200, 50, 0, 0, 0},
    };
    for (const SpeedCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUser("Speed Warnings", "DisplaySpeedLimit", c.display);
        EXPECT_EQ(SpeedWarning_IsSpeeding(c.speed, c.limit), c.speeding);
        EXPECT_EQ(SpeedWarning_IsLimitShown(), c.shown);
        EXPECT_EQ(SpeedWarning_IsWarningOn(), c.warning);
    }
    EXPECT_EQ(SpeedWarning_GetThreshold(), 10);
    EXPECT_EQ(SpeedWarning_IsSoundOn(), 1);
    SetUser("Speed Warnings", "EnableWarningSound", 0);
    EXPECT_EQ(SpeedWarning_IsSoundOn(), 0);
}

// A region conversion that speaks "CA" and records what it was asked.
std::u16string g_asked;
int32_t RecordingConverter(const char16_t* prefix, char16_t* out, int32_t size) {
    g_asked += prefix;
    g_asked += u";";
    // Returning 0 declines the prefix: the letters are then spoken as they are, with the hyphen
    // turned into a space.
    if (std::u16string(prefix) != u"CA") return 0;
    guidancetext::CopyText(out, size, u"California");
    return 1;
}

TEST_F(GuidanceTextsTest, SpokenTextDropsMarkersAndBracketsAndSpeaksPrefixes) {
    struct SpokenCase {
        const char* name;
        bool verbose;
        const char16_t* input;
        const char16_t* spoken;
    };
    const SpokenCase cases[] = {
        {"brackets go", false, u"Take exit (toll road) toward X", u"Take exit toward X."},
        {"verbose keeps them", true, u"Take exit (toll road) toward X", u"Take exit (toll road) toward X."},
        {"no look-up after a letter, the space before a marker stays", false, u"Continue on I-95 (Start toll)",
         u"Continue on I 95 ."},
        {"the marker goes even when verbose", true, u"Continue on I-95 (End toll)", u"Continue on I 95 ."},
        {"a converted prefix", false, u"CA-1 North", u"California 1 North."},
        {"a prefix after a space", false, u"Take CA-1 North", u"Take California 1 North."},
        {"a prefix the tables do not know", false, u"NV-1 North", u"NV 1 North."},
        {"lower case is no prefix", false, u"ca-1", u"ca 1."},
        {"a hyphen at either end", false, u"-A7-", u"A7 ."},
        {"the spoken part after a tab", false, u"Turn left\tTurn left onto the ramp", u"Turn left onto the ramp."},
        {"a tab with nothing after it", false, u"\tTurn left\t", u"Turn left."},
        {"spaces and a final period", false, u"  Turn  right.", u"Turn right."},
        {"an unclosed bracket runs to the end", false, u"Go (north", u"Go."},
        {"nested brackets end at the first close", false, u"Go (a (b) c) now", u"Go c) now."},
        {"empty stays empty", false, u"", u""},
    };
    Guidance_SetSpokenPrefixConverter(RecordingConverter);
    // The record is global and other tests using this converter add to it, so it must start empty
    // for the exact comparison at the end.
    g_asked.clear();
    for (const SpokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUser("Speech", "VerboseSpeech", c.verbose ? 1 : 0);
        EXPECT_EQ(Spoken(c.input), std::u16string(c.spoken));
    }
    // Only the two capitals before a hyphen that a digit follows, at the start or after a space.
    EXPECT_EQ(g_asked, u"CA;CA;NV;");
}

TEST_F(GuidanceTextsTest, SpokenTextStaysInItsCapacity) {
    // A full buffer takes the period in place of its last character.
    EXPECT_EQ(Spoken(u"Turn right", 11), u"Turn righ.");
    EXPECT_EQ(Spoken(u"Turn right", 12), u"Turn right.");
    // A prefix converted to a long text is cut, not written past the buffer.
    Guidance_SetSpokenPrefixConverter(RecordingConverter);
    // Seven characters fit beside the terminator: the converted name is cut to "Califor", then the
    // period takes the place of the "r".
    EXPECT_EQ(Spoken(u"CA-1 North", 8), u"Califo.");
    // With room for the terminator alone, the text becomes empty and no period is added.
    char16_t one[1] = {u'x'};
    NormalizeSpokenText(one, 1);
    EXPECT_EQ(one[0], 0);
    NormalizeSpokenText(nullptr, 10);
}

TEST_F(GuidanceTextsTest, TheEnGbExitWordIsSpokenAsJunction) {
    // UK English's exit word ("Exit", the text of "RoadExit") is said as "Junction"; US English keeps it.
    m_language->SetLanguage(kLanguageUkEnglish, true);
    EXPECT_EQ(Spoken(u"Leave at Exit 5 toward A1"), u"Leave at Junction 5 toward A1.");
    EXPECT_EQ(Spoken(u"Leave at Exit."), u"Leave at Junction.");
    // The word is replaced only when it stands whole; a space or a period may follow it, but
    // "Exits" is left as it is.
    EXPECT_EQ(Spoken(u"Leave at Exits"), u"Leave at Exits.");
    m_language->SetLanguage(kLanguageUsEnglish, true);
    EXPECT_EQ(Spoken(u"Leave at Exit 5"), u"Leave at Exit 5.");
}

} // namespace

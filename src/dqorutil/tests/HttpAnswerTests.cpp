// What a download takes from an answer's head: the Content-Range forms it reads, and the plans it
// makes of status, length and range against what was asked.
#include <gtest/gtest.h>

#include "dqorutil/HttpAnswer.h"

namespace {

using namespace httpanswer;

TEST(HttpAnswer, ReadsOnlyAWholeByteRangeOfAKnownTotal) {
    struct Case {
        const char* text;
        bool read;
        int64_t first, last, total;
    };
    const Case cases[] = {
        {"bytes 0-99/100", true, 0, 99, 100},
        {"  BYTES 5000-24698 / 24699 ", true, 5000, 24698, 24699},
        {"bytes 7-7/8", true, 7, 7, 8},
        {"bytes 0-99/*", false},
        {"bytes */100", false},
        {"bytes 10-5/100", false},
        {"bytes 0-100/100", false},
        {"bytes 0-99/100, 200-299/400", false},
        {"bytes -5-99/100", false},
        {"bytes +5-99/100", false},
        {"bytes 0-99/1000000000000000000", false},
        {"bytes=0-99/100", false},
        {"items 0-99/100", false},
        {"bytes0-99/100", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ContentRange range;
        ASSERT_EQ(ParseContentRange(c.text, &range), c.read);
        if (!c.read) continue;
        EXPECT_EQ(range.first, c.first);
        EXPECT_EQ(range.last, c.last);
        EXPECT_EQ(range.total, c.total);
    }
    EXPECT_FALSE(ParseContentRange(nullptr, nullptr));
}

TEST(HttpAnswer, OnlyTheRestOfTheFileAskedForIsWrittenWhereItBelongs) {
    struct Case {
        const char* name;
        Head head;
        Asked asked;
        Verdict verdict;
        int64_t writeFrom, total;
    };
    const Asked fresh{false, 0, kUnknown};
    const Asked resume{true, 100, 1000};
    const Case cases[] = {
        {"a fresh whole file", {200, 1000, nullptr}, fresh, Verdict::kTake, 0, 1000},
        {"a chunked whole file", {200, kUnknown, nullptr}, fresh, Verdict::kTake, 0, kUnknown},
        {"the rest", {206, 900, "bytes 100-999/1000"}, resume, Verdict::kTake, 100, 1000},
        {"the rest, chunked", {206, kUnknown, "bytes 100-999/1000"}, resume, Verdict::kTake, 100, 1000},
        {"the whole file to a resume", {200, 1000, nullptr}, resume, Verdict::kTake, 0, 1000},
        {"a range to no Range", {206, 900, "bytes 100-999/1000"}, fresh, Verdict::kStartOver},
        {"another first byte", {206, 800, "bytes 200-999/1000"}, resume, Verdict::kStartOver},
        {"another total", {206, 900, "bytes 100-999/1001"}, resume, Verdict::kStartOver},
        {"short of the end", {206, 800, "bytes 100-899/1000"}, resume, Verdict::kStartOver},
        {"a length short of the range", {206, 10, "bytes 100-999/1000"}, resume, Verdict::kStartOver},
        {"no range", {206, 900, nullptr}, resume, Verdict::kStartOver},
        {"unsatisfiable", {416, 0, "bytes */1000"}, resume, Verdict::kStartOver},
        {"a whole file of another size", {200, 999, nullptr}, resume, Verdict::kStartOver},
        {"a redirect", {301, 5, nullptr}, resume, Verdict::kNotTheFile},
        {"unsatisfiable unasked", {416, 0, nullptr}, fresh, Verdict::kNotTheFile},
        {"a changed file", {412, 0, nullptr}, resume, Verdict::kNotTheFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Plan plan = Judge(c.head, c.asked);
        ASSERT_EQ(plan.verdict, c.verdict);
        if (plan.verdict != Verdict::kTake) continue;
        EXPECT_EQ(plan.writeFrom, c.writeFrom);
        EXPECT_EQ(plan.total, c.total);
    }
}

} // namespace

#include "dqorutil/HttpAnswer.h"

namespace httpanswer {

namespace {

constexpr int32_t kFirstSuccessStatus = 200;
constexpr int32_t kLastSuccessStatus = 299;
constexpr int32_t kStatusPartial = 206;
constexpr int32_t kStatusRangeNotSatisfiable = 416;
// Enough for any file size and short of what a 64-bit count can overflow on.
constexpr int kMaxDigits = 18;
constexpr char kUnit[] = "bytes";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

void SkipBlanks(const char*& at) {
    while (IsBlank(*at))
        ++at;
}

bool ReadNumber(const char*& at, int64_t* value) {
    int digits = 0;
    int64_t n = 0;
    while (*at >= '0' && *at <= '9') {
        if (++digits > kMaxDigits) return false;
        n = n * 10 + (*at - '0');
        ++at;
    }
    *value = n;
    return digits > 0;
}

bool Expect(const char*& at, char c) {
    SkipBlanks(at);
    if (*at != c) return false;
    ++at;
    SkipBlanks(at);
    return true;
}

} // namespace

bool ParseContentRange(const char* text, ContentRange* out) {
    if (text == nullptr || out == nullptr) return false;
    const char* at = text;
    SkipBlanks(at);
    for (const char* u = kUnit; *u; ++u, ++at)
        if ((*at | 0x20) != *u) return false;
    if (!IsBlank(*at)) return false;
    SkipBlanks(at);
    ContentRange range;
    if (!ReadNumber(at, &range.first) || !Expect(at, '-') || !ReadNumber(at, &range.last) ||
        !Expect(at, '/') || !ReadNumber(at, &range.total))
        return false;
    SkipBlanks(at);
    if (*at != 0 || range.first > range.last || range.last >= range.total) return false;
    *out = range;
    return true;
}

Plan Judge(const Head& head, const Asked& asked) {
    Plan plan;
    if (head.status == kStatusRangeNotSatisfiable && asked.range) {
        // The part file holds what the server's file does not: it was made from something else.
        plan.verdict = Verdict::kStartOver;
        return plan;
    }
    if (head.status < kFirstSuccessStatus || head.status > kLastSuccessStatus) return plan;
    plan.verdict = Verdict::kStartOver;
    if (head.status == kStatusPartial) {
        ContentRange range;
        const bool named = head.contentRange != nullptr && ParseContentRange(head.contentRange, &range);
        // Only the rest of the file from the part's end is what was asked for, and only when it was.
        if (!asked.range || !named || range.first != asked.partBytes || range.last + 1 != range.total)
            return plan;
        if (head.length != kUnknown && head.length != range.last - range.first + 1) return plan;
        plan.writeFrom = range.first;
        plan.total = range.total;
    } else {
        // Any other success carries the whole file, whatever was asked.
        plan.writeFrom = 0;
        plan.total = head.length;
    }
    if (asked.knownTotal != kUnknown && plan.total != kUnknown && plan.total != asked.knownTotal) return plan;
    plan.verdict = Verdict::kTake;
    return plan;
}

} // namespace httpanswer

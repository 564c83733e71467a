// What a download takes from the head of an HTTP answer before a byte of its body reaches the part
// file: where the body belongs in the file and how long the whole file is. The answer is outside
// input; one that says something other than what was asked for (another range, a range to a request
// without one, a length short of its range, a size other than the one the file is known to have) is
// refused, since writing it would leave a wrong file that the next step takes for the download.
// Pure functions: no state, no lock.
#pragma once

#include <cstdint>

namespace httpanswer {

constexpr int64_t kUnknown = -1;

// "bytes <first>-<last>/<total>" with first <= last < total; the unit's case and blanks around the
// parts do not matter, anything else does ("*" for the total, a second range, signs, more than 18
// digits).
struct ContentRange {
    int64_t first = 0;
    int64_t last = 0;
    int64_t total = 0;
};
bool ParseContentRange(const char* text, ContentRange* out);

// The head as the request's reader gave it.
struct Head {
    int32_t status = 0;
    int64_t length = kUnknown;        // Content-Length; kUnknown without one (a chunked body)
    const char* contentRange = nullptr; // null or empty when the answer carried none
};

// What was asked, and what is known of the file.
struct Asked {
    bool range = false;         // the request carried "Range: bytes=<partBytes>-"
    int64_t partBytes = 0;      // what the part file holds
    int64_t knownTotal = kUnknown; // the whole file's size: the first answer's, or the owner's
};

enum class Verdict : uint8_t {
    kNotTheFile, // a status that carries no file (redirects, errors): nothing is written
    kTake,       // write the body from writeFrom
    kStartOver,  // the answer is not what was asked for: drop the part file and ask afresh
};

struct Plan {
    Verdict verdict = Verdict::kNotTheFile;
    int64_t writeFrom = 0;       // where the body's first byte goes in the part file
    int64_t total = kUnknown;    // the whole file's size, where the answer names it
};

Plan Judge(const Head& head, const Asked& asked);

} // namespace httpanswer

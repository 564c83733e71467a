#include "dqorutil/MarkupBounds.h"

#include <cstring>

namespace {

// Skips from text (just past a '<' construct's opening) to the end of what ends it; quoted texts and
// bracketed sections are passed over whole. Points past the end, or at the terminating zero.
const char* SkipMarkup(const char* text, const char* end) {
    if (end != nullptr) {
        const char* found = std::strstr(text, end);
        return found != nullptr ? found + std::strlen(end) : text + std::strlen(text);
    }
    char quote = 0;
    int brackets = 0;
    for (; *text != 0; ++text) {
        const char c = *text;
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++brackets;
        } else if (c == ']') {
            if (brackets > 0) --brackets;
        } else if (c == '>' && brackets == 0) {
            return text + 1;
        }
    }
    return text;
}

} // namespace

bool MarkupWithinBounds(const char* text, uint32_t maxElements, uint32_t maxDepth) {
    if (text == nullptr) return true;
    uint32_t elements = 0, depth = 0;
    for (const char* p = std::strchr(text, '<'); p != nullptr; p = std::strchr(p, '<')) {
        if (std::strncmp(p, "<!--", 4) == 0) {
            p = SkipMarkup(p + 4, "-->");
        } else if (std::strncmp(p, "<![CDATA[", 9) == 0) {
            p = SkipMarkup(p + 9, "]]>");
        } else if (p[1] == '!' || p[1] == '?') {
            p = SkipMarkup(p + 2, nullptr);
        } else if (p[1] == '/') {
            if (depth > 0) --depth;
            p = SkipMarkup(p + 2, nullptr);
        } else {
            if (++elements > maxElements) return false;
            const char* after = SkipMarkup(p + 1, nullptr);
            const bool empty = after - p >= 2 && after[-1] == '>' && after[-2] == '/';
            if (!empty && ++depth > maxDepth) return false;
            p = after;
        }
    }
    return true;
}

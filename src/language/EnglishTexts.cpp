/*
 * Parses the built-in source once, at the first look-up, into a list of keys with UTF-16 texts,
 * then answers each look-up by scanning that list in order. With duplicate keys the first entry
 * wins. The list is not changed after parsing, so returned pointers stay valid until static
 * objects are destroyed at exit.
 */
#include "language/EnglishTexts.h"

#include <cstring>
#include <string>
#include <vector>

#include "dqorutil/EncodingConversion.h"

namespace language {

namespace {

constexpr const char* kKeyPrefix = "Key=";
constexpr const char* kTextPrefix = "US=";

struct EnglishText {
    std::string key;
    std::u16string text;
};

bool SameKey(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != 0; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    // Both must end together: "on" does not match "on(street)".
    return i == a.size() && b[i] == 0;
}

std::string TrimEnd(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\t'))
        s.pop_back();
    return s;
}

std::u16string Wide(const std::string& utf8) {
    // UTF-8 never needs more UTF-16 units than it has bytes, so this size also leaves a zero at
    // the end.
    std::vector<char16_t> out(utf8.size() + 1, 0);
    NarrowToWide(utf8.c_str(), int32_t(utf8.size()), out.data(), int32_t(out.size()));
    return std::u16string(out.data());
}

// The "Key=" lines of the source, each with the first "US=" line after it.
std::vector<EnglishText> Parse(const char* source) {
    std::vector<EnglishText> texts;
    std::string key;
    bool open = false;
    for (const char* p = source; p && *p;) {
        const char* end = std::strchr(p, '\n');
        const std::string line = TrimEnd(end ? std::string(p, end) : std::string(p));
        p = end ? end + 1 : nullptr;
        if (line.rfind(kKeyPrefix, 0) == 0) {
            key = TrimEnd(line.substr(std::strlen(kKeyPrefix)));
            // An empty key closes the entry, so a text line after it is ignored instead of joining
            // the previous key.
            open = !key.empty();
        } else if (open && line.rfind(kTextPrefix, 0) == 0) {
            texts.push_back({key, Wide(line.substr(std::strlen(kTextPrefix)))});
            open = false;
        }
    }
    return texts;
}

} // namespace

const char16_t* EnglishTextOf(const char* key) {
    // Initialised once even when several threads make the first call together.
    static const std::vector<EnglishText> texts = Parse(EnglishTextsSource());
    if (key == nullptr) return nullptr;
    for (const EnglishText& t : texts)
        if (SameKey(t.key, key)) return t.text.c_str();
    return nullptr;
}

} // namespace language

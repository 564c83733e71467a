// The two text helpers every directions pass needs on the fixed-size wide texts of a maneuver: a
// bounded copy and the folded comparison names are matched with.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dqorutil/CTextConverter.h"
#include "dqorutil/DQorUtil.h"

namespace directionstext {

// Copies text into out, at most units - 1 characters and always terminated; a null text copies as
// empty, and a null out or no room leaves everything untouched.
inline void CopyText(char16_t* out, int32_t units, const char16_t* text) {
    if (out == nullptr || units <= 0) return;
    int32_t n = 0;
    for (; text != nullptr && n < units - 1 && text[n] != 0; ++n)
        out[n] = text[n];
    out[n] = 0;
}

template <size_t N> void CopyText(char16_t (&out)[N], const char16_t* text) {
    CopyText(out, int32_t(N), text);
}

// Compares two names case-folded, the first n characters only when n is 0 or more. The text converter
// folds; before it is loaded only ASCII letters fold, so that names still match in tools and tests.
inline int FoldedCompare(const char16_t* a, const char16_t* b, int32_t n = -1) {
    if (const CTextConverter* converter = GetTextConverter())
        return n < 0 ? converter->CompareFolded(a, b) : converter->CompareFoldedN(a, b, n);
    for (int32_t i = 0; n < 0 || i < n; ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'a' && x <= u'z') x = char16_t(x - 32);
        if (y >= u'a' && y <= u'z') y = char16_t(y - 32);
        if (x != y || x == 0) return int(x) - int(y);
    }
    return 0;
}

} // namespace directionstext

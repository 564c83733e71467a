#pragma once

#include "dqorutil/CWideString.h"

namespace wideliteral {

// A UTF-16 literal as a string of its own: the names and keys screens and tables look things up by.
inline CWideString Wide(const char16_t* text) {
    CWideString s;
    s.Assign(text);
    return s;
}

} // namespace wideliteral

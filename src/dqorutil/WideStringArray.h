// Pointer arrays of strings.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "dqorutil/OwnedPtrArray.h"

// An owning array gets a new heap string sharing the string's header, a borrowing one the address of
// the caller's object. The array's append result, or 0 when the new string cannot be made.
inline uint32_t AddString(OwnedPtrArray<CWideString>& array, CWideString& string) {
    uint32_t result = array.AppendCopy(&string);
    return result == CPtrArray::kFailed && array.OwnsElements() ? 0 : result;
}

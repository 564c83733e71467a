// The growable arrays of bytes and of 16-bit units that streams and readers keep their data in.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"

using ByteBuffer = CDynArray<uint8_t>;
using WordBuffer = CDynArray<char16_t>;

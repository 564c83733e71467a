#pragma once

// The Map module's result codes, one table for every operation that answers one (0 is success).
constexpr int kMapErrorNoSuchMap = -1001;
constexpr int kMapErrorBadConfig = -1006;
constexpr int kMapErrorNoView = -1007;
constexpr int kMapErrorNoMemory = -1009;
constexpr int kMapErrorMissingArgument = -1010;
constexpr int kMapErrorNotFound = -1011;
constexpr int kMapErrorTooSmall = -1022; // a buffer or block smaller than the image
constexpr int kMapErrorNoTrip = -1013;
constexpr int kMapErrorWrongHit = -1015; // a hit of another kind or of another map
constexpr int kMapErrorOtherWindow = -1026;
constexpr int kMapErrorNoExtent = -1029;
constexpr int kMapErrorNotHeld = -1030;
constexpr int kMapErrorBadCount = -1031;

// The settings record handed to a receiver's Configure and GetSettings and to the store's selection
// commands. Each receiver reads the fields it needs; the defaults are those of an empty record.
#pragma once

#include <cstddef>
#include <cstdint>

struct GpsPortConfig {
    static constexpr size_t kTextBytes = 256;
    static constexpr int32_t kDefaultMode = 3;

    int32_t type = 0;
    int32_t port = -1;
    int32_t baudRate = -1;
    char name[kTextBytes] = {}; // port, device or file name
    int32_t repeat = 0;         // play a recorded file again from its start when it ends
    int32_t valueA = -1;
    int32_t valueB = 0;
    char address[kTextBytes] = {};
    int32_t mode = kDefaultMode;
};
